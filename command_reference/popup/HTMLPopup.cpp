/*
 * Shows a frameless tool window in one of two modes, which share a header, a footer and the same
 * event handling. In list mode an HTML list box shows the rows that the caller built in list_.
 * ShowList takes those rows over into shown_, and keys go through keys_ to events_.OnListKey. In
 * editor mode, ShowParameterEditor binds each parameter row to a control from a pool of slots that
 * BuildSlots creates once. Each control's change handler writes straight into the caller's value
 * cell, so Accept only reports and closes. A child drop-down lists the project's items for the
 * item field, and typing in it filters them. closeOnDeactivate_ is cleared while the pop-up's own
 * dialogs and drop-down have the focus.
 */
#include "command_reference/popup/HTMLPopup.h"

#include "command_reference/values/ItemList.h"

#include "command_editor/codec/InterpretCommand.h"
#include "command_editor/services/ParamEditorView.h"
#include "foundation/Characters.h"
#include "foundation/Color.h"
#include "foundation/MyRegistry.h"
#include "foundation/widgets/MessageBeep.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/Styles.h"
#include "ui/dialogs/ColorLiterals.h"
#include "ui/dialogs/ColorPickerForm.h"
#include "ui/html/HtmlLabel.h"
#include "ui/html/HtmlLayout.h"
#include "ui/kit/HtmlListBox.h"
#include "ui/kit/SpinEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace {

// Holds the first pop-up constructed. Later instances do not replace it, and the destructor clears
// it only when it still points at the instance being destroyed.
THTMLPopup *g_popup = nullptr;

// Sizes of the slot pool for each control kind. When FindFreeSlot finds no free slot of the wanted
// kind, AddParameterControl returns -1 and that parameter row gets no control.
constexpr int kNumberSlots = 5;
constexpr int kCheckSlots = 8;
constexpr int kColorSlots = 2;

