// The transfer jobs against the scripted controller's flash model: the
// project write for every family and the models with rules of their own,
// retries, cancel, the read-back with its checks and its dump.
#include "device/jobs/FlashIO.h"
#include "device/jobs/ProjectReadBack.h"
#include "command_editor/codec/InterpretCommand.h"
#include "document/Project.h"

#include "device/session/DeviceComm.h"
#include "device/session/SessionHooks.h"
#include "foundation/Dump.h"
#include "foundation/MyRegistry.h"
#include "image_compiler/ImageCompiler.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/device/ManualLinkTime.h"
#include "tests/device/ScriptedController.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using namespace vylatest;

// Lets gtest print QString values in quotes in its failure messages.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Builds a frame as it appears in the log: the 0xAA introducer, the letters, then each int as one
// byte. For example, Frame("|P", {1}) is AA 7C 50 01.
QByteArray Frame(const char *letters, std::initializer_list<int> bytes = {})
{
    QByteArray f("\xAA");
    f += letters;
    for (int b : bytes)
        f.append(char(b));
    return f;
}

// One panel, a session and the jobs, with the project they write.
struct Rig {
    ManualLinkTime clock;
    ScriptedController panel{&clock};
    AnsweringUserInteraction ui;
    TDevice device;
    TEEProm project{device, true};
    std::unique_ptr<TDeviceComm> session;
    std::unique_ptr<TFlashIO> jobs;
    std::vector<std::pair<int, bool>> done;
    // Counts calls of the session's OnTransferFinished hook; the tests expect one per job, whether
    // it succeeds or fails.
    int finished = 0;
    // The bytes the flash must hold after a write, either compiled or made by hand.
    std::vector<uint8_t> image;

