// Automatic help with the program's help window: a click into a command of
// the entry editor, or the commands pop-up moving through its list, shows
// the page in the help window while the keyboard focus and the active
// window stay where the user types.
#include "command_editor/frame/EditFrame.h"
#include "command_reference/popup/HTMLPopup.h"
#include "command_reference/popup/ReferenceAssist.h"
#include "command_reference/vocabulary/ParamLookup.h"
#include "command_reference/vocabulary/VocabularyTables.h"
#include "foundation/HelpCatalogue.h"
#include "foundation/MyRegistry.h"
#include "foundation/widgets/MessageBeep.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"
#include "ui/help/Help.h"
#include "ui/kit/HtmlListBox.h"
#include "ui/memo/SyntaxMemo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

void WriteFile(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(text.toUtf8());
}

QString Page(const QString &title)
{
    return QStringLiteral("<html><head><title>%1</title></head><body><h1>%1</h1></body></html>").arg(title);
}

class AutoHelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(TMyRegistry::SettingsFolder() + QStringLiteral("LastCommand.txt"));
        for (const char *s : {"EditFrameCommands", "ProgramOptions", "HelpWindow"})
            TMyRegistry().ReplaceSection(QString::fromLatin1(s), {});
        TMyRegistry().WriteInteger(QStringLiteral("AutoHelpShow"), 1, QStringLiteral("ProgramOptions"));
        const QString root = vylatest::MakeScratchDir("autohelp") + QStringLiteral("/Help");
        WriteFile(root + QStringLiteral("/index.htm"), Page(QStringLiteral("Contents")));
        // A page for each command and category the pop-up lists.
        QStringList titles;
        for (int i = 0; i + 1 < CommandTableRows && CommandTable[i].description; ++i)
            titles << QString::fromUtf16(CommandTable[i].description);
        for (int i = 0; i + 1 < CategoryTableRows && CategoryTable[i].letter; ++i)
            titles << QString::fromUtf16(CategoryTable[i].title);
        for (const QString &title : titles)
            WriteFile(root + QLatin1Char('/') + HelpPagePath(HelpKindPlain, title, QString()), Page(title));
        help = std::make_unique<THelp>(root);
        ASSERT_TRUE(help->Available());
        // As the main window binds the command editors to its help.
        TEditFrame::HelpServiceBound() = true;
        TParamLookup::HelpFunction() = [this](const QString &topic, bool bringBack) {
            help->ShowTopic(0, topic, bringBack, QString());
        };
        TEditFrame::SetWelcomeFilePath(dir.filePath(QStringLiteral("none.vylp-cmd")));
        MessageBeepFunction() = [] {};
        window.resize(900, 700);
        popup = std::make_unique<THTMLPopup>(&window);
        popup->FadeIn = false;
        frame = new TEditFrame(&window);
        frame->resize(900, 700);
        frame->Setup(em_commands);
        window.show();
        frame->Activate();
        memo = frame->EntryAM();
        window.activateWindow();
        memo->setFocus();
        ASSERT_TRUE(vylatest::WaitUntil([&] { return QApplication::focusWidget() == memo; }));
    }
    void TearDown() override
    {
        frame->Shutdown();
        delete frame;
        popup.reset();
        help.reset();
        MessageBeepFunction() = [] { QApplication::beep(); };
        TParamLookup::HelpFunction() = nullptr;
        TEditFrame::HelpServiceBound() = false;
        TEditFrame::SetWelcomeFilePath(QString());
    }
    QString ShownTitle() const
    {
        return help->Window() && help->Window()->isVisible() ? help->Window()->Browser()->documentTitle() : QString();
    }
    // The point over the character at a text position, in the viewport.
    QPoint PointOf(int pos) const
    {
        const long byte = long(memo->ByteOfPos(pos));
        const int x = int(memo->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, byte));
        const int y = int(memo->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, byte));
        const int h = int(memo->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
        return QPoint(x + 3, y + h / 2);
    }

    QTemporaryDir dir;
    QWidget window;
    std::unique_ptr<THelp> help;
    std::unique_ptr<THTMLPopup> popup;
    TEditFrame *frame = nullptr;
    TSyntaxMemo *memo = nullptr;
};

TEST_F(AutoHelpTest, AClickIntoACommandShowsItsPageAndTheTypingStaysInTheEditor)
{
    memo->SetText(QStringLiteral("\\iDE\r\n"));
    frame->EntryAMChange();
    ASSERT_TRUE(LookupOf(frame->CommandAssist())->AutoHelp);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(memo->viewport(), &enter);
    // The click, and the mouse resting where it clicked.
    const QPoint at = PointOf(2);
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent rest(QEvent::MouseMove, at, memo->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &rest);
    ASSERT_TRUE(vylatest::WaitUntil([&] { return ShownTitle() == QStringLiteral("Erase Display"); }))
        << ShownTitle().toStdString();
    vylatest::Drain();
    EXPECT_EQ(QApplication::activeWindow(), &window);
    EXPECT_EQ(QApplication::focusWidget(), memo);

    // What the user types goes where the keyboard focus is: the editor.
    memo->SetCaretPos(memo->TextLength());
    QWidget *target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClicks(target, QStringLiteral("7"));
    EXPECT_TRUE(memo->Text().endsWith(QStringLiteral("7"))) << memo->Text().toStdString();
    EXPECT_TRUE(help->Window()->isVisible());
}

TEST_F(AutoHelpTest, ThePopupKeepsTheFocusWhileItsRowsOpenTheirPages)
{
    memo->SetText(QString());
    frame->EntryAMChange();
    QTest::keyClick(memo, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(popup->IsOpen());
    ASSERT_EQ(popup->HeaderCaption().toStdString(), "Available Commands");
    TParamLookup *lookup = LookupOf(frame->CommandAssist());
    const QString first = lookup->GetListItemHelpKey(0);
    ASSERT_TRUE(vylatest::WaitUntil([&] { return ShownTitle() == first; })) << ShownTitle().toStdString() << " / " << first.toStdString();
    vylatest::Drain();
    EXPECT_TRUE(popup->IsOpen()) << "the help window took the activation and the pop-up closed";
    EXPECT_EQ(QApplication::activeWindow(), popup.get());

    // The keyboard moves on in the list, and each row opens its page.
    QWidget *target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(popup->isAncestorOf(target));
    QTest::keyClick(target, Qt::Key_Down);
    const QString second = lookup->GetListItemHelpKey(1);
    ASSERT_TRUE(vylatest::WaitUntil([&] { return ShownTitle() == second; })) << ShownTitle().toStdString();
    vylatest::Drain();
    EXPECT_TRUE(popup->IsOpen());
    EXPECT_EQ(popup->GetSelectedRow(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(popup->IsOpen());
}

} // namespace
