// The commands pop-up on real widgets (offscreen) driven by the real command
// lookup: completion under the caret, the list's keys, the parameter editor's
// controls and value cells, and OK writing the command back so that the
// codec reads the same bytes.
#include "command_reference/popup/HTMLPopup.h"
#include "command_editor/services/ParamEditorView.h"
#include "command_reference/vocabulary/ParamLookup.h"

#include "command_editor/codec/InterpretCommand.h"
#include "foundation/widgets/MessageBeep.h"
#include "tests/command_reference/RandomCommand.h"
#include "ui/Styles.h"
#include "ui/html/HtmlLabel.h"
#include "ui/kit/HtmlListBox.h"
#include "ui/kit/SpinEdit.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/OfficeSelector.h"
#include "foundation/Color.h"
#include "foundation/MyRegistry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds a list entry with only its number and name set, for the macro lists handed to the pop-up.
TItemEntry Entry(int number, const QString &name)
{
    TItemEntry e;
    e.number = number;
    e.name = name;
    return e;
}

using Bytes = std::vector<uint8_t>;

// The entry editor: a line edit in a window of its own.
class TLineView : public IParamEditorView {
public:
    // The window is shown so the line edit has real geometry for the caret and the screen mapping.
    TLineView()
    {
        window.resize(400, 100);
        edit = new QLineEdit(&window);
        window.show();
    }
    int CaretPosition() const override { return edit->cursorPosition(); }
    // Gives the point at the edit's bottom edge with x taken from the position, in screen
    // coordinates.
    QPoint TextPosToScreen(int position) const override { return edit->mapToGlobal(QPoint(position, edit->height())); }
    // Only counted: the tests check that closing the pop-up asks for the editor's focus once.
    void FocusEditor() override { ++focused; }
    // Records the caret indicator, which the tests expect on while the pop-up is open and off
    // after it closes.
    void SetCaretIndicator(bool on) override { indicator = on; }
    QWidget window;
    QLineEdit *edit = nullptr;
    int focused = 0;
    bool indicator = false;
};

// The first command with a colour parameter, as bytes (defined below).
Bytes ColorCommand();

class PopupTest : public ::testing::Test {
protected:
    // The pop-up is a child of the view's window and is bound to the lookup together with the
    // view; the close callback counts closes and keeps the text handed over, and the beep and help
    // hooks are replaced by counters so nothing sounds and no help opens.
    void SetUp() override
    {
        popup = std::make_unique<THTMLPopup>(&view.window);
        BindParamLookup(lookup, popup.get(), &view);
        // Code page 1252 unless a test sets another; the character test switches to 1251.
        lookup.CodePage = 1252;
        lookup.OnPopupClosed = [this](const QString &text) {
            ++closed;
            result = text;
        };
        MessageBeepFunction() = [this] { ++beeps; };
        TParamLookup::HelpFunction() = [this](const QString &topic, bool) { helps << topic; };
    }
    // The global beep and help hooks are put back so later tests do not reach this fixture's
    // counters, and the pop-up is destroyed while the lookup bound to it still exists.
    void TearDown() override
    {
        MessageBeepFunction() = [] { QApplication::beep(); };
        TParamLookup::HelpFunction() = nullptr;
        popup.reset();
    }
    // The bytes are copied into the fixture first, so the pointer passed on stays valid after the
    // caller's temporary is gone; the tests expect a result of 1 for bytes forming one command,
    // which opens the parameter editor.
    int Open(const Bytes &bytes)
    {
        command = bytes;
        return lookup.ShowCompletion(&command, 0, true, true);
    }
    // Opens the editor of a command with a colour parameter and drops its
    // colour field's selector down; null on failure (reported).
    TOfficeColorSelector *DropColourSelector(ControlSlot *&slot)
    {
        const Bytes bytes = ColorCommand();
        EXPECT_FALSE(bytes.empty());
        EXPECT_EQ(Open(bytes), 1);
        slot = SlotOfKind(ck_Color);
        EXPECT_NE(slot, nullptr);
        if (!slot)
            return nullptr;
        // Clicking the colour field's button drops its selector down, which the pop-up then hands
        // out as selector 0.
        static_cast<QPushButton *>(slot->control)->click();
        return popup->ColorSelector(0);
    }
    // Returns the nth in-use slot of the kind, counting from 0: nth is decremented on each
    // matching slot until it was zero, and null means fewer matches.
    ControlSlot *SlotOfKind(int kind, int nth = 0)
    {
        for (ControlSlot &slot : popup->Slots())
            if (slot.kind == kind && slot.inUse && nth-- == 0)
                return &slot;
        return nullptr;
    }
    // Counts the slots the current editor uses; a command without parameters uses exactly one.
    int UsedSlots()
    {
        int n = 0;
        for (ControlSlot &slot : popup->Slots())
            n += slot.inUse ? 1 : 0;
        return n;
    }
    // Key clicks go to the command list, where typed letters extend the filter.
    void Type(char c) { QTest::keyClick(popup->ListBox(), c); }

    TLineView view;
    std::unique_ptr<THTMLPopup> popup;
    TParamLookup lookup;
    Bytes command;
    int closed = 0;
    int beeps = 0;
    // (none) marks that no close has handed text yet, unlike the empty text of Close or Cancel.
    QString result = QStringLiteral("(none)");
    QStringList helps;
};

// Row of the command with exactly this description, or -1.
int CommandRow(const char16_t *description)
{
    for (int i = 0; i < CommandTableRows - 1; ++i)
        if (QString::fromUtf16(CommandTable[i].description) == QString::fromUtf16(description))
            return i;
    return -1;
}

// Turns command text back into bytes with the codec under the given code page, so tests compare
// what OK wrote with the bytes that were opened.
Bytes Parsed(const QString &text, int codePage = 1252)
{
    TInterpretCommand codec;
    const QByteArray b = codec.Parse(text, 1, codePage).Bytes;
    return Bytes(b.begin(), b.end());
}

// The first command whose parameters, in order, have these kinds.
int CommandWithKinds(std::initializer_list<int> kinds)
{
    // Code characters with no form-0 parameter row add nothing, so only the kinds of the
    // parameters are compared.
    for (int i = 0; i < CommandTableRows - 1; ++i) {
        std::vector<int> found;
        for (const char16_t *c = CommandTable[i].code; *c; ++c) {
            const int r = TParamLookup::FindParamRow(*c, 0);
            if (r >= 0)
                found.push_back(int(ParamTable[r].type & 0xFF));
        }
        // The match is whole and ordered: {10} finds a command with one bits parameter and no
        // other.
        if (found == std::vector<int>(kinds))
            return i;
    }
    return -1;
}

