// Graphics on the panel's SD card: the card files a write leaves, the
// up-to-date check, folders, start and write failures, the progress
// arithmetic, and reading the files back with hostile contents.
#include "device/jobs/FlashIO.h"

#include "command_editor/codec/InterpretCommand.h"

#include "device/session/DeviceComm.h"
#include "device/session/SessionHooks.h"
#include "foundation/FileNames.h"
#include "foundation/MyRegistry.h"
#include "graphics/files/ImageFileReader.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "tests/device/ManualLinkTime.h"
#include "tests/device/ScriptedController.h"
#include "tests/device/ScriptedSdCard.h"
#include "tests/device/serial/PtyLine.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

using namespace vylatest;

namespace {

// Records what the jobs show on the two-bar form.
struct RecordingProgress : TTransferProgress {
    // Left false and never set by any shown test, so the jobs always see the form as idle.
    bool running = false;
    // Prepare clears this flag at the start of each job, and SetCancelRequested sets it. A test
    // may also set it directly, as the cancel case does from the card's request hook. It is atomic
    // so that writes and reads from different threads cannot tear.
    std::atomic<bool> cancel{false};
    QStringList fileCaptions, totalCaptions, notes;
    std::vector<int> totalPercents, filePercents;
    std::vector<std::pair<uint64_t, uint64_t>> bytes;
    std::function<void()> onFilePercent;
    bool IsJobRunning() const override { return running; }
    // Cancel always reports as enabled, so a job's cancel check is never skipped on that account.
    bool IsCancelEnabled() const override { return true; }
    void Hide() override {}
    void Reopen() override {}
    void SetCancelRequested() override { cancel = true; }
    void Prepare(bool) override { cancel = false; }
    bool CancelRequested() const override { return cancel; }
    void SetTotalPercent(int p) override { totalPercents.push_back(p); }
    // Each file percent is logged first and then handed to onFilePercent. This lets a test act at
    // an exact point in a file's progress.
    void SetFilePercent(int p) override
    {
        filePercents.push_back(p);
        if (onFilePercent)
            onFilePercent();
    }
    // Each call adds a (done, total) pair, so the whole byte count history can be checked
    // afterwards.
    void SetBytes(uint64_t done, uint64_t total) override { bytes.emplace_back(done, total); }
    void SetFileCaption(const QString &t) override { fileCaptions.append(t); }
    void SetTotalCaption(const QString &t) override { totalCaptions.append(t); }
    void SetNote(const QString &t) override { notes.append(t); }
};

// One panel with an SD card, a project with three graphics that are set to go to the card under
// gfx/sub, and the session and jobs wired to them. Each test builds its own rig.
struct SdRig {
    ManualLinkTime clock;
    ScriptedController panel{&clock};
    AnsweringUserInteraction ui;
    TDevice device;
    TEEProm project{device, true};
    std::unique_ptr<TDeviceComm> session;
    std::unique_ptr<TFlashIO> jobs;
    // The same card object is installed on the panel below. Files and folders the test plants here
    // are what the panel reports, and the card's log records each card request.
    std::shared_ptr<ScriptedSdCard> card = std::make_shared<ScriptedSdCard>();
    RecordingProgress progress;
    std::vector<std::pair<int, bool>> done;
    // Counts OnTransferFinished calls. This is separate from done, which records each job's kind
    // and result.
    int finished = 0;

