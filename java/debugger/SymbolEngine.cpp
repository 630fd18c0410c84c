// Parsing and binding of symbols, and reading their chain of values.
#include "java/debugger/SymbolEngine.h"

#include "foundation/HtmlEscape.h"
#include "foundation/UserInteraction.h"
#include "java/debugger/DbgPlugin.h"
#include "java/debugger/DebugLookups.h"
#include "java/debugger/SymbolEngineShared.h"

#include <memory>

using namespace inspect;

QString TSymbolPart::Signature() const
{
    // A local variable's signature wins over a field's; parts bound to neither, such as `this` or
    // a class prefix, give empty text.
    if (localVar)
        return localVar->Signature;
    if (field)
        return field->Signature;
    return QString();
}

void CopySymbolParts(TSymbolParts &dest, const TSymbolParts &source)
{
    // Clearing first makes this a replacement of dest, not an append.
    dest.clear();
    dest.insert(dest.end(), source.begin(), source.end());
}

namespace inspect {

void ShowBox(const QString &text, unsigned icon)
{
    // Symbols, class names and values come from the user, the archive and
    // the VM: they must not add mark-up of their own to the box.
    ShowMsgBox(EscapeHtml(text), icon);
}

[[noreturn]] void RaiseClassLoad(const QString &className)
{
    throw ClassLoadException(className);
}

} // namespace inspect

// The default takes the byte order from the debug information; the session context overrides it
// with its own.
int IInspectContext::TargetByteOrder() { return DebugInfo().GetTargetByteOrder(); }

TInspectEngine::TInspectEngine(IInspectContext &context, IInspectView *view) : context_(context), view_(view) {}

TClassData *TInspectEngine::LoadClass(const QString &className)
{
    return context_.DebugInfo().LoadClass(className, false, false);
}

TFieldData *TInspectEngine::FindField(TClassData *cls, const QString &name)
{
    return FindFieldInHierarchy(context_.DebugInfo().LoadedClasses(), *cls, name);
}

void TInspectEngine::InitDebugContext()
{
    // The link is fetched again on each call, so a reconnected session is picked up.
    link_ = context_.Link();
    if (!link_)
        throw EVylaError(QStringLiteral("InspectForm not initialised"));
    FirstIndex = 0;
    // With the default limit of 0 the range becomes 0..-1; with a limit of 100 it is 0..99.
    LastIndex = context_.ArrayDisplayLimit() - 1;
    SelectedIndex = 0;
}

TDbgPlugin &TInspectEngine::LinkOrThrow()
{
    // A cached link is kept; the context is asked only when none is cached yet, and the call
    // raises if it still has none.
    if (!link_)
        link_ = context_.Link();
    if (!link_)
        throw EVylaError(QStringLiteral("InspectForm not initialised"));
    return *link_;
}

bool TInspectEngine::WideChars() const { return link_ && link_->SyncInfo().wideChars != 0; }

// Clears the link's tag bits so only the reference itself remains; without a link the value passes
// unchanged.
uint32_t TInspectEngine::RefMask(uint32_t value) const { return link_ ? value & ~link_->RefTagMask() : value; }

uint32_t TInspectEngine::ReadU16(const uint8_t *p) const { return ReadTargetU16(p, context_.TargetByteOrder() != 0); }

uint32_t TInspectEngine::ReadU32(const uint8_t *p) const { return ReadTargetU32(p, context_.TargetByteOrder() != 0); }

// ------------------------------------------------------------------ parse

