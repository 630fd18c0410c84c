// Value texts of the inspector engine: primitives, Strings, arrays and
// objects as the VM holds them.
#include "java/debugger/SymbolEngine.h"

#include "foundation/UserInteraction.h"
#include "java/debugger/DbgPlugin.h"
#include "java/debugger/DebugLookups.h"
#include "java/debugger/SymbolEngineShared.h"
#include "java/model/JavaError.h"

#include "device/link/LinkTime.h"

#include <QStringDecoder>

#include <bit>

using namespace inspect;

namespace {

// Reads values from the stopped VM through the link and turns them into the inspector's texts and
// rows. FormatPrimitive formats 32-bit words under value-format flags. FormatCharArrayText reads
// String and StringBuffer text and leaves the char array, start and length in charArray_,
// stringOffset_ and currentLength_, which SetNewString later writes through. ReadElements reads
// arrays in chunks under a deadline, and the results become one text, wrapped lines or table rows.
// DescribeValue picks, from the last part's kind, whether the window shows text, an object page or
// an array range.
const QString kStringClass = QStringLiteral("java/lang/String");
const QString kStringBufferClass = QStringLiteral("java/lang/StringBuffer");
// Origin text for the EJavaError exceptions that FormatArrElements throws.
const char *const kArrOrigin = "TInspectEngine::FormatArrElements()";

// References as the debugger prints them: 0x1A2B becomes [0x00001A2B].
QString Hex8(uint32_t v) { return QString::asprintf("[0x%08X]", v); }

// Array dimensions of a signature: "[[I" gives 2 and "I" gives 0.
int LeadingBrackets(const QString &signature)
{
    int n = 0;
    while (n < signature.size() && signature[n] == '[')
        ++n;
    return n;
}

// A character as the debugger quotes it.
QString CharText(uint32_t value, bool wide)
{
    // Control characters and the backslash are shown escaped, so the quoted text stays on one
    // line.
    switch (value) {
    case 9: return QStringLiteral("'\\t'");
    case 10: return QStringLiteral("'\\n'");
    case 13: return QStringLiteral("'\\r'");
    case '\\': return QStringLiteral("'\\\\'");
    default: break;
    }
    // A narrow VM keeps only the low byte, so 0x141 shows as 'A' (0x41).
    if (wide)
        return QStringLiteral("'") + QChar(char16_t(value & 0xFFFF)) + '\'';
    return QStringLiteral("'") + QChar(char16_t(value & 0xFF)) + '\'';
}

} // namespace

QString TInspectEngine::TypeNameOfSignature(const QString &signature)
{
    const int dims = LeadingBrackets(signature);
    const QString element = signature.mid(dims);
    QString name;
    switch (element.isEmpty() ? '\0' : element[0].toLatin1()) {
    case 'B': name = QStringLiteral("byte"); break;
    case 'C': name = QStringLiteral("char"); break;
    case 'D': name = QStringLiteral("double"); break;
    case 'F': name = QStringLiteral("float"); break;
    case 'I': name = QStringLiteral("int"); break;
    case 'J': name = QStringLiteral("long"); break;
    case 'S': name = QStringLiteral("short"); break;
    case 'V': name = QStringLiteral("void"); break;
    case 'Z': name = QStringLiteral("boolean"); break;
    case 'L': name = ShortClassName(ClassNameOfSignature(element)); break;
    default: name = QStringLiteral("???"); break;
    }
    for (int i = 0; i < dims; ++i)
        name += QStringLiteral("[]");
    return name;
}

// Returns the text between the first 'L' and the last ';', which also works past leading brackets:
// "[Ljava/lang/String;" gives java/lang/String. It is empty when there is no 'L' or nothing lies
// between.
QString TInspectEngine::ClassNameOfSignature(const QString &signature)
{
    const int l = int(signature.indexOf('L')), end = int(signature.lastIndexOf(';'));
    if (l < 0 || end <= l + 1)
        return QString();
    return signature.mid(l + 1, end - l - 1);
}