    Rig(const QByteArray &id, const QByteArray &firmware, uint32_t flashSize, const QStringList &arguments = {})
    {
        QFile::remove(TMyRegistry::SettingsFolder() + "Config.ini");
        panel.controllerId = id;
        panel.firmwareVersion = firmware;
        panel.EnableFlash(flashSize);
        panel.Install();
        session = std::make_unique<TDeviceComm>(&project);
        session->SetReady(true);
        jobs = std::make_unique<TFlashIO>(*session, &project, arguments);
        jobs->OnJobDone = [this](int kind, bool ok) { done.emplace_back(kind, ok); };
        session->OnTransferFinished = [this] { ++finished; };
    }
    ~Rig()
    {
        jobs.reset();
        session.reset();
        Drain();
    }
    // Returns false if the connection fails. Otherwise it identifies the controller and records
    // its model on the device, which the flash maps and the compile depend on.
    bool Connect()
    {
        session->EnumerateDevices(true);
        if (!session->Connect(0, true))
            return false;
        int model = 0;
        session->Commands().IdentifyController(model);
        device.SetConnectedModel(model);
        return true;
    }
    // A small project compiled for the connected model: two macros, a
    // message and a graphic of `side` x `side` 16-bit pixels.
    bool CompileProject(int side)
    {
        // The project is compiled for the connected model, so the image suits the flash being
        // written.
        device.SetProjectModel(device.connected_model);
        project.graphics.push_back(imagetest::MakeGraphic("picture", 2, side, side));
        project.GraphicCount = int32_t(project.graphics.size());
        project.macros.push_back(imagetest::MakeItem("start", "ER\\x00\\x10", {'E', 'R', 0, 0x10}));
        project.macros.push_back(imagetest::MakeItem("second", "", {'\'', 0}));
        project.MacroCount = 2;
        project.messages.push_back(imagetest::MakeItem("hello", "hi", {'h', 'i'}));
        project.MessageCount = 1;
        if (!Compile(project, TCompileContext::For(project), false, false, true))
            return false;
        // The compiled image is kept, exactly `compiled_size` bytes, to compare against the flash
        // and against the read-back.
        image.assign(project.flash_buffer.get(), project.flash_buffer.get() + project.compiled_size);
        return true;
    }
    // Counts are cumulative: pass 2 to wait for the second job of the same rig.
    bool Wait(size_t jobs = 1)
    {
        return PumpUntil(clock, [&] { return done.size() >= jobs; }, 36000000);
    }
    // The frames sent, as their command letters and arguments.
    QList<QByteArray> Sent() { return panel.Frames(); }
    // Returns the index of the first frame equal to `frame` from position `from` on, or -1 if
    // there is none.
    int Find(const QByteArray &frame, int from = 0)
    {
        const QList<QByteArray> f = Sent();
        for (int i = from; i < f.size(); ++i)
            if (f[i] == frame)
                return i;
        return -1;
    }
    // The prefix is compared against the whole frame, including the 0xAA introducer, so prefixes
    // are built with Frame.
    int Count(const QByteArray &prefix)
    {
        int n = 0;
        for (const QByteArray &f : Sent())
            n += f.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

// A hand-made image of the oldest family: signature, the paged end address
// at bytes 11-13, a pattern, the end signature.
std::vector<uint8_t> OldestFamilyImage(uint32_t length)
{
    // Every byte gets the value i*13+7 (truncated to 8 bits) before the signatures and the end
    // address overwrite parts of it.
    std::vector<uint8_t> image(length);
    for (uint32_t i = 0; i < length; ++i)
        image[i] = uint8_t(i * 13 + 7);
    const uint8_t sig[4] = {'l', 'p', 'v', 'y'};
    std::copy(sig, sig + 4, image.begin());
    std::copy(sig, sig + 4, image.end() - 4);
    // The end address is that of the last signature: for 40000 bytes it is 39996, converted to
    // paged form and stored in the byte order 1, 2, 0.
    const auto paged = LinearToPaged(length - 4);
    image[11] = paged[1];
    image[12] = paged[2];
    image[13] = paged[0];
    return image;
}

// The image must open the flash, and the rest of its last erase unit must be 0xFF. For a
// 40000-byte image and units of 0x8000, bytes 40000 up to 65535 are checked, as far as the flash
// reaches. Only the first wrong byte is reported.
void ExpectFlashHolds(const std::vector<uint8_t> &flash, const std::vector<uint8_t> &image, uint32_t block,
                      uint32_t eraseUnit, const char *what)
{
    ASSERT_GE(flash.size(), image.size()) << what;
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin())) << what;
    const uint64_t end = (uint64_t(image.size()) + eraseUnit - 1) / eraseUnit * eraseUnit;
    for (uint64_t i = image.size(); i < end && i < flash.size(); ++i)
        if (flash[i] != 0xFF) {
            ADD_FAILURE() << what << ": byte 0x" << std::hex << i << " after the image is 0x" << int(flash[i]);
            break;
        }
    (void)block;
}

} // namespace