    SdRig()
    {
        // Removing both settings files means remembered answers or stored values from an earlier
        // run cannot change which questions come up.
        QFile::remove(TMyRegistry::SettingsFolder() + "Config.ini");
        QFile::remove(TMyRegistry::SettingsFolder() + "Messages.ini");
        panel.controllerId = "QKT6380";
        panel.firmwareVersion = "2.10";
        panel.EnableFlash(0x200000);
        // Flash data goes in 512-byte writes. The card files' data blocks seen in the log also go
        // in blocks of 512.
        panel.flashWriteSize = 512;
        panel.sdCard = card;
        panel.Install();
        // The progress form is a process-wide setting. The destructor puts it back to nullptr, so
        // a rig must be gone before the next one installs its own.
        SetTransferProgress(&progress);
        session = std::make_unique<TDeviceComm>(&project);
        session->SetReady(true);
        session->OnTransferFinished = [this] { ++finished; };
        // A fixed wall clock makes the clock-setting requests at the start of each card log the
        // same on every run, so they can be compared literally.
        session->Commands().SetWallClock([] { return QDateTime(QDate(2025, 3, 2), QTime(10, 20, 30)); });
        jobs = std::make_unique<TFlashIO>(*session, &project, QStringList());
        jobs->OnJobDone = [this](int kind, bool ok) { done.emplace_back(kind, ok); };
        session->EnumerateDevices(true);
        device.SetProjectModel(38);
        // Three graphics, one per colour mode 0, 1 and 2. This gives one monochrome, one animated
        // and one colour file on the card.
        project.graphics.push_back(imagetest::MakeGraphic("mono", 0, 10, 3));
        project.graphics.push_back(imagetest::MakeGraphic("anim", 1, 12, 5, 3, 1, 7));
        project.graphics.push_back(imagetest::MakeGraphic("colour", 2, 6, 4, 1, 1, 9));
        project.GraphicCount = 3;
        project.macros.push_back(imagetest::MakeItem("start", "", {'\'', 0}));
        project.MacroCount = 1;
        project.setup.set_sd_card_graphics(1);
        // A nested path that does not exist yet on a fresh card. Each write therefore has to
        // create gfx before gfx/sub.
        project.setup.set_sd_card_path("gfx/sub");
    }
    ~SdRig()
    {
        // The jobs hold a reference to the session they were built with, so they are destroyed
        // first. Drain then runs whatever was still queued.
        jobs.reset();
        session.reset();
        SetTransferProgress(nullptr);
        Drain();
    }
    // done only grows, so after a second write a test waits for 2 entries, not 1.
    bool Wait(size_t n = 1) { return PumpUntil(clock, [&] { return done.size() >= n; }, 36000000); }
    // The boxes, without the flash write's success hint.
    QStringList Boxes() const
    {
        QStringList list;
        for (const QString &t : ui.texts)
            if (!t.startsWith("Project successfully written"))
                list.append(t);
        return list;
    }
    // For example, Path(1) is gfx/sub/IMG00001.VYI. The index is zero-padded to five digits.
    static QByteArray Path(int i) { return QString::asprintf("gfx/sub/IMG%05d.VYI", i).toLatin1(); }
};

TEST(SdGraphics, WriteLeavesCurrentCardFilesThenWritesTheFlash)
{
    SdRig r;
    ASSERT_TRUE(r.session->WriteProject(false, false));
    ASSERT_TRUE(r.Wait());
    EXPECT_EQ(r.done, (std::vector<std::pair<int, bool>>{{fj_project, true}}));
    EXPECT_EQ(r.finished, 1);
    ASSERT_EQ(r.Boxes().size(), 1) << r.ui.texts.join("|").toStdString();
    // The card starts empty, so the folder question is the one box. It is not counted as an error,
    // since the write still finishes.
    EXPECT_EQ(r.Boxes()[0], "Destination directory on the SD card does not exist\fThe specified path 'gfx/sub' does "
                             "not exist.\n\nCreate it now ?");

    const QList<QByteArray> log = r.card->Log();
    // The clock before the card's size.
    ASSERT_GE(log.size(), 3);
    // The two clock requests come before the S? size query. The test checks them as exact strings.
    EXPECT_EQ(log.mid(0, 3), QList<QByteArray>({"ID 19030200", "IT 0a141e", "S?"}));
    // Folders are made from the top down. gfx must exist before gfx/sub can be created.
    EXPECT_LT(log.indexOf("SM gfx"), log.indexOf("SM gfx/sub"));
    EXPECT_GE(log.indexOf("SM gfx"), 0);
    // A new file: the read open fails, then ?E, SC, the write open, the
    // header, the name, the data in blocks of 512, the trailer, SC.
    const qsizetype first = log.indexOf("SO R " + SdRig::Path(0));
    ASSERT_GE(first, 0);
    // The seventh entry is the first data block. Its size depends on the graphic, so it is taken
    // from the log itself and only its position is checked. 112 and 13 are the header and the
    // name.
    EXPECT_EQ(log.mid(first, 7), QList<QByteArray>({"SO R " + SdRig::Path(0), "?E", "SC", "SO W " + SdRig::Path(0),
                                                    "SXW 112", "SXW 13", log[first + 6]}));

    QTemporaryDir dir;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QByteArray file = r.card->File(SdRig::Path(i));
        image_file_header_t header;
        ASSERT_GE(file.size(), 129);
        // The first 112 bytes are the header. The 13-byte name follows, so data starts at 112 + 13
        // = 125. The 4-byte "vylp" trailer makes the file 125 + data + 4 = data_size + 129.
        std::memcpy(header.bytes.data(), file.constData(), 112);
        EXPECT_EQ(uint64_t(file.size()), header.data_size() + 129);
        EXPECT_EQ(header.data_offset(), 125u);
        EXPECT_EQ(file.mid(112, 13), QString::asprintf("IMG%05d.VYI", i).toLatin1() + '\0');
        EXPECT_TRUE(file.endsWith("vylp"));
        const QByteArray digest =
            QCryptographicHash::hash(file.mid(125, qsizetype(header.data_size())), QCryptographicHash::Md5);
        // Header bytes 26 to 41 hold the MD5 of exactly the data region between byte 125 and the
        // trailer.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(header.bytes.data() + 26), 16), digest);
        // The file loads as the graphic it came from.
        const QString copy = dir.filePath(QString::asprintf("IMG%05d.VYI", i));
        QFile out(copy);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();
        graphic_qkt52xx_t loaded;
        ASSERT_TRUE(LoadImageFile(r.project, copy, loaded));
        // The pictures, frames and palettes are the original's (addresses
        // in the entry belong to the image they are stored in).
        const graphic_qkt52xx_t &original = r.project.graphics[size_t(i)];
        EXPECT_EQ(loaded.entry.width(), original.entry.width());
        EXPECT_EQ(loaded.entry.height(), original.entry.height());
        EXPECT_EQ(loaded.entry.colour_mode(), original.entry.colour_mode());
        auto bitmaps = original.bitmaps;
        // For the 10×3 monochrome graphic, the mask is (1 << 3) - 1 = 7. Only the low three bits
        // of each byte are picture, and only those survive the round trip.
        if (original.entry.colour_mode() == 0) // rows below the height are no picture
            for (auto &bitmap : bitmaps)
                for (auto &b : bitmap)
                    b &= uint8_t((1u << original.entry.height()) - 1);
        EXPECT_EQ(loaded.bitmaps, bitmaps);
        EXPECT_EQ(loaded.palettes, original.palettes);
        EXPECT_EQ(loaded.frames.size(), original.frames.size());
    }
    // The whole list counted, up to 100 %.
    EXPECT_TRUE(std::find(r.progress.totalPercents.begin(), r.progress.totalPercents.end(), 100) !=
                r.progress.totalPercents.end());

