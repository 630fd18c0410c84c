// The firmware update procedure and its job against the scripted controller
// in its boot-loader flash mode: the checks before anything changes on the
// controller, the questions, the requests in order, the flash afterwards.
#include "device/jobs/FlashIO.h"

#include "device/firmware/FirmwareFile.h"
#include "device/session/DeviceComm.h"
#include "device/session/SessionHooks.h"
#include "foundation/MyRegistry.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/device/FirmwareFiles.h"
#include "tests/device/ManualLinkTime.h"
#include "tests/device/ScriptedController.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

using namespace vylatest;

namespace {

// Test double for the transfer progress form: it records every caption and status text, and it
// tracks whether it is shown and whether cancel is enabled, so tests can check what the job
// reported. It never claims a job is running, and Reopen and SetCancelRequested do nothing.
struct CaptionProgress : TTransferProgress {
    QStringList captions, statuses;
    bool cancelEnabled = true;
    bool shown = false;
    bool IsJobRunning() const override { return false; }
    bool IsCancelEnabled() const override { return cancelEnabled; }
    void Hide() override { shown = false; }
    void Reopen() override {}
    void SetCancelRequested() override {}
    void Show(bool hidden) override { shown = !hidden; }
    bool HiddenByDefault() const override { return false; }
    bool IsShown() const override { return shown; }
    void SetCaption(const QString &text) override { captions.append(text); }
    void SetStatusText(const QString &text, bool) override { statuses.append(text); }
    void SetCancelEnabled(bool on) override { cancelEnabled = on; }
    // A negative percent hides the form, and any other value leaves it as it is, so `shown`
    // records whether the job closed the form at its end.
    void SetTotalPercent(int percent) override
    {
        if (percent < 0)
            shown = false;
    }
};

// One scripted controller that has a boot-loader flash map, with a session and the transfer jobs
// on top of it; each finished job appends its kind and result to `done`.
struct Rig {
    ManualLinkTime clock;
    ScriptedController panel{&clock};
    AnsweringUserInteraction ui;
    CaptionProgress progress;
    // The form that was installed before the rig's own form, put back by the destructor; it stays
    // null when `withForm` is false.
    TTransferProgress *previousProgress = nullptr;
    TDevice device;
    TEEProm project{device, true};
    std::unique_ptr<TDeviceComm> session;
    std::unique_ptr<TFlashIO> jobs;
    std::vector<std::pair<int, bool>> done;
    // Counts calls of the session's OnBootLoaderUpdated hook; the boot-loader test expects exactly
    // one.
    int bootLoaderUpdated = 0;
    QString folder;
    uint32_t base = 0;

