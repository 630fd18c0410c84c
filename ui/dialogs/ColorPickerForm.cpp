/*
 * A modal colour dialog whose views of one "new" colour are kept in step: a hexagon picker, an HSL
 * picker, RGB and HSL spin fields, and two literal fields. Each change handler sets every other
 * view inside a TUpdateGuard, and every handler returns early while updating_ is above zero, so
 * programmatic updates never cascade. Eight custom colour swatches are read once from the settings
 * store and written back on every close. A screen-pick button previews colours live and restores
 * the earlier colour when cancelled. PickColor fills the views, runs exec() and returns 1 on
 * accept, 2 otherwise.
 */
#include "ui/dialogs/ColorPickerForm.h"

#include "foundation/GuiThread.h"
#include "foundation/MyRegistry.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/dialogs/ColorLiterals.h"
#include "ui/dialogs/ColorSwatch.h"
#include "ui/dialogs/DialogResizer.h"
#include "ui/dialogs/HexaColorPicker.h"
#include "ui/dialogs/HslColor.h"
#include "ui/dialogs/HslColorPicker.h"
#include "ui/kit/OfficeHint.h"
#include "ui/kit/OfficeSelector.h"
#include "ui/kit/PickerControls.h"
#include "ui/kit/SpinEdit.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Only the first form constructed while none exists becomes the instance. The destructor clears it
// only when it is that same form.
TColorPickerForm *g_instance = nullptr;

const QString kCustomSection = QStringLiteral("CustomColors");
const QString kHexaHint = QStringLiteral("<b>Color</b><FONT size=\"10\"><br></FONT><IND x=\"4\">RGB(%r, %g, %b)<br><IND x=\"4\">"
                                         "Vyla: \\#%hex<br>");
const QString kHslHint = QStringLiteral("<b>Hue/Saturation</b><FONT size=\"10\"><br></FONT><IND x=\"4\">H: %h S: %s<br><IND "
                                        "x=\"4\">Hex: %hex<br>");
const QString kLumHint = QStringLiteral("Luminance: %l");

// The settings store of the program, or one of our own on the same file.
struct TSettings {
    // When the program has no store, the struct creates one of its own, which is destroyed with
    // the struct.
    TSettings()
    {
        store = GetMyRegistry();
        if (!store) {
            own = std::make_unique<TMyRegistry>();
            store = own.get();
        }
    }
    TMyRegistry *store;
    std::unique_ptr<TMyRegistry> own;
};

// The hint reshow delay is 0 while the dialog is prepared or shown.
class TReshowScope {
public:
    // old_ stays -1 when no hint instance exists at construction, so the destructor then restores
    // nothing.
    TReshowScope()
    {
        if (TOfficeHint *hint = TOfficeHint::Instance()) {
            old_ = hint->ReshowDelay;
            hint->ReshowDelay = 0;
        }
    }
    ~TReshowScope()
    {
        if (TOfficeHint *hint = TOfficeHint::Instance(); hint && old_ >= 0)
            hint->ReshowDelay = old_;
    }

private:
    int old_ = -1;
};

// An ASCII-only test, shared by the key filter and the digit repair of the literal fields.
bool IsHexDigit(QChar c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

TKitSpinEdit *MakeSpin(QWidget *parent, const char *name, const char *caption, int maxValue)
{
    auto *spin = new TKitSpinEdit(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->SetLabelCaption(QString::fromLatin1(caption));
    spin->SetRange(0, maxValue);
    // Three characters are enough, since every maximum passed here is at most 255.
    spin->SetMaxLength(3);
    spin->SetValue(0);
    return spin;
}

QLineEdit *MakeLiteral(QWidget *parent, const char *name, const QString &mask, const QString &initial)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // The mask is set before the text, so the initial text is fitted to the mask.
    edit->setInputMask(mask);
    edit->setText(initial);
    return edit;
}

} // namespace

// A counter rather than a flag, so guards may nest, for example when a handler calls SetNewColor.
// The destructor never lets it go below zero.
struct TColorPickerForm::TUpdateGuard {
    explicit TUpdateGuard(TColorPickerForm *f) : form(f) { ++form->updating_; }
    ~TUpdateGuard() { form->updating_ = std::max(0, form->updating_ - 1); }
    TColorPickerForm *form;
};

