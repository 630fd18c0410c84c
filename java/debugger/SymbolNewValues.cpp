// New values typed in the inspector, written back into the stopped VM.
#include "java/debugger/SymbolEngine.h"

#include "foundation/UserInteraction.h"
#include "java/debugger/DbgPlugin.h"
#include "java/debugger/DebugLookups.h"
#include "java/debugger/SymbolEngineShared.h"

#include <bit>

using namespace inspect;

namespace {

// Turns the text a user types in the inspector into raw values and writes them into the stopped VM
// through the link. SetNewValue is the entry point: it sends String and StringBuffer targets to
// SetNewString and handles primitives and primitive-array elements itself. For primitives,
// ConvertNewValue (with ParseCharLiteral) builds the 32-bit word, and SetValueTarget chooses the
// kind, object and index that CmdSetValue needs. SetNewString relies on charArray_, stringOffset_
// and currentLength_, which FormatCharArrayText leaves behind when it shows the same text. Bad
// input is reported in a message box and gives false; a few target faults throw EVylaError
// instead.
const QString kStringClass = QStringLiteral("java/lang/String");
const QString kStringBufferClass = QStringLiteral("java/lang/StringBuffer");

// True for the two classes whose text can be overwritten; SetNewValue routes both a String part
// and a String or StringBuffer element of an object array to SetNewString.
bool IsTextClass(const QString &className) { return className == kStringClass || className == kStringBufferClass; }

// True only when text is non-empty and every character passes ok, so an empty digit run, such as
// the one after a bare "0x" or "-", fails before any conversion.
bool AllOf(const QString &text, bool (*ok)(QChar))
{
    for (QChar c : text)
        if (!ok(c))
            return false;
    return !text.isEmpty();
}

// Runs after toUpper, so only A-F count as letters; the code below 128 keeps out the non-ASCII
// digits that isDigit also accepts.
bool IsHexDigit(QChar c) { return c.isDigit() ? c.unicode() < 128 : (c >= 'A' && c <= 'F'); }
// ASCII 0-9 only, so toLongLong never sees spaces, inner signs or digits from other scripts.
bool IsDecDigit(QChar c) { return c >= '0' && c <= '9'; }

// The start offset of a new String text: hexadecimal after "0x", else decimal.
bool ParseOffset(const QString &field, int &offset)
{
    // Upper-casing lets one test match both "0x" and "0X".
    const QString text = field.trimmed().toUpper();
    bool ok = false;
    qlonglong v;
    if (text.startsWith(QLatin1String("0X")))
        v = AllOf(text.mid(2), IsHexDigit) ? text.mid(2).toLongLong(&ok, 16) : 0;
    else {
        // One leading sign may pass the digit check, but the whole text, sign included, is
        // converted; "-5" parses and is then rejected by the range test below.
        const QString digits = text.startsWith('-') || text.startsWith('+') ? text.mid(1) : text;
        v = AllOf(digits, IsDecDigit) ? text.toLongLong(&ok, 10) : 0;
    }
    // Negative offsets would write before the String's own characters.
    if (!ok || v < 0 || v > 0x7FFFFFFF)
        return false;
    offset = int(v);
    return true;
}

} // namespace

// Needs the same quote character at both ends and exactly two of it in the text, so 'a' and "a"
// pass while ''' fails. The inside is trimmed, so ' x ' gives 120. Only \t, \n and \r are escapes
// (9, 10, 13), and anything else longer than one character throws. The result is the UTF-16 code
// unit.
uint32_t TInspectEngine::ParseCharLiteral(const QString &text)
{
    const QChar quote = text.isEmpty() ? QChar() : text[0];
    if (text.size() < 2 || !text.endsWith(quote) || text.count(quote) != 2)
        throw EVylaError(QStringLiteral("Invalid character format."));
    const QString inner = text.mid(1, text.size() - 2).trimmed();
    if (inner.isEmpty())
        throw EVylaError(QStringLiteral("A character must be specified between the quotes."));
    if (inner == QLatin1String("\\t"))
        return 9;
    if (inner == QLatin1String("\\n"))
        return 10;
    if (inner == QLatin1String("\\r"))
        return 13;
    if (inner.size() == 1)
        return inner[0].unicode();
    throw EVylaError(QStringLiteral("Only one character can be specified between the quotes."));
}

