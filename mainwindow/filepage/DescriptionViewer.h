#pragma once
// The New page's description viewer: shows the catalogue's HTML page of the
// chosen panel or controller. It loads only local files inside the
// program's "Data/" folder; web links go to the desktop's opener, local
// links inside "Data/" are shown here, anything else is ignored.
#include "ui/PanelPicture.h"

#include <QTextBrowser>
#include <functional>
#include <optional>

class TPanelsAndControllers;

// The drawn picture of a catalogue entry (a panel or a controller) by its
// id, and of a gallery project for a controller chip; none without one.
std::optional<TPanelPictureSpec> CatalogueEntryPicture(const TPanelsAndControllers *catalogue, int id);
std::optional<TPanelPictureSpec> ControllerChipPicture(const TPanelsAndControllers *catalogue, int chipId);

class TDescriptionViewer : public QTextBrowser {
    Q_OBJECT
public:
    explicit TDescriptionViewer(QWidget *parent = nullptr);

    // The page, else the fallback, else nothing; empty or missing files count as absent.
    void ShowPage(const QString &page, const QString &fallback);
    // The folder that shown pages and their links must lie in; default
    // "<program folder>/Data/".

    // Test window: the tests look inside through these; the program does not call them.
    QString ShownPage() const { return shown_; }
    void SetDataFolder(const QString &folder) { dataFolder_ = folder; }

    QString DataFolder() const;
    // True when the file exists inside the data folder (after resolving links).
    bool IsInsideData(const QString &file) const;

    // Where web links go; default ExploreFolder (the desktop opener).
    std::function<void(const QString &url)> OnOpenWebLink;
    // The link under the mouse ("" when none); default: the tooltip.
    std::function<void(const QString &url)> OnLinkHint;

    // The link rule, also for tests.
    void FollowLink(const QUrl &link);

    // The catalogue's grey stand-in for a missing picture.
    void SetStandInPicture(const QString &file) { standIn_ = file; }
    // What the next pages show where their picture is the stand-in or a file
    // that does not exist: the panel drawn (none: the files as they are).
    void SetDrawnPicture(const std::optional<TPanelPictureSpec> &spec);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool IsMissingPicture(const QString &file) const;

    QString shown_;
    QString dataFolder_;
    QString standIn_;
    std::optional<TPanelPictureSpec> drawn_;
};
