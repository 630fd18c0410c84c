// The command editor's assistance on real frames with QScintilla and the
// program's commands pop-up (offscreen): the automatic completion that opens
// once per erroneous command, the menus of the commands button and the
// editor, the hover hint through the program's hint window, and the
// control-sequence panel that inserts templates at the caret.
#include "command_editor/frame/EditFrame.h"
#include "command_editor/hints/CmdHints.h"
#include "command_editor/schemes/Scheme.h"
#include "command_editor/services/HintTemplate.h"
#include "command_editor/memo/SchemeLexer.h"
#include <Qsci/qscilexer.h>
#include "command_reference/popup/HTMLPopup.h"
#include "command_reference/popup/ReferenceAssist.h"
#include "command_reference/vocabulary/ParamLookup.h"
#include "foundation/MyRegistry.h"
#include "foundation/widgets/MessageBeep.h"
#include "tests/support/WaitUntil.h"
#include "ui/Popup.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/OfficeHint.h"
#include "ui/memo/SyntaxMemo.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

namespace {

// The limit grows with the machine's load, as every wait of the tests.
bool WaitFor(const std::function<bool()> &pred, int ms = 15000) { return vylatest::WaitUntil(pred, ms); }

// Turns each "\r\n" into "\n", so expectations can be written with plain newlines while the
// editor's text keeps CR LF line ends. For example, "A\r\nB" becomes "A\nB".
std::string Plain(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toStdString(); }

// Collects the texts of a menu's visible, non-separator actions in menu order. Items hidden by the
// menu's own update are therefore left out, and a test compares only what a user would see.
QStringList VisibleTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions()) {
        if (a->isVisible() && !a->isSeparator())
            out << a->text();
    }
    return out;
}

// The fixture for the assistance tests. It empties the stored settings, replaces the beep and help
// hooks, and shows one window that is the parent of every frame and of the single THTMLPopup.
// TearDown undoes all of this.
class AssistTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removing LastCommand.txt and emptying these sections lets each test start from the same
        // empty settings, whatever an earlier test stored.
        QFile::remove(TMyRegistry::SettingsFolder() + QStringLiteral("LastCommand.txt"));
        for (const char *s : {"EditFrameCommands", "EditFrameMacros", "ProgramOptions", "Messages"})
            TMyRegistry().ReplaceSection(QString::fromLatin1(s), {});
        // The welcome file path points to a name in the temporary folder that no test creates.
        TEditFrame::SetWelcomeFilePath(dir.filePath(QStringLiteral("none.vylp-cmd")));
        // Typing errors must not make a sound during the run. TearDown puts QApplication::beep
        // back.
        MessageBeepFunction() = [] {};
        // Help requests are only recorded in helps, so the menus can be tested without any help
        // window.
        TParamLookup::HelpFunction() = [this](const QString &topic, bool) { helps << topic; };
        window.resize(900, 700);
        // The popup is a child of the window, and its FadeIn is turned off before any test opens
        // it.
        popup = std::make_unique<THTMLPopup>(&window);
        popup->FadeIn = false;
        window.show();
        // The window is made active so that the focus waits in Focus can succeed.
        QApplication::setActiveWindow(&window);
    }
    void TearDown() override
    {
        // The fixture owns every frame that Make created. Each frame is shut down before it is
        // deleted, and all frames go before the popup is reset.
        for (TEditFrame *f : frames) {
            f->Shutdown();
            delete f;
        }
        popup.reset();
        MessageBeepFunction() = [] { QApplication::beep(); };
        TParamLookup::HelpFunction() = nullptr;
        TEditFrame::HelpServiceBound() = false;
        TEditFrame::SetWelcomeFilePath(QString());
        // A hint window may never have been installed, so it is hidden only if one exists.
        if (TOfficeHint *hint = TOfficeHint::Instance())
            hint->HideHint();
    }
    // Creates a frame of the given kind as a child of the window, then sets it up, shows and
    // activates it. The frame is recorded for TearDown.
    TEditFrame *Make(int kind)
    {
        auto *f = new TEditFrame(&window);
        f->resize(900, 700);
        f->Setup(kind);
        f->show();
        f->Activate();
        frames.push_back(f);
        return f;
    }
    // A failing ASSERT inside a void helper only leaves the helper, so the calling test goes on
    // and reports the failure separately.
    static void Focus(TSyntaxMemo *memo)
    {
        QApplication::setActiveWindow(memo->window());
        memo->setFocus();
        ASSERT_TRUE(WaitFor([&] { return memo->hasFocus(); }));
    }
    // Counts the entry editor's user ranges tagged 1. The tests use this count as the number of
    // commands the check has marked as erroneous.
    static int ErrorRanges(TEditFrame *f)
    {
        int n = 0;
        for (const TUserRange &r : f->EntryAM()->UserRanges())
            n += r.tag == 1 ? 1 : 0;
        return n;
    }

    // The temporary folder, removed together with the fixture.
    QTemporaryDir dir;
    QWidget window;
    std::unique_ptr<THTMLPopup> popup;
    // Raw pointers, deleted in TearDown after Shutdown.
    std::vector<TEditFrame *> frames;
    // The help topics that the replaced help hook received.
    QStringList helps;
};