// Saturates a 64-bit range or value to int for the spin edits. For example 4294967295 becomes
// 2147483647 and -5000000000 becomes INT_MIN.
int ClampInt(int64_t v)
{
    return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The value cells are untyped. The slot's kind decides how each is read: memo, scanline, name,
// text and by-name item cells are byte vectors, while number, char, check, colour, option and
// index item cells are int32.
std::vector<uint8_t> *Bytes(void *cell) { return static_cast<std::vector<uint8_t> *>(cell); }
int32_t *Int(void *cell) { return static_cast<int32_t *>(cell); }

// Changes only the text colour in the label's palette. SetCountValue uses it to turn the count's
// range red or grey, and ResetSlots uses it to set it back to black.
void SetLabelColor(QLabel *label, const QColor &color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

// Plain-text labels show names and captions literally, so a name containing '<' is not taken as
// rich text.
QLabel *PlainLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// Returns the registered pop-up, or nullptr before any pop-up exists and after that one is
// destroyed.
THTMLPopup *GetHTMLPopup() { return g_popup; }

// BuildForm must run before BuildSlots, because every slot widget is a child of parameterPanel_,
// which BuildForm creates.
THTMLPopup::THTMLPopup(QWidget *owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("HTMLPopup"));
    CodePage = GetAnsiCodePage();
    BuildForm();
    BuildSlots();
    // keys_ decides when a typed key is handed on. It calls back through Deliver, which forwards
    // the key to events_.OnListKey.
    keys_.Deliver = [this](char16_t key) { Deliver(key); };
    // Item names are looked up through nameSources_ for kinds 0 to 3. Any other kind, or a kind
    // with no source set, yields an empty string.
    OnGetItemName = [this](int kind, int index) {
        return kind >= 0 && kind < 4 && nameSources_[kind] ? nameSources_[kind](index) : QString();
    };
    list_.Measure = [this](const QString &m) { return MeasureHtml(m); };
    // The list model is given the list box's scroll bar width, row height and scaled margin. With
    // these it can size a pending list before ShowList applies Width and Height.
    list_.ScrollBarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    list_.RowHeight = listBox_->RowHeight();
    list_.Margin = ScaleToFormDpi(this, 8);
    // Only the first pop-up registers itself, so GetHTMLPopup keeps returning that one.
    if (g_popup == nullptr)
        g_popup = this;

    // The item drop-down: a list of the project's items under the field,
    // sized as the user left it (clamped: the setting may be anything).
    dropDown_ = new QWidget(this, Qt::Popup);
    // dropDown_ is a Qt::Popup child. Its Hide event, seen in eventFilter, turns
    // closeOnDeactivate_ back on.
    dropDown_->setObjectName(QStringLiteral("PolyListPanel"));
    auto *column = new QVBoxLayout(dropDown_);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    dropHeader_ = PlainLabel(dropDown_);
    dropFooter_ = PlainLabel(dropDown_);
    itemList_ = new QListWidget(dropDown_);
    // Every row is one icon and one line: laying out thousands of rows
    // measures one of them. A caption wider than the list is cut with an
    // ellipsis; its hint shows it whole.
    itemList_->setUniformItemSizes(true);
    // eventFilter takes the list's navigation keys (MoveItemListFocus) and its typed, Backspace,
    // Escape and Enter keys (ItemKey) before QListWidget sees them.
    itemList_->installEventFilter(this);
    dropDown_->installEventFilter(this);
    // Return and Enter key presses are taken by eventFilter, so activation here comes mainly from
    // the mouse. PickItem ignores disabled rows.
    connect(itemList_, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { PickItem(itemList_->row(item)); });
    column->addWidget(dropHeader_);
    column->addWidget(itemList_, 1);
    // The footer: the filter text and the two sort buttons.
    auto *footer = new QWidget(dropDown_);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(2, 0, 2, 0);
    footerRow->setSpacing(2);
    sortNameButton_ = new QToolButton(footer);
    sortNameButton_->setObjectName(QStringLiteral("SortByNameButton"));
    sortNameButton_->setText(QStringLiteral("A-Z"));
    sortNameButton_->setToolTip(QStringLiteral("Sort by name"));
    sortIndexButton_ = new QToolButton(footer);
    sortIndexButton_->setObjectName(QStringLiteral("SortByIndexButton"));
    sortIndexButton_->setText(QStringLiteral("0-9"));
    sortIndexButton_->setToolTip(QStringLiteral("Sort by index"));
    // Without focus, clicking a sort button leaves the keyboard on itemList_, so typing still
    // filters.
    for (QToolButton *b : {sortNameButton_, sortIndexButton_})
        b->setFocusPolicy(Qt::NoFocus);
    connect(sortNameButton_, &QToolButton::clicked, this, [this] { SortDropDownItems(true); });
    connect(sortIndexButton_, &QToolButton::clicked, this, [this] { SortDropDownItems(false); });
    footerRow->addWidget(dropFooter_, 1);
    footerRow->addWidget(sortNameButton_);
    footerRow->addWidget(sortIndexButton_);
    column->addWidget(footer);
    // The minimum width is 3*60+162 = 342 and the minimum height 120, both before DPI scaling. The
    // default height is 220.
    const int minWidth = ScaleToFormDpi(this, 3 * 60 + 162), minHeight = ScaleToFormDpi(this, 120);
    int w = minWidth, h = ScaleToFormDpi(this, 220);
    if (TMyRegistry *registry = GetMyRegistry()) {
        w = registry->ReadInteger(QStringLiteral("DropDownWidth"), w, QStringLiteral("ParamEdit"));
        h = registry->ReadInteger(QStringLiteral("DropDownHeight"), h, QStringLiteral("ParamEdit"));
    }
    // Used only when there is no primary screen, so the clamp below still has a finite upper
    // bound.
    QRect area(0, 0, 4096, 4096);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    dropDown_->setMinimumSize(minWidth, minHeight);
    // std::clamp needs its low bound not above its high bound, hence the std::max with the screen
    // size. For example, a saved width of 5000 on a 1920-wide area becomes 1920, and a saved width
    // of 10 becomes 342.
    dropDown_->resize(std::clamp(w, minWidth, std::max(minWidth, area.width())),
                      std::clamp(h, minHeight, std::max(minHeight, area.height())));
}

// Saves the drop-down's size under the ParamEdit section of the registry. The next construction
// reads it back and clamps it again.
THTMLPopup::~THTMLPopup()
{
    if (TMyRegistry *registry = GetMyRegistry()) {
        registry->WriteInteger(QStringLiteral("DropDownWidth"), dropDown_->width(), QStringLiteral("ParamEdit"));
        registry->WriteInteger(QStringLiteral("DropDownHeight"), dropDown_->height(), QStringLiteral("ParamEdit"));
    }
    if (g_popup == this)
        g_popup = nullptr;
}

// Stacks four parts top to bottom: the header row with its buttons, the list box, the parameter
// panel (hidden until editor mode) and the footer label.
void THTMLPopup::BuildForm()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(1, 1, 1, 1);
    root->setSpacing(0);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(pal);

    header_ = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(6, 0, 2, 0);
    headerLabel_ = PlainLabel(header_);
    QFont hf = headerLabel_->font();
    hf.setBold(true);
    headerLabel_->setFont(hf);
    SetLabelColor(headerLabel_, QColor(64, 64, 64));
    headerRow->addWidget(headerLabel_, 1);
    const auto button = [this, headerRow](const QString &name, const QString &text, const QString &tip) {
        auto *b = new QToolButton(header_);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        headerRow->addWidget(b);
        return b;
    };
    backButton_ = button(QStringLiteral("Back"), QStringLiteral("\u2190"), QStringLiteral("Back"));
    helpButton_ = button(QStringLiteral("Help"), QStringLiteral("?"), QStringLiteral("Help"));
    closeButton_ = button(QStringLiteral("Close"), QStringLiteral("\u00D7"), QStringLiteral("Close"));
    connect(closeButton_, &QToolButton::clicked, this, [this] { ClosePopup(); });
    // Help reports the selected row in list mode. In editor mode it hands the command's
    // description to OnCommandHelp (see NotifySelection).
    connect(helpButton_, &QToolButton::clicked, this, [this] { NotifySelection(false); });
    // Back acts as Backspace typed into the list, code 8, through the same key queue.
    connect(backButton_, &QToolButton::clicked, this, [this] {
        // After the click has returned: the list may be rebuilt by the key.
        QTimer::singleShot(0, this, [this] { ListKeyPress(8); });
    });
    root->addWidget(header_);

    listBox_ = new TMyHTMListBox(this);
    listBox_->setObjectName(QStringLiteral("TheHTMListBox"));
    listBox_->setFrameShape(QFrame::NoFrame);
    QFont lf(QStringLiteral("Courier New"));
    lf.setPointSize(GetStyleFontSize() + 1);
    listBox_->setFont(lf);
    listBox_->SetRowHeight(ScaleToFormDpi(this, 18));
    // Escape closes the pop-up. Every other key goes to ListKeyPress. Clearing c swallows the key,
    // which is done for Escape and Enter so the list box does not act on them as well.
    listBox_->OnKeyPress = [this](QObject *, QChar &c) {
        const char16_t key = c.unicode();
        if (key == 27) {
            ClosePopup();
            c = QChar();
            return;
        }
        ListKeyPress(key);
        if (key == 13)
            c = QChar();
    };
    // A double click is handled as Enter on the selected row.
    listBox_->OnDblClick = [this](QObject *) { ListKeyPress(13); };
    // Draws a vertical separator at shown_.ColumnPosition only when the shown list has a
    // description column. It is white on the selected row and light grey elsewhere.
    listBox_->OnAfterDrawItem = [this](QObject *, int, const QRect &rect, int state, QPainter &painter) {
        if (shown_.WidestDescription <= 0 || shown_.ColumnPosition <= 0)
            return;
        painter.setPen((state & odSelected) ? Qt::white : QColor(192, 192, 192));
        painter.drawLine(rect.left() + shown_.ColumnPosition, rect.top(), rect.left() + shown_.ColumnPosition,
                         rect.bottom());
    };
    // The list box gets KeyRelease for navigation notices. Its viewport gets wheel and mouse-press
    // events.
    listBox_->installEventFilter(this);
    listBox_->viewport()->installEventFilter(this);
    root->addWidget(listBox_);

    parameterPanel_ = new QWidget(this);
    parameterPanel_->setObjectName(QStringLiteral("ParameterPanel"));
    parameterPanel_->setAutoFillBackground(true);
    QPalette pp = parameterPanel_->palette();
    pp.setColor(QPalette::Window, Qt::white);
    parameterPanel_->setPalette(pp);
    auto *panel = new QVBoxLayout(parameterPanel_);
    auto *commandRow = new QHBoxLayout;
    commandLabel_ = new THtmlLabel(parameterPanel_);
    descriptionLabel_ = PlainLabel(parameterPanel_);
    commandRow->addWidget(commandLabel_);
    commandRow->addStretch(1);
    commandRow->addWidget(descriptionLabel_);
    panel->addLayout(commandRow);
    // A three-column grid: column 0 holds the caption, column 1 the control's panel, column 2 the
    // range or description label. ShowParameterEditor fills it row by row.
    grid_ = new QGridLayout;
    grid_->setHorizontalSpacing(10);
    panel->addLayout(grid_);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    okButton_ = new QPushButton(QStringLiteral("&OK"), parameterPanel_);
    okButton_->setObjectName(QStringLiteral("OkButton"));
    // As the default button, OK takes Enter in widgets that do not consume it themselves.
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("&Cancel"), parameterPanel_);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    panel->addLayout(buttons);
    connect(okButton_, &QPushButton::clicked, this, [this] { Accept(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { ClosePopup(); });
    root->addWidget(parameterPanel_);
    parameterPanel_->hide();

    footerLabel_ = PlainLabel(this);
    footerLabel_->setContentsMargins(6, 0, 6, 0);
    root->addWidget(footerLabel_);
}

// Builds the fixed control pool once. Handlers capture a slot's index and look slots_[s] up on
// each call. countSlot_ and FindSlotOfControl hold pointers into slots_, which holds because in
// this code slots_ grows only here.
void THTMLPopup::BuildSlots()
{
    // A slot without its own panel uses the control as its panel. A slot without its own label
    // gets a fresh one. All three widgets start hidden, and the new slot's index is returned.
    const auto add = [this](int kind, QWidget *control, QWidget *panel, QLabel *label) {
        ControlSlot slot;
        slot.kind = kind;
        slot.control = control;
        slot.panel = panel ? panel : control;
        slot.label = label ? label : PlainLabel(parameterPanel_);
        slot.caption = PlainLabel(parameterPanel_);
        slot.panel->hide();
        slot.label->hide();
        slot.caption->hide();
        slots_.push_back(slot);
        return slots_.size() - 1;
    };
    noParamLabel_ = PlainLabel(parameterPanel_);
    noParamLabel_->setObjectName(QStringLiteral("NoParmLabel"));
    noParamLabel_->setText(QStringLiteral("Selected command has no parameter "));
    add(ck_NoParam, noParamLabel_, nullptr, nullptr);

    // Number slots keep the caret after a "0x" prefix on Enter and on the spin arrows. Their line
    // edits are also filtered, so mouse presses and key releases do the same (last branch of
    // eventFilter). Enter accepts the editor.
    for (int i = 0; i < kNumberSlots; ++i) {
        auto *spin = new TKitSpinEdit(parameterPanel_);
        const size_t s = add(ck_Number, spin, nullptr, nullptr);
        spin->OnChange = [this, s](QObject *) { NumberChanged(slots_[s]); };
        const auto keep = [spin](QObject *) { spin->KeepCaretAfterHexPrefix(); };
        spin->OnEnter = keep;
        spin->OnUpClick = keep;
        spin->OnDownClick = keep;
        spin->LineEdit()->installEventFilter(this);
        spin->OnKeyPress = [this](QObject *, QChar &c) {
            if (c.unicode() == 13) {
                c = QChar();
                Accept();
            }
        };
    }

    {
        // One char slot has two editors: charSpin_ for decimal or hex entry and charEdit_ for a
        // single typed character. The radio buttons choose which one shows.
        auto *charPanel = new QWidget(parameterPanel_);
        auto *row = new QHBoxLayout(charPanel);
        row->setContentsMargins(0, 0, 0, 0);
        charSpin_ = new TKitSpinEdit(charPanel);
        charSpin_->setObjectName(QStringLiteral("CharASE"));
        charEdit_ = new TKitEdit(charPanel);
        charEdit_->setObjectName(QStringLiteral("CharAE"));
        charEdit_->SetMaxLength(1);
        charRB_ = new QRadioButton(QStringLiteral("Char"), charPanel);
        hexRB_ = new QRadioButton(QStringLiteral("Hex"), charPanel);
        decRB_ = new QRadioButton(QStringLiteral("Dec"), charPanel);
        row->addWidget(charSpin_);
        row->addWidget(charEdit_);
        row->addWidget(decRB_);
        row->addWidget(hexRB_);
        row->addWidget(charRB_);
        const size_t s = add(ck_Char, charSpin_, charPanel, nullptr);
        // Switching radio buttons toggles one off and one on. Reacting only to the one turning on
        // runs CharModeChanged once per switch.
        for (QRadioButton *rb : {charRB_, hexRB_, decRB_})
            connect(rb, &QRadioButton::toggled, this, [this](bool on) {
                if (on)
                    CharModeChanged();
            });
        // In Char mode the spin is hidden and charEdit_ owns the value, so spin changes are
        // ignored then.
        charSpin_->OnChange = [this, s](QObject *) {
            if (!charRB_->isChecked())
                NumberChanged(slots_[s]);
        };
        // Converts the typed character to a byte in CharControlCodePage(CodePage). An empty field,
        // or a character the conversion yields nothing for, stores 0.
        charEdit_->OnChange = [this, s](QObject *) {
            ControlSlot &slot = slots_[s];
            if (!slot.inUse || slot.value == nullptr || !charRB_->isChecked())
                return;
            const QByteArray b = UnicodeToCodePage(charEdit_->Text().left(1), CharControlCodePage(CodePage));
            *Int(slot.value) = b.isEmpty() ? 0 : int32_t(uint8_t(b[0]));
        };
        const auto enter = [this](QObject *, QChar &c) {
            if (c.unicode() == 13) {
                c = QChar();
                Accept();
            }
        };
        charSpin_->OnKeyPress = enter;
        charEdit_->OnKeyPress = enter;
    }

    // Each check box owns the bits in slot.mask of its cell. Toggling sets or clears only those
    // bits. For example, mask 4 on a value of 1 gives 5 when checked and 1 when unchecked.
    for (int i = 0; i < kCheckSlots; ++i) {
        auto *box = new QCheckBox(parameterPanel_);
        QLabel *label = PlainLabel(parameterPanel_);
        const size_t s = add(ck_Check, box, nullptr, label);
        label->installEventFilter(this);
        connect(box, &QCheckBox::toggled, this, [this, s](bool on) {
            ControlSlot &slot = slots_[s];
            if (!slot.inUse || slot.value == nullptr)
                return;
            int32_t &v = *Int(slot.value);
            v = on ? (v | slot.mask) : (v & ~slot.mask);
        });
    }

    for (int i = 0; i < kColorSlots; ++i) {
        auto *button = new QPushButton(parameterPanel_);
        const size_t s = add(ck_Color, button, nullptr, nullptr);
        connect(button, &QPushButton::clicked, this, [this, s] { OpenColorSelector(slots_[s]); });
    }

    {
        // Enter in this memo accepts the editor and Ctrl+Enter breaks the line, both handled in
        // eventFilter. Every text change is parsed back into the byte cell by MemoChanged.
        auto *memo = new QPlainTextEdit(parameterPanel_);
        memo->setObjectName(QStringLiteral("Memo1"));
        memo->setFixedHeight(ScaleToFormDpi(this, 70));
        memo->installEventFilter(this);
        const size_t s = add(ck_Memo, memo, nullptr, nullptr);
        connect(memo, &QPlainTextEdit::textChanged, this, [this, s] { MemoChanged(slots_[s]); });
    }

    // The edit with a 31-character limit becomes the name slot and the one with 255 becomes the
    // text slot. Both re-parse their whole text into the byte cell on each change.
    for (int maxLength : {31, 255}) {
        auto *edit = new TKitEdit(parameterPanel_);
        edit->SetMaxLength(maxLength);
        const size_t s = add(maxLength == 31 ? ck_Name : ck_Text, edit, nullptr, nullptr);
        edit->OnChange = [this, s](QObject *) {
            ControlSlot &slot = slots_[s];
            if (slot.inUse && slot.value)
                WriteBytes(slot, static_cast<TKitEdit *>(slot.control)->Text(), false, true, false);
        };
        edit->OnKeyPress = [this](QObject *, QChar &c) {
            if (c.unicode() == 13 || c.unicode() == 10) {
                c = QChar();
                Accept();
            }
        };
    }

    {
        auto *combo = new QComboBox(parameterPanel_);
        const size_t s = add(ck_Options, combo, nullptr, nullptr);
        // The combo's index is translated through optionValues, so the cell gets the option's
        // value and not its position in the list.
        connect(combo, &QComboBox::currentIndexChanged, this, [this, s](int index) {
            ControlSlot &slot = slots_[s];
            if (slot.inUse && slot.value && index >= 0 && index < int(slot.optionValues.size()))
                *Int(slot.value) = slot.optionValues[size_t(index)];
        });
    }

    {
        // The scanline editor is a memo, a button holding the colour for the next pixel, and Add,
        // which appends that colour as a literal.
        auto *panel = new QWidget(parameterPanel_);
        auto *row = new QHBoxLayout(panel);
        row->setContentsMargins(0, 0, 0, 0);
        auto *memo = new QPlainTextEdit(panel);
        memo->setObjectName(QStringLiteral("ScanlineMemo"));
        memo->setFixedHeight(ScaleToFormDpi(this, 70));
        memo->installEventFilter(this);
        auto *pixel = new QPushButton(panel);
        pixel->setObjectName(QStringLiteral("PixelColorAOCS"));
        auto *addButton = new QPushButton(QStringLiteral("Add"), panel);
        addButton->setObjectName(QStringLiteral("AddAGB"));
        row->addWidget(memo, 1);
        row->addWidget(pixel);
        row->addWidget(addButton);
        const size_t s = add(ck_Scanline, memo, panel, nullptr);
        // The pixel colour lives in the button's "pixelColor" property, so the Add handler and the
        // picker read the same value.
        pixel->setProperty("pixelColor", QVariant::fromValue<uint>(0));
        const auto showPixel = [pixel](TColor c) {
            pixel->setProperty("pixelColor", QVariant::fromValue<uint>(c));
            pixel->setText(FormatColor16Literal(c));
            pixel->setToolTip(QStringLiteral("Select color to be used for the next pixel of the scanline.\n\n") +
                              QString::asprintf("RGB: %u, %u, %u\nVyla 24-bit: \\#%02X%02X%02X \nVyla 16-bit: ",
                                                unsigned(ColorRed(c)), unsigned(ColorGreen(c)), unsigned(ColorBlue(c)),
                                                unsigned(ColorRed(c)), unsigned(ColorGreen(c)), unsigned(ColorBlue(c))) +
                              FormatColor16Literal(c));
        };
        showPixel(0);
        // Turns closeOnDeactivate_ off while the colour picker is open, so focus moving to the
        // picker does not close the pop-up. A shared picker instance is used when one exists;
        // otherwise a temporary one is created and freed at the end of the handler.
        connect(pixel, &QPushButton::clicked, this, [this, pixel, showPixel] {
            TColor c = TColor(pixel->property("pixelColor").toUInt());
            closeOnDeactivate_ = false;
            std::unique_ptr<TColorPickerForm> own;
            TColorPickerForm *form = TColorPickerForm::Instance();
            if (form == nullptr) {
                own = std::make_unique<TColorPickerForm>(this);
                form = own.get();
            }
            // Only a result of 1 updates the button's colour.
            if (form->PickColor(c, true) == 1)
                showPixel(c);
            closeOnDeactivate_ = true;
        });
        // Appends the literal at the end of the text whatever the caret position. The memo's
        // textChanged then runs MemoChanged, which updates the cell and the count.
        connect(addButton, &QPushButton::clicked, this, [memo, pixel] {
            memo->moveCursor(QTextCursor::End);
            memo->insertPlainText(FormatColor16Literal(TColor(pixel->property("pixelColor").toUInt())));
            memo->moveCursor(QTextCursor::End);
        });
        connect(memo, &QPlainTextEdit::textChanged, this, [this, s] { MemoChanged(slots_[s]); });
    }

    {
        // The item field is an edit, an arrow that opens the drop-down of the project's items, and
        // a 48x48 preview.
        auto *itemPanel = new QWidget(parameterPanel_);
        auto *itemRow = new QHBoxLayout(itemPanel);
        itemRow->setContentsMargins(0, 0, 0, 0);
        itemRow->setSpacing(0);
        auto *edit = new TKitEdit(itemPanel);
        edit->setObjectName(QStringLiteral("ImageACDD"));
        auto *drop = new QToolButton(itemPanel);
        drop->setObjectName(QStringLiteral("ImageACDDButton"));
        drop->setArrowType(Qt::DownArrow);
        drop->setToolTip(QStringLiteral("Choose from the project's items"));
        itemRow->addWidget(edit);
        itemRow->addWidget(drop);
        previewImage_ = new QLabel(itemPanel);
        previewImage_->setObjectName(QStringLiteral("PreviewImage"));
        previewImage_->setFixedSize(48, 48);
        itemRow->addSpacing(6);
        itemRow->addWidget(previewImage_);
        connect(drop, &QToolButton::clicked, this, [this] { DropDownItems(); });
        const size_t s = add(ck_Items, edit, itemPanel, nullptr);
        // By-name fields (typeCode 1) store the parsed bytes. Index fields store the number, with
        // any negative number stored as 0xFFFF: "-1" gives 0xFFFF and "12" gives 12. Text that is
        // not a number leaves the cell unchanged until OnExit.
        edit->OnChange = [this, s](QObject *) {
            ControlSlot &slot = slots_[s];
            if (!slot.inUse || slot.value == nullptr)
                return;
            auto *e = static_cast<TKitEdit *>(slot.control);
            if (slot.typeCode == 1) {
                WriteBytes(slot, e->Text(), false, true, false);
            } else {
                bool ok = false;
                const int64_t n = e->Text().toLongLong(&ok);
                if (ok)
                    *Int(slot.value) = n < 0 ? 0xFFFF : int32_t(n);
            }
            UpdateItemPreview(e->Text());
        };
        // Text that is not a number counts as the slot's minimum. ClampItemIndex is told whether
        // -1 ("none") is allowed and what the maximum is. The field's text is rewritten only when
        // it differs.
        edit->OnExit = [this, s](QObject *) {
            // Leaving the field brings the number into the item range.
            ControlSlot &slot = slots_[s];
            if (!slot.inUse || slot.value == nullptr || slot.typeCode == 1)
                return;
            auto *e = static_cast<TKitEdit *>(slot.control);
            bool ok = false;
            int64_t n = e->Text().toLongLong(&ok);
            if (!ok)
                n = slot.minimum;
            const int64_t clamped = ClampItemIndex(n, slot.minimum < 0, int(slot.maximum));
            if (QString::number(clamped) != e->Text())
                e->SetText(QString::number(clamped));
            *Int(slot.value) = clamped < 0 ? 0xFFFF : int32_t(clamped);
        };
        edit->OnKeyPress = [this, s](QObject *, QChar &c) {
            ControlSlot &slot = slots_[s];
            if (c.unicode() == 13) {
                c = QChar();
                // OnExit runs first so the cell holds the clamped index before Accept reports it.
                static_cast<TKitEdit *>(slot.control)->OnExit(slot.control);
                Accept();
                return;
            }
            if (slot.typeCode == 1 || c.unicode() < 32)
                return;
            // The index form takes digits, and "-" at the start only where
            // "none" is allowed.
            auto *e = static_cast<TKitEdit *>(slot.control)->LineEdit();
            // For example, in a field allowing "none" that holds "5", typing '-' with the caret at
            // position 0 is let through. The same key on a field whose minimum is 0 beeps and is
            // dropped.
            const bool minus = c == u'-' && slot.minimum < 0 && e->cursorPosition() == 0 && !e->text().startsWith(u'-');
            if (!c.isDigit() && !minus) {
                c = QChar();
                MessageBeep();
            }
        };
    }
}

// ---------------------------------------------------------------- list mode

int THTMLPopup::MeasureHtml(const QString &markup)
{
    // Lays the markup out at a width of 1000 in the list box's font and adds 10 scaled pixels of
    // padding to the width it takes.
    return ::MeasureHtml(markup, listBox_->font(), Qt::black, 1000).width() + ScaleToFormDpi(this, 10);
}

void THTMLPopup::SetRowMarker(const QString &marker, const QString &placeholder)
{
    list_.RowMarker = marker;
    list_.MarkerPlaceholder = placeholder;
}

int THTMLPopup::GetSelectedRow() const { return listBox_->SelectedRow(); }

// reopen_ is set only for the duration of hide(), so hideEvent sends no close notice for a pop-up
// that is about to show again.
void THTMLPopup::CloseForReopen()
{
    if (!isVisible())
        return;
    reopen_ = true;
    hide();
    reopen_ = false;
}

void THTMLPopup::ApplyPopupMetrics()
{
    // The footer is 6 scaled pixels high when FooterText is empty and 18 otherwise. Header and
    // footer fonts are one point below the style size, but never below 6 points.
    const int footer = ScaleToFormDpi(this, FooterText.isEmpty() ? 6 : 18);
    const int header = ScaleToFormDpi(this, 22);
    if (footerLabel_->height() != footer)
        footerLabel_->setFixedHeight(footer);
    if (header_->height() != header)
        header_->setFixedHeight(header);
    QFont f = footerLabel_->font();
    f.setPointSize(std::max(6, GetStyleFontSize() - 1));
    footerLabel_->setFont(f);
    QFont h = headerLabel_->font();
    h.setPointSize(std::max(6, GetStyleFontSize() - 1));
    headerLabel_->setFont(h);
}

// ShowList takes the pending list_ into shown_ and empties list_, so the caller builds the next
// list from scratch. showInProgress_ stays true until the end, so ListKeyPress meanwhile tells
// keys_ the list is not ready. The first row is selected, or none when the list is empty.
void THTMLPopup::ShowList(int x, int y, bool showBack, bool clearQueue)
{
    if (clearQueue)
        keys_.Clear();
    if (showInProgress_ || isVisible())
        CloseForReopen();
    listMode_ = true;
    parameterPanel_->hide();
    listBox_->show();
    // Taking the pending list over: the next list is built in a fresh one.
    shown_ = list_;
    shown_.Building = false;
    list_.Rows.clear();
    list_.WidestCommand = list_.WidestDescription = 0;
    showInProgress_ = true;
    ApplyPopupMetrics();
    // The footer text is cut with an ellipsis to the pop-up's width minus 34, and never to less
    // than 0.
    footerLabel_->setText(EllipsizeText(FooterText, footerLabel_->font(), std::max(0, width() - 34)));
    listBox_->setFixedSize(shown_.Width, shown_.Height);
    listBox_->BeginUpdate();
    listBox_->SetItems(shown_.Rows);
    listBox_->EndUpdate();
    listBox_->SetSelectedRow(shown_.Rows.isEmpty() ? -1 : 0);
    listBox_->SetTopRow(0);
    headerLabel_->setText(QStringLiteral("Available Commands"));
    backButton_->setVisible(showBack);
    adjustSize();
    FitAndOpen(x, y);
    listBox_->setFocus(Qt::PopupFocusReason);
    // Resetting lastNotifiedRow_ makes the first navigation key release after showing report its
    // row.
    lastNotifiedRow_ = -1;
    if (AutoNotify)
        NotifySelection(false);
    showInProgress_ = false;
    // AfterShow runs once control returns to the event loop. It tells keys_ whether the list is
    // showing by then.
    QTimer::singleShot(0, this, [this] { AfterShow(); });
}

void THTMLPopup::AfterShow()
{
    keys_.AfterShow(isVisible() && listMode_);
}

// Moves the pop-up to the other side when it would cross the screen's available area. For example,
// with a bottom of 1079, y = 1000 and a height of 300, it opens at 1000 - 300 - 16 = 684, above
// the anchor. Crossing the right edge shifts it left by its own width.
void THTMLPopup::FitAndOpen(int x, int y)
{
    QScreen *screen = QGuiApplication::screenAt(QPoint(x, y));
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        if (y + height() > area.bottom())
            y = y - height() - 16;
        if (x + width() > area.right())
            x = x - width();
    }
    move(x, y);
    // A fresh opening fades in; nothing waits for the fade, and a reopening
    // in place shows at once.
    const bool fade = FadeIn && !isVisible() && !reopen_;
    if (fade)
        setWindowOpacity(0.0);
    show();
    raise();
    activateWindow();
    if (fade) {
        if (fade_ == nullptr) {
            fade_ = new QPropertyAnimation(this, "windowOpacity", this);
            fade_->setDuration(150);
        }
        fade_->stop();
        fade_->setStartValue(0.0);
        fade_->setEndValue(1.0);
        fade_->start();
    } else if (!fade_ || fade_->state() != QAbstractAnimation::Running) {
        setWindowOpacity(1.0);
    }
}

