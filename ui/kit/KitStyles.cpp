/*
 * Copies the shared style form's looks onto kit controls (poly lists, glow buttons, track bars,
 * color selectors, combo buttons), scales glow button pictures to the form's DPI and registers
 * per-class DPI fixes once. It also holds the GUI-thread check and the serial counter behind kit
 * event identities. Each style function returns without touching anything when its control or the
 * style form instance is null.
 */
#include "ui/kit/KitStyles.h"

#include "foundation/Error.h"
#include "foundation/GuiThread.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/HighDPI.h"
#include "ui/PictureScaling.h"
#include "ui/Styles.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/KitBase.h"
#include "ui/kit/OfficeSelector.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/SpinEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <cmath>
#include <atomic>
#include <mutex>

void RequireGuiThread(const char *method)
{
    // The method name passed in becomes the error's first argument, so the thrown error says which
    // call broke the rule.
    if (!IsGuiThread())
        throw EVylaError(QString::fromLatin1(method), QStringLiteral("called outside the GUI thread"));
}

void ApplyPolyListStyle(TPolyList *list, bool transparentItems, bool transparentButtons)
{
    const TStylesForm *s = TStylesForm::Instance();
    if (!list || !s)
        return;
    // Colors, margins, focus and spacing come from the style form; the two transparency flags come
    // from the caller instead.
    const TPolyListLook &look = s->PolySampleAPM;
    list->FillColor = look.Fill;
    list->SelectionColor = look.Selection;
    list->SelectionBorder = look.SelectionBorder;
    list->HotColor = look.Hot;
    list->DisabledColor = look.Disabled;
    list->DisabledBorderWidth = look.DisabledBorderWidth;
    list->TopMargin = look.TopMargin;
    list->BottomMargin = look.BottomMargin;
    list->ShowFocus = look.ShowFocus;
    list->TransparentItems = transparentItems;
    list->TransparentButtons = transparentButtons;
    list->SetSpacing(look.HorizontalSpacing, look.VerticalSpacing);
}

void ApplyGlowButtonStyle(TGlowButton *button, bool transparent)
{
    const TStylesForm *s = TStylesForm::Instance();
    if (!button || !s)
        return;
    // The transparent flag picks both the look and the button's own transparency, so the two
    // always match.
    const TGlowButtonLook &look = transparent ? s->TransparentAGB : s->NonTransparentAGB;
    QFont font = button->font();
    font.setPointSize(look.FontSize);
    button->setFont(font);
    button->SetTransparent(transparent);
    // Pictures are scaled against the main form's DPI, not the DPI of the button's own window.
    ScaleGlowButtonPictures(GetMainForm(), button);
}

void ApplyTrackBarStyle(QSlider *trackBar)
{
    const TStylesForm *s = TStylesForm::Instance();
    if (!trackBar || !s)
        return;
    // Only the slider handle is styled; QColor::name() gives the colors as #rrggbb text.
    trackBar->setStyleSheet(QStringLiteral("QSlider::handle { background: %1; border: 1px solid %2; }")
                                .arg(s->SampleATB.Thumb.name(), s->SampleATB.ThumbBorder.name()));
}

void ApplyColorSelectorStyle(TOfficeColorSelector *selector)
{
    const TStylesForm *s = TStylesForm::Instance();
    if (!selector || !s)
        return;
    selector->BorderColor = s->SampleAOCS.Border;
    selector->SelectionColor = s->SampleAOCS.Selection;
    selector->SelectionBorderColor = s->SampleAOCS.SelectionBorder;
    selector->update();
}

void ApplyComboButtonAppearance(TOfficeSelector *selector)
{
    if (!selector)
        return;
    // Each state takes four colors, and the pressed state reuses the normal one.
    TComboButtonAppearance a;
    a.Normal = {QColor(0xCE, 0xDB, 0xFD), QColor(0xB5, 0xCD, 0xFA), QColor(0xB5, 0xCD, 0xFA), QColor(0xCE, 0xDB, 0xFD)};
    a.Pressed = a.Normal;
    a.Hot = {QColor(0xCE, 0xDB, 0xFD), QColor(0xE7, 0xEF, 0xFE), QColor(0xE7, 0xEF, 0xFE), QColor(0xCE, 0xDB, 0xFD)};
    a.Disabled = {QColor(0xFF, 0xFF, 0xFF), QColor(0xEF, 0xEF, 0xEF), QColor(0xEF, 0xEF, 0xEF), QColor(0xFF, 0xFF, 0xFF)};
    selector->SetButtonAppearance(a);
}

