// The macro and message lists on real views (offscreen): the command editor
// frame, the item list and the index field over a project's records, with
// the message boxes answered by a stand-in and files made here.
#include "command_editor/files/CommandTextFiles.h"
#include "command_editor/frame/EditFrame.h"
#include "command_reference/lists/MsgItems.h"
#include "foundation/Characters.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "ui/kit/EditFields.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/SpinEdit.h"
#include "ui/memo/SyntaxMemo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <QtTest/QTest>

namespace {

// Runs the event loop five times for up to 5 ms each, so that posted events and zero-interval
// timers queued by the last call are delivered before the next check.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Polls the predicate, pumping events and sleeping 1 ms between tries, for at most ms milliseconds
// (10 s by default). It returns a final call of the predicate, so a condition that turns true just
// as time runs out still counts.
bool WaitFor(const std::function<bool()> &pred, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return pred();
}

// A user who lets timers run whenever the program keeps itself alive.
class LivelyUser : public vylatest::AnsweringUserInteraction {
public:
    // Counts each call and runs the test's hook first. Only then, if lively is set, it pumps
    // events for up to 2 ms, so timers armed by the code under test can fire in the middle of a
    // long operation such as a rebuild.
    void KeepAlive() override
    {
        ++keepAlives;
        if (onKeepAlive)
            onKeepAlive();
        if (lively)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    // Off by default, so ordinary tests see no timer ticks from inside an operation.
    bool lively = false;
    // Called on each KeepAlive before events are pumped; StoreTimerNeverWritesIntoARebuild uses it
    // to inject edits and timer ticks during a rebuild.
    std::function<void()> onKeepAlive;
};

// The name is always converted with code page 1252; the codePage argument sets only the record's
// code page field. Data is left empty until the items are stored.
message_qkt52xx_t Record(const QString &name, const QString &text, int codePage = 1252)
{
    message_qkt52xx_t r;
    r.set_name(UnicodeToCodePage(name, 1252));
    r.set_code_page(uint16_t(codePage));
    r.text = text;
    return r;
}

class MsgItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixes the ANSI code page so that name conversion, and a stored code page of 0, both
        // resolve to 1252 in every test.
        SetAnsiCodePage(1252);
        // Points the frame's welcome file at a path in the temporary directory that no test
        // creates.
        TEditFrame::SetWelcomeFilePath(dir.filePath(QStringLiteral("none.vylp-cmd")));
        // Every question not answered by a queued entry in ui.answers gets Yes. A test refuses
        // once by pushing IDNO before the call.
        ui.defaultAnswer = IDYES;
    }
    void TearDown() override
    {
        // The items object is destroyed first because it was built on the frame and the list.
        items.reset();
        list.reset();
        frame.reset();
        // Clears the static welcome path and the InputHeld hook, so that later tests in the same
        // process start from defaults.
        TEditFrame::SetWelcomeFilePath(QString());
        TMsgItems::InputHeld() = nullptr;
    }
    // Replaces the whole set of views for one kind: 1 means messages and any other value means
    // macros. The records go into the matching eeprom vector, and startup sets the startup macro
    // (-1 means none). RebuildAndCheck then fills the list and the editor from those records.
    void Make(int kind, std::vector<message_qkt52xx_t> records = {}, int startup = -1)
    {
        items.reset();
        list.reset();
        frame.reset();
        (kind == 1 ? eeprom.messages : eeprom.macros) = std::move(records);
        eeprom.setup.set_startup_macro(startup);
        frame = std::make_unique<TEditFrame>();
        frame->resize(800, 600);
        frame->Setup(kind == 1 ? em_messages : em_macros);
        // Records the kind of file the items ask to save (7 for a save of all items, 6 for an
        // export), hands saveForm back through form, and returns savePath as the chosen file.
        frame->SaveDialog = [this](int kind, int &form) {
            savedKind = kind;
            form = saveForm;
            return savePath;
        };
        frame->OpenDialog = [this](int, int) { return openPath; };
        listPanel.resize(200, 400);
        // listPanel outlives each Make call, so its layout is created only once; Qt refuses a
        // second layout on a widget that already has one.
        if (!listPanel.layout())
            new QVBoxLayout(&listPanel);
        list = std::make_unique<TCommonAdvPolyMenu>(&listPanel, nullptr, kind == 1 ? 2 : 1);
        items = std::make_unique<TMsgItems>(kind, frame.get(), &listPanel, frame.get(), list.get(), &spin, eeprom,
                                            fields.get());
        // Reads projectOpen at call time, so a test can close and reopen the project between two
        // calls.
        items->IsProjectOpen = [this] { return projectOpen; };
        // Appends each reported selection, so tests can check the latest one with selected.back().
        items->OnItemSelected = [this](int n) { selected.push_back(n); };
        // For macros this step can report syntax errors through ui, as SyntaxReportForMacrosOnly
        // checks.
        items->RebuildAndCheck();
    }
    // Follows the kind of the current items, so it always names the vector the last Make filled.
    std::vector<message_qkt52xx_t> &Records() { return items->Kind() == 1 ? eeprom.messages : eeprom.macros; }
    // Five records named m0 to m4, each with a DT command carrying its own index. The distinct
    // names let tests find an item again after a move or a removal.
    std::vector<message_qkt52xx_t> Five()
    {
        std::vector<message_qkt52xx_t> r;
        for (int i = 0; i < 5; ++i)
            r.push_back(Record(QStringLiteral("m%1").arg(i), QStringLiteral("\\iDT%1\\0").arg(i)));
        return r;
    }
    // An open failure is recorded as a test failure, but the path is still returned and the write
    // goes nowhere.
    QString Write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Returns an empty array when the file cannot be opened, so a missing file fails the caller's
    // content checks instead of throwing.
    QByteArray Read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    LivelyUser ui;
    TDevice device;
    // Built from device, which is declared before it and so is initialised first; the second
    // argument is passed as true for every test.
    TEEProm eeprom{device, true};
    std::unique_ptr<TEditFrame> frame;
    QWidget listPanel;
    // One index field shared by every Make call; its enabled state and maximum follow the number
    // of records.
    TAdvOfficeSpinEdit spin;
    // Set by a test before Make: the field registry the index field joins.
    std::unique_ptr<TEditFields> fields;
    std::unique_ptr<TCommonAdvPolyMenu> list;
    // Declared after the frame, panel, spin and list, so it is destroyed before them even when
    // TearDown does not run.
    std::unique_ptr<TMsgItems> items;
    bool projectOpen = true;
    std::vector<int> selected;
    QString savePath, openPath;
    // 1 by default. The block-file test sets 2 to get the ANSI form of the saved file.
    int saveForm = 1;
    int savedKind = 0;
};