// ------------------------------------------------------------ automatic completion

TEST_F(AssistTest, AutomaticCompletionOpensOncePerError)
{
    // An empty entry editor with focus, so typed keys land at position 0.
    TEditFrame *f = Make(em_commands);
    TSyntaxMemo *memo = f->EntryAM();
    memo->SetText(QString());
    Focus(memo);
    // "\iZZ" is a command the check marks as erroneous; the next lines expect exactly one error
    // range.
    QTest::keyClicks(memo, QStringLiteral("\\iZZ"));
    EXPECT_TRUE(f->AutoParmTimer().isActive()) << "a printable key starts the wait";
    // The check marks the command, then the wait ends in the completion.
    ASSERT_TRUE(WaitFor([&] { return popup->IsOpen(); }));
    EXPECT_EQ(ErrorRanges(f), 1);
    EXPECT_TRUE(f->IsPopupOpen());
    // The offered error is the command that starts at text position 0.
    EXPECT_EQ(f->OfferedErrorPos(), 0);
    popup->ClosePopup();
    ASSERT_FALSE(popup->IsOpen());
    EXPECT_EQ(Plain(memo->Text()), "\\iZZ") << "a cancelled completion changes nothing";

    // Another letter in the same erroneous command: the wait runs out
    // without a second offer.
    Focus(memo);
    // Caret at 4, the end of "\iZZ". Another Z gives "\iZZZ", which is still the erroneous command
    // at 0, so OfferedErrorPos stays 0 and no second popup opens.
    memo->SetCaretPos(4);
    QTest::keyClick(memo, Qt::Key_Z, Qt::NoModifier);
    ASSERT_TRUE(f->AutoParmTimer().isActive());
    ASSERT_TRUE(WaitFor([&] { return !f->AutoParmTimer().isActive(); }));
    EXPECT_FALSE(popup->IsOpen());
    EXPECT_EQ(f->OfferedErrorPos(), 0);

    // Fixed, then made again: offered again.
    memo->SetText(QStringLiteral("\\iDE"));
    // A valid command removes the error range and drops OfferedErrorPos below zero. This frees the
    // once-per-error rule for the error typed next.
    ASSERT_TRUE(WaitFor([&] { return ErrorRanges(f) == 0 && f->OfferedErrorPos() < 0; }));
    memo->SetText(QString());
    Focus(memo);
    QTest::keyClicks(memo, QStringLiteral("\\iZZ"));
    ASSERT_TRUE(WaitFor([&] { return popup->IsOpen(); }));
    popup->ClosePopup();
}