// Each case names the frame that opens the erase, the erase unit used for the blank check, and
// whether the write sends `|L` and `|V` once or not at all.
TEST(FlashWrite, EveryFamilyAndModel)
{
    struct Case {
        const char *id;
        const char *firmware;
        const char *hardware;
        uint32_t flashSize;
        int side;           // graphic side of the compiled project; 0: the oldest family's own image
        uint32_t eraseUnit; // of the flash model
        QByteArray firstErase;
        bool finishAndVerify[2];
    } cases[] = {
        {"QKT4130", "1.20", "HW 3.0", 0x30000, 0, 0x8000, Frame("|P", {1}), {false, false}},
        {"QKT4130", "1.20", "3.1", 0x30000, 0, 0x8000, Frame("|P", {1}), {false, false}},
        {"QKT5260", "1.11", "", 0x5D000, 60, 0x8000, Frame("|P", {11}), {true, true}},
        {"QKT6350", "4.70", "", 0x200000, 60, 0x10000, Frame("|P", {0x80}), {true, true}},
        {"QKT6380", "1.10", "", 0x200000, 60, 0x4000, Frame("|p", {1, 0}), {true, false}},
        {"QKT6390", "4.70", "", 0x200000, 200, 0x20000, Frame("|p", {1, 0}), {true, true}},
        {"QKM7550", "4.70", "", 0x200000, 200, 0x10000, Frame("|p", {1, 0}), {true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.hardware);
        Rig rig(c.id, c.firmware, c.flashSize);
        rig.panel.hardwareRelease = c.hardware;
        rig.panel.flashWriteSize = 1024;
        ASSERT_TRUE(rig.Connect());
        // A graphic side of 0 uses the hand-made oldest-family image instead of a compiled
        // project.
        if (c.side == 0) {
            rig.image = OldestFamilyImage(40000);
            rig.jobs->PrepareImage(rig.image.data(), uint32_t(rig.image.size()));
        } else {
            ASSERT_TRUE(rig.CompileProject(c.side));
            rig.jobs->PrepareProjectData(rig.project);
        }
        // The prepared data is a whole number of 1024-byte writes.
        EXPECT_EQ(rig.jobs->Total() % 1024, 0u);
        // The log is cleared so that the counts below cover only the write and not the connection.
        rig.panel.ClearLog();
        ASSERT_TRUE(rig.jobs->WriteProject(0, false));
        ASSERT_TRUE(rig.Wait());
        EXPECT_EQ(rig.done, (std::vector<std::pair<int, bool>>{{fj_project, true}}));
        // Setting DUMPFRAMES prints the first 12 bytes of every frame in hex.
        if (getenv("DUMPFRAMES"))
            for (const QByteArray &f : rig.Sent())
                std::cerr << f.left(12).toHex(' ').toStdString() << "\n";
        EXPECT_EQ(rig.finished, 1);
        ExpectFlashHolds(rig.panel.FlashCopy(), rig.image, 1024, c.eraseUnit, c.id);

        const QList<QByteArray> sent = rig.Sent();
        const int erase = rig.Find(c.firstErase);
        ASSERT_GE(erase, 0);
        // The erase request right after the first erase frame carries 0,0 for the QKT63 models
        // other than QKT6350, and 0xF0,0 for the rest.
        const QByteArray eraseArg = QByteArray(c.id).startsWith("QKT63") && QByteArray(c.id) != "QKT6350"
                                        ? Frame("|E", {0, 0})
                                        : Frame("|E", {0xF0, 0});
        EXPECT_EQ(sent.value(erase + 1), eraseArg);
        // Every `|E` frame carries one of these two arguments.
        EXPECT_EQ(rig.Count(Frame("|E", {0, 0})) + rig.Count(Frame("|E", {0xF0, 0})), rig.Count(Frame("|E")));
        // Only QKT6380 and QKT6390 send `|K`, and they send it before the first erase.
        const bool indexed = QByteArray(c.id) == "QKT6380" || QByteArray(c.id) == "QKT6390";
        if (indexed) {
            const int indices = rig.Find(Frame("|K"));
            ASSERT_GE(indices, 0);
            EXPECT_LT(indices, erase);
        } else {
            EXPECT_EQ(rig.Count(Frame("|K")), 0);
        }
        if (QByteArray(c.id) == "QKT6390") {
            EXPECT_GE(rig.Find(Frame("|s", {0, 1})), 0);
        }
        EXPECT_EQ(rig.Count(Frame("|L")), c.finishAndVerify[0] ? 1 : 0);
        EXPECT_EQ(rig.Count(Frame("|V")), c.finishAndVerify[1] ? 1 : 0);
        // The job ends with the reboot (the link may wake the panel after it).
        QList<QByteArray> requests = sent;
        while (!requests.isEmpty() && requests.last() == Frame("'"))
            requests.removeLast();
        EXPECT_EQ(requests.value(requests.size() - 1), Frame("#"));
        ASSERT_EQ(rig.ui.texts.size(), 1);
        EXPECT_EQ(rig.ui.texts[0], "Project successfully written\fProject data has been successfully written to the "
                                   "Vyla panel's flash memory.");
        EXPECT_EQ(rig.ui.keys[0], "ProjectWritten");
        // After the job, the prepared data is released and the session is no longer busy.
        EXPECT_TRUE(rig.jobs->Data().empty());
        EXPECT_FALSE(rig.session->IsBusy());
    }
}

TEST(FlashWrite, ChecksumRetriesRewriteTheEraseBlock)
{
    for (int errors : {3, 4}) {
        SCOPED_TRACE(errors);
        Rig rig("QKT6380", "4.70", 0x200000);
        ASSERT_TRUE(rig.Connect());
        ASSERT_TRUE(rig.CompileProject(120));
        // The errors begin in the second page (16 blocks of 1 KiB each).
        rig.panel.flashWriteSize = 1024;
        rig.jobs->PrepareProjectData(rig.project);
        // With 1 KiB writes, faults start at the 19th write. Three errors succeed with three
        // retries and four erases of page 257 (`|p` 1,1); four errors fail without a reboot.
        rig.panel.writeFaultsAfter = 18;
        rig.panel.writeChecksumErrors = errors;
        rig.panel.ClearLog();
        ASSERT_TRUE(rig.jobs->WriteProject(0, false));
        ASSERT_TRUE(rig.Wait());
        if (errors == 3) {
            EXPECT_EQ(rig.done.back(), std::make_pair(int(fj_project), true));
            EXPECT_EQ(rig.jobs->Retries(), 3u);
            ExpectFlashHolds(rig.panel.FlashCopy(), rig.image, 1024, 0x4000, "retried");
            // Page 257 was erased once for its first pass and once per retry.
            EXPECT_EQ(rig.Count(Frame("|p", {1, 1})), 4);
        } else {
            EXPECT_EQ(rig.done.back(), std::make_pair(int(fj_project), false));
            ASSERT_FALSE(rig.ui.texts.isEmpty());
            EXPECT_EQ(rig.ui.texts.last(), "Error encountered\fFailed to write data to flash memory.");
            EXPECT_EQ(rig.Count(Frame("#")), 0);
        }
        // The transfer-finished hook fires once whether the job succeeds or fails.
        EXPECT_EQ(rig.finished, 1);
    }
}

TEST(FlashWrite, CancelEndsQuietly)
{
    Rig rig("QKT6350", "4.70", 0x200000);
    rig.panel.flashWriteSize = 256;
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.CompileProject(60));
    rig.jobs->PrepareProjectData(rig.project);
    TDeviceComm *session = rig.session.get();
    // Cancel is requested from the third flash write. The job then ends as failed, with no
    // message, three `|W` frames and no reboot.
    rig.panel.onFlashWrite = [session](int n) {
        if (n == 3)
            session->RequestCancel();
    };
    rig.panel.ClearLog();
    ASSERT_TRUE(rig.jobs->WriteProject(0, false));
    ASSERT_TRUE(rig.Wait());
    EXPECT_EQ(rig.done, (std::vector<std::pair<int, bool>>{{fj_project, false}}));
    EXPECT_EQ(rig.finished, 1);
    EXPECT_TRUE(rig.ui.texts.isEmpty());
    const int indices = rig.Find(Frame("|K"));
    ASSERT_GE(indices, 0);
    EXPECT_EQ(rig.Count(Frame("|W")), 3);
    EXPECT_EQ(rig.Count(Frame("#")), 0);
}

