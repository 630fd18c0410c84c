// The editing services the Java editor shares with the command editor,
// offscreen: its context menu and bookmarks, find and replace through a
// find window stand-in, the value hint while the program stops, and the
// error line's colours.
#include "command_editor/editing/MemoFind.h"
#include "command_editor/editing/MemoHoverHint.h"
#include "java/editor/JavaSourceFrame.h"
#include "tests/java/RunningDebugSession.h"
#include "GutterRules.h"
#include "ui/kit/OfficeHint.h"
#include "ui/memo/SyntaxMemo.h"

#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <random>

using javatest::RunningSession;

namespace {

// A session stopped in a class, answering for one variable.
class StoppedSession : public RunningSession {
public:
    // StopClass only reports the field; clearing stopClass is how the value hint test leaves the
    // session without a class it stopped in.
    QString StopClass() const override { return stopClass; }
    int RunMode() const override { return 0; }
    // Stopped whenever it runs at all.
    bool IsStopped() const override { return running; }
    // Every expression the editor asks about is recorded in asked, in order; only count is valid,
    // so any other word gets no value.
    bool IsSymbolValid(const QString &expression) override
    {
        asked << expression;
        return expression == "count";
    }
    // Always the same two lines; the hint joins them with a line break and escapes the angle
    // brackets of the second.
    bool FormatSymbolValue(QStringList &lines) override
    {
        lines = {"count = 5", "<int>"};
        return true;
    }
    void AddWatch(const QString &expression) override { watches << expression; }
    void InspectSymbol(const QString &expression) override { inspected << expression; }
    QString stopClass = "Main";
    QStringList asked, watches, inspected;
};

// Flattens only the top-level actions into their texts, with - for a separator, so the whole
// layout compares as one list; items inside submenus are not listed.
QStringList ItemTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// Depth-first search by exact text, mnemonic ampersands included, that descends into a submenu
// right after checking the action that owns it; returns the first match or null.
QAction *Item(const QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (QAction *inner = a->menu() ? Item(a->menu(), text) : nullptr)
            return inner;
    }
    return nullptr;
}

// session comes before frame because the frame is built on it, and memo is read only once the
// frame exists. The session starts not running, so loading the text raises no question.
struct EditorFixture {
    StoppedSession session;
    TJavaSourceFrame frame{session};
    TSyntaxMemo *memo = frame.Memo();
    EditorFixture(const QString &text)
    {
        session.running = false;
        frame.SetFileName("/src/Main.java");
        frame.resize(700, 400);
        frame.show();
        frame.LoadText(text);
        // Focus lets key clicks and memo commands reach the editor.
        memo->setFocus();
    }
};