TEST_F(AssistTest, ABlankEndsTheWaitAndTheOptionIsKept)
{
    TEditFrame *f = Make(em_commands);
    TSyntaxMemo *memo = f->EntryAM();
    memo->SetText(QString());
    Focus(memo);
    QTest::keyClicks(memo, QStringLiteral("\\iZZ"));
    // The blank is the last key, so no automatic-completion wait runs afterwards.
    QTest::keyClick(memo, Qt::Key_Space);
    EXPECT_FALSE(f->AutoParmTimer().isActive()) << "a blank as the last key starts no wait";

    // The option off: stored, and a new frame keeps it.
    EXPECT_TRUE(f->AutoParmItem()->isChecked());
    // Triggering the checked item turns the option off. The read uses default 1, so a 0 proves the
    // value was written.
    f->AutoParmItem()->trigger();
    EXPECT_FALSE(f->AutoParmEnabled());
    EXPECT_EQ(TMyRegistry().ReadInteger(QStringLiteral("AutoParmShow"), 1, QStringLiteral("ProgramOptions")), 0);
    // A second frame reads the stored option and starts with it off and its item unticked.
    TEditFrame *g = Make(em_commands);
    EXPECT_FALSE(g->AutoParmEnabled());
    EXPECT_FALSE(g->AutoParmItem()->isChecked());
    TSyntaxMemo *other = g->EntryAM();
    other->SetText(QString());
    Focus(other);
    QTest::keyClicks(other, QStringLiteral("\\iZZ"));
    // Waits until the error is marked and no wait is pending, so the closed popup below is not
    // just a popup that has not opened yet.
    ASSERT_TRUE(WaitFor([&] { return ErrorRanges(g) == 1 && !g->AutoParmTimer().isActive(); }));
    EXPECT_FALSE(popup->IsOpen()) << "no automatic completion with the option off";

    // Automatic help off reaches the lookup and the setting.
    ASSERT_TRUE(g->AutoHelpItem()->isChecked());
    // Turning automatic help off changes the AutoHelp flag of the frame's lookup and stores 0
    // under AutoHelpShow.
    g->AutoHelpItem()->trigger();
    EXPECT_FALSE(LookupOf(g->CommandAssist())->AutoHelp);
    EXPECT_EQ(TMyRegistry().ReadInteger(QStringLiteral("AutoHelpShow"), 1, QStringLiteral("ProgramOptions")), 0);
}

TEST_F(AssistTest, MenusOfferCompletionAndHelpWhereTheyExist)
{
    TEditFrame *f = Make(em_commands);
    // A valid command, so the menus have a command at the caret.
    f->EntryAM()->SetText(QStringLiteral("\\iDE"));
    // The commands button's drop-down: the help item only with a viewer.
    QMenu *dropDown = f->AutoCompleteMenu();
    ASSERT_NE(dropDown, nullptr);
    // The commands button shows this same menu object as its drop-down.
    EXPECT_EQ(f->ParamButton()->DropDownMenu(), dropDown);
    // Emitting aboutToShow runs the menu's own update. Item visibility then follows
    // HelpServiceBound, which is false at this point.
    emit dropDown->aboutToShow();
    EXPECT_EQ(VisibleTexts(dropDown), QStringList({QStringLiteral("&Open Parameter Completion"),
                                                   QStringLiteral("&Auto Parameter Completion"),
                                                   QStringLiteral("Auto &Help Open")}));
    std::unique_ptr<QMenu> menu(f->BuildEditMenu(f->EntryAM()));
    EXPECT_TRUE(VisibleTexts(menu.get()).contains(QStringLiteral("&Edit Parameter")));
    EXPECT_FALSE(VisibleTexts(menu.get()).contains(QStringLiteral("&Get Command Help")));

    // With a help service bound, both the drop-down and the edit menu show the help item.
    TEditFrame::HelpServiceBound() = true;
    emit dropDown->aboutToShow();
    EXPECT_TRUE(VisibleTexts(dropDown).contains(QStringLiteral("&Get Command Help")));
    menu.reset(f->BuildEditMenu(f->EntryAM()));
    const QStringList texts = VisibleTexts(menu.get());
    ASSERT_GE(texts.size(), 2);
    // The two assistance items come last, in this order.
    EXPECT_EQ(texts.mid(texts.size() - 2),
              QStringList({QStringLiteral("&Edit Parameter"), QStringLiteral("&Get Command Help")}));

    // The item opens the completion on the caret's command.
    f->EntryAM()->SetCaretPos(2);
    // Caret at 2 lies inside "\iDE". Triggering the item opens the popup at once, without waiting.
    for (QAction *a : menu->actions())
        if (a->text() == QStringLiteral("&Edit Parameter"))
            a->trigger();
    ASSERT_TRUE(popup->IsOpen());
    EXPECT_EQ(popup->HeaderCaption().toStdString(), "Edit Command Parameter");
    popup->ClosePopup();

    // Neither on the message page nor in the response view.
    TEditFrame *messages = Make(em_messages);
    // The messages kind shows neither assistance item.
    menu.reset(messages->BuildEditMenu(messages->EntryAM()));
    EXPECT_FALSE(VisibleTexts(menu.get()).contains(QStringLiteral("&Edit Parameter")));
    EXPECT_FALSE(VisibleTexts(menu.get()).contains(QStringLiteral("&Get Command Help")));
    menu.reset(f->BuildEditMenu(f->ResponseAM()));
    // The response view's menu holds a single visible item.
    EXPECT_EQ(VisibleTexts(menu.get()), QStringList({QStringLiteral("&Copy")}));
}

