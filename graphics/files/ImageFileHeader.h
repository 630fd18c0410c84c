#pragma once
// The 112-byte header shared by image files (one graphic, ".vyi") and data
// files (a compiled controller image, ".vyd"), and the 8-bit names that
// follow it. A file is: header, name 1 and its NUL, name 2 and its NUL (data
// files only, when there is one), the data, and the trailer "vylp".
#include "project/RecordBytes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

enum : uint8_t {
    IMAGE_FILE_CONTENTS_GRAPHIC = 1, // ".vyi"
    IMAGE_FILE_CONTENTS_IMAGE = 4,   // ".vyd"
};

struct image_file_header_t {
    static constexpr size_t Size = 112;
    static constexpr uint32_t Version = 1;
    std::array<uint8_t, Size> bytes{};

    VYLA_U32_FIELD(version, 9)
    VYLA_U32_FIELD(header_size, 13)
    VYLA_U8_FIELD(contents_type, 17)
    VYLA_U32_FIELD(data_offset, 18)
    VYLA_U32_FIELD(data_size, 22)
    VYLA_BLOCK_FIELD(digest, 26, 16)
    VYLA_BLOCK_FIELD(graphic_name, 42, 32)
    VYLA_U32_FIELD(name2_offset, 100)
    VYLA_U32_FIELD(name1_offset, 104)

    // The date ("mm/dd/yy") and time ("hh:mm:ss") of writing, as stored.
    QByteArray date() const { return vylabytes::GetText8(bytes.data() + 82, 9); }
    QByteArray time() const { return vylabytes::GetText8(bytes.data() + 91, 9); }

    bool operator==(const image_file_header_t &) const = default;
};

// The four bytes after the data.
inline constexpr char ImageFileTrailer[4] = {'v', 'y', 'l', 'p'};
// Header + names + trailer of an SD-card file "IMG%05d.VYI" without data.
inline constexpr uint32_t SdCardFileOverhead = 112 + 13 + 4;

// Fills `header` from the template for the given names and contents type:
// magic, version, header size, contents type, name offsets, data offset,
// date and time. Data size, digest and graphic name stay zero for the
// caller. A contents type other than 1 or 4 raises EVylaError and leaves
// `header` untouched.
bool Prepare_VYI_Header(const QByteArray &name1, const QByteArray &name2, image_file_header_t &header,
                        int contentsType);

// The 8-bit form a path takes as name 1: the stored-path form ("\"
// separators) in the ANSI code page, "?" for what the page lacks.
QByteArray ImageFileName8(const QString &path);

// The clock the header's date and time come from (the local time by
// default). Tests set their own; an empty function restores the default.
using TImageFileClock = std::function<QDateTime()>;
void SetImageFileClock(TImageFileClock clock);