TEST(JavaEditorMenus, ContextMenuItemsAndBookmarks)
{
    EditorFixture f("int count = 0;\r\ncount++;\r\nreturn;\r\n");
    // BuildEditMenu hands over a new menu on each call; enabled and checked states are taken when
    // it is built, which is why the menu is rebuilt after each change below.
    std::unique_ptr<QMenu> menu(f.frame.BuildEditMenu());
    EXPECT_EQ(ItemTexts(menu.get()),
              QStringList({"&Undo", "&Redo", "-", "Cu&t", "&Copy", "&Paste", "&Delete", "-", "Open &Inspect Menu",
                           "&Add Watch", "Open &Breakpoint List", "-", "&Toggle Bookmark", "-",
                           "Show &Non-printed Characters", "&Full Collapse", "F&ull Expand",
                           "&Toggle Collapse Nearest Block"}));
    EXPECT_FALSE(Item(menu.get(), "&Add Watch")->isEnabled()) << "no session";
    EXPECT_FALSE(Item(menu.get(), "Open &Inspect Menu")->isEnabled());
    EXPECT_FALSE(Item(menu.get(), "Open &Breakpoint List")->isEnabled()) << "nobody lists them yet";

    // With a session the watch takes the word at the caret, the inspection
    // the whole expression around it.
    f.session.running = true;
    int listed = 0;
    QObject::connect(&f.frame, &TJavaSourceFrame::BreakpointListRequested, [&] { ++listed; });
    f.memo->SetCaretPos(6);
    menu.reset(f.frame.BuildEditMenu());
    Item(menu.get(), "&Add Watch")->trigger();
    Item(menu.get(), "Open &Inspect Menu")->trigger();
    Item(menu.get(), "Open &Breakpoint List")->trigger();
    EXPECT_EQ(f.session.watches, QStringList{"count"});
    EXPECT_EQ(f.session.inspected, QStringList{"count"});
    // Triggering the breakpoint list item emitted BreakpointListRequested exactly once.
    EXPECT_EQ(listed, 1);
    f.session.running = false;

    // Bookmark 5 on a line holding 3 takes its place; 5 again removes it.
    f.memo->SetCaretPos(f.memo->LineStartPos(1) + 2);
    ASSERT_TRUE(f.memo->SetBookmark(3, f.memo->CaretPos()));
    menu.reset(f.frame.BuildEditMenu());
    // The numbered bookmark items sit in a submenu, since the top-level list above has none of
    // them; Item reaches them through its recursion.
    QAction *five = Item(menu.get(), "Bookmark 5");
    ASSERT_TRUE(five);
    EXPECT_TRUE(Item(menu.get(), "Bookmark 3")->isChecked());
    five->trigger();
    EXPECT_EQ(f.memo->BookmarkPos(3), -1);
    EXPECT_EQ(f.memo->LineOfPos(f.memo->BookmarkPos(5)), 1);
    menu.reset(f.frame.BuildEditMenu());
    EXPECT_TRUE(Item(menu.get(), "Bookmark 5")->isChecked());
    Item(menu.get(), "Bookmark 5")->trigger();
    EXPECT_EQ(f.memo->BookmarkPos(5), -1);
    // The memo's own key sets one the same way; Java marks stay.
    f.frame.ToggleBreakpoint(1);
    f.memo->SetCaretPos(f.memo->LineStartPos(1));
    // mc_ToggleBookmark0 plus 7 is the command for bookmark 7.
    f.memo->ExecuteCommand(mc_ToggleBookmark0 + 7);
    EXPECT_EQ(f.memo->LineOfPos(f.memo->BookmarkPos(7)), 1);
    EXPECT_TRUE(f.frame.MarkersAt(1) & (1u << javamarker::Breakpoint));

    // An empty text takes no bookmark.
    f.frame.LoadText(QString());
    // SetBookmark refuses position 0 of an empty text and returns false.
    EXPECT_FALSE(f.memo->SetBookmark(2, 0));

    // Folding and non-printed characters.
    f.frame.LoadText("class A {\r\n\tvoid f() {\r\n\t\tg();\r\n\t}\r\n}\r\n");
    f.frame.FoldAll(true);
    EXPECT_FALSE(f.memo->SendScintilla(QsciScintillaBase::SCI_GETLINEVISIBLE, 2UL));
    f.frame.FoldAll(false);
    EXPECT_TRUE(f.memo->SendScintilla(QsciScintillaBase::SCI_GETLINEVISIBLE, 2UL));
    f.memo->SetCaretPos(f.memo->LineStartPos(2) + 2);
    f.frame.ToggleNearestFold();
    EXPECT_FALSE(f.memo->SendScintilla(QsciScintillaBase::SCI_GETLINEVISIBLE, 2UL)) << "the method's block";
    EXPECT_TRUE(f.memo->SendScintilla(QsciScintillaBase::SCI_GETLINEVISIBLE, 1UL));
    menu.reset(f.frame.BuildEditMenu());
    Item(menu.get(), "Show &Non-printed Characters")->trigger();
    EXPECT_TRUE(f.frame.NonPrintedVisible());
    EXPECT_TRUE(f.memo->eolVisibility());

    // A right click puts the caret where it lands and opens the menu there.
    f.frame.FoldAll(false);
    const int target = f.memo->LineStartPos(1) + 3;
    const long byte = f.memo->ByteOfPos(target);
    // The pixel point comes from Scintilla's coordinates for the target's byte offset, moved
    // slightly right and down so it falls inside that character's cell rather than on its edge.
    const QPoint at(int(f.memo->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, byte)) + 1,
                    int(f.memo->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, byte)) + 3);
    // Moving the caret away first shows that the right click itself put it at target.
    f.memo->SetCaretPos(0);
    QTest::mouseClick(f.memo->viewport(), Qt::RightButton, {}, at);
    EXPECT_EQ(f.memo->CaretPos(), target);
    // The menu is requested by a separate context menu event at the same point.
    QContextMenuEvent context(QContextMenuEvent::Mouse, at, f.memo->viewport()->mapToGlobal(at));
    QApplication::sendEvent(f.memo->viewport(), &context);
    // The menu shows asynchronously, so the test waits for it and then closes it to leave no popup
    // open.
    ASSERT_TRUE(vylatest::WaitUntil([&] { return f.frame.LastMenu() && f.frame.LastMenu()->isVisible(); }));
    f.frame.LastMenu()->close();
}