// ------------------------------------------------------------ hover hint

class HoverTest : public AssistTest {
protected:
    // Moves the mouse over the character at a text position (dx, dy away
    // from its middle).
    void MoveTo(TEditFrame *f, int position, int dx = 0, int dy = 0, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Moves the mouse over a text position. The character position is turned into Scintilla's
        // byte position, and x, y and the line height are read from it. The point lies 3 pixels
        // right of the character's left edge and half a line down, plus dx and dy. For example, x
        // 10, y 0 and h 16 give (13, 8). The event goes straight to the viewport, so the real
        // cursor never moves.
        TSyntaxMemo *memo = f->EntryAM();
        const long byte = memo->ByteOfPos(position);
        const int x = int(memo->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, byte));
        const int y = int(memo->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, byte));
        const int h = int(memo->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
        const QPoint local(x + 3 + dx, y + h / 2 + dy);
        QMouseEvent move(QEvent::MouseMove, local, memo->viewport()->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                         mods);
        QApplication::sendEvent(memo->viewport(), &move);
    }
    static TOfficeHint *Hint() { return TOfficeHint::Install(); }
    // The hint counts only while it is shown and belongs to this frame's entry editor.
    static bool HintShownFor(TEditFrame *f)
    {
        return Hint()->IsHintShown() && Hint()->HintWidget() == f->EntryAM();
    }
    // The expected markup comes from a separate TParamLookup fed the command's bytes. The width
    // and notACommand outputs are ignored.
    static QString ExpectedHint(const std::vector<uint8_t> &bytes)
    {
        TParamLookup reference;
        int width = 0;
        bool notACommand = false;
        return reference.GetCommandHint(&bytes, width, notACommand, false);
    }
    // Returns once the command-hint timer has stopped, so that a built or skipped hint has
    // settled.
    static void Rest(TEditFrame *f)
    {
        ASSERT_TRUE(WaitFor([&] { return !f->CmdHintTimer().isActive(); }));
    }
};

