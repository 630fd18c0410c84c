// Graphics on the panel's SD card: writing every graphic as a card file
// "IMG%05d.VYI" (skipping files that are already current) before the
// project write, and reading them back after the read-back.
#include "device/jobs/FlashIO.h"

#include "device/link/LinkTime.h"
#include "device/session/DeviceComm.h"
#include "device/session/SessionHooks.h"
#include "foundation/Dump.h"
#include "foundation/FileNames.h"
#include "foundation/GuiThread.h"
#include "foundation/UserInteraction.h"
#include "graphics/files/ImageFileReader.h"
#include "graphics/files/ImageFileWriter.h"
#include "image_compiler/ImageReader.h"
#include "project/EEProm.h"

#include <algorithm>
#include <optional>
#include <cstring>

namespace {

// The single card file handle every open, seek, read, write and close in this file uses. Each loop
// below closes its file before it opens the next one.
constexpr uint8_t kHandle = 1;
// Card files outside these sizes cannot be graphic files.
constexpr uint64_t kSmallestCardFile = 184;
// CollectSdFileInfo refuses card files outside these bounds before reading any of them, so offsets
// and allocations in ReadSdWorker that are checked against a file's size stay within this bound.
constexpr uint64_t kLargestCardFile = 1228984;

// Latin-1 maps every byte of the path to one character. The escaping makes text such as "<b>" show
// as written.
QString Shown(const QByteArray &path)
{
    // Card paths come from exchanged project files and panel images; the
    // message box renders mark-up.
    return QString::fromLatin1(path).toHtmlEscaped();
}

// Gives 0 when size is 0, for a file or total not known yet. The factor 100.1 plus 0.5 rounds up
// near the end: 999 of 1000 gives 99.9999 + 0.5, shown as 100, while 50 of 100 gives 50.55, shown
// as 50. The min caps the result at 100.
int Percent(uint64_t done, uint64_t size)
{
    if (size == 0)
        return 0;
    const double p = double(done) * 100.1 / double(size) + 0.5;
    return std::min(100, int(p));
}

uint64_t ShownBytes(uint64_t done, uint64_t size)
{
    // Rounds down to whole KiB while a transfer runs and is exact at 0 and at the end: 3000 of
    // 5000 shows 2048, and 5000 of 5000 shows 5000.
    return done == 0 || done >= size ? done : done / 1024 * 1024;
}

} // namespace

uint64_t TFlashIO::SdFileSize(uint64_t dataSize)
{
    // A size of 0 stays 0, so an entry whose size is not known yet adds nothing to the totals. For
    // example, 1000 bytes of data give 1000 + SdCardFileOverhead.
    return dataSize == 0 ? 0 : dataSize + SdCardFileOverhead;
}

QByteArray TFlashIO::SdFolderOf(const QByteArray &field)
{
    // Keeps at most 40 bytes and cuts them at the first zero byte. "GFX\0xyz" gives "GFX", and a
    // field with no zero keeps all 40 bytes. EnsureSdFolder accepts an empty result without asking
    // the card.
    QByteArray folder = field.left(40);
    const qsizetype zero = folder.indexOf('\0');
    if (zero >= 0)
        folder.truncate(zero);
    return folder;
}

QByteArray TFlashIO::SdPath(const QByteArray &name) const
{
    // With an empty folder, the first graphic's path is "/IMG00000.VYI".
    return sdFolder_ + '/' + name;
}

void TFlashIO::PrepareSdList(bool fromReadBack)
{
    // Clears the old list and total first, so every way out without a new list leaves no list and
    // a total of 0.
    sdList_.reset();
    sdTotal_ = 0;
    TEEProm *source = fromReadBack ? readBack_.get() : project_;
    if (!source)
        return;
    // One entry per graphic of the source, so entry i names graphic i: three graphics give
    // IMG00000.VYI to IMG00002.VYI.
    auto list = std::make_unique<std::vector<sd_graphic_t>>(source->graphics.size());
    uint64_t total = 0;
    for (size_t i = 0; i < list->size(); ++i) {
        sd_graphic_t &entry = (*list)[i];
        entry.name = QString::asprintf("IMG%05d.VYI", int(i)).toLatin1();
        // From the read-back, only the names are set; the sizes come from the card in
        // CollectSdFileInfo.
        if (fromReadBack)
            continue;
        // A failure of the encoder leaves no list at all: a partial one
        // would leave graphics missing on the card.
        entry.data = EncodeImageFile(*source, int32_t(i), entry.name, entry.header);
        entry.size = uint32_t(entry.data.size());
        // The total counts whole card-file sizes, which are the units UpdateSdProgress adds up
        // during the write.
        total += SdFileSize(entry.size);
    }
    // Reached only after every graphic has been encoded; an exception from the encoder leaves
    // before this, with the list still reset.
    sdTotal_ = total;
    sdList_ = std::move(list);
}