// The program's find window as the editors see it.
struct FindWindowStandIn {
    // findText and replaceText are what the editor searches for and writes, wrap and up steer the
    // search, shown logs each Show call as find:text or replace:text, and find and replace keep
    // the callbacks the editor binds.
    QString findText, replaceText;
    bool wrap = true, up = false;
    QStringList shown;
    bool replaceEnabled = true;
    std::function<bool(bool)> find;
    std::function<bool(bool, bool)> replace;
    FindWindowStandIn()
    {
        // TMemoFind::Window is one link shared by all editors; it is reset first so no earlier
        // handler remains, and the destructor resets it again so no lambda holding this outlives
        // the object.
        TFindWindowLink &w = TMemoFind::Window();
        w = TFindWindowLink();
        w.FindText = [this] { return findText; };
        w.ReplaceText = [this] { return replaceText; };
        w.WrapAround = [this] { return wrap; };
        w.SearchUp = [this] { return up; };
        w.SetReplaceEnabled = [this](bool on) { replaceEnabled = on; };
        w.Show = [this](bool replaceTab, const QString &text) {
            shown << QStringLiteral("%1:%2").arg(replaceTab ? "replace" : "find", text);
        };
        w.Close = [] {};
        // The third callback passed to Bind is dropped.
        w.Bind = [this](std::function<bool(bool)> f, std::function<bool(bool, bool)> r, std::function<void()>) {
            find = std::move(f);
            replace = std::move(r);
        };
    }
    ~FindWindowStandIn() { TMemoFind::Window() = TFindWindowLink(); }
};