// Writes the introducer, the command name with each backslash as a 0 byte, then each parameter
// value cut to one byte; wider values are passed a byte at a time, high byte first, as the hex
// test does.
Bytes CommandBytes(int row, std::initializer_list<int> params)
{
    int count = 0;
    const QString name = TParamLookup::GetCommandName(row, count);
    Bytes out{0xAA};
    for (QChar c : name)
        out.push_back(c == u'\\' ? 0 : uint8_t(c.unicode()));
    for (int v : params)
        out.push_back(uint8_t(v));
    return out;
}

} // namespace

TEST_F(PopupTest, FooterIsShortenedToThePopupsWidth)
{
    // Null bytes with caret -1 open the overview of 17 rows.
    ASSERT_EQ(lookup.ShowCompletion(nullptr, -1, true, true), 17);
    struct Case {
        QString text;
        bool shortened;
    };
    const Case cases[] = {
        {QStringLiteral("Match: ") + QString(300, QLatin1Char('W')), true},
        {QStringLiteral("All categories"), false},
        {QString(), false},
    };
    // A 300-character footer must be cut with a trailing ellipsis (U+2026) while keeping its
    // start; a short or empty footer is shown as set.
    for (const Case &c : cases) {
        popup->SetFooterText(c.text);
        // The caption is read after ShowList has laid the list out again.
        popup->ShowList(0, 0, false, true);
        const QString shown = popup->FooterCaption();
        if (c.shortened) {
            EXPECT_TRUE(shown.startsWith(QStringLiteral("Match: "))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_LT(shown.size(), c.text.size());
        } else {
            EXPECT_EQ(shown, c.text);
        }
    }
}

TEST_F(PopupTest, OverviewListAndTypedLetters)
{
    // Caret on no command: the overview, no Back button.
    EXPECT_EQ(lookup.ShowCompletion(nullptr, -1, true, true), 17);
    ASSERT_TRUE(popup->IsOpen());
    EXPECT_TRUE(lookup.PopupOpen);
    // The view's caret indicator is on while the pop-up is open and is off again after the close
    // below.
    EXPECT_TRUE(view.indicator);
    EXPECT_EQ(popup->HeaderCaption().toStdString(), "Available Commands");
    EXPECT_EQ(popup->FooterCaption().toStdString(), "All categories");
    EXPECT_FALSE(popup->BackButton()->isVisibleTo(popup.get()));
    EXPECT_EQ(popup->ListBox()->Count(), 17);
    EXPECT_EQ(popup->GetSelectedRow(), 0);
    // All 17 overview rows are visible at once.
    EXPECT_EQ(popup->ShownList().VisibleRows, 17);
    // The description column lies right of the widest command part.
    EXPECT_GT(popup->ShownList().ColumnPosition, 0);
    // The first row carries an ind tag at that column position, which places its description.
    EXPECT_TRUE(popup->ListBox()->Items()[0].contains(
        QStringLiteral("<ind x=\"%1\">").arg(popup->ShownList().ColumnPosition)));

    // "D": the D commands, the category caption, Back shown.
    Type('d');
    // Typing a letter refills the open pop-up in place.
    EXPECT_TRUE(popup->IsOpen());
    EXPECT_EQ(closed, 0) << "a reopening is no close";
    // The footer names the filter in command-text form, \iD, followed by its category.
    EXPECT_TRUE(popup->FooterCaption().startsWith(QStringLiteral("Match: \\iD, Category: ")))
        << popup->FooterCaption().toStdString();
    EXPECT_TRUE(popup->BackButton()->isVisibleTo(popup.get()));
    const int dRows = popup->ListBox()->Count();
    EXPECT_GT(dRows, 3);
    EXPECT_EQ(lookup.Filter.toStdString(), "D");
    // A letter that continues nothing beeps; rows and filter stay.
    Type('~');
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(popup->ListBox()->Count(), dRows);
    EXPECT_EQ(lookup.Filter.toStdString(), "D");
    // Backspace to empty: the overview in place.
    QTest::keyClick(popup->ListBox(), Qt::Key_Backspace);
    EXPECT_EQ(popup->ListBox()->Count(), 17);
    EXPECT_EQ(popup->FooterCaption().toStdString(), "All categories");
    // Backspace on the empty filter beeps.
    QTest::keyClick(popup->ListBox(), Qt::Key_Backspace);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(closed, 0);

    // Enter on a category row filters by its letter.
    int category = -1;
    // The first overview entry taken from the category table (table 1) is chosen; Enter on it
    // makes its letter the filter.
    for (int i = 0; i < int(lookup.Entries.size()); ++i)
        if (lookup.Entries[size_t(i)].table == 1) {
            category = i;
            break;
        }
    ASSERT_GE(category, 0);
    const QString letter = QString::fromUtf16(CategoryTable[lookup.Entries[size_t(category)].row].letter);
    popup->ListBox()->SetSelectedRow(category);
    QTest::keyClick(popup->ListBox(), Qt::Key_Return);
    EXPECT_EQ(lookup.Filter, letter);
    EXPECT_TRUE(popup->IsOpen());

    // The Close button closes once and hands an empty text.
    popup->CloseButton()->click();
    // Closing also clears PopupOpen and the caret indicator and asks the view for focus once.
    EXPECT_FALSE(popup->IsOpen());
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_FALSE(lookup.PopupOpen);
    EXPECT_FALSE(view.indicator);
    EXPECT_EQ(view.focused, 1);
}

TEST_F(PopupTest, DoubleClickAndBackActLikeEnterAndBackspace)
{
    lookup.ShowCompletion(nullptr, -1, true, true);
    Type('D');
    const int dRows = popup->ListBox()->Count();
    // Back sends a Backspace that is handled only once events are processed: the list is unchanged
    // right after the click and shows the 17 overview rows after processEvents.
    popup->BackButton()->click();
    EXPECT_EQ(popup->ListBox()->Count(), dRows) << "the Backspace comes after the click";
    QApplication::processEvents();
    EXPECT_EQ(popup->ListBox()->Count(), 17);
    // A double click on a command row opens its editor.
    Type('D');
    Type('E');
    ASSERT_EQ(lookup.Filter.toStdString(), "DE");
    popup->ListBox()->SetSelectedRow(0);
    // A double click near the viewport's top-left lands on row 0, the selected DE command, and
    // switches the pop-up to the parameter editor.
    QTest::mouseDClick(popup->ListBox()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(popup->HeaderCaption().toStdString(), "Edit Command Parameter");
}

TEST_F(PopupTest, EnterOutsideTheEntriesOnlyBeeps)
{
    lookup.ShowCompletion(nullptr, -1, true, true);
    // Entries is cut to two while the list still shows every overview row, so row 5 has no entry
    // behind it; Enter then only beeps and the overview stays.
    lookup.Entries.resize(2);
    popup->ListBox()->SetSelectedRow(5);
    QTest::keyClick(popup->ListBox(), Qt::Key_Return);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(popup->HeaderCaption().toStdString(), "Available Commands");
}

TEST_F(PopupTest, CommandWithoutParameters)
{
    // Erase Display has no parameters: its editor holds one no-parameter slot, and OK writes the
    // bare command \iDE.
    ASSERT_EQ(Open({0xAA, 'D', 'E'}), 1);
    EXPECT_EQ(popup->HeaderCaption().toStdString(), "Edit Command Parameter");
    ASSERT_NE(SlotOfKind(ck_NoParam), nullptr);
    EXPECT_EQ(UsedSlots(), 1);
    // Offscreen, no widget may hold focus, so an absent focus widget is also accepted.
    EXPECT_TRUE(popup->OkButton()->hasFocus() || QApplication::focusWidget() == nullptr);
    popup->OkButton()->click();
    EXPECT_EQ(result.toStdString(), "\\iDE");
    EXPECT_EQ(closed, 1);
}

TEST_F(PopupTest, SelectorFormOpensDirectly)
{
    // Set PWM #1 with a duty of 5000.
    ASSERT_EQ(Open({0xAA, 'I', 'P', 0x01, 0x13, 0x88}), 1);
    // The selector byte 0x01 picks the row and is no parameter, leaving one: the duty word 0x1388
    // = 5000. OK writes the selector as \1 and the duty in decimal.
    ASSERT_EQ(lookup.ParamCount, 1);
    EXPECT_EQ(QString::fromUtf16(lookup.ParamRows[0]->name).toStdString(), "duty_cycle");
    ControlSlot *spin = SlotOfKind(ck_Number);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(static_cast<TKitSpinEdit *>(spin->control)->Value(), 5000);
    popup->OkButton()->click();
    EXPECT_EQ(result.toStdString(), "\\iIP\\1\\D5000");
    // Cancel leaves the command alone.
    Open({0xAA, 'I', 'P', 0x01, 0x13, 0x88});
    popup->CancelButton()->click();
    EXPECT_TRUE(result.isEmpty());
}

TEST_F(PopupTest, FormOfTheNameCapableParameter)
{
    // Set Font by name ("\m"), by index, and a doubled 0xAA before the form
    // position in a command whose earlier parameter may hold it.
    ASSERT_EQ(Open({0xAA, 'A', 'F', 0xFF, 0xFE, 'A', 'b', 0}), 1);
    ASSERT_GE(lookup.ParamCount, 1);
    // Bits 8 to 15 of type give the form of the row chosen for the parameter: 1 for a name after
    // 0xFF 0xFE, 0 for an index.
    EXPECT_EQ((lookup.ParamRows[0]->type >> 8) & 0xFF, 1u);
    ControlSlot *items = SlotOfKind(ck_Items);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(static_cast<TKitEdit *>(items->control)->Text().toStdString(), "Ab");
    popup->OkButton()->click();
    // The written text is parsed back rather than compared as text, so any spelling of the name
    // form passes if it gives the same bytes.
    EXPECT_EQ(Parsed(result), Bytes({0xAA, 'A', 'F', 0xFF, 0xFE, 'A', 'b', 0})) << result.toStdString();

    ASSERT_EQ(Open({0xAA, 'A', 'F', 0x00, 0x05}), 1);
    EXPECT_EQ((lookup.ParamRows[0]->type >> 8) & 0xFF, 0u);
    popup->OkButton()->click();
    EXPECT_EQ(result.toStdString(), "\\iAF\\D5");

    // A command with a byte before a name-capable parameter: the byte 0xAA
    // goes doubled, and the form is still read behind it.
    int row = -1;
    // Looks for a command whose first parameter is a byte that may reach 0xAA and whose second is
    // a kind 6 parameter with a form-1 row; when none exists the check is skipped.
    for (int i = 0; i < CommandTableRows - 1 && row < 0; ++i) {
        const QString code = QString::fromUtf16(CommandTable[i].code);
        int n = 0;
        TParamLookup::GetCommandName(i, n);
        if (code.size() < n + 2)
            continue;
        const int r0 = TParamLookup::FindParamRow(code[n].unicode(), 0);
        const int r1 = TParamLookup::FindParamRow(code[n + 1].unicode(), 0);
        if (r0 >= 0 && r1 >= 0 && (ParamTable[r0].type & 0xFF) == 0 && ParamTable[r0].maximum >= 0xAA &&
            (ParamTable[r1].type & 0xFF) == 6 && TParamLookup::FindParamRow(code[n + 1].unicode(), 1) >= 0)
            row = i;
    }
    if (row >= 0) {
        // 0xAA 0xAA is the byte 0xAA doubled, then 0xFF 0xFE and the zero-ended name N select form
        // 1 of the second parameter.
        Bytes bytes = CommandBytes(row, {0xAA, 0xAA, 0xFF, 0xFE, 'N', 0});
        int n = 0;
        TParamLookup::GetCommandName(row, n);
        lookup.FillCommandList(TParamLookup::GetCommandName(row, n), true, n);
        ASSERT_EQ(Open(bytes), 1);
        EXPECT_EQ((lookup.ParamRows[1]->type >> 8) & 0xFF, 1u) << "the name form";
        popup->OkButton()->click();
        EXPECT_EQ(Parsed(result), bytes) << result.toStdString();
    }
}

TEST_F(PopupTest, NumbersCharactersBitsAndOptions)
{
    // A -100 ... 100 byte given as 0x9C shows -100; 200 becomes 100.
    int row = -1, param = -1;
    // The search stops at the first command with a kind 0 parameter ranging -100 to 100; param
    // counts only code characters that have a parameter row.
    for (int i = 0; i < CommandTableRows - 1 && row < 0; ++i) {
        int k = 0;
        for (const char16_t *c = CommandTable[i].code; *c; ++c) {
            const int r = TParamLookup::FindParamRow(*c, 0);
            if (r < 0)
                continue;
            if ((ParamTable[r].type & 0xFF) == 0 && ParamTable[r].minimum == -100 && ParamTable[r].maximum == 100) {
                row = i;
                param = k;
                break;
            }
            ++k;
        }
    }
    ASSERT_GE(row, 0);
    ASSERT_GE(param, 0);
    Bytes bytes = CommandBytes(row, {});
    int n = 0;
    TParamLookup::GetCommandName(row, n);
    // Each parameter gets ParamByteSize zero bytes, except kind 0 parameters with minimum -100,
    // which get 0x9C: as a signed byte that is -100.
    for (const char16_t *c = CommandTable[row].code + n; *c; ++c) {
        const int r = TParamLookup::FindParamRow(*c, 0);
        const int kind = int(ParamTable[r].type & 0xFF);
        const bool target = ParamTable[r].minimum == -100 && kind == 0;
        for (int b = 0; b < TParamLookup::ParamByteSize(kind); ++b)
            bytes.push_back(target ? 0x9C : 0);
    }
    ASSERT_EQ(Open(bytes), 1);
    ControlSlot *spin = nullptr;
    // The last in-use number slot whose row has minimum -100 is the one checked.
    for (ControlSlot &slot : popup->Slots())
        if (slot.inUse && slot.kind == ck_Number && slot.row && slot.row->minimum == -100)
            spin = &slot;
    ASSERT_NE(spin, nullptr);
    auto *edit = static_cast<TKitSpinEdit *>(spin->control);
    EXPECT_EQ(edit->Text().toStdString(), "-100");
    edit->LineEdit()->selectAll();
    // Typing 200 over the selection is held to the maximum, 100, both in the text and in the
    // slot's value cell.
    QTest::keyClicks(edit->LineEdit(), "200");
    EXPECT_EQ(edit->Text().toStdString(), "100");
    EXPECT_EQ(*static_cast<int32_t *>(spin->value), 100);
    popup->CancelButton()->click();

    // A type 4 word shows "0x" and its digits; the caret stays after it.
    const int hexRow = CommandWithKinds({4});
    if (hexRow >= 0) {
        // The bytes 0x12 0xAB are one word, shown as 0x12AB.
        ASSERT_EQ(Open(CommandBytes(hexRow, {0x12, 0xAB})), 1);
        ControlSlot *hex = SlotOfKind(ck_Number);
        ASSERT_NE(hex, nullptr);
        auto *h = static_cast<TKitSpinEdit *>(hex->control);
        EXPECT_EQ(h->Text().toStdString(), "0x12AB");
        // Position 1 lies inside the 0x prefix; KeepCaretAfterHexPrefix moves it to 2, just behind
        // it.
        h->LineEdit()->setCursorPosition(1);
        h->KeepCaretAfterHexPrefix();
        EXPECT_EQ(h->LineEdit()->cursorPosition(), 2);
        popup->OkButton()->click();
        EXPECT_EQ(Parsed(result), CommandBytes(hexRow, {0x12, 0xAB})) << result.toStdString();
    }
}

TEST_F(PopupTest, CharacterControl)
{
    // Create Touch Field: a field index, then the key.
    ASSERT_EQ(Open({0xAA, 'T', 'A', 5, 65}), 1);
    // Key 65 is the printable A, so the character edit shows it; 13 is shown in the number box as
    // 0xD instead.
    ASSERT_NE(SlotOfKind(ck_Char), nullptr);
    auto *charEdit = popup->findChild<TKitEdit *>(QStringLiteral("CharAE"));
    auto *charSpin = popup->findChild<TKitSpinEdit *>(QStringLiteral("CharASE"));
    ASSERT_TRUE(charEdit && charSpin);
    EXPECT_TRUE(charEdit->isVisibleTo(popup.get()));
    EXPECT_EQ(charEdit->Text().toStdString(), "A");
    popup->CancelButton()->click();
    ASSERT_EQ(Open({0xAA, 'T', 'A', 5, 13}), 1);
    EXPECT_TRUE(charSpin->isVisibleTo(popup.get()));
    EXPECT_EQ(charSpin->Text().toStdString(), "0xD");
    popup->OkButton()->click();
    EXPECT_EQ(Parsed(result), Bytes({0xAA, 'T', 'A', 5, 13})) << result.toStdString();
    // In a 1251 command the character is the page's own.
    lookup.CodePage = 1251;
    ASSERT_EQ(Open({0xAA, 'T', 'A', 5, 65}), 1);
    for (QRadioButton *rb : popup->findChildren<QRadioButton *>())
        if (rb->text() == QLatin1String("Char"))
            rb->setChecked(true);
    // U+0410, Cyrillic A, is stored as 0xC0, its byte in Windows-1251, once the Char radio button
    // is checked.
    charEdit->SetText(QString(QChar(0x0410)));
    EXPECT_EQ(*static_cast<int32_t *>(SlotOfKind(ck_Char)->value), 0xC0);
    popup->CancelButton()->click();
}

TEST_F(PopupTest, BitsAndScreenOptions)
{
    // A bits parameter with rows 0, 1 and 7: three boxes.
    const int row = CommandWithKinds({10});
    if (row >= 0) {
        // Each check box must show whether its mask bit is set in the byte 0x81.
        ASSERT_EQ(Open(CommandBytes(row, {0x81})), 1);
        std::vector<int32_t> masks;
        for (ControlSlot &slot : popup->Slots())
            if (slot.inUse && slot.kind == ck_Check)
                masks.push_back(slot.mask);
        ASSERT_FALSE(masks.empty());
        ControlSlot *first = SlotOfKind(ck_Check);
        auto *box = static_cast<QCheckBox *>(first->control);
        EXPECT_EQ(box->isChecked(), (0x81 & first->mask) != 0);
        // A click on the description label toggles the box.
        QTest::mouseClick(first->label, Qt::LeftButton);
        EXPECT_EQ(box->isChecked(), (0x81 & first->mask) == 0);
        popup->OkButton()->click();
        // OK writes the byte with the first box's bit flipped: 0x81 XOR its mask.
        EXPECT_EQ(Parsed(result), CommandBytes(row, {0x81 ^ first->mask})) << result.toStdString();
    }
    // The screen combo box: "Main" is 77, "#0" ... "#7" are 0 ... 7.
    int screenRow = -1;
    // The screen command is the first whose code holds parameter key 0xB9.
    for (int i = 0; i < CommandTableRows - 1 && screenRow < 0; ++i)
        for (const char16_t *c = CommandTable[i].code; *c; ++c)
            if (*c == 0xB9) {
                screenRow = i;
                break;
            }
    ASSERT_GE(screenRow, 0);
    int count = 0;
    lookup.FillCommandList(TParamLookup::GetCommandName(screenRow, count), true, count);
    // CommandBytes is cleared so entry 0 of the filled list is opened with nothing decoded.
    lookup.CommandBytes = nullptr;
    lookup.OpenParamEditor(0, 0);
    ControlSlot *combo = SlotOfKind(ck_Options);
    ASSERT_NE(combo, nullptr);
    auto *box = static_cast<QComboBox *>(combo->control);
    // Nine choices: Main at index 0 stands for 77, and indices 1 to 8 for screens 0 to 7, so index
    // 8 gives 7.
    ASSERT_EQ(box->count(), 9);
    EXPECT_EQ(box->itemText(0).toStdString(), "Main");
    box->setCurrentIndex(0);
    EXPECT_EQ(*static_cast<int32_t *>(combo->value), 77);
    box->setCurrentIndex(8);
    EXPECT_EQ(*static_cast<int32_t *>(combo->value), 7);
    popup->CancelButton()->click();
}

TEST_F(PopupTest, DataBytesSetTheCountAndAnOutOfRangeCountRefusesOk)
{
    // The run-length scan line: a count of 1 ... 2562 bytes before its data.
    const int row = CommandRow(u"Write 1D/2D Run-Length Encoded Scan Line");
    ASSERT_GE(row, 0);
    int count = 0;
    lookup.FillCommandList(TParamLookup::GetCommandName(row, count), true, count);
    lookup.CommandBytes = nullptr;
    lookup.OpenParamEditor(0, 0);
    ControlSlot *memo = SlotOfKind(ck_Memo);
    ASSERT_NE(memo, nullptr);
    // CountSlot is the count parameter that the data memo fills.
    ControlSlot *countSlot = popup->CountSlot();
    ASSERT_NE(countSlot, nullptr);
    EXPECT_EQ(QString::fromUtf16(countSlot->row->name).toStdString(), "no_of_rle_bytes");
    auto *text = static_cast<QPlainTextEdit *>(memo->control);
    // No data where at least one byte is needed: OK waits, with a beep.
    EXPECT_EQ(countSlot->label->palette().color(QPalette::WindowText), QColor(Qt::red));
    popup->OkButton()->click();
    EXPECT_TRUE(popup->IsOpen());
    EXPECT_EQ(beeps, 1);
    // Three escaped bytes set the count to 3 and disable its control; its label turns from red to
    // grey.
    text->setPlainText(QStringLiteral("\\x01\\x02\\x03"));
    EXPECT_EQ(*static_cast<int32_t *>(countSlot->value), 3);
    EXPECT_FALSE(countSlot->control->isEnabled());
    EXPECT_EQ(countSlot->label->palette().color(QPalette::WindowText), QColor(0x80, 0x80, 0x80));
    QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(popup->IsOpen()) << "Ctrl+Enter breaks the line";
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_FALSE(popup->IsOpen()) << "Enter accepts";
    // The command must end with the count word 0x00 0x03, big-endian, and the three data bytes.
    const Bytes back = Parsed(result);
    ASSERT_GE(back.size(), 5u) << result.toStdString();
    EXPECT_EQ(Bytes(back.end() - 5, back.end()), Bytes({0, 3, 1, 2, 3})) << result.toStdString();

    // The scan-line memo counts 16-bit pixels.
    const int pixels = CommandRow(u"Write Scan Line");
    ASSERT_GE(pixels, 0);
    lookup.FillCommandList(TParamLookup::GetCommandName(pixels, count), true, count);
    lookup.CommandBytes = nullptr;
    lookup.OpenParamEditor(0, 0);
    ControlSlot *scan = SlotOfKind(ck_Scanline);
    ASSERT_NE(scan, nullptr);
    // Three pixels over two lines count as 3; each is written as a big-endian word, so F800
    // becomes 0xF8 0x00.
    static_cast<QPlainTextEdit *>(scan->control)->setPlainText(QStringLiteral("\\X1 \\XF800\n\\X7E0"));
    EXPECT_EQ(*static_cast<int32_t *>(popup->CountSlot()->value), 3);
    popup->OkButton()->click();
    const Bytes line = Parsed(result);
    ASSERT_GE(line.size(), 8u) << result.toStdString();
    EXPECT_EQ(Bytes(line.end() - 8, line.end()), Bytes({0, 3, 0x00, 0x01, 0xF8, 0x00, 0x07, 0xE0}))
        << result.toStdString();
}

TEST_F(PopupTest, MemoKeysAndCtrlEnter)
{
    const int row = CommandRow(u"Delete File");
    ASSERT_GE(row, 0);
    int count = 0;
    lookup.FillCommandList(TParamLookup::GetCommandName(row, count), true, count);
    lookup.CommandBytes = nullptr;
    lookup.OpenParamEditor(0, 0);
    ControlSlot *edit = SlotOfKind(ck_Text);
    ASSERT_NE(edit, nullptr);
    auto *e = static_cast<TKitEdit *>(edit->control);
    // The C++ literal holds A\\new.txt, an escaped backslash, which the codec turns into the
    // single backslash of A\new.txt.
    e->SetText(QStringLiteral("A\\\\new.txt"));
    // Enter in a one-line text field accepts the editor.
    QTest::keyClick(e->LineEdit(), Qt::Key_Return);
    EXPECT_FALSE(popup->IsOpen());
    const Bytes back = Parsed(result);
    const std::string s(back.begin(), back.end());
    EXPECT_NE(s.find("A\\new.txt"), std::string::npos) << result.toStdString();
}

TEST_F(PopupTest, HelpFollowsTheSelectionBehindTheGuard)
{
    // Automatic help shows the selected row's help through the fixture's hook, which only records
    // topics.
    lookup.SetAutoHelp(true);
    lookup.ShowCompletion(nullptr, -1, true, true);
    ASSERT_EQ(helps.size(), 1) << "opening shows the selected row's help";
    const QString first = helps[0];
    // The same topic again inside the guard: nothing; every request restarts it.
    lookup.ListItemHelpRequested(0, false, false);
    lookup.ListItemHelpRequested(0, false, false);
    EXPECT_EQ(helps.size(), 1);
    // A timer tick ends the guard, so the same row asks for help again.
    lookup.HelpTimerTick();
    lookup.ListItemHelpRequested(0, false, false);
    EXPECT_EQ(helps.size(), 2);
    // Arrow keys open each row whose key differs, even inside the guard.
    QTest::keyClick(popup->ListBox(), Qt::Key_Down);
    EXPECT_EQ(helps.size(), 3);
    EXPECT_NE(helps.last(), first);
    // Help with the list open shows the selected row's help.
    lookup.HelpTimerTick();
    // ShowPopupItemHelp answers true while the list is open; after ClosePopup it gives false.
    EXPECT_TRUE(lookup.ShowPopupItemHelp());
    EXPECT_EQ(helps.size(), 4);
    // Automatic help off: moving opens nothing, Help still does.
    lookup.SetAutoHelp(false);
    QTest::keyClick(popup->ListBox(), Qt::Key_Down);
    EXPECT_EQ(helps.size(), 4);
    lookup.HelpTimerTick();
    // The Help button asks for the selected row's help even with automatic help off.
    popup->HelpButton()->click();
    EXPECT_EQ(helps.size(), 5);
    popup->ClosePopup();
    EXPECT_FALSE(lookup.ShowPopupItemHelp());
    // Category rows give their titles, commands their descriptions.
    int matched = 0;
    // Fills the whole list with no filter; matched receives a count that is not checked.
    lookup.FillCommandList(QString(), false, matched);
    for (int i = 0; i < int(lookup.Entries.size()); ++i) {
        const CommandListEntry &e = lookup.Entries[size_t(i)];
        const QString key = lookup.GetListItemHelpKey(i);
        EXPECT_EQ(key, e.table == 1 ? QString::fromUtf16(CategoryTable[e.row].title)
                                    : QString::fromUtf16(CommandTable[e.row].description));
    }
    // Indices outside the entries give an empty key.
    EXPECT_TRUE(lookup.GetListItemHelpKey(-1).isEmpty());
    EXPECT_TRUE(lookup.GetListItemHelpKey(1000).isEmpty());
}

// Every command of the table with random values: opened in the editor and
// accepted unchanged, it parses back to the same bytes.
TEST_F(PopupTest, EveryCommandAcceptedUnchangedKeepsItsBytes)
{
    // A fixed seed makes the random commands the same on every run.
    std::mt19937 random(4915);
    int failures = 0, opened = 0;
    for (int codePage : {1252, 1251}) {
        lookup.CodePage = codePage;
        // Each code page gets two rounds over all rows; the loop stops after ten failures.
        for (int round = 0; round < 2; ++round) {
            for (int row = 0; row < CommandTableRows - 1 && failures < 10; ++row) {
                const Bytes bytes = cmdtest::RandomCommand(random, row);
                result = QStringLiteral("(none)");
                // Bytes that do not open a single command's editor, for instance where the list
                // stays open, are skipped.
                if (Open(bytes) != 1 || !popup->IsOpen() || popup->ListMode()) {
                    popup->ClosePopup();
                    continue;
                }
                ++opened;
                popup->OkButton()->click();
                if (popup->IsOpen()) {
                    // A count the editor refuses (it disagrees with the data).
                    popup->ClosePopup();
                    continue;
                }
                const Bytes back = Parsed(result, codePage);
                // On a mismatch both byte runs are printed as hex next to the written text.
                if (back != bytes) {
                    ++failures;
                    ADD_FAILURE() << "row " << row << " code page " << codePage << "\n bytes  "
                                  << QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()))
                                         .toHex(' ')
                                         .toStdString()
                                  << "\n text   " << result.toStdString() << "\n parsed "
                                  << QByteArray(reinterpret_cast<const char *>(back.data()), qsizetype(back.size()))
                                         .toHex(' ')
                                         .toStdString();
                }
            }
        }
    }
    // More than 100 openings are required so the skips cannot leave the loop passing with nothing
    // checked.
    EXPECT_GT(opened, 100);
}