// Only one dimension is supported: one leading character is dropped, so "[I" gives I, and two or
// more brackets throw. A part with neither a local nor a field also throws, since its Signature
// would be empty.
QString TInspectEngine::ElementSignature(const TSymbolPart &part)
{
    if (!part.localVar && !part.field)
        throw EVylaError(QStringLiteral("Internal exception.\n\nMissing LocalVar/Filed data"));
    const QString signature = part.Signature();
    if (LeadingBrackets(signature) > 1)
        throw EVylaError(QStringLiteral("Currently only single dimensional can be inspected directly."));
    return signature.mid(1);
}

// Formats one 32-bit word as the signature's primitive type under the vf flags. Long, double,
// object and array signatures fall to the default branch, which prints bracketed hex or null.
// Float reinterprets the bits, and boolean prints true or false. Integer types print each selected
// form in a fixed order (binary, decimal, hex, hex-decimal, char), separated by spaces. For
// example, int 255 with vfTypeName|vfHexDecimal gives int: [0x000000FF]  255.
QString TInspectEngine::FormatPrimitive(const QString &signature, uint32_t value, uint32_t flags) const
{
    const char type = signature.isEmpty() ? '\0' : signature[0].toLatin1();
    const bool wide = WideChars();
    // Masking first keeps every later form, decimal included, within 0..255 on a narrow VM.
    if (type == 'C' && !wide)
        value &= 0xFF;
    QString typeName;
    // Digit count of the binary form; boolean prints a single digit.
    int bits = 0;
    switch (type) {
    case 'B': typeName = QStringLiteral("byte"); bits = 8; break;
    case 'S': typeName = QStringLiteral("short"); bits = 16; break;
    case 'I': typeName = QStringLiteral("int"); bits = 32; break;
    case 'Z': typeName = QStringLiteral("boolean"); bits = 1; break;
    case 'C': typeName = QStringLiteral("char"); bits = wide ? 16 : 8; break;
    case 'F': typeName = QStringLiteral("float"); break;
    default: {
        const QString lead = (flags & vfTypeName) ? QStringLiteral("(unsupported type)  ") : QString();
        return value ? lead + QString::asprintf("[0x%08X]", value) : lead + QStringLiteral("null");
    }
    }
    QString text;
    if (type == 'F')
        text = QString::asprintf("%g", double(std::bit_cast<float>(value)));
    else if (type == 'Z')
        text = value ? QStringLiteral("true") : QStringLiteral("false");
    else {
        QString hex;
        switch (type) {
        case 'B': hex = QString::asprintf("0x%02X", value & 0xFF); break;
        // Hex width follows the type: two digits for byte and narrow char, four for short and wide
        // char, eight otherwise.
        case 'C': hex = wide ? QString::asprintf("0x%04X", value & 0xFFFF) : QString::asprintf("0x%02X", value & 0xFF); break;
        case 'S': hex = QString::asprintf("0x%04X", value & 0xFFFF); break;
        default: hex = QString::asprintf("0x%08X", value); break;
        }
        QStringList pieces;
        if (flags & vfBinary) {
            QString digits;
            for (int i = bits - 1; i >= 0; --i)
                digits += (value >> i) & 1 ? '1' : '0';
            pieces << digits;
        }
        if (flags & vfDecimal)
            pieces << QString::number(int32_t(value));
        if (flags & vfHex)
            pieces << hex;
        if (flags & vfHexDecimal)
            pieces << QStringLiteral("[%1]  %2").arg(hex).arg(int32_t(value));
        if (flags & vfChar)
            pieces << CharText(value, wide);
        text = pieces.join(' ');
    }
    return (flags & vfTypeName) ? typeName + QStringLiteral(": ") + text : text;
}

// ---------------------------------------------------------------- strings

bool TInspectEngine::FormatString(uint32_t reference, QString &out, bool showLength)
{
    // A String's text lives in value, as count characters starting at offset.
    return FormatCharArrayText(reference, "java/lang/String", "value", "count", "offset", out, showLength);
}

bool TInspectEngine::FormatStringBuffer(uint32_t reference, QString &out, bool showLength)
{
    // StringBuffer has no start field, so its text starts at element 0 of buffer.
    return FormatCharArrayText(reference, "java/lang/StringBuffer", "buffer", "used", nullptr, out, showLength);
}