TEST(FlashWrite, RebootWithoutAnswerAndRateChange)
{
    Rig rig("QKT6350", "4.70", 0x200000);
    // The controller does not answer after the reboot. The job fails, but the message still
    // reports the changed baud rate, and the port stays at 57600.
    rig.panel.neverReturns = true;
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.CompileProject(20));
    rig.jobs->PrepareProjectData(rig.project);
    ASSERT_TRUE(rig.jobs->WriteProject(57600, false));
    ASSERT_TRUE(rig.Wait());
    EXPECT_EQ(rig.done.back(), std::make_pair(int(fj_project), false));
    ASSERT_FALSE(rig.ui.texts.isEmpty());
    EXPECT_EQ(rig.ui.texts.last(), "Error encountered\fFlash successfully written.\n\nReboot initialized, but no "
                                   "response from device received.\n\n<b>The local baud rate has been changed due "
                                   "to the project settings.</b>");
    EXPECT_EQ(rig.session->ComPortBaud(), 57600);
}

TEST(FlashWrite, ChangedRateAlwaysReported)
{
    Rig rig("QKT6350", "4.70", 0x200000);
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.CompileProject(20));
    rig.jobs->PrepareProjectData(rig.project);
    // A rate no serial line runs at changes nothing.
    ASSERT_TRUE(rig.jobs->WriteProject(100, false));
    ASSERT_TRUE(rig.Wait());
    // A rate of 100 leaves the job rate at 0, and the usual success message with its key is shown.
    EXPECT_EQ(rig.jobs->JobBaudRate(), 0);
    ASSERT_EQ(rig.ui.keys.size(), 1);
    EXPECT_EQ(rig.ui.keys[0], "ProjectWritten");

    rig.ui.texts.clear();
    rig.ui.keys.clear();
    rig.jobs->PrepareProjectData(rig.project);
    // The first job is still in `done`, hence the wait for two. The changed rate replaces the
    // usual text, and the message has an empty key.
    ASSERT_TRUE(rig.jobs->WriteProject(38400, true));
    ASSERT_TRUE(rig.Wait(2));
    EXPECT_EQ(rig.done.back(), std::make_pair(int(fj_project), true));
    ASSERT_EQ(rig.ui.texts.size(), 1);
    EXPECT_EQ(rig.ui.texts[0], "Project successfully written\f<b>The local baud rate has been changed due to the "
                               "project settings.</b>");
    EXPECT_EQ(rig.ui.keys[0], "");
    EXPECT_EQ(rig.session->ComPortBaud(), 38400);
}