TEST_F(PopupTest, ItemFieldAndItsDropDown)
{
    // Set Touch Field Break Macro, macro index 0xFFFF: "none" shows -1.
    ASSERT_EQ(Open({0xAA, 'T', 'B', 0xFF, 0xFF}), 1);
    ControlSlot *slot = SlotOfKind(ck_Items);
    ASSERT_NE(slot, nullptr);
    auto *field = static_cast<TKitEdit *>(slot->control);
    EXPECT_EQ(field->Text().toStdString(), "-1");
    // Leaving the field with an index out of range brings it in.
    field->SetText(QStringLiteral("-7"));
    // OnExit brings the index into range: -7 becomes -1, the no-macro value, and 70000 becomes
    // 65519, which also lands in the value cell.
    field->OnExit(field);
    EXPECT_EQ(field->Text().toStdString(), "-1");
    field->SetText(QStringLiteral("70000"));
    field->OnExit(field);
    EXPECT_EQ(field->Text().toStdString(), "65519");
    EXPECT_EQ(*static_cast<int32_t *>(slot->value), 65519);

    // No macro list yet: the drop-down says so.
    popup->DropDownItems();
    ASSERT_TRUE(popup->ItemDropDown()->isVisible());
    ASSERT_EQ(popup->ItemListWidget()->count(), 1);
    EXPECT_EQ(popup->ItemListWidget()->item(0)->text().toStdString(), "No items to display");
    QTest::keyClick(popup->ItemListWidget(), Qt::Key_Escape);
    EXPECT_FALSE(popup->ItemDropDown()->isVisible());

    // With a list: "[No Macro]" first, a filter that matches nothing beeps,
    // Enter picks the current row.
    popup->SetItemList(THTMLPopup::ik_Macros, [] {
        return std::vector<TItemEntry>{Entry(0, QStringLiteral("Start")), Entry(1, QStringLiteral("<b>Blink</b>")),
                                       Entry(2, QString())};
    });
    popup->DropDownItems();
    ASSERT_EQ(popup->ItemEntries().size(), 4u);
    EXPECT_EQ(popup->ItemEntries()[0].number, -1);
    EXPECT_EQ(popup->ItemListWidget()->item(0)->text().toStdString(), "[No Macro]");
    EXPECT_EQ(popup->ItemHeaderText().toStdString(), "Macro Items Sorted by Index");
    // The hint shows the name escaped as text, while the row shows it as given.
    EXPECT_TRUE(popup->ItemListWidget()->item(2)->toolTip().contains(QStringLiteral("&lt;b&gt;Blink")));
    EXPECT_EQ(popup->ItemListWidget()->item(2)->text().toStdString(), "#1: <b>Blink</b>");
    // q matches no item and beeps; bl then hides Start and keeps row 2.
    QTest::keyClick(popup->ItemListWidget(), 'q');
    EXPECT_EQ(beeps, 1);
    QTest::keyClicks(popup->ItemListWidget(), "bl");
    EXPECT_TRUE(popup->ItemListWidget()->item(1)->isHidden());
    EXPECT_FALSE(popup->ItemListWidget()->item(2)->isHidden());
    EXPECT_EQ(popup->ItemFooterText().toStdString(), "Filter: bl");
    popup->ItemListWidget()->setCurrentRow(2);
    // Return takes the current row, macro 1, into the field and closes the drop-down.
    QTest::keyClick(popup->ItemListWidget(), Qt::Key_Return);
    EXPECT_FALSE(popup->ItemDropDown()->isVisible());
    EXPECT_EQ(field->Text().toStdString(), "1");
    popup->OkButton()->click();
    EXPECT_EQ(result.toStdString(), "\\iTB\\D1");
}

