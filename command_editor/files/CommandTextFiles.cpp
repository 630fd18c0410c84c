/*
 * Turns command-file bytes into text and lines, and writes text back out in the save forms.
 * ReadTextFileLines checks the path and size, reads the bytes and hands them to ReadTextLines.
 * ReadTextLines decodes them through DecodeTextFileBytes, enforces the line rules (no control
 * character but tab, an 8192-character limit) and feeds each line to the callback. A failure
 * leaves a reason, which the file reader shows unless it is quiet or the callback refused. The
 * encoders and the HTML and RTF exporters build the save forms, and WriteFileSafely writes through
 * QSaveFile so the target changes only on a complete commit.
 */
#include "command_editor/files/CommandTextFiles.h"

#include "foundation/Characters.h"
#include "foundation/Error.h"
#include "foundation/FileNames.h"
#include "foundation/SystemErrorText.h"
#include "foundation/TextFunctions.h"
#include "foundation/UserInteraction.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <map>

namespace {

// Command files are small; the cap keeps a wrong pick from filling memory.
constexpr qint64 kMaxCommandFile = qint64(64) << 20;

QString Escaped(const QString &text) { return text.toHtmlEscaped(); }

} // namespace

QString DecodeTextFileBytes(const QByteArray &bytes, int *encoding)
{
    int e = te_ansi;
    QString text;
    const auto *b = reinterpret_cast<const uint8_t *>(bytes.constData());
    const qsizetype n = bytes.size();
    // A 02 or 03 first byte is checked before the byte-order marks. The marker byte is dropped and
    // the rest is decoded with page 0.
    if (n >= 1 && (b[0] == 2 || b[0] == 3)) {
        e = te_marked;
        text = CodePageToUnicode(bytes.mid(1), 0);
    } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        e = te_utf16;
        // An odd trailing byte is dropped. For 7 bytes, (7-2)/2 gives 2 units. Each unit is built
        // with its low byte first.
        const qsizetype units = (n - 2) / 2;
        text.resize(units);
        // Through the raw buffer: indexing the string checks for sharing
        // on every character.
        char16_t *d = reinterpret_cast<char16_t *>(text.data());
        for (qsizetype i = 0; i < units; ++i)
            d[i] = char16_t(b[2 + 2 * i] | (b[3 + 2 * i] << 8));
    } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        e = te_utf8;
        // The three mark bytes are skipped.
        text = QString::fromUtf8(bytes.constData() + 3, n - 3);
    } else {
        text = DecodeUnmarkedText(bytes, 0);
    }
    if (encoding)
        *encoding = e;
    return text;
}

bool ReadTextLines(const QByteArray &bytes, int *encoding, int64_t *characters, const TLineCallback &callback,
                   QString *reason, QString *whole)
{
    if (reason)
        reason->clear();
    int e = te_ansi;
    const QString text = DecodeTextFileBytes(bytes, &e);
    if (encoding)
        *encoding = e;
    if (characters)
        *characters = text.size();
    if (whole)
        *whole = text;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    int index = 0;
    while (pos < n) {
        qsizetype end = pos;
        while (end < n) {
            const char16_t c = text[end].unicode();
            if (c == u'\r' || c == u'\n')
                break;
            // A control character within the first 8192 characters fails with a 1-based position:
            // 0x01 as the third character of the first line gives line #1 / column #3. One further
            // in ends the scan, and the line then fails on its length.
            if (c < 0x20 && c != u'\t') {
                if (end - pos < kTextLineBuffer) {
                    if (reason)
                        *reason = QString::asprintf("Found invalid character Hex 0x%02X at line #%d / column #%d",
                                                    unsigned(c), index + 1, int(end - pos + 1));
                    return false;
                }
                break;
            }
            ++end;
        }
        const qsizetype length = end - pos;
        // The reader's buffer holds 8192 characters: a longer line, or one
        // that fills it and has more behind it, cannot be read.
        if (length > kTextLineBuffer || (length == kTextLineBuffer && end < n)) {
            if (reason)
                *reason = QString::asprintf("Maximum line length of %d characters exceeded.", kTextLineBuffer);
            return false;
        }
        // The line is passed without its break. A refusal returns false with reason left empty.
        if (callback && !callback(text.mid(pos, length), index))
            return false;
        // A text ending in a break gives no empty last line: "a\r\n" gives one line, "a\n\n" gives
        // "a" and "". An empty text gives none.
        if (end >= n)
            break;
        pos = end + 1;
        // CR LF counts as one break, and a lone CR or LF as one each.
        if (text[end] == u'\r' && pos < n && text[pos] == u'\n')
            ++pos;
        ++index;
    }
    return true;
}

