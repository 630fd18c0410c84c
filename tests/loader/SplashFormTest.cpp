#include "loader/SplashForm.h"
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

} // namespace