TEST_F(PopupTest, ItemDropDownKeysMoveTheFocus)
{
    ASSERT_EQ(Open({0xAA, 'T', 'B', 0xFF, 0xFF}), 1);
    ControlSlot *slot = SlotOfKind(ck_Items);
    ASSERT_NE(slot, nullptr);
    auto *field = static_cast<TKitEdit *>(slot->control);
    // 200 macros named m000 to m199 give 201 rows with [No Macro] at row 0, so macro i sits at row
    // i + 1.
    popup->SetItemList(THTMLPopup::ik_Macros, [] {
        std::vector<TItemEntry> entries;
        for (int i = 0; i < 200; ++i)
            entries.push_back(Entry(i, QString::asprintf("m%03d", i)));
        return entries;
    });
    popup->DropDownItems();
    QListWidget *list = popup->ItemListWidget();
    ASSERT_EQ(list->count(), 201); // "[No Macro]" first
    const int last = 200;
    // Sends one key and returns the row left current.
    const auto press = [&](int key) {
        QTest::keyClick(list, Qt::Key(key));
        return list->currentRow();
    };
    list->setCurrentRow(0);
    // Left and Right step through the items, Up and Down through the rows;
    // both wrap at the ends. Home and End go to the ends.
    const struct {
        int key;
        int row;
    } steps[] = {
        {Qt::Key_Up, last}, {Qt::Key_Down, 0}, {Qt::Key_Left, last}, {Qt::Key_Right, 0},
        {Qt::Key_Right, 1}, {Qt::Key_End, last}, {Qt::Key_Home, 0},
    };
    for (const auto &s : steps)
        EXPECT_EQ(press(s.key), s.row) << s.key;
    // Paging moves by more than a row and stops at the ends.
    const int paged = press(Qt::Key_PageDown);
    EXPECT_GT(paged, 1);
    EXPECT_LT(paged, last);
    EXPECT_EQ(press(Qt::Key_PageUp), 0);
    EXPECT_EQ(press(Qt::Key_PageUp), 0);
    // PageDown is repeated until the last row, at most 300 times.
    for (int i = 0; i < 300 && list->currentRow() != last; ++i)
        press(Qt::Key_PageDown);
    EXPECT_EQ(list->currentRow(), last);
    EXPECT_EQ(press(Qt::Key_PageDown), last);

    // Items the filter hid are passed over.
    QTest::keyClicks(list, "m01");
    ASSERT_TRUE(list->item(10)->isHidden());
    ASSERT_FALSE(list->item(11)->isHidden());
    list->setCurrentRow(11); // m010
    EXPECT_EQ(press(Qt::Key_Up), 20); // m019
    EXPECT_EQ(press(Qt::Key_Down), 11);
    EXPECT_EQ(press(Qt::Key_End), 20);

    // The keys only move: the drop-down stays open and the field keeps its text.
    EXPECT_TRUE(popup->ItemDropDown()->isVisible());
    EXPECT_EQ(field->Text().toStdString(), "-1");
    // Return takes row 20, macro 19, into the field.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(field->Text().toStdString(), "19");
}

