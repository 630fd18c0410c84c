// Whether the panel holds the App's current binary, asked of the scripted
// controller through the real request layer.
#include "java/model/JavaIDECore.h"

#include "JavaTestSupport.h"
#include "foundation/Digest.h"
#include "java/model/JavaDeviceSession.h"
#include "java/model/JavaError.h"
#include "tests/device/LinkFixture.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace javatest;
using namespace vylatest;

namespace {

// The device session as the check sees it; records every listen switch.
class TestDeviceSession : public IJavaDeviceSession {
public:
    // The listening flag starts true, and switches records each SetListenMode value in order, so a
    // test can see listening turned off and restored.
    explicit TestDeviceSession(TCommands &commands) : commands_(commands) {}
    TCommands &Commands() override { return commands_; }
    bool ListenMode() const override { return listening; }
    void SetListenMode(bool on) override
    {
        listening = on;
        switches.push_back(on);
    }
    bool listening = true;
    std::vector<bool> switches;

private:
    TCommands &commands_;
};

// A session whose device open raises, as a transport that fails hard does.
struct RaisingSession : FakeSession {
    // Raises this many times (always with a negative count), then opens.
    int raises = -1;
    bool OpenPreferredDevice() override
    {
        // With raises = 1 the first open throws and leaves 0, and the second opens for real. A
        // negative start never reaches 0.
        if (raises != 0) {
            --raises;
            throw std::runtime_error("device gone");
        }
        return FakeSession::OpenPreferredDevice();
    }
};

// The two requests the check sends, byte for byte as the scripted panel must see them.
const QByteArray CheckFrame = Hex("AA7C4A76" "00000000");
const QByteArray InfoFrame = Hex("AA7C4A69" "00000000");

// A reply carrying a 101-byte header that holds only the signature and the given digest at offset
// 80, between the framing bytes; every other header byte is zero.
QByteArray HeaderReply(const std::array<uint8_t, 16> &digest)
{
    QByteArray header(101, '\0');
    header.replace(0, 4, "lpvy");
    for (int i = 0; i < 16; ++i)
        header[80 + i] = char(digest[size_t(i)]);
    return Hex("06") + header + Hex("06");
}

// digest holds the MD5 of the 300 bytes loaded into binary 0, the value the panel's header reply
// must match.
struct DeviceCheckTest : LinkFixture {
    vylatest::AnsweringUserInteraction user;
    TJavaIDECore core;
    std::array<uint8_t, 16> digest{};

    void LoadBytecode()
    {
        const std::vector<uint8_t> code = Bytecode(300);
        const QString path = WriteFile(MakeScratchDir("java-device") + "/App.bin",
                                       QByteArray(reinterpret_cast<const char *>(code.data()), qsizetype(code.size())));
        ASSERT_TRUE(core.Binaries().At(0).LoadBytecodeFile(path, true));
        CalcMD5(code.data(), int64_t(code.size()), digest.data());
    }
};

} // namespace

TEST_F(DeviceCheckTest, AsksForTheCurrentBinaryAndComparesItsDigest)
{
    LoadBytecode();
    // One bit changed in the last byte: a header from another binary.
    std::array<uint8_t, 16> other = digest;
    other[15] ^= 0x01;
    struct Case {
        const char *what;
        std::vector<std::pair<QByteArray, QByteArray>> exchange;
        std::vector<Fault> faults;
        bool expected;
    };
    // A first "no binary" answer or a refused check is asked once more, and a second one gives
    // false. A refused or short header reply gives false without another request, and silence
    // gives false after two tries.
    const Case cases[] = {
        {"holds it", {{CheckFrame, Hex("060106")}, {InfoFrame, HeaderReply(digest)}}, {}, true},
        {"no binary, then one: the digest decides",
         {{CheckFrame, Hex("060006")}, {CheckFrame, Hex("060106")}, {InfoFrame, HeaderReply(digest)}}, {}, true},
        {"no binary, then another one",
         {{CheckFrame, Hex("060006")}, {CheckFrame, Hex("060106")}, {InfoFrame, HeaderReply(other)}}, {}, false},
        {"no binary twice", {{CheckFrame, Hex("060006")}, {CheckFrame, Hex("060006")}}, {}, false},
        {"check refused twice", {{CheckFrame, Hex("15")}, {CheckFrame, Hex("15")}}, {}, false},
        {"header refused", {{CheckFrame, Hex("060106")}, {InfoFrame, Hex("15")}}, {}, false},
        {"header cut short", {{CheckFrame, Hex("060106")}, {InfoFrame, HeaderReply(digest).left(60)}}, {}, false},
        {"no answer at all", {}, {Fault::Silence, Fault::Silence}, false},
    };
    // The link is opened once. Each case gets its own session, whose listening starts true.
    ASSERT_TRUE(OpenUsb());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDeviceSession device(*commands);
        core.Project().SetDeviceSession(&device);
        // Cleared so Frames() holds only this case's requests.
        panel.ClearLog();
        for (const auto &[frame, reply] : c.exchange)
            panel.Expect(frame, reply);
        for (Fault fault : c.faults)
            panel.InjectFault(fault);
        EXPECT_EQ(core.Project().IsBytecodeOnDisplayUpToDate(), c.expected);
        EXPECT_TRUE(panel.ScriptDone());
        EXPECT_TRUE(panel.Mismatches().isEmpty()) << panel.Mismatches().join(u'|').toStdString();
        // Always the binary the panel runs now: address 0.
        for (const QByteArray &frame : panel.Frames())
            EXPECT_TRUE(frame.endsWith(Hex("00000000"))) << frame.toHex().toStdString();
        // Listening is switched off for the check and back on afterwards in every case, failures
        // included.
        EXPECT_EQ(device.switches, (std::vector<bool>{false, true}));
        EXPECT_TRUE(device.listening);
        // Detached before the stack session goes out of scope at the end of the iteration.
        core.Project().SetDeviceSession(nullptr);
    }
    // No case, failed or not, shows the user any text.
    EXPECT_TRUE(user.texts.isEmpty()) << user.texts.join(u'|').toStdString();
}