TColorPickerForm::TColorPickerForm(QWidget *owner) : QDialog(owner)
{
    if (!g_instance)
        g_instance = this;
    setObjectName(QStringLiteral("ColorPickerForm"));
    setWindowTitle(QStringLiteral("Colors"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    BuildControls();
    // The resizer is created after BuildControls. Its minimum and the starting size are scaled to
    // the form's DPI.
    DialogResizer = new TDialogResizer(this);
    DialogResizer->SetMinimumSize(QSize(ScaleToFormDpi(this, 387), ScaleToFormDpi(this, 391)));
    DialogResizer->SetShowGrip(true);
    resize(ScaleToFormDpi(this, 459), ScaleToFormDpi(this, 441));
}

TColorPickerForm::~TColorPickerForm()
{
    if (g_instance == this)
        g_instance = nullptr;
}

TColorPickerForm *TColorPickerForm::Instance() { return g_instance; }

void TColorPickerForm::BuildControls()
{
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    auto *standard = new QWidget;
    standard->setObjectName(QStringLiteral("Standard"));
    auto *custom = new QWidget;
    custom->setObjectName(QStringLiteral("Custom"));
    Pages->addTab(standard, QStringLiteral("Standard"));
    Pages->addTab(custom, QStringLiteral("Custom"));

    Hexa = new THexaColorPicker(standard);
    Hexa->setObjectName(QStringLiteral("Hexa"));
    Hexa->HintFormat = kHexaHint;
    (new QVBoxLayout(standard))->addWidget(Hexa);
    HSL = new THslColorPicker(custom);
    HSL->setObjectName(QStringLiteral("HSL"));
    HSL->HintFormat = kHslHint;
    HSL->LumHintFormat = kLumHint;
    (new QVBoxLayout(custom))->addWidget(HSL);

    ERed = MakeSpin(this, "ERed", "&R:", 255);
    EGreen = MakeSpin(this, "EGreen", "&G:", 255);
    EBlue = MakeSpin(this, "EBlue", "&B:", 255);
    // These maxima must match the clamps in HslFieldChange; otherwise a typed value would be cut
    // there silently.
    EHue = MakeSpin(this, "EHue", "&H:", 238);
    ESat = MakeSpin(this, "ESat", "&S:", 240);
    ELum = MakeSpin(this, "ELum", "&L:", 240);
    // "\" and "#"/"X" are literals; six or four hexadecimal positions, upper case.
    EHex = MakeLiteral(this, "EHex", QStringLiteral(">\\\\\\#hhhhhh;_"), QStringLiteral("\\#000000"));
    E16bit = MakeLiteral(this, "E16bit", QStringLiteral(">\\\\\\Xhhhh;_"), QStringLiteral("\\X0000"));
    EHex->setToolTip(QStringLiteral("Vyla color value used for e.g. setting the background color.<FONT size=\"10\"><br></FONT><I>"
                                    "Example: Set background color to pure red by entering \\iACB\\#FF0000</I><br>"));
    E16bit->setToolTip(QStringLiteral("16-bit Vyla color (low byte first) value used for reading/writing scanlines.<FONT "
                                      "size=\"10\"><br></FONT><I>Example: Draw one red, green and blue pixel at the current "
                                      "coordinate by entering \\iDNW\\D3\\X00F8\\XE007\\X1F00</I><br>"));
    auto *hexLabel = new QLabel(QStringLiteral("&Vyla:"), this);
    hexLabel->setBuddy(EHex);
    auto *x16Label = new QLabel(QStringLiteral("&16-bit:"), this);
    x16Label->setBuddy(E16bit);

    NewSwatch = new TColorSwatch(this);
    NewSwatch->setObjectName(QStringLiteral("NewSwatch"));
    OldSwatch = new TColorSwatch(this);
    OldSwatch->setObjectName(QStringLiteral("OldSwatch"));
    NewSwatch->setMinimumSize(ScaleToFormDpi(this, 60), ScaleToFormDpi(this, 30));
    OldSwatch->setMinimumSize(ScaleToFormDpi(this, 60), ScaleToFormDpi(this, 30));
    // Any change to either swatch rebuilds both hints, so the "New" and "Current" hints stay
    // current.
    NewSwatch->OnColorChange = [this](TColorSwatch *) { UpdateSwatchHints(); };
    OldSwatch->OnColorChange = [this](TColorSwatch *) { UpdateSwatchHints(); };

    auto *customBox = new QWidget(this);
    auto *customRow = new QHBoxLayout(customBox);
    customRow->setContentsMargins(0, 0, 0, 0);
    // The eight custom swatches start white and get their stored colours only when
    // ReadCustomColors first runs. Each lambda captures its index for CustomMouseDown.
    for (int i = 0; i < 8; ++i) {
        auto *cp = new TColorSwatch(customBox);
        cp->setObjectName(QStringLiteral("CP_%1").arg(i));
        cp->SetColor(0xFFFFFF);
        cp->OnMouseDown = [this, i](TColorSwatch *, Qt::MouseButton b, Qt::KeyboardModifiers m) { CustomMouseDown(i, b, m); };
        cp->OnColorChange = [](TColorSwatch *s) { s->SetHint(SwatchHint(s->Color(), true)); };
        cp->SetHint(SwatchHint(cp->Color(), true));
        CustomPreviews[size_t(i)] = cp;
        customRow->addWidget(cp);
    }

    PickerButton = new TMyDeskPickerButton(this);
    PickerButton->setObjectName(QStringLiteral("PickerButton"));
    PickerButton->setText(QStringLiteral("Pick Color"));
    // The pick starts on press, not click, so the colour before the pick is recorded before any
    // preview changes it.
    connect(PickerButton, &QPushButton::pressed, this, [this] { PickStart(); });
    PickerButton->OnSelColorChange = [this](QObject *, QColor c) { PickColorChange(QColorToColor(c)); };
    PickerButton->OnScreenKeyDown = [this](QObject *, int key) { PickKey(key); };
    PickerButton->AfterPickingDone = [this](QObject *) { PickDone(); };

    OKbtn = new QPushButton(QStringLiteral("O&K"), this);
    OKbtn->setObjectName(QStringLiteral("OKbtn"));
    OKbtn->setDefault(true);
    Cancelbtn = new QPushButton(QStringLiteral("&Cancel"), this);
    Cancelbtn->setObjectName(QStringLiteral("Cancelbtn"));
    // Both buttons end in done(), which saves the custom colours and the last colour.
    connect(OKbtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancelbtn, &QPushButton::clicked, this, &QDialog::reject);

    // Layout: pages left, fields and swatches right, custom colours and buttons below.
    auto *fields = new QGridLayout;
    fields->addWidget(ERed, 0, 0);
    fields->addWidget(EHue, 0, 1);
    fields->addWidget(EGreen, 1, 0);
    fields->addWidget(ESat, 1, 1);
    fields->addWidget(EBlue, 2, 0);
    fields->addWidget(ELum, 2, 1);
    auto *literals = new QGridLayout;
    literals->addWidget(hexLabel, 0, 0);
    literals->addWidget(EHex, 0, 1);
    literals->addWidget(x16Label, 1, 0);
    literals->addWidget(E16bit, 1, 1);
    auto *swatches = new QGridLayout;
    swatches->addWidget(new QLabel(QStringLiteral("New"), this), 0, 0, Qt::AlignHCenter);
    swatches->addWidget(new QLabel(QStringLiteral("Current"), this), 0, 1, Qt::AlignHCenter);
    swatches->addWidget(NewSwatch, 1, 0);
    swatches->addWidget(OldSwatch, 1, 1);
    auto *right = new QVBoxLayout;
    right->addLayout(swatches);
    right->addLayout(fields);
    right->addLayout(literals);
    right->addWidget(PickerButton);
    right->addStretch(1);
    auto *top = new QHBoxLayout;
    top->addWidget(Pages, 1);
    top->addLayout(right);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKbtn);
    buttons->addWidget(Cancelbtn);
    buttons->addSpacing(ScaleToFormDpi(this, 12));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(new QLabel(QStringLiteral("Custom Colors"), this));
    layout->addWidget(customBox);
    layout->addLayout(buttons);

    QWidget::setTabOrder(Pages, Hexa);
    QWidget::setTabOrder(Hexa, HSL);
    // A chain of pairwise setTabOrder calls fixes the order from the HSL picker through the
    // buttons.
    QWidget *order[] = {HSL, ERed->LineEdit(), EGreen->LineEdit(), EBlue->LineEdit(), EHue->LineEdit(), ESat->LineEdit(),
                        ELum->LineEdit(), EHex, E16bit, PickerButton, OKbtn, Cancelbtn};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);

    for (TKitSpinEdit *spin : {ERed, EGreen, EBlue})
        spin->OnChange = [this](QObject *) { RgbChange(); };
    for (TKitSpinEdit *spin : {EHue, ESat, ELum})
        spin->OnChange = [this](QObject *) { HslFieldChange(); };
    // textEdited fires only for user edits, never for setText, so the programmatic updates in
    // UpdateLiteralFields do not come back here. displayText keeps the mask's "_" blanks, which
    // text() would drop.
    connect(EHex, &QLineEdit::textEdited, this, [this] { EHexChange(EHex->displayText()); });
    connect(E16bit, &QLineEdit::textEdited, this, [this] { E16bitChange(E16bit->displayText()); });
    HSL->OnChange = [this](THslColorPicker *) { HslPickerChange(); };
    Hexa->OnChange = [this](THexaColorPicker *) { HexaChange(); };
    connect(Pages, &QTabWidget::currentChanged, this, [this](int index) { PageChange(index); });

    // The filter lets Enter accept from any field and screens typed characters in the two literal
    // fields.
    for (QLineEdit *w : {ERed->LineEdit(), EGreen->LineEdit(), EBlue->LineEdit(), EHue->LineEdit(), ESat->LineEdit(),
                       ELum->LineEdit(), EHex, E16bit})
        w->installEventFilter(this);
}

