// Writing the Java App's binary into a controller's SDRAM: through the
// scripted controller's pages and blocks, and into the real QKM7550
// plug-in's SDRAM.
#include "device/jobs/FlashIO.h"

#include "device/link/LinkHooks.h"
#include "device/session/DeviceComm.h"
#include "device/sim/Simulator.h"
#include "foundation/MyRegistry.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/JavaAppProvider.h"
#include "tests/device/FirmwareFiles.h"
#include "tests/device/ManualLinkTime.h"
#include "tests/device/ScriptedController.h"
#include "tests/device/jobs/SimulatorJavaFixture.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include <cstring>

using namespace vylatest;

namespace {

// A Java binary as the virtual machine reads it: a 256-byte header, the
// linked image, the signature again.
QByteArray JavaBinary(int totalSize)
{
    // The image is what remains after the 256-byte header and the 4-byte trailing signature; it is
    // clamped at zero. For example, 1000 bytes gives a 740-byte image.
    const int image = std::max(0, totalSize - 260);
    QByteArray b(256, '\0');
    std::memcpy(b.data(), "lpvy", 4);
    // Bytes 4 and 5 hold the header length 256, low byte first: 0x00, then 0x01.
    b[4] = char(256 & 0xFF);
    b[5] = char(256 >> 8);
    // Bytes 12 to 15 hold the image size, least significant byte first. For 740 (0x2E4) that is E4
    // 02 00 00.
    for (int i = 0; i < 4; ++i)
        b[12 + i] = char((uint32_t(image) >> (8 * i)) & 0xFF);
    b += PatternBytes(image, 3);
    b += "lpvy";
    // Trimming to totalSize matters for sizes under 260. A size of 0 builds 260 bytes and returns
    // an empty array, which the zero-size refusal case relies on.
    return b.left(totalSize);
}

class TestJavaApp : public IJavaAppProvider {
public:
    // The provider swaps itself in on construction and puts the previous one back on destruction.
    // Instances must therefore be destroyed in reverse order of creation, and must outlive any job
    // that reads them.
    explicit TestJavaApp(QByteArray binary) : binary_(std::move(binary)) { previous_ = SetJavaAppProvider(this); }
    ~TestJavaApp() override { SetJavaAppProvider(previous_); }
    bool HasJavaApp() const override { return true; }
    uint32_t GetJavaBinariesSize() const override { return uint32_t(binary_.size()) + 263; }
    uint32_t GetMainBinarySize() const override { return uint32_t(binary_.size()); }
    bool WriteMainBinary(std::span<uint8_t> destination) override
    {
        // The job's buffer has to be exactly GetMainBinarySize bytes; any other size makes the
        // write report failure.
        if (destination.size() != size_t(binary_.size()))
            return false;
        std::memcpy(destination.data(), binary_.constData(), destination.size());
        return true;
    }

private:
    QByteArray binary_;
    IJavaAppProvider *previous_ = nullptr;
};

// The rig runs a scripted controller on a manual link clock, with a session and a flash job over
// it. done records each OnJobDone as a (kind, ok) pair, in order.
struct JavaRig {
    ManualLinkTime clock;
    ScriptedController panel{&clock};
    AnsweringUserInteraction ui;
    TDevice device;
    TEEProm project{device, true};
    std::unique_ptr<TDeviceComm> session;
    std::unique_ptr<TFlashIO> jobs;
    std::vector<std::pair<int, bool>> done;

    explicit JavaRig(const QByteArray &id)
    {
        // Deleting the saved Config.ini means each rig starts without settings left by an earlier
        // one.
        QFile::remove(TMyRegistry::SettingsFolder() + "Config.ini");
        panel.controllerId = id;
        panel.firmwareVersion = "5.10";
        // With 512 here, the job sends its data in 512-byte blocks, as PagesBlocksAndPadding
        // checks.
        panel.flashWriteSize = 512;
        panel.Install();
        session = std::make_unique<TDeviceComm>(&project);
        session->SetReady(true);
        jobs = std::make_unique<TFlashIO>(*session, &project, QStringList());
        jobs->OnJobDone = [this](int kind, bool ok) { done.emplace_back(kind, ok); };
        session->EnumerateDevices(true);
        int model = 0;
        // The project model is taken from the controller id's family, so the project and the
        // scripted controller agree.
        TEEProm::GetFamilyFromName(id, model);
        device.SetProjectModel(model);
    }
    ~JavaRig()
    {
        // jobs holds a reference to *session, so it must go first. Drain then runs whatever the
        // teardown left pending.
        jobs.reset();
        session.reset();
        Drain();
    }
    // Returns true once OnJobDone has fired at least once, pumping the manual clock up to the
    // limit.
    bool Wait() { return PumpUntil(clock, [&] { return !done.empty(); }, 3600000); }
    QList<QByteArray> Sent(const QByteArray &prefix) const
    {
        QList<QByteArray> out;
        // The first byte of every recorded frame is dropped before matching, so prefixes start at
        // the command itself.
        for (const QByteArray &f : panel.Frames())
            if (f.mid(1).startsWith(prefix))
                out.append(f.mid(1));
        return out;
    }
};

} // namespace

