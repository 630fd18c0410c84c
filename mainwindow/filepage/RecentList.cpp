/*
 * Keeps one recent list as a vector of owned entries. Add and Find stamp each use with the current
 * second and a run-wide counter. Arrange sorts the entries and fixes the shown count and the
 * separator. Load and Store move the list to and from one settings section of numbered keys. Add,
 * Insert and Remove leave the shown count and the separator as they were, so Arrange has to run
 * again after such changes.
 */
#include "mainwindow/filepage/RecentList.h"

#include "foundation/Dump.h"
#include "foundation/MyRegistry.h"
#include "foundation/Error.h"
#include "foundation/LocalClock.h"
#include "foundation/ProgramOptions.h"

#include <algorithm>
#include <cstdint>

namespace {

QString WithoutTrailingSlash(QString path)
{
    // A lone "/" is kept so that the root stays a path; "dir//" becomes "dir".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// The number a key "0", "1", ... stands for, as QString::number writes it;
// SIZE_MAX for any other key.
size_t KeyNumber(const QString &key)
{
    const qsizetype n = key.size();
    // Only the form QString::number writes is accepted, so "07" is rejected; at most nine digits
    // keeps the result far below SIZE_MAX.
    if (n == 0 || n > 9 || (n > 1 && key[0] == u'0'))
        return SIZE_MAX;
    size_t number = 0;
    for (QChar c : key) {
        if (c < u'0' || c > u'9')
            return SIZE_MAX;
        // For "12" the number goes 1, then 12.
        number = number * 10 + size_t(c.unicode() - u'0');
    }
    return number;
}

} // namespace

TRecentList::TRecentList(int list) : list_(list)
{
    if (list != Projects && list != Places)
        throw EVylaError(QStringLiteral("DetermineParent() - unknown rfl"));
}

QString TRecentList::Section() const
{
    return list_ == Projects ? QStringLiteral("FilePath\\Projects") : QStringLiteral("FilePath\\Places");
}

int TRecentList::Maximum(const TMyRegistry *registry, int list)
{
    if (!registry)
        return ProgramOptionDefault(list == Projects ? QStringLiteral("RecentProjects") : QStringLiteral("RecentPlaces"));
    const int value =
        ReadProgramOptionInt(*registry, list == Projects ? QStringLiteral("RecentProjects") : QStringLiteral("RecentPlaces"));
    // A stored 0 shows 3 entries and a stored 500 shows 200.
    return std::clamp(value, 3, 200);
}

int TRecentList::Maximum() const { return Maximum(GetMyRegistry(), list_); }

TRecentFileObject *TRecentList::Entry(int index) const
{
    return index >= 0 && index < Count() ? entries_[size_t(index)].get() : nullptr;
}

bool TRecentList::HoldsKind(int kind) const
{
    return list_ == Projects ? kind == KindProject : (kind == KindProject || kind == KindGraphics);
}

QDateTime TRecentList::Now()
{
    QDateTime now = QDateTime::currentDateTime();
    const QTime t = now.time();
    // Dropping the milliseconds lets uses within the same second tie on the stamp, and UseOrder
    // then decides between them.
    now.setTime(QTime(t.hour(), t.minute(), t.second()));
    return now;
}

bool TRecentList::UsedLater(const TRecentFileObject &a, const TRecentFileObject &b)
{
    if (a.IsNewerThan(b) || b.IsNewerThan(a))
        return a.IsNewerThan(b);
    // Reached only when neither stamp is newer; the later Find or Add in this run has the higher
    // UseOrder.
    return a.UseOrder > b.UseOrder;
}

TRecentFileObject *TRecentList::Find(int kind, const QString &path, bool touch)
{
    // The trailing "/" is dropped the same way Add drops it, so "a/b/" and "a/b" find the same
    // entry.
    const QString wanted = WithoutTrailingSlash(path);
    for (auto &entry : entries_) {
        if (entry->Kind == kind && entry->Path == wanted) {
            if (touch) {
                entry->SetTimeStamp(Now());
                entry->UseOrder = ++lastUse_;
            }
            return entry.get();
        }
    }
    return nullptr;
}

TRecentFileObject *TRecentList::Add(int kind, const QString &path)
{
    const QString clean = WithoutTrailingSlash(path);
    if (clean.isEmpty() || !HoldsKind(kind))
        return nullptr;
    // An existing entry is touched instead of duplicated, so Add keeps each kind and path at most
    // once.
    if (TRecentFileObject *found = Find(kind, clean, true))
        return found;
    auto entry = std::make_unique<TRecentFileObject>();
    entry->Kind = kind;
    entry->SetPath(clean);
    entry->SetTimeStamp(Now());
    entry->UseOrder = ++lastUse_;
    entries_.push_back(std::move(entry));
    return entries_.back().get();
}

bool TRecentList::Insert(std::unique_ptr<TRecentFileObject> entry)
{
    if (!entry || !entry->IsValid() || !HoldsKind(entry->Kind))
        return false;
    entries_.push_back(std::move(entry));
    return true;
}

bool TRecentList::Remove(const TRecentFileObject *entry)
{
    auto it = std::find_if(entries_.begin(), entries_.end(), [entry](const auto &e) { return e.get() == entry; });
    if (it == entries_.end())
        return false;
    entries_.erase(it);
    return true;
}

int TRecentList::RemoveUnstuck()
{
    const auto before = entries_.size();
    // Only stuck entries remain, so no separator is left; shown_ stays as it was and ShownCount
    // clamps it.
    std::erase_if(entries_, [](const auto &e) { return !e->Stuck; });
    separator_ = -1;
    return int(before - entries_.size());
}

bool TRecentList::HasUnstuck() const
{
    return std::any_of(entries_.begin(), entries_.end(), [](const auto &e) { return !e->Stuck; });
}

void TRecentList::Arrange(int maximum)
{
    std::stable_sort(entries_.begin(), entries_.end(), [](const auto &a, const auto &b) {
        if (a->Stuck != b->Stuck)
            return a->Stuck;
        return UsedLater(*a, *b);
    });
    // For example, a maximum of 20 with 5 entries shows 5, and a negative maximum shows none.
    shown_ = std::min(std::max(0, maximum), Count());
    separator_ = -1;
    // The separator marks the first unstuck entry only when it is shown: stuck, stuck, unstuck
    // with 3 shown gives 2; if every shown entry is stuck, it stays -1.
    for (int i = 1; i < shown_; ++i) {
        if (entries_[size_t(i - 1)]->Stuck && !entries_[size_t(i)]->Stuck) {
            separator_ = i;
            break;
        }
    }
}

TRecentFileObject *TRecentList::Newest(int kind) const
{
    TRecentFileObject *best = nullptr;
    for (const auto &entry : entries_) {
        // Invalid entries are never chosen, even when they are the newest.
        if (entry->Kind == kind && entry->IsValid() && (!best || UsedLater(*entry, *best)))
            best = entry.get();
    }
    return best;
}

void TRecentList::Load(const TMyRegistry &registry, TLocalOffsets *offsets)
{
    entries_.clear();
    shown_ = 0;
    separator_ = -1;
    auto values = registry.ReadSectionValues(Section());
    // The text of each key "0", "1", ... (a key given twice: its later line);
    // the run of keys from 0 can be no longer than the section.
    std::vector<QString *> byKey(size_t(values.size()), nullptr);
    // A key given twice points at its later value; keys past the section's size cannot belong to a
    // run that starts at 0.
    for (auto &[key, value] : values) {
        const size_t n = KeyNumber(key);
        if (n < byKey.size())
            byKey[n] = &value;
    }
    TLocalOffsets own;
    if (!offsets)
        offsets = &own;
    entries_.reserve(byKey.size());
    for (QString *text : byKey) {
        // A missing key ends the run, so entries after a gap are dropped.
        if (!text)
            break;
        // Each text is read once: it is handed over to become the path. An
        // entry the text did not make valid ends the list.
        if (!Insert(TRecentFileObject::FromText(std::move(*text), offsets)))
            break;
    }
}

bool TRecentList::Store(TMyRegistry &registry) const
{
    QList<QPair<QString, QString>> values;
    for (const auto &entry : entries_) {
        if (values.size() >= StoreLimit)
            break;
        const QString text = entry->ToText();
        if (text.isEmpty())
            continue; // a path no settings line can hold lives only until the end
        // Keys count the values already written, so a skipped entry leaves no gap: A, an
        // unstorable B and C are stored as "0" and "1".
        values.append({QString::number(values.size()), text});
    }
    try {
        registry.ReplaceSection(Section(), values);
        return true;
    } catch (const std::exception &e) {
        DebugLog(QStringLiteral("TFileFrame::SaveRecentList() - %1 not stored: %2")
                     .arg(Section(), QString::fromUtf8(e.what())));
        return false;
    }
}