// For red 255, 0, 0 this gives "RGB(255, 0, 0)" followed by the literal "\#FF0000". Custom
// swatches also get the Ctrl+Click note.
QString TColorPickerForm::SwatchHint(TColor color, bool custom)
{
    QString text = QStringLiteral("<b>Color</b><FONT size=\"10\"><br></FONT><IND x=\"4\">RGB(%1, %2, %3)<br><IND x=\"4\">Vyla: %4")
                       .arg(ColorRed(color))
                       .arg(ColorGreen(color))
                       .arg(ColorBlue(color))
                       .arg(FormatColorLiteral(color));
    if (custom)
        text += QStringLiteral("<FONT size=\"10\"><br></FONT><I>Use Ctrl+Click to set</I>");
    return text + QStringLiteral("<br>");
}

// ------------------------------------------------------------ custom colours

namespace {

// Reads Color_0 through Color_7 from the CustomColors section, defaulting to white. A stored value
// outside 0 ... 0xFFFFFF is also replaced by white.
std::array<TColor, 8> StoredCustomColors()
{
    std::array<TColor, 8> colors{};
    TSettings settings;
    for (int i = 0; i < 8; ++i) {
        const int value = settings.store->ReadInteger(QStringLiteral("Color_%1").arg(i), 0xFFFFFF, kCustomSection);
        colors[size_t(i)] = value < 0 || value > 0xFFFFFF ? 0xFFFFFF : TColor(value);
    }
    return colors;
}

} // namespace

