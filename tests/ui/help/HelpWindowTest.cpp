/*
 * Drives THelp and its THelpWindow offscreen against a small help folder written before each test.
 * THelp is built on a help folder, reports through Available whether that folder has a contents
 * page, and registers itself as THelp::Instance. A successful ShowTopic or ShowContents gives it a
 * window holding a THelpBrowser, whose anchorClicked signal and loadResource are called directly
 * to check which links and resources it follows. The tests cover mapping topics to pages with a
 * note for missing ones, back and forward by keys and buttons whatever has focus, the window
 * title, focus, placement on the main window, and that the window neither keeps the application
 * alive nor outlives its THelp.
 */
#include "foundation/HelpCatalogue.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"
#include "ui/help/Help.h"
#include "foundation/widgets/WindowHelpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Writes the text as UTF-8. No explicit close is needed because QFile's destructor closes the file
// when f leaves scope.
void WriteFile(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(text.toUtf8());
}

// Puts the title into both <title> and <h1>, so the browser's documentTitle() tells which page is
// shown. The body follows the heading unchanged.
QString Page(const QString &title, const QString &body = QString())
{
    return QString("<html><head><title>%1</title></head><body><h1>%1</h1>%2</body></html>").arg(title, body);
}

// A help folder with contents, two topic pages, a sub-folder and a page
// outside the folder that no link may reach.
class HelpWindow : public ::testing::Test {
protected:
    // HlpGraphics.htm links to a page inside, a page outside through .., a web address and an
    // image outside, so each kind of link can be followed from one page. Secret.htm lies in root_,
    // one level above help_.
    void SetUp() override
    {
        root_ = vylatest::MakeScratchDir("help");
        help_ = root_ + "/Help";
        WriteFile(help_ + "/index.htm", Page("Contents", "<a href=\"HlpGraphics.htm\">Graphics</a>"));
        WriteFile(help_ + "/HlpGraphics.htm",
                  Page("Graphics", "<a href=\"Manual/FontsGraphics.htm\">more</a> <a href=\"../Secret.htm\">out</a> "
                                   "<a href=\"https://example.org/x\">web</a> <img src=\"../secret.png\">"));
        WriteFile(help_ + "/Manual/FontsGraphics.htm", Page("Fonts and Graphics"));
        WriteFile(root_ + "/Secret.htm", Page("Secret"));
    }

    // Goes through help.Window(), so it is only valid once a topic or the contents has been shown.
    QString Title(const THelp &help) const { return help.Window()->Browser()->documentTitle(); }

    QString root_, help_;
};

