// The two jobs that write outside the project image: the Java App's binary
// into the controller's SDRAM (device or simulator) and a firmware image
// through the controller's boot loader.
#include "device/jobs/FlashIO.h"

#include "device/firmware/FirmwareFile.h"
#include "device/session/DeviceComm.h"
#include "device/session/SessionHooks.h"
#include "device/sim/Simulator.h"
#include "foundation/Error.h"
#include "foundation/FlagScope.h"
#include "foundation/UserInteraction.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/JavaAppProvider.h"

#include <algorithm>
#include <cstring>

namespace {

// The Java area from SDRAM offset 0x700000: a 256-byte header, the linked
// image of at most 524028 bytes and the 4-byte trailing signature.
constexpr uint32_t kJavaSdramOffset = 0x700000;
// 256 + 524028 + 4 bytes make exactly 0x80000. PrepareJavaData compares the whole binary size with
// it.
constexpr uint32_t kJavaAreaSize = 0x80000;

// The text after the form feed is the reason; callers append it.
const QString kJavaUnable = QStringLiteral("Unable to write Java Binary\f");
const QString kFirmwareWriteFailed = QStringLiteral("Failed to write data to flash memory.");

} // namespace

// ---------------------------------------------------------------------------
// Java binary

void TFlashIO::PrepareJavaData()
{
    kind_ = fj_java_binary;
    // The block size chosen here decides how far the data is padded below.
    ReadBlockLimits();
    ChooseBlockSize();
    FreeData();
    javaTooLarge_ = false;
    IJavaAppProvider *provider = GetJavaAppProvider();
    const uint32_t size = provider ? provider->GetMainBinarySize() : 0;
    // A missing provider counts as size zero and is refused the same way.
    if (size == 0)
        throw EVylaError(QStringLiteral("TFlashIO->CreateJavaBinaryData() - Java binary data could not be created"));
    // The size is recorded before the limit check, so a binary that is too large still reports its
    // size.
    total_ = size;
    usedSize_ = size;
    if (size > kJavaAreaSize) {
        // Refused by the start; nothing this size is allocated.
        javaTooLarge_ = true;
        return;
    }
    // The padding after the binary is zero.
    data_.assign(size_t((uint64_t(size) + blockSize_ - 1) / blockSize_ * blockSize_), 0);
    // The provider fills only the first size bytes; on failure the buffer is freed before the
    // exception is thrown.
    if (!provider->WriteMainBinary(std::span<uint8_t>(data_.data(), size))) {
        FreeData();
        throw EVylaError(QStringLiteral("TFlashIO->CreateJavaBinaryData() - Java binary data could not be created"));
    }
}

bool TFlashIO::WriteJavaToSimulator()
{
    if (data_.empty())
        return ShowInternalError(QStringLiteral("Internal Error"), QStringLiteral("FRawData == NULL"));
    TSimulator *simulator = TSimulator::Current();
    bool written = false;
    // The session has stopped any running program before this job. The
    // firmware is not restarted around the write: its start prepares the
    // image's own binary in the same window, over the one written here.
    if (simulator)
        written = simulator->WriteSdram(kJavaSdramOffset, data_.data(), total_);
    // The data is freed and the session reconnected whether or not the write succeeded.
    FreeData();
    session_.Connect(0, true);
    // The success box depends on SuccessBoxWanted; the failure box is always shown.
    if (written && SuccessBoxWanted())
        ShowMsgBox(QStringLiteral("Java Binary successfully written\fJava Binary has been successfully written to the "
                                  "simulator."),
                   MB_ICONASTERISK, QStringLiteral("JavaWrittenToSimulator"));
    else if (!written)
        ShowMsgBox(QStringLiteral("Error writing java binary!\fThe simulator did not take the Java binary."),
                   MB_ICONHAND);
    NotifyTransferDone();
    if (OnJobDone)
        OnJobDone(fj_java_binary, written);
    return written;
}

