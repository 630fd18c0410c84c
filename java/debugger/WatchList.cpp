// The session's watches: adding, binding, re-reading at every stop, and
// keeping them in the debug-session file.
#include "java/debugger/WatchList.h"

#include "foundation/UserInteraction.h"
#include "java/debugger/DebugLookups.h"
#include "java/debugger/SymbolEngine.h"
#include "java/debugger/SymbolEngineShared.h"
#include "java/model/JavaError.h"
#include "platform/IniProfile.h"

using namespace inspect;

const QString TWatches::kNotAvailable = QStringLiteral("n/a");
const QString TWatches::kSuspended = QStringLiteral("(watch suspended)");
const QString TWatches::kInvalid = QStringLiteral("(invalid watch)");
const QString TWatches::kOutOfScope = QStringLiteral("(watch out of scope)");

namespace {

// Besides the watch entries, this section holds the two column-width keys.
const QString kWatchSection = QStringLiteral("WatchList");
// The key of a watch: its text and its place, so equal texts stay apart.
const QString kKeyOpen = QString(QChar(0xA7)) + '>';
const QString kKeyClose = QString(QChar(0xA7)) + '<';

} // namespace

// The selection also goes back to none, and the view is told.
void TWatchList::Clear()
{
    entries.clear();
    selected = -1;
    Changed();
}

// Linear search by id; -1 when no entry carries it.
int TWatchList::IndexOf(int id) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].id == id)
            return int(i);
    return -1;
}

// Bounds-checked access, so callers may pass the selection even when it is -1. The pointer lasts
// only until entries is next resized.
TWatchEntry *TWatches::Entry(int index)
{
    if (index < 0 || index >= int(list_.entries.size()))
        return nullptr;
    return &list_.entries[size_t(index)];
}

// Parses into the engine's own parts and resolves them there with the engine's ResolveSymbol, not
// TWatches::ResolveSymbol. Empty text fails before the engine is asked.
bool TWatches::IsSymbolValid(const QString &text, bool showErrors)
{
    if (text.isEmpty())
        return false;
    return !engine_.ParseSymbol(text, showErrors).isEmpty() && engine_.ResolveSymbol(showErrors);
}

// The engine's parts are copied into a new collection, because the engine holds only the latest
// parse. Text reaches the history only after it validates, and new collections start with decimal
// format.
std::unique_ptr<TSymbolPartCollection> TWatches::ParseWatchSymbol(const QString &text, bool showErrors)
{
    if (!IsSymbolValid(text, showErrors))
        return nullptr;
    engine_.AddToHistory(text);
    auto collection = std::make_unique<TSymbolPartCollection>();
    CopySymbolParts(collection->parts, engine_.Parts());
    collection->formatFlags = vfDecimal;
    return collection;
}

// No bounds check, unlike Entry: index must name an existing entry. A failed resolve leaves the
// entry invalid with its reason.
bool TWatches::ResolveAndUpdate(int index)
{
    TWatchEntry &entry = list_.entries[size_t(index)];
    QString reason;
    if (ResolveSymbol(*entry.parts, reason)) {
        UpdateWatch(index);
        return true;
    }
    MarkWatchInvalid(index, reason);
    return false;
}

void TWatches::AddWatch(const QString &given)
{
    QString text = given;
    if (text.isEmpty() && engine_.View())
        text = engine_.View()->SymbolText();
    // Parse errors are shown to the user. A failed parse adds nothing.
    auto collection = ParseWatchSymbol(text, true);
    if (!collection)
        return;
    TWatchEntry entry;
    entry.id = list_.NextId();
    entry.caption = text;
    entry.parts = std::move(collection);
    list_.entries.push_back(std::move(entry));
    // The new entry is kept and selected even when it fails to resolve; ResolveAndUpdate then
    // marks it invalid.
    list_.selected = int(list_.entries.size()) - 1;
    ResolveAndUpdate(list_.selected);
    list_.Changed();
}

bool TWatches::ChangeWatchSymbol(int index)
{
    TWatchEntry *entry = Entry(index);
    if (!entry)
        return false;
    // Re-parses the caption as it now stands. On failure the old parts, image and value stay
    // untouched.
    auto collection = ParseWatchSymbol(entry->caption, true);
    if (!collection)
        return false;
    entry->parts = std::move(collection);
    // Image and value are reset first, so an earlier invalid or suspended state does not outlive
    // the new symbol.
    entry->image = wi_active;
    entry->value.clear();
    list_.selected = index;
    const bool ok = ResolveAndUpdate(index);
    list_.Changed();
    return ok;
}