TEST_F(HoverTest, RestingOverACommandShowsItsHintOnce)
{
    TEditFrame *f = Make(em_commands);
    TSyntaxMemo *memo = f->EntryAM();
    // Position 8 is the '?' of the second line: "\iDE" takes 4 characters, CR LF takes 2, and "\i"
    // takes positions 6 and 7.
    memo->SetText(QStringLiteral("\\iDE\r\n\\i?C"));
    f->GetEntryBytes();
    Focus(memo);
    // The viewport is told the mouse entered before any move is sent.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(memo->viewport(), &enter);

    MoveTo(f, 2);
    ASSERT_TRUE(WaitFor([&] { return HintShownFor(f); }));
    EXPECT_EQ(f->HintBuildCount(), 1);
    // 0xAA is the byte of "\i"; the hex test below shows "\iDE" as AA 44 45.
    EXPECT_EQ(Hint()->HintMarkup(), ExpectedHint({0xAA, 'D', 'E'}));
    const QPoint below = f->TextPosToScreen(0);
    // The hint sits under the command's start, moved left by 3 and right by 2 pixels and down by
    // 5. For example, below (100, 200) gives (99, 205).
    EXPECT_EQ(f->HintPos(), QPoint(below.x() - 3 + 2, below.y() + 5));

    // Resting again on the same command, a pixel away, builds nothing new
    // and keeps the hint.
    MoveTo(f, 2, 1, 1);
    Rest(f);
    EXPECT_EQ(f->HintBuildCount(), 1);
    EXPECT_TRUE(HintShownFor(f));

    // Moving more than 5 pixels away cancels the hint at once.
    MoveTo(f, 2, 8, 0);
    EXPECT_FALSE(HintShownFor(f));
    Rest(f);
    EXPECT_EQ(f->HintBuildCount(), 1) << "still the same command";

    // Ctrl or Alt while moving restart nothing.
    f->CmdHintTimer().stop();
    MoveTo(f, 8, 0, 0, Qt::ControlModifier);
    MoveTo(f, 8, 0, 0, Qt::AltModifier);
    EXPECT_FALSE(f->CmdHintTimer().isActive());

    // White space after the end of a line: no hint.
    const int before = f->HintBuildCount();
    // Position 4 is the end of the first line, and 200 pixels to the right lies in blank space
    // past it.
    MoveTo(f, 4, 200);
    Rest(f);
    EXPECT_EQ(f->HintBuildCount(), before);
    EXPECT_FALSE(f->FakeCursorTimer().isActive());

    // Another command: a new hint; held Shift delays its showing.
    Qt::KeyboardModifiers held = Qt::ShiftModifier;
    // The frame reads the modifiers through this hook. The lambda captures held by reference, so
    // setting held to NoModifier later releases Shift.
    f->KeyboardModifiers = [&] { return held; };
    MoveTo(f, 8);
    ASSERT_TRUE(WaitFor([&] { return f->FakeCursorTimer().isActive(); }));
    int rounds = 0;
    // Counts the fake-cursor timeouts. Two or more show that the timer fires repeatedly while
    // Shift is held.
    const QMetaObject::Connection counting =
        QObject::connect(&f->FakeCursorTimer(), &QTimer::timeout, f, [&] { ++rounds; });
    ASSERT_TRUE(WaitFor([&] { return rounds >= 2; })) << "the timer keeps trying while Shift is held";
    QObject::disconnect(counting);
    EXPECT_TRUE(f->FakeCursorTimer().isActive()) << "Shift keeps the hint waiting";
    EXPECT_FALSE(HintShownFor(f));
    held = Qt::NoModifier;
    ASSERT_TRUE(WaitFor([&] { return HintShownFor(f); }));
    EXPECT_EQ(f->HintBuildCount(), before + 1);
    EXPECT_EQ(Hint()->HintMarkup(), ExpectedHint({0xAA, '?', 'C'}));

    // Leaving the editor ends it; coming back shows the same command again.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(memo->viewport(), &leave);
    EXPECT_FALSE(HintShownFor(f));
    QApplication::sendEvent(memo->viewport(), &enter);
    MoveTo(f, 8);
    ASSERT_TRUE(WaitFor([&] { return HintShownFor(f); }));
    // After leaving, the same command is built again, giving a second new build.
    EXPECT_EQ(f->HintBuildCount(), before + 2);
}

TEST_F(HoverTest, ACommandInAnotherItemKeepsTheCurrentItem)
{
    TEditFrame *f = Make(em_macros);
    TSyntaxMemo *memo = f->EntryAM();
    QString text;
    std::vector<int> starts, bodyStarts;
    const QStringList bodies{QStringLiteral("\\iDE"), QStringLiteral("\\i?V")};
    // Builds two macro blocks. For i = 0, the header "#macro_start(0, \"M0\", 1252)" with CR LF is
    // 29 characters long, so bodyStarts[0] is 29. The body, its CR LF and "#macro_end" with CR LF
    // take 18 more, so starts[1] is 47.
    for (int i = 0; i < 2; ++i) {
        starts.push_back(int(text.size()));
        text += QStringLiteral("#macro_start(%1, \"M%1\", 1252)\r\n").arg(i);
        bodyStarts.push_back(int(text.size()));
        text += bodies[i] + QStringLiteral("\r\n#macro_end\r\n");
    }
    // The end of the last block, which closes the range of item 1.
    starts.push_back(int(text.size()));
    memo->SetText(text);
    for (int i = 0; i < 2; ++i) {
        TItemData item;
        item.Name = QStringLiteral("M%1").arg(i);
        item.CodePage = 1252;
        // Each block gets a user range from its start to the next start, tagged 1000 plus its
        // index.
        item.BlockRange = memo->AddUserRange({starts[size_t(i)], starts[size_t(i) + 1], 1000 + i,
                                              FindUserStyle(QStringLiteral("MacroStyle"))});
        // The body offset is counted from the block's start; for item 0 it is 29.
        item.BodyOffset = bodyStarts[size_t(i)] - starts[size_t(i)];
        item.BodyEndOffset = -15;
        item.Changed = true;
        f->Items().push_back(item);
    }
    f->SelectItem(0, false);
    ASSERT_EQ(f->CurrentItem(), 0);
    Focus(memo);
    // The caret stands in item 0's body, and item 0 is selected again so that it is current.
    memo->SetCaretPos(bodyStarts[0] + 1);
    f->SelectItem(0, false);
    // The mouse rests on the '?' of "\i?V" in item 1's body.
    MoveTo(f, bodyStarts[1] + 2);
    ASSERT_TRUE(WaitFor([&] { return HintShownFor(f); }));
    EXPECT_EQ(Hint()->HintMarkup(), ExpectedHint({0xAA, '?', 'V'}));
    EXPECT_EQ(f->CurrentItem(), 0) << "the item under the mouse was current only for the moment";
    EXPECT_EQ(f->CurrentBodyStart(), bodyStarts[0]);
}