TEST_F(DeviceCheckTest, ARaisingLinkCountsAsAnotherBinaryAndListeningComesBack)
{
    LoadBytecode();
    // raises keeps its default of -1, so every device open through these commands throws.
    RaisingSession raising;
    raising.comm = comm.get();
    TCommands failing(*comm, &raising);
    // Listening comes back to the value it had before the check, not just to on.
    for (bool listening : {true, false}) {
        TestDeviceSession device(failing);
        device.listening = listening;
        core.Project().SetDeviceSession(&device);
        EXPECT_FALSE(core.Project().IsBytecodeOnDisplayUpToDate());
        EXPECT_EQ(device.switches, (std::vector<bool>{false, listening}));
        EXPECT_EQ(device.listening, listening);
    }
    core.Project().SetDeviceSession(nullptr);
    // With no session attached the check answers false instead of raising.
    EXPECT_FALSE(core.Project().IsBytecodeOnDisplayUpToDate()) << "no panel connected";
}

TEST_F(DeviceCheckTest, AFirstCheckThatRaisesIsAskedOnceMore)
{
    LoadBytecode();
    // The first request finds the panel closed and its open raises.
    RaisingSession once;
    once.comm = comm.get();
    // Only the first open throws, and the check asks again and gets its answer.
    once.raises = 1;
    TCommands commandsOnce(*comm, &once);
    TestDeviceSession device(commandsOnce);
    core.Project().SetDeviceSession(&device);
    panel.ClearLog();
    panel.Expect(CheckFrame, Hex("060106"));
    panel.Expect(InfoFrame, HeaderReply(digest));
    EXPECT_TRUE(core.Project().IsBytecodeOnDisplayUpToDate());
    EXPECT_TRUE(panel.ScriptDone());
    // 0 shows the open threw exactly once before the working open, which leaves the count alone.
    EXPECT_EQ(once.raises, 0);
    core.Project().SetDeviceSession(nullptr);
}

// No bytecode is loaded: the check raises code 6 before it sends a frame or switches listening.
TEST_F(DeviceCheckTest, WithoutBytecodeItRaisesAndAsksNothing)
{
    TestDeviceSession device(*commands);
    core.Project().SetDeviceSession(&device);
    ASSERT_TRUE(OpenUsb());
    panel.ClearLog();
    try {
        core.Project().IsBytecodeOnDisplayUpToDate();
        FAIL() << "no exception";
    } catch (const EJavaError &e) {
        EXPECT_EQ(e.Code(), 6);
        // The form feed ends the heading that EJavaErrorText puts before the given text.
        EXPECT_EQ(e.UserText(), QString("Java Download error\f"));
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QString("TJavaProject::IsBytecodeOnDisplayUpToDate() - JavaBytecode is empty - Java Download error\f"));
    }
    EXPECT_TRUE(panel.Frames().isEmpty());
    EXPECT_TRUE(device.switches.empty());
    core.Project().SetDeviceSession(nullptr);
}

// Empty text brings a default message for the codes that have one. Code 10 passes its text
// unchanged, and an unknown code falls back to the general message.
TEST(JavaError, UserTextsOfTheCodes)
{
    const QString stopped = "Debugging has been stopped \f";
    const struct {
        int code;
        const char *text;
        QString expected;
    } cases[] = {
        {0, "", "Communication error \fGot no response from the Vyla panel.\n"},
        {2, "", stopped + "Timed out waiting for response from Java VM.\n"},
        // Two form feeds: the first is not the heading's end, so a new line.
        {5, "why", "Debugging could not be started\f" + stopped + "\nwhy"},
        {6, "x", "Java Download error\fx"},
        {7, "Java VM is not running.", "Java VM Interface Error\fJava VM is not running."},
        {9, "", "Java Command Error\fFirmware doesn't acknowlede Java command.\n"},
        {10, "Just this\ftext", "Just this\ftext"},
        {11, "", "Debug Error\f" + stopped + "\n"},
        {42, "", stopped + "An error occured.\n"},
    };
    // what() is the user text, with the origin and " - " put before it when an origin is given.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(EJavaErrorText(c.code, c.text), c.expected);
        const EJavaError withOrigin(c.code, c.text, "TX::Y()");
        EXPECT_EQ(QString::fromUtf8(withOrigin.what()), "TX::Y() - " + c.expected);
        EXPECT_EQ(QString::fromUtf8(EJavaError(c.code, c.text).what()), c.expected);
    }
}