TEST_F(MsgItemsTest, CaptionsIndexFieldAndBusyNotice)
{
    // An empty macro list leaves the index field disabled with a maximum of 0.
    Make(0);
    EXPECT_EQ(listPanel.windowTitle(), QStringLiteral("Macro Items"));
    EXPECT_FALSE(spin.isEnabled());
    EXPECT_EQ(spin.MaxValue(), 0);
    items->AddItem();
    // The title counts the entries, and a single one is written as "Entry".
    EXPECT_EQ(listPanel.windowTitle(), QStringLiteral("Macro Items (1 Entry)"));
    items->AddItem();
    EXPECT_EQ(listPanel.windowTitle(), QStringLiteral("Macro Items (2 Entries)"));

    Make(0, Five());
    EXPECT_TRUE(spin.isEnabled());
    // The maximum is the count minus one: five records give 4.
    EXPECT_EQ(spin.MaxValue(), 4);
    struct Row {
        const char *typed;
        int value, item;
    } rows[] = {{"99", 4, 4}, {"2", 2, 2}, {"-3", 0, 0}};
    for (const Row &r : rows) {
        spin.SetText(QString::fromLatin1(r.typed));
        Settle();
        EXPECT_EQ(spin.Value(), r.value) << r.typed;
        EXPECT_EQ(list->GetSelectedIndex(), r.item) << r.typed;
        EXPECT_EQ(frame->CurrentItem(), r.item) << r.typed;
    }
    spin.SetText(QStringLiteral("3"));
    Settle();
    spin.SetText(QString());
    Settle();
    EXPECT_EQ(list->GetSelectedIndex(), 3); // an empty field shows nothing new
    // A rebuild that keeps the list keeps its selection, and the field
    // names it.
    items->RebuildAll(false, true);
    EXPECT_EQ(list->GetSelectedIndex(), 3);
    EXPECT_EQ(spin.Value(), 3);

    // The busy notice appears only for counts above 10000: 10000 returns false and 10001 returns
    // true. HideProcessing removes it so the next test starts without it.
    EXPECT_FALSE(items->ShowProcessing(10000));
    EXPECT_TRUE(items->ShowProcessing(10001));
    items->HideProcessing();
}