QString TInspectEngine::ParseSymbol(const QString &text, bool showErrors)
{
    // All three vectors are cleared first, so a blank or malformed symbol leaves no stale parts
    // for ResolveSymbol.
    parts_.clear();
    fieldLengths_.clear();
    fieldStarts_.clear();
    const QString trimmed = text.trimmed();

    // Points inside double quotes do not split; the quotes go.
    QStringList fields;
    QString current;
    bool quoted = false;
    // A quote only toggles the quoted state, so `a."b.c".d` gives the fields a, b.c and d; an
    // unclosed quote keeps every later point in the last field.
    for (QChar c : trimmed) {
        if (c == '"')
            quoted = !quoted;
        else if (c == '.' && !quoted) {
            fields << current;
            current.clear();
        } else
            current += c;
    }
    // A blank text gives no fields and the blank-symbol message; a text such as "a." still gives
    // an empty trailing field, which the loop below skips.
    if (!trimmed.isEmpty())
        fields << current;
    if (fields.isEmpty()) {
        if (showErrors)
            ShowBox(QStringLiteral("Input Error\fSymbol must not be blank.\nPlease enter the symbol you wish to "
                                   "inspect/watch."),
                    MB_ICONHAND);
        return QString();
    }

    QStringList kept;
    // The start of each field in the text, counted without the dropped quotes. For "obj.arr[2]",
    // obj starts at 0 with length 3 and arr[2] starts at 4 with length 6.
    int position = 0;
    for (const QString &raw : fields) {
        const int rawLength = int(raw.size());
        const QString field = raw.trimmed();
        if (field.isEmpty())
            continue;
        QString error;
        TSymbolPart part(field);
        // A valid index needs exactly one "[" and one "]", in that order, with at least one
        // character between them. "a[]" gives at=1 and end=2, a gap of 1, so it is rejected; "a[ 3
        // ]" gives index 3. The part's name is the text before "[".
        const int open = int(field.count('[')), close = int(field.count(']'));
        if (open || close) {
            const int at = int(field.indexOf('[')), end = int(field.indexOf(']'));
            part.name = field.left(std::max(at, 0)).trimmed();
            if (open != 1 || close != 1 || end < at || end - at < 2) {
                error = QStringLiteral("Invalid array expression.");
                if (open > 1 || close > 1)
                    error += QStringLiteral("\nOnly single dimensional array can be inspected.");
            } else {
                try {
                    part.arrayIndex = StrToInt(field.mid(at + 1, end - at - 1).trimmed());
                    if (part.arrayIndex < 0)
                        error = QStringLiteral("Invalid array index value.");
                } catch (const EConvertError &) {
                    error = QStringLiteral("Invalid array index value.");
                }
            }
        }
        // Any bad field discards every part parsed so far, and the caret goes to the start of that
        // field.
        if (!error.isEmpty()) {
            parts_.clear();
            fieldLengths_.clear();
            fieldStarts_.clear();
            if (showErrors) {
                ShowBox(error, MB_ICONHAND);
                if (view_)
                    view_->SetSymbolCaret(position);
            }
            return QString();
        }
        parts_.push_back(part);
        fieldStarts_.push_back(position);
        fieldLengths_.push_back(rawLength);
        kept << field;
        // The extra 1 steps over the point that separated the fields.
        position += rawLength + 1;
    }
    // The normalised text: trimmed, non-empty fields joined by points, without quotes.
    return kept.join('.');
}

QString TInspectEngine::JoinSymbolParts(const TSymbolParts &parts)
{
    QStringList names;
    for (const TSymbolPart &p : parts)
        names << (p.arrayIndex >= 0 ? QStringLiteral("%1[%2]").arg(p.name).arg(p.arrayIndex) : p.name);
    return names.join('.');
}

void TInspectEngine::AddToHistory(QStringList &history, const QString &text)
{
    // Duplicates go first and the list is cut to 9, so the prepend keeps at most 10 entries, the
    // newest first.
    history.removeAll(text);
    while (history.size() > 9)
        history.removeLast();
    history.prepend(text);
}

void TInspectEngine::AddToHistory(const QString &text)
{
    AddToHistory(History, text);
    if (view_)
        view_->SetSymbolText(text);
}

// ------------------------------------------------------------------- bind

void TInspectEngine::ShowResolveError(const QString &text)
{
    lastError_ = text;
    // While the inspector shows its value pages the message goes to the panel; otherwise it goes
    // to a box.
    if (view_ && view_->ValuePagesVisible())
        view_->ShowPanelText(text);
    else
        ShowBox(QStringLiteral("Invalid watch\f") + text, MB_ICONHAND);
}

void TInspectEngine::ReportUnknownPart(int index, bool showErrors)
{
    // Quiet binds and indexes outside the parts show nothing.
    if (!showErrors || index < 0 || index >= int(parts_.size()))
        return;
    ShowBox(QStringLiteral("Unable to identify symbol \"%1\".").arg(parts_[size_t(index)].name), MB_ICONHAND);
    // The field starts were shifted when an implicit class prefix was inserted, so the index still
    // selects the right part of the symbol box.
    if (view_ && index < int(fieldStarts_.size()))
        view_->SelectSymbolText(fieldStarts_[size_t(index)], fieldLengths_[size_t(index)]);
}