// Kind 1 "Graphics" opens HlpGraphics.htm, and a backslash folder works like a slash. A title
// without a page falls back to the contents and shows the note. A folder leading out with ../ also
// falls back to the contents, but without the note. ShowTopic returns true for both fallbacks and
// false for kind 3 and for an empty title.
TEST_F(HelpWindow, TopicsOpenTheirPagesAndMissingOnesTheContentsWithANote)
{
    THelp help(help_);
    ASSERT_TRUE(help.Available());
    EXPECT_EQ(THelp::Instance(), &help);
    const struct {
        int kind;
        const char *title;
        const char *folder;
        const char *shown;
        bool note;
    } cases[] = {
        {1, "Graphics", "", "Graphics", false},
        {0, "Fonts & Graphics", "Manual/", "Fonts and Graphics", false},
        {0, "Fonts & Graphics", "Manual\\", "Fonts and Graphics", false},
        {1, "Nothing Here", "", "Contents", true},
        {0, "Secret", "../", "Contents", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(help.ShowTopic(c.kind, c.title, false, c.folder));
        EXPECT_EQ(Title(help), c.shown);
        EXPECT_TRUE(help.Window()->isVisible());
        // isVisibleTo(window) tests the note's own visibility relative to the window, apart from
        // whether the window itself is shown.
        EXPECT_EQ(help.Window()->Note()->isVisibleTo(help.Window()), c.note);
        if (c.note) {
            EXPECT_EQ(help.Window()->Note()->text(), QString("No help page for \"%1\" yet.").arg(c.title));
        }
    }
    EXPECT_FALSE(help.ShowTopic(3, "Graphics", false, "")) << "an unknown kind shows nothing";
    EXPECT_FALSE(help.ShowTopic(0, "", false, ""));
    // The two failed calls leave the last page, the contents, in place, and the title is the page
    // title followed by " - " and the help's name.
    EXPECT_EQ(help.Window()->windowTitle(), "Contents - Panelsmith Help");
}

// Without index.htm the whole help is unavailable, even though the topic pages still exist, and no
// window is made.
TEST_F(HelpWindow, WithoutContentsThereIsNoHelp)
{
    QFile::remove(help_ + "/index.htm");
    THelp help(help_);
    EXPECT_FALSE(help.Available());
    EXPECT_FALSE(help.ShowTopic(1, "Graphics", false, ""));
    EXPECT_EQ(help.Window(), nullptr);
}

// HlpGraphics.htm stays shown for a relative link out of the folder, for a file: URL to the same
// outside page and for an ftp link. Only the https link reaches OnOpenWebLink. loadResource for an
// image outside the folder returns an invalid QVariant.
TEST_F(HelpWindow, LinksStayInsideTheFolderAndWebLinksGoToTheDesktop)
{
    THelp help(help_);
    ASSERT_TRUE(help.ShowTopic(1, "Graphics", false, ""));
    THelpBrowser *browser = help.Window()->Browser();
    QStringList opened;
    // The recorder replaces the handler, so the web link is captured instead of being handed to
    // the desktop.
    browser->OnOpenWebLink = [&](const QString &url) { opened << url; };

    // Emitting anchorClicked runs the browser's own link handling as a click would, without
    // needing the link's position on screen.
    emit browser->anchorClicked(QUrl("../Secret.htm"));
    EXPECT_EQ(browser->documentTitle(), "Graphics") << "a page outside the help folder stays closed";
    emit browser->anchorClicked(QUrl("file://" + root_ + "/Secret.htm"));
    EXPECT_EQ(browser->documentTitle(), "Graphics");
    emit browser->anchorClicked(QUrl("ftp://example.org/file"));
    EXPECT_EQ(browser->documentTitle(), "Graphics");
    emit browser->anchorClicked(QUrl("https://example.org/x"));
    EXPECT_EQ(opened, QStringList{"https://example.org/x"});
    EXPECT_FALSE(browser->loadResource(QTextDocument::ImageResource, QUrl("../secret.png")).isValid());

    emit browser->anchorClicked(QUrl("Manual/FontsGraphics.htm"));
    EXPECT_EQ(browser->documentTitle(), "Fonts and Graphics");
    // Back and forward, by the keys and by the buttons.
    QTest::keyClick(help.Window(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(browser->documentTitle(), "Graphics");
    QTest::keyClick(help.Window(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(browser->documentTitle(), "Fonts and Graphics");
    // The Contents button adds a new history entry, so Back afterwards returns to Fonts and
    // Graphics rather than to Graphics.
    help.Window()->findChild<QToolButton *>("HelpContents")->click();
    EXPECT_EQ(browser->documentTitle(), "Contents");
    help.Window()->findChild<QToolButton *>("HelpBack")->click();
    EXPECT_EQ(browser->documentTitle(), "Fonts and Graphics");
    // Escape only hides the window; help.Window() still returns it and it can be asked whether it
    // is visible.
    QTest::keyClick(help.Window(), Qt::Key_Escape);
    EXPECT_FALSE(help.Window()->isVisible());
}

// Alt+Left and Alt+Right, typed as the window system hands them over, go
// back and forward whichever part of the window has the focus: the page,
// each of the buttons, also after a click on Contents.
TEST_F(HelpWindow, AltArrowsGoBackAndForwardWhereverTheFocusIs)
{
    THelp help(help_);
    ASSERT_TRUE(help.ShowContents());
    THelpWindow *window = help.Window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    THelpBrowser *browser = window->Browser();
    auto *contents = window->findChild<QToolButton *>("HelpContents");
    ASSERT_NE(contents, nullptr);
    // The last entry is no object name. It makes the round click Contents with the mouse, then
    // expect Alt+Left to return to the page before it and Alt+Right to Contents again.
    const char *parts[] = {"HelpBrowser", "HelpBack", "HelpForward", "HelpContents", "clicked HelpContents"};
    for (const char *part : parts) {
        SCOPED_TRACE(part);
        // Contents, then Graphics, then Fonts and Graphics, and one step
        // back: both ways are open.
        const bool click = QByteArray(part).startsWith("clicked ");
        window->ShowPage(help_ + "/index.htm", QString());
        emit browser->anchorClicked(QUrl("HlpGraphics.htm"));
        emit browser->anchorClicked(QUrl("Manual/FontsGraphics.htm"));
        if (click) {
            QTest::mouseClick(contents, Qt::LeftButton);
            ASSERT_EQ(browser->documentTitle(), "Contents");
            // Keys go to the window handle, where the window system delivers them, not to a
            // focused widget, so the window itself must route them whatever holds the focus.
            QTest::keyClick(window->windowHandle(), Qt::Key_Left, Qt::AltModifier);
            EXPECT_EQ(browser->documentTitle(), "Fonts and Graphics");
            QTest::keyClick(window->windowHandle(), Qt::Key_Right, Qt::AltModifier);
            EXPECT_EQ(browser->documentTitle(), "Contents");
            continue;
        }
        browser->backward();
        ASSERT_EQ(browser->documentTitle(), "Graphics");
        auto *focus = window->findChild<QWidget *>(part);
        ASSERT_NE(focus, nullptr);
        focus->setFocus(Qt::TabFocusReason);
        // Waits until the application reports the focus actually moved, so the key press really
        // starts from the part under test.
        ASSERT_TRUE(vylatest::WaitUntil([&] { return QApplication::focusWidget() == focus; }));
        QTest::keyClick(window->windowHandle(), Qt::Key_Left, Qt::AltModifier);
        EXPECT_EQ(browser->documentTitle(), "Contents");
        // Focus is set again before the forward key, so the second key also starts from the part
        // under test.
        focus->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window->windowHandle(), Qt::Key_Right, Qt::AltModifier);
        EXPECT_EQ(browser->documentTitle(), "Graphics");
    }
}

// The window names the page it shows once: the contents page, which
// carries the help's own name, gives the name alone.
TEST_F(HelpWindow, TheTitleNamesThePageOnce)
{
    // The contents page is rewritten to carry the help's own name as its title, so the window must
    // not show that name twice. Untitled.htm has no <title> and gets the name alone.
    WriteFile(help_ + "/index.htm", Page("Panelsmith Help", "<a href=\"HlpGraphics.htm\">Graphics</a>"));
    WriteFile(help_ + "/Untitled.htm", "<html><body>nothing</body></html>");
    THelp help(help_);
    const struct {
        const char *file;
        const char *title;
    } cases[] = {
        {"index.htm", "Panelsmith Help"},
        {"HlpGraphics.htm", "Graphics - Panelsmith Help"},
        {"Untitled.htm", "Panelsmith Help"},
    };
    ASSERT_TRUE(help.ShowContents());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        help.Window()->ShowPage(help_ + "/" + c.file, QString());
        // The title is checked straight after ShowPage, so the window updates it as part of
        // showing the page.
        EXPECT_EQ(help.Window()->windowTitle(), c.title);
    }
}

// The first ShowTopic passes true to keep the focus: the help window shows while the line edit
// keeps the focus. The second passes false, and the help window becomes the active window.
TEST_F(HelpWindow, KeepFocusGivesTheFocusBackToTheProgram)
{
    QWidget form;
    auto *entry = new QLineEdit(&form);
    form.show();
    form.activateWindow();
    entry->setFocus();
    ASSERT_TRUE(vylatest::WaitUntil([&] { return QApplication::focusWidget() == entry; }));

    THelp help(help_);
    ASSERT_TRUE(help.ShowTopic(0, "Fonts & Graphics", true, "Manual/"));
    EXPECT_TRUE(help.Window()->isVisible());
    EXPECT_TRUE(vylatest::WaitUntil([&] { return QApplication::focusWidget() == entry; }));

    ASSERT_TRUE(help.ShowTopic(1, "Graphics", false, ""));
    EXPECT_TRUE(vylatest::WaitUntil([&] { return QApplication::activeWindow() == help.Window(); }));
}

// Without a stored place the window opens centred on the main window, not
// where the window manager puts a new window; where the user moved it, it
// opens again.
TEST_F(HelpWindow, OpensCentredOnTheMainWindow)
{
    QWidget main;
    // SetMainForm tells the help which window to centre on. The inner block ends help before the
    // form is unset at the end and before main is destroyed on return.
    SetMainForm(&main);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    main.setGeometry(area);
    main.show();
    {
        THelp help(help_);
        ASSERT_TRUE(help.ShowContents());
        THelpWindow *window = help.Window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // frameGeometry includes the window decoration, so the containment check covers the whole
        // window on screen.
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(area.contains(frame));
        // Large text on a small screen: the window still fits its work area.
        EXPECT_LE(window->width(), area.width() * 9 / 10);
        EXPECT_LE(window->height(), area.height() * 9 / 10);
        ASSERT_LT(frame.width(), area.width());
        EXPECT_NEAR(frame.center().x(), main.frameGeometry().center().x(), 2);
        // A window as tall as the work area is held inside the area and cannot be centred
        // vertically, so its vertical centre is compared only when it is shorter. The 2-pixel
        // tolerance allows for rounding.
        if (frame.height() < area.height()) {
            EXPECT_NEAR(frame.center().y(), main.frameGeometry().center().y(), 2);
        }
        // The next ShowTopic reuses this same window object, which is why window still points at
        // it and its position can be compared with the place it was moved to.
        const QPoint moved = window->pos() + QPoint(-5, -5);
        window->move(moved);
        window->hide();
        ASSERT_TRUE(help.ShowTopic(1, "Graphics", false, ""));
        EXPECT_EQ(window->pos(), moved);
    }
    SetMainForm(nullptr);
}

// The help window open beside the program does not keep it running: with
// the main window closed, no window is left that holds the program open
// (Qt ends the event loop when the last such window closes).
TEST_F(HelpWindow, AnOpenHelpWindowDoesNotKeepTheProgramRunning)
{
    QWidget main;
    main.show();
    THelp help(help_);
    ASSERT_TRUE(help.ShowContents());
    ASSERT_TRUE(help.Window()->isVisible());
    // Closing the main window without quitting leaves the help window as the only visible
    // top-level window to check.
    main.close();
    for (QWidget *window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible() && window->testAttribute(Qt::WA_QuitOnClose))
            << window->objectName().toStdString() << " keeps the program running";
}

TEST_F(HelpWindow, TheEndOfHelpClosesItsWindow)
{
    // QPointer turns null when the THelpWindow is deleted, so it can be tested after THelp has
    // left scope without touching freed memory.
    QPointer<THelpWindow> window;
    {
        THelp help(help_);
        ASSERT_TRUE(help.ShowContents());
        window = help.Window();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->Browser()->documentTitle(), "Contents");
        EXPECT_FALSE(window->Note()->isVisibleTo(window));
    }
    EXPECT_TRUE(window.isNull());
    // Destroying the THelp that registered itself also clears the instance.
    EXPECT_EQ(THelp::Instance(), nullptr);
}

} // namespace
