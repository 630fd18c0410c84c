// The panel properties dialog's information page: the texts, the picture
// and link of the panel, which panels show, and the dialog's height.
#include "settings/device_properties/DevicePropertiesForm.h"

#include "device/session/DeviceComm.h"
#include "foundation/widgets/WindowHelpers.h"
#include "project/EEProm.h"
#include "project/PanelsAndControllers.h"
#include "project/ProjectGallery.h"
#include "settings/device_properties/FirmwareUpdateHooks.h"
#include "ui/PanelPicture.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>

namespace {

// Catalogue pictures are small; anything far larger is not one of them.
constexpr int kMaxPictureSide = 1024;

// Reads only the image header first, so a file whose size cannot be read or has a side over
// kMaxPictureSide is never decoded; every such case, an empty name or a failed decode gives a null
// pixmap, which FillInformationPage takes as the cue to draw the panel instead.
QPixmap LoadPicture(const QString &file)
{
    if (file.isEmpty())
        return QPixmap();
    QImageReader reader(file);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        return QPixmap();
    const QImage image = reader.read();
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

bool SameFile(const QString &a, const QString &b)
{
    // Compares resolved paths, so two spellings of the same file match; an empty name never
    // matches anything.
    return !a.isEmpty() && !b.isEmpty() && QFileInfo(a).canonicalFilePath() == QFileInfo(b).canonicalFilePath();
}

// The panel as the device reports it, drawn for a panel without a picture
// of its own.
TPanelPictureSpec DeviceSpec(const TPanelInformation &info, const TPanelsAndControllers *catalogue)
{
    // In boot-loader mode the device's width and height are left out, and so is the catalogue's
    // size lookup below, because those fields are only used outside boot-loader mode.
    TPanelPictureSpec spec;
    if (!info.bootLoader) {
        spec.displayWidth = info.width;
        spec.displayHeight = info.height;
    }
    if (catalogue && !info.bootLoader && info.panelTypeCode >= 0)
        if (const TPanelsAndControllersInfo *panel = catalogue->FindPanel(CataloguePanelId(info.panelTypeCode)))
            spec.diagonalTenths = panel->Size;
    // Family 1 gets a fixed model text; any other family is named through
    // TEEProm::GetControllerName from family and model.
    spec.model = info.family == 1 ? QStringLiteral("QKT41xx")
                                  : QString::fromLatin1(TEEProm::GetControllerName(info.family, info.model));
    return spec;
}

void SetLabelColour(QWidget *label, const QColor &colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

} // namespace

int TDevicePropertiesForm::PanelHeight(QWidget *panel) const
{
    // Adds the parent layout's spacing, clamped at zero, so removing a panel also removes the gap
    // beside it.
    const int spacing = panel->parentWidget() && panel->parentWidget()->layout()
                            ? std::max(0, panel->parentWidget()->layout()->spacing())
                            : 0;
    // Takes the larger of the current height and the size hint, so a panel not yet laid out still
    // counts at least its wanted height.
    return std::max(panel->height(), panel->sizeHint().height()) + spacing;
}

void TDevicePropertiesForm::FillInformationPage()
{
    // Stays true until the end of this method, while the controls are set from the device's
    // values.
    filling_ = true;
    // Starts again from the design height on each fill, because the steps below only subtract;
    // without this reset a second fill would take the hidden panels off twice.
    clientHeight_ = designClientHeight_;
    // Drops the last panel's picture, so a failed load cannot leave it on screen.
    picture_ = QPixmap();
    PanelImage->clear();

    texts_ = BuildPanelInfoTexts(info_, ::PanelsAndControllers, project_, session_.GetDeviceName(info_.serialNumber),
                                 session_.IsSimulatorTarget());

    // The panel's name: a link to its page when the catalogue gives one.
    PanelNameLabel->setText(texts_.panelName);
    QFont nameFont = PanelNameLabel->font();
    const bool link = texts_.panelFound && !texts_.link.isEmpty();
    nameFont.setUnderline(link);
    PanelNameLabel->setFont(nameFont);
    // The name is coloured by the first case that applies: link, then boot-loader mark, otherwise
    // black.
    if (link)
        SetLabelColour(PanelNameLabel, QColor(0x17, 0x57, 0xFF));
    else if (texts_.bootLoaderMark)
        SetLabelColour(PanelNameLabel, QColor(0xD2, 0x00, 0x00));
    else
        SetLabelColour(PanelNameLabel, Qt::black);
    const Qt::CursorShape cursor = link ? Qt::PointingHandCursor : Qt::ArrowCursor;
    PanelNameLabel->setCursor(cursor);
    PanelImage->setCursor(cursor);

    // Without a picture of its own (only the catalogue's grey stand-in, or
    // a file that does not load) the panel is drawn.
    picture_ = LoadPicture(texts_.picture);
    const TPanelsAndControllers *catalogue = ::PanelsAndControllers;
    // The panel is drawn when no picture loaded or when the text names the catalogue's
    // missing-image file.
    if (picture_.isNull() || (catalogue && SameFile(texts_.picture, catalogue->ImageNameMissing))) {
        const QSize drawn(ScaleToFormDpi(this, 96), ScaleToFormDpi(this, 72));
        picture_ = QPixmap::fromImage(DrawPanelPicture(DeviceSpec(info_, catalogue), drawn, devicePixelRatioF()));
    }
    if (!picture_.isNull()) {
        const int maxHeight = ScaleToFormDpi(this, 120);
        // Taller pictures are scaled down to the DPI-scaled 120 limit with their aspect kept;
        // smaller ones keep their size.
        if (picture_.deviceIndependentSize().height() > maxHeight)
            picture_ = picture_.scaledToHeight(maxHeight, Qt::SmoothTransformation);
        const QSize shown = picture_.deviceIndependentSize().toSize();
        PanelImage->setPixmap(picture_);
        PanelImage->resize(shown);
        // Centres the image vertically with a 2-pixel offset: a 100-high panel and an 80-high
        // image give (100-80)/2+2 = 12.
        const int top = std::max(0, (PicturePanel->height() - shown.height()) / 2 + 2);
        PanelImage->move(ScaleToFormDpi(this, 4), top);
        // The picture panel is as wide as the image's left offset plus its width plus a 12-unit
        // margin.
        PicturePanel->setFixedWidth(PanelImage->x() + shown.width() + ScaleToFormDpi(this, 12));
        PanelImage->show();
    } else {
        PicturePanel->setFixedWidth(ScaleToFormDpi(this, 4));
        PanelImage->hide();
    }

    NameLabel->setText(texts_.nameAttached);
    SizeLabel->setText(texts_.size);
    ResolutionLabel->setText(texts_.resolution);
    ControllerLabel->setText(texts_.controller);
    SerNoLabel->setText(texts_.serialNumber);

    const bool bootLoader = info_.bootLoader;
    if (!bootLoader) {
        // Copies the device's display values first, because the Show calls below take them from
        // display_.
        display_.contrast = info_.contrast;
        display_.intensity = info_.intensity;
        display_.backlightState = info_.backlightState;
        display_.gamma = info_.gamma;
        // Contrast and gamma that the controller does not let change.
        ContrastAGB->setVisible(!info_.contrastFixed);
        GammaAGB->setVisible(!info_.contrastFixed);
        if (info_.contrastFixed)
            clientHeight_ -= PanelHeight(ContrastAGB) + PanelHeight(GammaAGB);
        GammaAGB->setEnabled(info_.gammaApplicable);
        GammaATB->setEnabled(info_.gammaApplicable);
        if (info_.gammaApplicable) {
            SetLabelColour(GammaAGB, palette().color(QPalette::WindowText));
            ShowGamma();
        } else {
            QPalette p = GammaAGB->palette();
            p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xC0, 0xC0, 0xC0));
            p.setColor(QPalette::WindowText, QColor(0xC0, 0xC0, 0xC0));
            GammaAGB->setPalette(p);
            GammaAGB->setTitle(QStringLiteral("Display Gamma Value (Not Applicable)"));
            // Parks the unused slider in the middle: a maximum of 10 gives 5, and an odd maximum
            // rounds down.
            GammaATB->setValue(GammaATB->maximum() / 2);
        }
        ShowContrast();
        ShowIntensity();
        ShowBacklightState();
        PCAPPanel->setVisible(pcapLoaded_);
        // Without loaded PCAP values the touch panel is hidden and its height removed.
        if (!pcapLoaded_)
            clientHeight_ -= PanelHeight(PCAPPanel);

        DescriptionLabel->setText(texts_.description);
        FilenameLabel->setText(texts_.fileName);
        DateTimeLabel->setText(texts_.dateTime);
        ProjectSizeLabel->setText(texts_.projectSize);
        DisplayOrientationLabel->setText(texts_.orientation);
        ReadProtectLabel->setText(texts_.readProtect);
    }