namespace {

// The first command with fixed-size parameters only, one of which passes the
// test, and its bytes with every parameter zero.
Bytes FirstPlainCommand(const std::function<bool(const param_desc_t &)> &wanted)
{
    // Names holding a backslash are passed over; kinds 12, 13, 17 and 21, and kinds without a
    // positive ParamByteSize, keep a command from counting.
    for (int i = 0; i < CommandTableRows - 1; ++i) {
        int n = 0;
        const QString name = TParamLookup::GetCommandName(i, n);
        if (name.contains(u'\\'))
            continue;
        Bytes out{0xAA};
        for (QChar c : name)
            out.push_back(uint8_t(c.unicode()));
        bool found = false, plain = true;
        for (const char16_t *c = CommandTable[i].code + n; *c; ++c) {
            const int r = TParamLookup::FindParamRow(*c, 0);
            if (r < 0)
                continue;
            const int kind = int(ParamTable[r].type & 0xFF);
            found = found || wanted(ParamTable[r]);
            const int size = TParamLookup::ParamByteSize(kind);
            if (kind == 12 || kind == 13 || kind == 17 || kind == 21 || size <= 0)
                plain = false;
            for (int k = 0; k < size; ++k)
                out.push_back(0);
        }
        if (found && plain)
            return out;
    }
    return {};
}

Bytes ColorCommand()
{
    // A parameter counts when GetControlKind gives ck_Color for its row; the by-name and animated
    // outputs are not used.
    return FirstPlainCommand([](const param_desc_t &row) {
        bool byName = false, animated = false;
        return GetControlKind(row, byName, animated) == ck_Color;
    });
}

} // namespace

