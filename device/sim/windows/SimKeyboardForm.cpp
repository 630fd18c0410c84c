/*
 * Simulates a matrix keyboard of 16 columns by 8 rows and passes each column's pressed rows into a
 * TSimState, where the firmware reads them. Key presses arrive through button signals and go
 * through SetKeyDown. SetKeyDown updates pressed_, the key's switch picture and the state column.
 * The state sets the enabled columns, the key codes and the two check boxes, through
 * SetKeyboardConfig, SetKeyboardLayout and SetKeyboardState. Clicking a check box calls
 * OnKeyboardScan. The updating_ flag marks changes made in code, so their signals are not taken as
 * user input.
 */
#include "device/sim/windows/SimKeyboardForm.h"

#include "device/sim/SimState.h"
#include "foundation/Characters.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// A button whose menu holds one checked choice of `texts` (the first at
// the start); choosing item i calls chosen(i). The items go to `items`.
QToolButton *MakeChoiceButton(QWidget *parent, const QString &text, const QStringList &texts,
                              const std::function<void(int)> &chosen, QAction **items)
{
    // items must have room for texts.size() actions. The QActionGroup keeps exactly one of them
    // checked.
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(button);
    auto *group = new QActionGroup(menu);
    for (int i = 0; i < texts.size(); ++i) {
        QAction *item = menu->addAction(texts[i]);
        item->setCheckable(true);
        group->addAction(item);
        // The connection's context is parent, so the callback stops when the parent is destroyed.
        QObject::connect(item, &QAction::triggered, parent, [chosen, i] { chosen(i); });
        items[i] = item;
    }
    items[0]->setChecked(true);
    button->setMenu(menu);
    return button;
}

constexpr int kSwitchSize = 7;

} // namespace

QIcon TSimKeyboardForm::SwitchPicture(bool pressed)
{
    QIcon icon;
    // Drawn for the usual pixel ratios so it stays sharp at 200 %.
    for (int ratio : {1, 2, 3}) {
        QPixmap picture(kSwitchSize * ratio, kSwitchSize * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(pressed ? QColor(0x1E, 0x7B, 0x1E) : QColor(0x80, 0x80, 0x80), 1));
        p.setBrush(pressed ? QColor(0x3C, 0xD0, 0x3C) : QColor(0xD8, 0xD8, 0xD8));
        // The ellipse is inset by half a pixel, so the 1-pixel pen falls on pixel centres and is
        // not clipped at the edge.
        p.drawEllipse(QRectF(0.5, 0.5, kSwitchSize - 1, kSwitchSize - 1));
        p.end();
        icon.addPixmap(picture);
    }
    return icon;
}

void TSimKeyboardForm::ShowKeyState(int column, int row, bool down)
{
    QToolButton *key = Key(column, row);
    // The "switchDown" property holds the state that is drawn, so an unchanged state does not
    // rebuild the icon.
    if (key->property("switchDown").toBool() == down)
        return;
    key->setProperty("switchDown", down);
    key->setIcon(SwitchPicture(down));
    // In push mode the button is held down by the mouse or Space; drawn
    // down here as well, a press stays visible until its release.
    if (mode_ == modePush && key->isDown() != down)
        key->setDown(down);
}

bool TSimKeyboardForm::KeyShownDown(int column, int row) const
{
    const QToolButton *key = Key(column, row);
    // A key counts as shown down only when its picture is lit and the button itself is down (push
    // mode) or checked (toggle mode).
    return key->property("switchDown").toBool() && (key->isDown() || key->isChecked());
}

