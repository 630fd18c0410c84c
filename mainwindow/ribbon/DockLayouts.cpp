#include "mainwindow/ribbon/DockLayouts.h"

#include "foundation/Dump.h"
#include "foundation/Error.h"
#include "foundation/FileVersion.h"
#include "foundation/MyRegistry.h"

#include <QDir>
#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStyle>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <map>

namespace DockLayouts {

namespace {

const QString kRoot = QStringLiteral("DockLayout");
// A shipped layout's width for a panel, kept on the panel until it is shown.
const char *const kDefaultWidth = "vylaDefaultWidth";
// The width a shipped layout gave a panel once it was shown.
const char *const kGivenWidth = "vylaGivenWidth";
// Which column of the shipped layout the panel stands in.
const char *const kDefaultColumn = "vylaDefaultColumn";
// On the site: a shipped layout was read and its widths not yet given.
const char *const kFitPending = "vylaFitPending";
// On a panel split below another that asked for a height: that panel,
// until the pair is shown and the site's height tells whether both fit.
const char *const kStackedBelow = "vylaStackedBelow";
// The height a shipped layout asked for a panel, kept with the above.
const char *const kDefaultHeight = "vylaDefaultHeight";
const QString kVersion = QStringLiteral("1");

// The file's text when it is a file of sensible size; false otherwise.
bool ReadCapped(const QString &path, QByteArray &data)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxLayoutFileBytes)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    data = file.read(kMaxLayoutFileBytes + 1);
    return data.size() <= kMaxLayoutFileBytes;
}

// Moves to the next start element at this level or the end of the parent.
// A document type declaration is refused: nothing in our files needs one,
// and entity declarations would only expand what we read.
bool NextElement(QXmlStreamReader &xml)
{
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            xml.raiseError(QStringLiteral("document type declarations are not allowed"));
            return false;
        }
        if (token == QXmlStreamReader::StartElement)
            return true;
        if (token == QXmlStreamReader::EndElement)
            return false;
    }
    return false;
}

// Stands the reader on the root element when it is a layout of our version.
bool OpenRoot(QXmlStreamReader &xml)
{
    if (!NextElement(xml) || xml.name() != kRoot)
        return false;
    return xml.attributes().value(QStringLiteral("version")) == kVersion;
}

QDockWidget *FindPanel(QMainWindow *site, const QString &id, const TDockLayoutHooks &hooks)
{
    if (QDockWidget *dock = site->findChild<QDockWidget *>(id, Qt::FindDirectChildrenOnly))
        return dock;
    return hooks.findComponent ? hooks.findComponent(id) : nullptr;
}

Qt::DockWidgetArea AreaOf(QStringView text)
{
    if (text == u"right")
        return Qt::RightDockWidgetArea;
    if (text == u"top")
        return Qt::TopDockWidgetArea;
    if (text == u"bottom")
        return Qt::BottomDockWidgetArea;
    if (text == u"left")
        return Qt::LeftDockWidgetArea;
    return Qt::NoDockWidgetArea;
}

int Scaled(int value96, int dpi) { return (value96 * dpi + 48) / 96; }

// A column of the site's two sides: the shown docked panels that share a
// left edge (stacked or tabbed), left to right.
struct TColumn {
    std::vector<QDockWidget *> docks;
    int left = 0;
    int width = 0;
    int wanted = 0; // 0: shares what the others leave
};

std::vector<TColumn> SideColumns(QMainWindow *site)
{
    std::vector<TColumn> columns;
    for (QDockWidget *d : site->findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly)) {
        const Qt::DockWidgetArea a = site->dockWidgetArea(d);
        if (d->isHidden() || d->isFloating() || (a != Qt::LeftDockWidgetArea && a != Qt::RightDockWidgetArea))
            continue;
        auto it = std::find_if(columns.begin(), columns.end(), [&](const TColumn &c) { return c.left == d->x(); });
        if (it == columns.end())
            columns.push_back({{d}, d->x(), d->width(), 0});
        else
            it->docks.push_back(d);
    }
    std::sort(columns.begin(), columns.end(), [](const TColumn &a, const TColumn &b) { return a.left < b.left; });
    return columns;
}