// Reads the char array, length and optional start fields of a text object with CmdInspect code 2,
// then fetches the characters with CmdGetArray. A null reference gives "null" and true, success
// gives the quoted text and true, and failure writes a bracketed message and returns false. A
// short reply ends with "...": length 5 with three characters received gives [5] "abc"... when
// showLength is set.
bool TInspectEngine::FormatCharArrayText(uint32_t reference, const char *className, const char *arrayField,
                                         const char *countField, const char *offsetField, QString &out,
                                         bool showLength)
{
    TDbgPlugin &link = LinkOrThrow();
    TClassData *cls = LoadClass(QLatin1String(className));
    if (!cls) {
        out = QStringLiteral("[unable to get class info]");
        return false;
    }
    // This check comes after the class load, so a missing class takes precedence over a null
    // reference.
    if (reference == 0) {
        out = QStringLiteral("null");
        return true;
    }
    // A field counts only when both its name and its signature match, so a field with the same
    // name but another type is ignored.
    auto field = [&](const char *name, const char *signature) -> const TFieldData * {
        const TFieldData *f = FindField(cls, QLatin1String(name));
        return f && f->Signature == QLatin1String(signature) ? f : nullptr;
    };
    const TFieldData *array = field(arrayField, "[C");
    const TFieldData *count = field(countField, "I");
    // Our class library's StringBuffer keeps its text in the fields it
    // inherits from AbstractStringBuilder, as String does.
    if (!array && !count && !offsetField) {
        array = field("value", "[C");
        count = field("count", "I");
    }
    const TFieldData *offset = offsetField ? field(offsetField, "I") : nullptr;
    if (!array || !count) {
        out = QStringLiteral("[unable to get field info]");
        return false;
    }
    uint32_t start = 0, chars = 0, length = 0;
    if ((offset && !link.CmdInspect(2, reference, uint16_t(offset->Index), start)) ||
        !link.CmdInspect(2, reference, uint16_t(array->Index), chars) ||
        !link.CmdInspect(2, reference, uint16_t(count->Index), length)) {
        out = QStringLiteral("[unable to inspect fields]");
        return false;
    }
    // The array field holds a reference, so it is masked like other references before use.
    chars = RefMask(chars);
    // Kept for SetNewString, which checks the fit against currentLength_ and writes to charArray_
    // at stringOffset_; each String or StringBuffer formatted here replaces these values.
    currentLength_ = int32_t(length);
    charArray_ = chars;
    stringOffset_ = start;
    if (chars == 0) {
        out = QStringLiteral("[??? String.value = null]");
        return false;
    }
    const bool wide = WideChars();
    // Requests all length units starting at start; the last argument is the element size in bytes.
    const auto reply = link.CmdGetArray(length, start, chars, wide ? 2 : 1);
    if (!reply) {
        out = QStringLiteral("[unable to retrieve array data]");
        return false;
    }
    const uint32_t unit = wide ? 2 : 1;
    // Trusts neither the count nor the byte size alone: a reply claiming 10 units but carrying 12
    // bytes on a wide VM yields 6.
    const uint32_t got = std::min<uint32_t>(reply->count, uint32_t(reply->elements.size()) / unit);
    if (got == 0) {
        out = (showLength ? QStringLiteral("[0] ") : QString()) + QStringLiteral("\"\"");
        return true;
    }
    QString text;
    if (wide) {
        for (uint32_t i = 0; i < got; ++i) {
            const QChar c(char16_t(ReadU16(reply->elements.data() + 2 * i)));
            switch (c.unicode()) {
            // These escapes match the ones ParseNewStringInput accepts, so a shown text can be
            // edited and typed back.
            case '\t': text += QStringLiteral("\\t"); break;
            case '\r': text += QStringLiteral("\\r"); break;
            case '\n': text += QStringLiteral("\\n"); break;
            case '\\': text += QStringLiteral("\\\\"); break;
            case '"': text += QStringLiteral("\\\""); break;
            default: text += c;
            }
        }
    } else {
        // A reply cut inside a character drops the incomplete rest.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(QByteArrayView(reinterpret_cast<const char *>(reply->elements.data()), qsizetype(got)));
        // Only a cut reply is trimmed; replacement characters inside a complete text are kept.
        if (got < length)
            while (text.endsWith(QChar::ReplacementCharacter))
                text.chop(1);
    }
    const QString prefix = showLength ? QStringLiteral("[%1] ").arg(length) : QString();
    out = prefix + '"' + text + '"' + (got < length ? QStringLiteral("...") : QString());
    // The view offers a new value only after a text was read, in full or in part.
    if (view_)
        view_->EnableNewValue(true);
    return true;
}

