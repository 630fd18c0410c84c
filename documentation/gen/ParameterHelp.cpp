/*
 * Turns rows of the parameter vocabulary table into help rows of name, type and value text. A
 * parameter's row is followed by rows keyed "<key>.<suffix>" that name its values or bits.
 * ValueRows collects those rows, Values words the value text by the parameter's kind, and
 * ParameterHelp emits one row per form a key takes. CommandParameterHelp walks a command code and
 * passes each parameter's name on as the counter for the next one's list text.
 */
#include "documentation/gen/ParameterHelp.h"

#include "command_reference/values/ParamValueForms.h"
#include "command_reference/vocabulary/ParamLookup.h"

namespace {

// Only these kinds get forms 1 and 2 looked up in ParameterHelp.
bool IsReference(int kind) { return kind == 5 || kind == 6 || kind == 20; }

// The value rows that follow a parameter's row: "<key>.<number>" and the
// label, in table order.
QStringList ValueRows(int row, bool bits)
{
    QStringList out;
    const char16_t key = ParamTable[row].key[0];
    // Only the block of rows right after the parameter counts. The walk stops at the first key
    // that isn't "<first key char>.<suffix>" with three or more characters, or at a null key or
    // name.
    for (int r = row + 1; r + 1 < ParamTableRows && ParamTable[r].key && ParamTable[r].name; ++r) {
        const QString k = QString::fromUtf16(ParamTable[r].key);
        if (k.size() < 3 || k[0] != QChar(key) || k[1] != QLatin1Char('.'))
            break;
        const QString label = QString::fromUtf16(ParamTable[r].name);
        bool ok = false;
        const int number = k.mid(2).toInt(&ok);
        // With bits, a suffix of 0 to 30 gives its weight, so ".3" labelled "bold" becomes "bit 3
        // (8) = bold". Any other suffix is written as it stands, as in "3 = bold".
        if (bits && ok && number >= 0 && number < 31)
            out << QStringLiteral("bit %1 (%2) = %3").arg(number).arg(1u << number).arg(label);
        else
            out << k.mid(2) + QStringLiteral(" = ") + label;
    }
    return out;
}

// What a project reference names, by the bound of its index.
QString ReferencedItem(const param_desc_t &row)
{
    const bool animated = row.key[0] == 0xF9;
    switch (row.maximum) {
    case 0x70000006: return animated ? QStringLiteral("animated graphic") : QStringLiteral("graphic");
    case 0x70000007: return QStringLiteral("font");
    case 0x70000008: return QStringLiteral("text message");
    case 0x70000009: return QStringLiteral("macro");
    default: return QStringLiteral("item");
    }
}

QString Range(const param_desc_t &row)
{
    // Only the text is used; the two integers are not read afterwards.
    int64_t minimum = 0, maximum = 0;
    return GetRangeText(row, minimum, maximum);
}

QString Values(int r, const QString &indexName, const QString &previous)
{
    const param_desc_t &row = ParamTable[r];
    const int kind = ParamKind(row);
    // List texts name the parameter that holds the count; when no name is given, a generic phrase
    // stands in.
    const QString counter = previous.isEmpty() ? QStringLiteral("the parameter before it") : previous;
    switch (kind) {
    case 2: {
        const QStringList names = ValueRows(r, false);
        // With no named values in the table, the numeric range is shown instead.
        return names.isEmpty() ? Range(row) : names.join(QStringLiteral(", "));
    }
    case 10: {
        const QStringList bits = ValueRows(r, true);
        return bits.isEmpty() ? Range(row)
                              : bits.join(QStringLiteral(", ")) + QStringLiteral("; the value is the sum of the bits set");
    }
    case 11: return QStringLiteral("0 = off, 1 = on");
    case 7: return Range(row) + QStringLiteral(": red + green \u00D7 256 + blue \u00D7 65536");
    case 9: case 16: return QStringLiteral("text, ended by a zero byte");
    case 15: return QStringLiteral("a file or folder name, ended by a zero byte");
    case 21: return QStringLiteral("Unicode text, two bytes a character (high byte first), ended by two zero bytes");
    case 12: return Range(row) + QStringLiteral(" per pixel, as many words as %1 says").arg(counter);
    case 17: return QStringLiteral("bytes, as many as %1 says").arg(counter);
    case 18: return QStringLiteral("one character, ") + Range(row);
    case 13: return QString();
    case 5: case 6: case 20:
        // Form 0 is the plain index, form 1 a project item worded by ReferencedItem, and form 2 a
        // graphic file. Forms 1 and 2 say they replace indexName.
        switch (ParamForm(row)) {
        case 0: return Range(row);
        case 1:
            return QStringLiteral("the name of a %1 of the project, in place of %2").arg(ReferencedItem(row), indexName);
        case 2:
            return QStringLiteral("the name of a graphic file, in place of %1").arg(indexName);
        default: return QString();
        }
    default:
        return Range(row);
    }
}

} // namespace

std::vector<TParameterHelp> ParameterHelp(char16_t key, const QString &previous)
{
    std::vector<TParameterHelp> out;
    // Without a form-0 row the key yields no rows, whatever other forms exist.
    const int plain = TParamLookup::FindParamRow(key, 0);
    if (plain < 0)
        return out;
    const QString indexName = QString::fromUtf16(ParamTable[plain].name);
    const int lastForm = IsReference(ParamKind(ParamTable[plain])) ? 2 : 0;
    for (int form = 0; form <= lastForm; ++form) {
        const int r = form == 0 ? plain : TParamLookup::FindParamRow(key, form);
        if (r < 0)
            continue;
        const param_desc_t &row = ParamTable[r];
        out.push_back({QString::fromUtf16(row.name), TParamLookup::ParamTypeName(row), Values(r, indexName, previous)});
    }
    return out;
}

std::vector<TParameterHelp> CommandParameterHelp(const QString &code)
{
    std::vector<TParameterHelp> out;
    QString previous;
    for (const QChar ch : code) {
        // Letters, then a selector key (U+0080 to U+008F), then the
        // parameter keys from U+0091 on.
        if (ch.unicode() < 0x91)
            continue;
        const std::vector<TParameterHelp> rows = ParameterHelp(ch.unicode(), previous);
        if (rows.empty())
            continue;
        // The first row holds the form-0 name, which becomes the counter for later keys; keys the
        // table lacks leave previous unchanged.
        previous = rows.front().name;
        out.insert(out.end(), rows.begin(), rows.end());
    }
    return out;
}
