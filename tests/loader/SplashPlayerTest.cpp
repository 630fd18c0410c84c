// The splash's clip through the real media back end: every section the
// splash asks for plays from its start to its end, and nothing the back end
// says reaches the console as a warning about the clip.
#include "loader/SplashPlayer.h"

#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QFile>
#include <QTest>
#include <QVideoWidget>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

namespace {

QStringList g_mediaWarnings;
QtMessageHandler g_previous = nullptr;

void CollectMediaWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        if (context.category && QByteArray(context.category).startsWith("qt.multimedia"))
            g_mediaWarnings << message;
    if (g_previous)
        g_previous(type, context, message);
}

TEST(SplashPlayer, EverySectionHasItsClip)
{
    for (int start : {0, TSplashSequence::kLoopStart, TSplashSequence::kEndStart}) {
        const QString resource = TMediaSplashPlayer::SectionResource(start);
        ASSERT_FALSE(resource.isEmpty()) << start;
        QFile clip(resource);
        ASSERT_TRUE(clip.open(QIODevice::ReadOnly)) << resource.toStdString();
        // WebM: the EBML magic.
        EXPECT_EQ(clip.read(4), QByteArray("\x1A\x45\xDF\xA3", 4)) << resource.toStdString();
    }
    EXPECT_TRUE(TMediaSplashPlayer::SectionResource(1234).isEmpty());
}

TEST(SplashPlayer, TheClipPlaysToItsEndWithTheRealBackEnd)
{
    if (!TMediaSplashPlayer::Available())
        GTEST_SKIP() << "no media back end on this system";
    g_mediaWarnings.clear();
    g_previous = qInstallMessageHandler(CollectMediaWarnings);
    {
        QWidget window;
        window.resize(468, 294);
        window.show();
        TMediaSplashPlayer player(&window);
        TSplashSequence sequence(&player);
        std::vector<int> timers;
        int stills = 0;
        sequence.RestartCloseTimer = [&](int ms) { timers.push_back(ms); };
        sequence.ShowStill = [&] { ++stills; };
        sequence.Created();
        sequence.StartVideo();
        // Intro, one loop, then the main program's report sends the clip to
        // its end section.
        QElapsedTimer waited;
        waited.start();
        while (sequence.VideoState() < 1 && !sequence.StillMode() && waited.elapsed() < 120000)
            QTest::qWait(20);
        EXPECT_EQ(sequence.VideoState(), 1);
        EXPECT_TRUE(player.VideoWidget()->isVisible());
        sequence.MainStarted();
        while (!(sequence.VideoState() == 2 && !timers.empty() && timers.back() == TSplashSequence::kCloseSoonMs) &&
               !sequence.StillMode() && waited.elapsed() < 120000)
            QTest::qWait(20);
        EXPECT_FALSE(sequence.StillMode()) << "the player gave up";
        EXPECT_EQ(stills, 0);
        EXPECT_EQ(sequence.VideoState(), 2);
        ASSERT_FALSE(timers.empty());
        EXPECT_EQ(timers.back(), TSplashSequence::kCloseSoonMs);
        sequence.SetPlayer(nullptr);
    }
    qInstallMessageHandler(g_previous);
    EXPECT_TRUE(g_mediaWarnings.isEmpty()) << g_mediaWarnings.join("\n").toStdString();
}

} // namespace