    // Unchanged: only the check per file, the note, the whole size counted.
    r.card->ClearLog();
    r.progress.notes.clear();
    r.ui.texts.clear();
    ASSERT_TRUE(r.session->WriteProject(false, false));
    ASSERT_TRUE(r.Wait(2));
    EXPECT_EQ(r.done.back(), std::make_pair(int(fj_project), true));
    QList<QByteArray> checks;
    for (const QByteArray &entry : r.card->Log())
        if (!entry.startsWith("ID") && !entry.startsWith("IT") && entry != "S?" && !entry.startsWith("SG"))
            checks.append(entry.left(entry.startsWith("SS") ? 2 : entry.size()));
    QList<QByteArray> expected;
    for (int i = 0; i < 3; ++i)
        expected << "SO R " + SdRig::Path(i) << "SXR 112" << "SS" << "SXR 4" << "SC";
    EXPECT_EQ(checks, expected);
    EXPECT_TRUE(r.progress.notes.contains("No need to update"));
    EXPECT_TRUE(r.Boxes().isEmpty()) << r.ui.texts.join("|").toStdString();

    // One changed graphic: only its file is written again.
    r.project.graphics[1] = imagetest::MakeGraphic("anim", 1, 12, 5, 3, 1, 99);
    r.card->ClearLog();
    ASSERT_TRUE(r.session->WriteProject(false, false));
    ASSERT_TRUE(r.Wait(3));
    const QList<QByteArray> after = r.card->Log();
    EXPECT_FALSE(after.contains("SO W " + SdRig::Path(0)));
    EXPECT_TRUE(after.contains("SO W " + SdRig::Path(1)));
    EXPECT_FALSE(after.contains("SO W " + SdRig::Path(2)));
}

