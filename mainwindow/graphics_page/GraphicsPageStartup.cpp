// The Startup group of the Graphics page: the start-up picture menu, its
// button and label.
#include "mainwindow/graphics_page/GraphicsPage.h"

#include "mainwindow/graphics_page/GraphicsPageHelpers.h"

#include "document/Project.h"
#include "foundation/Characters.h"
#include "foundation/FileNames.h"
#include "foundation/MyRegistry.h"
#include "foundation/widgets/WindowHelpers.h"
#include "graphics/files/ExportNames.h"
#include "graphics/files/widgets/GraphicSaveDialog.h"
#include "graphics/files/widgets/MultipleExportForm.h"
#include "graphics/import/GraphicExport.h"
#include "graphics/import/GraphicImport.h"
#include "graphics/import/Transparency.h"
#include "graphics/preview/core/PreviewSizes.h"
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
#include "ui/html/HtmlLayout.h"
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

// ------------------------------------------------------------ start-up picture

void TGraphicsPageActions::ApplyStartupChoice()
{
    // The record stored before is compared with the one built from the menu, so the red caption of
    // the new holder and the restored caption of the previous one are both settled before anything
    // is stored.
    TMyGraphics &g = *Graphics();
    const startup_picture_t old = g.GetStartupPicture();
    startup_picture_t value;
    const int current = CurrentIndex();
    const TStartupPictureForm::TChoice choice = startupForm_->Choice();
    // No choice, or no current graphic, releases the button and leaves value default-constructed;
    // when that differs from the stored record, storing it clears the startup picture.
    if (choice == TStartupPictureForm::scNone || current < 0) {
        StartupGraphicAGB->SetDown(false);
    } else {
        value.index = current;
        // The spin fields hold any int, while the record keeps 16 bits: 70000 is stored as 65535
        // and -5 as 0.
        value.x = uint16_t(std::clamp(XPosAOSE->Value(), 0, 65535));
        value.y = uint16_t(std::clamp(YPosAOSE->Value(), 0, 65535));
        value.repetitions = uint16_t(startupForm_->Repetitions());
        value.animated = choice == TStartupPictureForm::scAnimated ? 1 : 0;
        SetItemCaptionColor(current, kRed);
        StartupGraphicAGB->SetDown(true);
    }
    // The graphic that loses the role gets its normal caption back.
    if (old.index >= 0 && old.index != value.index && old.index < GraphicCount()) {
        // The index is checked against the graphic count first, so an index past the last graphic
        // is never looked up; a disabled entry of the EEProm's table goes back to grey, any other
        // to black.
        const bool disabled = form_.EEProm()->graphics[size_t(old.index)].entry.disabled();
        SetItemCaptionColor(old.index, disabled ? kGrey : kBlack);
    }
    // An unchanged record is neither stored again nor relabelled, although the caption colours
    // above are still refreshed.
    if (value == old)
        return;
    g.SetStartupPicture(value);
    UpdateStartupLabel();
}

void TGraphicsPageActions::StartupButtonClick()
{
    EndTransparencyPick();
    // While the drop-down is open the click belongs to it, and StartupPopupClosed applies the
    // result.
    if (startupPopup_->IsOpen())
        return;
    // The button's main part toggles only between a static picture and none; the animated choice
    // comes only from the menu.
    startupForm_->SetChoice(StartupGraphicAGB->isChecked() ? TStartupPictureForm::scStatic
                                                           : TStartupPictureForm::scNone);
    ApplyStartupChoice();
}

void TGraphicsPageActions::StartupDropDown()
{
    EndTransparencyPick();
    // The animated item is offered only for an animated current graphic; the button stays down
    // while the menu is open and StartupPopupClosed lets it up if nothing ends up chosen.
    startupForm_->SetAnimatedEnabled(IsCurrentAnimated());
    StartupGraphicAGB->SetDown(true);
    startupForm_->Opened();
}

void TGraphicsPageActions::StartupPopupClosed(bool)
{
    // A close after an item click applies it; any other close keeps the stored record and releases
    // the button only when the menu shows none.
    if (startupForm_->Chosen()) {
        ApplyStartupChoice();
    } else if (startupForm_->Choice() == TStartupPictureForm::scNone) {
        StartupGraphicAGB->SetDown(false);
    }
}