// One request for all columns: the site hands any space the sizes do not
// account for to the panels named, in proportion, so each is named with
// its final width. Naming two panels of one column makes it refuse the
// whole request, so one stands for each.
void ApplyColumnWidths(QMainWindow *site, const std::vector<TColumn> &columns)
{
    const int separator = site->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, site);
    int rest = site->width() - separator * int(columns.size() - 1);
    int sharing = 0;
    for (const TColumn &c : columns) {
        rest -= c.wanted;
        sharing += c.wanted == 0;
    }
    QList<QDockWidget *> docks;
    QList<int> widths;
    for (const TColumn &c : columns) {
        docks.append(c.docks.front());
        widths.append(c.wanted > 0 ? c.wanted : std::max(1, rest / std::max(1, sharing)));
    }
    site->resizeDocks(docks, widths, Qt::Horizontal);
}

// The site's size and each docked panel's when the layout was saved: the
// state alone brings back pixel sizes, which in a window of another size
// (another screen, another scale) leave one panel all the difference.
const QString kSplits = QStringLiteral("Splits");

struct TSplits {
    QSize site;
    std::map<QString, QSize> panels;
};

void WriteSplits(QXmlStreamWriter &xml, QMainWindow *site, const QList<QDockWidget *> &panels)
{
    xml.writeStartElement(kSplits);
    xml.writeAttribute(QStringLiteral("width"), QString::number(site->width()));
    xml.writeAttribute(QStringLiteral("height"), QString::number(site->height()));
    for (QDockWidget *dock : panels) {
        if (!dock || dock->objectName().isEmpty() || dock->isHidden() || dock->isFloating())
            continue;
        xml.writeEmptyElement(QStringLiteral("Split"));
        xml.writeAttribute(QStringLiteral("id"), dock->objectName());
        xml.writeAttribute(QStringLiteral("width"), QString::number(dock->width()));
        xml.writeAttribute(QStringLiteral("height"), QString::number(dock->height()));
    }
    xml.writeEndElement();
}

TSplits ReadSplits(QXmlStreamReader &xml)
{
    const auto number = [](const QXmlStreamAttributes &a, const char *name) {
        return std::clamp(a.value(QLatin1String(name)).toInt(), 0, 100000);
    };
    TSplits splits;
    splits.site = QSize(number(xml.attributes(), "width"), number(xml.attributes(), "height"));
    while (NextElement(xml)) {
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == u"Split")
            splits.panels[a.value(QStringLiteral("id")).toString()] = QSize(number(a, "width"), number(a, "height"));
        xml.skipCurrentElement();
    }
    return splits;
}

} // namespace

void RestoreSplits(QMainWindow *site, const TSplitsView &saved)
{
    if (!site || saved.site.isEmpty())
        return;
    const QSize now = site->size();
    if (now == saved.site || now.isEmpty())
        return;
    // One panel per column (same left edge) for the widths and one per row
    // of a column (same top edge) for the heights: the site refuses a
    // request that names two panels sharing the same extent.
    QList<QDockWidget *> wDocks, hDocks;
    QList<int> widths, heights;
    QList<QPair<int, int>> columns, rows;
    for (const auto &[dock, size] : saved.panels) {
        if (!dock || dock->isHidden() || dock->isFloating() || site->dockWidgetArea(dock) == Qt::NoDockWidgetArea)
            continue;
        const QPoint at = dock->geometry().topLeft();
        if (size.width() > 0 && !columns.contains({at.x(), 0})) {
            columns.append({at.x(), 0});
            wDocks.append(dock);
            widths.append(std::max(1, int(qint64(size.width()) * now.width() / saved.site.width())));
        }
        if (size.height() > 0 && !rows.contains({at.x(), at.y()})) {
            rows.append({at.x(), at.y()});
            hDocks.append(dock);
            heights.append(std::max(1, int(qint64(size.height()) * now.height() / saved.site.height())));
        }
    }
    if (!wDocks.isEmpty())
        site->resizeDocks(wDocks, widths, Qt::Horizontal);
    if (!hDocks.isEmpty())
        site->resizeDocks(hDocks, heights, Qt::Vertical);
}