void TColorPickerForm::ReadCustomColors()
{
    // Loads only once per form; later calls keep whatever the swatches hold now, including unsaved
    // edits.
    if (customLoaded_)
        return;
    customLoaded_ = true;
    const std::array<TColor, 8> stored = StoredCustomColors();
    for (size_t i = 0; i < stored.size(); ++i)
        CustomPreviews[i]->SetColor(stored[i]);
}

// All eight swatches are written on every call, changed or not.
void TColorPickerForm::WriteCustomColors()
{
    TSettings settings;
    for (int i = 0; i < 8; ++i)
        settings.store->WriteInteger(QStringLiteral("Color_%1").arg(i), int(CustomPreviews[size_t(i)]->Color()), kCustomSection);
}

// A selector tool takes a colour only when its caption is exactly "Custom Color 0" through "Custom
// Color 7". All other tools are left as they are.
void TColorPickerForm::LoadCustomColors(TOfficeColorSelector *selector)
{
    // Selectors may be filled before the dialog was ever opened.
    ReadCustomColors();
    if (!selector)
        return;
    for (TColorTool &tool : selector->Tools())
        for (int i = 0; i < 8; ++i)
            if (tool.Caption == QStringLiteral("Custom Color %1").arg(i))
                tool.Value = ColorToQColor(CustomPreviews[size_t(i)]->Color());
    selector->update();
}