    // base: the flash address of the flash model's first byte.
    Rig(const QByteArray &id, const QByteArray &firmware, const QByteArray &hardware, uint32_t flashBase,
        uint32_t flashSize, bool withForm = true)
        : base(flashBase)
    {
        // The static counter gives each rig in the process its own scratch folder, for example
        // fwjob1, then fwjob2, so a file written for one case is never read by the next.
        static int n = 0;
        folder = MakeScratchDir(QStringLiteral("fwjob%1").arg(++n));
        // Each rig starts without a settings file from an earlier rig, so no stored setting
        // changes the questions or the messages.
        QFile::remove(TMyRegistry::SettingsFolder() + "Config.ini");
        panel.controllerId = id;
        panel.firmwareVersion = firmware;
        panel.hardwareRelease = hardware;
        // Writes of 1024 bytes are what the block sizes in ApplicationPartWritesTheCheckedBytes
        // expect (1024, 1024, 1008).
        panel.flashWriteSize = 1024;
        // While in the boot loader the controller reports firmware 0.0, and after the reboot it
        // reports 2.37; CutLinkLeavesTheBootLoaderForASecondTry and
        // ApplicationPartWritesTheCheckedBytes read these back.
        panel.bootLoaderFirmware = "0.0";
        panel.firmwareAfterUpdate = "2.37";
        // Cells start at 0x00, not 0xFF, so any cell the update did not erase stays
        // distinguishable from an erased one.
        panel.EnableFlash(flashSize, 0x00);
        int model = 0;
        // The boot map is chosen from the family and model taken from the id, together with the
        // packed hardware release, and it is placed at `flashBase`.
        const int family = TEEProm::GetFamilyFromName(id, model);
        panel.EnableBootLoaderFlash(BootMap(family, model, PackHardwareRelease(hardware.constData())), flashBase);
        panel.Install();
        // Without a form, the job reports success through a message box instead, which
        // ApplicationPartWritesTheCheckedBytes checks.
        if (withForm)
            previousProgress = SetTransferProgress(&progress);
        session = std::make_unique<TDeviceComm>(&project);
        session->SetReady(true);
        session->OnBootLoaderUpdated = [this] { ++bootLoaderUpdated; };
        jobs = std::make_unique<TFlashIO>(*session, &project, QStringList());
        jobs->OnJobDone = [this](int kind, bool ok) { done.emplace_back(kind, ok); };
        // Devices are enumerated only after the jobs exist and their done-hook is set.
        session->EnumerateDevices(true);
    }
    // The jobs are torn down before the session they were built on (TFlashIO took `*session`), and
    // only then are pending events drained.
    ~Rig()
    {
        jobs.reset();
        session.reset();
        Drain();
        // The form is restored only if this rig installed one. With `withForm` true and no earlier
        // form, the current form is `&progress`, so it is reset to null; with `withForm` false
        // nothing is touched.
        if (previousProgress || GetTransferProgress() == &progress)
            SetTransferProgress(previousProgress);
    }
    // Builds a firmware file from `spec` and writes it into this rig's folder, returning its path.
    QString File(const FirmwareSpec &spec, const QString &name = QStringLiteral("fw.vylp-bin"))
    {
        return WriteFile(folder, name, BuildFirmwareFile(spec));
    }
    // Pumps the manual clock until `count` jobs have finished; it returns false if the limit
    // passes first. Callers pass the total count so far, for example 2 for the second job of a
    // rig.
    bool Wait(size_t count = 1) { return PumpUntil(clock, [&] { return done.size() >= count; }, 36000000); }
    // Frames begin with one introducer byte, which `mid(1)` skips, so prefixes here are written
    // without it.
    int Count(const QByteArray &prefix) const
    {
        int count = 0;
        for (const QByteArray &f : panel.Frames())
            count += f.mid(1).startsWith(prefix) ? 1 : 0;
        return count;
    }
    // Requests that change the controller's state: none before every check passed.
    int Changing() const
    {
        int count = 0;
        // `|P`, `|e` and `|L` are not in this list, so they may be sent before the checks without
        // counting as changes.
        for (const char *p : {"|#", "|T", "|C", "|I", "|E", "|W"})
            count += Count(p);
        return count;
    }
    // Addresses are flash addresses; subtracting `base` gives the index into the copy. `address`
    // must be at least `base`, and `address - base + n` must lie within the flash size.
    QByteArray FlashAt(uint32_t address, int n) const
    {
        const std::vector<uint8_t> flash = panel.FlashCopy();
        return QByteArray(reinterpret_cast<const char *>(flash.data() + (address - base)), n);
    }
    // The letters of each frame after the introducer, flash requests only.
    QList<QByteArray> FlashRequests() const
    {
        QList<QByteArray> out;
        for (const QByteArray &f : panel.Frames()) {
            const QByteArray body = f.mid(1);
            // For `|T` and `|P` the letter or byte after the command is kept as well, which is why
            // the expected list holds entries such as "|TB" and "|P\x09".
            for (const char *p : {"|#", "|T", "|C", "|I", "|P", "|E", "|e", "|W", "|L"})
                if (body.startsWith(p))
                    out.append(body.left(2) + (body.startsWith("|T") || body.startsWith("|P") ? body.mid(2, 1) : ""));
            // A frame whose whole body is `#` is recorded alone; a body that only starts with `#`
            // is not.
            if (body == "#")
                out.append("#");
        }
        return out;
    }
};

// A family-3 image of `bytes` pattern bytes aimed at `target`, built for chip QKT6380 unless
// another chip is given.
FirmwareSpec App(uint32_t target, int bytes, const QByteArray &chip = "QKT6380")
{
    FirmwareSpec s;
    s.family = 3;
    s.chip = chip;
    s.target = target;
    s.data = PatternBytes(bytes);
    return s;
}

} // namespace