// Builds the 32-bit pattern that CmdSetValue sends, keyed on the first letter of the signature. On
// bad text it fills error and returns nullopt, but a bad quoted character throws through
// ParseCharLiteral instead.
std::optional<uint32_t> TInspectEngine::ConvertNewValue(const QString &signature, const QString &input, bool wideChars,
                                                        QString &error)
{
    const QString text = input.trimmed();
    const char type = signature.isEmpty() ? '\0' : signature[0].toLatin1();
    if (type == 'Z') {
        const QString up = text.toUpper();
        if (up == QLatin1String("T") || up == QLatin1String("TRUE"))
            return 1u;
        if (up == QLatin1String("F") || up == QLatin1String("FALSE"))
            return 0u;
        error = QStringLiteral("Invalid boolean value\fExpecting: t, true, f or false.");
        return std::nullopt;
    }
    // Any type accepts a quoted character, and it returns before the range checks below, so 'A'
    // for an int field writes 65.
    if (text.startsWith('\'') || text.startsWith('"'))
        return ParseCharLiteral(text);
    const QString up = text.toUpper();
    const bool hex = up.startsWith(QLatin1String("0X"));
    int64_t value = 0;
    bool ok = false;
    // Hexadecimal is read as an unsigned bit pattern up to 0xFFFFFFFF and is tested before the
    // float branch, so "0x3F800000" for a float field stores those bits unchanged.
    if (hex) {
        const QString digits = up.mid(2);
        if (AllOf(digits, IsHexDigit))
            value = digits.toLongLong(&ok, 16);
        if (!ok || value > 0xFFFFFFFFll) {
            error = QStringLiteral("Invalid hexadecimal number format");
            return std::nullopt;
        }
    } else if (type == 'F') {
        // Decimal float text is converted and its IEEE bits are returned as they are; no range
        // table applies to floats.
        const float f = up.toFloat(&ok);
        if (!ok) {
            error = QStringLiteral("Invalid number format");
            return std::nullopt;
        }
        return std::bit_cast<uint32_t>(f);
    } else {
        const QString digits = up.startsWith('-') || up.startsWith('+') ? up.mid(1) : up;
        if (AllOf(digits, IsDecDigit))
            value = up.toLongLong(&ok, 10);
        // Decimal accepts the union of the signed and unsigned 32-bit ranges, so -1 and 4294967295
        // both become 0xFFFFFFFF.
        if (!ok || value < INT32_MIN || value > int64_t(UINT32_MAX)) {
            error = QStringLiteral("Invalid number format");
            return std::nullopt;
        }
    }
    // Hex limits are unsigned only, since a hex value is never negative here; decimal uses signed
    // bounds. A byte takes -128..127 in decimal or 0..0xFF in hex.
    auto outside = [&](int64_t lowDec, int64_t highDec, int64_t highHex) {
        return hex ? value > highHex : (value < lowDec || value > highDec);
    };
    switch (type) {
    case 'B':
        if (outside(-128, 127, 0xFF)) {
            error = hex ? QStringLiteral("Hexadecimal number out of range for 'byte' data type.\nExpecting: 0 to 0xFF")
                        : QStringLiteral("Decimal number out of range for 'byte' data type.\nExpecting: -128 to 127");
            return std::nullopt;
        }
        break;
    case 'S':
        if (outside(-32768, 32767, 0xFFFF)) {
            error = hex ? QStringLiteral("Hexadecimal number out of range for 'short' data type.\nExpecting: 0 to 0xFFFF")
                        : QStringLiteral("Decimal number out of range for 'short' data type.\nExpecting: -32768 to 32767");
            return std::nullopt;
        }
        break;
    // The char width follows the VM: 16-bit when wideChars, else 8-bit, in both decimal and hex.
    case 'C':
        if (wideChars && outside(0, 0xFFFF, 0xFFFF)) {
            error = QStringLiteral("Value out of range for 'unicode char' data type.\nExpecting: character in quotes or "
                                   "a number 0 to 0xFFFF");
            return std::nullopt;
        }
        if (!wideChars && outside(0, 0xFF, 0xFF)) {
            error = QStringLiteral("Value out of range for 'char' data type.\nExpecting: character in quotes or a "
                                   "number 0 to 0xFF");
            return std::nullopt;
        }
        break;
    default: break;
    }
    // Negative decimals wrap to two's complement: -128 for a byte is sent as 0xFFFFFF80.
    return uint32_t(value);
}