TEST(FlashWrite, ControllerWithoutMapSendsNothing)
{
    Rig rig("QKT6380", "4.70", 0x200000);
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.CompileProject(20));
    rig.jobs->PrepareProjectData(rig.project);
    // Clearing the identified family and model makes both the write and the read refuse before any
    // flash request is sent, and no job is recorded.
    rig.device.connected_family = 0; // identification failed
    rig.device.connected_model = 0;
    rig.panel.ClearLog();
    EXPECT_FALSE(rig.jobs->WriteProject(0, false));
    for (const char *flashRequest : {"|p", "|P", "|s", "|E", "|K", "|W", "|R"})
        EXPECT_EQ(rig.Count(Frame(flashRequest)), 0) << flashRequest;
    ASSERT_EQ(rig.ui.texts.size(), 1);
    EXPECT_EQ(rig.ui.texts[0], "Communication error\fFailed to write data to flash memory.");
    EXPECT_TRUE(rig.done.empty());
    EXPECT_FALSE(rig.jobs->ReadProject());
    EXPECT_EQ(rig.ui.texts.last(), "Communication error\fFailed to read data from flash memory.");
}

TEST(FlashRead, EveryFamilyReadsBackWhatWasWritten)
{
    struct Case {
        const char *id;
        uint32_t flashSize;
        int side;
    } cases[] = {
        {"QKT4130", 0x30000, 0}, {"QKT5260", 0x5D000, 40}, {"QKT6350", 0x200000, 40},
        {"QKT6380", 0x200000, 40}, {"QKT6390", 0x200000, 200}, {"QKM7550", 0x200000, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        Rig rig(c.id, "4.70", c.flashSize);
        ASSERT_TRUE(rig.Connect());
        if (c.side == 0) {
            rig.image = OldestFamilyImage(30000);
            rig.jobs->PrepareImage(rig.image.data(), uint32_t(rig.image.size()));
            // The oldest family's pattern image has no project header, so the header check is
            // switched off.
            rig.jobs->ReadBack.checkHeader = nullptr; // a pattern, not a project
        } else {
            ASSERT_TRUE(rig.CompileProject(c.side));
            rig.jobs->PrepareProjectData(rig.project);
        }
        ASSERT_TRUE(rig.jobs->WriteProject(0, false));
        ASSERT_TRUE(rig.Wait());
        ASSERT_TRUE(rig.done.back().second);

        uint32_t adopted = 0;
        std::vector<uint8_t> read;
        // The interpret hook records the adopted length and the bytes read, instead of building a
        // project from them.
        rig.jobs->ReadBack.interpret = [&](uint32_t length, bool simulator) {
            EXPECT_FALSE(simulator);
            adopted = length;
            read.assign(rig.project.flash_buffer.get(), rig.project.flash_buffer.get() + length);
            return true;
        };
        int after = 0;
        rig.jobs->ReadBack.afterRead = [&] { ++after; };
        rig.ui.texts.clear();
        ASSERT_TRUE(rig.jobs->ReadProject());
        ASSERT_TRUE(rig.Wait(2));
        EXPECT_EQ(rig.done.back(), std::make_pair(int(fj_read_project), true));
        EXPECT_TRUE(rig.ui.texts.isEmpty()) << rig.ui.texts.join("|").toStdString();
        // The read length is the image size rounded up to 512 bytes; for example, 30000 becomes
        // 30208.
        EXPECT_EQ(adopted, (rig.image.size() + 511) / 512 * 512);
        ASSERT_GE(read.size(), rig.image.size());
        EXPECT_TRUE(std::equal(rig.image.begin(), rig.image.end(), read.begin()));
        EXPECT_EQ(after, 1);
        // The read-back never sends an `IB` frame.
        EXPECT_EQ(rig.Count(Frame("IB")), 0);
    }
}

TEST(FlashRead, ModelWithEndNearBase)
{
    // Model 55 with the end signature at base + 0x1234: 0x1400 bytes.
    Rig rig("QKM7550", "4.70", 0x200000);
    ASSERT_TRUE(rig.Connect());
    // 0x1238 bytes hold the end signature at 0x1234. The end address 0x60101234 is written
    // little-endian into bytes 12 to 15, and 0x1238 rounded up to 512 gives the expected 0x1400.
    std::vector<uint8_t> image(0x1238, 0x5A);
    const uint8_t sig[4] = {'l', 'p', 'v', 'y'};
    std::copy(sig, sig + 4, image.begin());
    std::copy(sig, sig + 4, image.begin() + 0x1234);
    const uint32_t end = 0x60100000 + 0x1234;
    for (int i = 0; i < 4; ++i)
        image[size_t(12 + i)] = uint8_t(end >> (8 * i));
    rig.image = image;
    rig.jobs->PrepareImage(image.data(), uint32_t(image.size()));
    rig.jobs->ReadBack.checkHeader = nullptr; // a pattern, not a project
    ASSERT_TRUE(rig.jobs->WriteProject(0, false));
    ASSERT_TRUE(rig.Wait());
    uint32_t adopted = 0;
    rig.jobs->ReadBack.interpret = [&](uint32_t length, bool) {
        adopted = length;
        return true;
    };
    // A time-out and a checksum error are retried in the job.
    rig.panel.readFaultsAfter = 4;
    rig.panel.readFaults = 1;
    rig.panel.readFaultIsTimeout = true;
    ASSERT_TRUE(rig.jobs->ReadProject());
    ASSERT_TRUE(rig.Wait(2));
    EXPECT_EQ(rig.done.back(), std::make_pair(int(fj_read_project), true));
    EXPECT_EQ(adopted, 0x1400u);
    EXPECT_EQ(rig.jobs->Retries(), 1u);
}

TEST(FlashRead, BadImagesStopBeforeProgress)
{
    // Each case damages the image before it is written: a signature byte, or the top byte of the
    // end address at byte 15.
    struct Case {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> damage;
    } cases[] = {
        {"first signature", [](std::vector<uint8_t> &i) { i[0] = 'x'; }},
        {"end signature", [](std::vector<uint8_t> &i) { i[i.size() - 1] = 'x'; }},
        {"end below the base", [](std::vector<uint8_t> &i) { i[15] = 0x10; }},
        {"end beyond the flash", [](std::vector<uint8_t> &i) { i[15] = 0x9F; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig("QKT6380", "4.70", 0x200000);
        ASSERT_TRUE(rig.Connect());
        ASSERT_TRUE(rig.CompileProject(20));
        std::vector<uint8_t> image = rig.image;
        c.damage(image);
        rig.jobs->PrepareImage(image.data(), uint32_t(image.size()));
        ASSERT_TRUE(rig.jobs->WriteProject(0, false));
        ASSERT_TRUE(rig.Wait());
        rig.ui.texts.clear();
        int percents = 0;
        // No progress percent is reported, and no read job finishes, because the check fails
        // before the job starts.
        rig.session->OnJobProgress = [&](int) { ++percents; };
        EXPECT_FALSE(rig.jobs->ReadProject());
        ASSERT_EQ(rig.ui.texts.size(), 1);
        EXPECT_EQ(rig.ui.texts[0], "Invalid Data\fFound no or invalid data in flash memory.");
        EXPECT_EQ(percents, 0);
        EXPECT_EQ(rig.done.size(), 1u);
    }
}

TEST(FlashRead, DebugDumpWithWrongEndSignature)
{
    const QString dir = MakeScratchDir("readback");
    const QString dump = dir + "/dump.bin";
    // With the /DEBUG=readback option followed by a path, that path becomes the dump file.
    Rig rig("QKT6380", "4.70", 0x200000, {"VylaStudio", "/DEBUG=readback", dump});
    EXPECT_EQ(rig.jobs->DumpFile(), dump);
    TDump log(dir + "/debug.log");
    SetDebugDump(&log);
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.CompileProject(20));
    std::vector<uint8_t> image = rig.image;
    // The last byte of the end signature is spoiled, so the read reports a debug error about the
    // final signature.
    image.back() = 'x';
    rig.jobs->PrepareImage(image.data(), uint32_t(image.size()));
    ASSERT_TRUE(rig.jobs->WriteProject(0, false));
    ASSERT_TRUE(rig.Wait());
    // Blank pages after the image: the dump area ends in erased flash.
    rig.ui.texts.clear();
    ASSERT_TRUE(rig.jobs->ReadProject());
    ASSERT_TRUE(rig.Wait(2));
    // The dump is detached before the log is opened, so everything written to it can be read back.
    SetDebugDump(nullptr);
    QFile logFile(dir + "/debug.log");
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(logFile.readAll()).split('\n');
    ASSERT_GE(rig.ui.texts.size(), 1);
    EXPECT_TRUE(rig.ui.texts[0].startsWith("Communication error\fDEBUG-MODE : Final signature at 0x"));
    QFile file(dump);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // The dump holds the read area rounded up to 512 bytes and opens with the written image.
    EXPECT_EQ(written.size(), int((image.size() + 511) / 512 * 512));
    EXPECT_EQ(written.left(int(image.size())),
              QByteArray(reinterpret_cast<const char *>(image.data()), int(image.size())));
    EXPECT_TRUE(lines.filter("Writing raw file: file '").size() == 1) << lines.join("\n").toStdString();
    // The log records the controller, its firmware, the page size and the block size exactly once.
    EXPECT_EQ(lines.filter("Controller: QKT6380, FW-version: 4.70, page size = 512, block size = 16384").size(), 1);
}

TEST(FlashRead, AdoptionAsksBeforeClosingTheOpenProject)
{
    TInterpretCommand codec; // the macros and messages read back become texts
    codec.InstallCommandTextCodec();
    Rig rig("QKT6380", "4.70", 0x200000);
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.CompileProject(20));
    rig.jobs->PrepareProjectData(rig.project);
    ASSERT_TRUE(rig.jobs->WriteProject(0, false));
    ASSERT_TRUE(rig.Wait());

    // The connected project asks OnCloseQuery before the read-back replaces it; the answer is set
    // through `agree`.
    TProject file(rig.project);
    file.is_open = true;
    bool agree = false;
    int asked = 0;
    file.OnCloseQuery = [&] {
        ++asked;
        return agree;
    };
    ConnectReadBackToProject(*rig.jobs, file);
    // The open project changes afterwards: a kept project keeps the change.
    rig.project.macros.clear();
    rig.project.MacroCount = 0;
    rig.ui.texts.clear();
    ASSERT_TRUE(rig.jobs->ReadProject());
    ASSERT_TRUE(rig.Wait(2));
    ASSERT_EQ(rig.ui.texts.size(), 1);
    EXPECT_TRUE(rig.ui.texts[0].startsWith("Data successfully read from Vyla panel\f"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(rig.project.MacroCount, 0u);
    // After a refused adoption, the read data is still released.
    EXPECT_TRUE(rig.jobs->Data().empty());

    // Agreed: the read image becomes the project, with its items.
    agree = true;
    ASSERT_TRUE(rig.jobs->ReadProject());
    // This is the third finished job, counting the write and the first read.
    ASSERT_TRUE(rig.Wait(3));
    EXPECT_EQ(rig.done.back(), std::make_pair(int(fj_read_project), true));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(rig.project.macros.size(), 2u) << rig.ui.texts.join("|").toStdString();
    EXPECT_EQ(rig.project.graphics.size(), 1u);
    EXPECT_EQ(rig.project.messages.size(), 1u);
}
