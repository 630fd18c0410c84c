#pragma once
// The arrangement of a ribbon page's dock panels, kept per page in files of
// our own XML form:
//
//   <DockLayout version="1" name="Graphics">
//     <Panel id="PreviewLDP"/> ...            one per panel the layout saw
//     <State>base64 of QMainWindow::saveState</State>
//     <Splits width= height=> <Split id= width= height=/> ... </Splits>
//     ... whatever the application-information hook writes
//   </DockLayout>
//
// The user's file lies in the settings folder ("Graphics_Docks.xml"); the
// shipped default of the same name in the program folder's "Config/". A
// default holds an <Arrangement> instead of <State>: per panel its area,
// its order, whether it splits or tabs with the one before, and its size
// at 96 dpi.
#include <QDockWidget>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class QXmlStreamReader;
class QXmlStreamWriter;

struct TDockLayoutHooks {
    // The panel for an id that is not one of the main window's own (the
    // Java IDE's panels); null when unknown.
    std::function<QDockWidget *(const QString &id)> findComponent;
    // Lets the owner append its own elements to a saved layout.
    std::function<void(QXmlStreamWriter &writer)> writeAppInfo;
    // Gives the owner the elements it does not know, after the state has
    // been restored: the reader stands on each unknown start element, and
    // the hook reads or skips it to its end.
    std::function<void(QXmlStreamReader &reader)> readAppInfo;
};

namespace DockLayouts {

// Files larger than this are no layout of ours and are not read.
constexpr qint64 kMaxLayoutFileBytes = 1024 * 1024;

// The settings folder's file of a layout.
QString UserLayoutPath(const QString &layoutName);
// The folder of the shipped defaults and the dock style: "Config" in the
// program folder.
QString ShippedConfigFolder();
QString DefaultLayoutPath(const QString &configFolder, const QString &layoutName);
QString DockStylePath(const QString &configFolder);

// Writes the site's state with the given panels' ids, replacing the file
// whole; a file that holds the same bytes already stays untouched. False
// (and a log line) when it could not be written.
bool Save(QMainWindow *site, const QString &path, const QString &layoutName, const QList<QDockWidget *> &panels,
          const TDockLayoutHooks &hooks = {});

// Restores a user layout. False, with nothing changed, when the file is
// missing, too large, unreadable, of another version, lacks one of the
// required panels or is refused by the dock site.
bool LoadUser(QMainWindow *site, const QString &path, const QStringList &requiredPanels,
              const TDockLayoutHooks &hooks = {});

// Arranges the panels after a shipped default; panels the file names that
// do not exist are skipped; their widths wait for FitDefaultWidths. False
// when the file is missing; an unusable file throws EVylaError naming it.
bool LoadDefault(QMainWindow *site, const QString &path, int dpi, const TDockLayoutHooks &hooks = {});

// Applies the dock options and the title-bar style sheet of DockStyle.xml;
// false (Qt's defaults stay) when the file is missing or invalid.
bool LoadDockStyle(QMainWindow *site, const QString &path);

// Gives a docked panel its width. The site has no central widget, so the
// visible panels of the other side columns give or take the difference.
void SetDockWidth(QMainWindow *site, QDockWidget *dock, int width);

// Gives the shown columns of panels the widths the last default layout
// asked for; the columns it gave no width share what is left. Needs the
// panels shown and laid out; a panel that is not keeps its request, and
// its first show fits the columns again, the panels shown before at the
// widths they were given. A panel the layout splits below one that asked for a
// height joins that one's tabs when the site is too low for both.
void FitDefaultWidths(QMainWindow *site);

// Whether a shipped layout was read and FitDefaultWidths has not run on
// the shown site since: the arrangement is not yet what the layout means.
bool DefaultWidthsPending(QMainWindow *site);

// The panels' sizes as a layout saw them and the site's size then. When
// the site now has another size, every docked panel is given its saved
// size in proportion, so the splits keep their shares of the window.
struct TSplitsView {
    QSize site;
    std::vector<std::pair<QDockWidget *, QSize>> panels;
};
void RestoreSplits(QMainWindow *site, const TSplitsView &saved);

// Deletes every "*_Docks.xml" in the folder; true when every delete worked.
bool DeleteAll(const QString &folder);

} // namespace DockLayouts