// In the program the index field belongs to the field registry: a number
// reaches the list on Enter or when the field is left, never while typed;
// a number the registry corrects is shown as well, so that the field and
// the list never disagree.
TEST_F(MsgItemsTest, TheIndexFieldInTheFieldRegistry)
{
    // Created before Make so that building the items registers the index field with this registry.
    fields = std::make_unique<TEditFields>();
    Make(0, Five());
    ASSERT_NE(fields->FindField(&spin), nullptr);
    QLineEdit *edit = spin.LineEdit();
    // Sends focus events straight to the line edit, so no shown window or real focus change is
    // needed.
    const auto focus = [&](QEvent::Type type) {
        QFocusEvent event(type, Qt::TabFocusReason);
        QCoreApplication::sendEvent(edit, &event);
        Settle();
    };
    // Enters the field once, so the registry treats it as the field being edited before the rows
    // start.
    focus(QEvent::FocusIn);
    enum Step { Type, Enter, Leave };
    struct Row {
        Step step;
        const char *text;
        int value, item;
        bool focusTimer;
    } rows[] = {
        {Type, "2", 2, 0, false},   // typed: the list waits
        {Enter, "", 2, 2, true},    // Enter hands it over and sends the focus on
        {Type, "99", 99, 2, false}, // out of range: nothing
        {Enter, "", 4, 4, false},   // corrected to the last item, which shows; the Enter is swallowed
        {Type, "-3", -3, 4, false},
        {Leave, "", 0, 0, false},   // leaving corrects it to the first
        {Type, "3", 3, 0, false},
        {Type, "", 0, 0, false},    // empty: nothing
        {Enter, "", 3, 3, false},   // the last valid number comes back and shows
        {Type, "1", 1, 3, false},
        {Leave, "", 1, 1, false},   // leaving hands a typed number over
    };
    int line = 0;
    for (const Row &r : rows) {
        ++line;
        // Stopped before each step, so isActive reflects only that step; only the first Enter is
        // expected to arm it.
        items->FocusTimer().stop();
        if (r.step == Type) {
            spin.SetText(QString::fromLatin1(r.text));
            Settle();
        } else if (r.step == Enter) {
            QTest::keyClick(edit, Qt::Key_Return);
            Settle();
        } else {
            // Leaves and re-enters the field, so that the next row types into a field that has
            // focus again.
            focus(QEvent::FocusOut);
            focus(QEvent::FocusIn);
        }
        // Rows with text check the raw, uncorrected text such as "99". Enter and Leave rows check
        // the corrected value. An empty Type row checks only the list and the frame.
        if (*r.text) {
            EXPECT_EQ(spin.Text(), QString::fromLatin1(r.text)) << line;
        } else if (r.step != Type) {
            EXPECT_EQ(spin.Value(), r.value) << line;
        }
        EXPECT_EQ(list->GetSelectedIndex(), r.item) << line;
        EXPECT_EQ(frame->CurrentItem(), r.item) << line;
        EXPECT_EQ(items->FocusTimer().isActive(), r.focusTimer) << line;
    }

    // The list fills the field itself without the registry handing the
    // number back.
    list->SelectItem(2, true);
    // The selection comes from the list, not from the field, yet the field and the frame both
    // follow it to item 2.
    Settle();
    EXPECT_EQ(spin.Value(), 2);
    EXPECT_EQ(frame->CurrentItem(), 2);

    // Gone before the registry: the registry hands the field handlers back
    // that lead nowhere.
    items.reset();
    fields.reset();
    spin.SetText(QStringLiteral("4"));
    QTest::keyClick(edit, Qt::Key_Return);
    focus(QEvent::FocusOut);
    SUCCEED();
}

TEST_F(MsgItemsTest, RebuildRepairsNamesAndMarksTheStartupMacro)
{
    std::vector<message_qkt52xx_t> records = Five();
    // Each CR LF pair becomes one space, while each lone CR becomes its own space, so "A\r\rB"
    // gets two.
    records[0].set_name(QByteArray("A\r\nB"));
    records[1].set_name(QByteArray("A\r\rB"));
    records[2].set_name(QByteArray("a\"b"));
    records[3].set_name(QByteArray(31, 'x'));
    // An empty name stays empty in the record and is shown as "(No Name)" in the list.
    records[4].set_name(QByteArray());
    // The startup macro is item 2, whose name contains a quote that the rebuild turns into a
    // space.
    Make(0, records, 2);
    EXPECT_EQ(Records()[0].name(), QByteArray("A B"));
    EXPECT_EQ(Records()[1].name(), QByteArray("A  B"));
    EXPECT_EQ(Records()[2].name(), QByteArray("a b"));
    EXPECT_EQ(list->GetItemCaption(2), QStringLiteral("a b"));
    EXPECT_EQ(list->GetItemCaption(4), QStringLiteral("(No Name)"));
    // The empty-named fifth item still gets a header, with an empty quoted name and its code page.
    EXPECT_TRUE(frame->EntryAM()->Text().contains(QStringLiteral("#macro_start(4, \"\", 1252)")));
    // Repairing names during a rebuild does not mark the project as modified.
    EXPECT_FALSE(eeprom.modified);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list->GetItem(i)->CaptionColor == QColor(Qt::red), i == 2) << i;
    // No startup macro (-1) and an index past the five items (7) both leave every caption
    // uncoloured.
    for (int startup : {-1, 7}) {
        Make(0, Five(), startup);
        for (int i = 0; i < 5; ++i)
            EXPECT_NE(list->GetItem(i)->CaptionColor, QColor(Qt::red)) << startup;
    }
    // The rebuild ends by reporting item 0 as selected.
    EXPECT_EQ(selected.back(), 0);
}

TEST_F(MsgItemsTest, SyntaxReportForMacrosOnly)
{
    // "ZZ" is not a known command, so this macro text cannot be checked.
    std::vector<message_qkt52xx_t> bad{Record(QStringLiteral("bad"), QStringLiteral("\\iZZ"))};
    ui.texts.clear();
    Make(0, bad);
    const QStringList reports = ui.texts.filter(QStringLiteral("Syntax errors found"));
    ASSERT_EQ(reports.size(), 1);
    // The report is shown under the key ShowProjectSyntaxErrors.
    EXPECT_EQ(ui.keys.last(), QStringLiteral("ShowProjectSyntaxErrors"));
    ui.texts.clear();
    // The same bad text in a message list is not reported at all.
    Make(1, bad);
    EXPECT_TRUE(ui.texts.filter(QStringLiteral("Syntax errors found")).isEmpty()) << ui.texts.join(QLatin1Char('|')).toStdString();
    ui.texts.clear();
    Make(0, Five());
    EXPECT_TRUE(ui.texts.filter(QStringLiteral("Syntax errors found")).isEmpty());
}