// ----------------------------------------------------------------- arrays

int TInspectEngine::ElementSize(const QString &elementSignature) const
{
    // Bytes per element in a CmdGetArray reply. References and nested arrays take four and char
    // takes two or one by VM width. Unknown letters, including long and double, give 0.
    switch (elementSignature.isEmpty() ? '\0' : elementSignature[0].toLatin1()) {
    case 'B':
    case 'Z': return 1;
    case 'C': return WideChars() ? 2 : 1;
    case 'S': return 2;
    case 'I':
    case 'F':
    case 'L':
    case '[': return 4;
    default: return 0;
    }
}

std::optional<int> TInspectEngine::ReadArrayLength(uint32_t reference)
{
    // Asking for zero elements from index 0 returns just the reply header with arrayLength.
    const auto reply = LinkOrThrow().CmdGetArray(0, 0, reference);
    if (!reply)
        return std::nullopt;
    // Clamped so that a length above 0x7FFFFFFF cannot become negative as an int.
    return int(std::min<uint32_t>(reply->arrayLength, 0x7FFFFFFF));
}

// Reads the single element at part.arrayIndex and formats it; char elements always add the quoted
// character. An object element shows, in order of preference, String or StringBuffer text with its
// length, its fields into list, an object page in the view, or an inline field list. A class that
// cannot be loaded raises through RaiseClassLoad.
QString TInspectEngine::FormatArrayElement(TSymbolPart &part, uint32_t flags, QStringList *list)
{
    const QString element = ElementSignature(part);
    TDbgPlugin &link = LinkOrThrow();
    const int size = ElementSize(element);
    const auto reply = link.CmdGetArray(1, uint32_t(part.arrayIndex), part.value, uint32_t(size));
    QString text;
    // A size of 0 covers element types with no known width, so the element bytes are never read
    // for them.
    if (!reply || reply->count < 1 || size == 0 || int(reply->elements.size()) < size)
        text = QStringLiteral("[unable to read array element]");
    else {
        const uint8_t *p = reply->elements.data();
        switch (element[0].toLatin1()) {
        case 'B':
        case 'Z': text = FormatPrimitive(element, p[0], flags); break;
        case 'C': text = FormatPrimitive(element, WideChars() ? ReadU16(p) : p[0], flags | vfChar); break;
        case 'S': text = FormatPrimitive(element, ReadU16(p), flags); break;
        case 'I':
        case 'F': text = FormatPrimitive(element, ReadU32(p), flags); break;
        case 'L': {
            const QString className = ClassNameOfSignature(element);
            TClassData *cls = LoadClass(className);
            if (!cls)
                RaiseClassLoad(className);
            const uint32_t reference = RefMask(ReadU32(p));
            if (className == kStringClass)
                FormatString(reference, text, true);
            else if (className == kStringBufferClass)
                FormatStringBuffer(reference, text, true);
            else if (list)
                ListObjectFields(cls, reference, *list);
            else if (!view_ || !view_->ShowObjectPage(cls, reference))
                FormatObjectInline(cls, reference, text);
            break;
        }
        default: text = QStringLiteral("[unknown type: %1]").arg(element[0]);
        }
    }
    if (list && !text.isEmpty())
        list->append(text);
    return text;
}

