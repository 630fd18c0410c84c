/*
 * Implements the lookups declared beside it as linear scans over the lists passed in, and keeps no
 * state of its own. FirstOf walks a vector of owning pointers and returns the raw pointer of the
 * first element a predicate accepts; nearly every finder is one call of it with a name or range
 * test. The class-wide line-table queries ask each method in turn through FirstNonZero and rely on
 * each per-method operation answering 0 outside its own code. Signature texts are built by TypeAt,
 * which consumes one type at a time so MethodParamsText can walk a parameter list. Returned
 * pointers point into the given lists and are valid only while those elements live.
 */
#include "java/debugger/DebugLookups.h"

ClassLoadException::ClassLoadException(const QString &className)
    : EVylaError(QStringLiteral("Internal exception.\n\nUnable to get class data for: ") + className), className_(className)
{
}

namespace {

// The return type is taken from get() on the list's unique_ptr, which yields a non-const pointer
// even through a const list, so finders can hand back mutable elements from const references.
template <typename List, typename Pred> auto FirstOf(const List &list, Pred pred) -> decltype(list.front().get())
{
    for (const auto &item : list)
        if (pred(*item))
            return item.get();
    return nullptr;
}

} // namespace

// ---- Class list ------------------------------------------------------------

TClassListData *FindClassEntry(const TProjClassList &list, const QString &className)
{
    return FirstOf(list, [&](const TClassListData &e) { return e.ClassName == className; });
}

TClassListData *FindClassEntryByShortName(const TProjClassList &list, const QString &shortName)
{
    return FirstOf(list, [&](const TClassListData &e) { return ShortClassName(e.ClassName) == shortName; });
}

TClassListData *FindClassEntryByPC(const TProjClassList &list, int32_t address)
{
    // Both bounds are inclusive, so MaxPC itself matches, unlike the half-open test of
    // FindClassEntryByOffset.
    return FirstOf(list, [&](const TClassListData &e) { return address >= e.MinPC && address <= e.MaxPC; });
}

QString ClassNameByPC(const TProjClassList &list, int32_t address)
{
    const TClassListData *entry = FindClassEntryByPC(list, address);
    return entry ? entry->ClassName : QString();
}

TClassListData *FindClassEntryByOffset(const TProjClassList &list, int32_t address)
{
    return FirstOf(list, [&](const TClassListData &e) {
        // The end is summed in 64 bits so that a large StartOffs plus ClassLen cannot wrap an
        // int32; for example, 0x7FFFFFF0 + 0x20 would pass the int32 maximum.
        return address >= e.StartOffs && int64_t(address) < int64_t(e.StartOffs) + e.ClassLen;
    });
}

int CountClassesOfSource(const TProjClassList &list, const QString &sourceFile)
{
    // SourceFile holds only the file name, so entries from same-named files in different packages
    // are counted together.
    return int(std::count_if(list.begin(), list.end(), [&](const auto &e) { return e->SourceFile == sourceFile; }));
}

// ---- Loaded classes --------------------------------------------------------

TClassData *FindLoadedClass(const TLoadedClasses &loaded, const QString &className)
{
    return FirstOf(loaded, [&](const TClassData &c) { return c.ClassName == className; });
}

TClassData *FindLoadedClassByPC(const TLoadedClasses &loaded, int32_t address)
{
    return FirstOf(loaded, [&](const TClassData &c) { return address >= c.LowPC && address <= c.HighPC; });
}

TClassData *FindClassOfStaticField(const TLoadedClasses &loaded, int32_t index)
{
    return FirstOf(loaded, [&](const TClassData &c) {
        // The inner FirstOf's field pointer only serves as the outer predicate's truth value; the
        // class is returned, not the field. Only fields with the static flag and the given Index
        // count.
        return FirstOf(c.Fields, [&](const TFieldData &f) { return (f.AccessFlags & kAccStatic) && f.Index == index; });
    });
}

TMethodsData *FindMethodInLoadedClasses(const TLoadedClasses &loaded, int32_t address)
{
    // Classes are tried in load order; the first class with a method whose extent holds the
    // address wins.
    for (const auto &cls : loaded)
        if (TMethodsData *method = FindMethodByAddress(*cls, address))
            return method;
    return nullptr;
}

// ---- One class -------------------------------------------------------------

