#include "command_editor/services/HexLayout.h"

#include <algorithm>

namespace {

const char16_t HexDigits[] = u"0123456789ABCDEF";

} // namespace

QString FormatHexLines(const uint8_t *bytes, size_t size, int b, const std::atomic<bool> *abort, bool *completed)
{
    if (b < 1)
        b = 1;
    if (completed)
        *completed = true;
    // Every line has the same length, a partial last one padded, so the
    // whole text is sized once and written in place.
    const size_t lines = (size + size_t(b) - 1) / size_t(b);
    QString text(qsizetype(lines) * (4 * qsizetype(b) + 3), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    char16_t *const begin = out;
    for (size_t i = 0; i < size; i += size_t(b)) {
        if (abort && abort->load(std::memory_order_relaxed)) {
            if (completed)
                *completed = false;
            text.truncate(qsizetype(out - begin));
            return text;
        }
        const size_t end = std::min(size, i + size_t(b));
        char16_t *hex = out;
        char16_t *ascii = out + 3 * b + 1;
        for (size_t k = i; k < end; ++k) {
            const uint8_t v = bytes[k];
            hex[0] = HexDigits[v >> 4];
            hex[1] = HexDigits[v & 15];
            hex[2] = u' ';
            hex += 3;
            *ascii++ = v >= 0x20 && v <= 0x7E ? char16_t(v) : char16_t(0x00B7);
        }
        // The separator after the last cell is two blanks; a short line's
        // missing cells are blanks too.
        std::fill(hex, out + 3 * b + 1, u' ');
        ascii[0] = u'\r';
        ascii[1] = u'\n';
        out = ascii + 2;
    }
    text.truncate(qsizetype(out - begin));
    return text;
}

QString HexCaption(int b)
{
    QString caption;
    for (int i = 0; i < b; ++i) {
        if (i > 0)
            caption += u' ';
        caption += QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    }
    return caption + QStringLiteral("  ASCII");
}

QString HexGutterText(int line, int b)
{
    const qint64 offset = qint64(std::max(line, 0)) * std::max(b, 1);
    return QStringLiteral("%1").arg(offset, 4, 10, QLatin1Char('0'));
}

THexMerge MergeHexText(const QString &o, const QString &n)
{
    THexMerge m;
    const qsizetype common = std::min(o.size(), n.size());
    qsizetype j = 0;
    while (j < common && o[j] == n[j])
        ++j;
    if (j < common) {
        // Rewrite from the start of the line of the new text that holds j.
        const qsizetype start = j == 0 ? 0 : n.lastIndexOf(u'\n', j - 1) + 1;
        m.keep = int(start);
        m.append = n.mid(start);
        return m;
    }
    if (o.size() == n.size()) {
        m.keep = int(o.size());
        m.unchanged = true;
        return m;
    }
    m.keep = int(common);
    m.append = n.mid(common);
    return m;
}

THexCell HexCellAt(int x, int y, int b)
{
    THexCell c;
    if (b < 1 || x < 0 || y < 0)
        return c;
    if (x <= 3 * b - 2) {
        if (x % 3 == 2) {
            c.nextColumn = 3 * (x / 3) + 3;
            return c;
        }
        c.byte = qint64(y) * b + x / 3;
        c.run = 2 - x % 3;
        c.nextColumn = 3 * (x / 3) + 3;
        if (c.nextColumn > 3 * b - 2)
            c.nextColumn = 3 * b + 1;
        return c;
    }
    if (x >= 3 * b + 1 && x <= 4 * b) {
        c.byte = qint64(y) * b + x - (3 * b + 1);
        c.run = 1;
        c.nextColumn = x + 1 <= 4 * b ? x + 1 : -1;
        return c;
    }
    c.nextColumn = x < 3 * b + 1 ? 3 * b + 1 : -1;
    return c;
}

std::vector<int> ReplyWrapPoints(const QString &line, int k)
{
    std::vector<int> breaks;
    const int width = std::max(k + 1, 1);
    const int length = int(line.size());
    int start = 0;
    while (length - start > width) {
        int cut = start + width;
        // A "[" within the piece that has no "]" after it up to the cut
        // opens a reply name the cut would split.
        int open = -1;
        for (int i = start; i < cut; ++i) {
            if (line[i] == u'[')
                open = i;
            else if (line[i] == u']')
                open = -1;
        }
        if (open > start)
            cut = open;
        // A character beyond 16 bits stays whole on one side.
        if (line[cut].isLowSurrogate() && line[cut - 1].isHighSurrogate())
            cut += cut - 1 > start ? -1 : 1;
        if (cut >= length)
            break;
        breaks.push_back(cut);
        start = cut;
    }
    return breaks;
}