TEST(SdGraphics, FoldersAndStartFailures)
{
    struct Case {
        const char *name;
        std::function<void(SdRig &)> arrange;
        const char *text; // the one box
        bool folderMade;
    };
    const Case cases[] = {
        {"a file where the folder goes", [](SdRig &r) { r.card->PutFile("gfx", "x"); },
         "Unable to create directory\f'gfx' is an existing file.\n\n'gfx/sub' cannot be created.", false},
        {"refused SM",
         [](SdRig &r) {
             // The card refuses every SM request, so gfx cannot be made and gfx/sub is never
             // tried.
             r.card->refuse = "SM";
         },
         "Unable to create directory\fDirectory 'gfx' cannot be created.", false},
        {"no card", [](SdRig &r) { r.card->present = false; },
         "Unable to store graphics to SD card\fPlease insert a formatted SD card into the Vyla panel first.", false},
        {"unanswered clock", [](SdRig &r) { r.card->clockSilent = true; },
         "Communication error\fUnable to set date/time on the Vyla panel.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SdRig r;
        c.arrange(r);
        // IDOK answers the create-folder question. The start failures then happen after the user
        // has agreed.
        r.ui.answers = {IDOK};
        EXPECT_FALSE(r.session->WriteProject(false, false));
        Drain();
        ASSERT_FALSE(r.ui.texts.isEmpty());
        EXPECT_EQ(r.ui.texts.last(), c.text);
        // Each start failure must stop before the flash write. It must also not leave gfx/sub
        // behind.
        EXPECT_EQ(r.panel.FlashWrites(), 0);
        EXPECT_FALSE(r.card->HasFolder("gfx/sub"));
    }
    {
        SCOPED_TRACE("a backslash parts the folders as a slash does; they are made top down");
        SdRig r;
        // The backslash is escaped in C++, so the path is gfx, a backslash, then sub.
        r.project.setup.set_sd_card_path("gfx\\sub");
        r.ui.answers = {IDOK};
        // Only waited on when the write started, so a start failure surfaces through the checks
        // below rather than through a hang.
        if (r.session->WriteProject(false, false))
            r.Wait();
        const QList<QByteArray> log = r.card->Log();
        EXPECT_GE(log.indexOf("SM gfx"), 0);
        EXPECT_LT(log.indexOf("SM gfx"), log.indexOf("SM gfx/sub"));
        EXPECT_FALSE(log.contains("SM gfx\\sub"));
        EXPECT_TRUE(r.card->HasFolder("gfx/sub"));
    }
    {
        SCOPED_TRACE("cancel on the question");
        SdRig r;
        // Cancel on the folder question creates nothing, not even the top folder, and skips the
        // flash write.
        r.ui.answers = {IDCANCEL};
        EXPECT_FALSE(r.session->WriteProject(false, false));
        EXPECT_FALSE(r.card->HasFolder("gfx"));
        EXPECT_EQ(r.panel.FlashWrites(), 0);
    }
    {
        SCOPED_TRACE("an existing folder asks nothing; an empty one is the root");
        SdRig r;
        r.project.setup.set_sd_card_path("");
        ASSERT_TRUE(r.session->WriteProject(false, false));
        ASSERT_TRUE(r.Wait());
        EXPECT_TRUE(r.Boxes().isEmpty()) << r.ui.texts.join("|").toStdString();
        // With an empty path, files go to the card's root under a leading slash.
        EXPECT_TRUE(r.card->HasFile("/IMG00000.VYI"));
    }
    {
        SCOPED_TRACE("no graphics: straight to the flash write");
        SdRig r;
        r.project.graphics.clear();
        r.project.GraphicCount = 0;
        ASSERT_TRUE(r.session->WriteProject(false, false));
        ASSERT_TRUE(r.Wait());
        EXPECT_EQ(r.done, (std::vector<std::pair<int, bool>>{{fj_project, true}}));
        // With no graphics the card is never even asked for its size.
        EXPECT_FALSE(r.card->Log().contains("S?"));
    }
}

TEST(SdGraphics, TheStartShowsTheHourglassAndGivesItBackOnEveryWay)
{
    // The card is asked under the hourglass (the folder question comes up
    // while it shows); the job's own progress takes over once it runs, and
    // every early end gives the cursor back.
    for (bool cardPresent : {true, false}) {
        SCOPED_TRACE(cardPresent ? "started" : "no card");
        SdRig r;
        r.card->present = cardPresent;
        // This is the compile-only road from the project-write tests. The image is prepared but
        // nothing is transferred, so the card job can be started by hand next.
        ASSERT_TRUE(r.session->WriteProject(true, false));
        ASSERT_FALSE(r.ui.waitCursor);
        const int shownBefore = r.ui.waitCursorShown;
        r.ui.answers = {IDOK};
        // The return value tells whether the job started. It is false when there is no card, and
        // then the cursor must still be back to normal.
        EXPECT_EQ(r.jobs->WriteSdGraphics(0, "gfx/sub"), cardPresent);
        EXPECT_GT(r.ui.waitCursorShown, shownBefore);
        EXPECT_FALSE(r.ui.waitCursor);
        if (cardPresent) {
            ASSERT_EQ(r.ui.texts.size(), 1);
            // The folder question is shown with the hourglass still on, because the card is asked
            // before the job's own progress takes over.
            EXPECT_TRUE(r.ui.waitCursorAtBox.value(0)) << r.ui.texts.join("|").toStdString();
            ASSERT_TRUE(r.Wait());
            EXPECT_FALSE(r.ui.waitCursor);
        }
    }
}

TEST(SdGraphics, WriteFailuresEndWithoutTheFlashWrite)
{
    struct Case {
        const char *name;
        QByteArray refuse;
        int after;
        const char *text;
    };
    const Case cases[] = {
        {"open for writing", "SO W", 0,
         "Error on transferring data to SD card\fUnable to open file 'gfx/sub/IMG00000.VYI'"},
        {"a block", "SXW", 2, "Error on transferring data to SD card\fUnable to write data to file "
                              "'gfx/sub/IMG00000.VYI'"},
        {"close", "SC", 1, "Error on transferring data to SD card\fUnable to close file 'gfx/sub/IMG00000.VYI'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SdRig r;
        r.card->PutFolder("gfx");
        r.card->PutFolder("gfx/sub");
        r.card->refuse = c.refuse;
        // For "a block", 2 lets the header and name writes through before a refusal. For "close",
        // 1 lets the close after the failed read open pass, so the write's close is the one
        // refused.
        r.card->refuseAfter = c.after;
        ASSERT_TRUE(r.session->WriteProject(false, false));
        ASSERT_TRUE(r.Wait());
        // The card job fails, so the flash job never runs. done holds only the SD entry and no
        // flash writes happen.
        EXPECT_EQ(r.done, (std::vector<std::pair<int, bool>>{{fj_sd_graphics, false}}));
        EXPECT_EQ(r.finished, 1);
        ASSERT_EQ(r.ui.texts.size(), 1);
        EXPECT_EQ(r.ui.texts[0], c.text);
        EXPECT_EQ(r.panel.FlashWrites(), 0);
        // A refused data block still leaves the file closed with SC as the last card request.
        if (c.refuse == "SXW") {
            EXPECT_EQ(r.card->Log().back(), "SC");
        }
    }
    {
        SCOPED_TRACE("cancel during the data");
        SdRig r;
        r.card->PutFolder("gfx");
        r.card->PutFolder("gfx/sub");
        // The job runs ahead of the form, so the cancel comes with the
        // second data block the card sees.
        int blocks = 0;
        r.card->onRequest = [&](const QByteArray &body) {
            if (body.startsWith("SXW") && ++blocks == 2)
                r.progress.cancel = true;
        };
        ASSERT_TRUE(r.session->WriteProject(false, false));
        ASSERT_TRUE(r.Wait());
        EXPECT_EQ(r.done, (std::vector<std::pair<int, bool>>{{fj_sd_graphics, false}}));
        // A user cancel ends the job without an error box, but the open file is still closed.
        EXPECT_TRUE(r.ui.texts.isEmpty()) << r.ui.texts.join("|").toStdString();
        EXPECT_EQ(r.card->Log().back(), "SC");
        EXPECT_EQ(r.panel.FlashWrites(), 0);
    }
}

// Pictures, palettes and frame counts of two graphic lists.
void ExpectSameGraphics(const std::vector<graphic_qkt52xx_t> &a, const std::vector<graphic_qkt52xx_t> &b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i].entry.width(), b[i].entry.width());
        EXPECT_EQ(a[i].entry.height(), b[i].entry.height());
        EXPECT_EQ(a[i].entry.colour_mode(), b[i].entry.colour_mode());
        EXPECT_EQ(a[i].palettes, b[i].palettes);
        EXPECT_EQ(a[i].frames.size(), b[i].frames.size());
        // For monochrome, only sizes, palettes and frame counts are compared, since the bitmaps
        // can differ below the height.
        if (a[i].entry.colour_mode() != 0) { // monochrome rows below the height differ
            EXPECT_EQ(a[i].bitmaps, b[i].bitmaps);
        }
    }
}

