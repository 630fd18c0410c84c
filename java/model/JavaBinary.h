#pragma once
// One built Java App as the controller's virtual machine runs it: the
// class linker's bytecode and the 101-byte header that precedes it in flash,
// and the one-binary set the Java IDE keeps.
//
// Slot form in flash: a 256-byte slot whose bytes 0-100 hold the header, the
// bytecode 256 bytes after the slot's start, then the four bytes "lpvy".
// The 8-bit sum of the header, the bytecode and that signature is 0xFF.
// The layout is the VM's, protocol/java_image/JavaImage.h.
#include "protocol/java_image/JavaImage.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QDateTime;

namespace javabin {
namespace slot = jimage::BinarySlot;
constexpr int HeaderSize = int(slot::HeaderSize);
constexpr int SlotSize = int(slot::SlotSize);
constexpr int Version = int(slot::Version);
// Flash bytes one binary takes besides its bytecode: slot, signature, 3 spare.
constexpr int ImageOverhead = 263;
constexpr int SignatureOffset = 0;
constexpr int HeaderSizeOffset = int(slot::HeaderLength);
constexpr int VersionOffset = int(slot::HeaderVersion);
constexpr int BytecodeSizeOffset = int(slot::ImageSize);
constexpr int BytecodeAddressOffset = int(slot::ImageAddress);
constexpr int ReferencesOffset = int(slot::HandleCount);
constexpr int StringLiteralsOffset = int(slot::InternSize);
constexpr int ImageBytesOffset = int(slot::ImageBytes); // 32 bytes the builder never writes
constexpr int ImageBytesSize = int(slot::ImageBytesSize);
constexpr int ChecksumOffset = int(slot::Checksum);
constexpr int FileDateOffset = int(slot::FileDate);
constexpr int DigestOffset = int(slot::Digest);
constexpr int IndexOffset = int(slot::Index);
constexpr int DebugInfoOffset = int(slot::DebugInfo);
} // namespace javabin

using java_binary_header_t = std::array<uint8_t, javabin::HeaderSize>;

// The tool chain's "Java.ini" ("JavaLib/Lib/Java.ini" in the program folder
// unless set); the header builder reads its "VMOptions" every time.
QString JavaIniPath();
// Test window: the tests look inside through these; the program does not call them.
// A seam: the program reads the file beside it; tests set another one.
void SetJavaIniPath(const QString &path);

// DOS date-time (date in the high 16 bits, local time) from and to the day
// count since 30 December 1899. 0 for a time before 1980 or after 2107.
uint32_t DaysToDosDateTime(double days);
// False for a value that is no valid date and time.
bool DosDateTimeToDays(uint32_t dos, double &days);
// A moment as a day count since 30 December 1899 in local time, to the
// millisecond: the form every date of the App's files is compared in.
double DateTimeToDays(const QDateTime &moment);
double MSecsToDays(int64_t msecsSinceEpoch);

class TJavaBinary {
public:
    TJavaBinary() : TJavaBinary(-1) {}
    explicit TJavaBinary(int index);

    void Clear();
    // Reads the class linker's bytecode file; throws when it does not exist,
    // false (and an empty, invalid binary) when it cannot be read.
    bool LoadBytecodeFile(const QString &path, bool debugInfo);
    // Takes a binary from an image: `header` holds the slot, `bytecode` the
    // bytes from where the bytecode starts to the end of the image. Refuses
    // (valid false) a header of another kind, a bytecode that does not fit,
    // a missing trailing signature, a wrong checksum or digest.
    bool SetFromImage(std::span<const uint8_t> header, std::span<const uint8_t> bytecode);

    bool HasBytecode() const { return valid_ && !bytecode_.empty(); }
    uint32_t GetImageSize() const;
    // The bytecode's digest, computed afresh: callable while another thread
    // writes the binary's header.
    std::array<uint8_t, 16> BytecodeDigest() const;
    // Builds the header; throws "No Bytecode found." or "Java Binary index
    // not set correctly.".
    java_binary_header_t GetHeader();
    // Writes the header into a slot with bytecode_address = address + 256;
    // `sum` is the 8-bit sum of the 101 bytes with the checksum at 0.
    void WriteHeader(std::span<uint8_t> slot, uint32_t sectionAddress, uint8_t &sum);
    // Writes the bytecode and the trailing signature; `sum` is their 8-bit sum.
    void WriteBytecode(std::span<uint8_t> destination, uint8_t &sum);
    // The whole slot form alone (section address 0); false without bytecode.
    bool WriteBinary(std::span<uint8_t> buffer);
    static uint8_t ByteSum(const uint8_t *data, size_t count);

    std::vector<uint8_t> &Bytecode() { return bytecode_; }
    const std::vector<uint8_t> &Bytecode() const { return bytecode_; }

    // Test window: the tests look inside through these; the program does not call them.
    const java_binary_header_t &StoredHeader() const { return header_; }

    // The date the header carries: the build's for a binary the build
    // loaded, the DOS form's 2-second steps for one taken from an image.
    double FileDate() const { return file_date_; }
    bool HasDosDate() const { return dos_date_; }
    void SetFileDate(double days, bool dosDate);
    // When these bytes were built, to the millisecond (ms since the epoch):
    // the bytecode file's time for a binary the build loaded; 0 while
    // unknown, for a binary from an image whose build no record names.
    int64_t BuildTime() const { return build_msecs_; }
    void SetBuildTime(int64_t msecs) { build_msecs_ = msecs; }
    // Whether a file modified at `days` is newer than the binary: than its
    // build, to the millisecond, where that is known. Otherwise the date
    // holds only the DOS form's 2-second steps (up to 1.5 s before the
    // build); the file's time is taken to the same steps, so a binary built
    // within the step of the last save is not older.
    bool IsOlderThan(double days) const;
    int Index() const { return index_; }
    void SetIndex(int index) { index_ = index; }
    bool IsValid() const { return valid_; }
    bool DebugInfo() const { return debug_info_; }

private:
    java_binary_header_t header_{};
    std::vector<uint8_t> bytecode_;
    double file_date_ = 0;
    int64_t build_msecs_ = 0;
    int index_ = -1;
    bool valid_ = false;
    bool from_image_ = false;
    // The file date came from an image's DOS date-time.
    bool dos_date_ = false;
    bool debug_info_ = false;
};

// Always exactly one binary, the Java App's main binary, with index 0.
class TJavaBinariesVector {
public:
    // The main binary as the project file holds it.
    struct TStoredBinary {
        std::array<uint8_t, 16> digest{};
        bool debugInfo = false;
        double fileDate = 0;
        bool dosDate = false;
    };

    TJavaBinariesVector() { Reset(); }
    // A fresh binary; the project file's binary is forgotten too.
    void Reset();
    // Gives the binary index 0 and puts it in place of the one binary.
    int Add(TJavaBinary binary);
    int Count() const { return int(binaries_.size()); }
    bool IsEmpty() const { return binaries_.empty(); }
    TJavaBinary &At(int i) { return binaries_.at(size_t(i)); }
    const TJavaBinary &At(int i) const { return binaries_.at(size_t(i)); }

    // Takes the main binary as the one the project file now holds (none
    // when it holds no bytecode): after the file was opened or saved.
    void NoteStored();
    // The binary the last open or save left in the project file; none
    // after a Reset, or when the file holds no binary.
    const std::optional<TStoredBinary> &Stored() const { return stored_; }

private:
    std::vector<TJavaBinary> binaries_;
    std::optional<TStoredBinary> stored_;
};