bool TInspectEngine::ResolveSymbol(bool showErrors)
{
    const TClassListData *entry = context_.StopClassEntry();
    // Nothing can bind without a stop location or without parsed parts.
    if (!entry || parts_.empty())
        return false;
    TClassData *stopClass = LoadClass(entry->ClassName);
    if (!stopClass) {
        if (showErrors)
            RaiseClassLoad(entry->ClassName);
        return false;
    }
    const uint32_t pc = context_.StopPC();
    const TProjClassList &classList = context_.DebugInfo().ClassList();
    TSymbolPart &first = parts_[0];
    // The error text is kept even when nothing is shown, so quiet callers can read it through
    // LastError.
    auto fail = [&](const QString &text) {
        if (showErrors)
            ShowResolveError(text);
        else
            lastError_ = text;
        return false;
    };

    // Result codes as in ResolveMembers: -2 all bound, -1 failed with the message handled, 0 or
    // more the index of the unknown part. A lone `this` never changes it and so binds.
    int result = -2;
    if (context_.StopClassInActiveTab()) {
        // In the stop class's own tab the first part is tried in this order: a local variable live
        // at the stop address, a field of the stop class or its superclasses, `this`, and last a
        // class name.
        if (TLocalVarData *local = FindLocalVar(*stopClass, first.name, int32_t(pc))) {
            first.localVar = local;
            first.scopeClass = stopClass;
            first.scopeAddress = pc;
            result = ResolveMembers(parts_, 0, showErrors);
        } else if (TFieldData *field = FindField(stopClass, first.name)) {
            first.field = field;
            result = ResolveMembers(parts_, 0, showErrors);
        } else if (first.name == QLatin1String("this")) {
            TMethodsData *method = FindMethodByAddress(*stopClass, int32_t(pc));
            if (!method) {
                if (showErrors)
                    throw EVylaError(
                        QStringLiteral("Internal exception.\n\nUnable to locate method definition for the current PC value."));
                return false;
            }
            if (method->Static)
                return fail(QStringLiteral("\"%1 %2%3\" is a static method.\n\"this\" can be inspected only on class methods.")
                                .arg(MethodReturnTypeText(*method), method->Name, MethodParamsText(*method)));
            first.kind = spk_this;
            first.classData = stopClass;
            // For `this.x` the second part must be a field of the stop class; an unknown one
            // reports part 1.
            if (parts_.size() > 1) {
                if (TFieldData *field = FindField(stopClass, parts_[1].name)) {
                    parts_[1].field = field;
                    result = ResolveMembers(parts_, 1, showErrors);
                } else
                    result = 1;
            }
        } else
            result = ResolveClassPrefix(showErrors);
    } else {
        // Outside the stop class's tab there are no locals or `this`; only static fields, reached
        // through a class, can be read.
        if (first.name == QLatin1String("this"))
            return fail(QStringLiteral("\"this\" is out of scope for the current context."));
        TClassData *contextClass = nullptr;
        int count = 0;
        // Takes the first class of the tab whose source file holds exactly one class. For a source
        // with classes A and B, count stays 2 and no class is chosen.
        for (TClassData *cls : context_.ActiveTabClasses()) {
            const TClassListData *e = FindClassEntry(classList, cls->ClassName);
            if (!e)
                continue;
            count = CountClassesOfSource(classList, e->SourceFile);
            if (count == 1) {
                contextClass = cls;
                break;
            }
        }
        // A bare name in a file with several classes is rejected unless it is itself a class name,
        // full or short.
        if (!contextClass && count > 1 && !FindClassEntry(classList, first.name) &&
            !FindClassEntryByShortName(classList, first.name))
            return fail(QStringLiteral("This source file contains %1 classes.\nYou must prepend a class name in front "
                                       "of the static variable you wish to inspect/watch.")
                            .arg(count));
        if (contextClass) {
            const TClassListData *e = FindClassEntry(classList, contextClass->ClassName);
            if (e && !e->HasDebugInfo)
                return fail(QStringLiteral("Unable to parse debug data.\nClass \"%1\" doesn't contain complete debug info.")
                                .arg(ShortClassName(contextClass->ClassName)));
            // A known field of the only class gets that class's short name put in front. With
            // prefix "Foo" and symbol "x", the parts become Foo at 0 (length 3) and x at 4, and
            // the symbol box reads "Foo.x".
            if (FindField(contextClass, first.name)) {
                const QString prefix = ShortClassName(contextClass->ClassName);
                parts_.insert(parts_.begin(), TSymbolPart(prefix));
                for (int &start : fieldStarts_)
                    start += int(prefix.size()) + 1;
                fieldStarts_.insert(fieldStarts_.begin(), 0);
                fieldLengths_.insert(fieldLengths_.begin(), int(prefix.size()));
                if (view_)
                    view_->SetSymbolText(prefix + '.' + view_->SymbolText());
            }
        }
        // The prefixed or typed class name is then bound as class.field, which requires a static
        // field.
        result = ResolveClassPrefix(showErrors);
    }
    if (result == -2)
        return true;
    if (result >= 0)
        ReportUnknownPart(result, showErrors);
    return false;
}