TEST(JavaBinaryJob, PagesBlocksAndPadding)
{
    JavaRig r("QKT6390");
    const QByteArray binary = JavaBinary(1000);
    TestJavaApp app(binary);
    ASSERT_TRUE(r.session->WriteJavaBinary()) << r.ui.texts.join("|").toStdString();
    ASSERT_TRUE(r.Wait());
    EXPECT_EQ(r.done.back(), std::make_pair(int(fj_java_binary), true));
    const QList<QByteArray> pages = r.Sent("|p");
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0], QByteArray("|p\x80\x00", 4));
    const QList<QByteArray> writes = r.Sent("|W");
    // 1000 bytes in 512-byte blocks takes two writes. The second carries 488 data bytes and 24
    // zero bytes of padding, which is the 1024 - 1000 checked below.
    ASSERT_EQ(writes.size(), 2);
    QByteArray sent;
    for (const QByteArray &w : writes) {
        // Bytes 4 and 5 of each write give its block length, high byte first.
        EXPECT_EQ((uint8_t(w[4]) << 8) | uint8_t(w[5]), 512);
        sent += w.mid(6, 512);
    }
    EXPECT_EQ(writes[1].mid(2, 2), QByteArray("\x02\x00", 2)); // offset 512 in the page
    EXPECT_EQ(sent.left(1000), binary);
    EXPECT_EQ(sent.mid(1000), QByteArray(24, '\0'));
    ASSERT_FALSE(r.ui.texts.isEmpty());
    EXPECT_EQ(r.ui.texts.last(),
              "Java Binary successfully written\fJava Binary has been successfully written to the Vyla panel's SDRAM.");
    EXPECT_EQ(r.ui.keys.last(), "JavaBinaryWritten");
}

TEST(JavaBinaryJob, ChecksumErrorsThreeTimesPerJob)
{
    // Three checksum errors are recovered within the job, while a fourth fails it. Either way the
    // page is selected 1 + 3 = 4 times.
    for (int errors : {3, 4}) {
        SCOPED_TRACE(errors);
        JavaRig r("QKT6390");
        TestJavaApp app(JavaBinary(3000));
        r.panel.InjectFaultFor("|W", Fault::ChecksumError, errors);
        ASSERT_TRUE(r.session->WriteJavaBinary());
        ASSERT_TRUE(r.Wait());
        EXPECT_EQ(r.done.back().second, errors == 3);
        if (errors == 4) {
            EXPECT_EQ(r.ui.texts.last(), "Error encountered\fFailed to write java binary to SDRAM.");
        }
        // A retry selects its page again.
        EXPECT_EQ(r.Sent("|p").size(), 1 + std::min(errors, 3));
    }
}

TEST(JavaBinaryJob, RefusedBeforeAnythingIsSent)
{
    struct Case {
        const char *id;
        int size;
        const char *text;
    } cases[] = {
        {"QKT6380", 1000, "Unable to write Java Binary\fActive Vyla controller doesn't support Java."},
        {"QKT6390", 0x80001, "Unable to write Java Binary\fThe Java binary is larger than the Java area of the Vyla "
                             "controller."},
        {"QKT6390", 0, "Error writing java binary!\fTFlashIO-&gt;CreateJavaBinaryData() - Java binary data could not "
                       "be created"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        JavaRig r(c.id);
        TestJavaApp app(JavaBinary(c.size));
        EXPECT_FALSE(r.session->WriteJavaBinary());
        ASSERT_FALSE(r.ui.texts.isEmpty());
        EXPECT_EQ(r.ui.texts.last(), c.text);
        // Every refusal comes before any page select or block write, and no job completion is
        // reported.
        EXPECT_TRUE(r.Sent("|p").isEmpty());
        EXPECT_TRUE(r.Sent("|W").isEmpty());
        EXPECT_TRUE(r.done.empty());
    }
}

TEST_F(SimulatorJava, BinaryLandsInTheJavaArea)
{
    StartSimulator();
    if (HasFatalFailure())
        return;
    const QByteArray binary = JavaBinary(5000);
    TestJavaApp app(binary);

    // A Java IDE that keeps its program running refuses: nothing changes.
    int asked = 0;
    TJavaLinkHooks hooks;
    // The hook counts each request and refuses it, so the write must stop with SDRAM unchanged.
    hooks.stopVMForDeviceAccess = [&] {
        ++asked;
        return false;
    };
    SetJavaLinkHooks(hooks);
    // The bytes at SDRAM offset 0x700000 are copied before the refused write, to compare
    // afterwards.
    const QByteArray before(reinterpret_cast<const char *>(simulator->SdramView() + 0x700000), binary.size());
    EXPECT_FALSE(session.WriteJavaBinary());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(simulator->SdramView() + 0x700000), binary.size()), before);
    EXPECT_TRUE(done.empty());

    // The job itself (this plug-in's firmware has no Java commands yet, so
    // the session's Java check refuses before it).
    SetJavaLinkHooks(TJavaLinkHooks());
    // The job is called directly here, so its Java data is prepared first.
    jobs.PrepareJavaData();
    ASSERT_TRUE(jobs.WriteJavaBinary(0, true)) << ui.texts.join("|").toStdString();
    EXPECT_EQ(done, (std::vector<std::pair<int, bool>>{{fj_java_binary, true}}));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(simulator->SdramView() + 0x700000), binary.size()), binary);
    ASSERT_FALSE(ui.texts.isEmpty());
    EXPECT_EQ(ui.texts.last(),
              "Java Binary successfully written\fJava Binary has been successfully written to the simulator.");
    EXPECT_EQ(ui.keys.last(), "JavaWrittenToSimulator");
    // The firmware runs again and answers the Java check.
    cmd_result_t result = go_timeout;
    // The check is polled until the firmware answers; result stays go_timeout while no answer has
    // come.
    EXPECT_TRUE(PumpUntil([&] {
        session.Commands().CheckJavaBinary(0, result);
        return result == go_ack || result == go_nack;
    }));
}