void TWatches::DeleteWatch(int index)
{
    if (index < 0)
        index = list_.selected;
    if (!Entry(index))
        return;
    list_.entries.erase(list_.entries.begin() + index);
    // Clamps the selection. With 3 entries and selection 2, deleting index 2 leaves selection 1;
    // deleting the only entry leaves -1.
    if (list_.selected >= int(list_.entries.size()))
        list_.selected = int(list_.entries.size()) - 1;
    list_.Changed();
}

void TWatches::RefreshWatches()
{
    if (!engine_.Context().IsDebugging())
        return;
    // The debug context is set up for the current stop before any watch is read. Entries without
    // parts and suspended entries are not read.
    engine_.InitDebugContext();
    for (int i = 0; i < int(list_.entries.size()); ++i)
        if (list_.entries[size_t(i)].parts && list_.entries[size_t(i)].image != wi_suspended)
            ReevaluateWatch(i);
    list_.Changed();
}

void TWatches::ReevaluateWatch(int index)
{
    TWatchEntry *entry = Entry(index);
    // Entries showing kInvalid are skipped here; only ChangeWatchSymbol, SetSuspended, SetFormat
    // or ResetWatches bring them back.
    if (!entry || !entry->parts || entry->value == kInvalid)
        return;
    try {
        // An entry not marked active is parsed again from its caption, without error boxes. If
        // that parse fails, the parts are emptied so that the resolve below fails.
        if (entry->image != wi_active) {
            auto again = ParseWatchSymbol(entry->caption, false);
            if (again)
                entry->parts = std::move(again);
            else
                entry->parts->parts.clear();
        }
        QString reason;
        if (ResolveSymbol(*entry->parts, reason)) {
            entry->image = wi_active;
            UpdateWatch(index);
            return;
        }
        // Second try: a fresh parse of the caption at this stop, in case it now binds differently
        // from the stored parts.
        if (!entry->caption.isEmpty()) {
            if (auto again = ParseWatchSymbol(entry->caption, false)) {
                entry->parts = std::move(again);
                if (ResolveSymbol(*entry->parts, reason)) {
                    entry->image = wi_active;
                    UpdateWatch(index);
                    return;
                }
            }
        }
        MarkWatchInvalid(index, reason);
    } catch (const std::exception &) {
        // Any exception drops the parts, so later refreshes skip this entry.
        entry->parts.reset();
    }
}

void TWatches::WatchResolveError(TSymbolPartCollection &collection, int firstPart, QString &text)
{
    // ResolveMembers resolves the parts from firstPart on. -2 leaves no message, -1 takes the
    // engine's last error, and any other value is the index of the part that could not be
    // identified.
    const int r = engine_.ResolveMembers(collection.parts, firstPart, false);
    if (r == -2)
        text.clear();
    else if (r == -1)
        text = engine_.LastError();
    else
        text = QStringLiteral("Unable to identify symbol: %1").arg(collection.parts[size_t(r)].name);
}