// ---------------------------------------------------------------------------
// Progress

bool TFlashIO::UpdateSdProgress(uint64_t n)
{
    // sdDone_ runs across the whole job, while sdFileDone_ is reset by ShowSdFile for each file.
    sdDone_ += n;
    sdFileDone_ += n;
    if (IsGuiThread()) {
        ShowSdProgress(sdDone_, sdTotal_, sdFileDone_, sdFileSize_);
    } else {
        // As for the flash: the worker leaves the newest values and asks for
        // one refresh instead of waiting for the form after every block, and
        // only when a bar moves; waking the GUI thread for bytes nobody can
        // read would cost more than the block.
        const int filePercent = Percent(sdFileDone_, sdFileSize_), totalPercent = Percent(sdDone_, sdTotal_);
        // A step of 0 always passes this test, so ShowSdFile can force the new file's bars out
        // even when no percentage changed.
        if (n != 0 && filePercent == sdShownFilePercent_ && totalPercent == sdShownTotalPercent_)
            return !Progress().CancelRequested();
        sdShownFilePercent_ = filePercent;
        sdShownTotalPercent_ = totalPercent;
        sdPostedDone_ = sdDone_;
        sdPostedTotal_ = sdTotal_;
        sdPostedFileDone_ = sdFileDone_;
        sdPostedFileSize_ = sdFileSize_;
        // Only the first report since the last refresh posts a call. Later reports just overwrite
        // the posted values, which that one pending call reads when it runs.
        if (!sdRefreshPending_.exchange(true)) {
            std::weak_ptr<int> alive = alive_;
            PostMainThreadCall(TPostTarget::Application, [this, alive] {
                // If the call runs after alive_ has been released, it does nothing.
                if (!alive.lock())
                    return;
                // The flag is cleared before the values are read, so a report made while this call
                // runs posts a new refresh instead of being lost.
                sdRefreshPending_ = false;
                ShowSdProgress(sdPostedDone_.load(), sdPostedTotal_.load(), sdPostedFileDone_.load(),
                               sdPostedFileSize_.load());
            });
        }
    }
    return !Progress().CancelRequested();
}

void TFlashIO::ShowSdProgress(uint64_t done, uint64_t total, uint64_t fileDone, uint64_t fileSize)
{
    TTransferProgress &p = Progress();
    // Sets both bars at once. Byte counts go through ShownBytes and percentages through Percent,
    // so a file size of 0 shows 0%.
    p.BeginUpdate();
    p.SetFilePercent(Percent(fileDone, fileSize));
    p.SetFileBytes(ShownBytes(fileDone, fileSize), fileSize);
    p.SetBytes(ShownBytes(done, total), total);
    p.SetTotalPercent(Percent(done, total));
    p.EndUpdate();
}

bool TFlashIO::ShowSdFile(int index, bool withTotal)
{
    // at() throws for an index outside the list.
    const sd_graphic_t &entry = sdList_->at(size_t(index));
    // Starts the new file's counter at 0 and takes its size from the entry. The posted caption
    // reads like "File 3 of 10: IMG00002.VYI - <size>", and the size part is left out while it is
    // 0.
    sdFileDone_ = 0;
    sdFileSize_ = SdFileSize(entry.size);
    QString caption = QStringLiteral("File %1 of %2: %3")
                          .arg(index + 1)
                          .arg(sdList_->size())
                          .arg(QString::fromLatin1(entry.name).toHtmlEscaped());
    if (sdFileSize_ != 0)
        caption += QStringLiteral(" - ") + FormatByteSize64(sdFileSize_, false, false);
    // The total caption is rounded down to whole KiB; only CollectSdFileInfo asks for it while it
    // sums the sizes.
    const QString total =
        withTotal ? QStringLiteral("Total data size: ") + FormatByteSize64(sdTotal_ / 1024 * 1024, false, false)
                  : QString();
    // The worker goes on with the file while the form takes its captions.
    PostToGui([this, caption, total, withTotal] {
        Progress().SetFileCaption(caption);
        if (withTotal)
            Progress().SetTotalCaption(total);
    });
    // A step of 0 always reaches the form and returns false when a cancel was requested.
    return UpdateSdProgress(0);
}