class SdReadBack : public ::testing::Test {
public:
    void SetUp() override
    {
        codec.InstallCommandTextCodec();
        // The old rig is destroyed before the new one is built. If the order were reversed, the
        // old destructor would set the global progress form to nullptr after the new rig had
        // installed its own. Each case in RefusedFilesKeepTheOpenProject calls SetUp again for a
        // fresh card.
        rig.reset();
        rig = std::make_unique<SdRig>();
        ASSERT_TRUE(rig->session->WriteProject(false, false));
        ASSERT_TRUE(rig->Wait());
        // These are the graphics as written to the card. Read-back results are compared against
        // them.
        written = rig->project.graphics;
        rig->ui.texts.clear();
        rig->done.clear();
        rig->finished = 0;
        // done, finished, the boxes and the card log are cleared. Only what the read-back does is
        // left to check.
        rig->card->ClearLog();
    }
    // Reads the graphics back from the card as the read-back chains it
    // (the image itself is taken as read); true when the job ended.
    bool ReadBack()
    {
        rig->jobs->ReadBack.interpret = [](uint32_t, bool) { return true; };
        // PrepareSdList builds the file list that ReadSdGraphics walks. Without it there is
        // nothing to read.
        rig->jobs->PrepareSdList(false);
        if (!rig->jobs->ReadSdGraphics("gfx/sub", false))
            return false;
        // Stops on either end: a finished transfer or a read-back job entry in done. This way a
        // failing read does not hang until the timeout.
        return PumpUntil(rig->clock, [&] {
            return rig->finished >= 1 || std::any_of(rig->done.begin(), rig->done.end(), [](auto d) {
                       return d.first == fj_read_sd_graphics;
                   });
        }, 3600000);
    }
    // A header of file 1 with the given data offset and size, in a file of
    // `size` bytes ending in `trailer`.
    void PlantFile1(uint32_t offset, uint32_t dataSize, int size, const QByteArray &trailer = "vylp")
    {
        QByteArray file = rig->card->File(SdRig::Path(1));
        file.resize(size);
        // The offset goes at byte 18 and the data size at byte 22 of the header. The trailer is
        // overwritten at size - 4.
        std::memcpy(file.data() + 18, &offset, 4); // little-endian fields
        std::memcpy(file.data() + 22, &dataSize, 4);
        file.replace(size - 4, 4, trailer);
        rig->card->PutFile(SdRig::Path(1), file);
    }
    TInterpretCommand codec; // the macros read back become texts
    std::unique_ptr<SdRig> rig;
    std::vector<graphic_qkt52xx_t> written;
};