TSimKeyboardForm::TSimKeyboardForm(QWidget *owner) : QWidget(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("SimKeyboardForm"));
    setWindowTitle(tr("Set Vyla's Matrix Keyboard Keys"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("Keyboard Simulation"), this));
    top->addStretch(1);

    formatButton_ = MakeChoiceButton(this, tr("&Format"),
                                     {tr("Show Key Code in &ASCII Format"), tr("Show Key Code in &Decimal Format"),
                                      tr("Show Key Code in &HEX Format")},
                                     [this](int i) { SetFormat(i); }, formatItems_.data());
    top->addWidget(formatButton_);
    modeButton_ = MakeChoiceButton(this, tr("&Mode"), {tr("Use &Push Button"), tr("Use &Toggle Button")},
                                   [this](int i) { SetMode(i); }, modeItems_.data());
    top->addWidget(modeButton_);

    allUpAction_ = new QAction(tr("&All Up"), this);
    connect(allUpAction_, &QAction::triggered, this, &TSimKeyboardForm::AllUp);
    auto *allUp = new QToolButton(this);
    allUp->setDefaultAction(allUpAction_);
    top->addWidget(allUp);
    layout->addLayout(top);

    auto *grid = new QGridLayout;
    grid->setSpacing(2);
    for (int c = 0; c < 16; ++c) {
        auto *label = new QLabel(QStringLiteral("#%1").arg(c), this);
        label->setToolTip(QStringLiteral("KeybCol #%1").arg(c));
        label->setAlignment(Qt::AlignCenter);
        grid->addWidget(label, 0, c);
    }
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 16; ++c) {
            auto *key = new QToolButton(this);
            key->setObjectName(QStringLiteral("Key%1_%2").arg(c).arg(r));
            key->setMinimumSize(28, 24);
            // The switch picture right of the caption shows what the
            // firmware reads: lit while the key is down.
            key->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            // Right-to-left places the icon on the caption's right.
            key->setLayoutDirection(Qt::RightToLeft);
            key->setIconSize(QSize(kSwitchSize, kSwitchSize));
            key->setIcon(SwitchPicture(false));
            // A strong focus policy lets the key take focus, so Space can press it.
            key->setFocusPolicy(Qt::StrongFocus);
            // Push mode: down while held (mouse or Space); toggle mode: each
            // click flips it.
            connect(key, &QToolButton::pressed, this, [this, c, r] {
                if (mode_ == modePush)
                    SetKeyDown(c, r, true);
            });
            connect(key, &QToolButton::released, this, [this, c, r] {
                if (mode_ == modePush)
                    SetKeyDown(c, r, false);
            });
            connect(key, &QToolButton::toggled, this, [this, c, r](bool on) {
                // updating_ filters out setChecked calls made by SetKeyDown, SetMode and AllUp.
                // Only a user's toggle changes the key.
                if (mode_ == modeToggle && !updating_)
                    SetKeyDown(c, r, on);
            });
            grid->addWidget(key, r + 1, c);
            // Keys are stored column by column at c*8+r: column 2, row 1 is index 17.
            keys_[size_t(c * 8 + r)] = key;
            // The default code is 65+16r+c: column 2, row 1 gets 83.
            codes_[size_t(c * 8 + r)] = uint8_t(65 + 16 * r + c);
        }
        grid->addWidget(new QLabel(QStringLiteral("KBR%1").arg(r), this), r + 1, 16);
    }
    layout->addLayout(grid);

    auto *boxes = new QHBoxLayout;
    enableBox_ = new QCheckBox(tr("&Enable keyboard"), this);
    reportBox_ = new QCheckBox(tr("Enable key &report"), this);
    connect(enableBox_, &QCheckBox::clicked, this, &TSimKeyboardForm::CheckBoxClicked);
    connect(reportBox_, &QCheckBox::clicked, this, &TSimKeyboardForm::CheckBoxClicked);
    boxes->addWidget(enableBox_);
    boxes->addWidget(reportBox_);
    boxes->addStretch(1);
    layout->addLayout(boxes);

    UpdateCaptions();
    // Sets a column mask before any state is attached. SetState replaces it with the state's own
    // mask.
    SetKeyboardConfig(0x05AA);
    UpdateAllUp();
}

void TSimKeyboardForm::SetState(TSimState *state)
{
    state_ = state;
    if (state_ == nullptr)
        return;
    // The form's current presses are pushed into the new state first, so a key held across the
    // change keeps its state.
    for (int c = 0; c < 16; ++c)
        state_->SetKeyColumn(c, pressed_[size_t(c)]);
    SetKeyboardConfig(state_->KeyboardColumns());
    SetKeyboardState(state_->KeyboardScanning(), state_->KeyReporting());
}

void TSimKeyboardForm::SetKeyboardConfig(uint32_t columnMask)
{
    // Only 16 columns exist. UpdateAllUp runs again because pressed keys in columns that are now
    // disabled no longer count.
    columnMask_ = columnMask & 0xFFFF;
    UpdateEnabled();
    UpdateAllUp();
}

void TSimKeyboardForm::SetKeyboardLayout(const std::array<uint8_t, 128> &layout)
{
    // An unchanged layout is skipped. A key whose new code is 0 becomes disabled in UpdateEnabled.
    if (layout == codes_)
        return;
    codes_ = layout;
    UpdateCaptions();
    UpdateEnabled();
}

void TSimKeyboardForm::SetKeyboardState(bool scanning, bool reporting)
{
    // This mirrors the firmware's flags. CheckBoxClicked returns early while updating_ is set, so
    // the session is not sent a command it just reported.
    updating_ = true;
    enableBox_->setChecked(scanning);
    reportBox_->setChecked(reporting);
    updating_ = false;
}

void TSimKeyboardForm::UpdateEnabled()
{
    for (int c = 0; c < 16; ++c)
        for (int r = 0; r < 8; ++r)
            Key(c, r)->setEnabled(((columnMask_ >> c) & 1) && KeyCode(c, r) != 0);
}