int32_t FindMethodStartPC(const TClassData &cls, const QString &name, const QString &signature)
{
    const TMethodsData *method =
        FirstOf(cls.Methods, [&](const TMethodsData &m) { return m.Name == name && m.Signature == signature; });
    // 0 means not found, so it cannot be told apart from a method whose code starts at 0.
    return method ? method->CodeStart : 0;
}

TMethodsData *FindMethodByAddress(const TClassData &cls, int32_t address)
{
    return FirstOf(cls.Methods, [&](const TMethodsData &m) {
        // This tests the method's extent, not its code range.
        return address >= m.ExtentStart && int64_t(address) < int64_t(m.ExtentStart) + m.ExtentSize;
    });
}

TFieldData *FindFieldBySignature(const TClassData &cls, const QString &name, const QString &signature)
{
    return FirstOf(cls.Fields, [&](const TFieldData &f) { return f.Name == name && f.Signature == signature; });
}

TFieldData *FindFieldInHierarchy(const TLoadedClasses &loaded, const TClassData &cls, const QString &name)
{
    // Bounded by the number of loaded classes, so a class named as its own
    // ancestor ends the search.
    const TClassData *current = &cls;
    // At most loaded.size() + 1 classes are visited, so a super class chain that loops back (A to
    // B to A) ends at the final return with null.
    for (size_t depth = 0; current && depth <= loaded.size(); ++depth) {
        if (TFieldData *field = FirstOf(current->Fields, [&](const TFieldData &f) { return f.Name == name; }))
            return field;
        // An empty super class name ends the chain normally: the field is not there.
        if (current->SuperClassName.isEmpty())
            return nullptr;
        const TClassData *super = FindLoadedClass(loaded, current->SuperClassName);
        // A named super class that is not loaded raises ClassLoadException with that name instead
        // of returning null.
        if (!super)
            throw ClassLoadException(current->SuperClassName);
        current = super;
    }
    return nullptr;
}

namespace {

// The last variable of that name whose scope holds the address's offset.
TLocalVarData *LiveVar(const TMethodsData &method, const QString &name, int32_t address)
{
    // Scope offsets are counted from the method's code start, so the address is turned into such
    // an offset, in 64 bits to avoid wrapping.
    const int64_t offset = int64_t(address) - method.CodeStart;
    TLocalVarData *found = nullptr;
    // The loop does not stop at a match, so a later variable overrides an earlier one; of two "i"
    // whose scopes both hold the offset, the one added last is returned.
    for (const auto &var : method.LocalVars)
        if (var->Name == name && offset >= var->ScopeStart && offset < int64_t(var->ScopeStart) + var->ScopeLength)
            found = var.get();
    return found;
}

} // namespace

TLocalVarData *FindLocalVar(const TClassData &cls, const QString &name, int32_t address)
{
    // A method whose code holds the address but has no live variable of that name does not end the
    // search; the next method is tried.
    for (const auto &method : cls.Methods)
        if (method->HoldsPC(address))
            if (TLocalVarData *var = LiveVar(*method, name, address))
                return var;
    return nullptr;
}

bool IsLocalVarInScope(const TClassData &cls, const QString &name, int32_t scopeAddress, int32_t address)
{
    const TMethodsData *method = FindMethodByAddress(cls, scopeAddress);
    // The method is chosen by the extent of scopeAddress, and `address` must then lie in that same
    // method's code.
    return method && method->HoldsPC(address) && LiveVar(*method, name, address);
}

// ---- Line tables over a class ----------------------------------------------

namespace {

// A real answer of 0 is taken as no answer and the next method is asked.
template <typename Op> int32_t FirstNonZero(const TClassData &cls, Op op)
{
    for (const auto &method : cls.Methods)
        if (const int32_t value = op(*method))
            return value;
    return 0;
}

} // namespace

int32_t ClassLineToPC(const TClassData &cls, int32_t line)
{
    return FirstNonZero(cls, [line](const TMethodsData &m) { return m.LineToPC(line); });
}

int32_t ClassNextLinePC(const TClassData &cls, int32_t address)
{
    return FirstNonZero(cls, [address](const TMethodsData &m) { return m.NextLinePC(address); });
}

