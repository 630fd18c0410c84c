/*
 * A QTextBrowser for description pages that shows only local files inside the data folder.
 * ShowPage picks a page or its fallback, and FollowLink hands web links out, scrolls to in-page
 * anchors and opens local files. loadResource serves files only from inside that folder. When a
 * picture spec is set, images that are missing or are the standIn_ file are drawn from the spec
 * instead. The two free functions build such specs from the catalogue.
 */
#include "mainwindow/filepage/DescriptionViewer.h"

#include "foundation/FileVersion.h"
#include "foundation/FolderUtils.h"
#include "project/PanelsAndControllers.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

namespace {
bool UsablePage(const QString &file)
{
    const QFileInfo info(file);
    // Empty or zero-length files count as unusable, so an empty page falls through to the
    // fallback.
    return !file.isEmpty() && info.isFile() && info.size() > 0;
}

QString ControllerName(const TPanelsAndControllers &catalogue, int chipId)
{
    for (const TPanelsAndControllersInfo &controller : catalogue.Controllers)
        if (controller.ChipID == chipId && !controller.Name.isEmpty())
            return controller.Name;
    return QString();
}

} // namespace

std::optional<TPanelPictureSpec> CatalogueEntryPicture(const TPanelsAndControllers *catalogue, int id)
{
    if (!catalogue)
        return std::nullopt;
    // A panel entry gives its size, diagonal and controller name. Otherwise a controller with this
    // id gives only its name, with zero dimensions.
    if (const TPanelsAndControllersInfo *panel = catalogue->FindPanel(id); panel && TPanelsAndControllers::IsPanelId(panel))
        return TPanelPictureSpec{panel->Width, panel->Height, panel->Size, ControllerName(*catalogue, panel->ChipID)};
    if (const TPanelsAndControllersInfo *controller = catalogue->FindController(id))
        return TPanelPictureSpec{0, 0, 0, controller->Name};
    return std::nullopt;
}

std::optional<TPanelPictureSpec> ControllerChipPicture(const TPanelsAndControllers *catalogue, int chipId)
{
    if (!catalogue)
        return std::nullopt;
    const QString name = ControllerName(*catalogue, chipId);
    if (name.isEmpty())
        return std::nullopt;
    return TPanelPictureSpec{0, 0, 0, name};
}

TDescriptionViewer::TDescriptionViewer(QWidget *parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("LeftHTMLViewer"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &link) { FollowLink(link); });
    connect(this, qOverload<const QUrl &>(&QTextBrowser::highlighted), this, [this](const QUrl &link) {
        // An empty link, which is sent when the pointer leaves a link, hides the tooltip. Shown
        // text is HTML-escaped and kept on one line by white-space:pre.
        const QString text = link.isEmpty() ? QString() : link.toString();
        if (OnLinkHint)
            OnLinkHint(text);
        else if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(QCursor::pos(),
                               QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped()), this);
    });
}

QString TDescriptionViewer::DataFolder() const
{
    if (!dataFolder_.isEmpty())
        return dataFolder_;
    // With no data folder set, "Data/" under the program folder is used.
    return GetProgramFolder() + QStringLiteral("/Data/");
}

bool TDescriptionViewer::IsInsideData(const QString &file) const
{
    const QFileInfo info(file);
    if (!info.isFile())
        return false;
    // Both paths are canonical, so ".." parts and symbolic links cannot lead out of the folder.
    // The slash added below stops a sibling such as "Data2" from matching "Data".
    const QString canonical = info.canonicalFilePath();
    QString root = QFileInfo(DataFolder()).canonicalFilePath();
    // A missing data folder gives an empty canonical path, and then no file counts as inside.
    if (root.isEmpty() || canonical.isEmpty())
        return false;
    if (!root.endsWith(u'/'))
        root += u'/';
    return canonical.startsWith(root);
}

