/*
 * Exercises the update wizard form without an updater. It checks the buttons, page and list shown
 * for each state, and that setters refresh only when a value changes or once at the end of a
 * BeginUpdate/EndUpdate bracket. It also checks what the close button and Escape do in each state,
 * how hint links reach the message-box hook, and how line breaks become HTML. Tests that need a
 * visible window use ShowAndRun, which runs a script inside the wizard's modal loop.
 */
#include "mainwindow/dialogs/UpdateForm.h"

#include "ui/MsgBoxHook.h"
#include "ui/html/HtmlLabel.h"
#include "tests/mainwindow/update/WizardScript.h"
#include "tests/support/WaitUntil.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using vylatest::WaitUntil;

namespace {

// Shows the wizard the way the program update does and runs the script
// inside its modal loop.
void ShowAndRun(TUpdateForm &wizard, const std::function<void()> &script)
{
    // The script is registered before ShowWizard, which enters the modal loop the comment above
    // describes.
    vylatest::WhileShown(wizard, script);
    wizard.ShowWizard();
}

} // namespace

TEST(UpdateFormTest, EachStateHasItsButtonsAndPage)
{
    // Start is hidden from wsDownloading onward. The close button reads Cancel, Restart or Close
    // depending on the state, and it is disabled only in wsWaitingForRestart.
    const struct {
        int state;
        bool startVisible;
        const char *start;
        const char *close;
        int page;
        bool closeEnabled;
    } cases[] = {
        {IUpdateWizard::wsReady, true, "&Start >", "&Cancel", TUpdateForm::pgInformation, true},
        {IUpdateWizard::wsWhatsNewAvailable, true, "&Next >", "&Cancel", TUpdateForm::pgInformation, true},
        {IUpdateWizard::wsWhatsNewShown, true, "&Start >", "&Cancel", TUpdateForm::pgWhatsNew, true},
        {IUpdateWizard::wsDownloading, false, nullptr, "&Cancel", TUpdateForm::pgProgress, true},
        {IUpdateWizard::wsRestart, false, nullptr, "&Restart", TUpdateForm::pgInformation, true},
        {IUpdateWizard::wsWaitingForRestart, false, nullptr, "&Restart", TUpdateForm::pgInformation, false},
        {IUpdateWizard::wsFinished, false, nullptr, "&Close", TUpdateForm::pgInformation, true},
    };
    TUpdateForm wizard;
    ShowAndRun(wizard, [&] {
        for (const auto &c : cases) {
            // The list is refilled before each state, so the clearing done by the restart states
            // can be seen.
            wizard.SetComponents({"Panelsmith"});
            wizard.SetState(c.state);
            EXPECT_EQ(wizard.StartButton()->isVisible(), c.startVisible) << c.state;
            if (c.start) {
                EXPECT_EQ(wizard.StartButton()->text(), c.start) << c.state;
            }
            EXPECT_EQ(wizard.CloseButton()->text(), c.close) << c.state;
            EXPECT_EQ(wizard.CurrentPage(), c.page) << c.state;
            EXPECT_EQ(wizard.CloseButton()->isEnabled(), c.closeEnabled) << c.state;
            // The restart states clear the component list.
            const bool restart = c.state == IUpdateWizard::wsRestart || c.state == IUpdateWizard::wsWaitingForRestart;
            EXPECT_EQ(!wizard.ComponentList()->isHidden(), !restart) << c.state; // its page may be behind another
        }
        wizard.SetState(IUpdateWizard::wsFinished);
    });
}

// Repeating a value must not refresh the window. Out-of-range values are clamped: 150 percent
// shows 100, and -5 bytes shows the same text as the untouched total of 0.
TEST(UpdateFormTest, SettersChangeTheWindowOnlyWhenTheValueChanges)
{
    TUpdateForm wizard;
    wizard.SetState(IUpdateWizard::wsDownloading);
    const int before = wizard.RefreshCount();
    wizard.SetState(IUpdateWizard::wsDownloading);
    wizard.SetTitle(QString());
    wizard.SetTotalPercent(0);
    EXPECT_EQ(wizard.RefreshCount(), before);

    wizard.SetTotalPercent(150);
    EXPECT_EQ(wizard.TotalPercentLabel()->text(), "Progress: 100%");
    wizard.SetFileBytes(-5);
    EXPECT_EQ(wizard.FileBytesLabel()->text(), wizard.TotalBytesLabel()->text()); // both at 0

    // A bracket refreshes once at its end.
    const int bracketed = wizard.RefreshCount();
    // Inside the bracket, the three setters refresh nothing; EndUpdate refreshes once, and the
    // values set inside still appear.
    wizard.BeginUpdate();
    wizard.SetTitle("a");
    wizard.SetDescription("b");
    wizard.SetFilePercent(40);
    EXPECT_EQ(wizard.RefreshCount(), bracketed);
    wizard.EndUpdate();
    EXPECT_EQ(wizard.RefreshCount(), bracketed + 1);
    EXPECT_EQ(wizard.FilePercentLabel()->text(), "Progress: 40%");
}