bool TFlashIO::WriteJavaBinary(int jobBaudRate, bool showProgress)
{
    // Returns false without a message while a Java write is in progress or a worker is running.
    if (javaGuard_ || onWorker_.load())
        return false;
    const int model = TargetModel();
    // Only models 39 and 55, the two models with a Java page base in MapFlashAddress.
    if (model != 39 && model != 55) {
        ShowMsgBox(kJavaUnable + QStringLiteral("Active Vyla controller doesn't support Java."), MB_ICONHAND);
        return false;
    }
    // Set by PrepareJavaData for a binary above kJavaAreaSize.
    if (javaTooLarge_) {
        ShowMsgBox(kJavaUnable + QStringLiteral("The Java binary is larger than the Java area of the Vyla controller."),
                   MB_ICONHAND);
        return false;
    }
    // Holds javaGuard_, the flag tested above, for this call.
    TFlagScope guard(javaGuard_);
    kind_ = fj_java_binary;
    try {
        // The simulator path needs no versions, block map or baud rate.
        if (IsSimulator())
            return WriteJavaToSimulator();
        ReadVersions();
        ReadBlockLimits();
        SelectBlockMap();
        if (!RaiseBaudRate(false))
            return false;
        address_ = pageOffset_ = bytesDone_ = retries_ = 0;
        jobBaudRate_ = jobBaudRate;
        if (data_.empty())
            return ShowInternalError(QStringLiteral("Internal Error"), QStringLiteral("FRawData == NULL"));
        // The data was sized with the block size of its preparation.
        ChooseBlockSize();
        // The block size chosen just now can differ from the one used in preparation. The data is
        // padded with zeros to whole new blocks: 1024 bytes with 600-byte blocks grow to 1200.
        if (data_.size() % blockSize_ != 0)
            data_.resize((data_.size() + blockSize_ - 1) / blockSize_ * blockSize_, 0);
        TTransferProgress &p = Progress();
        p.Prepare(true);
        SetCancelEnabled(true);
        p.SetCaption(QStringLiteral("Writing Java Binary to Flash Memory"));
        p.Show(!showProgress || p.HiddenByDefault());
        // True means the worker has started, not that the write is done. Exceptions from the steps
        // above are reported in the catch block.
        StartJob([this] { WriteJavaWorker(); });
        return true;
    } catch (const std::exception &e) {
        ShowMsgBox(QStringLiteral("Error writing java binary!\f") + QString::fromUtf8(e.what()).toHtmlEscaped(),
                   MB_ICONHAND);
        return false;
    }
}

void TFlashIO::WriteJavaWorker()
{
    TCommands &c = Commands();
    const QString failed = QStringLiteral("Failed to write java binary to SDRAM.");
    for (;;) {
        TMappedAddress m;
        // Fails when the address cannot be mapped or a full block would run past the data; the
        // bounds check is done in 64 bits.
        if (!MapAddress(address_, m) || uint64_t(address_) + blockSize_ > data_.size())
            return Fail(failed);
        // The Java formula sets bit 0 at each 64 KiB boundary, so a new page is selected there.
        if (m.flags & 1) {
            c.SetFlashPage(uint16_t(m.page)); // its reply is not checked
            ShowTotalSize();
        }
        const cmd_result_t r = c.WriteFlashBlock(data_.data() + address_, int(blockSize_), uint16_t(m.offset));
        // Up to three checksum retries in total for the whole job, because retries_ is reset only
        // when a job starts.
        if (r == go_checksum_err && retries_ < 3) {
            ++retries_;
            // The whole 64 KiB page again, from its selection on.
            StepBack(m.offset);
            if (!UpdateProgress())
                return;
            continue;
        }
        // Java writes expect go_ack; firmware writes expect go_bl_ack.
        if (r != go_ack)
            return Fail(failed);
        const bool more = Advance(0);
        if (!UpdateProgress())
            return;
        if (!more)
            break;
    }
    successCaption_ = QStringLiteral("Java Binary successfully written");
    successKey_ = QStringLiteral("JavaBinaryWritten");
    successText_ = QStringLiteral("Java Binary has been successfully written to the Vyla panel's SDRAM.");
}

// ---------------------------------------------------------------------------
// Firmware update

bool TFlashIO::UpdateFirmware(const QString &path, uint32_t offset, uint32_t start, uint32_t size,
                              bool alternativeErase, const TFirmwareFile &checked)
{
    // Returns false without a message while a worker is running.
    if (onWorker_.load())
        return false;
    const int model = TargetModel();
    // Uses the same rule as FirmwareTargetFits: the boot-loader area is 0x60000000 on model 55 and
    // 0 on every other model.
    kind_ = IsBootLoaderTarget(model, start) ? fj_boot_firmware : fj_app_firmware;
    try {
        ReadVersions();
        ReadBlockLimits();
        SelectBlockMap();
        total_ = size;
        address_ = start;
        bytesDone_ = pageOffset_ = retries_ = 0;
        alternativeErase_ = alternativeErase;
        // A flash write size of zero counts as 16; the firmware branch caps the result at 1024.
        blockSize_ = ::ChooseBlockSize(kind_, flashWriteSize_ ? flashWriteSize_ : 16, false, false, false);
        // Rounds down to a multiple of 16 and never goes below 16: a write size of 1000 gives 992,
        // and 8 gives 16.
        blockSize_ = std::max<uint32_t>(16, blockSize_ / 16 * 16);
        FreeData();
        // The bytes the reader checked; the part asked for must lie in them.
        firmwareData_ = checked.data;
        // Byte 0 of the checked data is at file position dataOffset, so file offset `offset` is
        // index offset - dataOffset.
        firmwareDataOffset_ = checked.dataOffset;
        firmwareOffset_ = offset;
        firmwareRead_ = 0;
        // An offset before the image data is refused: a data offset of 0x120 with offset 0x100
        // fails.
        if (offset < checked.dataOffset) {
            firmwareData_.clear();
            ShowMsgBox(QStringLiteral("Unable to open binary file\fFile: %1").arg(path.toHtmlEscaped()), MB_ICONHAND);
            return false;
        }
        TTransferProgress &p = Progress();
        p.Prepare(true);
        // Unlike the Java job, a firmware update cannot be cancelled.
        SetCancelEnabled(false);
        p.SetCaption(kind_ == fj_boot_firmware ? QStringLiteral("Updating Bootloader Firmware")
                                               : QStringLiteral("Updating Application Firmware"));
        ShowTotalSize();
        p.Show(p.HiddenByDefault());
        StartJob([this] { UpdateFirmwareWorker(); });
        // Failures of the job carry this caption unless they name their own.
        return true;
    } catch (const std::exception &e) {
        // The copied image is dropped when a step above throws.
        firmwareData_.clear();
        ShowMsgBox(QStringLiteral("Error in processing file %1:\n%2")
                       .arg(path.toHtmlEscaped(), QString::fromUtf8(e.what()).toHtmlEscaped()),
                   MB_ICONHAND);
        return false;
    }
}