void TDescriptionViewer::ShowPage(const QString &page, const QString &fallback)
{
    QString chosen;
    if (UsablePage(page))
        chosen = page;
    else if (UsablePage(fallback))
        chosen = fallback;
    // The same page is not loaded twice; SetDrawnPicture clears shown_ to force a reload.
    if (chosen == shown_ && !chosen.isEmpty())
        return;
    shown_ = chosen;
    if (chosen.isEmpty()) {
        clear();
        setSource(QUrl());
        return;
    }
    // The search path is set to the page's folder, so relative image names resolve next to the
    // page.
    setSearchPaths({QFileInfo(chosen).absolutePath()});
    setSource(QUrl::fromLocalFile(chosen));
}

void TDescriptionViewer::FollowLink(const QUrl &link)
{
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (OnOpenWebLink)
            OnOpenWebLink(link.toString());
        else
            ExploreFolder(link.toString());
        return;
    }
    // A bare fragment such as "#top" scrolls the current page and loads nothing.
    if (link.isRelative() && link.path().isEmpty() && link.hasFragment()) {
        scrollToAnchor(link.fragment());
        return;
    }
    QString file;
    if (scheme == QLatin1String("file"))
        file = link.toLocalFile();
    else if (scheme.isEmpty() && !shown_.isEmpty())
        file = QFileInfo(shown_).absoluteDir().filePath(link.path());
    // Missing files and files outside the data folder are ignored.
    if (file.isEmpty() || !IsInsideData(file))
        return;
    shown_ = QFileInfo(file).absoluteFilePath();
    setSearchPaths({QFileInfo(file).absolutePath()});
    QUrl target = QUrl::fromLocalFile(shown_);
    if (link.hasFragment())
        target.setFragment(link.fragment());
    setSource(target);
}

void TDescriptionViewer::SetDrawnPicture(const std::optional<TPanelPictureSpec> &spec)
{
    const auto same = [](const TPanelPictureSpec &a, const TPanelPictureSpec &b) {
        return a.displayWidth == b.displayWidth && a.displayHeight == b.displayHeight &&
               a.diagonalTenths == b.diagonalTenths && a.model == b.model;
    };
    // Nothing changes when neither side has a picture, or when both are equal field by field.
    if (drawn_.has_value() == spec.has_value() && (!spec || same(*drawn_, *spec)))
        return;
    drawn_ = spec;
    // Another entry may show the same page (the catalogue's fallback): it is
    // read again with this entry's picture.
    shown_.clear();
}

bool TDescriptionViewer::IsMissingPicture(const QString &file) const
{
    if (!QFileInfo(file).isFile())
        return true;
    // The comparison is canonical, and an empty standIn_ means only missing files count.
    return !standIn_.isEmpty() && QFileInfo(file).canonicalFilePath() == QFileInfo(standIn_).canonicalFilePath();
}

QVariant TDescriptionViewer::loadResource(int type, const QUrl &name)
{
    // Local files inside the data folder only: no network, no files elsewhere.
    QString file;
    if (name.scheme().toLower() == QLatin1String("file"))
        file = name.toLocalFile();
    else if (name.scheme().isEmpty() && !shown_.isEmpty())
        file = QFileInfo(shown_).absoluteDir().filePath(name.path());
    if (type == QTextDocument::ImageResource && drawn_ && !file.isEmpty() && IsMissingPicture(file)) {
        // The stand-in's size is what the pages are laid out for.
        QSize size = QImageReader(file).size();
        // A size that cannot be read, or that is over 1024 on either side, becomes 64x48.
        if (!size.isValid() || size.width() > 1024 || size.height() > 1024)
            size = QSize(64, 48);
        return DrawPanelPicture(*drawn_, size, devicePixelRatioF());
    }
    if (file.isEmpty() || !IsInsideData(file))
        return QVariant();
    return QTextBrowser::loadResource(type, QUrl::fromLocalFile(file));
}

void TDescriptionViewer::wheelEvent(QWheelEvent *event)
{
    const int notches = event->angleDelta().y() / 120;
    // Deltas smaller than one notch still scroll one step in their direction. A delta of 240 gives
    // 2 steps, moving 40 pixels up; a delta of 30 gives 1 step, moving 20 pixels.
    const int step = notches != 0 ? notches : (event->angleDelta().y() > 0 ? 1 : event->angleDelta().y() < 0 ? -1 : 0);
    verticalScrollBar()->setValue(verticalScrollBar()->value() - 20 * step);
    event->accept();
}