// Each case pairs the controller's hardware release with the file's version and allowed range. An
// empty release passes, and a range of 0x00..0x00 passes as well. With file version 1.00 and range
// 0x10..0x25, the refusal still names 1.9 as the upper end, while version 2.37 with the same range
// passes.
TEST(FirmwareUpdate, HardwareReleaseRange)
{
    struct Case {
        const char *hardware;
        const char *version;
        uint8_t low, high;
        const char *refusal; // empty: passes
    } cases[] = {
        {"2.1", "2.37", 0x10, 0x19, "has hardware release 2.1,\nbut the firmware file is restricted for hardware \n"
                                    "releases between 1.0 and 1.9"},
        {"", "2.37", 0x10, 0x19, ""},
        {"1.5", "2.37", 0x00, 0x00, ""},
        {"2.1", "1.00", 0x10, 0x25, "releases between 1.0 and 1.9"},
        {"2.1", "2.37", 0x10, 0x25, ""},
        {"1.5", "2.37", 0x16, 0x25, "releases between 1.6 and 2.5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hardware + std::string(" ") + c.version);
        Rig r("QKT6380", "2.21", c.hardware, 0, 0x80000);
        FirmwareSpec s = App(0x10000, 256);
        s.version = c.version;
        s.lowestRelease = c.low;
        s.highestRelease = c.high;
        const bool started = r.session->UpdateFirmware(r.File(s));
        // A refusal shows exactly one message and sends no request that changes the controller.
        if (*c.refusal) {
            EXPECT_FALSE(started);
            ASSERT_EQ(r.ui.texts.size(), 1);
            EXPECT_TRUE(r.ui.texts[0].startsWith("Unable to use firmware file\fThe target Vyla controller"));
            // Only the end of the message is compared, because the part between the fixed opening
            // and the refusal names the controller.
            EXPECT_TRUE(r.ui.texts[0].endsWith(c.refusal)) << r.ui.texts[0].toStdString();
            EXPECT_EQ(r.Changing(), 0);
        } else {
            EXPECT_TRUE(started) << r.ui.texts.join("|").toStdString();
            ASSERT_TRUE(r.Wait());
            EXPECT_EQ(r.done.back(), std::make_pair(int(fj_app_firmware), true));
        }
    }
}

// Each case is refused with exactly one message, sends no state-changing request, and starts no
// job.
TEST(FirmwareUpdate, RejectedFilesChipsAndAddressesSendNothing)
{
    FirmwareSpec damaged = App(0x10000, 256);
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *text;
    } cases[] = {
        {"chip", BuildFirmwareFile(App(0x10000, 256, "QKT5260")), "is not destined to be used by the current chip."},
        {"address inside a block", BuildFirmwareFile(App(0x10100, 256)),
         "The firmware file's target address 0x00010100 does not fit the connected Vyla controller."},
        {"address past the map", BuildFirmwareFile(App(0x5000000, 256)),
         "The firmware file's target address 0x05000000 does not fit the connected Vyla controller."},
        {"damaged", BuildFirmwareFile(damaged).replace(200, 1, "\x01"), "(checksum error)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r("QKT6380", "2.21", "1.5", 0, 0x80000);
        EXPECT_FALSE(r.session->UpdateFirmware(WriteFile(r.folder, "x.vylp-bin", c.bytes)));
        ASSERT_EQ(r.ui.texts.size(), 1);
        EXPECT_TRUE(r.ui.texts[0].endsWith(c.text)) << r.ui.texts[0].toStdString();
        EXPECT_EQ(r.Changing(), 0);
        EXPECT_TRUE(r.done.empty());
    }

    // The end of the image past 2^32 on the map that runs up to it.
    Rig r("QKM7550", "2.21", "1.5", 0x60000000, 0x10000);
    FirmwareSpec s = App(0xFFFFF000, 0x2000, "QKM7550");
    s.family = 4;
    EXPECT_FALSE(r.session->UpdateFirmware(r.File(s)));
    ASSERT_EQ(r.ui.texts.size(), 1);
    EXPECT_TRUE(r.ui.texts[0].contains("0xFFFFF000 does not fit")) << r.ui.texts[0].toStdString();
    EXPECT_EQ(r.Changing(), 0);
}

// A boot-loader part (`dataId` 1) asks twice. IDNO to the first question stops at once, IDYES then
// IDCANCEL stops at the second, and only IDYES then IDOK starts the job.
TEST(FirmwareUpdate, BootLoaderPartAsksTwice)
{
    struct Case {
        std::deque<int> answers;
        bool started;
    } cases[] = {
        {{IDNO}, false},
        {{IDYES, IDCANCEL}, false},
        {{IDYES, IDOK}, true},
    };
    for (const Case &c : cases) {
        Rig r("QKM7550", "2.21", "1.5", 0x60000000, 0x10000);
        FirmwareSpec s = App(0x60000000, 3000, "QKM7550");
        s.family = 4;
        s.dataId = 1;
        r.ui.answers = c.answers;
        // Any question beyond the scripted answers is answered IDOK.
        r.ui.defaultAnswer = IDOK;
        EXPECT_EQ(r.session->UpdateFirmware(r.File(s)), c.started);
        ASSERT_GE(r.ui.texts.size(), 1);
        EXPECT_TRUE(r.ui.texts[0].startsWith("WARNING!\fUpdating the boot loader firmware"));
        if (!c.started) {
            EXPECT_EQ(r.Changing(), 0);
            // When the job did not start, one message was shown per answer used, so no question
            // was asked after the refusal.
            EXPECT_EQ(int(r.ui.texts.size()), int(c.answers.size()));
            continue;
        }
        EXPECT_TRUE(r.ui.texts[1].startsWith("DO NOT TURN OFF NOW!"));
        ASSERT_TRUE(r.Wait());
        EXPECT_EQ(r.done.back(), std::make_pair(int(fj_boot_firmware), true));
        // The boot-loader job uses its own caption, fires the boot-loader hook once, and places
        // the image at the flash base 0x60000000.
        EXPECT_EQ(r.progress.captions, QStringList{"Updating Bootloader Firmware"});
        EXPECT_EQ(r.bootLoaderUpdated, 1);
        EXPECT_EQ(r.FlashAt(0x60000000, 3000), s.data);
    }
}

TEST(FirmwareUpdate, ApplicationPartWritesTheCheckedBytes)
{
    for (bool withForm : {true, false}) {
        SCOPED_TRACE(withForm);
        Rig r("QKT6380", "2.21", "1.5", 0, 0x80000, withForm);
        // Two blocks of 1024 and a last one of 1000 bytes in block 9 of map C.
        const FirmwareSpec s = App(0x10000, 3048);
        const QString path = r.File(s);
        ASSERT_TRUE(r.session->UpdateFirmware(path));
        // Nothing was asked for an application part.
        EXPECT_TRUE(r.ui.texts.isEmpty()) << r.ui.texts.join("|").toStdString();
        // The file changes on disk once the job runs: the job writes what was checked.
        QFile::resize(path, 100);
        ASSERT_TRUE(r.Wait());
        EXPECT_EQ(r.done.back(), std::make_pair(int(fj_app_firmware), true));
        // The expected sequence runs: checks and preparation, one erase of block 9 (`|P\x09`), the
        // erase request, three writes, `|L`, then the reboot `#`.
        const QList<QByteArray> expected = {"|#", "|TB", "|C", "|I", "|TB", "|P\x09", "|E", "|W", "|W", "|W", "|L", "#"};
        EXPECT_EQ(r.FlashRequests(), expected);
        QList<int> sizes;
        for (const QByteArray &f : r.panel.Frames())
            if (f.mid(1).startsWith("|W"))
                sizes.append((uint8_t(f[5]) << 8) | uint8_t(f[6]));
        // The 1000 bytes of the last block go out as 1008, and the 8 bytes of padding stay 0xFF,
        // as the next check shows.
        EXPECT_EQ(sizes, (QList<int>{1024, 1024, 1008}));
        EXPECT_EQ(r.FlashAt(0x10000, 3048), s.data);
        EXPECT_EQ(r.FlashAt(0x10000 + 3048, 8), QByteArray(8, '\xFF')); // the padding leaves erased cells
        EXPECT_EQ(r.panel.BootErases(), QStringList{"1/9/0"});
        // The "Rebooting device..." status is only checked when a form is installed.
        EXPECT_TRUE(r.progress.statuses.contains("Rebooting device...") || !withForm);
        if (withForm) {
            EXPECT_EQ(r.progress.captions, QStringList{"Updating Application Firmware"});
            // The job disables cancel on the form while it writes.
            EXPECT_FALSE(r.progress.cancelEnabled);
            EXPECT_TRUE(r.ui.texts.isEmpty());
        } else {
            ASSERT_EQ(r.ui.texts.size(), 1);
            EXPECT_EQ(r.ui.texts[0], "Firmware successfully updated\fYour Vyla panel's firmware is now up-to-date.");
            EXPECT_EQ(r.ui.keys[0], "FirmwareUpdated");
        }
        // Back from the reboot running the new firmware.
        EXPECT_EQ(r.session->Commands().GetFirmwareVersion(), "2.37");
    }
}

TEST(FirmwareUpdate, FirstFamilyMapAndAlternativeErase)
{
    for (bool ctrl : {false, true}) {
        SCOPED_TRACE(ctrl);
        // Map B (release 3.1 and up): the entry at 0x8000 is written without an erase.
        Rig r("QKT4130", "2.21", "3.1", 0, 0x10000);
        // Cells the update does not erase must be blank already.
        r.panel.EnableFlash(0x10000, 0xFF);
        // Holding Ctrl selects the alternative erase: one alternative erase with Ctrl and none
        // without, while the single boot erase is the same in both runs.
        r.ui.modifiers = ctrl ? Qt::ControlModifier : Qt::NoModifier;
        FirmwareSpec s;
        s.family = 1;
        s.headerSize = 17;
        s.target = 0x4000;
        s.lowestRelease = 0x10;
        s.highestRelease = 0x39;
        s.data = PatternBytes(0x5000);
        ASSERT_TRUE(r.session->UpdateFirmware(r.File(s)));
        ASSERT_TRUE(r.Wait());
        EXPECT_EQ(r.done.back(), std::make_pair(int(fj_app_firmware), true)) << r.ui.texts.join("|").toStdString();
        EXPECT_EQ(r.panel.BootErases(), (QStringList{"1/9/c000"}));
        EXPECT_EQ(r.panel.AlternativeErases(), ctrl ? 1 : 0);
        // This family's update sends no `|L` request.
        EXPECT_EQ(r.Count("|L"), 0);
        EXPECT_EQ(r.FlashAt(0x4000, 0x5000), s.data);
    }
}

// Faults begin after the first write. Three checksum errors on a block are retried and the job
// succeeds; a fourth error fails the job with a message.
TEST(FirmwareUpdate, ChecksumErrorsAreRetriedThreeTimesPerBlock)
{
    for (int errors : {3, 4}) {
        SCOPED_TRACE(errors);
        Rig r("QKT6380", "2.21", "1.5", 0, 0x80000);
        r.panel.writeFaultsAfter = 1;
        r.panel.writeChecksumErrors = errors;
        const FirmwareSpec s = App(0x10000, 2048);
        ASSERT_TRUE(r.session->UpdateFirmware(r.File(s)));
        ASSERT_TRUE(r.Wait());
        if (errors == 3) {
            EXPECT_EQ(r.done.back(), std::make_pair(int(fj_app_firmware), true));
            EXPECT_EQ(r.FlashAt(0x10000, 2048), s.data);
        } else {
            EXPECT_EQ(r.done.back(), std::make_pair(int(fj_app_firmware), false));
            ASSERT_FALSE(r.ui.texts.isEmpty());
            EXPECT_EQ(r.ui.texts.last(), "Error on programming firmware\fFailed to write data to flash memory.");
        }
    }
}

TEST(FirmwareUpdate, CutLinkLeavesTheBootLoaderForASecondTry)
{
    Rig r("QKT6380", "2.21", "1.5", 0, 0x80000);
    // The link is cut after five boot-loader writes, so the 8 KiB image at 0x8000 is left
    // incomplete.
    r.panel.cutLinkAfterBootWrites = 5;
    const FirmwareSpec s = App(0x8000, 8 * 1024);
    const QString path = r.File(s);
    ASSERT_TRUE(r.session->UpdateFirmware(path));
    ASSERT_TRUE(r.Wait());
    EXPECT_EQ(r.done.back(), std::make_pair(int(fj_app_firmware), false));
    ASSERT_FALSE(r.ui.texts.isEmpty());
    EXPECT_TRUE(r.ui.texts.last().startsWith("Error on programming firmware\f")) << r.ui.texts.last().toStdString();
    EXPECT_NE(r.FlashAt(0x8000, 8 * 1024), s.data);

    // Still in the boot loader: the second try goes straight on.
    r.panel.cutLinkAfterBootWrites = 0;
    r.ui.texts.clear();
    r.panel.ClearLog();
    // A version of 0.0 shows the controller stayed in its boot loader after the failed try.
    EXPECT_EQ(r.session->Commands().GetFirmwareVersion(), "0.0");
    ASSERT_TRUE(r.session->UpdateFirmware(path)) << r.ui.texts.join("|").toStdString();
    // The first job is still in `done`, so the wait is for two entries.
    ASSERT_TRUE(r.Wait(2));
    EXPECT_EQ(r.done.back(), std::make_pair(int(fj_app_firmware), true)) << r.ui.texts.join("|").toStdString();
    // No `|#` is sent on the second try, because the controller is already in its boot loader.
    EXPECT_EQ(r.Count("|#"), 0); // the boot loader answered at once
    EXPECT_EQ(r.FlashAt(0x8000, 8 * 1024), s.data);
}