bool ReadTextFileLines(const QString &fileName, int *encoding, int64_t *characters, const TLineCallback &callback,
                       bool quiet, QString *text)
{
    if (encoding)
        *encoding = te_ansi;
    QString reason;
    bool ok = false;
    bool refused = false;
    QFile file(fileName);
    const QFileInfo info(fileName);
    int64_t size = -1;
    // A path that exists but is no file, such as a directory, is refused before its size is asked.
    if (info.exists() && !info.isFile()) {
        reason = QStringLiteral("Not a file.");
    } else {
        // The size first: a file that cannot be opened fails here with the
        // system's reason.
        try {
            size = GetFileSizeChecked(fileName);
        } catch (const EVylaError &error) {
            reason = error.Text();
        }
    }
    if (size < 0) {
        // reason says why
    } else if (size > kMaxCommandFile) {
        reason = QStringLiteral("The file is too large.");
    } else if (!file.open(QIODevice::ReadOnly)) {
        reason = GetLastErrorText();
    } else {
        // Asked for no more than the file holds (and one byte to tell that
        // it grew): a request of the cap would reserve the cap.
        const QByteArray bytes = file.read(std::min(file.size(), kMaxCommandFile) + 1);
        if (bytes.size() != file.size()) {
            reason = QStringLiteral("The file could not be read completely.");
        } else {
            bool callbackRefused = false;
            TLineCallback wrapped;
            if (callback) {
                // The wrapper tells a callback's refusal apart from a format failure, so a refusal
                // shows no message here.
                wrapped = [&](const QString &line, int index) {
                    if (callback(line, index))
                        return true;
                    callbackRefused = true;
                    return false;
                };
            }
            ok = ReadTextLines(bytes, encoding, characters, wrapped, &reason, text);
            refused = callbackRefused;
        }
    }
    if (!ok && !refused && !quiet) {
        // Without a reason, the message gives only the file name.
        if (reason.isEmpty())
            ShowMsgBox(QStringLiteral("Unable to load file\fFile name: %1").arg(Escaped(fileName)), MB_ICONHAND);
        else
            ShowMsgBox(QStringLiteral("Unable to load file\f%1\n\nFile name: %2").arg(Escaped(reason), Escaped(fileName)),
                       MB_ICONHAND);
    }
    return ok;
}

bool CheckPlainCommandText(const QString &line, int)
{
    // Characters up to 0x20, spaces and control characters alike, are trimmed from both ends.
    qsizetype a = 0, b = line.size();
    while (a < b && line[a].unicode() <= 0x20)
        ++a;
    while (b > a && line[b - 1].unicode() <= 0x20)
        --b;
    const QString t = line.mid(a, b - a);
    const char *message = nullptr;
    if (t.startsWith(QLatin1String("#macro_start")))
        message = "Unable to load file\fFile seems to be a exported macro file, not a plain text or command file.";
    else if (t.startsWith(QLatin1String("#message_start")))
        message = "Unable to load file\fFile seems to be a exported message file, not a plain text or command file.";
    else if (t.startsWith(QLatin1String("{\\rtf")))
        message = "Unable to load file\fFile seems to be a RTF file, not a plain text or command file.";
    else if (t.toLower().startsWith(QLatin1String("<!doctype html")))
        message = "Unable to load file\fFile seems to be a HTML file, not a plain text or command file.";
    if (!message)
        return true;
    ShowMsgBox(QString::fromLatin1(message), MB_ICONHAND);
    return false;
}

QByteArray EncodeUnicodeText(const QString &text)
{
    QByteArray out;
    // A byte-order mark, then each UTF-16 unit low byte first, so a surrogate pair goes out as two
    // units.
    out.reserve(2 + text.size() * 2);
    out.append(char(0xFF)).append(char(0xFE));
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

QByteArray EncodeAnsiText(const QString &text, int codePage) { return UnicodeToCodePage(text, codePage); }

namespace {

// 0x00FF80 gives "#00FF80": six hex digits, padded with zeros and in upper case.
QString HtmlColor(int64_t c) { return QStringLiteral("#%1").arg(uint32_t(c), 6, 16, QLatin1Char('0')).toUpper(); }

} // namespace

QByteArray ExportHtml(const QString &text, const std::vector<TStyledRun> &runs, const QString &fontFamily,
                      int fontPixelHeight)
{
    QString out = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Commands</title>\n"
                                 "</head>\n<body>\n<pre style=\"font-family: '%1', monospace; font-size: %2px\">")
                      .arg(fontFamily.toHtmlEscaped(), QString::number(fontPixelHeight));
    int pos = 0;
    // CR is dropped, so CR LF becomes LF inside the pre block.
    auto plain = [&](int from, int to) {
        if (to > from)
            out += text.mid(from, to - from).remove(QLatin1Char('\r')).toHtmlEscaped();
    };
    for (const TStyledRun &r : runs) {
        // Runs must come in order without overlap. A run that starts before the previous end, is
        // empty or runs past the text is skipped, and its text goes out plain with the next gap.
        if (r.start < pos || r.length <= 0 || r.start + r.length > text.size())
            continue;
        plain(pos, r.start);
        QString css;
        if (r.fore >= 0)
            css += QStringLiteral("color: %1; ").arg(HtmlColor(r.fore));
        if (r.back >= 0)
            css += QStringLiteral("background-color: %1; ").arg(HtmlColor(r.back));
        if (r.bold)
            css += QStringLiteral("font-weight: bold; ");
        if (r.italic)
            css += QStringLiteral("font-style: italic; ");
        const QString body = text.mid(r.start, r.length).remove(QLatin1Char('\r')).toHtmlEscaped();
        if (css.isEmpty())
            out += body;
        else
            out += QStringLiteral("<span style=\"%1\">%2</span>").arg(css.trimmed(), body);
        pos = r.start + r.length;
    }
    plain(pos, int(text.size()));
    out += QStringLiteral("</pre>\n</body>\n</html>\n");
    return out.toUtf8();
}

