#include "java/debugger/Ini.h"

#include "foundation/Characters.h"
#include "foundation/TextFields.h"

#include <QStringDecoder>
#include <limits>

int32_t StrToInt(const QString &text)
{
    const auto fail = [&text]() -> int32_t {
        throw EConvertError(QStringLiteral("\"%1\" is not a valid integer value.").arg(text));
    };
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    if (i == text.size())
        return fail();
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return fail();
        value = value * 10 + (c - u'0');
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return fail();
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        return fail();
    return int32_t(value);
}

namespace {

constexpr qsizetype kPieceBytes = 4095;

QString DecodePiece(const QByteArray &piece)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(piece);
    if (utf8.hasError())
        text = CodePageToUnicode(piece, 0);
    return text;
}

QString TrimControls(const QString &text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text[from].unicode() <= 32)
        ++from;
    while (to > from && text[to - 1].unicode() <= 32)
        --to;
    return text.mid(from, to - from);
}

} // namespace

void TIni::Load(const QByteArray &text)
{
    lines_.clear();
    headers_.clear();
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype lineFeed = text.indexOf('\n', at);
        qsizetype length = lineFeed < 0 ? text.size() - at : lineFeed - at + 1;
        length = std::min(length, kPieceBytes);
        const QString line = TrimControls(DecodePiece(text.mid(at, length)));
        at += length;
        if (line.isEmpty() || line[0] == u';')
            continue;
        if (line[0] == u'{')
            headers_.push_back({line, int(lines_.size())});
        lines_.append(line);
    }
}

int TIni::SectionStart(const QString &section) const
{
    const QString header = u'{' + section + u'}';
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

QString TIni::ReadValueAt(const QString &section, int n) const
{
    const int start = SectionStart(section);
    if (start < 0 || n < 0)
        return {};
    const int i = start + n;
    for (int j = start; j <= i; ++j)
        if (j >= lines_.size() || lines_[j][0] == u'{')
            return {};
    return GetWStrField(lines_[i], 1, u'=', false);
}

int TIni::ReadSectionKeys(const QString &section, QStringList &keys) const
{
    keys.clear();
    for (auto &[key, value] : ReadSection(section))
        keys.append(key);
    return int(keys.size());
}