// ------------------------------------------------------------ control-sequence hints

TEST(HintTemplate, MarksThePartToTypeOver)
{
    // Each case gives the template, the inserted text, and the selection start and length within
    // it, with -1 meaning no selection. For "< [comment] >" the text becomes "{ comment }", and
    // the selection 2 with length 7 covers "comment".
    struct Case {
        const char *in, *out;
        int start, length;
    } cases[] = {
        {"\\i", "\\i", -1, 0},
        {"\\{dec_value}", "\\{dec_value}", 1, 11},
        {"\\x{hex_value}", "\\x{hex_value}", 2, 11},
        {"< [comment] >", "{ comment }", 2, 7},
        {"\\f{file_path}\\0", "\\f{file_path}\\0", 2, 11},
        {"[a]{bc}", "a{bc}", 1, 4},  // a later mark replaces an earlier one
        {"x]y", "xy", -1, 0},        // a closing mark alone marks nothing
    };
    // For "[a]{bc}" the brackets drop out, and the braces give the selection: start 1, length 4,
    // covering "{bc}".
    for (const Case &c : cases) {
        const THintInsert r = BuildHintInsert(QString::fromLatin1(c.in));
        EXPECT_EQ(r.text.toStdString(), c.out) << c.in;
        EXPECT_EQ(r.selStart, c.start) << c.in;
        EXPECT_EQ(r.selLength, c.length) << c.in;
    }
}

class CmdHintsTest : public AssistTest {
protected:
    // Builds the panel: a content widget in a dock on the left of a QMainWindow, with a small
    // widget at the top that serves as a page toolbar. TCmdHints is created last, from the dock
    // and the menu.
    void MakePanel()
    {
        site.resize(600, 500);
        auto *content = new QWidget;
        content->setLayout(new QVBoxLayout);
        menu = std::make_unique<TCommonAdvPolyMenu>(content, nullptr, 4);
        dock = new QDockWidget(QStringLiteral("Control Sequences"), &site);
        dock->setWidget(content);
        site.addDockWidget(Qt::LeftDockWidgetArea, dock);
        toolbar = new QWidget(&site);
        toolbar->setGeometry(0, 0, 200, 30);
        site.show();
        hints = std::make_unique<TCmdHints>(dock, menu.get());
    }
    // The hints are reset before the menu, because they were given its raw pointer.
    void TearDown() override
    {
        hints.reset();
        menu.reset();
        AssistTest::TearDown();
    }
    QMainWindow site;
    QDockWidget *dock = nullptr;
    QWidget *toolbar = nullptr;
    std::unique_ptr<TCommonAdvPolyMenu> menu;
    std::unique_ptr<TCmdHints> hints;
};