TEST_F(PopupTest, ItemNamesComeFromThePagesAndTheListSortsAndPreviews)
{
    // The font page's list: captions, descriptions and pictures; the names
    // come from the page through the pop-up's name source.
    QWidget panel;
    panel.setLayout(new QVBoxLayout);
    // Three font items with pictures; the first has an HTML description, and the name source below
    // leaves the second without a name.
    TCommonAdvPolyMenu fonts(&panel, nullptr, 3);
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    fonts.AddItem(&picture, QStringLiteral("Zeta 16"), QStringLiteral("<i>bold</i>"), 0);
    fonts.AddItem(&picture, QStringLiteral("Unnamed"), QString(), 1);
    fonts.AddItem(&picture, QStringLiteral("Alpha 8"), QString(), 2);
    const QStringList names{QStringLiteral("Zeta"), QString(), QStringLiteral("alpha")};
    // Only indices 0 to 2 have names, index 1 an empty one; any other index gives an empty name.
    popup->SetItemNameSource(THTMLPopup::ik_Fonts, [&](int i) { return i >= 0 && i < 3 ? names[i] : QString(); });
    popup->SetItemMenu(THTMLPopup::ik_Fonts, &fonts);
    EXPECT_EQ(popup->GetItemName(THTMLPopup::ik_Fonts, 2).toStdString(), "alpha");
    EXPECT_TRUE(popup->GetItemName(THTMLPopup::ik_Macros, 0).isEmpty()) << "a list nobody registered answers nothing";

    // Set Font by index 2: the field shows 2 and its preview the item.
    ASSERT_EQ(Open({0xAA, 'A', 'F', 0x00, 0x02}), 1);
    ControlSlot *slot = SlotOfKind(ck_Items);
    ASSERT_NE(slot, nullptr);
    auto *field = static_cast<TKitEdit *>(slot->control);
    EXPECT_EQ(field->Text().toStdString(), "2");
    EXPECT_EQ(popup->PreviewKind(), THTMLPopup::pv_Item);
    EXPECT_EQ(popup->PreviewNumber(), 2);
    ASSERT_EQ(popup->ItemEntries().size(), 3u);
    EXPECT_EQ(popup->ItemEntries()[0].caption.toStdString(), "Zeta 16");
    // Index 7 lies past the three fonts, so the preview is cleared; 002 is read as 2.
    field->SetText(QStringLiteral("7"));
    EXPECT_EQ(popup->PreviewKind(), THTMLPopup::pv_NoPreview) << "no such font";
    field->SetText(QStringLiteral("002"));
    EXPECT_EQ(popup->PreviewNumber(), 2) << "leading zeros are no part of the index";

    // The drop-down: by index first; the hint carries the caption and the
    // description as text; the sort buttons order and keep the selection.
    popup->DropDownItems();
    ASSERT_TRUE(popup->ItemDropDown()->isVisible());
    EXPECT_EQ(popup->ItemHeaderText().toStdString(), "Font Items Sorted by Index");
    ASSERT_EQ(popup->ItemListWidget()->count(), 3);
    EXPECT_EQ(popup->ItemListWidget()->item(0)->text().toStdString(), "#0: Zeta 16");
    EXPECT_TRUE(popup->ItemListWidget()->item(0)->toolTip().contains(QStringLiteral("&lt;i&gt;bold")));
    EXPECT_FALSE(popup->ItemListWidget()->item(0)->icon().isNull()) << "font items show their pictures";
    // Sorting by name, without regard to case, gives alpha (2), Zeta (0) and the unnamed 1 last;
    // the field's font 2 moves to row 0 and stays current, and back by index it is row 2 again.
    popup->SortByNameButton()->click();
    EXPECT_TRUE(popup->SortByName());
    EXPECT_EQ(popup->ItemHeaderText().toStdString(), "Font Items Sorted by Name");
    std::vector<int> order;
    for (const TItemEntry &e : popup->ItemEntries())
        order.push_back(e.number);
    EXPECT_EQ(order, std::vector<int>({2, 0, 1})) << "named items by name, ignoring case; unnamed last";
    EXPECT_EQ(popup->ItemListWidget()->currentRow(), 0) << "the field's item stays selected";
    popup->SortByIndexButton()->click();
    order.clear();
    for (const TItemEntry &e : popup->ItemEntries())
        order.push_back(e.number);
    EXPECT_EQ(order, std::vector<int>({0, 1, 2}));
    EXPECT_EQ(popup->ItemListWidget()->currentRow(), 2);
    popup->ItemListWidget()->setCurrentRow(0);
    // Return on row 0 puts font 0 into the field and the preview.
    QTest::keyClick(popup->ItemListWidget(), Qt::Key_Return);
    EXPECT_EQ(field->Text().toStdString(), "0");
    EXPECT_EQ(popup->PreviewNumber(), 0);

    // By name, the unnamed font cannot be picked.
    ASSERT_EQ(Open({0xAA, 'A', 'F', 0xFF, 0xFE, 'a', 'l', 'p', 'h', 'a', 0}), 1);
    EXPECT_EQ(popup->PreviewNumber(), 2);
    ASSERT_EQ(popup->ItemEntries().size(), 3u);
    // With the name form, the unnamed font's entry is disabled.
    EXPECT_FALSE(popup->ItemEntries()[1].enabled);
    EXPECT_TRUE(popup->ItemEntries()[2].enabled);
    popup->ClosePopup();
    // The menu is unregistered since it lives on this test's stack while the pop-up lasts until
    // TearDown.
    popup->SetItemMenu(THTMLPopup::ik_Fonts, nullptr);
}