namespace {

void ApplySavedSplits(QMainWindow *site, const TSplits &splits, const TDockLayoutHooks &hooks)
{
    TSplitsView view;
    view.site = splits.site;
    for (const auto &[id, size] : splits.panels) {
        if (QDockWidget *dock = FindPanel(site, id, hooks))
            view.panels.emplace_back(dock, size);
    }
    RestoreSplits(site, view);
}

} // namespace

QString UserLayoutPath(const QString &layoutName)
{
    return TMyRegistry::SettingsFolder() + layoutName + QStringLiteral("_Docks.xml");
}

QString ShippedConfigFolder() { return GetProgramFolder() + QStringLiteral("/Config"); }

QString DefaultLayoutPath(const QString &configFolder, const QString &layoutName)
{
    return configFolder + QLatin1Char('/') + layoutName + QStringLiteral("_Docks.xml");
}

QString DockStylePath(const QString &configFolder) { return configFolder + QStringLiteral("/DockStyle.xml"); }

bool Save(QMainWindow *site, const QString &path, const QString &layoutName, const QList<QDockWidget *> &panels,
          const TDockLayoutHooks &hooks)
{
    if (!site)
        return false;
    QByteArray text;
    {
        QXmlStreamWriter xml(&text);
        xml.setAutoFormatting(true);
        xml.writeStartDocument();
        xml.writeStartElement(kRoot);
        xml.writeAttribute(QStringLiteral("version"), kVersion);
        xml.writeAttribute(QStringLiteral("name"), layoutName);
        for (QDockWidget *dock : panels) {
            if (!dock || dock->objectName().isEmpty())
                continue;
            xml.writeEmptyElement(QStringLiteral("Panel"));
            xml.writeAttribute(QStringLiteral("id"), dock->objectName());
        }
        xml.writeTextElement(QStringLiteral("State"), QString::fromLatin1(site->saveState().toBase64()));
        WriteSplits(xml, site, panels);
        if (hooks.writeAppInfo)
            hooks.writeAppInfo(xml);
        xml.writeEndElement();
        xml.writeEndDocument();
        if (xml.hasError()) {
            DebugLog(QStringLiteral("Layout not saved to %1: the layout could not be written").arg(path));
            return false;
        }
    }
    // Most page changes leave the arrangement as it was: a file that holds
    // these very bytes already is kept, and the change spares itself the
    // replace and its flush to disk.
    QByteArray stored;
    if (ReadCapped(path, stored) && stored == text)
        return true;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        DebugLog(QStringLiteral("Layout not saved to %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

bool LoadUser(QMainWindow *site, const QString &path, const QStringList &requiredPanels, const TDockLayoutHooks &hooks)
{
    QByteArray data;
    if (!site || !ReadCapped(path, data))
        return false;
    QStringList ids;
    QByteArray state;
    TSplits splits;
    {
        QXmlStreamReader xml(data);
        if (!OpenRoot(xml))
            return false;
        while (NextElement(xml)) {
            if (xml.name() == u"Panel")
                ids.append(xml.attributes().value(QStringLiteral("id")).toString());
            else if (xml.name() == u"State") {
                state = QByteArray::fromBase64(xml.readElementText().toLatin1());
                continue;
            } else if (xml.name() == kSplits) {
                splits = ReadSplits(xml);
                continue;
            }
            xml.skipCurrentElement();
        }
        if (xml.hasError() || state.isEmpty())
            return false;
    }
    for (const QString &panel : requiredPanels) {
        if (!ids.contains(panel))
            return false;
    }
    // Every id the file names must still be a panel; an unknown one would
    // leave a hole the dock site cannot fill.
    for (const QString &id : ids) {
        if (!FindPanel(site, id, hooks))
            return false;
    }
    if (!site->restoreState(state))
        return false;
    // The user's widths hold, not a default's still waiting to be applied.
    site->setProperty(kFitPending, QVariant());
    for (QDockWidget *d : site->findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly)) {
        d->setProperty(kDefaultWidth, QVariant());
        d->setProperty(kGivenWidth, QVariant());
        d->setProperty(kDefaultColumn, QVariant());
        d->setProperty(kStackedBelow, QVariant());
        d->setProperty(kDefaultHeight, QVariant());
    }
    ApplySavedSplits(site, splits, hooks);
    if (hooks.readAppInfo) {
        QXmlStreamReader xml(data);
        OpenRoot(xml);
        while (NextElement(xml)) {
            if (xml.name() == u"Panel" || xml.name() == u"State" || xml.name() == kSplits) {
                xml.skipCurrentElement();
                continue;
            }
            hooks.readAppInfo(xml);
        }
    }
    return true;
}

bool LoadDefault(QMainWindow *site, const QString &path, int dpi, const TDockLayoutHooks &hooks)
{
    if (!site || !QFileInfo(path).isFile())
        return false;
    QByteArray data;
    const auto invalid = [&] {
        return EVylaError(QStringLiteral("Invalid default layout '%1'").arg(QDir::toNativeSeparators(path)));
    };
    if (!ReadCapped(path, data))
        throw invalid();
    struct TEntry {
        QDockWidget *dock;
        Qt::DockWidgetArea area;
        QString mode;
        Qt::Orientation orientation;
        int width;
        int height;
    };
    std::vector<TEntry> entries;
    QXmlStreamReader xml(data);
    if (!OpenRoot(xml))
        throw invalid();
    bool arrangement = false;
    while (NextElement(xml)) {
        if (xml.name() != u"Arrangement") {
            xml.skipCurrentElement();
            continue;
        }
        arrangement = true;
        while (NextElement(xml)) {
            if (xml.name() == u"Panel") {
                const QXmlStreamAttributes a = xml.attributes();
                const Qt::DockWidgetArea area = AreaOf(a.value(QStringLiteral("area")));
                if (area == Qt::NoDockWidgetArea)
                    throw invalid();
                const QString id = a.value(QStringLiteral("id")).toString();
                // Panels of parts not in this program are passed over.
                if (QDockWidget *dock = FindPanel(site, id, hooks))
                    entries.push_back({dock, area, a.value(QStringLiteral("mode")).toString(),
                                       a.value(QStringLiteral("orientation")) == u"vertical" ? Qt::Vertical
                                                                                              : Qt::Horizontal,
                                       std::clamp(a.value(QStringLiteral("width")).toInt(), 0, 4000),
                                       std::clamp(a.value(QStringLiteral("height")).toInt(), 0, 4000)});
            }
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError() || !arrangement)
        throw invalid();

    for (QDockWidget *d : site->findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly))
        d->setProperty(kGivenWidth, QVariant());
    std::map<Qt::DockWidgetArea, QDockWidget *> lastInArea;
    std::map<QDockWidget *, int> askedHeight;
    for (const TEntry &e : entries) {
        e.dock->setFloating(false);
        e.dock->setProperty(kStackedBelow, QVariant());
        QDockWidget *before = lastInArea.count(e.area) ? lastInArea[e.area] : nullptr;
        if (before && e.mode == u"split" && e.orientation == Qt::Vertical && askedHeight.count(before)) {
            e.dock->setProperty(kStackedBelow, before->objectName());
            before->setProperty(kDefaultHeight, askedHeight[before]);
        }
        if (e.height > 0)
            askedHeight[e.dock] = Scaled(e.height, dpi);
        if (before && e.mode == u"tab")
            site->tabifyDockWidget(before, e.dock);
        else if (before && e.mode == u"split" && !site->tabifiedDockWidgets(before).isEmpty())
            // Split from a tabbed panel, the dock site would put the new one
            // into a group of its own inside the tabs, where it gets no room;
            // beside the whole group it stands where the layout means.
            site->addDockWidget(e.area, e.dock, e.orientation);
        else if (before && e.mode == u"split")
            site->splitDockWidget(before, e.dock, e.orientation);
        else
            site->addDockWidget(e.area, e.dock, e.orientation);
        lastInArea[e.area] = e.dock;
    }
    // Widths are given once the panels stand where they will be seen:
    // one panel's width alone would hand the whole rest to it.
    // A panel split beside its predecessor or standing alone in its side
    // starts a column; one stacked below it or tabbed with it shares it.
    int column = -1;
    std::map<Qt::DockWidgetArea, int> lastColumn;
    for (const TEntry &e : entries) {
        const bool shares = lastColumn.count(e.area) &&
                            (e.mode == u"tab" || (e.mode == u"split" && e.orientation == Qt::Vertical));
        lastColumn[e.area] = shares ? lastColumn[e.area] : ++column;
        e.dock->setProperty(kDefaultColumn, lastColumn[e.area]);
    }
    site->setProperty(kFitPending, true);
    for (const TEntry &e : entries) {
        e.dock->setProperty(kDefaultWidth, e.width > 0 ? QVariant(Scaled(e.width, dpi)) : QVariant());
        if (e.height > 0)
            site->resizeDocks({e.dock}, {Scaled(e.height, dpi)}, Qt::Vertical);
    }
    return true;
}

namespace {

// A panel the layout stacks below one that asked for a height goes into
// that one's tabs when the site cannot give the upper one its height and
// the lower one its least: stacked, the upper would be a strip. The upper
// one stays in front.
void TabStacksWithoutRoom(QMainWindow *site)
{
    const int separator = site->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, site);
    for (QDockWidget *lower : site->findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly)) {
        const QString above = lower->property(kStackedBelow).toString();
        if (above.isEmpty())
            continue;
        QDockWidget *upper = site->findChild<QDockWidget *>(above, Qt::FindDirectChildrenOnly);
        if (!upper)
            continue;
        if (lower->isHidden() || upper->isHidden() || lower->isFloating() || upper->isFloating())
            continue;
        lower->setProperty(kStackedBelow, QVariant());
        const int asked = upper->property(kDefaultHeight).toInt();
        upper->setProperty(kDefaultHeight, QVariant());
        if (asked + separator + lower->minimumSizeHint().height() <= site->height())
            continue;
        site->tabifyDockWidget(upper, lower);
        upper->raise();
    }
}

} // namespace

