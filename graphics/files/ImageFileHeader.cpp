/*
 * Builds image-file headers and the 8-bit path names stored after them. Prepare_VYI_Header fills
 * the magic, version, contents type, name offsets and a date and time stamp. The stamp comes from
 * a replaceable clock held in a function-local static, so SetImageFileClock and Now share one
 * clock.
 */
#include "graphics/files/ImageFileHeader.h"

#include "foundation/Characters.h"
#include "foundation/Error.h"
#include "foundation/FileNames.h"

#include <cstring>

namespace {

TImageFileClock &Clock()
{
    static TImageFileClock clock;
    return clock;
}

QDateTime Now()
{
    const TImageFileClock &clock = Clock();
    // An empty std::function tests false, so a cleared clock falls back to the local time.
    return clock ? clock() : QDateTime::currentDateTime();
}

// Date and time fields hold 8 characters and a NUL, whatever the text.
void PutStamp(uint8_t *field, const QString &text)
{
    // Text longer than 8 bytes in the code page is cut to 8, and the memset leaves the ninth byte
    // and any unused bytes NUL.
    const QByteArray bytes = UnicodeToCodePage(text, GetAnsiCodePage()).left(8);
    std::memset(field, 0, 9);
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
}

} // namespace

void SetImageFileClock(TImageFileClock clock) { Clock() = std::move(clock); }

bool Prepare_VYI_Header(const QByteArray &name1, const QByteArray &name2, image_file_header_t &header,
                        int contentsType)
{
    char letter;
    if (contentsType == IMAGE_FILE_CONTENTS_GRAPHIC)
        letter = 'i';
    else if (contentsType == IMAGE_FILE_CONTENTS_IMAGE)
        letter = 'd';
    else
        throw EVylaError(QStringLiteral("Found invalid contents type in Prepare_VYI_Header()"));

    image_file_header_t h;
    // "vylp-vy" plus the contents letter and a NUL make the 9-byte magic at the start of the
    // header.
    std::memcpy(h.bytes.data(), "vylp-vy", 7);
    h.bytes[7] = uint8_t(letter);
    h.bytes[8] = 0;
    h.set_version(image_file_header_t::Version);
    h.set_header_size(image_file_header_t::Size);
    h.set_contents_type(uint8_t(contentsType));

    PutStamp(h.bytes.data() + 82, Now().toString(QStringLiteral("MM/dd/yy")));
    PutStamp(h.bytes.data() + 91, Now().toString(QStringLiteral("HH:mm:ss")));

    // The sum is done in 64 bits so very long names cannot wrap before the check. For example, a
    // 10-byte name 1 gives 112 + 10 + 1 = 123, and a 5-byte name 2 adds 6, so the data starts at
    // 129.
    const uint64_t name1End = uint64_t(image_file_header_t::Size) + uint64_t(name1.size()) + 1;
    uint64_t dataOffset = name1End;
    // Without a name 2, name2_offset stays zero.
    if (!name2.isEmpty()) {
        h.set_name2_offset(uint32_t(name1End));
        dataOffset += uint64_t(name2.size()) + 1;
    }
    if (dataOffset > UINT32_MAX)
        throw EVylaError(QStringLiteral("Prepare_VYI_Header()"), QStringLiteral("the names are too long"));
    h.set_name1_offset(image_file_header_t::Size);
    h.set_data_offset(uint32_t(dataOffset));
    // `header` is assigned only after both throws, which is why a failure leaves it untouched.
    header = h;
    return true;
}

QByteArray ImageFileName8(const QString &path)
{
    return UnicodeToCodePage(NativePathToStored(path), GetAnsiCodePage());
}