TEST_F(PopupTest, AnimatedOnlyTakesAnimatedGraphics)
{
    QWidget panel;
    panel.setLayout(new QVBoxLayout);
    TCommonAdvPolyMenu graphics(&panel, nullptr, 0);
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    graphics.AddItem(&picture, QStringLiteral("Still"), QString(), 0);
    graphics.AddItem(&picture, QStringLiteral("Moving"), QString(), 1);
    popup->SetItemMenu(THTMLPopup::ik_Graphics, &graphics);
    // The first command whose graphic parameter takes animated graphics.
    const Bytes bytes = FirstPlainCommand([](const param_desc_t &row) {
        bool byName = false, animated = false;
        return GetControlKind(row, byName, animated) == ck_Items && animated && !byName;
    });
    // Skipped when no graphic parameter takes only animated items by index.
    if (bytes.empty())
        GTEST_SKIP() << "no animated-only graphic parameter in the vocabulary";
    Open(bytes);
    ASSERT_NE(SlotOfKind(ck_Items), nullptr);
    // The checks expect item 0, Still, to be refused and item 1, Moving, to be offered.
    ASSERT_EQ(popup->ItemEntries().size(), 2u);
    EXPECT_FALSE(popup->ItemEntries()[0].enabled) << "a still graphic cannot be picked";
    EXPECT_TRUE(popup->ItemEntries()[1].enabled);
    popup->ClosePopup();
    // Unregistered before the stack menu goes away.
    popup->SetItemMenu(THTMLPopup::ik_Graphics, nullptr);
}