// Keys are dropped when no OnListKey handler is set. Otherwise keys_ is told whether the list can
// take the key now, which is false while hidden, while reopening and while ShowList is running.
void THTMLPopup::ListKeyPress(char16_t key)
{
    if (!events_.OnListKey)
        return;
    keys_.KeyTyped(key, isVisible() && !reopen_ && !showInProgress_);
}

void THTMLPopup::Deliver(char16_t key)
{
    if (events_.OnListKey)
        events_.OnListKey(key);
}

// In list mode only a real selected row is reported (row >= 0). In editor mode the command's
// description is sent to OnCommandHelp. Nothing is reported while hidden.
void THTMLPopup::NotifySelection(bool byKeyboard)
{
    if (!isVisible())
        return;
    if (listMode_) {
        const int row = listBox_->SelectedRow();
        if (events_.OnRowSelected && row >= 0)
            events_.OnRowSelected(row, byKeyboard);
    } else if (events_.OnCommandHelp) {
        events_.OnCommandHelp(description_);
    }
}

void THTMLPopup::ClosePopup()
{
    if (isVisible())
        hide();
}

QString THTMLPopup::HeaderCaption() const { return headerLabel_->text(); }
QString THTMLPopup::FooterCaption() const { return footerLabel_->text(); }

// The drop-down's Hide turns close-on-deactivate back on, whichever way it was hidden: pick,
// Escape or a click outside.
bool THTMLPopup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == dropDown_ && event->type() == QEvent::Hide)
        closeOnDeactivate_ = true;
    if (watched == itemList_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (MoveItemListFocus(key->key()))
            return true;
        // Counts as typed only printable text: control characters below 32 and DEL (127) fall
        // through to normal handling.
        const bool typed = !key->text().isEmpty() && key->text()[0].unicode() >= 32 && key->text()[0].unicode() != 127;
        if (typed || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return ||
            key->key() == Qt::Key_Enter) {
            ItemKey(key);
            return true;
        }
    }
    if (watched == listBox_->viewport()) {
        // The wheel scrolls 3 rows per event and clamps the top row so the last page stays full.
        // For example, with 50 rows, 10 visible and the top at 45, the top becomes 40.
        if (event->type() == QEvent::Wheel) {
            const int count = listBox_->Count();
            const int visible = std::max(1, shown_.VisibleRows);
            const int step = static_cast<QWheelEvent *>(event)->angleDelta().y() > 0 ? -3 : 3;
            listBox_->SetTopRow(std::clamp(listBox_->TopRow() + step, 0, std::max(0, count - visible)));
            return true;
        }
        // Deferred, so the click has moved the selection before it is reported.
        if (event->type() == QEvent::MouseButtonPress && AutoNotify)
            QTimer::singleShot(0, this, [this] { NotifySelection(false); });
    } else if (watched == listBox_ && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool navigation = key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_End ||
                                key == Qt::Key_Home || key == Qt::Key_Left || key == Qt::Key_Up ||
                                key == Qt::Key_Right || key == Qt::Key_Down;
        const int row = listBox_->SelectedRow();
        // Only navigation keys that actually moved the selection are reported. Holding a key at
        // the list's end sends nothing more.
        if (navigation && row != lastNotifiedRow_) {
            lastNotifiedRow_ = row;
            if (AutoNotify)
                NotifySelection(true);
        }
    } else if (event->type() == QEvent::KeyPress && qobject_cast<QPlainTextEdit *>(watched)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Ctrl+Enter breaks the line; Enter alone accepts.
            if (key->modifiers() & Qt::ControlModifier) {
                static_cast<QPlainTextEdit *>(watched)->insertPlainText(QStringLiteral("\n"));
                return true;
            }
            Accept();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // A check box's description label toggles its box.
        for (ControlSlot &slot : slots_) {
            if (slot.kind == ck_Check && slot.label == watched && slot.inUse && slot.control->isVisible()) {
                auto *box = static_cast<QCheckBox *>(slot.control);
                box->toggle();
                QTimer::singleShot(0, box, [box] { box->setFocus(); });
                return true;
            }
        }
    } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyRelease) {
        // Clicks and key releases in a spin's line edit put the caret back after its hex prefix
        // once Qt has placed it.
        if (auto *line = qobject_cast<QLineEdit *>(watched))
            if (auto *spin = qobject_cast<TKitSpinEdit *>(line->parentWidget()))
                QTimer::singleShot(0, spin, [spin] { spin->KeepCaretAfterHexPrefix(); });
    }
    return QWidget::eventFilter(watched, event);
}