TEST_F(CmdHintsTest, PagesRememberThePanelAndTheCloseButtonCounts)
{
    // A first start: shown on both editor pages, whatever page 0 says.
    TMyRegistry().WriteInteger(QStringLiteral("CmdHintWindow_0"), 1, QStringLiteral("ProgramOptions"));
    // The panel is built after page 0's setting is written, yet page 0 stays hidden.
    MakePanel();
    EXPECT_EQ(menu->GetCount(), 18);
    EXPECT_FALSE(hints->IsPageVisible(0));
    EXPECT_TRUE(hints->IsPageVisible(1));
    EXPECT_TRUE(hints->IsPageVisible(2));
    EXPECT_FALSE(hints->IsPageVisible(7));
    hints->ShowForPage(2);
    EXPECT_TRUE(dock->isVisible());
    hints->ShowForPage(0);
    EXPECT_FALSE(dock->isVisible());
    hints->ShowForPage(1);
    ASSERT_TRUE(dock->isVisible());

    // A page change that hides the panel is no choice of the user's.
    hints->PageChanging = true;
    dock->close();
    hints->PageChanging = false;
    EXPECT_TRUE(hints->IsPageVisible(1));
    EXPECT_TRUE(hints->ReOpenNote() == nullptr || !hints->ReOpenNote()->IsShowing()) << "no note";
    hints->ShowForPage(1);
    ASSERT_TRUE(dock->isVisible());

    // The close button on the macro page: page 1 off and stored, and the
    // re-open note under the page's toolbar.
    hints->SetToolBar(1, toolbar);
    dock->close();
    EXPECT_FALSE(hints->IsPageVisible(1));
    EXPECT_TRUE(hints->IsPageVisible(2));
    // The default 1 in the read means a 0 was written on close.
    EXPECT_EQ(TMyRegistry().ReadInteger(QStringLiteral("CmdHintWindow_1"), 1, QStringLiteral("ProgramOptions")), 0);
    ASSERT_NE(hints->ReOpenNote(), nullptr);
    EXPECT_TRUE(hints->ReOpenNote()->IsShowing());
    EXPECT_EQ(hints->ReOpenNote()->Title().toStdString(), "Information");
    hints->ReOpenNote()->CloseNow();
    hints->ShowForPage(2);
    EXPECT_TRUE(dock->isVisible());
    hints->ShowForPage(1);
    EXPECT_FALSE(dock->isVisible());

    // Ticked "do not show again": no note.
    TMyRegistry registry;
    // A local registry is swapped in, and the previous one is saved and restored at the end of the
    // test.
    TMyRegistry *before = GetMyRegistry();
    SetMyRegistry(&registry);
    // This value in the Messages section stands for a ticked "do not show again" on the note.
    registry.WriteInteger(QStringLiteral("CmdHintReOpen"), 1, QStringLiteral("Messages"));
    // OptionClick shows the panel again and stores 1. The read uses default 0, so the 1 was
    // written.
    hints->OptionClick();
    ASSERT_TRUE(dock->isVisible());
    EXPECT_EQ(TMyRegistry().ReadInteger(QStringLiteral("CmdHintWindow_1"), 0, QStringLiteral("ProgramOptions")), 1);
    dock->close();
    EXPECT_FALSE(hints->ReOpenNote()->IsShowing());
    SetMyRegistry(before);
}

TEST_F(CmdHintsTest, RowsInsertTheirTemplatesAtTheCaret)
{
    MakePanel();
    TEditFrame *f = Make(em_commands);
    TSyntaxMemo *memo = f->EntryAM();
    // Page 2 is bound to this frame, and rows insert into its entry editor.
    hints->SetEditFrame(2, f);
    hints->ShowForPage(2);
    memo->SetText(QStringLiteral("AB"));
    memo->SetCaretPos(1);

    // Caret at 1, between A and B. The template goes in there, and "{dec_value}" is selected, as
    // BuildHintInsert gives start 1 and length 11.
    hints->ItemClick(2);
    EXPECT_EQ(Plain(memo->Text()), "A\\{dec_value}B");
    EXPECT_EQ(memo->selectedText().toStdString(), "{dec_value}");
    // A single undo removes the whole insertion.
    memo->undo();
    EXPECT_EQ(Plain(memo->Text()), "AB") << "one undo step";

    memo->SetCaretPos(2);
    // Row 11 inserts at the end and selects "comment", as in the template table above.
    hints->ItemClick(11);
    EXPECT_EQ(Plain(memo->Text()), "AB{ comment }");
    EXPECT_EQ(memo->selectedText().toStdString(), "comment");

    // The colour row: the picker's colour as a literal; cancelled, nothing.
    memo->SetText(QString());
    bool choose = true;
    // The colour picker is replaced. It always sets red, and its return value decides whether
    // anything is inserted.
    hints->PickColor = [&](TColor &color) {
        color = MakeColor(255, 0, 0);
        return choose;
    };
    hints->ItemClick(8);
    EXPECT_EQ(Plain(memo->Text()), "\\#FF0000");
    choose = false;
    hints->ItemClick(8);
    EXPECT_EQ(Plain(memo->Text()), "\\#FF0000");

    // No frame for the page shown: nothing anywhere.
    hints->ShowForPage(1);
    hints->ItemClick(0);
    EXPECT_EQ(Plain(memo->Text()), "\\#FF0000");
}

} // namespace

