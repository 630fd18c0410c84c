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
#include "graphics/table/MyGraphics.h"
#include "mainwindow/FileDropTarget.h"
#include "mainwindow/FontPageActions.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/ProjectActions.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace graphicspage;

// ------------------------------------------------------------ colours

void TGraphicsPageActions::ColorMenuAboutToShow()
{
    EndTransparencyPick();
    const bool colour = TargetFamily() > 2;
    for (QAction *a : ColorAPM->actions())
        if (a->data().toInt() > 0)
            a->setEnabled(colour);
}

void TGraphicsPageActions::SelectColorTag(int tag)
{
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
    ColorAGB->setEnabled(ColorChoiceAllowed());
    const int index = CurrentIndex();
    if (!showing_ && index >= 0 && HasSourceFile(index) &&
        tag != form_.EEProm()->graphics[size_t(index)].entry.colour_mode()) {
        const int dither = form_.EEProm()->graphic_file_infos[size_t(index)].dither();
        if (ConvertGraphic(index, tag, dither))
            RefreshGraphicItem();
        CountRefreshableGraphics();
        form_.ShowFlashUse();
    }
    UpdateDitherEnabled();
    const bool useGraphic = index >= 0 && form_.EEProm()->graphics[size_t(index)].entry.colour_mode() < 2;
    const int dither = useGraphic ? form_.EEProm()->graphic_file_infos[size_t(index)].dither() : 0;
    TFlagScope guard(showing_);
    SelectDitherTag(std::clamp(dither, 0, 4));
}

void TGraphicsPageActions::UpdateDitherEnabled()
{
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
    if (!showing_ && index >= 0 && HasSourceFile(index) &&
        tag != form_.EEProm()->graphic_file_infos[size_t(index)].dither()) {
        if (ConvertGraphic(index, form_.EEProm()->graphics[size_t(index)].entry.colour_mode(), tag))
            RefreshGraphicItem();
        CountRefreshableGraphics();
        form_.ShowFlashUse();
    }
}

// ------------------------------------------------------------ transparency

void TGraphicsPageActions::UpdateTransparencyPicture()
{
    const bool any = GraphicCount() > 0 && Graphics()->AnyFrameHasTransparency();
    TransparencyAGB->setProperty("transparencyActive", any);
    TransparencyAGB->setToolTip(any ? QStringLiteral("The graphic has transparent areas")
                                    : QStringLiteral("The graphic has no transparent areas"));
}

void TGraphicsPageActions::TransparencyMenuAboutToShow()
{
    const bool has = GraphicCount() > 0;
    TMyGraphics &g = *Graphics();
    const bool a = has && g.IsAnimated();
    const bool m = has && form_.EEProm()->graphics[size_t(CurrentIndex())].entry.colour_mode() == 0;
    const bool current = has && g.CurrentFrameHasTransparency();
    const bool any = has && g.AnyFrameHasTransparency();
    const bool all = has && g.AllFramesHaveTransparency();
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
    if (PreviewView)
        PreviewView->unsetCursor();
    pickKind_ = 0;
}

void TGraphicsPageActions::PreviewClick(int x, int y)
{
    if (pickKind_ == 0 || GraphicCount() == 0)
        return;
    TMyGraphics &g = *Graphics();
    const TFrameRect &r = g.FrameRect;
    // Clicks outside the picture or frame keep the pick mode.
    if (x < r.left || y < r.top || x >= r.right || y >= r.bottom)
        return;
    SetTransparency(*form_.EEProm(), g.CurrentGraphic, g.CurrentFrame, pickKind_ == 2, x, y);
    EndTransparencyPick();
    RefreshGraphicItem();
}

bool TGraphicsPageActions::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PreviewView && event->type() == QEvent::MouseButtonPress) {
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        PreviewClick(pos.x() - previewX_, pos.y() - previewY_);
    }
    return QObject::eventFilter(watched, event);
}

// ------------------------------------------------------------ preview