// Hides that the platform causes (spontaneous) and the hide inside CloseForReopen send neither
// OnPopupClose nor popupClosed.
void THTMLPopup::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || reopen_)
        return;
    if (events_.OnPopupClose)
        events_.OnPopupClose();
    emit popupClosed();
}

// Reacts only when the visible pop-up loses activation while close-on-deactivate is on. The check
// runs again after the event loop turns, because the active window may change more than once
// during a single switch.
void THTMLPopup::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isVisible() || isActiveWindow() || !closeOnDeactivate_)
        return;
    // Activation went to a window that is not one of the pop-up's own
    // dialogs: a click outside closes it. A window shown beside the pop-up
    // without being activated (the help page of its row) is no click
    // outside, also where the platform activates it for a moment.
    const auto outside = [this](QWidget *w) {
        return w != this && !isAncestorOf(w) && w->parentWidget() != this &&
               !w->testAttribute(Qt::WA_ShowWithoutActivating);
    };
    QWidget *active = QApplication::activeWindow();
    if (active == nullptr || outside(active))
        QTimer::singleShot(0, this, [this, outside] {
            QWidget *now = QApplication::activeWindow();
            if (closeOnDeactivate_ && isVisible() && now != nullptr && outside(now))
                ClosePopup();
        });
}

