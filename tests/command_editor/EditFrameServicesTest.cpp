// The command editor's services on offscreen frames: the syntax check with
// its summary and next-error walk, the command hook at the ends of item
// blocks, case and marker commands, bookmarks and their menus, and find and
// replace through the program's real find window.
#include "command_editor/frame/EditFrame.h"
#include "command_editor/hints/CmdModeForm.h"
#include "command_editor/schemes/Scheme.h"
#include "command_editor/services/HexLayout.h"
#include "foundation/MyRegistry.h"
#include "mainwindow/dialogs/TextFindLink.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/WaitUntil.h"
#include "ui/kit/GlowButton.h"
#include "ui/memo/SyntaxMemo.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <vector>

namespace {

// The limit grows with the machine's load, as every wait of the tests.
bool WaitFor(const std::function<bool()> &pred, int ms = 10000) { return vylatest::WaitUntil(pred, ms); }

void Pump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

struct Block {
    QString name;
    QString body;
};

class ServicesTest : public ::testing::Test {
protected:
    // Starts each test from empty settings: the remembered last command file is deleted and the
    // command, macro, template and option sections are emptied, so nothing stored by an earlier
    // run reaches the frame.
    void SetUp() override
    {
        QFile::remove(TMyRegistry::SettingsFolder() + QStringLiteral("LastCommand.txt"));
        for (const char *s : {"EditFrameCommands", "EditFrameMacros", "EditFrameTemplates", "ProgramOptions"})
            TMyRegistry().ReplaceSection(QString::fromLatin1(s), {});
        // The welcome file is pointed into the fresh temporary folder, where the shown code
        // creates no file; TearDown puts the empty path back so later fixtures do not see this
        // folder.
        TEditFrame::SetWelcomeFilePath(dir.filePath(QStringLiteral("none.vylp-cmd")));
    }
    void TearDown() override { TEditFrame::SetWelcomeFilePath(QString()); }

    // Builds a frame of the given page kind and records every status text it reports as a (kind,
    // text) pair in status. The callback holds this fixture, so the frame must be destroyed before
    // the fixture, which the unique_ptr within each test ensures.
    std::unique_ptr<TEditFrame> Make(int kind)
    {
        auto f = std::make_unique<TEditFrame>();
        f->resize(800, 600);
        f->Setup(kind);
        f->OnStatusText = [this](int kind, const QString &text) { status.push_back({kind, text}); };
        return f;
    }

    // Item blocks as the item lists write them; protect: read-only header
    // and end ranges.
    void MakeItems(TEditFrame *f, const std::vector<Block> &blocks, bool protect = false)
    {
        // Lays out the blocks one after another, each as a header line, its body and an end line,
        // then registers one TItemData per block whose block range covers header to next header.
        TSyntaxMemo *m = f->EntryAM();
        QString text;
        std::vector<int> starts, bodyStarts;
        for (size_t i = 0; i < blocks.size(); ++i) {
            // Each block's start offset is taken before its header is appended, and its body start
            // after it. For block 0 named "a" the body starts right after the header line and its
            // CR LF.
            starts.push_back(int(text.size()));
            text += QStringLiteral("#macro_start(%1, \"%2\", 1252)\r\n").arg(i).arg(blocks[i].name);
            bodyStarts.push_back(int(text.size()));
            text += blocks[i].body + QStringLiteral("\r\n#macro_end\r\n");
        }
        // The text is set before any range is added, because the user ranges are offsets into this
        // text.
        m->SetText(text);
        // Adds the total length as a final start, so starts[i + 1] is the end of block i for the
        // last block too.
        starts.push_back(int(text.size()));
        for (size_t i = 0; i < blocks.size(); ++i) {
            TItemData item;
            item.Name = blocks[i].name;
            item.CodePage = 1252;
            // Each block range is tagged 1000 plus the item index, which keeps the tags of
            // different items apart.
            item.BlockRange = m->AddUserRange({starts[i], starts[i + 1], 1000 + int(i), FindUserStyle(QStringLiteral("MacroStyle"))});
            // BodyOffset is relative to the block's own start, so it equals the header line's
            // length.
            item.BodyOffset = bodyStarts[i] - starts[i];
            item.BodyEndOffset = -15;
            f->Items().push_back(item);
        }
        // Runs only after every item is in Items(), since GetItemBodyEnd reads the item's stored
        // offsets.
        if (protect) {
            for (size_t i = 0; i < blocks.size(); ++i) {
                const int bodyEnd = f->GetItemBodyEnd(int(i));
                // Tag 2 covers the header line up to the body start; tag 3 covers the end line
                // through to the next block's start.
                m->AddUserRange({starts[i], bodyStarts[i], 2, FindUserStyle(QStringLiteral("MacroStartStyle"))});
                m->AddUserRange({bodyEnd + 2, starts[i + 1], 3, FindUserStyle(QStringLiteral("MacroEndStyle"))});
            }
        }
    }

    // Collects the entry's user ranges with one tag, sorted by start and then end, so expectations
    // do not depend on the order in which the frame added them.
    static std::vector<std::pair<int, int>> Ranges(TEditFrame *f, int tag)
    {
        std::vector<std::pair<int, int>> out;
        for (const TUserRange &r : f->EntryAM()->UserRanges()) {
            if (r.tag == tag)
                out.push_back({r.start, r.end});
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Removed with the fixture; the welcome path points into it.
    QTemporaryDir dir;
    // Answers any message the frame shows and keeps its text in ui.texts, which the find tests
    // read.
    vylatest::AnsweringUserInteraction ui;
    // Filled by the OnStatusText callback set in Make, in the order the frame reports.
    std::vector<std::pair<int, QString>> status;
};

using Marks = std::vector<std::pair<int, int>>;

} // namespace

// ------------------------------------------------------------ syntax check

TEST_F(ServicesTest, AnUnknownCommandIsMarkedAndSummarisedLater)
{
    // Activates the frame and stops its change timer, so only the explicit CheckSyntax calls below
    // mark anything.
    auto f = Make(em_commands);
    f->Activate();
    f->ChangeTimer().stop();
    status.clear();
    // Sets the entry text to an unknown command of four characters.
    f->EntryAM()->SetText(QStringLiteral("\\iZZ"));
    f->CheckSyntax(-1, true, true);
    // Tag 1 holds the syntax error marks; the mark covers the whole command, offsets 0 to 4 with
    // the end exclusive.
    EXPECT_EQ(Ranges(f.get(), 1), Marks({{0, 4}}));
    EXPECT_EQ(f->SyntaxErrorCount(), 1);
    EXPECT_TRUE(f->SyntaxErrorButton()->isEnabled());
    // The summary comes from the message timer, not at once.
    EXPECT_TRUE(status.empty());
    EXPECT_TRUE(f->SyntaxErrorMsgTimer().isActive());
    // The wait returns once the message timer has fired and reported the summary with status kind
    // 1.
    ASSERT_TRUE(WaitFor([&] { return !status.empty(); }));
    EXPECT_EQ(status.back(), std::make_pair(1, QStringLiteral("Found 1 syntax error")));

    // Fixing it clears the status at once.
    status.clear();
    // Sets a known command, so the check below finds no error.
    f->EntryAM()->SetText(QStringLiteral("\\iDE"));
    // With no error left, the frame reports kind 0 with an empty text straight away, without
    // waiting for the timer, and disables the error button.
    f->CheckSyntax(-1, true, true);
    EXPECT_TRUE(Ranges(f.get(), 1).empty());
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status.back(), std::make_pair(0, QString()));
    EXPECT_FALSE(f->SyntaxErrorButton()->isEnabled());