void TGraphicsPageActions::ApplyPreview(bool noOutline)
{
    (void)noOutline;
    if (applying_ || GraphicCount() == 0)
        return;
    TFlagScope guard(applying_);
    TMyGraphics &g = *Graphics();
    const bool centred = CenterAGB->isChecked();
    if (centred) {
        previewX_ = std::max(0, (g.DisplayWidth - g.Image.width()) / 2);
        previewY_ = std::max(0, (g.DisplayHeight - g.Image.height()) / 2);
    } else {
        previewX_ = XPosAOSE->Value();
        previewY_ = YPosAOSE->Value();
    }
    g.SetColors(0xFFFFFF, 0x000000, 0x0000FF);
    g.SetProof(ProofGraphicA->isEnabled() && ProofAGB->isChecked());
    g.Redraw(true);
    ShowPreviewImage();
    if (centred) {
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
    ApplyPreview(on);
    {
        TFlagScope guard(suppress_);
        FrameNumberAOSE->SetValue(g.CurrentFrame);
        FrameNumberAOSE->setEnabled(IsCurrentAnimated() && !on);
    }
    EndTransparencyPick();
}

void TGraphicsPageActions::FrameChanged()
{
    if (suppress_ || frameGuard_ || GraphicCount() == 0 || FrameNumberAOSE->Text().trimmed().isEmpty())
        return;
    TFlagScope guard(frameGuard_);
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
    if (IsCurrentAnimated())
        Graphics()->SetRepetitions(uint16_t(std::clamp(RepetitionsAOSE->Value(), 0, 65535)));
}

void TGraphicsPageActions::CenterClick()
{
    WriteFlag(QStringLiteral("Center"), CenterAGB->isChecked());
    const bool centred = CenterAGB->isChecked();
    XPosAOSE->setEnabled(!centred);
    YPosAOSE->setEnabled(!centred);
    if (!centred) {
        TFlagScope quiet(suppress_);
        XPosAOSE->SetValue(lastManualX_);
        YPosAOSE->SetValue(lastManualY_);
        previewX_ = XPosAOSE->Value();
        previewY_ = YPosAOSE->Value();
    }
    ApplyPreview(AnimateAGB->isChecked() && AnimateAGB->isEnabled());
}

void TGraphicsPageActions::XPosChanged()
{
    if (suppress_ || xGuard_ || XPosAOSE->Text().trimmed().isEmpty())
        return;
    TFlagScope guard(xGuard_);
    if (XPosAOSE->Value() > XPosAOSE->MaxValue() || XPosAOSE->Value() < 0)
        XPosAOSE->SetValue(std::clamp(XPosAOSE->Value(), 0, XPosAOSE->MaxValue()));
    const int value = XPosAOSE->Value();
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
    if (!CenterAGB->isChecked() && value != previewY_) {
        previewY_ = value;
        lastManualY_ = value;
        ApplyPreview(false);
    }
}

void TGraphicsPageActions::SetDisplaySize(int width, int height, bool passOn)
{
    if (width < 1 || height < 1 || width > 65535 || height > 65535 || passingSize_)
        return;
    TFlagScope guard(passingSize_);
    XPosAOSE->SetMaxValue(width - 1);
    YPosAOSE->SetMaxValue(height - 1);
    Graphics()->SetDisplaySize(width, height);
    if (TProject *project = form_.Project(); project && ProjectOpen())
        project->SetDisplaySize(width, height);
    ApplyPreview(false);
    if (GraphicCount() == 0)
        ShowPreviewImage();
    if (passOn && PassDisplaySizeToFonts)
        PassDisplaySizeToFonts(width, height);
}

void TGraphicsPageActions::LoadPreviewSettings()
{
    CenterAGB->setChecked(ReadFlag(QStringLiteral("Center"), true));
    OutlineAGB->setChecked(ReadFlag(QStringLiteral("Outline"), true));
    ProofAGB->setChecked(ReadFlag(QStringLiteral("Proof"), false));
    XPosAOSE->SetMaxValue(Graphics()->DisplayWidth - 1);
    YPosAOSE->SetMaxValue(Graphics()->DisplayHeight - 1);
    CenterClick();
}