int32_t ClassMethodEndPC(const TClassData &cls, int32_t address)
{
    return FirstNonZero(cls, [address](const TMethodsData &m) { return m.EndPC(address); });
}

int32_t ClassPCToLine(const TClassData &cls, int32_t address)
{
    return FirstNonZero(cls, [address](const TMethodsData &m) { return m.PCToLine(address); });
}

bool ClassLineStartsAt(const TClassData &cls, int32_t address)
{
    // The bool is turned into an int so FirstNonZero can use it; true from any method gives a
    // non-zero result.
    return FirstNonZero(cls, [address](const TMethodsData &m) { return int32_t(m.StartsLine(address)); }) != 0;
}

// ---- Type texts ------------------------------------------------------------

QString SignatureTypeName(const QString &signature)
{
    if (signature.isEmpty())
        return {};
    switch (signature[0].unicode()) {
    case u'B': return QStringLiteral("byte");
    case u'C': return QStringLiteral("char");
    case u'D': return QStringLiteral("double");
    case u'F': return QStringLiteral("float");
    case u'I': return QStringLiteral("int");
    case u'J': return QStringLiteral("long");
    case u'S': return QStringLiteral("short");
    case u'V': return QStringLiteral("void");
    case u'Z': return QStringLiteral("boolean");
    // Only the first character is looked at, so any array signature gives "array"; TypeAt counts
    // dimensions itself.
    case u'[': return QStringLiteral("array");
    case u'L': {
        const qsizetype end = signature.indexOf(u';');
        // The text between 'L' and the first ';' (or the end when there is none) is shortened;
        // "Ljava/lang/String;" gives "String".
        return ShortClassName(signature.mid(1, end < 0 ? -1 : end - 1));
    }
    default: return QStringLiteral("unknown");
    }
}

namespace {

// One type of a signature starting at `at`: its text and the index after it.
QString TypeAt(const QString &signature, qsizetype &at)
{
    qsizetype dims = 0;
    // Leading '[' are counted as dimensions; "[[I" gives dims 2 and then "int", so "int[][]".
    while (at < signature.size() && signature[at] == u'[') {
        ++dims;
        ++at;
    }
    const qsizetype start = at;
    if (at < signature.size() && signature[at] == u'L') {
        const qsizetype end = signature.indexOf(u';', at);
        // An object type takes everything through its ';'; without one it takes the rest of the
        // text.
        at = end < 0 ? signature.size() : end + 1;
    } else if (at < signature.size()) {
        // Any other type is one character; at the end of the text nothing is taken and the name is
        // "".
        ++at;
    }
    return SignatureTypeName(signature.mid(start, at - start)) + QStringLiteral("[]").repeated(dims);
}

} // namespace

QString VarTypeText(const QString &signature)
{
    qsizetype at = 0;
    return TypeAt(signature, at);
}

QString MethodReturnTypeText(const TMethodsData &method)
{
    // The return type follows ')'; with no ')' the text is empty.
    const qsizetype close = method.Signature.indexOf(u')');
    return close < 0 ? QString() : VarTypeText(method.Signature.mid(close + 1));
}

QString MethodParamsText(const QString &methodSignature)
{
    QStringList params;
    const qsizetype close = methodSignature.indexOf(u')');
    const qsizetype end = close < 0 ? methodSignature.size() : close;
    // The text is cut at ')' so that an object type without ';' stops there; each pass of the loop
    // moves `at` forward. "(Ljava/lang/String;I)V" gives "(String, int)".
    qsizetype at = methodSignature.startsWith(u'(') ? 1 : 0;
    while (at < end)
        params.append(TypeAt(methodSignature.left(end), at));
    return u'(' + params.join(QStringLiteral(", ")) + u')';
}

QString ShortClassName(const QString &className) { return className.mid(className.lastIndexOf(u'/') + 1); }

uint16_t ReadTargetU16(const uint8_t *bytes, bool lsbFirst)
{
    // The bytes 0x12 0x34 read as 0x3412 when LSB first and as 0x1234 otherwise.
    return lsbFirst ? uint16_t(bytes[0] | bytes[1] << 8) : uint16_t(bytes[0] << 8 | bytes[1]);
}

uint32_t ReadTargetU32(const uint8_t *bytes, bool lsbFirst)
{
    return lsbFirst ? uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24
                    : uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}
