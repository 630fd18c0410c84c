/*
 * Builds the word list for code completion: the library's class list comes first, then the
 * declaration lines of each user source. Each source's scan result is cached by its key together
 * with a hash of its text, and each line's 0-based source line is stored beside it. Lines() fills
 * and prunes that cache and SourceOf() only reads it, so SourceOf() finds nothing for a source
 * until Lines() has run with that source offered.
 */
#include "java/editor/JavaClassList.h"

#include "foundation/FileVersion.h"
#include "foundation/TextFunctions.h"
#include "java/editor/text/JavaCompletion.h"
#include "java/editor/text/JavaDeclScanner.h"

#include <QSet>

namespace {
// A source larger than this is no text we scan (the class list has the
// same cap in LoadTextFile).
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
} // namespace

TJavaClassList &TJavaClassList::Instance()
{
    static TJavaClassList list;
    return list;
}

void TJavaClassList::SetPath(const QString &path)
{
    path_ = path;
    Reset();
}

QString TJavaClassList::Path() const
{
    // An empty path_ means the default file in the program folder; SetPath with an empty string
    // restores it.
    return path_.isEmpty() ? GetProgramFolder() + QStringLiteral("/JavaLib/ClassList.txt") : path_;
}

void TJavaClassList::Reset()
{
    library_.clear();
    loaded_ = false;
}

QStringList TJavaClassList::Lines()
{
    if (!loaded_) {
        library_ = ParseClassList(LoadTextFile(Path()));
        // Only a non-empty result counts as loaded, so a missing or empty file is read again on
        // every call.
        loaded_ = !library_.isEmpty();
    }
    QStringList lines = library_;
    if (!UserSources)
        return lines;
    // The first pair with a given key wins and later duplicates are skipped; the same set then
    // decides which cache entries survive.
    QSet<QString> seen;
    for (const auto &[key, text] : UserSources()) {
        if (seen.contains(key) || text.size() > kMaxFileBytes)
            continue;
        seen.insert(key);
        const size_t hash = qHash(text);
        TCached &cached = sources_[key];
        // A source is rescanned when its hash changed, and also on every call while its cached
        // lines are empty.
        if (cached.hash != hash || cached.lines.isEmpty()) {
            const std::vector<TJavaDecl> decls = ScanJavaDecls(text);
            cached.hash = hash;
            cached.lines = JavaDeclsToClassList(decls, false, false);
            cached.lineNumbers.clear();
            bool package = false;
            for (const TJavaDecl &d : decls) {
                if (d.kind == TJavaDecl::Package)
                    package = package || !d.name.isEmpty();
                else if (d.kind != TJavaDecl::Import)
                    cached.lineNumbers.push_back(d.line);
            }
            // The package's own line is the library's to offer.
            if (package && !cached.lines.isEmpty())
                cached.lines.removeFirst();
        }
        lines += cached.lines;
    }
    // Files no longer offered drop out of the cache.
    for (auto it = sources_.begin(); it != sources_.end();)
        it = seen.contains(it.key()) ? std::next(it) : sources_.erase(it);
    return lines;
}

bool TJavaClassList::SourceOf(const QString &line, QString &file, int &lineNumber) const
{
    for (auto it = sources_.begin(); it != sources_.end(); ++it) {
        // Sources are searched in hash order, so when two sources hold the same line, either one
        // may be reported.
        const int index = int(it->lines.indexOf(line));
        // The bound check returns nothing for lines that have no stored line number beside them.
        if (index >= 0 && index < int(it->lineNumbers.size())) {
            file = it.key();
            lineNumber = it->lineNumbers[size_t(index)];
            return true;
        }
    }
    return false;
}

TJavaHelpService &JavaHelpService()
{
    static TJavaHelpService service;
    return service;
}

TJavaSourceLineService &JavaSourceLineService()
{
    static TJavaSourceLineService service;
    return service;
}
