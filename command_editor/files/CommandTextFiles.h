#pragma once
// Command text files: the line reader with its checks and messages, the
// plain-text check, the decoder the entry editor loads with, and the
// writers of the save forms (Unicode and ANSI text, HTML and RTF).
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// Encodings told apart by the first bytes: 0 no mark (UTF-8 when valid,
// else the ANSI page), 1 FF FE UTF-16LE, 2 a 02 or 03 marker byte before
// 8-bit text, 3 EF BB BF UTF-8.
enum TTextEncoding { te_ansi = 0, te_utf16 = 1, te_marked = 2, te_utf8 = 3 };

constexpr int kTextLineBuffer = 8192;

// false from the callback stops the reading.
using TLineCallback = std::function<bool(const QString &line, int index)>;

// Reads the file line by line; true when all of it was read and the
// callback never refused. Failures show "Unable to load file..." unless
// quiet. text (optional) receives the whole decoded text, after the marker.
bool ReadTextFileLines(const QString &fileName, int *encoding, int64_t *characters,
                       const TLineCallback &callback, bool quiet, QString *text = nullptr);

// The same on bytes in memory; reason receives the failure text (empty when
// there is none).
bool ReadTextLines(const QByteArray &bytes, int *encoding, int64_t *characters, const TLineCallback &callback,
                   QString *reason, QString *text = nullptr);

// Decodes a whole file image by its first bytes.
QString DecodeTextFileBytes(const QByteArray &bytes, int *encoding);

// false, after its message, for a line that begins a file of another kind
// (an exported macro or message file, RTF, HTML).
bool CheckPlainCommandText(const QString &line, int index = 0);

// Save forms 1 and 2: UTF-16LE with FF FE, and the ANSI page ("?" where a
// character has no byte).
QByteArray EncodeUnicodeText(const QString &text);
QByteArray EncodeAnsiText(const QString &text, int codePage = 0);

// One styled stretch of text for the HTML and RTF writers; colours as
// 0xRRGGBB, -1 none.
struct TStyledRun {
    int start = 0;
    int length = 0;
    int64_t fore = -1;
    int64_t back = -1;
    bool bold = false;
    bool italic = false;
};

QByteArray ExportHtml(const QString &text, const std::vector<TStyledRun> &runs, const QString &fontFamily,
                      int fontPixelHeight);
QByteArray ExportRtf(const QString &text, const std::vector<TStyledRun> &runs, const QString &fontFamily,
                     int fontPointSize);

// Writes through QSaveFile; error receives the reason on failure.
bool WriteFileSafely(const QString &fileName, const QByteArray &bytes, QString *error);