// Calls each with the index and bytes of every element from first to first+count-1, asking again
// for whatever a short reply left out. For example, with 100 asked and 40 received, the next
// request starts at 40 for 60. A reply with no usable elements ends the loop as ar_done with fewer
// calls. No reply gives ar_no_reply and a reply after the deadline gives ar_late, after the
// earlier calls have already been made.
TInspectEngine::TArrayRead TInspectEngine::ReadElements(TSymbolPart &part, int size, int first, int count,
                                                        const std::function<void(int, const uint8_t *)> &each)
{
    TDbgPlugin &link = LinkOrThrow();
    // One deadline covers the whole read, not each request.
    const int64_t deadline = LinkNowMs() + ArrayDeadlineMs;
    int next = first;
    while (next < first + count) {
        const int missing = first + count - next;
        // At least one byte per element is requested, even for element types of size 0.
        const auto reply = link.CmdGetArray(uint32_t(missing), uint32_t(next), part.value, uint32_t(std::max(size, 1)));
        if (!reply)
            return ar_no_reply;
        if (LinkNowMs() > deadline)
            return ar_late;
        // Never more than was asked for, nor more than the reply holds.
        const int got = size ? std::min<int>(int(std::min<uint32_t>(reply->count, uint32_t(missing))),
                                             int(reply->elements.size()) / size)
                             : int(std::min<uint32_t>(reply->count, uint32_t(missing)));
        if (got <= 0)
            break;
        for (int i = 0; i < got; ++i)
            each(next + i, size ? reply->elements.data() + i * size : nullptr);
        next += got;
    }
    return ar_done;
}

// Builds one text for a whole array as type[length] = {a, b, ...}, with each element as
// FormatPrimitive gives it. The header shows the full length even when ArrayDisplayLimit shows
// fewer: an int array of 300 with a limit of 100 starts int[300] = { and lists 100 values. When
// list is given, the same text is also cut into lines of about 80 characters.
QString TInspectEngine::FormatArrElements(TSymbolPart &part, int length, uint32_t flags, QStringList *list)
{
    int count = length;
    const int limit = context_.ArrayDisplayLimit();
    if (limit > 0)
        count = std::min(count, limit);
    // Checked after the display limit, so the limit can keep a long array under kMaxArrayElements.
    if (count > kMaxArrayElements)
        throw EJavaError(11, QStringLiteral("Max arraylength exceeded"), QLatin1String(kArrOrigin));
    const QString element = ElementSignature(part);
    const char type = element.isEmpty() ? '\0' : element[0].toLatin1();
    QString header;
    switch (type) {
    case 'B': header = QStringLiteral("byte"); break;
    case 'C': header = QStringLiteral("char"); break;
    case 'F': header = QStringLiteral("float"); break;
    case 'I': header = QStringLiteral("int"); break;
    case 'S': header = QStringLiteral("short"); break;
    case 'Z': header = QStringLiteral("boolean"); break;
    case 'L': header = ClassNameOfSignature(element); break;
    default: break;
    }
    QString text = header.isEmpty() ? QString() : QStringLiteral("%1[%2] = {").arg(header).arg(length);
    QString line = text;
    const int size = ElementSize(element);
    const TArrayRead read = ReadElements(part, size, 0, count, [&](int index, const uint8_t *p) {
        QString item;
        switch (type) {
        case 'B':
        case 'Z': item = FormatPrimitive(element, p[0], flags); break;
        case 'C': item = FormatPrimitive(element, size == 2 ? ReadU16(p) : p[0], flags); break;
        case 'S': item = FormatPrimitive(element, ReadU16(p), flags); break;
        case 'I':
        case 'F': item = FormatPrimitive(element, ReadU32(p), flags); break;
        case 'L':
        case '[': {
            const uint32_t reference = RefMask(ReadU32(p));
            // References use the element signature, which FormatPrimitive's default branch prints
            // as bracketed hex.
            item = reference ? FormatPrimitive(element, reference, flags) : QStringLiteral("null");
            break;
        }
        default: item = QStringLiteral("[unknown type]");
        }
        if (index > 0) {
            text += QStringLiteral(", ");
            line += QStringLiteral(", ");
            // A line is flushed only after a separator once it passes 79 characters, so a single
            // item longer than that stays whole.
            if (list && line.size() > 79) {
                list->append(line);
                line.clear();
            }
        }
        text += item;
        line += item;
    });
    // A slow VM aborts the whole watch with an exception rather than returning a partial text.
    if (read == ar_late)
        throw EJavaError(11, QStringLiteral("Watch evaluation timeout"), QLatin1String(kArrOrigin));
    if (read == ar_no_reply) {
        text = QStringLiteral("[unable to read array elements]");
        if (list)
            list->append(text);
        return text;
    }
    // An early end of the read still closes the braces, showing only what arrived.
    text += '}';
    line += '}';
    if (list)
        list->append(line);
    return text;
}