    // "SW" with a count of 0 is a complete command.
    f->EntryAM()->SetText(QStringLiteral("\\iSW\\1\\D0"));
    // The device page passes -1 as the item; the command with its count of zero yields no error.
    f->CheckSyntax(-1, true, true);
    EXPECT_EQ(f->SyntaxErrorCount(), 0);
}

TEST_F(ServicesTest, MarksLeaveCommentsAndLineBreaksOut)
{
    auto f = Make(em_commands);
    // The comment and the following line break are not part of the mark, which ends at offset 4.
    f->EntryAM()->SetText(QStringLiteral("\\iZZ{comment}\r\n\\iDE"));
    f->CheckSyntax(-1, false, true);
    EXPECT_EQ(Ranges(f.get(), 1), Marks({{0, 4}}));

    // One command over two lines: two ranges, no line break marked.
    f->EntryAM()->SetText(QStringLiteral("\\iZZ\\d1\r\n\\d2"));
    f->CheckSyntax(-1, false, true);
    EXPECT_EQ(Ranges(f.get(), 1), Marks({{0, 7}, {9, 12}}));
}

TEST_F(ServicesTest, CodePageRunsAreMarkedButNotCounted)
{
    // "\iDT" fills offsets 0 to 3, so the letter outside the code page sits at offset 4.
    const QString greek = QStringLiteral("\\iDT\u03A9x\\x00");
    auto f = Make(em_commands);
    f->SetEntryCodePage(1252);
    f->EntryAM()->SetText(greek);
    // The letter is marked with tag 7 but adds nothing to the error count and gets no tag 1 mark.
    f->CheckSyntax(-1, false, true);
    EXPECT_EQ(f->SyntaxErrorCount(), 0);
    EXPECT_EQ(Ranges(f.get(), 7), Marks({{4, 5}}));
    EXPECT_TRUE(Ranges(f.get(), 1).empty());

    // On the message page the letter is marked anywhere.
    auto m = Make(em_messages);
    m->SetEntryCodePage(1252);
    m->EntryAM()->SetText(QStringLiteral("ab\u03A9c"));
    m->CheckSyntax(-1, false, true);
    // On the message page there is no command around the letter, yet offset 2 is still marked with
    // tag 7.
    EXPECT_EQ(Ranges(m.get(), 7), Marks({{2, 3}}));
}

TEST_F(ServicesTest, NextErrorWrapsAround)
{
    auto f = Make(em_commands);
    // Each command with its blank takes five characters, so the two unknown commands start at 0
    // and 10.
    f->EntryAM()->SetText(QStringLiteral("\\iZZ \\iDE \\iZY"));
    f->CheckSyntax(-1, false, true);
    ASSERT_EQ(Ranges(f.get(), 1).size(), 2u);
    const int second = Ranges(f.get(), 1)[1].first;
    // With the caret after the last error, the next-error command wraps to the first mark at 0,
    // then moves on to the one at 10.
    f->EntryAM()->SetCaretPos(f->EntryAM()->TextLength());
    f->NextSyntaxErrorAExecute();
    EXPECT_EQ(f->EntryAM()->CaretPos(), 0);
    f->NextSyntaxErrorAExecute();
    EXPECT_EQ(f->EntryAM()->CaretPos(), second);
}

TEST_F(ServicesTest, ItemsAreCheckedInsideTheirBlocksAndSummed)
{
    // On the macro page the first argument of CheckSyntax picks one item; each item keeps its own
    // ErrorCount.
    auto f = Make(em_macros);
    f->Activate();
    f->ChangeTimer().stop();
    // Item "a" holds one unknown command, item "b" two around a known one, giving 1 + 2 = 3 errors
    // in 2 items.
    MakeItems(f.get(), {{QStringLiteral("a"), QStringLiteral("\\iZZ")}, {QStringLiteral("b"), QStringLiteral("\\iZY\\iDE\\iZX")}});
    f->CheckSyntax(0, false, false);
    f->CheckSyntax(1, false, false);
    EXPECT_EQ(f->Items()[0].ErrorCount, 1);
    EXPECT_EQ(f->Items()[1].ErrorCount, 2);
    // The summary counts the items with errors and the sum of their errors; with one item and one
    // error both words are singular, as checked for g below.
    EXPECT_EQ(f->GetSyntaxErrorSummary(), QStringLiteral("Found 2 macros with total 3 syntax errors"));
    // The marks lie inside the blocks' bodies.
    for (const auto &[a, b] : Ranges(f.get(), 1)) {
        // Every mark must fall inside the body of the item it lies in, never on its header or end
        // line.
        const int item = f->ItemIndexAtPos(a);
        ASSERT_GE(item, 0);
        EXPECT_GE(a, f->GetItemBodyStart(item));
        EXPECT_LE(b, f->GetItemBodyEnd(item) + 1);
    }
    // Re-checking one item keeps the other's marks.
    f->CheckSyntax(0, false, true);
    EXPECT_EQ(Ranges(f.get(), 1).size(), 3u);

    auto g = Make(em_macros);
    MakeItems(g.get(), {{QStringLiteral("a"), QStringLiteral("\\iZZ")}, {QStringLiteral("b"), QStringLiteral("\\iDE")}});
    g->CheckSyntax(0, false, false);
    g->CheckSyntax(1, false, false);
    EXPECT_EQ(g->GetSyntaxErrorSummary(), QStringLiteral("Found 1 macro with 1 syntax error"));
}

TEST_F(ServicesTest, NoCheckOrSummaryWhileThePopupIsOpen)
{
    auto f = Make(em_commands);
    bool open = true;
    // The frame asks this callback whether its pop-up is open; the test flips it to block and
    // release the check.
    f->PopupOpenState = [&] { return open; };
    f->EntryAM()->SetText(QStringLiteral("\\iZZ"));
    // The timer's tick does nothing while the pop-up is open, so no mark appears.
    f->SyntaxCheckTimerTimer();
    EXPECT_TRUE(Ranges(f.get(), 1).empty());
    // A summary that is due waits for the pop-up.
    open = false;
    // Checked with the pop-up closed so an error summary becomes due.
    f->CheckSyntax(-1, false, true);
    open = true;
    status.clear();
    // A due summary is not reported while the pop-up is open; the message timer stays active and
    // reports once open turns false.
    f->SyntaxErrorMsgTimerTimer();
    EXPECT_TRUE(status.empty());
    EXPECT_TRUE(f->SyntaxErrorMsgTimer().isActive());
    open = false;
    ASSERT_TRUE(WaitFor([&] { return !status.empty(); }));
    EXPECT_EQ(status.back().first, 1);
}

TEST_F(ServicesTest, TheChangeTimerLeadsToTheCheck)
{
    // The change timer is left running here, unlike the earlier tests, so the typed text alone
    // must lead to a check.
    auto f = Make(em_commands);
    f->Activate();
    f->EntryAM()->SetText(QString());
    f->EntryAM()->setFocus();
    // Each key event carries its text, which the memo inserts; the key code is the same Key_Z for
    // the three letters and only the text differs.
    QKeyEvent a(QEvent::KeyPress, Qt::Key_Backslash, Qt::NoModifier, QStringLiteral("\\"));
    QApplication::sendEvent(f->EntryAM(), &a);
    for (const char *c : {"i", "Z", "Z"}) {
        QKeyEvent k(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QString::fromLatin1(c));
        QApplication::sendEvent(f->EntryAM(), &k);
    }
    ASSERT_EQ(f->EntryAM()->Text(), QStringLiteral("\\iZZ"));
    // The mark appears after the change timer and the check run, without an explicit CheckSyntax
    // call.
    ASSERT_TRUE(WaitFor([&] { return !Ranges(f.get(), 1).empty(); }));
    EXPECT_EQ(Ranges(f.get(), 1), Marks({{0, 4}}));
}

// ------------------------------------------------------------ editor commands

TEST_F(ServicesTest, BackspaceAtTheEndLineTakesTheBodysLastCharacter)
{
    auto f = Make(em_macros);
    // The protected ranges make the header and end lines read-only, so the body is "\iDE", CR LF,
    // "ab".
    MakeItems(f.get(), {{QStringLiteral("m"), QStringLiteral("\\iDE\r\nab")}}, true);
    TSyntaxMemo *m = f->EntryAM();
    f->SelectItem(0, false);
    const int endLine = int(m->Text().indexOf(QStringLiteral("#macro_end")));
    // The caret sits at the start of the end line, just after the CR LF that closes the body.
    m->SetCaretPos(endLine);
    QKeyEvent bs(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    // Backspace here removes the body's last character "b" rather than the line break in front of
    // the end line, so the end line stays intact.
    QApplication::sendEvent(m, &bs);
    EXPECT_EQ(f->GetItemText(0), QStringLiteral("\\iDE\r\na"));
    EXPECT_TRUE(m->Text().contains(QStringLiteral("a\r\n#macro_end\r\n")));
}

TEST_F(ServicesTest, DeleteLineInABlockKeepsTheEndLine)
{
    // One body per case, the caret line and column where Ctrl+Y is pressed, and the body expected
    // afterwards.
    struct Case {
        QString body;
        int caretLine; // line of the text
        int caretColumn;
        QString after;
    } cases[] = {
        {QStringLiteral("\\iDE\r\nab"), 2, 1, QStringLiteral("\\iDE")},
        {QStringLiteral("\\iDE\r\nab"), 2, 2, QStringLiteral("\\iDE")},
        {QStringLiteral("abc"), 1, 1, QString()},
        {QStringLiteral("\\iDE\r\n"), 2, 0, QStringLiteral("\\iDE\r\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        auto f = Make(em_macros);
        MakeItems(f.get(), {{QStringLiteral("m"), c.body}}, true);
        TSyntaxMemo *m = f->EntryAM();
        // Clearing the undo list makes the single Ctrl+Z below undo exactly the deletion.
        m->ClearUndo();
        f->SelectItem(0, false);
        const QString before = m->Text();
        m->SetCaretPos(m->LineStartPos(c.caretLine) + c.caretColumn);
        QKeyEvent y(QEvent::KeyPress, Qt::Key_Y, Qt::ControlModifier);
        QApplication::sendEvent(m, &y);
        EXPECT_EQ(f->GetItemText(0), c.after);
        if (c.after != c.body) {
            // After a deletion the caret lands at the start of the end line, and one undo restores
            // the whole text.
            EXPECT_EQ(m->CaretPos(), int(m->Text().indexOf(QStringLiteral("#macro_end"))));
            QKeyEvent z(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
            QApplication::sendEvent(m, &z);
            EXPECT_EQ(m->Text(), before);
        } else {
            EXPECT_EQ(m->Text(), before);
        }
    }
}

TEST_F(ServicesTest, DeleteLineOnTheDevicePageIsOneUndoStep)
{
    auto f = Make(em_commands);
    TSyntaxMemo *m = f->EntryAM();
    m->SetText(QStringLiteral("\\iDE\r\n\\iDF\r\n\\iDA"));
    m->ClearUndo();
    // The caret is inside the middle line "\iDF".
    m->SetCaretPos(m->LineStartPos(1) + 2);
    QKeyEvent y(QEvent::KeyPress, Qt::Key_Y, Qt::ControlModifier);
    // Ctrl+Y removes that line with its line break, and a single undo brings it back.
    QApplication::sendEvent(m, &y);
    EXPECT_EQ(m->Text(), QStringLiteral("\\iDE\r\n\\iDA"));
    m->ExecuteCommand(mc_Undo);
    EXPECT_EQ(m->Text(), QStringLiteral("\\iDE\r\n\\iDF\r\n\\iDA"));
}

TEST_F(ServicesTest, EraseKeyOnlyWhileTheEntryHasTheFocus)
{
    auto f = Make(em_commands);
    f->show();
    QApplication::setActiveWindow(f.get());
    f->EntryAM()->SetText(QStringLiteral("\\iDE"));
    // With the response view focused the erase action is disabled and has no shortcut, and calling
    // it leaves the entry untouched.
    f->ResponseAM()->setFocus();
    Pump();
    EXPECT_FALSE(f->EraseEntryAction()->isEnabled());
    EXPECT_TRUE(f->EraseEntryAction()->shortcut().isEmpty());
    // The hint's notes are kept to compare with those shown once the entry has the focus.
    const QStringList notes = f->EntryEraseButton()->OfficeHint().Notes;
    EXPECT_EQ(f->EntryEraseButton()->OfficeHint().Title, QStringLiteral("Erase Commands"));
    f->EraseEntryAExecute();
    EXPECT_EQ(f->EntryAM()->Text(), QStringLiteral("\\iDE"));
    f->EntryAM()->setFocus();
    // Focus changes arrive through events, so the test waits for them before reading the action's
    // state.
    ASSERT_TRUE(WaitFor([&] { return f->EntryAM()->hasFocus(); }));
    Pump();
    EXPECT_TRUE(f->EraseEntryAction()->isEnabled());
    // With the entry focused the action is enabled and bound to Ctrl+Shift+Backspace.
    EXPECT_EQ(f->EraseEntryAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backspace));
    // The button's hint title names the key while it works; the notes stay.
    EXPECT_EQ(f->EntryEraseButton()->OfficeHint().Title,
              QStringLiteral("Erase (") +
                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backspace).toString(QKeySequence::NativeText) +
                  QStringLiteral(")"));
    // The free function OfficeHint returns the same title as the button's own hint.
    EXPECT_EQ(OfficeHint(f->EntryEraseButton()).Title, f->EntryEraseButton()->OfficeHint().Title);
    EXPECT_EQ(f->EntryEraseButton()->OfficeHint().Notes, notes);
    EXPECT_FALSE(notes.isEmpty());
    // Triggering the action now empties the entry.
    f->EraseEntryAction()->trigger();
    EXPECT_TRUE(f->EntryAM()->IsEmpty());
}

TEST_F(ServicesTest, CaseAndMarkerCommands)
{
    auto f = Make(em_commands);
    TSyntaxMemo *m = f->EntryAM();
    m->SetText(QStringLiteral("abc Def"));
    m->SetCaretPos(0);
    // With no selection, upper-case changes the character at the caret only: "a" at 0 becomes "A".
    m->ExecuteCommand(mc_UpperCase);
    EXPECT_EQ(m->Text(), QStringLiteral("Abc Def"));
    // Selects start 4, length 3, the word "Def", whose toggled case is "dEF".
    m->SetSelection(4, 3);
    m->ExecuteCommand(mc_ToggleCase);
    EXPECT_EQ(m->Text(), QStringLiteral("Abc dEF"));
    m->SetSelection(0, 7);
    // Ctrl+L on the whole selection turns every letter to lower case.
    QKeyEvent l(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier);
    QApplication::sendEvent(m, &l);
    EXPECT_EQ(m->Text(), QStringLiteral("abc def"));

    // Marker items: disabled for an empty entry; jump and swap need a marker.
    auto empty = Make(em_commands);
    empty->EntryAM()->SetText(QString());
    empty->EntryAM()->setFocus();
    // The drop-down is built while the empty entry has the focus; its Marker item must be
    // disabled.
    std::unique_ptr<QMenu> menu(empty->BuildEditDropDown());
    // Searches every action under the menu, submenus included, by its exact text with the
    // ampersand.
    auto find = [](QMenu *in, const QString &text) -> QAction * {
        for (QAction *a : in->findChildren<QAction *>()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    };
    ASSERT_TRUE(find(menu.get(), QStringLiteral("&Marker")));
    EXPECT_FALSE(find(menu.get(), QStringLiteral("&Marker"))->isEnabled());

    m->setFocus();
    menu.reset(f->BuildEditDropDown());
    EXPECT_TRUE(find(menu.get(), QStringLiteral("&Marker"))->isEnabled());
    // With no marker dropped, jumping to it and swapping with it are both disabled.
    EXPECT_FALSE(find(menu.get(), QStringLiteral("&Jump to and Delete Marker"))->isEnabled());
    EXPECT_FALSE(find(menu.get(), QStringLiteral("&Swap Marker and Caret Position"))->isEnabled());
    m->SetCaretPos(2);
    // Drops a marker at offset 2.
    m->ExecuteCommand(mc_DropMarker);
    menu.reset(f->BuildEditDropDown());
    EXPECT_TRUE(find(menu.get(), QStringLiteral("&Jump to and Delete Marker"))->isEnabled());
    m->SetCaretPos(6);
    // Swapping from caret 6 moves the caret to the marker at 2 and the marker to 6.
    m->ExecuteCommand(mc_SwapMarker);
    EXPECT_EQ(m->CaretPos(), 2);
    // Collecting jumps to the marker at 6 and deletes it, leaving no marker.
    m->ExecuteCommand(mc_CollectMarker);
    EXPECT_EQ(m->CaretPos(), 6);
    EXPECT_EQ(m->MarkerCount(), 0);
}

TEST_F(ServicesTest, TheResponseViewMenuOffersCopyOnly)
{
    auto f = Make(em_commands);
    // The reply holds two letters and a control byte.
    f->AppendResponse(QByteArray("AB\x06", 3));
    // The menu for the read-only response view holds the Copy action alone, and the frame
    // remembers that view as the menu's target.
    std::unique_ptr<QMenu> menu(f->BuildEditMenu(f->ResponseAM()));
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text();
    EXPECT_EQ(texts, QStringList{QStringLiteral("&Copy")});
    EXPECT_EQ(f->MenuTarget(), f->ResponseAM());
}

// ------------------------------------------------------------ bookmarks

TEST_F(ServicesTest, OneBookmarkPerLineAndToggling)
{
    auto f = Make(em_commands);
    TSyntaxMemo *m = f->EntryAM();
    m->SetText(QStringLiteral("\\iDE\r\n\\iDF\r\n\\iDA"));
    m->SetCaretPos(m->LineStartPos(1));
    // Two numbers on one line: placing 2 removes 5, since a line holds one bookmark.
    f->SetBookmarkClick(5);
    f->SetBookmarkClick(2);
    EXPECT_EQ(m->BookmarkPos(5), -1);
    EXPECT_EQ(m->LineOfPos(m->BookmarkPos(2)), 1);
    // Setting the same number on the same line again removes it.
    f->SetBookmarkClick(2);
    EXPECT_EQ(m->BookmarkPos(2), -1);

    // Toggling a number on another line moves it there.
    f->SetBookmarkClick(3);
    m->SetCaretPos(m->LineStartPos(2) + 1);
    // The same number set on another line moves it there.
    f->SetBookmarkClick(3);
    EXPECT_EQ(m->LineOfPos(m->BookmarkPos(3)), 2);
    // The keys do the same.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_7, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(m, &key);
    EXPECT_EQ(m->BookmarkPos(3), -1);
    EXPECT_EQ(m->LineOfPos(m->BookmarkPos(7)), 2);
    m->SetCaretPos(0);
    // Ctrl+7 jumps to bookmark 7, keeping the column at which it was set, not the line start.
    QKeyEvent go(QEvent::KeyPress, Qt::Key_7, Qt::ControlModifier);
    QApplication::sendEvent(m, &go);
    EXPECT_EQ(m->CaretPos(), m->LineStartPos(2) + 1);

    // An empty entry refuses bookmarks.
    auto e = Make(em_commands);
    e->EntryAM()->SetText(QString());
    // With no text, setting a bookmark leaves it unset.
    e->SetBookmarkClick(1);
    EXPECT_EQ(e->EntryAM()->BookmarkPos(1), -1);
}

TEST_F(ServicesTest, BookmarkMenusListAndTick)
{
    auto f = Make(em_macros);
    MakeItems(f.get(), {{QString(), QStringLiteral("\\iDE")}, {QStringLiteral("Init"), QStringLiteral("\\iDF\r\n\\iDA")}});
    TSyntaxMemo *m = f->EntryAM();
    m->setFocus();
    // Gathers the Goto labels, then the state of the Goto menu and the Clear action as digits,
    // then the numbers ticked in the Toggle menu.
    auto labels = [&] {
        std::unique_ptr<QMenu> menu(f->BuildEditDropDown());
        QMenu *gotoMenu = nullptr, *toggle = nullptr;
        QAction *clear = nullptr;
        for (QMenu *sub : menu->findChildren<QMenu *>()) {
            if (sub->title() == QStringLiteral("&Goto Bookmark"))
                gotoMenu = sub;
            if (sub->title() == QStringLiteral("&Toggle Bookmark"))
                toggle = sub;
        }
        for (QAction *a : menu->findChildren<QAction *>()) {
            if (a->text() == QStringLiteral("&Clear All Bookmarks"))
                clear = a;
        }
        QStringList out;
        for (QAction *a : gotoMenu->actions())
            out << a->text();
        QStringList ticked;
        for (QAction *a : toggle->actions()) {
            if (a->isChecked())
                ticked << QString::number(a->data().toInt());
        }
        // The bools print as 0 and 1, so "enabled:00" means both the Goto submenu and Clear are
        // disabled.
        out << QStringLiteral("enabled:%1%2").arg(gotoMenu->isEnabled()).arg(clear->isEnabled())
            << QStringLiteral("ticked:") + ticked.join(u',');
        return out;
    };
    EXPECT_EQ(labels(), QStringList({QStringLiteral("enabled:00"), QStringLiteral("ticked:")}));
    m->SetCaretPos(m->LineStartPos(6) + 3); // the seventh line, in macro 1
    f->SetBookmarkClick(3);
    m->SetCaretPos(0);
    f->SetBookmarkClick(0);
    m->SetCaretPos(m->TextLength());
    f->SetBookmarkClick(9);
    // The final empty line after the last block belongs to no item.
    EXPECT_EQ(labels(), QStringList({QStringLiteral("Macro #0 / Line #1"), QStringLiteral("Macro #1 (Init) / Line #7"),
                                     QStringLiteral("Line #8"),
                                     QStringLiteral("enabled:11"), QStringLiteral("ticked:0,3,9")}));
}

// ------------------------------------------------------------ find and replace

class FindTest : public ServicesTest {
protected:
    // Each find test gets its own find window, and the frame's static link is pointed at it.
    void SetUp() override
    {
        ServicesTest::SetUp();
        find = std::make_unique<TTextFind>();
        TTextFind *w = find.get();
        // The link's Show is replaced, so no modal window opens; each call is recorded as (replace
        // tab, initial text).
        TEditFrame::FindWindow() = MakeTextFindLink([w] { return w; });
        // The window is modal: the tests record its showing and press its
        // buttons through the frame's callbacks.
        TEditFrame::FindWindow().Show = [this](bool replaceTab, const QString &text) {
            shown.push_back({replaceTab, text});
        };
    }
    void TearDown() override
    {
        // Resets the static link so no later test reaches the window this fixture destroys.
        TEditFrame::FindWindow() = TFindWindowLink();
        ServicesTest::TearDown();
    }
    // Sets the search text, direction and wrap, and clears match case, whole words and regular
    // expressions so only plain text matches.
    void Options(const QString &text, bool up, bool wrap)
    {
        find->FindText = text;
        find->WrapBox()->setChecked(wrap);
        (up ? find->UpButton() : find->DownButton())->setChecked(true);
        find->MatchCaseBox()->setChecked(false);
        find->WholeWordsBox()->setChecked(false);
        find->RegularExpressionBox()->setChecked(false);
    }
    // The window's replace buttons: what the frame bound to them, false
    // when it bound nothing.
    bool Replace(bool all, bool newSearch) { return find->OnReplace && find->OnReplace(all, newSearch); }
    std::unique_ptr<TTextFind> find;
    std::vector<std::pair<bool, QString>> shown;
};

TEST_F(FindTest, SteppingAndTheNotFoundWordings)
{
    // "ab x ab x ab" has "ab" at 0, 5 and 10 and "x" at 3 and 8.
    auto f = Make(em_commands);
    TSyntaxMemo *m = f->EntryAM();
    m->SetText(QStringLiteral("ab x ab x ab"));
    f->show();
    QApplication::setActiveWindow(f.get());
    // The selected "x" becomes the window's initial text, shown on the Find tab.
    m->SetSelection(3, 1);
    m->setFocus();
    ASSERT_TRUE(WaitFor([&] { return m->hasFocus(); }));
    f->SearchAExecute();
    ASSERT_EQ(f->FindMemo(), m);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::make_pair(false, QStringLiteral("x")));
    // The window's buttons reach the frame.
    Options(QStringLiteral("x"), false, false);
    m->SetCaretPos(0);
    ASSERT_TRUE(find->OnFind);
    // The window's Find button calls the frame: from caret 0 it selects the "x" at 3.
    EXPECT_TRUE(find->OnFind(true));
    EXPECT_EQ(m->SelStart(), 3);

    Options(QStringLiteral("ab"), false, false);
    m->SetCaretPos(1);
    // From caret 1 the next "ab" is at 5; the caret ends after it, at 7, and all three occurrences
    // carry search marks.
    EXPECT_TRUE(f->FindNext(true));
    EXPECT_EQ(m->SelStart(), 5);
    EXPECT_EQ(m->CaretPos(), 7);
    EXPECT_EQ(m->SearchMarks().size(), 3u);
    EXPECT_TRUE(f->FindNext(false));
    EXPECT_EQ(m->SelStart(), 10);
    ui.texts.clear();
    // No "ab" after 10 and no wrap, so the search fails and the message pairs two wordings, joined
    // by a form feed.
    EXPECT_FALSE(f->FindNext(false));
    ASSERT_TRUE(WaitFor([&] { return !ui.texts.isEmpty(); }));
    EXPECT_EQ(ui.texts.back(), QStringLiteral("No more occurrences found\fCannot find the string 'ab'"));
    // The entry editor gets the focus back.
    f->show();
    QApplication::setActiveWindow(f.get());
    f->ResponseAM()->setFocus();
    // Reporting a miss gives the focus back to the searched entry even while the response view
    // holds it.
    f->ReportNotFound(QStringLiteral("x"), true);
    ASSERT_TRUE(WaitFor([&] { return m->hasFocus(); }));

    // With wrap the first one follows.
    Options(QStringLiteral("ab"), false, true);
    m->SetCaretPos(m->TextLength());
    // With wrap, searching down from the end restarts at the first "ab", at 0.
    EXPECT_TRUE(f->FindNext(true));
    EXPECT_EQ(m->SelStart(), 0);

    // Up from the very start without wrap.
    Options(QStringLiteral("ab"), true, false);
    m->SetCaretPos(0);
    ui.texts.clear();
    EXPECT_FALSE(f->FindNext(true));
    ASSERT_TRUE(WaitFor([&] { return !ui.texts.isEmpty(); }));
    EXPECT_TRUE(ui.texts.back().startsWith(QStringLiteral("No more occurrences found\f")));

    // Up selects with the caret at the start.
    m->SetCaretPos(6);
    EXPECT_TRUE(f->FindNext(true));
    EXPECT_EQ(m->SelStart(), 5);
    EXPECT_EQ(m->CaretPos(), 5);

    // A text that does not occur, given as mark-up, after a new opening of
    // the window (which resets the wording).
    f->ShowFindWindow(m, false);
    Options(QStringLiteral("<b>x</b>"), false, true);
    ui.texts.clear();
    EXPECT_FALSE(f->FindNext(true));
    ASSERT_TRUE(WaitFor([&] { return !ui.texts.isEmpty(); }));
    EXPECT_EQ(ui.texts.back(), QStringLiteral("Text string not found\fCannot find the string '&lt;b&gt;x&lt;/b&gt;'"));
}

// The find window takes the focus, which clears the hex view's mark of the
// caret's bytes; closing it gives the searched editor the focus and the mark
// back.
TEST_F(FindTest, ClosingTheWindowMarksTheCaretsBytesAgain)
{
    auto f = Make(em_commands);
    f->show();
    QApplication::setActiveWindow(f.get());
    // The hex view must be on and laid out before the column count is fixed; 8 bytes per line for
    // the entry.
    f->EntryHexButton()->SetDown(true);
    f->EntryHexAGBClick();
    Pump();
    f->SetHexBytesPerLine(8, 8);
    TSyntaxMemo *m = f->EntryAM();
    // "\x41" is four characters for byte 0, "B" is byte 1 and "C" at offset 5 is byte 2.
    m->SetText(QStringLiteral("\\x41BC"));
    m->setFocus();
    ASSERT_TRUE(WaitFor([&] { return m->hasFocus(); }));
    const int before = f->HexDumpCount();
    f->UpdateHexEntry(true);
    // Waits for a finished dump and no running job, so the hex view holds the three bytes.
    ASSERT_TRUE(WaitFor([&] { return f->HexDumpCount() > before && !f->HexJobRunning(0); }));
    f->SearchAExecute();
    ASSERT_EQ(f->FindMemo(), m);
    ASSERT_TRUE(find->OnDialogClose);
    m->SetCaretPos(5); // "C"

    // Focus leaves the entry as the real window would take it, which clears the mark.
    f->ResponseAM()->setFocus(); // where the window's focus would be
    ASSERT_TRUE(WaitFor([&] { return f->HexMarkedRange(1).first < 0; }));
    find->OnDialogClose(find.get(), 0);
    // After the close callback the caret's "C" maps to bytes 2 to 3, and in the hex text "41 42
    // 43" its pair starts at column 6.
    ASSERT_TRUE(WaitFor([&] { return f->HexMarkedRange(1) == std::make_pair(2, 3); }))
        << f->HexMarkedRange(1).first << "," << f->HexMarkedRange(1).second;
    EXPECT_TRUE(m->hasFocus());
    EXPECT_TRUE(f->EntryHexAM()->HasRangeBackgroundAt(6));
}

TEST_F(FindTest, ReplaceRules)
{
    auto f = Make(em_commands);
    TSyntaxMemo *m = f->EntryAM();
    m->SetText(QStringLiteral("ab x ab"));
    m->ClearUndo();
    f->ShowFindWindow(m, true);
    // A search text that does not occur: Replace All returns false and changes nothing.
    Options(QStringLiteral("zz"), false, false);
    find->ReplaceText = QStringLiteral("Q");
    EXPECT_FALSE(Replace(true, true));
    EXPECT_EQ(m->Text(), QStringLiteral("ab x ab"));

    Options(QStringLiteral("ab"), false, false);
    m->SetCaretPos(0);
    // The first press with a new search only selects the "ab" at 0.
    EXPECT_TRUE(Replace(false, true)); // the first press finds
    EXPECT_EQ(m->Text(), QStringLiteral("ab x ab"));
    // The second press replaces the selection and selects the next "ab", which now starts at 4.
    EXPECT_TRUE(Replace(false, false));
    EXPECT_EQ(m->Text(), QStringLiteral("Q x ab"));
    EXPECT_EQ(m->SelStart(), 4); // the next occurrence is selected

    // Replace All replaces the remaining "ab"; one undo reverts all of it.
    EXPECT_TRUE(Replace(true, false));
    EXPECT_EQ(m->Text(), QStringLiteral("Q x Q"));
    m->ExecuteCommand(mc_Undo);
    EXPECT_EQ(m->Text(), QStringLiteral("Q x ab"));

    // Read-only views refuse replacing; finding works.
    f->AppendResponse(QByteArray("ab ab"));
    // On the read-only response view the replace buttons are disabled and a press changes nothing,
    // while finding still succeeds.
    f->ShowFindWindow(f->ResponseAM(), true);
    EXPECT_FALSE(find->ReplaceEnabled());
    EXPECT_FALSE(Replace(true, false));
    EXPECT_EQ(f->ResponseAM()->Text(), QStringLiteral("ab ab"));
    f->ResponseAM()->SetCaretPos(0);
    EXPECT_TRUE(f->FindNext(true));
}

// The tool bar's buttons, clicked with the mouse, act on the editor the
// caret was in: the click leaves it the focus. On the device page's command
// panel and on the macro page, in each of the four editors.
TEST_F(FindTest, TheToolBarsButtonsActOnTheEditorWithTheCaret)
{
    // Runs once on the device page and once on the macro page.
    for (int kind : {int(em_commands), int(em_macros)}) {
        SCOPED_TRACE(kind);
        auto f = Make(kind);
        if (kind == em_macros)
            MakeItems(f.get(), {{QStringLiteral("a"), QStringLiteral("\\iDE ab")}});
        else
            f->EntryAM()->SetText(QStringLiteral("\\iDE ab"));
        f->show();
        QApplication::setActiveWindow(f.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
        // Both hex views are turned on so that all four editors are shown and filled.
        f->EntryHexButton()->SetDown(true);
        f->EntryHexAGBClick();
        f->ResponseHexButton()->SetDown(true);
        f->ResponseHexAGBClick();
        f->AppendResponse(QByteArray("ab\x06" "ab"));
        f->UpdateHexEntry(true);
        // Waits until the dump job is idle and both hex views hold text.
        ASSERT_TRUE(WaitFor([&] {
            return !f->HexJobRunning(0) && !f->EntryHexAM()->IsEmpty() && !f->ResponseHexAM()->IsEmpty();
        }));
        // Looks up a tool bar button by object name and checks that it is visible.
        auto button = [&](const char *name) {
            auto *b = f->findChild<TGlowButton *>(QString::fromLatin1(name));
            EXPECT_TRUE(b && b->isVisible()) << name;
            return b;
        };
        for (TSyntaxMemo *m : {f->EntryAM(), f->EntryHexAM(), f->ResponseAM(), f->ResponseHexAM()}) {
            SCOPED_TRACE(m->objectName().toStdString());
            m->setFocus();
            ASSERT_TRUE(WaitFor([&] { return m->hasFocus(); }));
            // On the macro page the entry starts with the header line, so the selection is moved
            // onto the body's "ab".
            const int start = kind == em_macros && m == f->EntryAM() ? m->Text().indexOf(QStringLiteral("ab")) : 0;
            m->SetSelection(start, 2);
            const QString selected = m->TextRange(m->SelStart(), m->SelLength());
            ASSERT_EQ(selected.size(), 2);
            for (const char *name : {"FindAGB", "ReplaceAGB"}) {
                SCOPED_TRACE(name);
                const bool replace = std::string(name) == "ReplaceAGB";
                shown.clear();
                // A real mouse click: the button must leave the focus in the editor, so the window
                // opens on that editor with its selection.
                QTest::mouseClick(button(name), Qt::LeftButton);
                ASSERT_EQ(shown.size(), 1u) << "the find window opened";
                EXPECT_EQ(f->FindMemo(), m);
                // Replacing is for the entry alone; the others open on Find.
                EXPECT_EQ(shown[0], std::make_pair(replace && m == f->EntryAM(), selected));
                EXPECT_TRUE(m->hasFocus());
            }
            QApplication::clipboard()->clear();
            QTest::mouseClick(button("CopyAGB"), Qt::LeftButton);
            EXPECT_EQ(QApplication::clipboard()->text(), selected);
            // Find Next goes on in the same editor.
            Options(selected, false, true);
            m->SetCaretPos(0);
            QTest::mouseClick(button("FindNextAGB"), Qt::LeftButton);
            EXPECT_EQ(f->FindMemo(), m);
            EXPECT_EQ(m->TextRange(m->SelStart(), m->SelLength()), selected);
        }
        // Paste goes into the entry, where the caret is.
        f->EntryAM()->setFocus();
        ASSERT_TRUE(WaitFor([&] { return f->EntryAM()->hasFocus(); }));
        const QString before = f->EntryAM()->Text();
        f->EntryAM()->SetCaretPos(before.indexOf(QStringLiteral("ab")));
        QApplication::clipboard()->setText(QStringLiteral("Q"));
        QTest::mouseClick(button("PasteAGB"), Qt::LeftButton);
        // Paste inserts the clipboard's "Q" at the caret in front of "ab".
        EXPECT_EQ(f->EntryAM()->Text(), QString(before).insert(before.indexOf(QStringLiteral("ab")), u'Q'));
    }
}

TEST_F(FindTest, ReplaceAllOnTheMacroPageChecksTheChangedItems)
{
    auto f = Make(em_macros);
    // Both items start without errors; replacing "DE" by "ZZ" makes one unknown command in each.
    MakeItems(f.get(), {{QStringLiteral("a"), QStringLiteral("\\iDE")}, {QStringLiteral("b"), QStringLiteral("\\iDE\\iDF")}}, true);
    f->CheckSyntax(0, false, false);
    f->CheckSyntax(1, false, false);
    EXPECT_EQ(f->GetSyntaxErrorSummary(), QString());
    f->ShowFindWindow(f->EntryAM(), true);
    Options(QStringLiteral("DE"), false, false);
    find->ReplaceText = QStringLiteral("ZZ");
    // Replace All re-checks every item it changed, so each ErrorCount is 1 without an explicit
    // CheckSyntax.
    EXPECT_TRUE(Replace(true, false));
    EXPECT_EQ(f->Items()[0].ErrorCount, 1);
    EXPECT_EQ(f->Items()[1].ErrorCount, 1);
    // The block headers ("#macro_start") were not touched.
    EXPECT_EQ(f->EntryAM()->Text().count(QStringLiteral("#macro_start")), 2);
}

// ------------------------------------------------------------ hex views

TEST_F(ServicesTest, EntryHexViewFollowsTheCompiledBytes)
{
    auto f = Make(em_commands);
    f->show();
    f->EntryHexButton()->SetDown(true);
    f->EntryHexAGBClick();
    Pump(); // the panel's layout settles before the columns are fixed
    // The first argument sets the entry's bytes per line, the second the response's.
    f->SetHexBytesPerLine(8, 8);
    f->EntryAM()->SetText(QStringLiteral("ABCDEFGHIJ"));
    const int before = f->HexDumpCount();
    f->UpdateHexEntry(true);
    ASSERT_TRUE(WaitFor([&] { return f->HexDumpCount() > before && !f->HexJobRunning(0); }));
    // The hex column is padded to 25 characters: eight pairs and seven blanks are 23, plus two
    // blanks; the short second line is padded the same way.
    EXPECT_EQ(f->EntryHexAM()->Text(), QStringLiteral("41 42 43 44 45 46 47 48  ABCDEFGH\r\n") +
                                           QStringLiteral("49 4A").leftJustified(25, u' ') + QStringLiteral("IJ\r\n"));
    // The gutter shows each line's first byte offset: 0 and 8.
    EXPECT_EQ(f->HexGutterTextAt(1, 0), QStringLiteral("0000"));
    EXPECT_EQ(f->HexGutterTextAt(1, 1), QStringLiteral("0008"));

    // Narrowing rewrites the whole view and renumbers the gutter.
    f->SetHexBytesPerLine(7, 8);
    f->UpdateHexEntry(true);
    ASSERT_TRUE(WaitFor([&] { return f->HexDumpCount() > before + 1 && !f->HexJobRunning(0); }));
    EXPECT_TRUE(f->EntryHexAM()->Text().startsWith(QStringLiteral("41 42 43 44 45 46 47  ABCDEFG\r\n")));
    EXPECT_EQ(f->HexGutterTextAt(1, 1), QStringLiteral("0007"));
}

TEST_F(ServicesTest, TheCaretMarksTheBytesOfItsCharacter)
{
    // A character of two bytes (one 16-bit unit) is marked whole.
    TVRawPosInfo r(4);
    // Byte i starts at text offset starts[i]; bytes 1 and 2 both start at 4, so the character
    // there takes two bytes.
    const int starts[] = {0, 4, 4, 5};
    for (int i = 0; i < 4; ++i)
        r[size_t(i)].TextStart = starts[i];
    int end = -1;
    // Caret 4 gives bytes 1 up to 3, end exclusive.
    EXPECT_EQ(TEditFrame::CaretByteRange(&r, 4, end), 1);
    EXPECT_EQ(end, 3);
    // Caret 3 lies in the character starting at 0, which takes byte 0 alone, so end is 1.
    EXPECT_EQ(TEditFrame::CaretByteRange(&r, 3, end), 0);
    EXPECT_EQ(end, 1);
    // A negative caret and a null table both yield -1.
    EXPECT_EQ(TEditFrame::CaretByteRange(&r, -1, end), -1);
    EXPECT_EQ(TEditFrame::CaretByteRange(nullptr, 0, end), -1);

    auto f = Make(em_commands);
    f->show();
    QApplication::setActiveWindow(f.get());
    f->EntryHexButton()->SetDown(true);
    f->EntryHexAGBClick();
    Pump(); // the panel's layout settles before the columns are fixed
    f->SetHexBytesPerLine(8, 8);
    f->EntryAM()->SetText(QStringLiteral("\\x41BC"));
    f->EntryAM()->setFocus();
    ASSERT_TRUE(WaitFor([&] { return f->EntryAM()->hasFocus(); }));
    const int before = f->HexDumpCount();
    f->UpdateHexEntry(true);
    ASSERT_TRUE(WaitFor([&] { return f->HexDumpCount() > before && !f->HexJobRunning(0); }));
    // Offset 2 lies inside "\x41", which gives byte 0, marked at hex column 0.
    f->EntryAM()->SetCaretPos(2); // inside "\x41"
    f->MirrorCaretToHex(1, true, false);
    EXPECT_EQ(f->HexMarkedRange(1), std::make_pair(0, 1));
    EXPECT_TRUE(f->EntryHexAM()->HasRangeBackgroundAt(0));
    EXPECT_FALSE(f->EntryHexAM()->HasRangeBackgroundAt(3));
    // "C" is byte 2; the mark moves from column 0 to column 6.
    f->EntryAM()->SetCaretPos(5); // "C"
    f->MirrorCaretToHex(1, true, false);
    EXPECT_EQ(f->HexMarkedRange(1), std::make_pair(2, 3));
    EXPECT_FALSE(f->EntryHexAM()->HasRangeBackgroundAt(0));
    EXPECT_TRUE(f->EntryHexAM()->HasRangeBackgroundAt(6));
}

TEST_F(ServicesTest, AStoppedDumpIsRestoredByTheNextRefresh)
{
    auto f = Make(em_commands);
    f->show();
    f->ResponseHexButton()->SetDown(true);
    f->ResponseHexAGBClick();
    Pump();
    f->SetHexBytesPerLine(16, 16);
    // The response view wraps its one long line: 64 KB keep the test short.
    QByteArray big(1 << 16, 'A');
    for (int i = 0; i < big.size(); i += 7)
        big[i] = char(i & 0xFF);
    f->AppendResponse(big);
    // Stop it at once: what it left is a prefix of whole lines.
    f->CancelResponseHexJob();
    ASSERT_TRUE(WaitFor([&] { return !f->HexJobRunning(0); }));
    const QString full = FormatHexLines(reinterpret_cast<const uint8_t *>(big.constData()), size_t(big.size()), 16);
    ASSERT_TRUE(WaitFor([&] {
        const QString shown = f->ResponseHexAM()->Text();
        return full.startsWith(shown);
    }));
    const int before = f->HexDumpCount();
    f->UpdateResponseHex();
    // A refresh rebuilds the whole dump; the longer limit covers the 4096 lines of 16 bytes.
    ASSERT_TRUE(WaitFor([&] { return f->HexDumpCount() > before && !f->HexJobRunning(0); }, 60000));
    EXPECT_EQ(f->ResponseHexAM()->Text(), full);
    // The gutter texts follow the lines on screen.
    f->ResponseHexAM()->setFirstVisibleLine(745);
    ASSERT_TRUE(WaitFor([&] { return !f->HexGutterTextAt(2, 750).isEmpty(); }));
    EXPECT_EQ(f->HexGutterTextAt(2, 750), QStringLiteral("12000"));
    // A frame closed while a dump runs ends cleanly.
    f->UpdateResponseHex();
    f->Shutdown();
}

// Replies that arrive piece by piece leave the response's hex view equal to
// the dump of everything received, whatever the pieces' sizes (partial
// lines, whole lines, a piece ending a line) and the width; a burst that
// never waits for the view, a refilled buffer and a new width too.
TEST_F(ServicesTest, TheResponseHexViewFollowsAGrowingReply)
{
    auto f = Make(em_commands);
    f->show();
    f->ResponseHexButton()->SetDown(true);
    f->ResponseHexAGBClick();
    Pump();
    QByteArray all(3000, '\0');
    for (int i = 0; i < all.size(); ++i)
        all[i] = char((i * 37 + i / 7) & 0xFF);
    // Waits until the job is idle and the view equals the dump of exactly these bytes at this
    // width.
    const auto settled = [&](const QByteArray &bytes, int b) {
        const QString want =
            FormatHexLines(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()), b);
        return WaitFor([&] { return !f->HexJobRunning(0) && f->ResponseHexAM()->Text() == want; }, 30000);
    };
    struct Case {
        int bytesPerLine;
        std::vector<int> pieces;
    };
    // Pieces add up: at 16 per line the totals 1, 16, 32, 49, 1049 and 1050 give a partial line, a
    // line ending exactly, two whole lines and so on.
    const Case cases[] = {{16, {1, 15, 16, 17, 1000, 1}}, {7, {3, 4, 7, 100, 1}}, {1, {2, 5}}, {33, {64, 1, 1, 500}}};
    for (const Case &c : cases) {
        f->ClearResponse();
        f->SetHexBytesPerLine(16, c.bytesPerLine);
        int n = 0;
        for (int piece : c.pieces) {
            n += piece;
            // Each call passes the whole reply so far, not only the new piece, and the view must
            // match it.
            f->AppendResponse(all.left(n));
            EXPECT_TRUE(settled(all.left(n), c.bytesPerLine)) << c.bytesPerLine << " per line, " << n << " bytes";
        }
    }
    f->ClearResponse();
    f->SetHexBytesPerLine(16, 16);
    // Thirty calls in a row without waiting; only the final state is checked.
    for (int n = 100; n <= all.size(); n += 100)
        f->AppendResponse(all.left(n));
    EXPECT_TRUE(settled(all, 16));
    // A buffer that is not an extension of the last one: the view shows only these 40 bytes.
    f->AppendResponse(all.mid(5, 40));
    EXPECT_TRUE(settled(all.mid(5, 40), 16));
    f->AppendResponse(all.mid(5, 41));
    // A width change between two replies; the view must follow the 50 bytes at 8 per line.
    f->SetHexBytesPerLine(16, 8);
    f->AppendResponse(all.mid(5, 50));
    EXPECT_TRUE(settled(all.mid(5, 50), 8));
}

// ------------------------------------------------------------ send mode

TEST_F(ServicesTest, TheModeFormShowsAndSetsTheFramesMode)
{
    auto f = Make(em_commands);
    f->EntryAM()->SetText(QStringLiteral("A B"));
    // Compiles the entry "A B" without a hex view; the frame's mode starts at 1.
    f->UpdateHexEntry(false);
    EXPECT_EQ(f->TextMode(), 1);
    TCmdModeForm form;
    EXPECT_EQ(form.GetMode(), 1);
    // The form accepts 0, 1 and 2; 7 falls back to 1.
    for (int mode : {0, 2, 1, 7}) {
        form.SetMode(mode);
        EXPECT_EQ(form.GetMode(), mode == 7 ? 1 : mode);
    }
    form.PopupFor(f.get(), QPoint(10, 10));
    EXPECT_TRUE(form.ModeItem(1)->isChecked());
    // The same mode again: no compile.
    int compiles = f->CompileCount();
    // Triggering the mode already set does not compile again.
    form.ModeItem(1)->trigger();
    form.close();
    Pump();
    EXPECT_EQ(f->CompileCount(), compiles);
    // Another mode recompiles: the blank is sent.
    form.PopupFor(f.get(), QPoint(10, 10));
    // Mode 2 compiles again and keeps the blank, giving the bytes A, blank, B.
    form.ModeItem(2)->trigger();
    form.close();
    Pump();
    EXPECT_EQ(f->TextMode(), 2);
    EXPECT_GT(f->CompileCount(), compiles);
    EXPECT_EQ(f->EntryBytes(), std::vector<uint8_t>({'A', ' ', 'B'}));
    compiles = f->CompileCount();
    form.PopupFor(f.get(), QPoint(10, 10));
    EXPECT_TRUE(form.ModeItem(2)->isChecked());
    // Mode 0 drops the blank, giving A and B.
    form.ModeItem(0)->trigger();
    form.close();
    Pump();
    EXPECT_EQ(f->EntryBytes(), std::vector<uint8_t>({'A', 'B'}));
}