void ScaleGlowButtonPictures(const QWidget *form, TGlowButton *button)
{
    if (!form || !button)
        return;
    // The DPI is rounded from the scale factor, so a scale of 1.5 gives 144; at exactly 96 the
    // pictures stay as they are.
    const int dpi = int(std::lround(GetDpiScale(form) * 96));
    if (dpi == 96)
        return;
    // A picture carries the DPI it was scaled for, so it is never scaled
    // twice for the same DPI.
    auto scale = [dpi](const QPixmap &pixmap) {
        if (pixmap.isNull())
            return pixmap;
        QImage image = pixmap.toImage();
        ScalePicture(dpi, image);
        return QPixmap::fromImage(image);
    };
    // The stored DPI is checked before any picture is touched; a later call at a new DPI scales
    // the already scaled pictures again. The down picture is passed on unscaled.
    if (button->property("vylaPictureDpi").toInt() == dpi)
        return;
    button->setProperty("vylaPictureDpi", dpi);
    button->SetPictures(scale(button->Picture()), scale(button->HotPicture()), scale(button->DisabledPicture()),
                        button->DownPicture());
}

void ScaleColorSelectorPictures(const QWidget *, QWidget *) {}

// ---------------------------------------------------------------- DPI fixes

namespace {

bool FixLabelFont(QWidget *control)
{
    // qobject_cast yields null for other controls, so only kit fields get their label font matched
    // to the control's font size.
    auto *field = qobject_cast<TKitFieldBase *>(control);
    if (field && field->Label() && field->LabelFont().pointSizeF() != field->font().pointSizeF()) {
        QFont f = field->LabelFont();
        f.setPointSizeF(field->font().pointSizeF());
        field->SetLabelFont(f);
    }
    return false;
}

bool FixEdit(THighDPI &dpi, QWidget *control)
{
    FixLabelFont(control);
    // Beyond the label fix, the field's line edit gets a fixed height of the scaled edit height.
    if (auto *field = qobject_cast<TKitFieldBase *>(control))
        field->LineEdit()->setFixedHeight(dpi.Scale(dpi.EditHeight));
    return false;
}

bool FixSelector(THighDPI &dpi, QWidget *control)
{
    if (auto *selector = qobject_cast<TOfficeSelector *>(control)) {
        // The drop-down width is set to the selector's current width.
        selector->DropDownWidth = selector->width();
        selector->SetItemHeight(dpi.Scale(dpi.ItemHeight));
    }
    return false;
}

bool FixGlowButton(THighDPI &dpi, QWidget *control)
{
    auto *button = qobject_cast<TGlowButton *>(control);
    if (!button)
        return false;
    // Each of the two steps runs only when the DPI object's matching flag is set.
    if (dpi.FixButtonFonts) {
        QFont f = button->font();
        f.setPointSize(GetStyleFontSize());
        button->setFont(f);
    }
    if (dpi.ScaleButtonPictures)
        ScaleGlowButtonPictures(dpi.Form, button);
    return false;
}

} // namespace

void RegisterKitDpiFixes()
{
    static std::once_flag once;
    // std::call_once keeps repeated constructor calls, even from several threads, down to a single
    // registration.
    std::call_once(once, [] {
        // Spin edits get only the label font fix; plain edits also get the height fix.
        auto label = [](THighDPI &, QWidget *c) { return FixLabelFont(c); };
        THighDPI::RegisterFix(QStringLiteral("TKitSpinEdit"), label);
        THighDPI::RegisterFix(QStringLiteral("TAdvOfficeSpinEdit"), label);
        THighDPI::RegisterFix(QStringLiteral("TKitEdit"), &FixEdit);
        THighDPI::RegisterFix(QStringLiteral("TAdvOfficeEdit"), &FixEdit);
        THighDPI::RegisterFix(QStringLiteral("TOfficeSelector"), &FixSelector);
        THighDPI::RegisterFix(QStringLiteral("TGlowButton"), &FixGlowButton);
        THighDPI::RegisterFix(QStringLiteral("TOfficeColorSelector"), [](THighDPI &dpi, QWidget *c) {
            ScaleColorSelectorPictures(dpi.Form, c);
            return false;
        });
    });
}

quint64 NextKitEventSerial()
{
    // The first serial handed out is 1, so 0 stays the value of event handlers that were given no
    // serial.
    static std::atomic<quint64> serial{0};
    return ++serial;
}