// Accepts either "text" or offset, "text"; the offset goes through ParseOffset. For example, 4,
// "a\"b" gives offset 4 and the three characters a"b. Fields after the second are ignored.
bool TInspectEngine::ParseNewStringInput(const QString &input, int &offset, QString &text, QString &error)
{
    // Fields at commas outside double quotes (an escaped quote stays inside).
    QStringList fields;
    QString current;
    bool quoted = false;
    for (int i = 0; i < input.size(); ++i) {
        const QChar c = input[i];
        // Inside quotes, a backslash and the character after it are copied together, so an escaped
        // quote neither ends the quoted run nor exposes a comma to the split.
        if (quoted && c == '\\' && i + 1 < input.size()) {
            current += c;
            current += input[++i];
            continue;
        }
        // The quote itself stays in the field, because the check below needs it at both ends.
        if (c == '"')
            quoted = !quoted;
        if (c == ',' && !quoted) {
            fields << current;
            current.clear();
        } else
            current += c;
    }
    fields << current;
    offset = 0;
    // With no comma the only field is the text, and offset stays 0.
    QString field = fields[0];
    if (fields.size() > 1) {
        if (!ParseOffset(fields[0], offset)) {
            error = QStringLiteral("Unable to get string start index");
            return false;
        }
        field = fields[1];
    }
    field = field.trimmed();
    if (field.size() < 2 || !field.startsWith('"') || !field.endsWith('"')) {
        error = QStringLiteral("Input Error\fSpecified characters must be enclosed in double quotes");
        return false;
    }
    const QString inner = field.mid(1, field.size() - 2);
    text.clear();
    // Unescaping happens in a second pass and supports only \", \\, \n, \r and \t; a trailing lone
    // backslash or any other escape fails with a message naming it.
    for (int i = 0; i < inner.size(); ++i) {
        if (inner[i] != '\\') {
            text += inner[i];
            continue;
        }
        if (++i >= inner.size()) {
            error = QStringLiteral("Input Error\fIncomplete escape character sequence");
            return false;
        }
        switch (inner[i].unicode()) {
        case '"': text += '"'; break;
        case '\\': text += '\\'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        default:
            error = QStringLiteral("Input Error\fUnexpected escape character '\\%1'.\nSupported escape characters: "
                                   "\\\" \\t \\r \\n \\\\")
                        .arg(inner[i]);
            return false;
        }
    }
    return true;
}

// Picks the CmdSetValue target. A local gives kind 1 with its slot, a static field kind 3 with its
// index and no object, and an instance field kind 2 with its index and owning object. That object
// is the value of the previous part, so for a.b it is a; a one-part field belongs to the current
// object, which CmdInspect code 4 returns. A part with neither a local nor a field throws.
void TInspectEngine::SetValueTarget(TSymbolPart &part, uint16_t &kind, uint32_t &reference, uint16_t &index)
{
    // Stays zero unless an instance field needs its object.
    reference = 0;
    if (part.localVar) {
        kind = 1;
        index = uint16_t(part.localVar->Slot);
    } else if (part.field && (part.field->AccessFlags & kAccStatic)) {
        kind = 3;
        index = uint16_t(part.field->Index);
    } else if (part.field) {
        kind = 2;
        index = uint16_t(part.field->Index);
        if (parts_.size() > 1)
            reference = parts_[parts_.size() - 2].value;
        else {
            uint32_t self = 0;
            if (!LinkOrThrow().CmdInspect(4, 0, 0, self))
                throw EVylaError(QStringLiteral("Unable to retrieve object value."));
            reference = RefMask(self);
        }
    } else
        throw EVylaError(QStringLiteral("Invalid data for the symbol."));
}