// Decides by the first part: a local bound to a scope, a field of the stop class, this, or a class
// name followed by a static field. parts[1].field is bound along the way. True means the head
// bound; text may still carry a member error from WatchResolveError.
bool TWatches::ResolveSymbol(TSymbolPartCollection &collection, QString &text)
{
    TSymbolParts &parts = collection.parts;
    if (parts.empty())
        return false;
    TSymbolPart &first = parts[0];
    const TLoadedClasses &loaded = engine_.Context().DebugInfo().LoadedClasses();
    // A nonzero scope address marks a scoped local. Without localVar, no such local exists at that
    // scope.
    if (first.scopeAddress >= 1) {
        if (first.localVar) {
            WatchResolveError(collection, 0, text);
            return true;
        }
        text = QStringLiteral("Invalid local variable for the specified execution scope.");
        return false;
    }
    // A field of the stop class binds without a class of its own when it
    // holds a primitive; it is as valid as an object field.
    if (first.field) {
        WatchResolveError(collection, 0, text);
        return true;
    }
    if (first.kind == spk_this) {
        if (parts.size() == 1)
            return true;
        // The field is looked up through this's class hierarchy. Without class data the field
        // stays null and the message names an empty class.
        TFieldData *field = first.classData ? FindFieldInHierarchy(loaded, *first.classData, parts[1].name) : nullptr;
        parts[1].field = field;
        if (field) {
            WatchResolveError(collection, 1, text);
            return true;
        }
        text = QStringLiteral("Invalid field \"%1\" for this (%2)")
                   .arg(parts[1].name, first.classData ? first.classData->ClassName : QString());
        return false;
    }
    if (first.kind == spk_class) {
        if (parts.size() == 1) {
            text = QStringLiteral("A static field for class \"%1\" must be specified.").arg(first.name);
            return false;
        }
        // The part's own name stands in for the class name when no class data was loaded.
        const QString className = first.classData ? first.classData->ClassName : first.name;
        TFieldData *field = first.classData ? FindFieldInHierarchy(loaded, *first.classData, parts[1].name) : nullptr;
        parts[1].field = field;
        // Only a static field binds through a class prefix. An instance field gets the
        // must-be-static text instead.
        if (field && (field->AccessFlags & kAccStatic)) {
            WatchResolveError(collection, 1, text);
            return true;
        }
        if (field)
            text = QStringLiteral("Field \"%1.%2\" must be static.\nOnly static fields can be inspected outside current "
                                  "execution context.")
                       .arg(ShortClassName(className), parts[1].name);
        else
            text = QStringLiteral("Invalid field \"%1\" for class \"%2\"").arg(parts[1].name, className);
        return false;
    }
    text = QStringLiteral("Symbol \"%1\" is an invalid local variable, field or class name.").arg(first.name);
    return false;
}

void TWatches::MarkWatchInvalid(int index, const QString &reason)
{
    TWatchEntry *entry = Entry(index);
    if (!entry)
        return;
    entry->image = wi_invalid;
    entry->value = kInvalid;
    // The first call stores the reason even when it is empty; later calls replace it only with a
    // non-empty one. For example, "X" and then "" keeps "X".
    if (!entry->hasReason) {
        entry->hasReason = true;
        entry->reason = reason;
    } else if (!reason.isEmpty())
        entry->reason = reason;
}

void TWatches::UpdateWatch(int index)
{
    TWatchEntry *entry = Entry(index);
    if (!entry || !entry->parts || entry->parts->parts.empty())
        return;
    TSymbolPartCollection &collection = *entry->parts;
    TSymbolParts &parts = collection.parts;
    try {
        // A read error becomes the shown value while the image stays as it is.
        const QString error = engine_.ReadSymbolValue(parts);
        if (!error.isEmpty()) {
            entry->value = error;
            return;
        }
        const TSymbolPart &first = parts[0];
        IInspectContext &context = engine_.Context();
        // A local counts as out of scope when the stop PC falls outside its range from the scope
        // address in its scope class.
        if (first.localVar && first.scopeClass &&
            !IsLocalVarInScope(*first.scopeClass, first.name, int32_t(first.scopeAddress), int32_t(context.StopPC()))) {
            entry->value = kOutOfScope;
            return;
        }
        TSymbolPart &last = parts.back();
        QString text;
        // Kinds not listed below leave the earlier value in place.
        switch (last.kind) {
        case spk_primitive:
            entry->value = engine_.FormatPrimitive(last.Signature(), last.value, collection.formatFlags | vfTypeName);
            return;
        case spk_object: {
            const QString className = last.classData ? last.classData->ClassName : QString();
            // Class names are compared in their internal slash form. Objects with no class data
            // end up with empty text.
            if (className == QLatin1String("java/lang/String"))
                engine_.FormatString(last.value, text, true);
            else if (className == QLatin1String("java/lang/StringBuffer"))
                engine_.FormatStringBuffer(last.value, text, true);
            else if (last.classData)
                engine_.FormatObjectInline(last.classData, last.value, text);
            break;
        }
        case spk_primitive_array:
        case spk_object_array: {
            // A reference of 0 is null; the array length is not read.
            if (last.value == 0) {
                text = QStringLiteral("null");
                break;
            }
            const auto length = engine_.ReadArrayLength(last.value);
            if (!length)
                text = QStringLiteral("[unable to read array size]");
            else if (*length == 0)
                text = QStringLiteral("[zero array size]");
            else if (last.arrayIndex != -1 && last.arrayIndex >= *length)
                text = QStringLiteral("[array index out of bounds]\tarray size: %1").arg(*length);
            else if (last.arrayIndex == -1)
                text = engine_.FormatArrElements(last, *length, collection.formatFlags, nullptr);
            else
                text = engine_.FormatArrayElement(last, vfHexDecimal | vfTypeName, nullptr);
            // Text of kMaxValueText (260) characters or more is cut to 256 plus "...". A
            // 300-character value becomes 259 characters, while a 259-character value stays whole.
            if (text.size() >= kMaxValueText)
                text = text.left(256) + QStringLiteral("...");
            break;
        }
        default:
            return;
        }
        entry->value = text;
    } catch (const std::exception &e) {
        // The exception's message becomes the invalid entry's reason.
        MarkWatchInvalid(index, QString::fromUtf8(e.what()));
    }
}

