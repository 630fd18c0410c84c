// The command editor frame with the program's commands pop-up, offscreen and
// end to end: Ctrl+Space in the entry editor opens the pop-up, the keyboard
// chooses a command, and its text lands in the editor (replacing the command
// at the caret) in one undo step; Escape changes nothing; F1 goes to the
// pop-up's entry while it is open.
#include "command_editor/frame/EditFrame.h"
#include "command_reference/popup/HTMLPopup.h"
#include "command_reference/popup/ReferenceAssist.h"
#include "command_reference/vocabulary/ParamLookup.h"
#include "foundation/MyRegistry.h"
#include "foundation/widgets/MessageBeep.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/HtmlListBox.h"
#include "ui/memo/SyntaxMemo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The text with its line ends as "\n", as UTF-8.
std::string Plain(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toStdString(); }

class EditFramePopupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(TMyRegistry::SettingsFolder() + QStringLiteral("LastCommand.txt"));
        for (const char *s : {"EditFrameCommands", "ProgramOptions"})
            TMyRegistry().ReplaceSection(QString::fromLatin1(s), {});
        TEditFrame::SetWelcomeFilePath(dir.filePath(QStringLiteral("none.vylp-cmd")));
        MessageBeepFunction() = [this] { ++beeps; };
        TParamLookup::HelpFunction() = [this](const QString &topic, bool) { helps << topic; };
        window.resize(900, 700);
        popup = std::make_unique<THTMLPopup>(&window);
        ASSERT_EQ(GetHTMLPopup(), popup.get());
        frame = new TEditFrame(&window);
        frame->resize(900, 700);
        frame->Setup(em_commands);
        window.show();
        frame->Activate();
        memo = frame->EntryAM();
    }
    void TearDown() override
    {
        frame->Shutdown();
        delete frame;
        popup.reset();
        MessageBeepFunction() = [] { QApplication::beep(); };
        TParamLookup::HelpFunction() = nullptr;
        TEditFrame::SetWelcomeFilePath(QString());
    }
    void SetEntry(const QString &text, int caret)
    {
        memo->SetText(text);
        memo->SetCaretPos(caret);
        frame->EntryAMChange();
    }
    void CtrlSpace() { QTest::keyClick(memo, Qt::Key_Space, Qt::ControlModifier); }
    QWidget *ListBox() const { return popup->ListBox(); }

    QTemporaryDir dir;
    QWidget window;
    std::unique_ptr<THTMLPopup> popup;
    TEditFrame *frame = nullptr;
    TSyntaxMemo *memo = nullptr;
    int beeps = 0;
    QStringList helps;
};

TEST_F(EditFramePopupTest, CtrlSpaceListKeyboardChoiceInsertsTheCommandInOneUndoStep)
{
    EXPECT_FALSE(frame->ParamButton()->isHidden()) << "the pop-up exists: the commands button offers it";
    SetEntry(QString(), 0);
    CtrlSpace();
    ASSERT_TRUE(popup->IsOpen());
    EXPECT_TRUE(frame->IsPopupOpen()) << "the frame's pop-up state is the lookup's";
    EXPECT_EQ(popup->HeaderCaption().toStdString(), "Available Commands");
    EXPECT_EQ(popup->ListBox()->Count(), 17);

    // Keys that reach the editor while the pop-up is open are swallowed.
    QTest::keyClick(memo, Qt::Key_X);
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_TRUE(memo->Text().isEmpty());

    // "DE", then arrows down and back up to the first row, Enter: the
    // command's editor; Enter there accepts it.
    QTest::keyClick(ListBox(), Qt::Key_D);
    QTest::keyClick(ListBox(), Qt::Key_E);
    ASSERT_EQ(LookupOf(frame->CommandAssist())->Filter.toStdString(), "DE");
    QTest::keyClick(ListBox(), Qt::Key_Down);
    QTest::keyClick(ListBox(), Qt::Key_Up);
    ASSERT_EQ(popup->GetSelectedRow(), 0);
    const CommandListEntry chosen = LookupOf(frame->CommandAssist())->Entries.at(0);
    ASSERT_EQ(chosen.table, 0);
    int count = 0;
    const QString name = TParamLookup::GetCommandName(chosen.row, count);
    QTest::keyClick(ListBox(), Qt::Key_Return);
    ASSERT_EQ(popup->HeaderCaption().toStdString(), "Edit Command Parameter");
    QTest::keyClick(popup->OkButton(), Qt::Key_Return);

    EXPECT_FALSE(popup->IsOpen());
    EXPECT_FALSE(frame->IsPopupOpen());
    const QString text = memo->Text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("\\i") + name)) << text.toStdString();
    EXPECT_EQ(Plain(text), "\\i" + name.toStdString() + "\n") << "the new command ends its line";
    EXPECT_EQ(memo->CaretPos(), int(name.size()) + 2);
    // Keys reach the editor again.
    QTest::keyClick(memo, Qt::Key_End);
    EXPECT_EQ(memo->CaretPos(), int(name.size()) + 2);
    QTest::keyClick(memo, Qt::Key_Right);
    EXPECT_GT(memo->CaretPos(), int(name.size()) + 2);
    memo->undo();
    EXPECT_TRUE(memo->Text().isEmpty()) << "one undo takes the whole insertion back";
    EXPECT_EQ(beeps, 0);
}

