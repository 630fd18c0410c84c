#pragma once
// The file-information block behind the image in a project file: where the
// graphics and fonts came from and how they were converted, the fonts'
// character filters, the Java App, the path the project was saved under and
// the display size the graphics were made for.
//
// Layout (little-endian): a 542-byte header {"vylp-fi\0", u32 version 2,
// u32 header size 542, u32 body size, 257 UTF-16 units of project path,
// i32 display width, i32 display height}, then one 1083-byte record per
// graphic, per font its 1125-byte information block followed by its filter
// block when byte 1114 of the stored copy is 1, then the Java App data.
#include <QByteArray>
#include <QString>
#include <cstdint>

class TEEProm;
class IJavaAppProvider;

namespace fileinfo {
constexpr uint32_t HeaderSize = 542;
constexpr uint32_t CurrentVersion = 2;
constexpr uint32_t PathUnits = 257;
constexpr uint32_t JavaRecordSize = 10000;
} // namespace fileinfo

struct TFileInfoHeader {
    uint32_t version = 0;
    uint32_t body_size = 0;
    QString project_path; // native form
    int32_t display_width = 0;
    int32_t display_height = 0;
};

// The whole block (header and body). `fileName` is the native path of the
// project file being written. Raises EVylaError when the project's lists are
// shorter than its counts or the block would not fit its 32-bit size.
QByteArray BuildFileInfoBlock(TEEProm &project, const QString &fileName, int32_t displayWidth,
                              int32_t displayHeight);

// The body size when magic, version (1 or 2) and header size are right,
// else -1. `header` holds at least HeaderSize bytes.
int64_t CheckFileInfoHeader(const uint8_t *header);
// Whether the `size` bytes at `bytes` (fewer than a header) begin the way a
// block's header begins.
bool LooksLikeFileInfoStart(const uint8_t *bytes, int64_t size);
// The header's fields; only meaningful after CheckFileInfoHeader passed.
TFileInfoHeader DecodeFileInfoHeader(const uint8_t *header);

// Font part size for a format version: 1125 per font, plus from version 2
// the filter block of every font that has filters.
uint64_t GetFontInfoSize(const TEEProm &project, int version);

// Hands the body to the readers; true when the graphic or the font part was
// taken, or, when Java App data is present, the Java App loader's answer.
// The Java App's part goes to `java` (null: not taken).
bool ParseFileInfoBlock(TEEProm &project, const uint8_t *body, uint64_t bodySize, uint32_t version,
                        const QString &fileName, IJavaAppProvider *java);

// Replaces the graphic records by GraphicCount records from `data`
// (GraphicCount x 1083 bytes).
void ReadGraphicFileInfos(TEEProm &project, const uint8_t *data);
// Reads the font part of `size` bytes. Returns the bytes used; `complete`
// tells whether every font was read (a damaged part stops early).
uint64_t ReadFontInfos(TEEProm &project, const uint8_t *data, uint64_t size, uint32_t version, bool &complete);

void ResetGraphicFileInfos(TEEProm &project);
void ResetFontInfos(TEEProm &project);
void ResetFileInfos(TEEProm &project);

// The path cut to `units` UTF-16 units, never inside a surrogate pair.
QString CutPathUnits(const QString &path, int units);