// With a live instance, this returns that dialog's swatches, which may differ from the store until
// the next close. Without one, it reads the store directly.
std::array<TColor, 8> TColorPickerForm::CustomColors()
{
    std::array<TColor, 8> colors{};
    if (TColorPickerForm *picker = Instance()) {
        picker->ReadCustomColors();
        for (size_t i = 0; i < colors.size(); ++i)
            colors[i] = picker->CustomPreviews[i]->Color();
        return colors;
    }
    return StoredCustomColors();
}

// Only the left button acts. Ctrl+Click stores the current new colour into the swatch, whose
// colour-change callback refreshes its hint. A plain click makes the swatch's colour the new
// colour.
void TColorPickerForm::CustomMouseDown(int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    if (button != Qt::LeftButton)
        return;
    TColorSwatch *cp = CustomPreviews[size_t(index)];
    if (modifiers & Qt::ControlModifier) {
        cp->SetColor(NewSwatch->Color());
        return;
    }
    SetNewColor(cp->Color());
}

// ------------------------------------------------------------ showing

int TColorPickerForm::PickColor(TColor &color, bool customPage)
{
    TReshowScope reshow;
    ReadCustomColors();
    // clNone reopens with the colour from the last close. Any other value has its top byte masked
    // off.
    const TColor start = color == clNone ? lastShown_ : (color & 0xFFFFFF);
    {
        // Without the guard, setting the pickers and the page here would fire HexaChange,
        // HslPickerChange and PageChange while the fields are half filled.
        TUpdateGuard guard(this);
        OldSwatch->SetColor(start);
        NewSwatch->SetColor(start);
        HSL->SetColor(start);
        Hexa->SetColor(start);
        UpdateRgbFields(start);
        // The HSL fields are read back from the picker after SetColor, so they show its own
        // conversion of the colour.
        const THsl hsl = HSL->Hsl();
        UpdateHslFields(hsl.hue, hsl.sat, hsl.lum);
        UpdateLiteralFields(start);
        // Resets to the first page on each opening; the custom page is chosen only on request.
        Pages->setCurrentIndex(0);
        if (customPage)
            Pages->setCurrentIndex(1);
        UpdateSwatchHints();
    }
    // Reset here so that showEvent posts OnAfterShow once for each PickColor call, not on every
    // later show event.
    afterShowPosted_ = false;
    const int result = exec() == QDialog::Accepted ? 1 : 2;
    // The caller's colour is changed only on accept.
    if (result == 1)
        color = NewSwatch->Color();
    return result;
}

void TColorPickerForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centres on the parent's window, or on the main form when there is no parent. This happens
    // only when that window is visible and is not this dialog.
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : GetMainForm(); owner && owner != this && owner->isVisible()) {
        QRect g = geometry();
        g.moveCenter(owner->geometry().center());
        move(g.topLeft());
    }
    raise();
    activateWindow();
    if (afterShowPosted_)
        return;
    afterShowPosted_ = true;
    QPointer<TColorPickerForm> self(this);
    // The QPointer and the visibility check skip the callback if the dialog has been deleted or
    // closed before the posted call runs.
    PostMainThreadCall([self] {
        if (self && self->isVisible() && self->OnAfterShow)
            self->OnAfterShow(self);
    });
}

void TColorPickerForm::done(int result)
{
    // Set on cancel too, so a later PickColor with clNone reopens with the colour last shown in
    // the dialog.
    lastShown_ = NewSwatch->Color();
    if (TOfficeHint *hint = TOfficeHint::Instance())
        hint->CancelHint();
    try {
        WriteCustomColors();
    } catch (...) {
        // The colours stay in the dialog; the close goes on.
    }
    QDialog::done(result);
}

bool TColorPickerForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Return and Enter accept the dialog from any filtered field, before the field itself sees
        // the key.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            accept();
            return true;
        }
        // Only keys that carry text are screened, so arrows and other keys without text pass. A
        // non-hex character is swallowed unless it belongs to a clipboard, undo or editing
        // shortcut.
        if ((watched == EHex || watched == E16bit) && !key->text().isEmpty()) {
            const QChar c = key->text().at(0);
            const bool shortcut = key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste) ||
                                  key->matches(QKeySequence::Cut) || key->matches(QKeySequence::SelectAll) ||
                                  key->matches(QKeySequence::Undo);
            const bool editing = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Tab ||
                                 key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Escape;
            if (!shortcut && !editing && !IsHexDigit(c))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ------------------------------------------------------------ keeping in step