    ControllerModelLabel->setText(texts_.model);
    BootLoaderVersionLabel->setText(texts_.bootLoaderVersion);
    HardwareReleaseLabel->setText(texts_.hardwareRelease);
    FirmwareVersionLabel->setText(texts_.firmwareVersion);

    // The update page is the update side's; without it the place stays hidden.
    const TFirmwareUpdateHooks &hooks = FirmwareUpdateHooks();
    // Only with the update side bound does Panel8 show and get filled with the current mode and
    // showAll_.
    if (FirmwareUpdateHooksBound()) {
        Panel8->show();
        hooks.FillUpdatePage(info_, mode_, showAll_);
    } else {
        Panel8->hide();
        clientHeight_ -= PanelHeight(Panel8);
    }

    SettingsPanel->setVisible(!bootLoader);
    ProjectDataPanel->setVisible(!bootLoader);
    if (bootLoader) {
        PCAPPanel->hide();
        // Boot-loader mode recomputes the height from the design height, removing the settings,
        // project and PCAP panels and Panel8 when it is unbound; the earlier Panel8 subtraction is
        // overwritten, so it is not counted twice.
        clientHeight_ = designClientHeight_ - PanelHeight(SettingsPanel) - PanelHeight(ProjectDataPanel) -
                        PanelHeight(PCAPPanel) - (FirmwareUpdateHooksBound() ? 0 : PanelHeight(Panel8));
    }
    ApplyClientHeight();
    filling_ = false;
}

void TDevicePropertiesForm::ApplyClientHeight()
{
    // The panels shown never get less than they need.
    QWidget *content = ScrollBox->widget();
    if (content->layout())
        content->layout()->invalidate();
    const int needed = content->sizeHint().height() + ButtonPanel->sizeHint().height();
    // The height is the largest of the computed height, what content and buttons need, and the
    // minimum: 500, 540 and 300 give 540.
    clientHeight_ = std::max({clientHeight_, needed, minimumHeight()});
    resize(designClientWidth_, clientHeight_);
    if (QScreen *s = screen()) {
        const QRect area = s->availableGeometry();
        // Keeps the horizontal position and centres the frame vertically in the screen's available
        // area, never above its top.
        move(x(), area.top() + std::max(0, (area.height() - frameGeometry().height()) / 2));
    }
}

void TDevicePropertiesForm::PanelNameLabelClick()
{
    // Only a web page of the catalogue is opened; nothing else it names.
    if (!texts_.panelFound || texts_.link.isEmpty())
        return;
    // Hands the catalogue's link to the desktop to open.
    QDesktopServices::openUrl(texts_.link);
}