TEST_F(EditFramePopupTest, CommandAtTheCaretIsReplacedAndALineBreakEndsIt)
{
    // Plain text after a command belongs to it: the second command bounds
    // the first.
    SetEntry(QStringLiteral("\\iDE\\iDE"), 2);
    CtrlSpace();
    ASSERT_TRUE(popup->IsOpen());
    // A known command opens its editor directly.
    ASSERT_EQ(popup->HeaderCaption().toStdString(), "Edit Command Parameter");
    QTest::keyClick(popup->OkButton(), Qt::Key_Return);
    EXPECT_FALSE(popup->IsOpen());
    EXPECT_EQ(Plain(memo->Text()), "\\iDE\n\\iDE");
    EXPECT_EQ(memo->CaretPos(), 4);
    memo->undo();
    EXPECT_EQ(Plain(memo->Text()), "\\iDE\\iDE");
}

TEST_F(EditFramePopupTest, EscapeClosesWithoutChangeAndF1FollowsThePopup)
{
    // Without automatic help only F1 asks for a topic.
    TMyRegistry().WriteInteger(QStringLiteral("AutoHelpShow"), 0, QStringLiteral("ProgramOptions"));
    frame->Activate();
    // Escape in the parameter editor.
    SetEntry(QStringLiteral("\\iDE\\iDE"), 2);
    CtrlSpace();
    ASSERT_EQ(popup->HeaderCaption().toStdString(), "Edit Command Parameter");
    QTest::keyClick(popup.get(), Qt::Key_Escape);
    EXPECT_FALSE(popup->IsOpen());
    EXPECT_FALSE(frame->IsPopupOpen());
    EXPECT_EQ(Plain(memo->Text()), "\\iDE\\iDE");
    EXPECT_TRUE(helps.isEmpty());

    // F1 with the list open concerns its selected entry, not the caret;
    // Escape in the list.
    SetEntry(QString(), 0);
    CtrlSpace();
    ASSERT_EQ(popup->HeaderCaption().toStdString(), "Available Commands");
    QTest::keyClick(ListBox(), Qt::Key_Down);
    frame->GetCommandHelpAExecute();
    EXPECT_TRUE(popup->IsOpen());
    ASSERT_EQ(helps.size(), 1);
    EXPECT_EQ(helps[0], LookupOf(frame->CommandAssist())->GetListItemHelpKey(1));
    QTest::keyClick(ListBox(), Qt::Key_Escape);
    EXPECT_FALSE(popup->IsOpen());
    EXPECT_TRUE(memo->Text().isEmpty());

    // F1 in the editor: the help of the command at the caret, the overview
    // off any command.
    helps.clear();
    SetEntry(QStringLiteral("\\iDE\\iDE"), 2);
    QTest::keyClick(memo, Qt::Key_F1);
    const std::vector<uint8_t> de{0xAA, 'D', 'E'};
    TParamLookup reference;
    const QString deTitle = reference.GetHelpTitle(&de);
    EXPECT_NE(deTitle.toStdString(), "Command Overview");
    SetEntry(QStringLiteral("   "), 1);
    QTest::keyClick(memo, Qt::Key_F1);
    EXPECT_EQ(helps, QStringList({deTitle, QStringLiteral("Command Overview")}));
}

TEST_F(EditFramePopupTest, AFrameShutDownWithThePopupOpenLeavesItClosed)
{
    SetEntry(QString(), 0);
    CtrlSpace();
    ASSERT_TRUE(popup->IsOpen());
    frame->Shutdown();
    EXPECT_FALSE(popup->IsOpen());
    // The pop-up's events no longer reach the frame's lookup.
    popup->show();
    popup->ClosePopup();
    EXPECT_EQ(memo->Text(), QString());
}

} // namespace