void TColorPickerForm::SetNewColor(TColor color)
{
    TUpdateGuard guard(this);
    NewSwatch->SetColor(color);
    Hexa->SetColor(color);
    HSL->SetColor(color);
    UpdateRgbFields(color);
    const THsl hsl = HSL->Hsl();
    UpdateHslFields(hsl.hue, hsl.sat, hsl.lum);
    UpdateLiteralFields(color);
}

void TColorPickerForm::UpdateRgbFields(TColor color)
{
    const int values[] = {ColorRed(color), ColorGreen(color), ColorBlue(color)};
    TKitSpinEdit *spins[] = {ERed, EGreen, EBlue};
    for (int i = 0; i < 3; ++i)
        if (spins[i]->Value() != values[i] || spins[i]->Text().isEmpty())
            spins[i]->SetValue(values[i]);
}

void TColorPickerForm::UpdateHslFields(int hue, int sat, int lum)
{
    const int values[] = {hue, sat, lum};
    TKitSpinEdit *spins[] = {EHue, ESat, ELum};
    for (int i = 0; i < 3; ++i)
        if (spins[i]->Value() != values[i] || spins[i]->Text().isEmpty())
            spins[i]->SetValue(values[i]);
}

void TColorPickerForm::UpdateLiteralFields(TColor color)
{
    const QString hex = FormatColorLiteral(color);
    // setText runs only when the text differs, so the field the user is in keeps its cursor when
    // nothing changed.
    if (EHex->displayText() != hex)
        EHex->setText(hex);
    const QString x16 = FormatColor16Literal(color);
    if (E16bit->displayText() != x16)
        E16bit->setText(x16);
}

void TColorPickerForm::UpdateSwatchHints()
{
    NewSwatch->SetHint(SwatchHint(NewSwatch->Color(), false));
    OldSwatch->SetHint(SwatchHint(OldSwatch->Color(), false));
}

void TColorPickerForm::RgbChange()
{
    if (updating_ > 0)
        return;
    TUpdateGuard guard(this);
    // The clamps keep MakeColor within byte range whatever the spin edits report.
    const TColor color = MakeColor(std::clamp(ERed->Value(), 0, 255), std::clamp(EGreen->Value(), 0, 255),
                                   std::clamp(EBlue->Value(), 0, 255));
    NewSwatch->SetColor(color);
    HSL->SetColor(color);
    Hexa->SetColor(color);
    const THsl hsl = HSL->Hsl();
    UpdateHslFields(hsl.hue, hsl.sat, hsl.lum);
    UpdateLiteralFields(color);
}

void TColorPickerForm::HslFieldChange()
{
    if (updating_ > 0)
        return;
    TUpdateGuard guard(this);
    // SetHsl passes the typed triple to the picker unchanged. The HSL fields are not rewritten, so
    // the user's values stay as typed.
    const THsl hsl{std::clamp(EHue->Value(), 0, 238), std::clamp(ESat->Value(), 0, 240), std::clamp(ELum->Value(), 0, 240)};
    const TColor color = HslToRgb(hsl);
    NewSwatch->SetColor(color);
    HSL->SetHsl(hsl);
    Hexa->SetColor(color);
    UpdateRgbFields(color);
    UpdateLiteralFields(color);
}

// A literal field's digits after its two-character prefix: a character that
// is no hex digit (blanks and the mask's place holders stay) becomes 0, and
// the field shows the mended text with its cursor where it was.
static QString FixHexDigits(QLineEdit *field, const QString &text, const QString &prefix, int digits)
{
    // Drops the two-character prefix. For example, "\#1Z" gives "1Z", which is rewritten as "10".
    QString fixed = text.mid(2, digits);
    bool rewrite = false;
    for (int i = 0; i < fixed.size(); ++i) {
        const QChar c = fixed.at(i);
        if (!IsHexDigit(c) && c != QLatin1Char('_') && c != QLatin1Char(' ')) {
            fixed[i] = QLatin1Char('0');
            rewrite = true;
        }
    }
    if (rewrite) {
        const int cursor = field->cursorPosition();
        field->setText(prefix + fixed);
        // setText moves the cursor to the end, so the old position is put back.
        field->setCursorPosition(cursor);
    }
    return fixed;
}

