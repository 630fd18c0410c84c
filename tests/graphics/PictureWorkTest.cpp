// Long picture steps through the program's runner (offscreen): the step
// runs on a worker while the GUI thread keeps dispatching events and shows
// the busy balloon with the progress; Escape cancels at once and leaves
// everything as it was; a step's error reaches the caller. Then the Select
// Image Area dialog shows a picture with transparency as the screen sees it
// while it keeps the picture as the import converts it.
#include "tests/graphics/ImageFileFixtures.h"

#include "foundation/Error.h"
#include "graphics/import/GraphicFileReader.h"
#include "graphics/import/PictureWork.h"
#include "graphics/import/dialog/GraphicFileForm.h"
#include "graphics/import/dialog/PictureWorkRunner.h"
#include "tests/support/WaitUntil.h"
#include "ui/ShowWait.h"
#include "ui/WorkerThreads.h"
#include "ui/html/HtmlLabel.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vylatest;

namespace {

struct Runner : ImageFileTest {
    TPictureWorkRunner old;
    QWidget window;
    void SetUp() override
    {
        ImageFileTest::SetUp();
        old = SetPictureWorkRunner(&RunPictureWorkOnWorker);
        window.resize(200, 100);
        window.show();
    }
    void TearDown() override
    {
        SetPictureWorkRunner(old);
        EXPECT_TRUE(WaitForStoppedThreads(20000));
        ImageFileTest::TearDown();
    }
    // The busy balloon on screen, if any.
    static TShowWait *ShownBalloon()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *balloon = dynamic_cast<TShowWait *>(w); balloon && balloon->isVisible())
                return balloon;
        return nullptr;
    }
    void PressEscape() { QTest::keyClick(&window, Qt::Key_Escape); }
};

TEST_F(Runner, AStepRunsOnAWorkerWhileTheGuiThreadShowsItsProgress)
{
    auto work = std::make_shared<TPictureWork>();
    auto release = std::make_shared<std::atomic<bool>>(false);
    QThread *stepThread = nullptr;
    QString shownText;
    // Only a GUI thread that dispatches events sees the balloon and lets the
    // step end.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (TShowWait *balloon = ShownBalloon(); balloon && balloon->TextLabel()->html().contains(QStringLiteral("40 %"))) {
            shownText = balloon->TextLabel()->html();
            *release = true;
        }
    });
    watch.start();
    const bool ran = RunPictureWork(QStringLiteral("Reading picture"), work, [&, release, work] {
        stepThread = QThread::currentThread();
        work->Progress(400, 1000);
        while (!*release)
            QThread::msleep(1);
    });
    watch.stop();
    EXPECT_TRUE(ran);
    EXPECT_NE(stepThread, QThread::currentThread());
    EXPECT_TRUE(shownText.contains(QStringLiteral("Reading picture... 40 %"))) << shownText.toStdString();
    EXPECT_TRUE(shownText.contains(QStringLiteral("Escape")));
    EXPECT_EQ(ShownBalloon(), nullptr);

    // An error of the step comes back to the caller.
    EXPECT_THROW(RunPictureWork(QStringLiteral("Reading picture"), std::make_shared<TPictureWork>(),
                                [] { throw EVylaError(QStringLiteral("The file is truncated.")); }),
                 EVylaError);
}

TEST_F(Runner, EscapeCancelsAtOnceAndTheStepsResultIsDropped)
{
    auto work = std::make_shared<TPictureWork>();
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<int>(0);
    auto started = std::make_shared<std::atomic<bool>>(false);
    // Escape once the step runs.
    QTimer press;
    press.setInterval(2);
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (*started) {
            press.stop();
            PressEscape();
        }
    });
    press.start();
    const bool ran = RunPictureWork(QStringLiteral("Scaling picture"), work, [release, result, started] {
        *started = true;
        while (!*release)
            QThread::msleep(1);
        *result = 42;
    });
    // Back while the step still runs.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(work->Cancelled());
    EXPECT_EQ(*result, 0);
    *release = true;
    EXPECT_TRUE(WaitUntil([&] { return *result == 42; }));
    // The key went to the step, not to the window.
    EXPECT_EQ(ShownBalloon(), nullptr);
}

TEST_F(Runner, AReadThatHangsLeavesTheWindowAliveAndEscapeCancelsIt)
{
    // A named pipe under a picture's name: opening it waits for a writer.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("waiting.png"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TGraphicFileReader reader(eeprom);
    reader.ImageWidth = 77;
    int ticks = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (++ticks == 20)
            PressEscape();
    });
    tick.start();
    EXPECT_FALSE(reader.LoadImageFile(fifo, false, false));
    tick.stop();
    EXPECT_GE(ticks, 20);
    // Cancelled: no message, nothing read.
    EXPECT_TRUE(user.texts.isEmpty());
    EXPECT_TRUE(reader.ImageFileName.isEmpty());
    EXPECT_EQ(reader.ImageWidth, 77);
    EXPECT_FALSE(user.waitCursor);
    // The writer lets the abandoned read end.
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ::close(fd);
}

TEST_F(Runner, TheDialogShowsTransparencyOnWhiteAndKeepsItForTheImport)
{
    QTemporaryDir dir;
    QImage alpha(1200, 900, QImage::Format_ARGB32);
    alpha.fill(qRgba(200, 30, 30, 255));
    for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 600; ++x)
            alpha.setPixel(x, y, qRgba(0, 0, 0, 0));
    const QString path = dir.filePath(QStringLiteral("half clear.png"));
    ASSERT_TRUE(alpha.save(path));
    TGraphicFileReader reader(eeprom);
    TGraphicFileForm form(reader);
    form.DisplaySize = [] { return QSize(320, 240); };
    QImage shown;
    form.ExecuteModal = [&](TGraphicFileForm &f) {
        f.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
        shown = f.PreviewPicture();
        f.hide();
        return 1;
    };
    ASSERT_EQ(form.OpenImage(path), 1);
    // The import's picture: alpha kept, at its full size.
    EXPECT_FALSE(reader.ReadForDisplay);
    EXPECT_EQ(reader.PreviewImage.image.size(), QSize(1200, 900));
    EXPECT_EQ(qAlpha(reader.PreviewImage.image.pixel(10, 10)), 0);
    // The screen's picture: on white, and no larger than the screen needs.
    ASSERT_FALSE(reader.DisplayImage.isNull());
    EXPECT_LE(std::max(reader.DisplayImage.width(), reader.DisplayImage.height()), reader.DisplaySide);
    ASSERT_FALSE(shown.isNull());
    const QRgb left = shown.pixel(8 + 4, shown.height() / 2), right = shown.pixel(shown.width() - 8 - 4, shown.height() / 2);
    EXPECT_EQ(left & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(right & 0xFFFFFF, qRgb(200, 30, 30) & 0xFFFFFFu);
}

} // namespace