TEST_F(SdReadBack, RoundTripPutsTheCardsGraphicsIntoTheProject)
{
    // Something else in the open project, to see the card's graphics arrive.
    rig->project.graphics[2] = imagetest::MakeGraphic("other", 2, 3, 3, 1, 1, 42);
    ASSERT_TRUE(ReadBack());
    EXPECT_TRUE(rig->ui.texts.isEmpty()) << rig->ui.texts.join("|").toStdString();
    ExpectSameGraphics(rig->project.graphics, written);
    const QList<QByteArray> log = rig->card->Log();
    // One SG per card file, so exactly 3 for the rig's three graphics.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const QByteArray &l) { return l.startsWith("SG "); }), 3);
    EXPECT_EQ(rig->done, (std::vector<std::pair<int, bool>>{{fj_read_sd_graphics, true}}));
    EXPECT_TRUE(rig->progress.notes.contains("Collecting file information..."));
}

TEST_F(SdReadBack, RefusedFilesKeepTheOpenProject)
{
    const QString caption = "Error on reading data from SD card\f";
    struct Case {
        const char *name;
        std::function<void(SdReadBack &)> arrange;
        QString text;
    };
    // One shared text for each case where the header's fields or the trailer do not fit the file.
    const QString invalid = caption + "File 'gfx/sub/IMG00001.VYI' contains invalid data.";
    const Case cases[] = {
        {"missing", [](SdReadBack &t) { t.rig->card->Remove(SdRig::Path(1)); },
         caption + "Unable to find file 'IMG00001.VYI' on the SD card."},
        {"a folder",
         [](SdReadBack &t) {
             t.rig->card->Remove(SdRig::Path(1));
             t.rig->card->PutFolder(SdRig::Path(1));
         },
         caption + "'gfx/sub/IMG00001.VYI' is not a graphic file but a directory."},
        {"183 bytes", [](SdReadBack &t) { t.PlantFile1(125, 50, 183); },
         caption + "Size of file 'gfx/sub/IMG00001.VYI'\nis too small to be a Vyla graphic file."},
        {"1228985 bytes", [](SdReadBack &t) { t.PlantFile1(125, 50, 1228985); },
         caption + "Size of file 'gfx/sub/IMG00001.VYI'\nis too large to be a Vyla graphic file."},
        {"huge data size", [](SdReadBack &t) { t.PlantFile1(125, 0xFFFFFFF0u, 300); }, invalid},
        {"offset near 4 GiB", [](SdReadBack &t) { t.PlantFile1(0xFFFFFF00u, 50, 300); }, invalid},
        {"offset inside the header", [](SdReadBack &t) { t.PlantFile1(50, 50, 300); }, invalid},
        {"one byte past the file", [](SdReadBack &t) { t.PlantFile1(125, 300 - 125 - 4 + 1, 300); }, invalid},
        {"wrong trailer", [](SdReadBack &t) { t.PlantFile1(125, 300 - 125 - 4, 300, "xxxx"); }, invalid},
        {"checksum error", [](SdReadBack &t) { t.rig->card->readChecksumError = true; },
         caption + "Unable to read data from file 'gfx/sub/IMG00000.VYI'."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.arrange(*this);
        const auto before = rig->project.graphics;
        ASSERT_TRUE(ReadBack());
        ASSERT_FALSE(rig->ui.texts.isEmpty());
        EXPECT_EQ(rig->ui.texts.last(), c.text);
        // Every refused file leaves the open project's graphics exactly as they were before the
        // read.
        EXPECT_EQ(rig->project.graphics, before);
        const QList<QByteArray> log = rig->card->Log();
        // For invalid contents the file was opened, so the job must close it before it stops.
        if (c.text == invalid) {
            EXPECT_EQ(log.back(), "SC");
        }
    }
    // 184 and 1228984 bytes pass the size check (what follows is another
    // matter).
    for (int size : {184, 1228984}) {
        SCOPED_TRACE(size);
        SetUp();
        PlantFile1(125, 50, size);
        ASSERT_TRUE(ReadBack());
        for (const QString &text : rig->ui.texts)
            EXPECT_FALSE(text.contains("Size of file")) << text.toStdString();
    }
}

TEST(SdGraphics, ProgressArithmetic)
{
    SdRig r;
    r.jobs->PrepareSdList(false);
    ASSERT_NE(r.jobs->SdList(), nullptr);
    // The list holds the data size. The caption shows the whole file, which is 129 bytes more for
    // the header, name and trailer.
    const uint64_t size1 = r.jobs->SdList()->at(1).size + 129;
    r.progress.fileCaptions.clear();
    // Index 1 is the second of three files, so the caption counts from one.
    EXPECT_TRUE(r.jobs->ShowSdFile(1, true));
    EXPECT_EQ(r.progress.fileCaptions.last(),
              "File 2 of 3: IMG00001.VYI - " + FormatByteSize(uint32_t(size1), false, false));
    EXPECT_TRUE(r.progress.totalCaptions.last().startsWith("Total data size: "));
    // The factor 100.1: 99.4 % of a 1000-byte file shows 99, 99.5 % 100.
    EXPECT_EQ(TFlashIO::SdFileSize(871), 1000u);
    // An empty graphic gives 0, not 129. No file size is counted for it.
    EXPECT_EQ(TFlashIO::SdFileSize(0), 0u);
    // The folder is cut to 40 bytes, and reading stops at the first NUL byte.
    EXPECT_EQ(TFlashIO::SdFolderOf(QByteArray(60, 'a')), QByteArray(40, 'a'));
    EXPECT_EQ(TFlashIO::SdFolderOf(QByteArray("gfx\0junk", 8)), QByteArray("gfx"));
}

} // namespace