void TColorPickerForm::EHexChange(const QString &text)
{
    if (updating_ > 0)
        return;
    TUpdateGuard guard(this);
    const QString fixed = FixHexDigits(EHex, text, QStringLiteral("\\#"), 6);
    // Blanks and positions past the end count as 0. For example, "\#FF80__" gives 0xFF8000: red
    // 255, green 128, blue 0.
    int value = 0;
    for (int i = 0; i < 6; ++i) {
        const QChar c = i < fixed.size() ? fixed.at(i) : QLatin1Char('0');
        value = value * 16 + (IsHexDigit(c) ? QString(c).toInt(nullptr, 16) : 0);
    }
    const TColor color = MakeColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    NewSwatch->SetColor(color);
    HSL->SetColor(color);
    Hexa->SetColor(color);
    UpdateRgbFields(color);
    const THsl hsl = HSL->Hsl();
    UpdateHslFields(hsl.hue, hsl.sat, hsl.lum);
    // Only the other literal is rewritten; this field keeps the user's partial text.
    const QString x16 = FormatColor16Literal(color);
    if (E16bit->displayText() != x16)
        E16bit->setText(x16);
}

void TColorPickerForm::E16bitChange(const QString &text)
{
    if (updating_ > 0)
        return;
    TUpdateGuard guard(this);
    const QString fixed = FixHexDigits(E16bit, text, QStringLiteral("\\X"), 4);
    // Decoding loses the low bits, so the 24-bit field is rewritten from the decoded colour. For
    // example, "\X00F8" sets it to "\#F80000".
    const TColor color = DecodeColor16Literal(fixed);
    NewSwatch->SetColor(color);
    HSL->SetColor(color);
    Hexa->SetColor(color);
    UpdateRgbFields(color);
    const THsl hsl = HSL->Hsl();
    UpdateHslFields(hsl.hue, hsl.sat, hsl.lum);
    const QString hex = FormatColorLiteral(color);
    if (EHex->displayText() != hex)
        EHex->setText(hex);
}

void TColorPickerForm::HslPickerChange()
{
    if (updating_ > 0)
        return;
    TUpdateGuard guard(this);
    // The fields follow the picker's colour, and the HSL fields are read back from the picker
    // itself.
    const TColor color = HSL->Color();
    NewSwatch->SetColor(color);
    Hexa->SetColor(color);
    UpdateRgbFields(color);
    const THsl hsl = HSL->Hsl();
    UpdateHslFields(hsl.hue, hsl.sat, hsl.lum);
    UpdateLiteralFields(color);
}

void TColorPickerForm::HexaChange()
{
    if (updating_ > 0)
        return;
    // SetNewColor takes its own guard, so none is needed here.
    SetNewColor(Hexa->Color());
}

void TColorPickerForm::PageChange(int index)
{
    if (updating_ > 0)
        return;
    // Brings the page just shown up to the new colour. The guard stops that picker's OnChange from
    // cascading.
    TUpdateGuard guard(this);
    if (index == 0)
        Hexa->SetColor(NewSwatch->Color());
    else
        HSL->SetColor(NewSwatch->Color());
}

// ------------------------------------------------------------ screen pick

void TColorPickerForm::PickStart()
{
    // Kept for restoring the colour when the pick is cancelled, either by Escape or by the button.
    beforePick_ = NewSwatch->Color();
    pickCancelled_ = false;
}

void TColorPickerForm::PickColorChange(TColor color)
{
    TUpdateGuard guard(this);
    NewSwatch->SetColor(color);
    // Only the swatch follows during the pick. Events are processed without user input so the
    // preview repaints while the pick is running.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TColorPickerForm::PickKey(int key)
{
    if (key != Qt::Key_Escape)
        return;
    // The flag makes PickDone restore the colour, even if the button reports a selection.
    pickCancelled_ = true;
    TUpdateGuard guard(this);
    NewSwatch->SetColor(beforePick_);
}

void TColorPickerForm::PickDone()
{
    // Either route to cancellation restores the colour from before the pick. SetNewColor then
    // brings all views back in step, which the live preview left behind.
    if (pickCancelled_ || PickerButton->Cancelled()) {
        SetNewColor(beforePick_);
        return;
    }
    SetNewColor(QColorToColor(PickerButton->SelectedColor()));
}