// Walks the same cases as UpdateWatch but appends hint lines. Primitives and single elements use
// hex-decimal, whole arrays decimal, and objects list their fields. False on a read error or an
// out-of-scope local.
bool TWatches::FormatSymbolValue(TSymbolPartCollection &collection, QStringList &lines)
{
    TSymbolParts &parts = collection.parts;
    if (parts.empty())
        return false;
    try {
        if (!engine_.ReadSymbolValue(parts).isEmpty())
            return false;
        const TSymbolPart &first = parts[0];
        if (first.localVar && first.scopeClass &&
            !IsLocalVarInScope(*first.scopeClass, first.name, int32_t(first.scopeAddress),
                               int32_t(engine_.Context().StopPC())))
            return false;
        TSymbolPart &last = parts.back();
        QString text;
        switch (last.kind) {
        case spk_primitive:
            lines << engine_.FormatPrimitive(last.Signature(), last.value, vfHexDecimal | vfTypeName);
            break;
        case spk_object: {
            const QString className = last.classData ? last.classData->ClassName : QString();
            if (className == QLatin1String("java/lang/String")) {
                engine_.FormatString(last.value, text, true);
                lines << text;
            } else if (className == QLatin1String("java/lang/StringBuffer")) {
                engine_.FormatStringBuffer(last.value, text, true);
                lines << text;
            } else if (last.classData)
                engine_.ListObjectFields(last.classData, last.value, lines);
            break;
        }
        case spk_primitive_array:
        case spk_object_array: {
            if (last.value == 0) {
                lines << QStringLiteral("null");
                break;
            }
            const auto length = engine_.ReadArrayLength(last.value);
            if (!length)
                lines << QStringLiteral("[unable to read array size]");
            else if (*length == 0)
                lines << QStringLiteral("[zero array size]");
            else if (last.arrayIndex != -1 && last.arrayIndex >= *length)
                lines << QStringLiteral("[array index out of bounds]   array size: %1").arg(*length);
            else if (last.arrayIndex == -1)
                engine_.FormatArrElements(last, *length, vfDecimal, &lines);
            else
                engine_.FormatArrayElement(last, vfHexDecimal | vfTypeName, &lines);
            break;
        }
        default: break;
        }
    } catch (const EJavaError &) {
        return true;
    } catch (const std::exception &) {
        throw EVylaError(QString());
    }
    return true;
}

bool TWatches::OnWatchDblClick()
{
    TWatchEntry *entry = Entry(list_.selected);
    if (!entry)
        return false;
    // Only invalid entries show a box. The others return true so the caller can edit them.
    if (entry->image != wi_invalid)
        return true;
    if (!entry->hasReason)
        ShowBox(QStringLiteral("Invalid watch\fNo additional information available."), MB_OK);
    else
        ShowBox(QStringLiteral("Invalid watch\f") + entry->reason +
                    QStringLiteral("\n\nPlease note that static variables might not be inspectable."),
                MB_OK);
    return false;
}

void TWatches::ResetWatches()
{
    for (TWatchEntry &entry : list_.entries) {
        // Suspended entries stay suspended. Every other entry, invalid ones included, returns to
        // active with kNotAvailable, so it is read again next session. hasReason and reason are
        // kept.
        if (entry.image == wi_suspended)
            entry.value = kSuspended;
        else {
            entry.image = wi_active;
            entry.value = kNotAvailable;
        }
    }
    list_.Changed();
}