void TFlashIO::ShowSdUpToDate(bool on)
{
    // Posted, since the worker calls it: "No need to update" for a card file found current, and
    // empty otherwise.
    const QString note = on ? QStringLiteral("No need to update") : QString();
    PostToGui([this, note] { Progress().SetNote(note); });
}

void TFlashIO::ClearSdNote() { ShowSdUpToDate(false); }

void TFlashIO::FailSdWrite(const QString &text)
{
    // The trailing \f separates the caption from the text, as in the ShowMsgBox texts here.
    errorCaption_ = QStringLiteral("Error on transferring data to SD card\f");
    Fail(text);
}

void TFlashIO::FailSdRead(const QString &text)
{
    errorCaption_ = QStringLiteral("Error on reading data from SD card\f");
    Fail(text);
}

bool TFlashIO::SdCancelled(bool fileOpen)
{
    // Callers call this only after a progress step returned false. A cancel closes the open file
    // when fileOpen is set and clears success_; the callers then break or return.
    if (!Progress().CancelRequested())
        return false;
    if (fileOpen)
        Commands().SdCloseFile(kHandle);
    success_ = false; // a cancel ends the job without a box
    return true;
}

// ---------------------------------------------------------------------------
// The folder

bool TFlashIO::EnsureSdFolder(const QByteArray &path, const QByteArray &fullPath, bool ask)
{
    // An empty path needs no creation, and it also ends the recursion below.
    if (path.isEmpty())
        return true;
    uint32_t size = 0;
    uint8_t attributes = 0;
    if (Commands().SdGetFileInfo(path, size, attributes)) {
        // Attribute bit 0x10 is taken as a folder; any other existing entry blocks the path.
        if (attributes & 0x10)
            return true;
        ShowMsgBox(QStringLiteral("Unable to create directory\f'%1' is an existing file.\n\n'%2' cannot be created.")
                       .arg(Shown(path), Shown(fullPath)),
                   MB_ICONHAND);
        return false;
    }
    // Only the outermost call asks, because the recursion passes ask as false. For "A/B/C" with
    // nothing present, there is one question; the recursion reaches "" and then makes A, A/B and
    // A/B/C in that order.
    if (ask && ShowMsgBox(QStringLiteral("Destination directory on the SD card does not exist\fThe specified path "
                                         "'%1' does not exist.\n\nCreate it now ?")
                              .arg(Shown(path)),
                          MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return false;
    QByteArray parent, name;
    SplitFilePathA(path, parent, name);
    // fullPath is passed on unchanged, so a blocking file found deep in the recursion is reported
    // together with the whole requested folder.
    if (!EnsureSdFolder(parent, fullPath, false))
        return false;
    // A folder at the top goes as it was given; below another one it goes as
    // parent/name, so a "\" written in the setting reaches the card as "/".
    if (!Commands().SdMakeDir(parent.isEmpty() ? path : JoinSlashPathA(parent, name))) {
        ShowMsgBox(QStringLiteral("Unable to create directory\fDirectory '%1' cannot be created.").arg(Shown(path)),
                   MB_ICONHAND);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Writing

void TFlashIO::PrepareSdGraphics()
{
    // Any std::exception thrown by the encoder is logged and leaves no list; WriteSdGraphics then
    // treats a project with graphics but no list as an internal error.
    try {
        PrepareSdList(false);
    } catch (const std::exception &e) {
        DebugLog(QStringLiteral("SD-card graphics not prepared: %1").arg(QString::fromUtf8(e.what())));
        sdList_.reset();
    }
}

bool TFlashIO::WriteSdGraphics(int jobBaudRate, const QString &folder)
{
    kind_ = fj_sd_graphics;
    // Builds the list on demand when PrepareSdGraphics was not called before.
    if (!sdList_ && project_ && !project_->graphics.empty())
        PrepareSdGraphics();
    if (!sdList_ || sdList_->empty()) {
        if (!project_ || project_->graphics.empty()) {
            sdList_.reset();
            // Nothing for the card: the project write alone, and its answer.
            return WriteProject(jobBaudRate, !Progress().HiddenByDefault());
        }
        return ShowInternalError(QStringLiteral("Internal Error"), QStringLiteral("FSDCData == NULL"));
    }
    // The hourglass while the card is asked; every way out gives the cursor
    // back, and the job's own progress shows once it runs.
    std::optional<TWaitCursor> waitCursor(std::in_place);
    // Every early exit goes through this: it gives back the cursor, frees the list so that a later
    // call encodes again, and returns false.
    auto stop = [this, &waitCursor] {
        waitCursor.reset();
        sdList_.reset();
        return false;
    };
    if (!Commands().SetDateTime()) {
        ShowCommError(QStringLiteral("Unable to set date/time on the Vyla panel."));
        return stop();
    }
    uint16_t totalMiB = 0, freeMiB = 0;
    if (!Commands().GetSdCardSize(totalMiB, freeMiB)) {
        ShowInternalError(QStringLiteral("Unable to store graphics to SD card"),
                          QStringLiteral("Please insert a formatted SD card into the Vyla panel first."));
        return stop();
    }
    ReadBlockLimits();
    // Cards of 4 GiB and more: 64-bit sizes.
    sdCardTotal_ = uint64_t(totalMiB) * 0x100000;
    sdCardFree_ = uint64_t(freeMiB) * 0x100000;
    sdFolder_ = SdFolderOf(folder.toLatin1());
    if (!EnsureSdFolder(sdFolder_, sdFolder_, true))
        return stop();
    // The done count restarts at 0, while sdTotal_ keeps the total from PrepareSdList.
    sdDone_ = 0;
    jobBaudRate_ = jobBaudRate;
    // The card queries above run at the current rate; the rate is raised only once the folder is
    // in place, and ChooseBlockSize follows the raise.
    if (!RaiseBaudRate(false))
        return stop();
    ChooseBlockSize();
    TTransferProgress &p = Progress();
    p.Prepare(false);
    SetCancelEnabled(true);
    p.SetCaption(QStringLiteral("Writing Graphics to SD Card"));
    p.SetStatusText(QStringLiteral("SD card total size: ") + FormatByteSize64(sdCardTotal_, false, false), false);
    p.SetSecondStatusText(QStringLiteral("SD card free size: ") + FormatByteSize64(sdCardFree_, false, false));
    p.SetTotalCaption(QStringLiteral("Total data size: ") + FormatByteSize64(sdTotal_, false, false));
    p.Show(p.HiddenByDefault());
    // The cursor goes back before the worker starts, since the form shows the progress from here
    // on.
    waitCursor.reset();
    StartJob([this] { WriteSdWorker(); });
    return true;
}

// Runs on the worker thread. A card file whose header matches in digest and data size, and whose
// trailer follows the data, is counted as done and left alone; any other file is rewritten whole.
// A failure or cancel stops at that file.
void TFlashIO::WriteSdWorker()
{
    std::vector<sd_graphic_t> &list = *sdList_;
    for (size_t i = 0; i < list.size(); ++i) {
        const sd_graphic_t &entry = list[i];
        const QByteArray path = SdPath(entry.name);
        const QString shown = Shown(path);
        // A false return means a cancel was requested; no file is open yet.
        if (!ShowSdFile(int(i), false) && SdCancelled(false))
            break;
        if (entry.data.isEmpty()) {
            // Never from PrepareSdList; if it came, the flash write must not
            // follow as if the graphic were on the card.
            FailSdWrite(QStringLiteral("Unable to write data to file '%1'").arg(shown));
            break;
        }

        // Is the card's file current already?
        bool current = false;
        if (Commands().SdOpenFile(kHandle, 'R', path)) {
            image_file_header_t header;
            uint8_t trailer[4] = {};
            if (Commands().SdReadBlock(kHandle, header.bytes.data(), int(header.bytes.size())) &&
                header.digest() == entry.header.digest() && header.data_size() == entry.header.data_size()) {
                // The trailer's position is computed in 64 bits. A sum above 32 bits cannot be
                // sought and marks the file as not current. For example, offset 130 and size 1000
                // put the trailer at 1130.
                const uint64_t at = uint64_t(header.data_offset()) + header.data_size();
                current = at <= 0xFFFFFFFFu && Commands().SdSeek(kHandle, uint32_t(at)) &&
                          Commands().SdReadBlock(kHandle, trailer, 4) &&
                          std::memcmp(trailer, ImageFileTrailer, 4) == 0;
            }
            if (current) {
                ShowSdUpToDate(true);
                // A current file adds its whole size, so the total bar still reaches its end when
                // nothing is written.
                if (!UpdateSdProgress(SdFileSize(entry.size)) && SdCancelled(true))
                    break;
                if (!Commands().SdCloseFile(kHandle)) {
                    FailSdWrite(QStringLiteral("Unable to close file '%1'").arg(shown));
                    break;
                }
                continue;
            }
            ClearSdNote();
            Commands().SdCloseFile(kHandle);
        } else {
            ClearSdNote();
            // After a failed open, a QueryE value is read and dropped and the handle is closed,
            // before the file is opened for writing.
            uint16_t ignored = 0;
            Commands().QueryE(ignored);
            Commands().SdCloseFile(kHandle);
        }

        if (!Commands().SdOpenFile(kHandle, 'W', path)) {
            FailSdWrite(QStringLiteral("Unable to open file '%1'").arg(shown));
            break;
        }
        // Header, name with its zero, the data in blocks, the trailer.
        const QByteArray name = entry.name + '\0';
        struct Piece {
            const uint8_t *data;
            uint64_t size;
        };
        const Piece pieces[] = {
            {entry.header.bytes.data(), entry.header.bytes.size()},
            {reinterpret_cast<const uint8_t *>(name.constData()), uint64_t(name.size())},
            {reinterpret_cast<const uint8_t *>(entry.data.constData()), uint64_t(entry.data.size())},
            {reinterpret_cast<const uint8_t *>(ImageFileTrailer), 4},
        };
        // A cancel has already closed the file inside SdCancelled, so only a write failure closes
        // the file below.
        bool failed = false, cancelled = false;
        for (size_t k = 0; k < std::size(pieces); ++k) {
            const Piece &piece = pieces[k];
            // Only the data goes in blocks.
            const uint64_t block = k == 2 ? std::max<uint32_t>(blockSize_, 1) : piece.size;
            for (uint64_t at = 0; at < piece.size && !failed && !cancelled; at += block) {
                const int n = int(std::min<uint64_t>(block, piece.size - at));
                if (!Commands().SdWriteBlock(kHandle, piece.data + at, n))
                    failed = true;
                else if (!UpdateSdProgress(uint64_t(n)))
                    cancelled = SdCancelled(true);
            }
            if (failed || cancelled)
                break;
        }
        if (cancelled)
            break;
        if (failed) {
            FailSdWrite(QStringLiteral("Unable to write data to file '%1'").arg(shown));
            Commands().SdCloseFile(kHandle);
            break;
        }
        if (!Commands().SdCloseFile(kHandle)) {
            FailSdWrite(QStringLiteral("Unable to close file '%1'").arg(shown));
            break;
        }
    }
    // Runs however the loop ended, so the encoded data is freed on the worker, and a later write
    // prepares a new list.
    sdList_.reset();
}

// ---------------------------------------------------------------------------
// Reading

bool TFlashIO::ReadSdGraphics(const QString &folder, bool showProgress)
{
    kind_ = fj_read_sd_graphics;
    // Every failure before the worker starts calls FreeAll.
    if (!RaiseBaudRate(true)) {
        FreeAll();
        return false;
    }
    ChooseBlockSize();
    uint16_t totalMiB = 0, freeMiB = 0;
    if (!Commands().GetSdCardSize(totalMiB, freeMiB)) {
        FreeAll();
        return ShowInternalError(QStringLiteral("Unable to access SD card"),
                                 QStringLiteral("Please insert the SD card containing the \ngraphics data into the "
                                                "Vyla panel first."));
    }
    sdDone_ = 0;
    sdFolder_ = SdFolderOf(folder.toLatin1());
    sdCardTotal_ = uint64_t(totalMiB) * 0x100000;
    sdCardFree_ = uint64_t(freeMiB) * 0x100000;
    // A list is built only when none exists and a read-back image is present. Its graphics table
    // must be read first so that PrepareSdList(true) knows how many names to make.
    if (!sdList_ && readBack_) {
        // The read image's graphics table says how many card files belong
        // to it.
        bool read = false;
        try {
            read = ReadGraphicsTable(*readBack_, false);
        } catch (const std::exception &) {
            read = false;
        }
        if (!read) {
            // The detail is copied before FreeAll, so the box does not depend on readBack_ after
            // it.
            QString detail = readBack_->report_detail;
            FreeAll();
            return ShowInternalError(QStringLiteral("Error on interpreting flash data"),
                                     detail.isEmpty() ? QStringLiteral("Invalid Data") : detail);
        }
        PrepareSdList(true);
    }
    if (!sdList_) {
        FreeAll();
        return ShowInternalError(QStringLiteral("Internal Error"), QStringLiteral("FSDCData == NULL"));
    }
    // The sizes are unknown until the worker reads them from the card.
    sdTotal_ = 0;
    TTransferProgress &p = Progress();
    p.Prepare(false);
    SetCancelEnabled(true);
    p.SetCaption(QStringLiteral("Reading Graphics from SD Card"));
    p.SetStatusText(QStringLiteral("SD card total size: ") + FormatByteSize64(sdCardTotal_, false, false), false);
    p.SetSecondStatusText(QStringLiteral("SD card free size: ") + FormatByteSize64(sdCardFree_, false, false));
    p.SetTotalCaption(QStringLiteral("Total data size: ") + FormatByteSize64(0, false, false));
    p.SetNote(QStringLiteral("Collecting file information..."));
    // Takes the same argument as in WriteSdGraphics, and it is also set when showProgress is
    // false.
    p.Show(!showProgress || p.HiddenByDefault());
    StartJob([this] { ReadSdWorker(); });
    return true;
}

bool TFlashIO::CollectSdFileInfo()
{
    // First pass, on the worker: each file's card size is stored as the entry's size and summed
    // into sdTotal_. Because ShowSdFile runs before that file's size is added, the total caption
    // lags by one file until the call after the loop.
    std::vector<sd_graphic_t> &list = *sdList_;
    sdTotal_ = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        sd_graphic_t &entry = list[i];
        const QByteArray path = SdPath(entry.name);
        if (!ShowSdFile(int(i), true) && SdCancelled(false))
            return false;
        uint32_t size = 0;
        uint8_t attributes = 0;
        if (!Commands().SdGetFileInfo(path, size, attributes)) {
            FailSdRead(QStringLiteral("Unable to find file '%1' on the SD card.").arg(Shown(entry.name)));
            return false;
        }
        if (attributes & 0x10) {
            FailSdRead(QStringLiteral("'%1' is not a graphic file but a directory.").arg(Shown(path)));
            return false;
        }
        // These bounds are checked before any data is read, so ReadSdWorker can rely on entry.size
        // staying within them.
        if (size < kSmallestCardFile) {
            FailSdRead(QStringLiteral("Size of file '%1'\nis too small to be a Vyla graphic file.").arg(Shown(path)));
            return false;
        }
        if (size > kLargestCardFile) {
            FailSdRead(QStringLiteral("Size of file '%1'\nis too large to be a Vyla graphic file.").arg(Shown(path)));
            return false;
        }
        entry.size = size;
        sdTotal_ += size;
    }
    if (!list.empty())
        ShowSdFile(int(list.size()) - 1, true);
    return true;
}

void TFlashIO::ReadSdWorker()
{
    // Second pass: each file is opened, its header is checked against its size, its data is read
    // in blocks and its trailer is compared. Any failure or cancel returns at once, leaving the
    // later entries without data.
    if (!CollectSdFileInfo())
        return;
    ClearSdNote();
    std::vector<sd_graphic_t> &list = *sdList_;
    for (size_t i = 0; i < list.size(); ++i) {
        sd_graphic_t &entry = list[i];
        const QByteArray path = SdPath(entry.name);
        const QString shown = Shown(path);
        auto readError = [&](bool open) {
            FailSdRead(QStringLiteral("Unable to read data from file '%1'.").arg(shown));
            if (open)
                Commands().SdCloseFile(kHandle);
        };
        if (!Commands().SdOpenFile(kHandle, 'R', path)) {
            readError(false);
            return;
        }
        // Called after the open, so a cancel here closes that file.
        if (!ShowSdFile(int(i), false) && SdCancelled(true))
            return;
        image_file_header_t header;
        if (!Commands().SdReadBlock(kHandle, header.bytes.data(), int(header.bytes.size()))) {
            readError(true);
            return;
        }
        // The header is the card's word: nothing is allocated or sought
        // before it fits the file SG reported (itself at most 1228984).
        const uint64_t offset = header.data_offset();
        const uint64_t size = header.data_size();
        // The sum is 64-bit, so it cannot wrap. In a 1000-byte file with offset 150, up to 846
        // bytes of data fit (150 + 846 + 4 = 1000), and 850 is refused.
        if (offset < image_file_header_t::Size || offset + size + 4 > entry.size) {
            FailSdRead(QStringLiteral("File '%1' contains invalid data.").arg(shown));
            Commands().SdCloseFile(kHandle);
            return;
        }
        entry.header = header;
        entry.data = QByteArray(qsizetype(size), '\0');
        // The check above keeps the offset below entry.size, so it fits 32 bits.
        if (!Commands().SdSeek(kHandle, uint32_t(offset))) {
            readError(true);
            return;
        }
        // The bytes before the data, the header and the name, are counted as done in one step.
        if (!UpdateSdProgress(offset) && SdCancelled(true))
            return;
        auto *data = reinterpret_cast<uint8_t *>(entry.data.data());
        const uint64_t block = std::max<uint32_t>(blockSize_, 1);
        for (uint64_t at = 0; at < size; at += block) {
            const int n = int(std::min<uint64_t>(block, size - at));
            if (!Commands().SdReadBlock(kHandle, data + at, n)) {
                readError(true);
                return;
            }
            if (!UpdateSdProgress(uint64_t(n)) && SdCancelled(true))
                return;
        }
        uint8_t trailer[4] = {};
        if (!Commands().SdReadBlock(kHandle, trailer, 4)) {
            readError(true);
            return;
        }
        if (std::memcmp(trailer, ImageFileTrailer, 4) != 0) {
            FailSdRead(QStringLiteral("File '%1' contains invalid data.").arg(shown));
            Commands().SdCloseFile(kHandle);
            return;
        }
        if (!UpdateSdProgress(4) && SdCancelled(true))
            return;
        if (!Commands().SdCloseFile(kHandle)) {
            FailSdRead(QStringLiteral("Unable to close file '%1'.").arg(shown));
            return;
        }
    }
}

void TFlashIO::AdoptSdGraphics()
{
    // Called only after a read; without a list or a project it does nothing.
    if (!sdList_ || !project_)
        return;
    QByteArray firstRefused;
    // Goes index by index up to the shorter of the list and the project's graphics.
    const size_t count = std::min(sdList_->size(), project_->graphics.size());
    for (size_t i = 0; i < count; ++i) {
        sd_graphic_t &entry = (*sdList_)[i];
        bool taken = false;
        try {
            taken = ReplaceGraphicFromSdCard(*project_, uint32_t(i), entry.data, entry.header);
        } catch (const std::exception &) {
            taken = false;
        }
        if (!taken) {
            const QByteArray path = SdPath(entry.name);
            DebugLog(QStringLiteral("Invalid graphic file on the SD card: %1").arg(QString::fromLatin1(path)));
            if (firstRefused.isEmpty())
                firstRefused = path;
        }
        // Each entry's data is dropped after its turn, whether or not the project took it. Every
        // refused file is logged, but the box names only the first one.
        entry.data.clear();
    }
    if (!firstRefused.isEmpty())
        ShowMsgBox(QStringLiteral("Found invalid data in graphic file\fFile name: '%1'").arg(Shown(firstRefused)),
                   MB_ICONHAND);
}