bool TInspectEngine::SetNewValue(const QString &input)
{
    InitDebugContext();
    const QString text = input.trimmed();
    if (text.isEmpty()) {
        ShowBox(QStringLiteral("Input Error\fThe new value must not be blank"), MB_ICONASTERISK);
        return false;
    }
    // Without a resolved symbol there is no target, so this returns false without a message.
    if (parts_.empty())
        return false;
    TSymbolPart &part = parts_.back();
    // True for an indexed element of an array, as in a[3].
    const bool element = part.arrayIndex >= 0 && (part.kind == spk_object_array || part.kind == spk_primitive_array);
    if (part.kind == spk_object && part.classData && IsTextClass(part.classData->ClassName))
        return SetNewString(text);
    if (part.kind == spk_object_array && element && IsTextClass(ClassNameOfSignature(ElementSignature(part))))
        return SetNewString(text);
    // Everything else, such as this or objects other than the two text classes, cannot take a
    // typed value.
    if (part.kind != spk_primitive && part.kind != spk_primitive_array) {
        ShowBox(QStringLiteral("Input Error\fThe new value can be set only for primitive data types, arrays of "
                               "primitive data types or\nString/StringBuffer objects."),
                MB_ICONASTERISK);
        return false;
    }
    TDbgPlugin &link = LinkOrThrow();
    uint16_t kind = 0, index = 0;
    uint32_t reference = 0;
    QString signature;
    if (part.kind == spk_primitive_array) {
        int64_t at = part.arrayIndex;
        // A whole array with no index in the symbol writes the element selected in the view, or
        // element 0 when nothing is selected or there is no view.
        if (at < 0) {
            const int row = view_ ? view_->SelectedArrayRow() : -1;
            at = row >= 0 ? row : 0;
        }
        signature = ElementSignature(part);
        // The index travels in the 16-bit field of CmdSetValue, so 65535 is the last element it
        // can reach.
        if (at > 0xFFFF)
            throw EVylaError(QStringLiteral("Array index must not be greater than 0xFFFF (65535)."));
        // Kind 5 addresses an array element: index is the element and reference is the array
        // itself.
        kind = 5;
        index = uint16_t(at);
        reference = part.value;
    } else {
        signature = part.Signature();
        SetValueTarget(part, kind, reference, index);
    }
    QString error;
    // WideChars decides whether char values may reach 0xFFFF or only 0xFF.
    const auto value = ConvertNewValue(signature, text, WideChars(), error);
    if (!value) {
        ShowBox(error, MB_ICONASTERISK);
        return false;
    }
    if (!link.CmdSetValue(kind, reference, index, *value)) {
        ShowBox(QStringLiteral("Communication Error\fUnable to send the new value to the remote VM"), MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

// Writes characters into the char array of the String or StringBuffer formatted last. charArray_,
// stringOffset_ and currentLength_ come from FormatCharArrayText, so that object must have been
// formatted before this runs.
bool TInspectEngine::SetNewString(const QString &input)
{
    int offset = 0;
    QString text, error;
    if (!ParseNewStringInput(input, offset, text, error)) {
        ShowBox(error, MB_ICONASTERISK);
        return false;
    }
    TDbgPlugin &link = LinkOrThrow();
    const bool wide = WideChars();
    // An 8-bit VM keeps its Strings as UTF-8: lengths and offsets are bytes.
    const int units = wide ? int(text.size()) : int(text.toUtf8().size());
    // With count 10, offset 8 and three units, 11 > 10 and the write is refused, so nothing runs
    // past the object's length.
    if (int64_t(offset) + units > currentLength_) {
        ShowBox(QStringLiteral("Input Error\fSpecified characters will not fit into destination object.\nDecrease "
                               "the number of characters and/or change the starting offset."),
                MB_ICONASTERISK);
        return false;
    }
    // A debug buffer size of zero in the sync info means the default request maximum is used.
    const int buffer = link.SyncInfo().debugBufferSize ? link.SyncInfo().debugBufferSize : jdbg::kVmRequestMax;
    // Twelve bytes of each request are held back and the rest is divided by the unit size; a
    // 512-byte buffer allows 250 wide or 500 narrow units.
    const int limit = std::max(0, buffer - 12) / (wide ? 2 : 1);
    if (units > limit) {
        ShowBox(QStringLiteral("Input Error\fSpecified characters must fit the VM debug buffer size.\nDecrease the "
                               "number of characters to be <= %1")
                    .arg(limit),
                MB_ICONHAND);
        return false;
    }
    // An empty quoted text fails silently: no box is shown and nothing is sent.
    if (units == 0)
        return false;
    // The String's characters start at its own offset into a maybe shared array.
    const int64_t start = int64_t(stringOffset_) + offset;
    // The start also travels in 16 bits, so the String's own offset plus the typed one must stay
    // at or below 65535.
    if (start > 0xFFFF) {
        ShowBox(QStringLiteral("Unable to get string start index"), MB_ICONASTERISK);
        return false;
    }
    if (!link.CmdSetString(charArray_, uint16_t(start), text)) {
        ShowBox(QStringLiteral("Communication Error\fUnable to send the new value to the remote VM."), MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}
