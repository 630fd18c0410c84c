#pragma once
// One list of recently used files or folders (the projects, or the project
// and graphics places) with the rules the File view shows it by: stuck
// entries first, newest first, at most a chosen number shown, a separator
// between shown stuck and shown unstuck entries. The list owns its entries
// and is read and stored as one settings section. No widgets.
#include "project/RecentFileObject.h"

#include <QDateTime>
#include <algorithm>
#include <QString>
#include <memory>
#include <vector>

class TLocalOffsets;
class TMyRegistry;

class TRecentList {
public:
    enum { Projects = 0, Places = 1 };
    // Entry kinds.
    enum { KindProject = 0, KindGraphics = 1 };

    // list: Projects or Places; anything else throws an internal error.
    explicit TRecentList(int list);
    TRecentList(const TRecentList &) = delete;
    TRecentList &operator=(const TRecentList &) = delete;

    int List() const { return list_; }
    // "FilePath\Projects" or "FilePath\Places".
    QString Section() const;
    // The options' number of entries shown ("RecentProjects"/"RecentPlaces"
    // of "ProgramOptions", 3..200, default 20).
    int Maximum() const;
    static int Maximum(const TMyRegistry *registry, int list);

    // ---- entries, in the order of the last arrangement
    int Count() const { return int(entries_.size()); }
    TRecentFileObject *Entry(int index) const;
    bool IsEmpty() const { return entries_.empty(); }

    // The entry of that kind whose path equals the path (a trailing "/"
    // removed) exactly; touch sets its time stamp to now.
    TRecentFileObject *Find(int kind, const QString &path, bool touch);
    // Touches the entry or appends a new one stamped now; null for an empty path.
    TRecentFileObject *Add(int kind, const QString &path);
    // Takes an entry made elsewhere (loading, tests); refuses invalid ones
    // and kinds this list does not hold.
    bool Insert(std::unique_ptr<TRecentFileObject> entry);
    bool Remove(const TRecentFileObject *entry);
    int RemoveUnstuck();
    bool HasUnstuck() const;
    void Clear()
    {
        entries_.clear();
        shown_ = 0;
        separator_ = -1;
    }

    // ---- arrangement
    // Sorts (stuck before unstuck, newest first within each) and decides
    // which entries are shown: the first `maximum`.
    void Arrange(int maximum);
    int ShownCount() const { return std::min(shown_, Count()); }
    // The number of shown entries before the separator, or -1 without one.
    int SeparatorPosition() const { return separator_; }
    // The newest entry of the kind (any stuck state), or null. Of entries
    // stamped in the same second, the one used last in this run.
    TRecentFileObject *Newest(int kind) const;

    // ---- storage
    // Rebuilds the list from the section, read at once: keys "0", "1", ...
    // until a key is missing or its text is not an entry of this list. Lists
    // loaded together may share the offsets their time stamps are read with.
    void Load(const TMyRegistry &registry, TLocalOffsets *offsets = nullptr);
    // Replaces the section with the entries in their order, at most 200,
    // keys without gaps; entries without a stored form are skipped. A refused
    // write is logged, returns false and leaves the stored section as it was.
    bool Store(TMyRegistry &registry) const;
    static constexpr int StoreLimit = 200;

    // The time source for new and touched entries (local, whole seconds).
    static QDateTime Now();

private:
    bool HoldsKind(int kind) const;
    // Newer time stamp; within one second, used later in this run.
    static bool UsedLater(const TRecentFileObject &a, const TRecentFileObject &b);
    int list_;
    std::vector<std::unique_ptr<TRecentFileObject>> entries_;
    int shown_ = 0;
    int separator_ = -1;
    // The last use's number in this run (TRecentFileObject::UseOrder).
    uint64_t lastUse_ = 0;
};