TEST_F(MsgItemsTest, StoringAndClearing)
{
    Make(0, {Record(QStringLiteral("a"), QStringLiteral("\\iAB")), Record(QStringLiteral("b"), QString())});
    Records()[0].data = {9, 9};
    // With the project closed, storing leaves the compiled bytes untouched.
    projectOpen = false;
    items->StoreAllItems();
    EXPECT_EQ(Records()[0].data, (byte_v_t{9, 9}));
    projectOpen = true;
    // With it open, each text is compiled into its data: "\iAB" becomes 0xAA 'A' 'B', and an empty
    // text gives empty data.
    items->StoreAllItems();
    EXPECT_EQ(Records()[0].data, (byte_v_t{0xAA, 'A', 'B'}));
    EXPECT_TRUE(Records()[1].data.empty());
    // ClearAll empties the list and the editor but leaves the records themselves in place.
    items->ClearAll();
    EXPECT_EQ(Records().size(), 2u);
    EXPECT_EQ(Records()[0].text, QStringLiteral("\\iAB"));
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_TRUE(frame->Items().empty());
}

// An edit arms the store timer; a project opened before it runs, with a
// rebuild that lets timers fire, keeps the new project's records.
TEST_F(MsgItemsTest, StoreTimerNeverWritesIntoARebuild)
{
    Make(0, Five());
    // Makes the store timer fire after 1 ms.
    items->StoreInterval = 1;
    // Puts the caret at the start of item 1's body, so the typed q becomes an edit of that item.
    frame->EntryAM()->SetCaretPos(frame->GetItemBodyStart(1));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    QApplication::sendEvent(frame->EntryAM(), &press);
    Settle();
    // Either the edit has armed the store timer, or the timer has already fired and stored the q.
    ASSERT_TRUE(items->StoreTimer().isActive() || Records()[1].text.startsWith(QLatin1Char('q')));
    // The other project: three items whose records must come out unchanged.
    std::vector<message_qkt52xx_t> next{Record(QStringLiteral("x"), QStringLiteral("one")),
                                        Record(QStringLiteral("y"), QStringLiteral("two")),
                                        Record(QStringLiteral("z"), QStringLiteral("three"))};
    // The data does not match the texts, so any store over these records would visibly change it.
    for (message_qkt52xx_t &r : next)
        r.data = {1, 2, 3};
    const std::vector<message_qkt52xx_t> expected = next;
    // Rearmed so that it would fire during the rebuild if it still pointed at the old edit.
    items->StoreTimer().start(1);
    // KeepAlive now pumps events, so the armed timer gets its chance to run inside
    // RebuildAndCheck.
    ui.lively = true;
    // Replaces the records and clears the views, as opening another project does.
    eeprom.macros = next;
    items->ClearAll();
    // A late edit notification arrives in the middle of it (the editor
    // posts them), and the timer that was already armed ticks meanwhile.
    int armed = 0;
    // The first three KeepAlive calls inject an edit notification and a direct timer tick; armed
    // counts every call.
    ui.onKeepAlive = [&] {
        if (armed++ < 3) {
            items->EditorTextChanged();
            items->StoreTimerTick();
        }
    };
    items->RebuildAndCheck();
    ui.onKeepAlive = nullptr;
    ui.lively = false;
    // Proves the hook ran at least once, since without it the test would check nothing.
    EXPECT_GT(armed, 0);
    // Lets any timer still pending fire after the rebuild, before the records are compared.
    Settle();
    ASSERT_EQ(eeprom.macros.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(eeprom.macros[i].text, expected[i].text) << i;
        EXPECT_EQ(eeprom.macros[i].data, expected[i].data) << i;
    }
}