namespace {

// A panel the shipped layout gave a width but that was hidden when the
// widths were given (a help panel its option opens a moment later): its
// first show gives the widths again, theirs to the panels shown before.
class TLateShowWatch : public QObject {
public:
    TLateShowWatch(QMainWindow *site, QDockWidget *dock) : QObject(dock), site_(site)
    {
        setObjectName(QLatin1String(kName));
        dock->installEventFilter(this);
    }
    static constexpr const char *kName = "vylaLateShowWatch";

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            // The site places the panel when it next lays out.
            QMetaObject::invokeMethod(site_, [site = site_] {
                if (site && !DefaultWidthsPending(site))
                    FitDefaultWidths(site);
            }, Qt::QueuedConnection);
            watched->removeEventFilter(this);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QMainWindow> site_;
};

} // namespace

void FitDefaultWidths(QMainWindow *site)
{
    if (!site || !site->isVisible())
        return;
    TabStacksWithoutRoom(site);
    // The columns as the layout built them: the site may still be moving
    // its panels into place, so their positions do not tell yet.
    std::map<int, TColumn> byIndex;
    std::vector<QDockWidget *> asked;
    for (QDockWidget *d : site->findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly)) {
        const QVariant column = d->property(kDefaultColumn);
        if (d->isFloating() || !column.isValid())
            continue;
        const int wanted = d->property(kDefaultWidth).toInt();
        if (d->isHidden()) {
            if (wanted > 0 && !d->findChild<QObject *>(QLatin1String(TLateShowWatch::kName), Qt::FindDirectChildrenOnly))
                new TLateShowWatch(site, d);
            continue;
        }
        TColumn &c = byIndex[column.toInt()];
        c.docks.push_back(d);
        if (wanted > 0) {
            c.wanted = wanted;
            asked.push_back(d);
        } else if (c.wanted == 0) {
            c.wanted = d->property(kGivenWidth).toInt();
        }
    }
    site->setProperty(kFitPending, QVariant());
    if (asked.empty() || byIndex.size() < 2)
        return;
    std::vector<TColumn> columns;
    for (auto &[index, column] : byIndex)
        columns.push_back(column);
    ApplyColumnWidths(site, columns);
    for (QDockWidget *d : asked) {
        d->setProperty(kGivenWidth, d->property(kDefaultWidth));
        d->setProperty(kDefaultWidth, QVariant());
    }
}