// Builds table rows for indices first to last, each value in hex-decimal form; chars add the
// quoted character and references show as bracketed hex. On no reply or a late reply it fills
// error and returns false, and the rows already collected are kept.
bool TInspectEngine::ReadArrayRows(TSymbolPart &part, int first, int last, std::vector<TArrayRow> &rows, QString &error)
{
    rows.clear();
    error.clear();
    const QString element = ElementSignature(part);
    const char type = element.isEmpty() ? '\0' : element[0].toLatin1();
    const int size = ElementSize(element);
    const TArrayRead read = ReadElements(part, size, first, last - first + 1, [&](int index, const uint8_t *p) {
        TArrayRow row;
        row.index = index;
        switch (type) {
        case 'B':
        case 'Z': row.value = FormatPrimitive(element, p[0], vfHexDecimal); break;
        case 'S': row.value = FormatPrimitive(element, ReadU16(p), vfHexDecimal); break;
        case 'I':
        case 'F': row.value = FormatPrimitive(element, ReadU32(p), vfHexDecimal); break;
        case 'C': row.value = FormatPrimitive(element, size == 2 ? ReadU16(p) : p[0], vfHexDecimal | vfChar); break;
        case 'L':
        case '[': {
            const uint32_t reference = RefMask(ReadU32(p));
            row.value = reference ? Hex8(reference) : QStringLiteral("null");
            break;
        }
        default: row.value = QStringLiteral("[unknown type]");
        }
        rows.push_back(row);
    });
    if (read == ar_done)
        return true;
    error = QStringLiteral("[unable to read array elements]");
    return false;
}

// Validates a row range before ReadArrayRows. first must lie in 0..length-1 and last must not come
// before first; an end past the array is clamped, so length 10 with range 2..50 becomes 2..9. A
// non-empty return is the error message, and focusLast marks the end index as the bad field.
QString TInspectEngine::CheckArrayRange(int first, int &last, int length, bool &focusLast) const
{
    focusLast = false;
    if (first < 0 || first >= length)
        return QStringLiteral("Range starting index must be >= 0 and less than array size\fPlease enter correct value.");
    if (last - first + 1 <= 0) {
        focusLast = true;
        return QStringLiteral("Range end index must be greater than start index and less than array size\fPlease "
                              "enter correct value.");
    }
    if (last >= length)
        last = length - 1;
    return QString();
}

// ---------------------------------------------------------------- objects

QString TInspectEngine::FormatFieldValue(const TFieldData &field, uint32_t reference)
{
    TDbgPlugin &link = LinkOrThrow();
    uint32_t value = 0;
    const bool isStatic = field.AccessFlags & kAccStatic;
    if (!link.CmdInspect(isStatic ? 3 : 2, isStatic ? 0 : reference, uint16_t(field.Index), value))
        return QStringLiteral("[unable to read value]");
    const QString &signature = field.Signature;
    const bool object = signature.startsWith('L'), array = signature.startsWith('[');
    if (object || array)
        value = RefMask(value);
    QString text;
    if (signature == QLatin1String("Ljava/lang/String;"))
        FormatString(value, text, false);
    else if (signature == QLatin1String("Ljava/lang/StringBuffer;"))
        FormatStringBuffer(value, text, false);
    else if (object)
        text = value ? QStringLiteral("{%1 %2}").arg(ShortClassName(ClassNameOfSignature(signature)), Hex8(value))
                     : QStringLiteral("{null}");
    else if (array)
        text = value ? Hex8(value) : QStringLiteral("null");
    else
        text = FormatPrimitive(signature, value, vfDecimal);
    return text;
}