TEST_F(MsgItemsTest, MovesKeepStartupCaretAndCollapsedBlocks)
{
    struct Row {
        int startup, from, to, expected;
    } rows[] = {{0, 0, 3, 3}, {1, 3, 0, 2}, {2, 0, 4, 1}, {2, 4, 2, 3}, {-1, 1, 2, -1}};
    for (const Row &r : rows) {
        Make(0, Five(), r.startup);
        // Collapses item 1 and puts the caret 2 characters into item 2, so that both can be
        // followed through the move.
        frame->SetItemCollapsed(1, true, false);
        frame->ScrollToItem(2, 2);
        Settle();
        // As the list reports a drag: the entry has moved already.
        bool allow = true;
        items->ApplyMove(r.from, r.to, allow);
        EXPECT_TRUE(allow);
        EXPECT_EQ(eeprom.setup.startup_macro(), r.expected) << r.from << "->" << r.to;
        // Each block carries its record's text, renumbered.
        for (int n = 0; n < 5; ++n)
            EXPECT_EQ(frame->GetItemText(n), Records()[size_t(n)].text);
        const auto names = [&] {
            QStringList out;
            for (const auto &rec : Records())
                out << QString::fromLatin1(rec.name());
            return out;
        }();
        const std::vector<uint8_t> states = frame->GetCollapsedStates();
        // The collapsed flag stays with m1 wherever m1 ended up.
        EXPECT_EQ(states[size_t(names.indexOf(QStringLiteral("m1")))], 1);
        int item = -1, offset = -1;
        frame->GetCaretItemPosition(item, offset);
        // The caret stays in m2 at the same offset, and the reported selection is that item.
        EXPECT_EQ(item, names.indexOf(QStringLiteral("m2")));
        EXPECT_EQ(offset, 2);
        EXPECT_EQ(selected.back(), item);
    }
    // An edit made just before moves with its item; a refusal moves nothing.
    Make(0, Five());
    frame->EntryAM()->SetCaretPos(frame->GetItemBodyStart(0));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    QApplication::sendEvent(frame->EntryAM(), &press);
    Settle();
    list->SelectItem(0, false);
    // The pending q edit is stored before the move, so the record now at 2 (formerly item 0)
    // carries it.
    items->MoveItem(0, 2);
    EXPECT_EQ(Records()[2].text, QStringLiteral("q\\iDT0\\0"));
    // Clears the modified flag and queues a No for the question that the next move asks.
    eeprom.SetModified(false);
    ui.answers.push_back(IDNO);
    bool allow = true;
    items->ApplyMove(0, 1, allow);
    // The refused move reports false back to the list, and the records and the modified flag stay
    // as they were.
    EXPECT_FALSE(allow);
    EXPECT_EQ(Records()[2].text, QStringLiteral("q\\iDT0\\0"));
    EXPECT_FALSE(eeprom.modified);
}

TEST_F(MsgItemsTest, RemovalKeepsTheStartupMacro)
{
    struct Row {
        int startup, removed, expected, selectedAfter;
    } rows[] = {{2, 2, -1, 1}, {2, 0, 1, 0}, {2, 4, 2, 3}, {-1, 3, -1, 2}};
    for (const Row &r : rows) {
        Make(0, Five(), r.startup);
        list->SelectItem(r.removed, false);
        items->RemoveItem();
        EXPECT_EQ(eeprom.setup.startup_macro(), r.expected) << r.removed;
        EXPECT_EQ(Records().size(), 4u);
        EXPECT_EQ(list->GetSelectedIndex(), r.selectedAfter) << r.removed;
        EXPECT_EQ(frame->Items().size(), 4u);
        if (r.expected >= 0) {
            // The red caption moves with the startup index.
            EXPECT_EQ(list->GetItem(r.expected)->CaptionColor, QColor(Qt::red));
        }
    }
    // Tagged items: the question is always asked; No changes nothing.
    Make(0, Five());
    // With items 1 and 3 tagged, a removal works on the tagged items rather than on the selection.
    list->TagMode = true;
    list->SetTag(1, true);
    list->SetTag(3, true);
    ui.texts.clear();
    ui.answers.push_back(IDNO);
    items->RemoveItem();
    // Exactly one question is asked; answered No, all five records stay.
    EXPECT_EQ(ui.texts.size(), 1);
    EXPECT_EQ(Records().size(), 5u);
    // The default Yes removes both tagged items, leaving m0, m2 and m4.
    items->RemoveItem();
    EXPECT_EQ(Records().size(), 3u);
    EXPECT_EQ(QString::fromLatin1(Records()[1].name()), QStringLiteral("m2"));
}