void TGraphicsPageActions::ShowStartupState()
{
    TFlagScope guard(suppress_);
    const startup_picture_t record = Graphics()->GetStartupPicture();
    // The button follows its action at every change of the action (the
    // update pass): the action carries the state as well.
    const bool down = GraphicCount() > 0 && record.index == CurrentIndex();
    StartupPictureA->setChecked(down);
    if (down) {
        StartupGraphicAGB->SetDown(true);
        // The menu mirrors the stored record, so reopening it shows the same item and count; every
        // other graphic shows none with 0.
        startupForm_->SetChoice(record.animated ? TStartupPictureForm::scAnimated : TStartupPictureForm::scStatic);
        startupForm_->SetRepetitions(record.repetitions);
    } else {
        StartupGraphicAGB->SetDown(false);
        startupForm_->SetChoice(TStartupPictureForm::scNone);
        startupForm_->SetRepetitions(0);
    }
    UpdateStartupLabel();
}

namespace {

QString ColouredText(uint32_t rgb, const QString &text)
{
    // The colour becomes six hex digits padded with zeros: 0x808080 gives #808080.
    return QStringLiteral("<font color=\"#%1\">%2</font>").arg(rgb, 6, 16, QLatin1Char('0')).arg(text);
}

QString StartupPlaceText(bool animated, int x, int y, int repetitions)
{
    if (!animated)
        return QStringLiteral("The graphic is shown as a static picture at X:%1, Y:%2").arg(x).arg(y);
    if (repetitions == 0)
        return QStringLiteral("The graphic is shown as an animation at X:%1, Y:%2 with endless repetitions").arg(x).arg(y);
    if (repetitions == 1)
        return QStringLiteral("The graphic is shown as an animation at X:%1, Y:%2 with 1 repetition").arg(x).arg(y);
    return QStringLiteral("The graphic is shown as an animation at X:%1, Y:%2 with %3 repetitions")
        .arg(x)
        .arg(y)
        .arg(repetitions);
}

} // namespace

void TGraphicsPageActions::FitStartupLabel()
{
    // One width whatever the label shows: the narrowest at which its longest
    // text (an animation at the far corner of the largest display, with the
    // most repetitions the menu takes) keeps within the group's three rows
    // above the caption, so that the page's groups still fit the window. A
    // label as wide as its last text shrank with each short one until words
    // broke and lines ran into the caption.
    auto *bar = qobject_cast<TRibbonToolBar *>(StartupGraphicLabel->parentWidget());
    // Without a ribbon group as parent, 66 pixels scaled to the form's DPI are taken as the row
    // height.
    const int rows = bar ? bar->ColumnHeight() : ScaleToFormDpi(&form_, 66);
    const int corner = kMaxPreviewSide - 1;
    // Before the menu exists, 65535, the upper bound of the 16-bit count, is used as the largest
    // count.
    const int repetitions = startupForm_ ? startupForm_->RepetitionsEdit->MaxValue() : 65535;
    const QString longest = ColouredText(0xD20000, StartupPlaceText(true, corner, corner, repetitions));
    // At least one pixel per step, so the loop below always advances.
    const int step = std::max(1, ScaleToFormDpi(&form_, 2));
    const int widest = ScaleToFormDpi(&form_, 600);
    int width = ScaleToFormDpi(&form_, 100);
    // At 100% scale this tries 100, 102, 104 and so on until the text fits; if it never fits, it
    // stops at the first width reaching 600.
    while (width < widest && MeasureHtml(longest, StartupGraphicLabel->font(), Qt::black, width).height() > rows)
        width += step;
    if (StartupGraphicLabel->minimumWidth() != width || StartupGraphicLabel->maximumWidth() != width)
        StartupGraphicLabel->setFixedWidth(width);
}

void TGraphicsPageActions::UpdateStartupLabel()
{
    if (!StartupGraphicLabel)
        return;
    // The font follows the screen; the width follows the font.
    FitStartupLabel();
    // Grey text covers both cases where the current graphic shows no startup picture; red marks a
    // placed one.
    if (GraphicCount() == 0) {
        StartupGraphicLabel->setHtml(ColouredText(0x808080, QStringLiteral("No startup graphic<br>No graphic loaded")));
        return;
    }
    if (!StartupGraphicAGB->isChecked()) {
        StartupGraphicLabel->setHtml(
            ColouredText(0x808080, QStringLiteral("Current graphic is not set as a startup graphic")));
        return;
    }
    // Position and count come from the stored record, while static or animated is read from the
    // menu, which ShowStartupState and ApplyStartupChoice keep in step with it.
    const startup_picture_t r = Graphics()->GetStartupPicture();
    StartupGraphicLabel->setHtml(ColouredText(
        0xD20000, StartupPlaceText(startupForm_->Choice() == TStartupPictureForm::scAnimated, r.x, r.y, r.repetitions)));
}