QByteArray ExportRtf(const QString &text, const std::vector<TStyledRun> &runs, const QString &fontFamily,
                     int fontPointSize)
{
    // Index 0 is the table's empty leading entry, used for -1. Other colours are numbered in order
    // of first use: fore 0xFF0000 then back 0x0000FF give cf1 and highlight2.
    std::map<int64_t, int> colours; // colour -> table index (from 1)
    std::vector<int64_t> order;
    auto colourIndex = [&](int64_t c) {
        if (c < 0)
            return 0;
        auto it = colours.find(c);
        if (it != colours.end())
            return it->second;
        order.push_back(c);
        colours[c] = int(order.size());
        return int(order.size());
    };
    // The table is filled from every run, so runs skipped later may still add entries.
    for (const TStyledRun &r : runs) {
        colourIndex(r.fore);
        colourIndex(r.back);
    }
    QString out = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fmodern %1;}}\n{\\colortbl ;")
                      .arg(QString(fontFamily).remove(QLatin1Char(';')).remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('\\')));
    for (int64_t c : order)
        out += QStringLiteral("\\red%1\\green%2\\blue%3;").arg((c >> 16) & 0xFF).arg((c >> 8) & 0xFF).arg(c & 0xFF);
    // RTF sizes are in half points, so 10 pt gives \fs20.
    out += QStringLiteral("}\n\\f0\\fs%1 ").arg(fontPointSize * 2);
    auto escapeInto = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const char16_t c = text[i].unicode();
            if (c == u'\r')
                continue;
            if (c == u'\n')
                out += QStringLiteral("\\par\n");
            else if (c == u'\\' || c == u'{' || c == u'}')
                out += QLatin1Char('\\') + QChar(c);
            else if (c == u'\t')
                out += QStringLiteral("\\tab ");
            else if (c > 127)
                out += QStringLiteral("\\u%1?").arg(int(int16_t(c)));
            else
                out += QChar(c);
        }
    };
    int pos = 0;
    for (const TStyledRun &r : runs) {
        if (r.start < pos || r.length <= 0 || r.start + r.length > text.size())
            continue;
        escapeInto(pos, r.start);
        // Each run is its own group, so its colour and style end at the closing brace.
        out += QStringLiteral("{\\cf%1\\highlight%2%3%4 ")
                   .arg(colourIndex(r.fore))
                   .arg(colourIndex(r.back))
                   .arg(r.bold ? QStringLiteral("\\b") : QString())
                   .arg(r.italic ? QStringLiteral("\\i") : QString());
        escapeInto(r.start, r.start + r.length);
        out += QLatin1Char('}');
        pos = r.start + r.length;
    }
    escapeInto(pos, int(text.size()));
    out += QStringLiteral("}\n");
    return out.toLatin1();
}

bool WriteFileSafely(const QString &fileName, const QByteArray &bytes, QString *error)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        // Falls back to EACCES when the open left errno unset.
        if (error)
            *error = GetSystemErrorText(uint32_t(errno ? errno : EACCES));
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        // errno is taken before cancelWriting can change it.
        const int code = errno;
        // Cancelling leaves the target file as it was.
        file.cancelWriting();
        if (error)
            *error = GetSystemErrorText(uint32_t(code ? code : EIO));
        return false;
    }
    // Commit replaces the target only after a complete write, and its failure is reported with EIO
    // as the fallback.
    if (!file.commit()) {
        if (error)
            *error = GetSystemErrorText(uint32_t(errno ? errno : EIO));
        return false;
    }
    return true;
}