TEST_F(MsgItemsTest, NamesStartupAndTextEnumeration)
{
    Make(0, {Record(QStringLiteral("a"), QStringLiteral("\\iDTx\\0")), Record(QStringLiteral("b"), QString()),
             Record(QStringLiteral("c"), QStringLiteral("\\iDTy\\0"))});
    // Renaming an item to the name it already has does not set the modified flag.
    eeprom.SetModified(false);
    items->RenameItem(0, QStringLiteral("a"));
    EXPECT_FALSE(eeprom.modified);
    // The quote becomes a space in the record, in the frame's item and in the editor header alike.
    items->RenameItem(0, QStringLiteral("q\"r"));
    EXPECT_TRUE(eeprom.modified);
    EXPECT_EQ(Records()[0].name(), QByteArray("q r"));
    EXPECT_EQ(frame->Items()[0].Name, QStringLiteral("q r"));
    EXPECT_TRUE(frame->EntryAM()->Text().startsWith(QStringLiteral("#macro_start(0, \"q r\", 1252)")));
    items->RenameItem(1, QString());
    EXPECT_EQ(list->GetItemCaption(1), QStringLiteral("(No Name)"));
    EXPECT_EQ(items->GetItemName(0), QStringLiteral("q r"));
    // An index past the last item gives an empty name.
    EXPECT_EQ(items->GetItemName(3), QString());

    // Index 3 is past the three items, so the startup macro stays at -1.
    items->SetStartupMacro(3);
    EXPECT_EQ(items->GetStartupMacro(), -1);
    items->SetStartupMacro(1);
    EXPECT_EQ(items->GetStartupMacro(), 1);

    int index = -1;
    // true starts from the first item. The calls yield the texts x and y from the DT commands,
    // while item 1, whose text is empty, is passed over. After the last item the result is empty.
    EXPECT_EQ(items->GetNextItemText(true, index), QStringLiteral("x"));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(items->GetNextItemText(false, index), QStringLiteral("y"));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(items->GetNextItemText(false, index), QString());

    list->SelectItem(2, false);
    EXPECT_EQ(items->GetSelectedCodePage(), 1252);
    // Changing the selected item's code page updates both the record and the editor's header for
    // that item.
    items->SetSelectedCodePage(65001);
    EXPECT_EQ(Records()[2].code_page(), 65001);
    EXPECT_EQ(frame->GetItemCodePage(2), 65001);

    // A message list has no startup macro: setting one leaves both the reported index and the
    // eeprom setting at -1.
    Make(1, {Record(QStringLiteral("m"), QStringLiteral("t"))});
    items->SetStartupMacro(0);
    EXPECT_EQ(items->GetStartupMacro(), -1);
    EXPECT_EQ(eeprom.setup.startup_macro(), -1);
}

TEST_F(MsgItemsTest, FocusGoesToTheEditorOnceNothingIsHeld)
{
    Make(0, Five());
    // Focus checks need a real window that is shown and active.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    frame->setParent(&window);
    layout->addWidget(frame.get());
    spin.setParent(&window);
    layout->addWidget(&spin);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Makes the focus timer tick every 1 ms.
    items->FocusInterval = 1;
    bool held = true;
    // While the hook returns true, the focus timer keeps waiting instead of moving the focus.
    TMsgItems::InputHeld() = [&held] { return held; };
    spin.LineEdit()->setFocus();
    // Character 13 (Enter) in the index field arms the focus timer.
    items->IndexKeyPress(QChar(13));
    // Held past ten ticks: the focus stays.
    ASSERT_TRUE(WaitFor([&] { return !items->FocusTimer().isActive(); }));
    EXPECT_FALSE(frame->EntryAM()->hasFocus());
    // Re-arms the timer and then releases the hold, so the next tick moves the focus to the
    // editor.
    items->IndexKeyPress(QChar(13));
    held = false;
    ASSERT_TRUE(WaitFor([&] { return !items->FocusTimer().isActive(); }));
    EXPECT_TRUE(frame->EntryAM()->hasFocus());
    // The frame and spin are owned by the fixture, so they are detached before the window is
    // destroyed, which would otherwise delete them as its children.
    frame->setParent(nullptr);
    spin.setParent(nullptr);
}