int TInspectEngine::ResolveClassPrefix(bool showErrors)
{
    TSymbolPart &first = parts_[0];
    const TProjClassList &classList = context_.DebugInfo().ClassList();
    // The full class name is tried first, then the short name; returning 0 marks the first part as
    // unknown.
    const TClassListData *entry = FindClassEntry(classList, first.name);
    if (!entry)
        entry = FindClassEntryByShortName(classList, first.name);
    if (!entry)
        return 0;
    TClassData *cls = LoadClass(entry->ClassName);
    if (!cls)
        RaiseClassLoad(entry->ClassName);
    first.kind = spk_class;
    first.classData = cls;
    // A class name alone binds only in field-lookup mode; otherwise a field is required.
    if (parts_.size() == 1) {
        if (fieldLookup_)
            return -2;
        lastError_ = QStringLiteral("A field for class \"%1\" must be specified.").arg(first.name);
        if (showErrors)
            ShowBox(QStringLiteral("Input Error\f") + lastError_, MB_ICONHAND);
        return -1;
    }
    TSymbolPart &second = parts_[1];
    TFieldData *field = FindField(cls, second.name);
    if (!field)
        return 1;
    // Only static fields can be read through a class, because there is no object to read an
    // instance field from.
    if (!(field->AccessFlags & kAccStatic)) {
        lastError_ = QStringLiteral("Field \"%1.%2\" must be static\nOnly static fields can be inspected outside "
                                    "current execution context.")
                         .arg(ShortClassName(cls->ClassName), second.name);
        if (showErrors)
            ShowBox(QStringLiteral("Input Error\f") + lastError_, MB_ICONHAND);
        return -1;
    }
    second.field = field;
    return ResolveMembers(parts_, 1, showErrors);
}

int TInspectEngine::ResolveMembers(TSymbolParts &parts, int depth, bool showErrors)
{
    lastError_.clear();
    // Internal errors are raised when errors are shown; the rest go to ShowResolveError. Either
    // way the result is -1 and the text is kept in lastError_.
    auto fail = [&](const QString &text, bool raise) {
        lastError_ = text;
        if (showErrors) {
            if (raise)
                throw EVylaError(text);
            ShowResolveError(text);
        }
        return -1;
    };
    for (;;) {
        if (depth >= int(parts.size()))
            return -2;
        TSymbolPart &part = parts[size_t(depth)];
        if (!part.localVar && !part.field)
            return fail(QStringLiteral("Internal exception.\n\nMissing LocalVar and Field data for \"%1\"").arg(part.name),
                        true);
        // Leading "[" characters count the array dimensions, and an "L" after them marks a class
        // type. "I" gives spk_primitive, "[I" spk_primitive_array, "Ljava/lang/String;" spk_object
        // and "[Ljava/lang/String;" spk_object_array.
        const QString signature = part.Signature();
        int dims = 0;
        while (dims < signature.size() && signature[dims] == '[')
            ++dims;
        const bool object = dims < signature.size() && signature[dims] == 'L';
        part.kind = dims ? (object ? spk_object_array : spk_primitive_array) : (object ? spk_object : spk_primitive);
        const bool last = depth + 1 >= int(parts.size());
        // Only object kinds can have further parts, so "[I" followed by a field fails as well.
        if (!object && !last)
            return fail(QStringLiteral("Primitive data \"%1\" type can't have fields.").arg(part.name), false);
        if (!object)
            return -2;
        const QString className = ClassNameOfSignature(signature);
        if (className.isEmpty())
            return fail(QStringLiteral("Internal exception\fUnable to get class name from signature: %1").arg(signature),
                        true);
        TClassData *cls = LoadClass(className);
        // The class-load error's text is kept; the error is raised only when errors are shown.
        if (!cls) {
            const ClassLoadException error(className);
            lastError_ = error.Text();
            if (showErrors)
                throw error;
            return -1;
        }
        part.classData = cls;
        if (last)
            return -2;
        // The next part must be a field of this part's class or its superclasses; if it is not,
        // its index is returned as the unknown part.
        TFieldData *field = FindField(cls, parts[size_t(depth + 1)].name);
        if (!field)
            return depth + 1;
        parts[size_t(depth + 1)].field = field;
        ++depth;
    }
}

// ------------------------------------------------------------------- read