TEST(SdGraphics, ReadProjectBackFetchesTheCardFiles)
{
    TInterpretCommand codec;
    codec.InstallCommandTextCodec();
    SdRig r;
    ASSERT_TRUE(r.session->WriteProject(false, false));
    ASSERT_TRUE(r.Wait());
    const auto written = r.project.graphics;
    // Graphic 2 is changed after the write, so ReadProjectBack must chain the card read. Without
    // it, the comparison below fails.
    r.project.graphics[2] = imagetest::MakeGraphic("other", 2, 3, 3, 1, 1, 42);
    r.card->ClearLog();
    r.ui.texts.clear();
    ASSERT_TRUE(r.session->ReadProjectBack());
    ASSERT_TRUE(PumpUntil(r.clock, [&] {
        return std::any_of(r.done.begin(), r.done.end(), [](auto d) { return d.first == fj_read_sd_graphics; });
    }, 3600000));
    EXPECT_EQ(r.done.back(), std::make_pair(int(fj_read_sd_graphics), true));
    EXPECT_TRUE(r.Boxes().isEmpty()) << r.ui.texts.join("|").toStdString();
    const QList<QByteArray> log = r.card->Log();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const QByteArray &l) { return l.startsWith("SG "); }), 3);
    ExpectSameGraphics(r.project.graphics, written);
}