bool DefaultWidthsPending(QMainWindow *site) { return site && site->property(kFitPending).toBool(); }

bool LoadDockStyle(QMainWindow *site, const QString &path)
{
    QByteArray data;
    if (!site || !ReadCapped(path, data))
        return false;
    QXmlStreamReader xml(data);
    if (!NextElement(xml) || xml.name() != u"DockStyle" || xml.attributes().value(QStringLiteral("version")) != kVersion)
        return false;
    QMainWindow::DockOptions options;
    bool haveOptions = false;
    QString styleSheet;
    while (NextElement(xml)) {
        if (xml.name() == u"Options") {
            const QXmlStreamAttributes a = xml.attributes();
            haveOptions = true;
            if (a.value(QStringLiteral("animated")) == u"1")
                options |= QMainWindow::AnimatedDocks;
            if (a.value(QStringLiteral("nested")) == u"1")
                options |= QMainWindow::AllowNestedDocks;
            if (a.value(QStringLiteral("tabbed")) == u"1")
                options |= QMainWindow::AllowTabbedDocks;
            if (a.value(QStringLiteral("verticalTabs")) == u"1")
                options |= QMainWindow::VerticalTabs;
            xml.skipCurrentElement();
        } else if (xml.name() == u"TitleBarStyle") {
            styleSheet = xml.readElementText();
        } else {
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError() || !haveOptions)
        return false;
    site->setDockOptions(options);
    site->setStyleSheet(styleSheet);
    return true;
}

void SetDockWidth(QMainWindow *site, QDockWidget *dock, int width)
{
    if (!site || !dock || dock->isFloating())
        return;
    std::vector<TColumn> columns = SideColumns(site);
    auto own = std::find_if(columns.begin(), columns.end(), [dock](const TColumn &c) {
        return std::find(c.docks.begin(), c.docks.end(), dock) != c.docks.end();
    });
    if (own == columns.end() || columns.size() < 2) {
        site->resizeDocks({dock}, {width}, Qt::Horizontal);
        return;
    }
    // The others keep their widths; the widest of them, the page's main
    // panel, gives or takes the difference.
    TColumn *widest = nullptr;
    for (TColumn &c : columns) {
        c.wanted = c.width;
        if (&c != &*own && (!widest || c.width > widest->width))
            widest = &c;
    }
    own->wanted = width;
    widest->wanted = 0;
    ApplyColumnWidths(site, columns);
}

bool DeleteAll(const QString &folder)
{
    QDir dir(folder);
    bool all = true;
    const QStringList names =
        dir.entryList({QStringLiteral("*_Docks.xml")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        // Read-only files go as well.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
        if (!QFile::remove(path))
            all = false;
    }
    return all;
}

} // namespace DockLayouts