QString TSimKeyboardForm::KeyCaption(uint8_t code, int format, const QFont &font)
{
    if (format == fmtDecimal)
        return QString::number(code);
    if (format == fmtAscii && code != 0) {
        const char16_t unit = CodePageCharToUnicode(code, GetAnsiCodePage());
        // The character is used only if it is printable and the font has a glyph for it. Otherwise
        // the hex form is shown: code 0 or an unprintable code such as 200 gives "x00" or "xC8".
        if (unit != 0 && QChar(unit).isPrint() && QFontMetrics(font).inFontUcs4(unit))
            return QString(QChar(unit));
    }
    return QString::asprintf("x%02X", code);
}

void TSimKeyboardForm::UpdateCaptions()
{
    for (int i = 0; i < 128; ++i) {
        QToolButton *key = keys_[size_t(i)];
        QFont font = key->font();
        // The font is first sized for the format, so the glyph check above uses the size the
        // caption will be drawn at.
        font.setPointSize(format_ == fmtAscii ? 8 : 6);
        const QString caption = KeyCaption(codes_[size_t(i)], format_, font);
        // A character gets the larger size; numbers the smaller.
        const bool isChar = format_ == fmtAscii && !caption.startsWith(QLatin1Char('x'));
        font.setPointSize(isChar ? 8 : 6);
        key->setFont(font);
        if (key->text() != caption)
            key->setText(caption);
    }
}

void TSimKeyboardForm::SetFormat(int format)
{
    if (format < 0 || format > 2)
        return;
    format_ = format;
    // Checking the menu item keeps the menu right when the format is set from code.
    formatItems_[size_t(format)]->setChecked(true);
    UpdateCaptions();
}

void TSimKeyboardForm::SetMode(int mode)
{
    if (mode < 0 || mode > 1)
        return;
    mode_ = mode;
    modeItems_[size_t(mode)]->setChecked(true);
    updating_ = true;
    // Each key is released and unchecked before its checkability changes, so no key stays held or
    // latched across the mode switch.
    for (QToolButton *key : keys_) {
        key->setChecked(false);
        key->setDown(false);
        key->setCheckable(mode_ == modeToggle);
    }
    updating_ = false;
    pressed_.fill(0);
    for (int c = 0; c < 16; ++c)
        for (int r = 0; r < 8; ++r)
            ShowKeyState(c, r, false);
    // Every state column is zeroed, so the firmware sees no key pressed after the switch.
    if (state_ != nullptr)
        for (int c = 0; c < 16; ++c)
            state_->SetKeyColumn(c, 0);
    UpdateAllUp();
}

void TSimKeyboardForm::SetKeyDown(int column, int row, bool down)
{
    if (column < 0 || column > 15 || row < 0 || row > 7)
        return;
    uint8_t &rows = pressed_[size_t(column)];
    // rows is a bitmask per column: row 3 down sets bit 0x08 and leaves the other rows as they
    // were.
    if (down)
        rows |= uint8_t(1u << row);
    else
        rows &= uint8_t(~(1u << row));
    // In toggle mode, a call from code also moves the button's check. updating_ keeps the toggled
    // handler from calling back into this method.
    if (mode_ == modeToggle && Key(column, row)->isChecked() != down) {
        updating_ = true;
        Key(column, row)->setChecked(down);
        updating_ = false;
    }
    ShowKeyState(column, row, down);
    if (state_ != nullptr)
        state_->SetKeyColumn(column, rows);
    UpdateAllUp();
}

void TSimKeyboardForm::AllUp()
{
    updating_ = true;
    for (QToolButton *key : keys_) {
        key->setChecked(false);
        key->setDown(false);
    }
    updating_ = false;
    pressed_.fill(0);
    for (int c = 0; c < 16; ++c)
        for (int r = 0; r < 8; ++r)
            ShowKeyState(c, r, false);
    if (state_ != nullptr)
        for (int c = 0; c < 16; ++c)
            state_->SetKeyColumn(c, 0);
    UpdateAllUp();
}

void TSimKeyboardForm::UpdateAllUp()
{
    bool anyDown = false;
    for (int c = 0; c < 16; ++c)
        if (((columnMask_ >> c) & 1) && pressed_[size_t(c)] != 0)
            anyDown = true;
    // Only toggle mode can leave keys latched, since push keys release themselves. Presses in
    // disabled columns are ignored.
    allUpAction_->setEnabled(mode_ == modeToggle && anyDown);
}

void TSimKeyboardForm::CheckBoxClicked()
{
    if (updating_ || !OnKeyboardScan)
        return;
    // Both boxes are sent together as 1 or 0, so the handler always gets the full pair of
    // settings.
    OnKeyboardScan(enableBox_->isChecked() ? 1 : 0, reportBox_->isChecked() ? 1 : 0);
}

void TSimKeyboardForm::PlaceAt(int x, int y) { move(x, y); }
