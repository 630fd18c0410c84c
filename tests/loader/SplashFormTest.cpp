#include "loader/LoaderConversation.h"
#include "loader/SplashForm.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(SplashForm, StillPictureTimersAndTheEnd)
{
    TSplashForm splash;
    EXPECT_EQ(splash.size(), QSize(468, 294));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(splash.CloseTimer().isActive());
    EXPECT_EQ(splash.CloseTimer().interval(), 30000);
    // The test program's folder holds no main program: our own notice.
    EXPECT_EQ(TSplashForm::VersionLine(vylatest::MakeScratchDir("noprogram")), "Panelsmith - version unknown");
    const QString line = TSplashForm::VersionLine(vylatest::ProgramDir());
    EXPECT_TRUE(line.startsWith("Version ")) << line.toStdString();

    bool finished = false;
    splash.OnFinished = [&] { finished = true; };
    splash.show();
    splash.StartVideo(); // no player: the still picture
    EXPECT_TRUE(splash.StillShown());
    EXPECT_EQ(splash.CloseTimer().interval(), 10000);
    splash.MainStarted();
    EXPECT_EQ(splash.CloseTimer().interval(), 100);
    QElapsedTimer t;
    t.start();
    while (!finished && t.elapsed() < 3000)
        QTest::qWait(10);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(splash.isVisible());
}

// The splash stays on top of every window: a box of the start (program
// missing) or of the end (no start report) opens with the splash hidden,
// so the box is the window the user sees and answers.
TEST(SplashForm, BoxesOpenWithTheSplashOutOfTheWay)
{
    struct Recorder : vylatest::AnsweringUserInteraction {
        QWidget *splash = nullptr;
        std::vector<bool> splashVisible;
        int MsgBox(const QString &text, unsigned flags, const QString &key, const QString &check, const QString &b1,
                   const QString &b2, const QString &b3) override
        {
            splashVisible.push_back(splash->isVisible());
            return AnsweringUserInteraction::MsgBox(text, flags, key, check, b1, b2, b3);
        }
    } user;
    TSplashForm splash;
    user.splash = &splash;
    TLoaderConversation::TOptions options;
    options.programDir = vylatest::MakeScratchDir("splash-noprogram");
    TLoaderConversation conversation(options);
    conversation.BeforeBox = [&splash] { splash.hide(); };

    splash.show();
    ASSERT_TRUE(splash.isVisible());
    EXPECT_FALSE(conversation.StartProgram());
    EXPECT_EQ(user.splashVisible, std::vector<bool>{false});

    bool finished = false;
    splash.OnFinished = [&] {
        conversation.Finish();
        finished = true;
    };
    splash.show();
    splash.StartVideo();
    splash.MainStarted();
    QElapsedTimer t;
    t.start();
    while (!finished && t.elapsed() < 5000)
        QTest::qWait(10);
    ASSERT_TRUE(finished);
    EXPECT_EQ(user.texts.value(1), LoaderTexts::NoContact());
    EXPECT_EQ(user.splashVisible, (std::vector<bool>{false, false}));
}

} // namespace