void TWatches::SetSuspended(int index, bool suspended)
{
    TWatchEntry *entry = Entry(index);
    if (!entry)
        return;
    if (suspended) {
        entry->image = wi_suspended;
        entry->value = kSuspended;
    } else {
        entry->image = wi_active;
        entry->value.clear();
        // A resumed entry is read again only while debugging and when it has parts; otherwise it
        // shows kNotAvailable.
        if (entry->parts && engine_.Context().IsDebugging())
            ResolveAndUpdate(index);
        else
            entry->value = kNotAvailable;
    }
    list_.Changed();
}

void TWatches::SetFormat(int index, uint32_t flags)
{
    TWatchEntry *entry = Entry(index);
    if (!entry || !entry->parts)
        return;
    // The flags are stored even for suspended or invalid entries, but only active entries are read
    // again now.
    entry->parts->formatFlags = flags;
    if (entry->image == wi_active && engine_.Context().IsDebugging())
        ResolveAndUpdate(index);
    list_.Changed();
}

// ------------------------------------------------------- debug-session file

void TWatches::SaveWatchList(TIniProfile &file)
{
    // Each entry becomes one key. The position keeps equal captions apart: two watches "x" are
    // stored under the keys x, kKeyOpen, 0, kKeyClose and x, kKeyOpen, 1, kKeyClose.
    const TLoadedClasses &loaded = engine_.Context().DebugInfo().LoadedClasses();
    QList<QPair<QString, QString>> values;
    int position = 0;
    for (TWatchEntry &entry : list_.entries) {
        QString key = entry.caption;
        TSymbolParts empty;
        // An entry without parts uses a local empty list, so nothing is written after the bar.
        TSymbolParts &parts = entry.parts ? entry.parts->parts : empty;
        if (!parts.empty() && parts[0].field && (parts[0].field->AccessFlags & kAccStatic)) {
            // A static field bound inside its class is stored with the class
            // in front, so that it binds from anywhere. When no loaded class
            // declares it, the watch is kept as it stands.
            if (TClassData *cls = FindClassOfStaticField(loaded, parts[0].field->Index)) {
                // The key and the entry's own parts both gain the class prefix; parts is a
                // reference, so the live watch also gets the extra head part.
                key = cls->ClassName + '.' + key;
                TSymbolPart prefix(cls->ClassName);
                prefix.kind = spk_class;
                prefix.classData = cls;
                parts.insert(parts.begin(), prefix);
            }
        }
        QStringList written;
        // One pass over the pattern: a name holding "%2" must not take the
        // place of the next value.
        for (const TSymbolPart &p : parts)
            written << QStringLiteral("%1:%2:%3:%4:%5:%6:%7")
                           .arg(p.name, QString::number(p.kind),
                                p.classData ? p.classData->ClassName : QString(), QString::number(p.scopeAddress),
                                p.scopeClass ? p.scopeClass->ClassName : QString(),
                                p.field ? p.field->Signature : QString(), QString::number(p.arrayIndex));
        // An invalid watch is saved as active, so it is tried again on load. Entries without parts
        // save vfHex as their flags.
        const int image = entry.image == wi_invalid ? wi_active : entry.image;
        const uint32_t flags = entry.parts ? entry.parts->formatFlags : vfHex;
        // The value has the form "image:flags|parts".
        values.append({key + kKeyOpen + QString::number(position) + kKeyClose,
                       QStringLiteral("%1:%2|").arg(image).arg(flags) + written.join('^')});
        ++position;
    }
    // Widths are stored as absolute values, so -2 is written as 2.
    values.append({QStringLiteral("WatchColumnValue"), QString::number(std::abs(list_.columnValue))});
    values.append({QStringLiteral("WatchColumnSymbol"), QString::number(std::abs(list_.columnSymbol))});
    file.ReplaceSection(kWatchSection, values);
}

