#pragma once
// Files dropped from the desktop's file manager onto the main window's item
// lists, previews and editors. Each target has a kind that decides which
// files it takes; every target also takes a single project file, which is
// opened as the project instead (posted, so the drop ends first). On an
// editor, file drops are taken before the editor's own text drops; drags
// without files pass to the editor unchanged.
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QMimeData;
class QPoint;
class QWidget;

enum TDropTargetKind : int {
    dt_projectOnly = 0,  // only a single project file (the Java IDE's targets)
    dt_images = 1,       // supported image files, any number
    dt_fonts = 4,        // files of the font dialog's types, any number
    dt_commands = 5,     // one file of each dialog kind 5...9
    dt_macroList = 6,
    dt_macroText = 7,
    dt_messageList = 8,
    dt_messageText = 9,
    dt_charImage = 10,   // character bitmaps: the files of the bitmap type
    dt_javaFiles = 11,   // the Java IDE's: what the target's AcceptTest takes
};

// Exactly one dropped file, and a project file.
bool IsSingleProjectDrop(const QStringList &files);
// Existing files with the extension ".gif", ".vyi", ".bmp", ".png", ".jpg"
// or ".jpeg"; the graphics page may install its own test.
bool DefaultIsSupportedImageFile(const QString &path);
// The local files a drag carries (no remote URLs, no text).
QStringList DroppedLocalFiles(const QMimeData *mime);

class TFileDropTarget : public QObject {
public:
    // The target watches control (and its viewport when it scrolls) and
    // lives as long as control.
    TFileDropTarget(QWidget *control, int kind);
    ~TFileDropTarget() override;

    int Kind() const { return kind_; }
    QWidget *Control() const { return control_; }

    // The files of a drop that the target's handler gets (the project rule
    // aside): images as the image test says, fonts by the font filter, the
    // other kinds one file their filter takes.
    QStringList AcceptedFiles(const QStringList &files) const;
    // The drag-over rule.
    bool Accepts(const QStringList &files) const;
    // The drop: a single project file goes to OnProjectDrop and nothing
    // else happens; otherwise the accepted files go to OnDrop. True when
    // something took the files.
    bool Drop(const QStringList &files);

    // Off: the target lets every drag pass (the editors' targets are off
    // until the main window's first show).
    void SetEnabled(bool on) { enabled_ = on; }
    bool IsEnabled() const { return enabled_; }

    // The target's own handler, with the accepted files.
    std::function<void(const QStringList &files)> OnDrop;
    // A single project file; unset: the main window opens it.
    std::function<bool(const QStringList &files)> OnProjectDrop;
    // A drop at this point (screen coordinates) is ignored whole.
    std::function<bool(const QPoint &globalPos)> IgnoreDropAt;
    // The acceptance test of a dt_javaFiles target, over all dropped files.
    std::function<bool(const QStringList &files)> AcceptTest;

    // The image test of the image targets.
    static std::function<bool(const QString &path)> ImageFileTest;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> control_;
    QPointer<QWidget> viewport_;
    int kind_;
    bool enabled_ = true;
};