TEST_F(PopupTest, ColourFieldsShowThePickersCustomColours)
{
    // Two custom colours kept from an earlier use of the picker; the others
    // were never stored and are white.
    TMyRegistry().WriteInteger("Color_2", int(MakeColor(0x12, 0x34, 0x56)), "CustomColors");
    TMyRegistry().WriteInteger("Color_7", int(MakeColor(255, 0, 0)), "CustomColors");
    ControlSlot *slot = nullptr;
    TOfficeColorSelector *selector = DropColourSelector(slot);
    ASSERT_NE(selector, nullptr);
    // Finds the value of the tool captioned Custom Color n, or an invalid colour if there is none.
    const auto custom = [&](int n) {
        for (const TColorTool &t : selector->Tools())
            if (t.Caption == QStringLiteral("Custom Color %1").arg(n))
                return t.Value;
        return QColor();
    };
    EXPECT_EQ(custom(2), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(custom(7), QColor(255, 0, 0));
    EXPECT_EQ(custom(0), QColor(Qt::white));
    selector->CloseUp();
    popup->ClosePopup();
    // The section is erased so later tests start without these colours.
    TMyRegistry().EraseSection("CustomColors");
}

TEST_F(PopupTest, ColourFieldsTakeTheSampleSelectorsLook)
{
    // The border, selection and selection border colours of the styles form's sample selector are
    // set, and the dropped selector must carry the same three.
    TStylesForm styles;
    styles.SampleAOCS.Border = QColor(0x11, 0x22, 0x33);
    styles.SampleAOCS.Selection = QColor(0x44, 0x55, 0x66);
    styles.SampleAOCS.SelectionBorder = QColor(0x77, 0x88, 0x99);
    ControlSlot *slot = nullptr;
    TOfficeColorSelector *selector = DropColourSelector(slot);
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->BorderColor, styles.SampleAOCS.Border);
    EXPECT_EQ(selector->SelectionColor, styles.SampleAOCS.Selection);
    EXPECT_EQ(selector->SelectionBorderColor, styles.SampleAOCS.SelectionBorder);
    selector->CloseUp();
    popup->ClosePopup();
}

TEST_F(PopupTest, ColourFieldsDropTheStandardColours)
{
    ControlSlot *slot = nullptr;
    TOfficeColorSelector *selector = DropColourSelector(slot);
    ASSERT_NE(selector, nullptr);
    EXPECT_TRUE(selector->IsDroppedDown());
    EXPECT_TRUE(popup->IsOpen()) << "the drop-down does not close the editor";
    // A standard colour goes into the cell and the field's literal.
    int red = -1, more = -1;
    // Red is the first colour tool with value 255, 0, 0; the button tool tagged 999 only has to
    // exist.
    for (int i = 0; i < int(selector->Tools().size()); ++i) {
        const TColorTool &t = selector->Tools()[size_t(i)];
        if (t.Kind == TColorTool::tkColor && t.Value == QColor(255, 0, 0) && red < 0)
            red = i;
        if (t.Kind == TColorTool::tkButton && t.Tag == 999)
            more = i;
    }
    ASSERT_GE(red, 0);
    ASSERT_GE(more, 0);
    // Selecting red and closing up puts the colour into the slot's value, compared on its low 24
    // bits with MakeColor, and writes \#FF0000 on the field's button.
    selector->OnSelect(selector, red);
    selector->CloseUp();
    EXPECT_EQ(uint32_t(*static_cast<int32_t *>(slot->value)) & 0xFFFFFF, uint32_t(MakeColor(255, 0, 0)));
    EXPECT_EQ(static_cast<QPushButton *>(slot->control)->text().toStdString(), "\\#FF0000");
    popup->ClosePopup();
}