TEST_F(MsgItemsTest, BlockFilesRoundTripAndRefusals)
{
    // Record 0 uses code page 0 and a text with é and a katakana character; record 1 has an empty
    // name and page 65001; record 2 uses page 932.
    std::vector<message_qkt52xx_t> records{Record(QStringLiteral("Init"), QStringLiteral("\\iT\"\u00E9\u30AA\"\r\n  x  "), 0),
                                           Record(QString(), QString(), 65001),
                                           Record(QStringLiteral("last"), QStringLiteral("a\r\n"), 932)};
    Make(0, records, 1);
    savePath = dir.filePath(QStringLiteral("all.txt"));
    items->SaveAsText();
    // Form 1 writes UTF-16 little-endian, starting with the FF FE byte-order mark.
    EXPECT_EQ(savedKind, 7);
    ASSERT_TRUE(Read(savePath).startsWith("\xFF\xFE"));
    // Loaded back: names, numbers, code pages (0 as the ANSI number), texts.
    eeprom.macros.clear();
    // Empties the list and the editor to match the cleared records before the file is loaded.
    items->RebuildAll(true, true);
    items->LoadFromFile(savePath);
    ASSERT_EQ(Records().size(), 3u);
    EXPECT_EQ(Records()[0].name(), QByteArray("Init"));
    // Code page 0 comes back as 1252, the ANSI code page set in SetUp.
    EXPECT_EQ(Records()[0].code_page(), 1252);
    EXPECT_EQ(Records()[0].text, records[0].text);
    EXPECT_EQ(Records()[1].code_page(), 65001);
    EXPECT_EQ(Records()[2].text, QStringLiteral("a\r\n"));
    EXPECT_EQ(Records()[2].code_page(), 932);
    EXPECT_FALSE(Records()[0].data.empty()); // stored after the rebuild
    // The load leaves the startup index as it was, as LoadKeepsTheStartupIndex also shows.
    EXPECT_EQ(eeprom.setup.startup_macro(), 1);
    EXPECT_TRUE(eeprom.modified);
    // ANSI: what the page lacks becomes "?".
    saveForm = 2;
    savePath = dir.filePath(QStringLiteral("ansi.txt"));
    items->SaveAsText();
    items->LoadFromFile(savePath);
    // é exists in code page 1252, but the katakana character does not and is written as "?".
    EXPECT_EQ(Records()[0].text, QStringLiteral("\\iT\"\u00E9?\"\r\n  x  "));

    // Refusals leave project, list and editor as they were.
    const std::vector<message_qkt52xx_t> before = Records();
    const QString text = frame->EntryAM()->Text();
    struct Bad {
        const char *file;
        QByteArray bytes;
        QString message;
    } bad[] = {
        {"page.txt", "#macro_start(0, \"a\", 70000)\r\n#macro_end\r\n",
         QStringLiteral("Unable to load file\fError on line #1:\n\nFound invalid code page.")},
        {"page2.txt", "#macro_start(0, \"a\", 12345)\r\n#macro_end\r\n",
         QStringLiteral("Unable to load file\fError on line #1:\n\nFound invalid code page.")},
        {"open.txt", "\r\n#macro_start(0, \"a\")\r\nx\r\n", QStringLiteral("Unable to load file\fMissing terminating '#macro_end'")},
        {"msg.txt", "#message_start(0, \"a\", 1252)\r\n#message_end\r\n",
         QStringLiteral("Unable to load file\fError on line #1:\n\nExpecting '#macro_start(...)', found '#message_sta...'")},
    };
    for (const Bad &b : bad) {
        ui.texts.clear();
        items->LoadFromFile(Write(QString::fromLatin1(b.file), b.bytes));
        ASSERT_FALSE(ui.texts.isEmpty()) << b.file;
        EXPECT_EQ(ui.texts.last(), b.message) << b.file;
        EXPECT_EQ(Records(), before) << b.file;
        EXPECT_EQ(frame->EntryAM()->Text(), text) << b.file;
        EXPECT_EQ(list->GetCount(), 3);
    }
    // A file larger than any flash is refused before it is read.
    {
        const QString big = dir.filePath(QStringLiteral("big.txt"));
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // resize makes the file one byte larger than TEEProm::MaxFlashSize without writing its
        // contents.
        ASSERT_TRUE(f.resize(qint64(TEEProm::MaxFlashSize) + 1));
        f.close();
        for (int i = 0; i < 2; ++i) {
            ui.texts.clear();
            if (i == 0)
                items->LoadFromFile(big);
            else
                items->ImportTextFile({big});
            ASSERT_EQ(ui.texts.size(), 1);
            EXPECT_TRUE(ui.texts[0].startsWith(QStringLiteral("Unable to load file\fFile is too large.\n\nFile name: ")));
            EXPECT_EQ(Records(), before);
        }
    }
    // No keeps everything; Yes with an empty file empties the list.
    const QString empty = Write(QStringLiteral("empty.txt"), QByteArray());
    // Loading replaces everything, so it asks first: the queued No keeps the records, and the next
    // call gets the default Yes.
    ui.answers.push_back(IDNO);
    items->LoadFromFile(empty);
    EXPECT_EQ(Records(), before);
    items->LoadFromFile(empty);
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(list->GetCount(), 0);
}

// Names that look like placeholders ("%1" ... "%4") go through a block
// file, the editor's headers and a second save unchanged.
TEST_F(MsgItemsTest, NamesWithPlaceholdersSurviveLoadSaveLoad)
{
    // Names holding "%" sequences that a chain of QString::arg calls would substitute, plus a
    // trailing lone "%".
    const QStringList names{QStringLiteral("a%1"), QStringLiteral("%4%3%2%1"), QStringLiteral("%2 %%1"),
                            QStringLiteral("100%")};
    for (int kind : {0, 1}) {
        // The same check runs for macro files and for message files, each with its own block
        // keywords.
        const QString word = kind == 1 ? QStringLiteral("message") : QStringLiteral("macro");
        QString file;
        for (int i = 0; i < names.size(); ++i)
            file += QStringLiteral("#%1_start(%2, \"%3\", %4)\r\n\\iDT%2\\0\r\n#%1_end\r\n")
                        .arg(word, QString::number(i), names[i], i % 2 ? QStringLiteral("1251") : QStringLiteral("1252"));
        Make(kind);
        ui.texts.clear();
        items->LoadFromFile(Write(QStringLiteral("names%1.txt").arg(kind), file.toUtf8()));
        ASSERT_FALSE(ui.texts.join(u'|').contains(QStringLiteral("Unable to load"))) << ui.texts.join(u'|').toStdString();
        ASSERT_EQ(Records().size(), size_t(names.size()));
        // The editor headers show each name literally, with no substitution.
        for (int i = 0; i < names.size(); ++i)
            EXPECT_TRUE(frame->EntryAM()->Text().contains(
                QStringLiteral("#%1_start(%2, \"%3\", %4)").arg(word, QString::number(i), names[i],
                                                                 i % 2 ? QStringLiteral("1251") : QStringLiteral("1252"))))
                << names[i].toStdString();

        savePath = dir.filePath(QStringLiteral("saved%1.txt").arg(kind));
        items->SaveAsText();
        // Clears the records and the views, then loads the file just saved, so that only the saved
        // file can supply the names, code pages and texts.
        Records().clear();
        items->RebuildAll(true, true);
        ui.texts.clear();
        items->LoadFromFile(savePath);
        EXPECT_FALSE(ui.texts.join(u'|').contains(QStringLiteral("Unable to load"))) << ui.texts.join(u'|').toStdString();
        ASSERT_EQ(Records().size(), size_t(names.size()));
        for (int i = 0; i < names.size(); ++i) {
            EXPECT_EQ(ItemNameText(Records()[size_t(i)]), names[i]);
            EXPECT_EQ(Records()[size_t(i)].code_page(), i % 2 ? 1251 : 1252);
            EXPECT_EQ(Records()[size_t(i)].text, QStringLiteral("\\iDT%1\\0").arg(i));
        }
    }
}