// Adds the object header, then one indented name=value line per field; after kMaxObjectFields
// fields, "  ..." appears only when more fields remain.
void TInspectEngine::ListObjectFields(TClassData *cls, uint32_t reference, QStringList &list)
{
    const QString name = ShortClassName(cls->ClassName);
    if (!reference) {
        list << name + QStringLiteral(" [null]");
        return;
    }
    list << name + ' ' + Hex8(reference);
    int n = 0;
    for (const auto &field : cls->Fields) {
        if (n++ == kMaxObjectFields) {
            list << QStringLiteral("  ...");
            break;
        }
        list << QStringLiteral("  ") + field->Name + '=' + FormatFieldValue(*field, reference);
    }
}

// Puts the same fields on one line, as Name [0x...] = { a=1, b=2 }, cut with ", ..." after
// kMaxObjectFields fields.
void TInspectEngine::FormatObjectInline(TClassData *cls, uint32_t reference, QString &out)
{
    out = ShortClassName(cls->ClassName);
    if (!reference) {
        out += QStringLiteral(" [null]");
        return;
    }
    out += ' ' + Hex8(reference) + QStringLiteral(" = { ");
    int n = 0;
    for (const auto &field : cls->Fields) {
        if (n == kMaxObjectFields) {
            out += QStringLiteral(", ...");
            break;
        }
        if (n++)
            out += QStringLiteral(", ");
        out += field->Name + '=' + FormatFieldValue(*field, reference);
    }
    out += QStringLiteral(" }");
}

// Loads the class by name; a failed load raises through RaiseClassLoad.
std::vector<TFieldRow> TInspectEngine::ObjectFieldRows(const QString &className, uint32_t reference)
{
    TClassData *cls = LoadClass(className);
    if (!cls)
        RaiseClassLoad(className);
    return ObjectFieldRows(cls, reference);
}

// Builds one row per field in the order of cls->Fields, with name, Java type name and value.
// Non-null object fields other than String and StringBuffer become expandable and carry their
// reference and class name so the view can open them; arrays and nulls do not.
std::vector<TFieldRow> TInspectEngine::ObjectFieldRows(TClassData *cls, uint32_t reference)
{
    std::vector<TFieldRow> rows;
    TDbgPlugin &link = LinkOrThrow();
    for (const auto &field : cls->Fields) {
        TFieldRow row;
        row.name = field->Name;
        row.type = TypeNameOfSignature(field->Signature);
        const bool isStatic = field->AccessFlags & kAccStatic;
        uint32_t value = 0;
        const QString &signature = field->Signature;
        if (!link.CmdInspect(isStatic ? 3 : 2, isStatic ? 0 : reference, uint16_t(field->Index), value))
            row.value = QStringLiteral("[unable to read value]");
        else if (signature == QLatin1String("Ljava/lang/String;"))
            FormatString(RefMask(value), row.value, true);
        else if (signature == QLatin1String("Ljava/lang/StringBuffer;"))
            FormatStringBuffer(RefMask(value), row.value, true);
        else if (signature.startsWith('L')) {
            value = RefMask(value);
            row.image = 0;
            row.value = value ? Hex8(value) : QStringLiteral("null");
            if (value) {
                row.expandable = true;
                row.reference = value;
                row.className = ClassNameOfSignature(signature);
            }
        } else if (signature.startsWith('['))
            row.value = (value = RefMask(value)) ? Hex8(value) : QStringLiteral("null");
        else
            row.value = FormatPrimitive(signature, value, vfDecimal);
        rows.push_back(row);
    }
    return rows;
}

// ------------------------------------------------------- the window's view

