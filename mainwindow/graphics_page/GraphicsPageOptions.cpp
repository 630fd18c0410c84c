// The Color and Preview groups of the Graphics page: colour and dither
// choices, transparency, animation, frames, position, centring and the
// shared display size.
#include "mainwindow/graphics_page/GraphicsPage.h"

#include "mainwindow/graphics_page/GraphicsPageHelpers.h"

#include "document/Project.h"
#include "foundation/Characters.h"
#include "foundation/FileNames.h"
#include "foundation/MyRegistry.h"
#include "graphics/files/ExportNames.h"
#include "graphics/files/widgets/GraphicSaveDialog.h"
#include "graphics/files/widgets/MultipleExportForm.h"
#include "graphics/import/GraphicExport.h"
#include "graphics/import/GraphicImport.h"
#include "graphics/import/Transparency.h"
#include "graphics/preview/PreviewFrame.h"
#include "graphics/preview/core/PreviewSizes.h"
#include "device/session/SessionPreviewPanel.h"
#include "graphics/preview/SizeMenu.h"
#include "graphics/table/MyGraphics.h"
#include "mainwindow/FileDropTarget.h"
#include "mainwindow/fonts_page/FontPageActions.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/device_page/ProjectActions.h"
#include "mainwindow/graphics_page/StartupPictureForm.h"
#include "mainwindow/ribbon/MultiSelect.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "ui/BatchInputGate.h"
#include "ui/MsgBox.h"
#include "ui/html/HtmlLabel.h"
#include "ui/kit/Actions.h"
#include "ui/kit/EditFields.h"
#include "ui/kit/FormPopup.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/Ribbon.h"
#include "ui/kit/SpinEdit.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace graphicspage;