bool TInspectEngine::ReadPartValue(TSymbolPart &part, uint32_t object, bool &valid)
{
    TDbgPlugin &link = LinkOrThrow();
    uint32_t value = 0, isValid = 1;
    bool ok;
    // The first argument of CmdInspect selects the target: 1 a local slot, 3 a static field, 2 an
    // instance field of `object`.
    if (part.localVar)
        ok = link.CmdInspect(1, 0, uint16_t(part.localVar->Slot), value, &isValid);
    else if (part.field->AccessFlags & kAccStatic)
        ok = link.CmdInspect(3, 0, uint16_t(part.field->Index), value, &isValid);
    else
        ok = link.CmdInspect(2, object, uint16_t(part.field->Index), value, &isValid);
    if (!ok)
        return false;
    // Values of object kinds are masked as references. On a failed command the part keeps its old
    // value.
    part.value = part.kind >= spk_object ? RefMask(value) : value;
    valid = isValid != 0;
    return true;
}

QString TInspectEngine::ReadSymbolValue(TSymbolParts &parts)
{
    TDbgPlugin &link = LinkOrThrow();
    const QString errorText = QStringLiteral("Unable to retrieve symbol value from VM.");
    for (size_t j = 0; j < parts.size(); ++j) {
        TSymbolPart &part = parts[j];
        // The walk goes left to right; each part reads from the object value the part before it
        // left.
        const bool more = j + 1 < parts.size();
        if (part.kind != spk_this && part.kind != spk_class && !part.localVar && !part.field)
            return QStringLiteral("Internal error.\n\nMissing LocalVar/Field data definition.");
        uint32_t object = 0;
        // An object array part leaves its element's reference as its value, so the next field is
        // read from that element.
        if (j > 0 && (parts[j - 1].kind == spk_object || parts[j - 1].kind == spk_object_array)) {
            object = parts[j - 1].value;
            if (object == 0)
                return QStringLiteral("Unable to complete inspection of \"%1\" because \n\"%2\" object is null.")
                    .arg(JoinSymbolParts(parts), parts[j - 1].name);
        } else if (j == 0 && part.field && !(part.field->AccessFlags & kAccStatic)) {
            uint32_t self = 0;
            if (!link.CmdInspect(4, 0, 0, self))
                return errorText;
            object = RefMask(self);
        }
        bool valid = true;
        switch (part.kind) {
        case spk_primitive:
        case spk_object:
        case spk_primitive_array:
            if (!ReadPartValue(part, object, valid))
                return errorText;
            break;
        case spk_object_array: {
            if (!ReadPartValue(part, object, valid))
                return errorText;
            // The element is read only when more parts follow and the array itself is in scope; a
            // last array part keeps the array reference.
            if (!more || !valid)
                break;
            if (part.arrayIndex < 0)
                return QStringLiteral("Unable to complete inspection of \"%1\" because \n\"%2\" is an array without index.")
                    .arg(JoinSymbolParts(parts), part.name);
            if (part.value == 0)
                return QStringLiteral("Unable to complete inspection of \"%1\" because \n\"%2\" object is null.")
                    .arg(JoinSymbolParts(parts), part.name);
            const auto size = link.CmdGetArray(0, 0, part.value);
            if (!size)
                return QStringLiteral("Unable to read array size.");
            if (size->arrayLength == 0)
                return QStringLiteral("Zero array size.");
            // The index must be below the length: for a length of 3, index 3 is out of bounds.
            if (uint32_t(part.arrayIndex) >= size->arrayLength)
                return QStringLiteral("Array index out of bounds (array size: %1).").arg(size->arrayLength);
            const auto element = link.CmdGetArray(1, uint32_t(part.arrayIndex), part.value);
            if (!element || element->count < 1 || element->elements.size() < 4)
                return QStringLiteral("Unable to read array element at index: %1").arg(part.arrayIndex);
            // The first 4 bytes of the reply are the element's reference, read in the target's
            // byte order and then masked.
            part.value = RefMask(ReadU32(element->elements.data()));
            break;
        }
        case spk_this: {
            uint32_t self = 0, isValid = 1;
            if (!link.CmdInspect(4, 0, 0, self, &isValid))
                return errorText;
            part.value = RefMask(self);
            valid = isValid != 0;
            break;
        }
        // A class part has no value of its own; it only scopes the static field after it.
        case spk_class:
            break;
        default:
            return errorText;
        }
        // The first part out of scope ends the walk, and that text becomes the result.
        if (!valid)
            return QStringLiteral("(watch out of scope)");
    }
    return QString();
}