void TFlashIO::UpdateFirmwareWorker()
{
    TCommands &c = Commands();
    const int family = TargetFamily();
    // The default caption; it is replaced only for an early end of the data.
    errorCaption_ = QStringLiteral("Error on programming firmware\f");
    std::vector<uint8_t> block;
    for (;;) {
        // The map is consulted only at 4 KiB-aligned addresses. An aligned address that starts no
        // block is written without switching area or erasing.
        if (address_ % 0x1000 == 0) {
            flash_block_t entry{};
            bool found = false;
            if (map_ == TBlockMap::H) {
                // H's entry is computed from the address; other maps are searched for a block that
                // starts exactly there.
                found = address_ >= 0x60000000u && BlockMapEntry(map_, (address_ - 0x60000000u) / 0x1000, entry);
            } else {
                for (uint32_t n = 0; BlockMapEntry(map_, n, entry); ++n) {
                    if (entry.start == address_) {
                        found = true;
                        break;
                    }
                }
            }
            if (found) {
                // The area is switched before the erase; true is passed for area 0.
                if (!c.SwitchFlashArea(entry.area == 0))
                    return Fail(QStringLiteral("Failed to switch boot loader flash memory area"));
                if (entry.erase) {
                    SetStatusText(QStringLiteral("Erasing block..."), false);
                    // Only the low 8 bits of the block number are sent, and the alternative erase
                    // applies to family 1 only.
                    if (!c.EraseBlockInBytePage(uint8_t(entry.block & 0xFF), entry.sub_address,
                                                alternativeErase_ && family == 1))
                        return Fail(QStringLiteral("Failed to erase flash memory page"));
                    ShowTotalSize();
                }
                // Writes in this block carry offsets counted from its sub-address.
                pageOffset_ = entry.sub_address;
                ShowTotalSize();
            }
        }
        // The checked bytes only: a part beyond them is the file's end.
        const uint64_t at = uint64_t(firmwareOffset_ - firmwareDataOffset_) + firmwareRead_;
        // Running out of checked bytes before total_ is reached fails the job.
        if (at >= uint64_t(firmwareData_.size())) {
            errorCaption_ = QStringLiteral("Error in processing binary file\f");
            return Fail(QStringLiteral("Encountered unexpected end of file."));
        }
        const uint32_t n = uint32_t(std::min<uint64_t>(blockSize_, uint64_t(firmwareData_.size()) - at));
        // Rounded up to 16: 37 bytes are sent as 48, and bytes 37..47 stay 0xFF.
        const uint32_t count = (n + 15) / 16 * 16;
        // Erased flash reads 0xFF: the padding leaves it as it is.
        block.assign(count, 0xFF);
        std::memcpy(block.data(), firmwareData_.constData() + at, n);
        firmwareRead_ += n;
        cmd_result_t r = c.WriteFlashBlock(block.data(), int(count), uint16_t(pageOffset_ & 0xFFFF));
        // The same block is resent up to three times on a checksum error; retries_ counts across
        // the whole job.
        for (int retries = 0; r == go_checksum_err && retries < 3; ++retries) {
            ++retries_;
            r = c.WriteFlashBlock(block.data(), int(count), uint16_t(pageOffset_ & 0xFFFF));
        }
        if (r != go_bl_ack)
            return Fail(kFirmwareWriteFailed);
        // Advance gets the padded count, not the file bytes read.
        const bool more = Advance(count);
        if (!UpdateProgress())
            return;
        if (!more)
            break;
    }
    // Families other than 1 need FinishFlashWrite after the last block.
    if (family != 1 && !c.FinishFlashWrite())
        return Fail(kFirmwareWriteFailed);
    SetStatusText(QStringLiteral("Rebooting device..."), true);
    c.Reboot(0, QString(), false); // its result is not checked
    // Only an application update sets a success text, and only once the progress window is no
    // longer shown; a boot-loader update sets none.
    if (kind_ == fj_app_firmware) {
        bool shown = false;
        OnGui([&] { shown = Progress().IsShown(); });
        if (!shown) {
            successCaption_ = QStringLiteral("Firmware successfully updated");
            successKey_ = QStringLiteral("FirmwareUpdated");
            successText_ = QStringLiteral("Your Vyla panel's firmware is now up-to-date.");
        }
    }
}