TEST(JavaEditorFind, FindStepsAndNotices)
{
    EditorFixture f("int value = 1;\r\nvalue += value;\r\n");
    FindWindowStandIn window;
    vylatest::AnsweringUserInteraction user;
    // Panel 2 shows the match count and panel 3 the wrap notice; both are cleared before each
    // case.
    QLabel *matches = f.frame.StatusPanel(2), *wrapped = f.frame.StatusPanel(3);

    // Ctrl+F's command opens the window with the selected word.
    f.memo->SetSelection(4, 5);
    f.memo->ExecuteCommand(mc_FindDialog);
    EXPECT_EQ(window.shown, QStringList{"find:value"});
    ASSERT_TRUE(window.find);

    struct Case {
        const char *title;
        QString text;
        bool wrap, up;
        int caret;
        bool found;
        int selStart;
        QString matches, wrapped, message;
    };
    // In the text value stands at 4, 16 and 25, int only at 0. From caret 30, past the last value,
    // a downward search wraps round to 4; from caret 5 the only int lies behind and is found at 0
    // by wrapping, but not without wrap. The not-found message shows <b>x escaped as &lt;b&gt;x.
    const std::vector<Case> cases = {
        {"down from the start", "value", true, false, 0, true, 4, "3 matches found", "", ""},
        {"round the end", "value", true, false, 30, true, 4, "3 matches found", "Wrapped around!", ""},
        {"the only match before the caret", "int", true, false, 5, true, 0, "1 match found", "Wrapped around!", ""},
        {"no more without wrap", "int", false, false, 5, false, -1, "", "",
         "No more occurrences found\fNo more occurrences of string 'int' found"},
        {"upwards at 0 without wrap", "value", false, true, 0, false, -1, "", "",
         "No more occurrences found\fNo more occurrences of string 'value' found"},
        {"absent text, escaped", "<b>x", true, false, 0, false, -1, "", "",
         "Text string not found\fCannot find the string '&lt;b&gt;x'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        window.findText = c.text;
        window.wrap = c.wrap;
        window.up = c.up;
        matches->clear();
        wrapped->clear();
        // Without a selection the search starts from the caret.
        f.memo->ClearSelection();
        f.memo->SetCaretPos(c.caret);
        // A failed search closes the window: each case opens it anew.
        f.memo->ExecuteCommand(mc_FindDialog);
        // Cleared after reopening, so only the messages of the search itself are compared.
        user.texts.clear();
        EXPECT_EQ(window.find(true), c.found);
        vylatest::Drain();
        if (c.found) {
            EXPECT_EQ(f.memo->SelStart(), c.selStart);
        }
        EXPECT_EQ(matches->text(), c.matches);
        EXPECT_EQ(wrapped->text(), c.wrapped);
        EXPECT_EQ(user.texts.join("|"), c.message);
    }

    // F3 steps on from the caret with the window's text.
    window.findText = "value";
    window.wrap = true;
    window.up = false;
    // The caret at 6 sits inside the first value at 4, so the next match is the one at 16.
    f.memo->SetCaretPos(6);
    // The F3 action is found by its object name.
    f.frame.findChild<QAction *>("MemoFindNextA")->trigger();
    EXPECT_EQ(f.memo->SelStart(), 16);
}

TEST(JavaEditorFind, ReplaceAsksTheSessionAndSkipsReadOnlyTabs)
{
    EditorFixture f("a = b;\r\nb = a;\r\n");
    FindWindowStandIn window;
    vylatest::AnsweringUserInteraction user;
    // Opening the Replace page is what binds the replace callback.
    f.memo->ExecuteCommand(mc_ReplaceDialog);
    ASSERT_TRUE(window.replace);
    window.findText = "b";
    window.replaceText = "c";

    // The first press selects, the next replaces and selects the next one.
    EXPECT_TRUE(window.replace(false, true));
    EXPECT_EQ(f.memo->SelStart(), 4);
    EXPECT_TRUE(window.replace(false, false));
    EXPECT_EQ(f.memo->Text(), "a = c;\r\nb = a;\r\n");
    EXPECT_EQ(f.memo->SelStart(), 8);

    // During a session: No keeps the text, Yes stops and replaces all as
    // one undo step.
    f.session.running = true;
    // With the session running, No leaves the text as it was and the call returns false.
    user.answers = {IDNO};
    EXPECT_FALSE(window.replace(true, false));
    EXPECT_EQ(f.memo->Text(), "a = c;\r\nb = a;\r\n");
    vylatest::Drain();
    user.answers = {IDYES};
    window.findText = "a";
    // Yes stops the session once and replaces both a's, at 0 and 12; the two recorded questions
    // are the one answered No and this one.
    EXPECT_TRUE(window.replace(true, false));
    EXPECT_EQ(f.memo->Text(), "c = c;\r\nb = c;\r\n");
    EXPECT_EQ(user.texts.size(), 2);
    EXPECT_EQ(f.session.stops, 1);
    // A single undo brings back both replaced a's.
    f.memo->ExecuteCommand(mc_Undo);
    EXPECT_EQ(f.memo->Text(), "a = c;\r\nb = a;\r\n");

    // A read-only tab offers no Replace page.
    f.frame.SetReadOnly(true);
    window.shown.clear();
    // On a read-only tab the Replace command opens the find page with no text and disables
    // replacing.
    f.memo->ExecuteCommand(mc_ReplaceDialog);
    EXPECT_EQ(window.shown, QStringList{"find:"});
    EXPECT_FALSE(window.replaceEnabled);
}

class JavaValueHint : public ::testing::Test {
protected:
    // Sends a buttonless mouse move to a point 3 plus dx pixels right of the character's left edge
    // and half a line below the top of its line.
    void MoveTo(TSyntaxMemo *memo, int position, int dx = 0)
    {
        const long byte = memo->ByteOfPos(position);
        const int x = int(memo->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, byte));
        const int y = int(memo->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, byte));
        const QPoint local(x + 3 + dx, y + memo->LineHeight() / 2);
        QMouseEvent move(QEvent::MouseMove, local, memo->viewport()->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(memo->viewport(), &move);
    }
    // True only while the single hint exists, is shown and belongs to this memo.
    static bool ShownFor(TSyntaxMemo *memo)
    {
        TOfficeHint *hint = TOfficeHint::Instance();
        return hint && hint->IsHintShown() && hint->HintWidget() == memo;
    }
};