namespace {

// ------------------------------------------------------------ hex colours

TEST_F(AssistTest, HexCellsTakeTheColourOfTheirText)
{
    TEditFrame *f = Make(em_commands);
    // With the hex button down, its click handler shows the hex view of the entry.
    f->EntryHexButton()->SetDown(true);
    f->EntryHexAGBClick();
    QCoreApplication::processEvents();
    f->SetHexBytesPerLine(8, 8);
    // "{c}" is a comment and gives no byte. The bytes are AA for "\i", 44 for D, 45 for E, 41 for
    // A and 42 for B.
    f->EntryAM()->SetText(QStringLiteral("\\iDE{c}AB"));
    // The dump runs as a job, so the test waits until the count has risen and job 0 has ended.
    const int before = f->HexDumpCount();
    f->UpdateHexEntry(true);
    ASSERT_TRUE(WaitFor([&] { return f->HexDumpCount() > before && !f->HexJobRunning(0); }));
    TSyntaxMemo *hex = f->EntryHexAM();
    ASSERT_TRUE(hex->Text().startsWith(QStringLiteral("AA 44 45 41 42"))) << hex->Text().toStdString();
    TSyntaxMemo *entry = f->EntryAM();
    // Both editors are coloured to the end (-1) first, so every style read below is current.
    entry->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    hex->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    QsciLexer *hexLexer = hex->lexer();
    ASSERT_NE(hexLexer, nullptr);
    // Byte n's cell at 3n and its character at 3 * 8 + 1 + n; its source
    // text: "\i" 1, "D" 2, "E" 3, "A" 7 (not the comment before it), "B" 8.
    const int source[] = {1, 2, 3, 7, 8};
    bool twoColours = false;
    for (int n = 0; n < 5; ++n) {
        const QColor expected = f->EntryLexer()->color(entry->StyleAtPos(source[n]));
        EXPECT_EQ(f->HexGetStyleEntry(1, n), expected)
            << n << " record " << (*f->GetItemPosInfo(-1))[size_t(n)].TextStart << ".."
            << (*f->GetItemPosInfo(-1))[size_t(n)].TextEnd << " style "
            << f->EntryLexer()->StyleName(entry->StyleAtPos(source[n])).toStdString();
        // For n = 3, the cell is at 9 and 10, the separator at 11, and the character at 25 + 3 =
        // 28.
        EXPECT_EQ(hexLexer->color(hex->StyleAtPos(3 * n)), expected) << n;
        EXPECT_EQ(hexLexer->color(hex->StyleAtPos(3 * n + 1)), expected) << n;
        EXPECT_EQ(hexLexer->color(hex->StyleAtPos(25 + n)), expected) << n;
        EXPECT_EQ(hex->StyleAtPos(3 * n + 2), 0) << "separator after " << n;
        // Set once any byte's colour differs from the colour of byte 0.
        twoColours = twoColours || expected != f->HexGetStyleEntry(1, 0);
    }
    EXPECT_TRUE(twoColours) << "the command and the plain text differ in colour";
    // The padding of the short line and the gap before its characters: no byte.
    for (int x = 15; x < 25; ++x)
        EXPECT_EQ(hex->StyleAtPos(x), 0) << x;
    // Index 5 is past the five bytes, so no colour is returned for it.
    EXPECT_FALSE(f->HexGetStyleEntry(1, 5).isValid()) << "past the bytes";
}

} // namespace