TShownValue TInspectEngine::DescribeValue()
{
    TShownValue shown;
    if (parts_.empty())
        return shown;
    TSymbolPart &last = parts_.back();
    const uint32_t flags = vfTypeName | vfHexDecimal;
    switch (last.kind) {
    case spk_primitive:
        shown.kind = TShownValue::Text;
        shown.text = FormatPrimitive(last.Signature(), last.value, flags);
        // Final fields keep their value.
        shown.newValue = !(last.field && (last.field->AccessFlags & 0x10));
        break;
    case spk_primitive_array:
    case spk_object_array: {
        shown.kind = TShownValue::Text;
        if (last.value == 0) {
            shown.text = QStringLiteral("null");
            break;
        }
        const auto length = ReadArrayLength(last.value);
        if (!length) {
            shown.text = QStringLiteral("[unable to read array size]");
            break;
        }
        if (*length == 0) {
            shown.text = QStringLiteral("[zero array size]");
            break;
        }
        shown.length = *length;
        // Stored for SetNewString; a String element formatted below replaces it with that String's
        // own length.
        currentLength_ = *length;
        // A whole array, with arrayIndex -1, passes this test.
        if (last.arrayIndex >= *length) {
            shown.text = QStringLiteral("[array index out of bounds]   array size: %1").arg(*length);
            break;
        }
        shown.newValue = last.kind == spk_primitive_array;
        if (last.arrayIndex >= 0) {
            const QString element = ElementSignature(last);
            // Elements of other object types get the object page, so their reference is read here;
            // a failed read leaves the reference at 0.
            if (element.startsWith('L') && ClassNameOfSignature(element) != QLatin1String("java/lang/String") &&
                ClassNameOfSignature(element) != QLatin1String("java/lang/StringBuffer")) {
                const auto reply = LinkOrThrow().CmdGetArray(1, uint32_t(last.arrayIndex), last.value, 4);
                shown.kind = TShownValue::Object;
                shown.className = ClassNameOfSignature(element);
                shown.reference =
                    reply && reply->count >= 1 && reply->elements.size() >= 4 ? RefMask(ReadU32(reply->elements.data())) : 0;
            } else
                shown.text = FormatArrayElement(last, flags, nullptr);
            break;
        }
        shown.kind = TShownValue::Array;
        shown.first = FirstIndex;
        // A LastIndex below zero or past the end means up to the last element: length 10 with
        // LastIndex -1 gives 9.
        shown.last = LastIndex < 0 || LastIndex >= *length ? *length - 1 : LastIndex;
        break;
    }
    case spk_object: {
        const QString className = last.classData ? last.classData->ClassName : QString();
        if (className == QLatin1String("java/lang/String") || className == QLatin1String("java/lang/StringBuffer")) {
            shown.kind = TShownValue::Text;
            const bool ok = className == QLatin1String("java/lang/String") ? FormatString(last.value, shown.text, true)
                                                                           : FormatStringBuffer(last.value, shown.text, true);
            // Editable only when the text was read and the reference is non-null.
            shown.newValue = ok && last.value != 0;
        } else {
            shown.kind = TShownValue::Object;
            shown.className = className;
            shown.reference = last.value;
        }
        break;
    }
    default: break;
    }
    return shown;
}

// Parses and resolves the symbol in field-lookup mode and returns the class of an object, this, a
// class name or an indexed object-array element. Anything else, or a std::exception along the way,
// returns null and shows an error box.
TClassData *TInspectEngine::LookupClassOfSymbol(const QString &text)
{
    TClassData *found = nullptr;
    // Set only for the parse and resolve, and cleared after the catch so that later lookups run
    // normally.
    fieldLookup_ = true;
    try {
        if (!ParseSymbol(text, true).isEmpty() && ResolveSymbol(true)) {
            const TSymbolPart &last = parts_.back();
            if (last.kind == spk_object || last.kind == spk_this || last.kind == spk_class ||
                (last.kind == spk_object_array && last.arrayIndex >= 0))
                found = last.classData;
        }
    } catch (const std::exception &) {
        found = nullptr;
    }
    fieldLookup_ = false;
    if (!found)
        ShowBox(QStringLiteral("Error finding Symbol\fSymbol \"%1\" must be an object or object array element.").arg(text),
                MB_ICONHAND);
    return found;
}