TEST_F(JavaValueHint, ShowsTheValueWhileStoppedAndFollowsThePointer)
{
    EditorFixture f("int count = 0;\r\nother++;\r\n");
    // The hint is installed before any move so that TOfficeHint::Instance exists for ShownFor.
    TOfficeHint::Install();
    f.session.running = true;
    // The viewport gets an Enter event before the moves, as it would from a real pointer.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(f.memo->viewport(), &enter);

    // Position 5 lies in count, the one valid symbol.
    MoveTo(f.memo, 5);
    ASSERT_TRUE(vylatest::WaitUntil([&] { return ShownFor(f.memo); }));
    EXPECT_EQ(TOfficeHint::Instance()->HintMarkup(), "count = 5<BR>&lt;int&gt;");
    // Up to 10 pixels keep it, 11 hide it.
    MoveTo(f.memo, 5, 10);
    EXPECT_TRUE(ShownFor(f.memo));
    // One more pixel hides the hint at once, with no wait.
    MoveTo(f.memo, 5, 11);
    EXPECT_FALSE(ShownFor(f.memo));

    // Another word that has no value, or a running program: nothing.
    const int asked = f.session.asked.size();
    MoveTo(f.memo, f.memo->LineStartPos(1) + 2);
    // The session is asked only after the pointer rests, so the test waits for the new question.
    ASSERT_TRUE(vylatest::WaitUntil([&] { return f.session.asked.size() > asked; }));
    EXPECT_EQ(f.session.asked.last(), "other") << "the expression under the pointer, up to a delimiter";
    EXPECT_FALSE(ShownFor(f.memo));
    // An empty stop class makes the session count as not stopped in a class, even though running
    // stays true.
    f.session.stopClass.clear();
    MoveTo(f.memo, 5);
    // Once the rest timer has stopped, asked has grown by just the question about other, so count
    // was not asked again.
    ASSERT_TRUE(vylatest::WaitUntil([&] { return !f.frame.ValueHint().RestTimer().isActive(); }));
    EXPECT_FALSE(ShownFor(f.memo));
    EXPECT_EQ(f.session.asked.size(), asked + 1);
}

TEST(JavaEditorMarks, TheErrorLineIsWhiteOnRed)
{
    EditorFixture f("int a;\r\nint b = ;\r\nint c;\r\n");
    f.frame.HighlightError(1, 8);
    // Reads the ErrorText indicator at a character's byte offset; nonzero means the character is
    // drawn in the error text colour.
    auto whiteAt = [&](int position) {
        return f.memo->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, (unsigned long)javamarker::ErrorText,
                                     long(f.memo->ByteOfPos(position))) != 0;
    };
    const int start = f.memo->LineStartPos(1);
    EXPECT_TRUE(whiteAt(start) && whiteAt(start + 8));
    EXPECT_FALSE(whiteAt(0) || whiteAt(f.memo->LineStartPos(2)));
    // The indicator recolours the text itself rather than drawing a box under it.
    EXPECT_EQ(f.memo->SendScintilla(QsciScintillaBase::SCI_INDICGETSTYLE, (unsigned long)javamarker::ErrorText),
              long(QsciScintillaBase::INDIC_TEXTFORE));
    EXPECT_EQ(f.memo->SendScintilla(QsciScintillaBase::SCI_INDICGETFORE, (unsigned long)javamarker::ErrorText),
              0xFFFFFFL)
        << "white";
    EXPECT_TRUE(f.frame.MarkersAt(1) & (1u << javamarker::ErrorBackground));
    EXPECT_EQ(f.memo->CaretPos(), start + 8);

    // The user going on in the tab takes the error and the found line
    // away: any key, an edit that comes without one, a click in the text.
    struct Way {
        const char *what;
        std::function<void()> act;
    } ways[] = {
        {"a key that moves the caret", [&] { QTest::keyClick(f.memo, Qt::Key_Right); }},
        {"a key that adds a line above", [&] {
             f.memo->SetCaretPos(0);
             QTest::keyClick(f.memo, Qt::Key_Return);
         }},
        {"a modifier key alone", [&] { QTest::keyClick(f.memo, Qt::Key_Control); }},
        {"a paste from the menu", [&] { f.memo->InsertText(0, "x"); }},
        {"a click in the text", [&] { QTest::mouseClick(f.memo->viewport(), Qt::LeftButton, {}, QPoint(5, 5)); }},
    };
    // The four marker bits that each way must clear from every line.
    const unsigned highlights = 1u << javamarker::HighlightError | 1u << javamarker::ErrorBackground |
                                1u << javamarker::HighlightLine | 1u << javamarker::CursorBackground;
    for (const Way &way : ways) {
        SCOPED_TRACE(way.what);
        f.frame.HighlightError(1, 8);
        f.frame.HighlightLine(2, -1);
        ASSERT_TRUE(f.frame.MarkersAt(1) & (1u << javamarker::ErrorBackground));
        ASSERT_TRUE(f.frame.MarkersAt(2) & (1u << javamarker::HighlightLine));
        way.act();
        // Every line is checked, since an edit that shifts lines could carry a marker onto another
        // line.
        for (int line = 0; line < f.memo->LineTotal(); ++line) {
            EXPECT_FALSE(whiteAt(f.memo->LineStartPos(line))) << line;
            EXPECT_EQ(f.frame.MarkersAt(line) & highlights, 0u) << line;
        }
    }
}