// With two names, both the list and its label are visible; emptying the list hides both of them.
TEST(UpdateFormTest, AnEmptyComponentListHidesTheListAndItsLabel)
{
    TUpdateForm wizard;
    ShowAndRun(wizard, [&] {
        wizard.SetState(IUpdateWizard::wsReady);
        wizard.SetComponents({"Panelsmith", "Data"});
        EXPECT_TRUE(wizard.ComponentList()->isVisible());
        EXPECT_TRUE(wizard.ComponentLabel()->isVisible());
        EXPECT_EQ(wizard.ComponentList()->count(), 2);
        wizard.SetComponents({});
        EXPECT_FALSE(wizard.ComponentList()->isVisible());
        EXPECT_FALSE(wizard.ComponentLabel()->isVisible());
    });
}

// In every state, the close button closes the wizard and fires OnWizardClose once, after one
// OnWizardShow. It also aborts in wsDownloading and restarts in wsRestart, and it does neither in
// the other states.
TEST(UpdateFormTest, TheCloseButtonAbortsRestartsOrOnlyCloses)
{
    const struct {
        int state;
        int aborts;
        int restarts;
    } cases[] = {
        {IUpdateWizard::wsDownloading, 1, 0},
        {IUpdateWizard::wsRestart, 0, 1},
        {IUpdateWizard::wsFinished, 0, 0},
        {IUpdateWizard::wsReady, 0, 0},
    };
    for (const auto &c : cases) {
        TUpdateForm wizard;
        int aborts = 0, restarts = 0, closes = 0, shows = 0;
        wizard.OnAbort = [&] { ++aborts; };
        wizard.OnRestart = [&] { ++restarts; };
        wizard.OnWizardClose = [&] { ++closes; };
        wizard.OnWizardShow = [&] { ++shows; };
        wizard.SetState(c.state);
        ShowAndRun(wizard, [&] { wizard.CloseButton()->click(); });
        EXPECT_EQ(aborts, c.aborts) << c.state;
        EXPECT_EQ(restarts, c.restarts) << c.state;
        EXPECT_EQ(closes, 1) << c.state;
        EXPECT_EQ(shows, 1) << c.state;
        EXPECT_FALSE(wizard.IsShown());
    }
}

// reject, which is what Escape triggers, is ignored while the restart waits; in wsDownloading it
// closes the wizard and aborts exactly once.
TEST(UpdateFormTest, EscapeActsAsTheCloseButtonButNotWhileTheRestartWaits)
{
    TUpdateForm wizard;
    int aborts = 0;
    wizard.OnAbort = [&] { ++aborts; };
    wizard.SetState(IUpdateWizard::wsWaitingForRestart);
    ShowAndRun(wizard, [&] {
        wizard.reject();
        EXPECT_TRUE(wizard.isVisible()); // no way out while a transfer holds the restart
        wizard.SetState(IUpdateWizard::wsDownloading);
        wizard.reject();
        EXPECT_FALSE(wizard.isVisible());
    });
    EXPECT_EQ(aborts, 1);
}

// A clicked anchor of the form name:number is passed to the hook as a name and a number, so
// GoOptions:2 is rebuilt here as the same string.
TEST(UpdateFormTest, LinksInTheHintGoThroughTheMessageBoxHook)
{
    QStringList links;
    TMsgBoxHook hook([&](const QString &name, int number) { links << QStringLiteral("%1:%2").arg(name).arg(number); });
    TUpdateForm wizard;
    wizard.SetHint("To set the update options click <A href=\"GoOptions:2\"><U>here</U></A>.");
    emit wizard.HintLabel()->anchorClicked(QStringLiteral("GoOptions:2"));
    EXPECT_EQ(links, QStringList{"GoOptions:2"});
}

// Each \n or \r becomes one <BR>, except that \n followed by \r counts once: \r\n gives two and
// \n\n\r gives two. Tags pass through unchanged. SetTitle converts line breaks, while SetHint
// keeps its text as given.
TEST(UpdateFormTest, LineBreaksBecomeHtmlBreaks)
{
    const struct {
        const char *text;
        const char *html;
    } cases[] = {
        {"a\nb", "a<BR>b"},
        {"a\rb", "a<BR>b"},
        {"a\r\nb", "a<BR><BR>b"},
        {"a\n\rb", "a<BR>b"},
        {"a\n\n\rb", "a<BR><BR>b"},
        {"<b>x</b>", "<b>x</b>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TUpdateForm::LineBreaksToHtml(c.text), QString::fromLatin1(c.html)) << c.text;
    TUpdateForm wizard;
    wizard.SetTitle("New\r\nversion");
    EXPECT_EQ(wizard.TitleLabel()->html(), "New<BR><BR>version");
    wizard.SetHint("keep\nas is");
    EXPECT_EQ(wizard.HintLabel()->html(), "keep\nas is");
}
