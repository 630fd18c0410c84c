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
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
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
        root = vylatest::MakeScratchDir("autohelp") + QStringLiteral("/Help");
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
    QString root;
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

// The band of the line the editor's caret stands on, across the editor,
// in screen coordinates: from where the editor draws the caret's line.
QRect CaretBand(TSyntaxMemo *memo)
{
    const long caret = memo->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const int y = int(memo->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, caret));
    const int h = int(memo->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
    const QPoint top = memo->viewport()->mapToGlobal(QPoint(0, y));
    const QPoint left = memo->mapToGlobal(QPoint(0, 0));
    return QRect(left.x(), top.y(), memo->width(), h);
}

// The page that automatic help opens never lies on the line being typed:
// beside the editor where the screen leaves room for a readable page, else
// above or below the caret's line, wherever an earlier run left the help
// window (here: over the middle of the window, where help opened by F1
// goes). The keyboard stays in the editor. The screen is the one the run
// has; a window that leaves room beside the editor needs a wide one.
TEST_F(AutoHelpTest, ThePageOpensClearOfTheLinesBeingTyped)
{
    // The help window keeps its place in the settings, as the program's.
    TMyRegistry settings;
    SetMyRegistry(&settings);
    const std::shared_ptr<void> unset(nullptr, [](void *) { SetMyRegistry(nullptr); });
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int line = QFontMetrics(QApplication::font()).height();
    // The text: a command on the first line, or one on the last of a text
    // taller than the editor. Each case clicks a command of its own at a
    // place of its own: the editor hints the command at one place once, and
    // help opens a page once within 300 ms.
    const struct {
        const char *letters, *title;
    } commands[] = {{"DE", "Erase Display"}, {"DI", "Invert Display"}, {"?C", "Get Vyla Controller Name"},
                    {"?E", "Get Last Error Code"}, {"?H", "Get Hardware Revision"}};
    const auto textOfCase = [](const char *letters, bool last, int n) {
        const QString command = QStringLiteral("\\i") + QLatin1String(letters);
        QString text = last ? QString() : command + QString(n, u' ');
        for (int i = 0; i < 60 + n; ++i)
            text += QStringLiteral("\r\n{ line %1 }").arg(i);
        return last ? text + QStringLiteral("\r\n") + command + QStringLiteral(" { last }") : text;
    };
    const struct {
        const char *name;
        bool maximised;
        bool storedOverWindow;
        bool lastLine;
    } cases[] = {
        {"room beside, first run", false, false, false},
        {"room beside, left over the window last run", false, true, true},
        {"maximised, first run, caret on the last line", true, false, true},
        {"maximised, left over the window last run, caret on the first line", true, true, false},
        {"maximised, left over the window last run, caret on the last line", true, true, true},
    };
    int ran = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        help.reset();
        settings.ReplaceSection(QStringLiteral("HelpWindow"), {});
        // The window: maximised, or at the screen's left with a readable
        // page's room and some beside it.
        if (c.maximised) {
            window.showMaximized();
            ASSERT_TRUE(vylatest::WaitUntil([&] { return window.frameGeometry() == area; }));
        } else {
            window.showNormal();
            const int width = std::min(1070, area.width() - 28 * line);
            if (width < 400)
                continue; // no such window on a screen this small
            const QRect placed(area.left() + 8, area.top() + 40, width, std::min(770, area.height() - 80));
            window.setGeometry(placed);
            ASSERT_TRUE(vylatest::WaitUntil([&] { return window.geometry() == placed; }));
        }
        frame->setGeometry(window.rect());
        if (c.storedOverWindow) {
            // An earlier run showed a page over the window and ended.
            help = std::make_unique<THelp>(root);
            ASSERT_TRUE(help->ShowContents());
            ASSERT_TRUE(vylatest::WaitUntil([&] { return help->Window()->isVisible(); }));
            ASSERT_TRUE(help->Window()->frameGeometry().intersects(QRect(memo->mapToGlobal(QPoint(0, 0)), memo->size())));
            help.reset();
            ASSERT_GT(settings.ReadInteger(QStringLiteral("Width"), 0, QStringLiteral("HelpWindow")), 0);
        }
        help = std::make_unique<THelp>(root);
        window.activateWindow();
        memo->setFocus();
        ASSERT_TRUE(vylatest::WaitUntil([&] { return QApplication::focusWidget() == memo; }));
        const auto &command = commands[&c - cases];
        const QString text = textOfCase(command.letters, c.lastLine, int(&c - cases));
        memo->SetText(text);
        frame->EntryAMChange();
        // On the command's first letter.
        const int at = c.lastLine ? int(text.lastIndexOf(u'\\')) + 2 : 2;
        memo->SetCaretPos(at);
        memo->SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
        vylatest::Drain();

        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(memo->viewport(), &enter);
        const QPoint point = PointOf(at);
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        QMouseEvent rest(QEvent::MouseMove, point, memo->viewport()->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(memo->viewport(), &rest);
        const QString title = QLatin1String(command.title);
        ASSERT_TRUE(vylatest::WaitUntil([&] { return ShownTitle() == title; })) << ShownTitle().toStdString();
        vylatest::Drain();
        ++ran;

        const QRect page = help->Window()->frameGeometry();
        const QRect editor(memo->mapToGlobal(QPoint(0, 0)), memo->size());
        const QRect typed = CaretBand(memo);
        // A screen too low for a few lines of the page above or below the
        // caret's line has none to offer.
        const int titleAndBorders = page.height() - help->Window()->height();
        const int clear = std::max(typed.top() - area.top(), area.bottom() - typed.bottom()) - titleAndBorders;
        if (clear >= 6 * line) {
            EXPECT_FALSE(page.intersects(typed)) << "page " << page.x() << "," << page.y() << " " << page.width() << "x"
                                                 << page.height() << ", caret's line at " << typed.y() << "+" << typed.height();
        }
        const int room = std::max(editor.left() - area.left(), area.right() - editor.right());
        if (room >= 24 * line) {
            EXPECT_FALSE(page.intersects(editor)) << "beside the editor: " << room << " pixels of room";
        }
        EXPECT_TRUE(area.contains(page)) << "on the screen";
        EXPECT_GE(help->Window()->height(), 6 * line) << "a readable page";
        EXPECT_EQ(QApplication::activeWindow(), &window);
        EXPECT_EQ(QApplication::focusWidget(), memo);
    }
    if (ran == 0)
        GTEST_SKIP() << "the screen is too small for these windows";
}

} // namespace