// On a real pseudo-terminal the block sizes follow the line: without CTS the
// data go to the card in blocks of 64; with small blocks they come back in 16
// (headers and trailers go whole).
TEST(SdGraphics, PseudoTerminalBlockSizes)
{
    TInterpretCommand codec;
    codec.InstallCommandTextCodec();
    PtyLine line;
    ASSERT_TRUE(line.ok());
    QFile::remove(TMyRegistry::SettingsFolder() + "Config.ini");
    QFile::remove(TMyRegistry::SettingsFolder() + "Messages.ini");
    // No scripted backend is installed here. The registry values below name the pseudo-terminal's
    // slave side as the port to use.
    SetSerialBackendFactory(nullptr);
    TMyRegistry().WriteInteger("PortType", 2, "Preferences");
    TMyRegistry().WriteString("ComPortName", line.SlavePath(), "Preferences");
    TMyRegistry().WriteString("ExtraSerialPorts", line.SlavePath(), "ProgramOptions");

    ScriptedController panel;
    auto card = std::make_shared<ScriptedSdCard>();
    panel.controllerId = "QKT6380";
    panel.firmwareVersion = "2.10";
    panel.flashWriteSize = 512;
    panel.EnableFlash(0x200000);
    panel.sdCard = card;
    AnsweringUserInteraction ui;
    TDevice device;
    TEEProm project{device, true};
    device.SetProjectModel(38);
    project.graphics.push_back(imagetest::MakeGraphic("anim", 1, 40, 5, 3, 1, 7));
    project.graphics.push_back(imagetest::MakeGraphic("colour", 2, 30, 4, 1, 1, 9));
    project.GraphicCount = 2;
    project.macros.push_back(imagetest::MakeItem("start", "", {'\'', 0}));
    project.MacroCount = 1;
    project.setup.set_sd_card_graphics(1);
    project.setup.set_sd_card_path("gfx");
    card->PutFolder("gfx");

    auto session = std::make_unique<TDeviceComm>(&project);
    session->SetReady(true);
    // CTS is ignored on this line. That is the case the comment above ties to data blocks of 64.
    session->SetIgnoreCts(true);
    std::vector<std::pair<int, bool>> done;
    auto jobs = std::make_unique<TFlashIO>(*session, &project, QStringList());
    jobs->OnJobDone = [&](int kind, bool ok) { done.emplace_back(kind, ok); };
    // What the scripted panel answers goes out on the far end of the pseudo-terminal. What arrives
    // there is fed into the panel as the session's requests.
    panel.wire = [&](const QByteArray &bytes) { line.WriteFar(bytes); };
    line.StartPump([&](const QByteArray &bytes) {
        panel.Receive(session->Comm(), reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()));
    });
    auto pump = [&](const std::function<bool()> &pred) {
        // At most 24000 rounds of 5 ms, about two minutes of real time. Events are processed on
        // each round, because this test has no manual link clock.
        for (int i = 0; i < 24000 && !pred(); ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        return pred();
    };
    // The data blocks of a file: everything after its name and before its trailer.
    auto blockSizes = [&](const char *kind) {
        std::vector<int> sizes;
        for (const QByteArray &l : card->Log())
            if (l.startsWith(QByteArray(kind) + ' '))
                sizes.push_back(l.mid(int(qstrlen(kind)) + 1).toInt());
        return sizes;
    };

    ASSERT_TRUE(session->WriteProject(false, false));
    ASSERT_TRUE(pump([&] { return !done.empty(); }));
    EXPECT_EQ(done.back(), std::make_pair(int(fj_project), true)) << ui.texts.join("|").toStdString();
    std::vector<int> written = blockSizes("SXW");
    // Removing the header (112), name (13) and trailer (4) sizes leaves only data block sizes. The
    // largest of those must be 64.
    std::erase_if(written, [](int n) { return n == 112 || n == 13 || n == 4; });
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(*std::max_element(written.begin(), written.end()), 64);

    const auto original = project.graphics;
    project.graphics[1] = imagetest::MakeGraphic("other", 2, 3, 3, 1, 1, 42);
    card->ClearLog();
    done.clear();
    // Small blocks take effect for the read-back that follows. The write above used the default.
    session->SetSmallBlocks(true);
    ASSERT_TRUE(session->ReadProjectBack());
    ASSERT_TRUE(pump([&] {
        return std::any_of(done.begin(), done.end(), [](auto d) { return d.first == fj_read_sd_graphics; });
    }));
    EXPECT_EQ(done.back(), std::make_pair(int(fj_read_sd_graphics), true)) << ui.texts.join("|").toStdString();
    std::vector<int> read = blockSizes("SXR");
    // Reading has no name block, so only the 112-byte header and the 4-byte trailer are removed
    // before checking for 16.
    std::erase_if(read, [](int n) { return n == 112 || n == 4; });
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(*std::max_element(read.begin(), read.end()), 16);
    ExpectSameGraphics(project.graphics, original);

    // The pump's callback uses the session, so it is stopped before the jobs and the session are
    // destroyed.
    line.StopPump();
    jobs.reset();
    session.reset();
    Drain();
}