void TWatches::LoadWatchList(const TIniProfile &file)
{
    // Classes are loaded through the session's debug info, so nothing is read, and the list is not
    // cleared, when not debugging.
    if (!engine_.Context().IsDebugging())
        return;
    TDebugInfo &info = engine_.Context().DebugInfo();
    list_.entries.clear();
    list_.selected = -1;
    const auto values = file.ReadSectionValues(kWatchSection);
    for (const auto &[key, value] : values) {
        const QStringList halves = value.split('|');
        // Values without exactly one bar are skipped, including the two column-width keys of the
        // same section.
        if (halves.size() != 2)
            continue;
        auto collection = std::make_unique<TSymbolPartCollection>();
        bool dropped = false;
        // Only the first part gets its class, scope, local and field bound here; later parts keep
        // just their name and kind until they are resolved.
        const QStringList texts = halves[1].split('^');
        for (int i = 0; i < texts.size() && !dropped; ++i) {
            const QStringList f = texts[i].split(':');
            // A part without exactly seven fields drops the whole watch, for example when a name
            // contains ':'.
            if (f.size() != 7) {
                dropped = true;
                break;
            }
            TSymbolPart part(f[0]);
            part.kind = StrToInt(f[1]);
            if (i == 0) {
                part.classData = f[2].isEmpty() ? nullptr : info.LoadClass(f[2], false, false);
                // An object-like head whose class cannot be loaded drops the watch. Primitive
                // heads may keep a null class.
                if (!part.classData && (part.kind == spk_object || part.kind == spk_object_array || part.kind == spk_this)) {
                    dropped = true;
                    break;
                }
                part.scopeAddress = uint32_t(StrToInt(f[3]));
                part.arrayIndex = StrToInt(f[6]);
                // A nonzero scope address needs its scope class; the local is then looked up at
                // that address.
                if (part.scopeAddress != 0) {
                    part.scopeClass = info.LoadClass(f[4], false, false);
                    if (!part.scopeClass) {
                        dropped = true;
                        break;
                    }
                    part.localVar = FindLocalVar(*part.scopeClass, part.name, int32_t(part.scopeAddress));
                } else if (!f[5].isEmpty() && part.classData)
                    part.field = FindFieldBySignature(*part.classData, part.name, f[5]);
            }
            collection->parts.push_back(part);
        }
        if (dropped)
            continue;
        const QStringList head = halves[0].split(':');
        const int image = StrToInt(head.value(0));
        const uint32_t flags = head.size() > 1 ? uint32_t(StrToInt(head[1])) : 0;
        // A missing or zero flags value falls back to vfHex.
        collection->formatFlags = flags ? flags : vfHex;
        TWatchEntry entry;
        entry.id = list_.NextId();
        // Everything from kKeyOpen through kKeyClose is cut out of the key. The close marker is
        // searched from the open marker on, so a key of "Foo.x" with markers around 2 gives back
        // "Foo.x". A key without markers is used as it stands.
        const int open = int(key.indexOf(kKeyOpen)), close = int(key.indexOf(kKeyClose, std::max(open, 0)));
        entry.caption = open >= 0 && close >= 0 ? key.left(open) + key.mid(close + kKeyClose.size()) : key;
        entry.image = image;
        // Loaded entries show only a placeholder until the next refresh reads them.
        entry.value = image == wi_active ? kNotAvailable : kSuspended;
        entry.parts = std::move(collection);
        list_.entries.push_back(std::move(entry));
    }
    if (!list_.entries.empty())
        list_.selected = 0;
    // A missing width key becomes -2 when the list is empty and -1 otherwise.
    const int fit = list_.entries.empty() ? -2 : -1;
    auto width = [&](const char *key) {
        const QString text = file.ReadString(kWatchSection, QLatin1String(key), QString());
        return text.isEmpty() ? fit : StrToInt(text);
    };
    list_.columnSymbol = width("WatchColumnSymbol");
    list_.columnValue = width("WatchColumnValue");
    list_.Changed();
}

void TWatches::SaveInspectHistory(TIniProfile &file, const QStringList &history)
{
    // Entries are joined with ';', so an entry containing ';' comes back as two.
    file.WriteString(QStringLiteral("Main"), QStringLiteral("InspectHistory"), history.join(';'));
}

QStringList TWatches::LoadInspectHistory(const TIniProfile &file)
{
    const QString text = file.ReadString(QStringLiteral("Main"), QStringLiteral("InspectHistory"), QString());
    // Empty text gives an empty list rather than one empty entry.
    return text.isEmpty() ? QStringList() : text.split(';');
}