// An edit works out only the lines around it; the rest must have moved
// with their lines. After every one of many random edits each line shows
// what the rules give.
TEST(JavaEditorMarks, RandomEditsKeepEveryLineByTheRules)
{
    // With no debug session, edits go through without any question.
    TNoDebugSession session;
    TJavaSourceFrame frame(session);
    frame.SetFileName("/src/Random.java");
    frame.resize(600, 400);
    frame.show();
    QString text;
    // Sixty lines, each starting with a tab; with the final CR LF the memo also has an empty last
    // line.
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("\tint v%1 = %1;\r\n").arg(i);
    frame.LoadText(text);
    TSyntaxMemo *memo = frame.Memo();
    // Code marks on even lines, five breakpoints, the debug cursor on 20 and an error on 25 give
    // the rules many combinations to keep.
    for (int line = 0; line < 60; line += 2)
        frame.MarkCodeLine(line);
    for (int line : {3, 10, 11, 30, 45})
        frame.ToggleBreakpoint(line);
    frame.SetDebugCursor(20);
    frame.HighlightError(25, -1);
    // Mask of every Java marker number, so bits outside that range are ignored in the comparison.
    unsigned ours = 0;
    for (int marker = javamarker::First; marker <= javamarker::Last; ++marker)
        ours |= 1u << marker;
    // The rule helper's bits, plus the debug cursor and its background on whatever line the frame
    // now reports for the cursor.
    auto expected = [&](int line) {
        unsigned bits = javatest::ExpectedMarkers(frame, line);
        if (line == frame.DebugCursorLine())
            bits |= 1u << javamarker::DebugCursor | 1u << javamarker::CursorBackground;
        return bits;
    };
    // The fixed seed 17 replays the same 150 edits on every run, so a failing step can be
    // reproduced.
    std::mt19937 random(17);
    for (int step = 0; step < 150; ++step) {
        const int lines = memo->LineTotal();
        // lines - 2 keeps edits off the last two lines, and max(1, ...) avoids a modulo by zero;
        // with 61 lines the chosen line lies in 0 to 58.
        const int line = int(random() % unsigned(std::max(1, lines - 2)));
        const int column = int(random() % 4);
        // The column is clamped to the line's length so start stays on that line.
        const int start = memo->LineStartPos(line) + std::min(column, memo->LineEndPos(line) - memo->LineStartPos(line));
        const unsigned kind = random() % 4;
        switch (kind) {
        // Case 0 adds a whole line, case 1 splits the line with two breaks, case 2 removes the CR
        // LF at the line's end, and case 3 removes three whole lines from start when three more
        // follow.
        case 0: memo->InsertText(start, "x();\r\n"); break;
        case 1: memo->InsertText(start, "\r\n\r\ny();"); break;
        case 2: // joins with the next line
            memo->DeleteText(memo->LineEndPos(line), 2);
            break;
        default: // three lines away at once
            if (line + 3 < lines)
                memo->DeleteText(start, memo->LineStartPos(line + 3) - start);
            break;
        }
        for (int l = 0; l < memo->LineTotal(); ++l) {
            // The error bits are left out of the comparison.
            const unsigned errorBits = 1u << javamarker::HighlightError | 1u << javamarker::ErrorBackground;
            // ASSERT stops the test at the first wrong line and reports its step and line.
            ASSERT_EQ(frame.MarkersAt(l) & ours & ~errorBits, expected(l)) << "step " << step << ", line " << l;
        }
    }
}

} // namespace