TEST_F(MsgItemsTest, LoadKeepsTheStartupIndex)
{
    // The startup macro is 4, and the load brings only three items.
    Make(0, Five(), 4);
    QByteArray three;
    for (int i = 0; i < 3; ++i)
        three += QStringLiteral("#macro_start(%1, \"n\", 1252)\r\nx\r\n#macro_end\r\n").arg(i).toLatin1();
    items->LoadFromFile(Write(QStringLiteral("three.txt"), three));
    EXPECT_EQ(Records().size(), 3u);
    // The index stays at 4 even though no such item now exists, so no caption is red.
    EXPECT_EQ(eeprom.setup.startup_macro(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(list->GetItem(i)->CaptionColor, QColor(Qt::red));
}

TEST_F(MsgItemsTest, ImportAndExport)
{
    Make(0, {Record(QStringLiteral("a"), QStringLiteral("x"))});
    struct Refused {
        const char *file;
        QByteArray bytes;
    } refused[] = {{"block.txt", "#macro_start(0, \"a\", 1252)\r\n#macro_end\r\n"},
                   {"rich.txt", "{\\rtf1 x}\r\n"},
                   {"page.txt", "<!DOCTYPE html>\r\n"}};
    for (const Refused &r : refused) {
        ui.texts.clear();
        items->ImportTextFile({Write(QString::fromLatin1(r.file), r.bytes)});
        EXPECT_EQ(ui.texts.size(), 1) << r.file;
        EXPECT_EQ(Records().size(), 1u) << r.file;
    }
    // An empty file imports as one item with empty text.
    items->ImportTextFile({Write(QStringLiteral("empty.txt"), QByteArray())});
    ASSERT_EQ(Records().size(), 2u);
    EXPECT_EQ(Records()[1].text, QString());
    // The 14 bytes are a UTF-16LE byte-order mark followed by "a\r\nb\r\n"; the import drops the
    // final line break.
    items->ImportTextFile({Write(QStringLiteral("lines.txt"), QByteArray("\xFF\xFE" "a\0\r\0\n\0b\0\r\0\n\0", 14))});
    ASSERT_EQ(Records().size(), 3u);
    EXPECT_EQ(Records()[2].text, QStringLiteral("a\r\nb"));
    // The new item's number is its position in the list, 2.
    EXPECT_EQ(Records()[2].item_number(), 2);
    EXPECT_EQ(list->GetItemCaption(2), QStringLiteral("(No Name)"));
    EXPECT_EQ(frame->GetItemText(2), QStringLiteral("a\r\nb"));

    // Exported: imports, but does not load.
    list->SelectItem(2, false);
    savePath = dir.filePath(QStringLiteral("one.txt"));
    items->ExportSelected();
    EXPECT_EQ(savedKind, 6);
    items->ImportTextFile({savePath});
    EXPECT_EQ(Records().size(), 4u);
    EXPECT_EQ(Records()[3].text, QStringLiteral("a\r\nb"));
    ui.texts.clear();
    // The exported file is refused by LoadFromFile, so the count stays at 4.
    items->LoadFromFile(savePath);
    EXPECT_EQ(Records().size(), 4u);

    // A body line with a block keyword: asked first; No writes nothing.
    frame->EntryAM()->SetCaretPos(frame->GetItemBodyStart(0));
    // Puts a #macro_end line at the start of item 0's body and stores it, so that a saved file
    // would end that block early.
    frame->InsertHintText(QStringLiteral("#macro_end\r\n"));
    list->SelectItem(0, false);
    items->StoreAllItems();
    savePath = dir.filePath(QStringLiteral("never.txt"));
    ui.texts.clear();
    ui.answers.push_back(IDNO);
    items->SaveAsText();
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_TRUE(ui.texts[0].startsWith(QStringLiteral("Unable to load the file again\fThe text of macro #0 has a line "
                                                       "starting with '#macro_end'.")));
    // Answered No, the save writes no file.
    EXPECT_FALSE(QFile::exists(savePath));
    // An export asks only for the start keywords.
    ui.texts.clear();
    // Only item 0 is exported (it is still selected) and, with no start keyword in its body, the
    // file is written without a question.
    items->ExportSelected();
    EXPECT_TRUE(ui.texts.isEmpty());
    EXPECT_TRUE(QFile::exists(savePath));
}

} // namespace
