// The device console on the simulator's channel 2 path of the device link:
// a scripted host hands bytes to the channel on its own thread, as the
// firmware does, and records what the console writes back; the link clock
// is manual, so the flush times are exact.
#include "java/debugger/Console.h"
#include "tests/support/PlainTextConsoleMemo.h"

#include "device/link/Comm.h"
#include "device/link/CommBackends.h"
#include "tests/device/ManualLinkTime.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

// The simulator's side of the console channel.
class ScriptedConsoleHost : public ISimulatorChannelHost {
public:
    ScriptedConsoleHost() { previous_ = SetSimulatorChannelHost(this); }
    ~ScriptedConsoleHost() override { SetSimulatorChannelHost(previous_); }

    bool SendToChannel(int channel, const uint8_t *data, int n, int) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (channel == 2)
            written_.append(reinterpret_cast<const char *>(data), n);
        return true;
    }
    void AbortChannel(int) override {}

    QByteArray Written()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return written_;
    }
    // Bytes from the program, delivered on a thread of their own.
    static void Deliver(const QByteArray &bytes)
    {
        std::thread firmware([bytes] {
            TComm *console = TComm::ConsoleChannel();
            console->AppendBytes(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
            console->CallReceivedCallback();
        });
        firmware.join();
    }

private:
    ISimulatorChannelHost *previous_ = nullptr;
    std::mutex mutex_;
    QByteArray written_;
};

class DeviceConsole : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(primary.OpenSimulator());
        console = std::make_unique<TConsole>(&memo, TComm::ConsoleChannel());
        ASSERT_TRUE(console->Open());
        Settle();
    }
    void TearDown() override
    {
        console.reset();
        TComm::ConsoleChannel()->Close();
        primary.Close();
    }
    // Runs the posted work without moving the clock.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents();
        }
    }
    QString Text() const { return edit.toPlainText(); }

    vylatest::ManualLinkTime clock;
    ScriptedConsoleHost host;
    TComm primary;
    QPlainTextEdit edit;
    TPlainTextConsoleMemo memo{&edit};
    std::unique_ptr<TConsole> console;
};

TEST_F(DeviceConsole, OutputIsBatchedAndTheLastChunkIsShownWithoutFurtherOutput)
{
    ScriptedConsoleHost::Deliver("first ");
    Settle();
    EXPECT_EQ(Text(), "first ") << "the first chunk posts a flush at once";
    const int afterFirst = console->FlushCount();

    vylatest::PumpFor(clock, 30);
    ScriptedConsoleHost::Deliver("second ");
    vylatest::PumpFor(clock, 30);
    ScriptedConsoleHost::Deliver("third\n");
    Settle();
    EXPECT_EQ(Text(), "first ") << "chunks inside the interval wait";
    EXPECT_EQ(console->PendingText(), "second third\n");

    // Nothing follows: the timer shows them at the end of the interval, in
    // one memo update.
    EXPECT_TRUE(vylatest::PumpUntil(clock, [&] { return Text() == "first second third\n"; }, 200));
    EXPECT_EQ(console->FlushCount(), afterFirst + 1);
    EXPECT_TRUE(console->PendingText().isEmpty());
}

TEST_F(DeviceConsole, ACharacterSplitBetweenDeliveriesAppearsOnce)
{
    const QByteArray euro = QString::fromUtf8("\xE2\x82\xAC").toUtf8();
    ScriptedConsoleHost::Deliver(QByteArray("price ") + euro.left(1));
    ScriptedConsoleHost::Deliver(euro.mid(1, 1));
    ScriptedConsoleHost::Deliver(euro.mid(2) + "5");
    EXPECT_TRUE(vylatest::PumpUntil(clock, [&] { return Text().endsWith(QLatin1Char('5')); }, 500));
    EXPECT_EQ(Text(), QString::fromUtf8("price \xE2\x82\xAC" "5"));
    EXPECT_FALSE(Text().contains(QChar(0xFFFD)));
}

TEST_F(DeviceConsole, TypedKeysReachTheProgramAsUtf8)
{
    struct Case {
        const char *what;
        Qt::Key key;
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"a letter", Qt::Key_A, "a", "\x61"},
        {"return", Qt::Key_Return, "\r", "\x0D"},
        {"backspace", Qt::Key_Backspace, "\b", "\x08"},
        {"a character above 255", Qt::Key_unknown, QString::fromUtf8("\xE2\x82\xAC"), "\xE2\x82\xAC"},
        {"a key without text", Qt::Key_Shift, QString(), ""},
    };
    QByteArray expected;
    for (const Case &c : cases) {
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, c.text);
        QCoreApplication::sendEvent(&edit, &press);
        expected += c.bytes;
        EXPECT_EQ(host.Written().toHex(' '), expected.toHex(' ')) << c.what;
    }
    EXPECT_TRUE(Text().isEmpty()) << "typed keys do not edit the memo";
}

TEST_F(DeviceConsole, OutputBeyondTheLineLimitEmptiesTheMemo)
{
    QByteArray lines;
    for (int i = 0; i < TConsole::LineLimit - 1; ++i)
        lines += "line\n";
    ScriptedConsoleHost::Deliver(lines);
    Settle();
    EXPECT_EQ(edit.document()->blockCount(), TConsole::LineLimit);
    ScriptedConsoleHost::Deliver("one more\n");
    EXPECT_TRUE(vylatest::PumpUntil(clock, [&] { return console->PendingText().isEmpty(); }, 500));
    Settle();
    EXPECT_TRUE(Text().isEmpty());
}

TEST_F(DeviceConsole, ClearAndOpenForgetAnIncompleteCharacter)
{
    ScriptedConsoleHost::Deliver("ab\xE2\x82");
    Settle();
    console->Clear();
    ScriptedConsoleHost::Deliver("\xAC" "c");
    EXPECT_TRUE(vylatest::PumpUntil(clock, [&] { return Text().endsWith(QLatin1Char('c')); }, 500));
    EXPECT_EQ(Text(), QString(QChar(0xFFFD)) + "c") << "the stray byte is one bad character, not a euro sign";
}

TEST(DeviceConsoleClosed, OpeningWithoutChannelZeroWritesTheMessageAndStillListens)
{
    vylatest::ManualLinkTime clock;
    ScriptedConsoleHost host;
    TComm primary; // never opened
    QPlainTextEdit edit;
    TPlainTextConsoleMemo memo(&edit);
    TConsole console(&memo, TComm::ConsoleChannel());
    EXPECT_TRUE(console.Open());
    EXPECT_TRUE(vylatest::PumpUntil(clock, [&] { return !edit.toPlainText().isEmpty(); }, 500));
    EXPECT_EQ(edit.toPlainText(), "Couldn't open console connection!");

    // The channel opened later (by a reopen of the link) reaches the memo.
    ASSERT_TRUE(TComm::ConsoleChannel()->OpenSimulator());
    ScriptedConsoleHost::Deliver("hello");
    EXPECT_TRUE(vylatest::PumpUntil(clock, [&] { return edit.toPlainText().endsWith("hello"); }, 500));
    TComm::ConsoleChannel()->Close();
}

TEST(DeviceConsoleClosed, WithoutAnyChannelOpenFails)
{
    QPlainTextEdit edit;
    TPlainTextConsoleMemo memo(&edit);
    TConsole console(&memo, nullptr);
    EXPECT_FALSE(console.Open());
}

} // namespace
