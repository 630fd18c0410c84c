/*
 * Turns an ini text into trimmed, decoded lines plus a list of section headers, then answers
 * section lookups by scanning from a header's next line up to the next line that starts with a
 * brace. Load must run before any lookup, and each Load replaces both lists. StrToInt, the strict
 * decimal parser for values, is separate from the reading.
 */
#include "java/debugger/Ini.h"

#include "foundation/Characters.h"
#include "foundation/TextFields.h"

#include <limits>

int32_t StrToInt(const QString &text)
{
    // The lambda's int32_t return type lets each failing path be written as `return fail()`; it
    // always throws.
    const auto fail = [&text]() -> int32_t {
        throw EConvertError(QStringLiteral("\"%1\" is not a valid integer value.").arg(text));
    };
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    // A text that is empty or only a sign fails here.
    if (i == text.size())
        return fail();
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return fail();
        value = value * 10 + (c - u'0');
        // The limit of max + 1 lets "-2147483648" through and keeps a long run of digits from
        // overflowing the 64-bit value.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return fail();
    }
    if (negative)
        value = -value;
    // Only a positive value can pass the maximum here; "2147483648" fails.
    if (value > std::numeric_limits<int32_t>::max())
        return fail();
    return int32_t(value);
}

namespace {

constexpr qsizetype kPieceBytes = 4095;

// Blanks and control characters are single bytes in UTF-8 and in every
// 8-bit code page, and no byte above 127 decodes to one, so a piece is
// trimmed before it is decoded.
QByteArrayView TrimBytes(QByteArrayView piece)
{
    qsizetype from = 0, to = piece.size();
    // Every byte up to 32 is trimmed, covering blanks, tabs and CR/LF, so CRLF line ends vanish.
    while (from < to && uint8_t(piece[from]) <= 32)
        ++from;
    while (to > from && uint8_t(piece[to - 1]) <= 32)
        --to;
    return piece.sliced(from, to - from);
}

QString Decode(QByteArrayView bytes)
{
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    return CodePageToUnicode(bytes.toByteArray(), 0);
}

} // namespace

void TIni::Load(const QByteArray &text, const QString &section)
{
    lines_.clear();
    headers_.clear();
    const QString wanted = section.isEmpty() ? QString() : u'{' + section + u'}';
    bool inWanted = false;
    const QByteArrayView all(text);
    qsizetype at = 0;
    while (at < all.size()) {
        const qsizetype lineFeed = all.indexOf('\n', at);
        qsizetype length = lineFeed < 0 ? all.size() - at : lineFeed - at + 1;
        // A line longer than 4095 bytes is split, and every further piece becomes a line of its
        // own; a 5000-byte line gives pieces of 4095 and 905 bytes.
        length = std::min(length, kPieceBytes);
        const QByteArrayView piece = TrimBytes(all.sliced(at, length));
        at += length;
        // The comment test comes after trimming, so an indented ';' line is skipped too.
        if (piece.isEmpty() || piece[0] == ';')
            continue;
        const QString line = Decode(piece);
        if (line[0] == u'{') {
            // The header after the wanted section ends the reading, and that header itself is not
            // kept.
            if (inWanted)
                break;
            // With an empty section name this is never true, so the whole text is read.
            inWanted = !wanted.isEmpty() && line == wanted;
            // The index is taken before the header is appended, so firstLine is the header's own
            // line.
            headers_.push_back({line, int(lines_.size())});
        }
        lines_.append(line);
    }
}

int TIni::SectionStart(const QString &section) const
{
    const QString header = u'{' + section + u'}';
    // An exact match is searched first and a case-insensitive one only after it.
    for (const Header &h : headers_)
        if (h.name == header)
            return h.firstLine + 1;
    for (const Header &h : headers_)
        if (h.name.compare(header, Qt::CaseInsensitive) == 0)
            return h.firstLine + 1;
    return -1;
}

std::vector<std::pair<QString, QString>> TIni::ReadSection(const QString &section) const
{
    std::vector<std::pair<QString, QString>> entries;
    const int start = SectionStart(section);
    if (start < 0)
        return entries;
    // A section ends at the next line starting with '{' or at the last line.
    for (int i = start; i < lines_.size() && lines_[i][0] != u'{'; ++i)
        entries.emplace_back(GetWStrField(lines_[i], 0, u'=', false), GetWStrField(lines_[i], 1, u'=', false));
    return entries;
}

QString TIni::ReadString(const QString &section, const QString &key) const
{
    const int start = SectionStart(section);
    if (start < 0)
        return {};
    for (int i = start; i < lines_.size() && lines_[i][0] != u'{'; ++i)
        if (GetWStrField(lines_[i], 0, u'=', false) == key)
            return GetWStrField(lines_[i], 1, u'=', false);
    return {};
}