// Escape closes in both modes. Enter accepts only in editor mode; in list mode the list box's own
// key handler takes Enter.
void THTMLPopup::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        ClosePopup();
        return;
    }
    if (!listMode_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        Accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- editor mode

void THTMLPopup::ResetSlots()
{
    for (ControlSlot &slot : slots_) {
        for (QWidget *w : {static_cast<QWidget *>(slot.caption), static_cast<QWidget *>(slot.label), slot.panel}) {
            grid_->removeWidget(w);
            w->hide();
        }
        SetLabelColor(slot.label, Qt::black);
        slot.control->setEnabled(true);
        slot.inUse = false;
        slot.value = nullptr;
        slot.row = nullptr;
        slot.mask = 0;
        slot.optionValues.clear();
        slot.typeCode = 0;
    }
    countSlot_ = nullptr;
    countBad_ = false;
}

// Matches either the control or its panel, so charSpin_ finds the char slot.
ControlSlot *THTMLPopup::FindSlotOfControl(const QObject *control)
{
    for (ControlSlot &slot : slots_)
        if (slot.control == control || slot.panel == control)
            return &slot;
    return nullptr;
}

// Rejects counts outside 0..TParamLookup::MaxParams. rows[i] and values[i] belong together, and
// null rows are skipped. The do-while lets one row fill several slots: SetupSlot passes position
// back for bit rows and returns -1 for the rest.
bool THTMLPopup::ShowParameterEditor(int x, int y, const QString &commandLine, const QString &description,
                                     int count, const param_desc_t *const *rows, void *const *values)
{
    if (count < 0 || count > TParamLookup::MaxParams) {
        qCritical("Internal error in THTMLPopup::ShowParameterEditor: %d parameters", count);
        return false;
    }
    keys_.Clear();
    CloseForReopen();
    // Kept off while the controls are rebuilt and the window is shown and focused. It is turned
    // back on at the end.
    closeOnDeactivate_ = false;
    listMode_ = false;
    listBox_->hide();
    parameterPanel_->show();
    commandLabel_->setHtml(commandLine);
    description_ = description;
    descriptionLabel_->setText(description);
    ResetSlots();
    UpdateCustomColors();
    int gridRow = 0;
    const auto place = [&](ControlSlot &slot) {
        grid_->addWidget(slot.caption, gridRow, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid_->addWidget(slot.panel, gridRow, 1, Qt::AlignLeft | Qt::AlignVCenter);
        grid_->addWidget(slot.label, gridRow, 2, Qt::AlignLeft | Qt::AlignVCenter);
        ++gridRow;
    };
    QWidget *firstControl = nullptr;
    for (int i = 0; i < count; ++i) {
        if (rows[i] == nullptr)
            continue;
        int position = -1;
        do {
            const int s = AddParameterControl(rows[i], values[i], position);
            if (s < 0)
                break;
            place(slots_[size_t(s)]);
            if (firstControl == nullptr)
                firstControl = slots_[size_t(s)].control;
        } while (position >= 0);
    }
    // The "no parameter" note shows only for a command with zero parameters. A command whose rows
    // all get no control shows an empty grid.
    if (gridRow == 0 && count == 0) {
        for (ControlSlot &slot : slots_)
            if (slot.kind == ck_NoParam) {
                slot.inUse = true;
                slot.panel->show();
                place(slot);
                break;
            }
    }
    headerLabel_->setText(QStringLiteral("Edit Command Parameter"));
    backButton_->hide();
    ApplyPopupMetrics();
    footerLabel_->setText(FooterText);
    adjustSize();
    FitAndOpen(x, y);
    if (AutoNotify)
        NotifySelection(false);
    // The focus goes to the first control placed, or to OK when there is none.
    if (count == 0 || firstControl == nullptr)
        okButton_->setFocus(Qt::OtherFocusReason);
    else
        firstControl->setFocus(Qt::OtherFocusReason);
    closeOnDeactivate_ = true;
    QTimer::singleShot(0, this, [this] { AfterShow(); });
    return true;
}

// FindFreeSlot gets a snapshot of each slot's kind and in-use flag. When SetupSlot fails, the
// binding is undone and the widgets hidden; inUse stays false, so the slot is free for the next
// row.
int THTMLPopup::AddParameterControl(const param_desc_t *row, void *value, int &position)
{
    bool byName = false, animatedOnly = false;
    const int kind = GetControlKind(*row, byName, animatedOnly);
    if (kind == ck_None) {
        position = -1;
        return -1;
    }
    std::vector<TSlotUse> uses;
    uses.reserve(slots_.size());
    for (const ControlSlot &slot : slots_)
        uses.push_back({slot.kind, slot.inUse});
    const int s = FindFreeSlot(uses, kind);
    if (s < 0) {
        position = -1;
        return -1;
    }
    ControlSlot &slot = slots_[size_t(s)];
    slot.value = value;
    slot.row = row;
    if (!SetupSlot(slot, *row, position)) {
        slot.value = nullptr;
        slot.row = nullptr;
        slot.panel->hide();
        slot.label->hide();
        slot.caption->hide();
        return -1;
    }
    slot.inUse = true;
    slot.panel->show();
    return s;
}

// rowIndex is found by pointer difference, so row must be an element of ParamTable. NextSubRow and
// FindSubRow look up the rows that follow it by that index.
bool THTMLPopup::SetupSlot(ControlSlot &slot, const param_desc_t &row, int &position)
{
    const int type = ParamKind(row);
    const QString name = QString::fromUtf16(row.name);
    const QString labelText = name + QLatin1Char(':');
    slot.caption->setText(labelText);
    slot.caption->show();
    const int rowIndex = int(&row - ParamTable);
    switch (slot.kind) {
    case ck_Number: {
        if (slot.value == nullptr)
            return false;
        auto *spin = static_cast<TKitSpinEdit *>(slot.control);
        // Types 1 and 4 use hex entry with a prefix. The cell is shown as unsigned 32-bit, so a
        // cell holding 128 shows as 0x80.
        const bool hex = type == 1 || type == 4;
        int64_t lo = 0, hi = 0;
        slot.label->setText(GetRangeText(row, lo, hi));
        slot.label->show();
        slot.minimum = lo;
        slot.maximum = hi;
        // changeGuard_ keeps NumberChanged out while the spin is reconfigured. The single
        // NumberChanged call afterwards stores the clamped value once.
        changeGuard_ = true;
        spin->SetSpinType(hex ? sptHex : sptNormal);
        spin->SetHexPrefix(hex);
        spin->SetRange(ClampInt(lo), ClampInt(hi));
        spin->SetMaxLength(SpinMaxLength(lo, hi, hex));
        const int64_t v = *Int(slot.value);
        spin->SetValue(ClampInt(hex ? int64_t(uint32_t(v)) : ShownSpinValue(v, lo, hi)));
        changeGuard_ = false;
        // The decimal number slot becomes the count that WriteBytes updates. When a command has
        // several, the last one set up wins.
        if (!hex)
            countSlot_ = &slot;
        NumberChanged(slot);
        position = -1;
        return true;
    }
    case ck_Char: {
        if (slot.value == nullptr)
            return false;
        slot.minimum = 0;
        slot.maximum = 255;
        charSpin_->SetRange(0, 255);
        const int v = *Int(slot.value);
        // Values 33 to 126 open in Char mode and all others in Hex. When the wanted button is
        // already checked no toggled signal comes, so CharModeChanged is called directly.
        QRadioButton *wanted = v >= 33 && v <= 126 ? charRB_ : hexRB_;
        if (wanted->isChecked())
            CharModeChanged();
        else
            wanted->setChecked(true);
        position = -1;
        return true;
    }
    case ck_Check: {
        if (slot.value == nullptr)
            return false;
        auto *box = static_cast<QCheckBox *>(slot.control);
        // Type 11 is one box for bit 0 with no label. Type 10 takes one slot per bit: n starts at
        // row.minimum and steps by one per call, with mask 1<<n. The first bit with no sub row
        // ends the row with position -1.
        if (type == 11) {
            box->setText(QString());
            slot.label->hide();
            slot.mask = 1;
            position = -1;
        } else if (type == 10) {
            int n = position < 0 ? int(row.minimum) : position + 1;
            const int sub = NextSubRow(rowIndex, n);
            if (sub < 0) {
                position = -1;
                return false;
            }
            position = n;
            slot.caption->setText(QString::asprintf("%s.%d:", qPrintable(name), n));
            slot.label->setText(QString::fromUtf16(ParamTable[sub].name));
            slot.label->show();
            slot.mask = int32_t(1u << n);
        } else {
            position = -1;
            return false;
        }
        // Blocking signals keeps setChecked from writing the cell back. Only the low byte of the
        // cell is compared with the mask.
        const QSignalBlocker block(box);
        box->setChecked((*Int(slot.value) & 0xFF & slot.mask) != 0);
        return true;
    }
    case ck_Color: {
        if (slot.value == nullptr)
            return false;
        slot.label->hide();
        // Only the low 24 bits are shown and stored.
        ColorChosen(slot, uint32_t(*Int(slot.value)) & 0xFFFFFF);
        position = -1;
        return true;
    }
    case ck_Memo:
    case ck_Scanline: {
        if (slot.value == nullptr)
            return false;
        slot.typeCode = type;
        auto *memo = static_cast<QPlainTextEdit *>(slot.control);
        const QString text = slot.kind == ck_Scanline ? FormatWords(*Bytes(slot.value))
                                                      : FormatValueText(*Bytes(slot.value), type, CodePage);
        if (slot.kind == ck_Scanline)
            slot.caption->setText(QStringLiteral("Scanline data:"));
        else if (type == 17)
            slot.caption->setText(QStringLiteral("Data bytes:"));
        slot.label->hide();
        {
            // Blocking signals avoids one parse per setPlainText. MemoChanged then parses the text
            // once, which writes the cell and sets the count.
            const QSignalBlocker block(memo);
            memo->setPlainText(text);
        }
        MemoChanged(slot);
        memo->moveCursor(QTextCursor::End);
        position = -1;
        return true;
    }
    case ck_Name:
    case ck_Text: {
        if (slot.value == nullptr)
            return false;
        auto *edit = static_cast<TKitEdit *>(slot.control);
        slot.label->hide();
        // Formats the cell as type 9 and parses it back once, so the cell holds exactly what the
        // field shows.
        edit->SetText(FormatValueText(*Bytes(slot.value), 9, CodePage));
        WriteBytes(slot, edit->Text(), false, true, false);
        position = -1;
        return true;
    }
    case ck_Options: {
        if (slot.value == nullptr)
            return false;
        auto *combo = static_cast<QComboBox *>(slot.control);
        const QSignalBlocker block(combo);
        combo->clear();
        slot.optionValues.clear();
        const char16_t key = row.key[0];
        int64_t lo = 0, hi = 0;
        const QString range = GetRangeText(row, lo, hi);
        // The loop runs to n inclusive, giving n+1 entries. For two keys n is hi+1 instead, and
        // their first entry maps to a fixed value, followed by j-1. For example, with key 0x00B9
        // and hi = 2 the values are 77, 0, 1, 2. A missing sub row fails the whole slot.
        int n = int(std::min<int64_t>(row.maximum, 255));
        int width = 60;
        if (key == 0x00B9 || key == 0x00F3) {
            n = int(hi) + 1;
            width = key == 0x00B9 ? 60 : 90;
        } else if (key == 0x00EE || key == 0x009C) {
            width = 90;
        } else if (key == 0x0111) {
            width = 120;
        } else if (key == 0x0104) {
            width = 152;
        }
        for (int j = 0; j <= n; ++j) {
            const int sub = FindSubRow(rowIndex, j);
            if (sub < 0) {
                position = -1;
                return false;
            }
            int32_t value = j;
            if (key == 0x00B9 || key == 0x00F3)
                value = j == 0 ? (key == 0x00B9 ? 77 : 65) : j - 1;
            else if (key == 0x00EE)
                value = j == 0 ? 82 : j == 1 ? 87 : 65;
            combo->addItem(QString::fromUtf16(ParamTable[sub].name));
            slot.optionValues.push_back(value);
        }
        combo->setMinimumWidth(ScaleToFormDpi(this, width));
        int index = -1;
        for (size_t j = 0; j < slot.optionValues.size(); ++j)
            if (slot.optionValues[j] == *Int(slot.value)) {
                index = int(j);
                break;
            }
        // Only for a command that is not new. A new command's unknown value falls to option 0
        // instead.
        if (index < 0 && slot.value != nullptr && !commandIsNew_) {
            // A value the options do not name (a command read from a device
            // or typed by hand) stays as it was unless the user picks one.
            combo->addItem(QString::number(*Int(slot.value)));
            slot.optionValues.push_back(*Int(slot.value));
            index = int(slot.optionValues.size()) - 1;
        }
        // The cell is overwritten with the selected option's value, so after setup it holds one of
        // the listed values, or 0 when there are none.
        index = std::max(index, 0);
        combo->setCurrentIndex(index);
        *Int(slot.value) = slot.optionValues.empty() ? 0 : slot.optionValues[size_t(index)];
        slot.label->setText(range);
        // The range label shows only for two specific maximum codes.
        slot.label->setVisible(row.maximum == 0x70000015u || row.maximum == 0x7000001Bu);
        position = -1;
        return true;
    }
    case ck_Items: {
        if (slot.value == nullptr)
            return false;
        bool byName = false, animatedOnly = false;
        GetControlKind(row, byName, animatedOnly);
        auto *edit = static_cast<TKitEdit *>(slot.control);
        slot.typeCode = byName ? 1 : 0;
        itemByName_ = byName;
        itemAnimatedOnly_ = animatedOnly;
        itemKind_ = ItemKindOf(row);
        int64_t lo = 0, hi = 0;
        const QString range = GetRangeText(row, lo, hi);
        // The "none" form allows -1, stored as 0xFFFF and shown as -1 again. For that reason the
        // field takes 6 characters instead of 5.
        const bool noneAllowed = row.maximum == 0x70000020u || row.maximum == 0x70000033u || type == 20;
        slot.minimum = noneAllowed ? -1 : 0;
        slot.maximum = hi;
        sortByName_ = false;
        LoadItemEntries(slot);
        if (byName) {
            edit->SetMaxLength(31);
            edit->SetText(FormatValueText(*Bytes(slot.value), 9, CodePage));
            WriteBytes(slot, edit->Text(), false, true, false);
            slot.label->hide();
        } else {
            edit->SetMaxLength(noneAllowed ? 6 : 5);
            const int32_t v = *Int(slot.value);
            edit->SetText(QString::number(noneAllowed && v == 0xFFFF ? -1 : v));
            slot.label->setText(range);
            slot.label->show();
        }
        previewKind_ = pv_None;
        UpdateItemPreview(edit->Text());
        position = -1;
        return true;
    }
    default:
        position = -1;
        return false;
    }
}

// Partial entries ("", "-", "0x") are left alone so typing is not fought. Other values are
// clamped: with a range of 0..100, typing 150 sets the spin and the cell to 100. changeGuard_
// stops the SetValue from re-entering through OnChange.
void THTMLPopup::NumberChanged(ControlSlot &slot)
{
    if (changeGuard_ || !slot.inUse || slot.value == nullptr)
        return;
    auto *spin = static_cast<TKitSpinEdit *>(slot.control);
    QString text = spin->Text();
    if (text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("0x"))
        return;
    changeGuard_ = true;
    spin->KeepCaretAfterHexPrefix();
    const int64_t v = spin->Value();
    const int64_t limited = std::max<int64_t>(std::min<int64_t>(v, slot.maximum), slot.minimum);
    if (limited != v)
        spin->SetValue(ClampInt(limited));
    *Int(slot.value) = int32_t(limited);
    changeGuard_ = false;
}

// Char mode shows the cell's byte as a character of the control code page. A value of 0 or less,
// or one that maps to no character, shows an empty field. The other modes reconfigure the spin as
// decimal or hex over 0..255.
void THTMLPopup::CharModeChanged()
{
    ControlSlot *slot = FindSlotOfControl(charSpin_);
    if (slot == nullptr || slot->value == nullptr)
        return;
    const int v = *Int(slot->value);
    if (charRB_->isChecked()) {
        charSpin_->hide();
        charEdit_->show();
        QString text;
        if (v > 0) {
            const char16_t c = CodePageCharToUnicode(uint8_t(v), CharControlCodePage(CodePage));
            if (c != 0)
                text = QString(QChar(c));
        }
        const bool wasInUse = slot->inUse;
        slot->inUse = false; // showing the value is no change of it
        charEdit_->SetText(text);
        slot->inUse = wasInUse;
    } else {
        charEdit_->hide();
        charSpin_->show();
        changeGuard_ = true;
        charSpin_->SetSpinType(hexRB_->isChecked() ? sptHex : sptNormal);
        charSpin_->SetHexPrefix(hexRB_->isChecked());
        charSpin_->SetRange(0, 255);
        charSpin_->SetMaxLength(SpinMaxLength(0, 255, hexRB_->isChecked()));
        charSpin_->SetValue(std::clamp(v, 0, 255));
        changeGuard_ = false;
    }
}

// Parses the text with TInterpretCommand into the byte cell. If the parse throws, the cell keeps
// its earlier bytes. Type-17 memos set the count to the parsed count; scanlines set it to half of
// it, so a count of 10 gives 5.
void THTMLPopup::WriteBytes(ControlSlot &slot, const QString &text, bool allowWide, bool textField, bool wideOutput)
{
    if (slot.value == nullptr)
        return;
    TInterpretCommand codec;
    QByteArray out;
    int count = 0;
    try {
        count = codec.ParseParamText(text, out, allowWide, textField, wideOutput, CodePage);
    } catch (const std::exception &) {
        return;
    }
    std::vector<uint8_t> &cell = *Bytes(slot.value);
    cell.assign(out.begin(), out.end());
    if (events_.OnStringCellWritten)
        events_.OnStringCellWritten();
    if (slot.kind == ck_Memo && slot.typeCode == 17)
        SetCountValue(count);
    else if (slot.kind == ck_Scanline)
        SetCountValue(count / 2);
}

// Scanline text has its white space removed and may use wide values. Among other memos, types 17
// and 21 allow wide values, only 17 is parsed outside text-field mode, and only 21 gives wide
// output.
void THTMLPopup::MemoChanged(ControlSlot &slot)
{
    if (slot.value == nullptr)
        return;
    const QString text = static_cast<QPlainTextEdit *>(slot.control)->toPlainText();
    if (slot.kind == ck_Scanline) {
        WriteBytes(slot, RemoveWhiteSpace(text), true, false, false);
        return;
    }
    const int t = slot.typeCode;
    WriteBytes(slot, text, t == 17 || t == 21, t != 17, t == 21);
}

// The count follows the data, so its spin is disabled. For example, with a range of 1..16 and n =
// 20 the range label turns red and Accept refuses. When n is within range, the cell is read back
// from the spin after SetValue.
void THTMLPopup::SetCountValue(int n)
{
    if (countSlot_ == nullptr || countSlot_->value == nullptr)
        return;
    auto *spin = static_cast<TKitSpinEdit *>(countSlot_->control);
    spin->setEnabled(false);
    // A count outside its range would let the controller read the bytes
    // after the command as part of it: the range turns red and OK waits.
    countBad_ = n < countSlot_->minimum || n > countSlot_->maximum;
    SetLabelColor(countSlot_->label, countBad_ ? Qt::red : QColor(0x80, 0x80, 0x80));
    *Int(countSlot_->value) = n;
    changeGuard_ = true;
    spin->SetValue(n);
    changeGuard_ = false;
    if (!countBad_)
        *Int(countSlot_->value) = spin->Value();
}

bool THTMLPopup::CountOutOfRange() const { return countBad_; }

// The button shows the colour as a literal and a 14x14 swatch. The value is kept in its "color"
// property and, when the slot is bound, in the cell.
void THTMLPopup::ColorChosen(ControlSlot &slot, uint32_t color)
{
    auto *button = static_cast<QPushButton *>(slot.control);
    button->setText(FormatColorLiteral(TColor(color)));
    QPixmap swatch(14, 14);
    swatch.fill(ColorToQColor(TColor(color)));
    button->setIcon(QIcon(swatch));
    button->setProperty("color", QVariant::fromValue<uint>(color));
    if (slot.value)
        *Int(slot.value) = int32_t(color);
}

void THTMLPopup::PickSlotColor(ControlSlot &slot)
{
    if (!slot.inUse || slot.value == nullptr)
        return;
    TColor color = TColor(uint32_t(*Int(slot.value)) & 0xFFFFFF);
    closeOnDeactivate_ = false;
    std::unique_ptr<TColorPickerForm> own;
    TColorPickerForm *form = TColorPickerForm::Instance();
    if (form == nullptr) {
        own = std::make_unique<TColorPickerForm>(this);
        form = own.get();
    }
    // The picker runs modally. The QPointer detects a pop-up destroyed during that time, so
    // nothing is touched afterwards.
    const QPointer<THTMLPopup> self(this);
    const int result = form->PickColor(color, true);
    if (!self)
        return;
    if (result == 1)
        ColorChosen(slot, color);
    // The picker may have new custom colours, confirmed or not.
    UpdateCustomColors();
    closeOnDeactivate_ = true;
}

// Every control has already written its cell, so accepting only checks the count, reports and
// closes. An out-of-range count beeps and leaves the editor open.
void THTMLPopup::Accept()
{
    if (listMode_ || !isVisible())
        return;
    if (CountOutOfRange()) {
        MessageBeep();
        return;
    }
    if (events_.OnParameterAccept)
        events_.OnParameterAccept();
    ClosePopup();
}

// ---------------------------------------------------------------- binding

void BindParamLookup(TParamLookup &lookup, THTMLPopup *popup, IParamEditorView *editor)
{
    if (popup)
        popup->SetRowMarker(lookup.IndentMark, lookup.IndentPlaceholder);
    lookup.Memo = editor;
    lookup.Popup = popup;
    lookup.ListSink = popup;
    lookup.Beep = [] { MessageBeep(); };
    if (popup == nullptr) {
        lookup.MeasureMarkup = nullptr;
        return;
    }
    const QPointer<THTMLPopup> guarded(popup);
    lookup.MeasureMarkup = [guarded](const QString &markup) { return guarded ? guarded->MeasureHtml(markup) : 0; };
    // A pop-up freed before the lookup leaves it without one; the
    // connection ends with the lookup's own timer.
    QObject::connect(popup, &QObject::destroyed, &lookup.HelpTimer, [&lookup] {
        lookup.Popup = nullptr;
        lookup.ListSink = nullptr;
    });
}

// ---------------------------------------------------------------- item drop-down

void THTMLPopup::SetItemList(int kind, TItemSource source)
{
    // Kinds outside 0..3 are ignored.
    if (kind >= 0 && kind < 4)
        itemSources_[kind] = std::move(source);
}

// Certain maximum codes pick the item kind. Otherwise parameter kinds 5 and 20 do, and every other
// row gives -1.
int THTMLPopup::ItemKindOf(const param_desc_t &row)
{
    switch (row.maximum) {
    case 0x70000006u: case 0x70000010u: return ik_Graphics;
    case 0x70000007u: case 0x70000011u: return ik_Fonts;
    case 0x70000008u: case 0x70000012u: case 0x70000033u: return ik_Messages;
    case 0x70000009u: case 0x70000013u: case 0x70000020u: return ik_Macros;
    default: break;
    }
    const int kind = ParamKind(row);
    return kind == 5 ? ik_Graphics : kind == 20 ? ik_Macros : -1;
}

QString THTMLPopup::ItemHeaderText() const { return dropHeader_->text(); }
QString THTMLPopup::ItemFooterText() const { return dropFooter_->text(); }

// Uses the last item slot in use. Entries are reloaded and the filter cleared on each opening. The
// field's text is kept for Escape to restore, and the drop-down opens under the field's panel.
void THTMLPopup::DropDownItems()
{
    ControlSlot *slot = nullptr;
    for (ControlSlot &s : slots_)
        if (s.kind == ck_Items && s.inUse)
            slot = &s;
    if (slot == nullptr)
        return;
    LoadItemEntries(*slot);
    itemFilter_.Filter.clear();
    acceptedText_ = static_cast<TKitEdit *>(slot->control)->Text();
    UpdateDropDownHeader();
    dropFooter_->setText(QStringLiteral("Type chars to filter"));
    FillItemList();
    const int at = FindItem(itemEntries_, acceptedText_, 0, itemByName_);
    if (at >= 0)
        itemList_->setCurrentRow(at);
    // Stays off while the drop-down is open. The drop-down's Hide event in eventFilter turns it
    // back on.
    closeOnDeactivate_ = false;
    dropDown_->move(slot->panel->mapToGlobal(QPoint(0, slot->panel->height())));
    dropDown_->show();
    itemList_->setFocus(Qt::PopupFocusReason);
}

void THTMLPopup::FillItemList()
{
    itemList_->clear();
    // The placeholder row cannot be selected or activated. PickItem also checks row against
    // itemEntries_, which is empty in this case.
    if (itemEntries_.empty()) {
        auto *none = new QListWidgetItem(QStringLiteral("No items to display"), itemList_);
        none->setFlags(Qt::NoItemFlags);
        return;
    }
    for (const TItemEntry &e : itemEntries_) {
        const QString shown = e.caption.isEmpty() ? e.name : e.caption;
        // Rows match itemEntries_ one to one, so a row number indexes the entries. For example,
        // number 3 with the name "Logo" and no caption shows "#3: Logo". Entries with a negative
        // number show only the name.
        const QString text = e.number < 0 ? e.name
                                          : QStringLiteral("#%1: %2").arg(QString::number(e.number), shown);
        auto *item = new QListWidgetItem(text, itemList_);
        if (auto it = itemPictures_.find(e.number); it != itemPictures_.end())
            item->setIcon(QIcon(QPixmap::fromImage(it->second)));
        // Names, captions and descriptions come from project files and
        // devices: the hint shows them escaped, never as mark-up of their own.
        QString hint = EscapeHtml(text);
        if (!e.description.isEmpty())
            hint += QStringLiteral("<br>") + EscapeHtml(e.description);
        item->setToolTip(QStringLiteral("<qt>") + hint + QStringLiteral("</qt>"));
        if (!e.enabled)
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        if (e.hidden) // a new row shows; telling the view otherwise costs a layout pass
            item->setHidden(true);
    }
}

void THTMLPopup::PickItem(int row)
{
    ControlSlot *slot = nullptr;
    for (ControlSlot &s : slots_)
        if (s.kind == ck_Items && s.inUse)
            slot = &s;
    // Rows that are disabled or out of range change nothing.
    if (slot == nullptr || row < 0 || row >= int(itemEntries_.size()) || !itemEntries_[size_t(row)].enabled)
        return;
    const TItemEntry &e = itemEntries_[size_t(row)];
    auto *edit = static_cast<TKitEdit *>(slot->control);
    edit->SetText(itemByName_ ? e.name : QString::number(e.number));
    // OnExit clamps an index (for by-name fields it returns at once). The accepted text is taken
    // after that, so Escape later restores the clamped form.
    edit->OnExit(edit);
    acceptedText_ = edit->Text();
    dropDown_->hide();
    closeOnDeactivate_ = true;
}

// Every navigation key is consumed even when MoveItemFocus gives no valid target, so QListWidget
// never moves onto hidden or disabled rows by itself.
bool THTMLPopup::MoveItemListFocus(int key)
{
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down &&
        key != Qt::Key_PageUp && key != Qt::Key_PageDown && key != Qt::Key_Home && key != Qt::Key_End)
        return false;
    // One item per row; a page is the whole rows in view but one.
    const int rowHeight = std::max(1, itemList_->sizeHintForRow(0));
    // For example, a 200-pixel viewport with 20-pixel rows gives a page of 9. A viewport shorter
    // than one row gives -1, which becomes 1.
    int page = itemList_->viewport()->height() / rowHeight - 1;
    if (page < 0)
        page = 1;
    const int target = MoveItemFocus(itemEntries_, itemList_->currentRow(), key, 1, page);
    if (target >= 0 && target < itemList_->count()) {
        itemList_->setCurrentRow(target);
        itemList_->scrollToItem(itemList_->item(target));
    }
    return true;
}

void THTMLPopup::ItemKey(QKeyEvent *event)
{
    ControlSlot *slot = nullptr;
    for (ControlSlot &s : slots_)
        if (s.kind == ck_Items && s.inUse)
            slot = &s;
    // Escape restores the text the field had when the drop-down opened or at the last pick.
    // Through the field's OnChange, the cell gets it back as well.
    if (event->key() == Qt::Key_Escape) {
        if (slot)
            static_cast<TKitEdit *>(slot->control)->SetText(acceptedText_);
        dropDown_->hide();
        closeOnDeactivate_ = true;
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const int row = itemList_->currentRow();
        if (row >= 0 && row < int(itemEntries_.size()))
            PickItem(row);
        else
            dropDown_->hide();
        closeOnDeactivate_ = true;
        return;
    }
    // Backspace reaches the filter as code 8. A key the filter refuses beeps and leaves the footer
    // and the rows as they were.
    const char16_t key = event->key() == Qt::Key_Backspace ? char16_t(8) : event->text()[0].unicode();
    if (!itemFilter_.KeyTyped(itemEntries_, key)) {
        MessageBeep();
        return;
    }
    dropFooter_->setText(itemFilter_.Filter.isEmpty() ? QStringLiteral("Type chars to filter")
                                                      : QStringLiteral("Filter: ") + itemFilter_.Filter);
    // Only rows whose hidden state differs from their entry are changed, since each change costs
    // the view a layout pass.
    for (int i = 0; i < int(itemEntries_.size()) && i < itemList_->count(); ++i) {
        QListWidgetItem *item = itemList_->item(i);
        if (item->isHidden() != itemEntries_[size_t(i)].hidden)
            item->setHidden(itemEntries_[size_t(i)].hidden);
    }
    int count = 0;
    const int first = FilterItems(itemEntries_, itemFilter_.Filter, false, count);
    // When the filter hides the current row, the current row moves to the first one FilterItems
    // reports for the filter.
    if (first >= 0 && itemList_->currentItem() && itemList_->currentItem()->isHidden())
        itemList_->setCurrentRow(first);
}