namespace {

// One of the Transparency button's pictures, drawn for the button's picture
// size and its screen's pixel ratio: a blue picture standing on the
// chequered ground that marks transparent areas (active) or on a plain
// white one (inactive); the disabled looks are faded grey versions.
QPixmap TransparencyPicture(bool active, bool disabled, int side, qreal ratio)
{
    // At least one pixel. For example, side 16 at ratio 1.5 gives a 24-pixel square, which the
    // ratio set below lays out as 16 logical pixels.
    const int pixels = std::max(1, qRound(side * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // Drawn on a 16-unit grid, whatever the size.
        painter.scale(pixels / 16.0, pixels / 16.0);
        // The ground is inset 1.5 units, so the 1-unit border drawn last stays inside the 16-unit
        // box.
        const QRectF ground(1.5, 1.5, 13.0, 13.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRect(ground);
        if (active) {
            painter.setBrush(QColor(0xB8, 0xB8, 0xB8));
            // A four-by-four chequer: each cell is 13/4 = 3.25 units. Only cells whose x+y is odd
            // are filled grey; the rest keep the white ground.
            const double cell = ground.width() / 4.0;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    if ((x + y) % 2 != 0)
                        painter.drawRect(QRectF(ground.left() + x * cell, ground.top() + y * cell, cell, cell));
        }
        painter.setBrush(QColor(0x30, 0x70, 0xD0));
        painter.setPen(QPen(QColor(0x18, 0x40, 0x90), 0.8));
        painter.drawRoundedRect(QRectF(4.5, 4.5, 7.0, 7.0), 1.5, 1.5);
        painter.setBrush(Qt::NoBrush);
        // The border is drawn after the fill, the chequer and the blue square so that it sits on
        // top of them.
        painter.setPen(QPen(QColor(0x58, 0x58, 0x58), 1.0));
        painter.drawRect(ground);
    }
    if (disabled) {
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int a = qAlpha(line[x]);
                // Premultiplied: grey and lightened within the pixel's alpha.
                const int grey = (qGray(line[x]) + a) / 2;
                line[x] = qRgba(grey, grey, grey, a);
            }
        }
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // The pixmap holds side*ratio pixels, and the ratio makes it report side logical pixels to the
    // button.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

// ------------------------------------------------------------ colours

void TGraphicsPageActions::ColorMenuAboutToShow()
{
    // Opening the colour menu cancels any pending transparency pick. Items whose data is above 0
    // are enabled only for TargetFamily() above 2, the same families the caption treats as colour;
    // items with data 0 stay enabled.
    EndTransparencyPick();
    const bool colour = TargetFamily() > 2;
    for (QAction *a : ColorAPM->actions())
        if (a->data().toInt() > 0)
            a->setEnabled(colour);
}

void TGraphicsPageActions::SelectColorTag(int tag)
{
    // Finds the first non-separator action whose data equals tag. A tag with no item leaves
    // colorTag_ and the import untouched.
    QAction *item = nullptr;
    for (QAction *a : ColorAPM->actions())
        if (a->data().toInt() == tag && !a->isSeparator()) {
            item = a;
            break;
        }
    if (!item)
        return; // a colour mode without a menu item
    item->setChecked(true);
    colorTag_ = tag;
    // The colour group's enabled state is recomputed on each selection.
    ColorAGB->setEnabled(ColorChoiceAllowed());
    const int index = CurrentIndex();
    // Only a user choice (showing_ false) on a graphic with a source file and a different mode
    // reaches the import. The item is refreshed only if SetColorMode reports a change, while the
    // refreshable count and the flash use are updated either way.
    if (!showing_ && index >= 0 && HasSourceFile(index) && tag != Import().GetColorMode()) {
        if (Import().SetColorMode(tag))
            RefreshGraphicItem();
        CountRefreshableGraphics();
        form_.ShowFlashUse();
    }
    UpdateDitherEnabled();
    // Dither applies only to colour modes below 2; otherwise 0 is shown. The value is clamped to
    // the menu's 0..4 and selected under showing_, so SelectDitherTag only checks the item and
    // does not write back to the import.
    const bool useGraphic = index >= 0 && Import().GetColorMode() < 2;
    const int dither = useGraphic ? Import().GetDither() : 0;
    TFlagScope guard(showing_);
    SelectDitherTag(std::clamp(dither, 0, 4));
}

void TGraphicsPageActions::UpdateDitherEnabled()
{
    // Dither needs a graphic, dithering to be allowed, the colour group enabled, and a colour tag
    // below 2.
    DitherAGB->setEnabled(GraphicCount() > 0 && DitherChoiceAllowed() && ColorAGB->isEnabled() && colorTag_ < 2);
}

void TGraphicsPageActions::SelectDitherTag(int tag)
{
    QAction *item = nullptr;
    for (QAction *a : DitherAPM->actions())
        if (!a->isSeparator() && a->data().toInt() == tag) {
            item = a;
            break;
        }
    if (!item)
        return;
    item->setChecked(true);
    ditherTag_ = tag;
    const int index = CurrentIndex();
    // Same rule as the colours: the import is changed only outside showing_, on a graphic with a
    // source file, and when the tag differs.
    if (!showing_ && index >= 0 && HasSourceFile(index) && tag != Import().GetDither()) {
        if (Import().SetDither(uint8_t(tag)))
            RefreshGraphicItem();
        CountRefreshableGraphics();
        form_.ShowFlashUse();
    }
}

// ------------------------------------------------------------ transparency

void TGraphicsPageActions::UpdateTransparencyPicture()
{
    // The button shows whether any frame of the current graphic has transparency.
    const bool any = GraphicCount() > 0 && Graphics()->AnyFrameHasTransparency();
    TransparencyAGB->setProperty("transparencyActive", any);
    TransparencyAGB->setToolTip(any ? QStringLiteral("The graphic has transparent areas")
                                    : QStringLiteral("The graphic has no transparent areas"));
    const int side = TransparencyAGB->LayoutStyle() == glLarge ? 32 : 16;
    const qreal ratio = TransparencyAGB->devicePixelRatioF();
    const QString key = QStringLiteral("%1/%2/%3").arg(any).arg(side).arg(ratio);
    // The pictures are redrawn only when the state, the button size or the pixel ratio has changed
    // since the last call.
    if (key == transparencyPictureKey_)
        return;
    transparencyPictureKey_ = key;
    // Normal and disabled pictures are drawn; the other two slots get empty pixmaps.
    TransparencyAGB->SetPictures(TransparencyPicture(any, false, side, ratio), QPixmap(),
                                 TransparencyPicture(any, true, side, ratio), QPixmap());
}

void TGraphicsPageActions::TransparencyMenuAboutToShow()
{
    const bool has = GraphicCount() > 0;
    TMyGraphics &g = *Graphics();
    const bool a = has && g.IsAnimated();
    // m is true when the current graphic's EEPROM entry has colour mode 0, which switches the pick
    // items to the set-transparent items.
    const bool m = has && form_.EEProm()->graphics[size_t(CurrentIndex())].entry.colour_mode() == 0;
    const bool current = has && g.CurrentFrameHasTransparency();
    const bool any = has && g.AnyFrameHasTransparency();
    const bool all = has && g.AllFramesHaveTransparency();
    // Items are found by object name, and a missing item is skipped. Remove items are enabled
    // where there is transparency to remove. Pick and set items are enabled only where some
    // transparency is still missing, choosing between the still-picture and the animation
    // variants.
    const auto set = [this](const char *name, bool visible, bool enabled) {
        if (QAction *item = TransparencyAPM->findChild<QAction *>(QString::fromLatin1(name))) {
            item->setVisible(visible);
            item->setEnabled(enabled);
        }
    };
    set("TransparencyGraphicRemoveMI", !a, current);
    set("TransparencyFrameRemoveMI", a, current);
    set("TransparencyAllFrameRemoveMI", a, any);
    set("TransparencyPickGraphicMI", !a && !m, !current);
    set("TransparencyPickCurrentFrameMI", a && !m, !current);
    set("TransparencyPickAllFramesMI", a && !m, !all);
    set("SetImageTransparentMI", m && !a, !current);
    set("SetFrameTransparentMI", m && a, !current);
    set("SetAllFramesTransparentMI", m && a, !all);
}

void TGraphicsPageActions::EndTransparencyPick()
{
    if (TransparencyAGB) {
        TransparencyAGB->SetDown(false);
        TransparencyAGB->SetCheckStyle(false);
    }
    if (PreviewFrame && PreviewFrame->PickColorMode())
        PreviewFrame->SetPickColorMode(false);
    // pickKind_ 0 means no pick is pending, and PreviewClick ignores clicks until it is set again.
    pickKind_ = 0;
}

void TGraphicsPageActions::PreviewClick(int x, int y)
{
    // Acts only while pickKind_ is non-zero and a graphic and a preview exist.
    if (pickKind_ == 0 || GraphicCount() == 0 || !PreviewFrame)
        return;
    TMyGraphics &g = *Graphics();
    const TFrameRect &r = g.FrameRect;
    // Clicks outside the outline (the picture or the current frame, which
    // the preview was given as its outline) keep the pick mode.
    if (!PreviewFrame->PointInOutline(x - r.left, y - r.top))
        return;
    // The click is passed in display coordinates, although the outline test above used them
    // shifted by the frame rect's top-left. pickKind_ 2 sets the boolean argument. Each accepted
    // click ends the pick and refreshes the item.
    SetTransparency(*form_.EEProm(), g.CurrentGraphic, g.CurrentFrame, pickKind_ == 2, x, y);
    EndTransparencyPick();
    RefreshGraphicItem();
}

// ------------------------------------------------------------ preview

void TGraphicsPageActions::ApplyPreview(bool noOutline)
{
    // applying_ stops re-entry while the preview is being updated, for example from handlers that
    // fire during it.
    if (applying_ || GraphicCount() == 0 || !PreviewFrame)
        return;
    TFlagScope guard(applying_);
    TMyGraphics &g = *Graphics();
    TPreviewFrame &frame = *PreviewFrame;
    const bool centred = CenterAGB->isChecked();
    const bool outline = OutlineAGB->isChecked();
    // Colours and proofing come from the frame and the buttons, and the graphic table redraws its
    // image before the frame is given it.
    g.SetColors(frame.BackgroundColor(), frame.ForegroundColor(), frame.FrameColor());
    g.SetProof(ProofGraphicA->isEnabled() && ProofAGB->isChecked());
    g.Redraw(true);
    // One render for all of it.
    frame.BeginUpdate();
    frame.SetSourceImage(&g.Image);
    // The frame treats any colour mode other than 0 as a colour graphic.
    frame.color_graphic = Import().GetColorMode() != 0;
    frame.SetCentered(centred);
    // Typed positions are passed only when not centred; when centred, the frame places the image
    // itself.
    if (!centred) {
        frame.SetXPos(XPosAOSE->Value());
        frame.SetYPos(YPosAOSE->Value());
    }
    const TFrameRect &r = g.FrameRect;
    // noOutline hides the outline rect (AnimateClick passes true while animating), but the picture
    // border still follows the Outline button.
    frame.InitOutlineRect(r.left, r.top, r.right, r.bottom, outline && !noOutline);
    frame.SetShowPictureBorder(outline);
    ShowPreviewImage();
    UpdatePreviewCaption();
    frame.RenderPreview();
    frame.EndUpdate();
    // Once the frame is initialised, its real position is used. Otherwise a centred place is
    // computed here: a 128-wide display and a 100-wide image give (128-100)/2 = 14, and an image
    // wider than the display gives 0.
    if (frame.IsInitialised()) {
        previewX_ = frame.XPos();
        previewY_ = frame.YPos();
    } else if (centred) {
        previewX_ = std::max(0, (g.DisplayWidth - g.Image.width()) / 2);
        previewY_ = std::max(0, (g.DisplayHeight - g.Image.height()) / 2);
    } else {
        previewX_ = XPosAOSE->Value();
        previewY_ = YPosAOSE->Value();
    }
    // The fields show where the preview put the graphic: the centred
    // offsets, or a typed place limited to the display.
    if (XPosAOSE->Value() != previewX_ || YPosAOSE->Value() != previewY_) {
        // suppress_ keeps XPosChanged and YPosChanged from treating this write as a user edit.
        TFlagScope quiet(suppress_);
        XPosAOSE->SetValue(previewX_);
        YPosAOSE->SetValue(previewY_);
    }
}

void TGraphicsPageActions::AnimateClick()
{
    if (GraphicCount() == 0)
        return;
    TMyGraphics &g = *Graphics();
    // Starting the animation goes back to frame 0, turns proofing off and restarts it. Stopping
    // leaves whichever frame is current.
    const bool on = AnimateAGB->isChecked();
    g.SetAnimate(on);
    if (on) {
        g.SelectFrame(0);
        g.SetProof(false);
        g.Redraw(true);
        g.RestartAnimation();
    } else {
        g.StopAnimation();
    }
    // The outline is hidden while the animation runs.
    ApplyPreview(on);
    {
        TFlagScope guard(suppress_);
        FrameNumberAOSE->SetValue(g.CurrentFrame);
        // The field is set quietly to the current frame, and it can be edited only for an animated
        // graphic that is not playing.
        FrameNumberAOSE->setEnabled(IsCurrentAnimated() && !on);
    }
    EndTransparencyPick();
}

void TGraphicsPageActions::FrameChanged()
{
    // Ignores the page's own writes (suppress_), re-entry through SetValue below (frameGuard_), an
    // empty table, and a field emptied while typing.
    if (suppress_ || frameGuard_ || GraphicCount() == 0 || FrameNumberAOSE->Text().trimmed().isEmpty())
        return;
    TFlagScope guard(frameGuard_);
    // Clamped to 0..MaxValue, after which the field shows the frame that SelectFrame actually
    // chose.
    int value = std::clamp(FrameNumberAOSE->Value(), 0, FrameNumberAOSE->MaxValue());
    TMyGraphics &g = *Graphics();
    if (value != g.CurrentFrame) {
        g.SelectFrame(uint16_t(value));
        FrameNumberAOSE->SetValue(g.CurrentFrame);
        ApplyPreview(false);
    }
}

void TGraphicsPageActions::RepetitionsChanged()
{
    if (suppress_ || repGuard_ || GraphicCount() == 0 || RepetitionsAOSE->Text().trimmed().isEmpty())
        return;
    TFlagScope guard(repGuard_);
    EndTransparencyPick();
    // As the place fields: a count beyond the field's limits is brought to
    // the limit at once, and only that reaches the graphic.
    RepetitionsAOSE->ClampToLimits();
    // Only animated graphics store the count; for a still picture the field has no effect.
    if (IsCurrentAnimated())
        Graphics()->SetRepetitions(uint16_t(RepetitionsAOSE->BoundedValue()));
}

void TGraphicsPageActions::CenterClick()
{
    // The state is saved at once. LoadPreviewSettings calls this after reading the flag, so the
    // same value is written back.
    WriteFlag(QStringLiteral("Center"), CenterAGB->isChecked());
    const bool centred = CenterAGB->isChecked();
    XPosAOSE->setEnabled(!centred);
    YPosAOSE->setEnabled(!centred);
    // Leaving centring restores the last typed place rather than the centred offsets the fields
    // were showing, and previewX_/Y_ follow it.
    if (!centred) {
        TFlagScope quiet(suppress_);
        XPosAOSE->SetValue(lastManualX_);
        YPosAOSE->SetValue(lastManualY_);
        previewX_ = XPosAOSE->Value();
        previewY_ = YPosAOSE->Value();
    }
    if (GraphicCount() == 0 && PreviewFrame) {
        // Nothing shown: the frame still keeps the place for the next graphic.
        PreviewFrame->SetCentered(centred);
        if (!centred) {
            PreviewFrame->SetXPos(previewX_);
            PreviewFrame->SetYPos(previewY_);
        }
    }
    // The outline is hidden only while animation is both on and available.
    ApplyPreview(AnimateAGB->isChecked() && AnimateAGB->isEnabled());
}

void TGraphicsPageActions::XPosChanged()
{
    if (suppress_ || xGuard_ || XPosAOSE->Text().trimmed().isEmpty())
        return;
    TFlagScope guard(xGuard_);
    // Out-of-range input is clamped to 0..MaxValue (width-1 from SetDisplaySize), and xGuard_
    // stops that SetValue from re-entering here.
    if (XPosAOSE->Value() > XPosAOSE->MaxValue() || XPosAOSE->Value() < 0)
        XPosAOSE->SetValue(std::clamp(XPosAOSE->Value(), 0, XPosAOSE->MaxValue()));
    const int value = XPosAOSE->Value();
    // Only a changed value typed while not centred is applied, and it is remembered for
    // CenterClick.
    if (!CenterAGB->isChecked() && value != previewX_) {
        previewX_ = value;
        lastManualX_ = value;
        ApplyPreview(false);
    }
}

void TGraphicsPageActions::YPosChanged()
{
    if (suppress_ || yGuard_ || YPosAOSE->Text().trimmed().isEmpty())
        return;
    TFlagScope guard(yGuard_);
    if (YPosAOSE->Value() > YPosAOSE->MaxValue() || YPosAOSE->Value() < 0)
        YPosAOSE->SetValue(std::clamp(YPosAOSE->Value(), 0, YPosAOSE->MaxValue()));
    const int value = YPosAOSE->Value();
    // Same rule as X: a changed manual value is applied and remembered as lastManualY_.
    if (!CenterAGB->isChecked() && value != previewY_) {
        previewY_ = value;
        lastManualY_ = value;
        ApplyPreview(false);
    }
}

void TGraphicsPageActions::SetDisplaySize(int width, int height, bool passOn)
{
    // A size the previews cannot show (a damaged project file) would leave
    // the graphic table and the previews at two sizes.
    if (!PreviewSizeAccepted(width, height) || passingSize_)
        return;
    TFlagScope guard(passingSize_);
    // Positions range from 0 to size-1. For example, a 128x64 display allows x up to 127 and y up
    // to 63.
    XPosAOSE->SetMaxValue(width - 1);
    YPosAOSE->SetMaxValue(height - 1);
    Graphics()->SetDisplaySize(width, height);
    // The project stores the size only while one is open.
    if (TProject *project = form_.Project(); project && ProjectOpen())
        project->SetDisplaySize(width, height);
    if (PreviewFrame) {
        // The shared size menu tells the frame; it comes back here through
        // the frame's size event, which the flag above ends.
        if (PreviewFrame->GetPreviewWidth() != width || PreviewFrame->GetPreviewHeight() != height)
            PreviewFrame->SetPreviewSize(width, height);
        UpdatePreviewCaption();
    }
    // With no graphic, the frame still redraws its empty image at the new size.
    if (GraphicCount() > 0) {
        ApplyPreview(false);
    } else if (PreviewFrame) {
        ShowPreviewImage();
        PreviewFrame->RenderPreview();
    }
    // passOn is false when the size is only being read back from the shared menu, so the font page
    // is told only about sizes changed in this preview.
    if (passOn && PassDisplaySizeToFonts)
        PassDisplaySizeToFonts(width, height);
}

void TGraphicsPageActions::WirePreviewFrame()
{
    // Runs once; a frame that is already initialised is left as it is.
    if (!PreviewFrame || PreviewFrame->IsInitialised())
        return;
    TPreviewFrame &frame = *PreviewFrame;
    // The program makes the one size menu both previews share; a window
    // made without it (tests, tools) gets one of the page's own.
    if (!TSizeMenuF::Instance() && !ownSizeMenu_)
        ownSizeMenu_ = std::make_unique<TSizeMenuF>();
    // The panel is taken from the device session once and then kept.
    if (!previewPanel_ && form_.DeviceComm())
        previewPanel_ = PreviewPanelOfSession(*form_.DeviceComm());
    frame.SetPanel(previewPanel_.get());
    frame.SetReceiveAction(ReceiveGraphicsA);
    frame.SetPasteAction(LoadGraphicFromClipBoardA);
    if (QWidget *paste = frame.findChild<QWidget *>(QStringLiteral("PasteAGB")))
        paste->setToolTip(QStringLiteral("Paste Clipboard Image"));
    // Each handler captures this, and UnwirePreviewFrame clears all of them before the page goes.
    frame.OnSizeChange = [this](QObject *, int width, int height) { SetDisplaySize(width, height, true); };
    const auto colours = [this](QObject *) { PreviewColorChanged(); };
    frame.OnBackgroundColorChange = colours;
    frame.OnForegroundColorChange = colours;
    frame.OnFrameColorChange = colours;
    frame.OnMonochromeSend = [this](QObject *) { RenderMonochromeSend(); };
    // Only left clicks are passed on, to the transparency pick.
    frame.OnDisplayMouseDown = [this](Qt::MouseButton button, int x, int y, Qt::KeyboardModifiers) {
        if (button == Qt::LeftButton)
            PreviewClick(x, y);
    };
    frame.OnDisplayMouseMove = [this](Qt::KeyboardModifiers, int x, int y) { ShowPreviewPosition(x, y); };
    WirePreviewToWindow(frame);
    // The handlers are in place before the settings load. The explicit size check below covers a
    // size that raised no event.
    frame.LoadSettings();
    UpdatePreviewCaption();
    // The frame is active only while the Graphics ribbon page is showing.
    frame.SetActive(form_.GetRibbonPageIndex() == RibbonPage::Graphics);
    // The size menu may already have had this size (the other preview read
    // it first): the graphic table takes it all the same.
    const int width = frame.GetPreviewWidth(), height = frame.GetPreviewHeight();
    if (width > 0 && height > 0 && (width != Graphics()->DisplayWidth || height != Graphics()->DisplayHeight))
        SetDisplaySize(width, height, false);
    ShowPreviewImage();
    UpdateTransparencyPicture();
}

void TGraphicsPageActions::UnwirePreviewFrame()
{
    if (!PreviewFrame)
        return;
    TPreviewFrame &frame = *PreviewFrame;
    frame.OnSizeChange = nullptr;
    frame.OnBackgroundColorChange = nullptr;
    frame.OnForegroundColorChange = nullptr;
    frame.OnFrameColorChange = nullptr;
    frame.OnMonochromeSend = nullptr;
    frame.OnDisplayMouseDown = nullptr;
    frame.OnDisplayMouseMove = nullptr;
    frame.SetPanel(nullptr);
    UnwirePreviewFromWindow(frame);
    // The graphic table goes with the window; the frame may outlive it.
    frame.SetSourceImage(nullptr);
    frame.SetEmpty(true);
}

void TGraphicsPageActions::SetPreviewActive(bool on)
{
    if (!PreviewFrame)
        return;
    PreviewFrame->SetActive(on);
    // An inactive frame, or one not yet wired, needs no caption or size sync.
    if (!on || !PreviewFrame->IsInitialised())
        return;
    UpdatePreviewCaption();
    // A size chosen in the font preview reaches this page through
    // SetDisplaySize; should it not have, the shared size still wins here.
    const int width = PreviewFrame->GetPreviewWidth(), height = PreviewFrame->GetPreviewHeight();
    if (width > 0 && height > 0 && (width != Graphics()->DisplayWidth || height != Graphics()->DisplayHeight))
        SetDisplaySize(width, height, false);
}

void TGraphicsPageActions::UpdatePreviewCaption()
{
    if (!PreviewFrame)
        return;
    // The caption names the size and whether the target shows colour.
    PreviewFrame->SetColorDisplay(TargetFamily() >= 3);
    PreviewFrame->UpdateCaption();
    if (QDockWidget *dock = form_.DockPanel(QStringLiteral("PreviewLDP")))
        dock->setWindowTitle(PreviewFrame->Caption());
}

void TGraphicsPageActions::PreviewColorChanged()
{
    if (GraphicCount() == 0)
        return;
    // While animating, the whole graphic is shown again; otherwise the new colours go through
    // ApplyPreview.
    if (Graphics()->Animate)
        ShowGraphic(CurrentIndex());
    else
        ApplyPreview(false);
}

void TGraphicsPageActions::RenderMonochromeSend()
{
    if (GraphicCount() == 0 || !PreviewFrame)
        return;
    TMyGraphics &g = *Graphics();
    // The current colours and proof flag are saved so that the table's image returns to them after
    // the black-on-white copy is taken.
    const TColor background = g.BackgroundColor, foreground = g.ForegroundColor, frameColor = g.FrameColor;
    const bool proof = g.Proof;
    g.SetColors(0xFFFFFF, 0x000000, frameColor);
    g.SetProof(false);
    g.Redraw(true);
    // The frame gets its own copy of the black-on-white image, and its source pointer is cleared.
    // The table's image is then redrawn in the saved colours.
    PreviewFrame->OwnImage() = g.Image.copy();
    PreviewFrame->SetSourceImage(nullptr);
    g.SetColors(background, foreground, frameColor);
    g.SetProof(proof);
    g.Redraw(true);
}

void TGraphicsPageActions::ShowPreviewPosition(int x, int y)
{
    // Status panel 2 shows the pointer's place, and a negative coordinate clears it.
    TMainStatusPanel *panel = form_.StatusBar() ? form_.StatusBar()->Panel(2) : nullptr;
    if (!panel)
        return;
    if (x < 0 || y < 0) {
        panel->SetPanelText(QString());
        panel->SetPictureIndex(-1);
    } else {
        // For example, " 12/7 px" with picture 1, while cleared text uses picture -1.
        panel->SetPanelText(QStringLiteral(" %1/%2 px").arg(x).arg(y));
        panel->SetPictureIndex(1);
    }
    panel->update();
}

void TGraphicsPageActions::LoadPreviewSettings()
{
    WirePreviewFrame();
    // Center and Outline default to on and Proof to off when no registry or stored value exists.
    CenterAGB->setChecked(ReadFlag(QStringLiteral("Center"), true));
    OutlineAGB->setChecked(ReadFlag(QStringLiteral("Outline"), true));
    ProofAGB->setChecked(ReadFlag(QStringLiteral("Proof"), false));
    // The limits are set from the table's size before CenterClick enables and fills the fields.
    XPosAOSE->SetMaxValue(Graphics()->DisplayWidth - 1);
    YPosAOSE->SetMaxValue(Graphics()->DisplayHeight - 1);
    // CenterClick writes the flag back, sets whether the place fields are enabled, and applies the
    // preview.
    CenterClick();
}
