/*
 * Builds, once per process, the list of single-byte code pages the platform offers, and works that
 * list into a selector. The selector can be filled, set by number or to the system ANSI page, and
 * read back as the number in the leading digits of its text. Recent entries are stored under the
 * selector's object name in the registry section kRecentsSection. They are kept as one
 * comma-separated string, with entries quoted when needed.
 */
#include "ui/kit/CodePageSelectors.h"

#include "foundation/Characters.h"
#include "foundation/MyRegistry.h"
#include "platform/CodePages.h"
#include "ui/kit/KitBase.h"
#include "ui/kit/OfficeSelector.h"

#include <algorithm>

namespace {
int g_enumerations = 0;
const QString kRecentsSection = QStringLiteral("ComboBoxRecents");
} // namespace

std::vector<TCodePage> BuildCodePageList(const std::vector<TCodePageCandidate> &candidates,
                                         const TCodePageDecoder &decode)
{
    std::vector<TCodePage> list;
    for (const TCodePageCandidate &c : candidates)
        if (c.MaxCharSize == 1)
            list.push_back({c.CodePage, c.Name});
    // Stable, so pages of equal number keep the candidates' order.
    std::stable_sort(list.begin(), list.end(),
                     [](const TCodePage &a, const TCodePage &b) { return a.CodePage < b.CodePage; });
    // Walks backwards so that erasing entry i leaves the indices still to visit unchanged.
    for (size_t i = list.size(); i-- > 0;) {
        const unsigned page = list[i].CodePage;
        // Pages 65000 and 65001 always go. Any other page must decode the byte 0x20 to U+0020, and
        // one that decodes the two probe bytes to "00" goes too.
        bool drop = page == 65000 || page == 65001;
        if (!drop) {
            const QString blank = decode(QByteArray(1, '\x20'), page);
            drop = blank.isEmpty() || blank.at(0) != QChar(0x20);
        }
        if (!drop)
            drop = decode(QByteArray("\x30\xB0", 2), page) == QStringLiteral("00");
        if (drop)
            list.erase(list.begin() + long(i));
    }
    return list;
}

const std::vector<TCodePage> &CodePageList()
{
    static std::vector<TCodePage> list;
    static bool built = false;
    // The flag is set before building, so g_enumerations counts builds and reaches at most one.
    if (!built) {
        built = true;
        ++g_enumerations;
        std::vector<TCodePageCandidate> candidates;
        for (int page : AvailableCodePages()) {
            const TCodePageInfo *info = FindCodePage(page);
            candidates.push_back({unsigned(page), info ? QString::fromLatin1(info->Description) : QString(),
                                  info ? (IsSingleByteCodePage(page) ? 1 : 2) : 0});
        }
        list = BuildCodePageList(candidates, [](const QByteArray &bytes, unsigned page) {
            return CodePageBytesToUnicode(bytes, int(page));
        });
    }
    return list;
}

int CodePageEnumerations() { return g_enumerations; }

void FillCodePageList(TOfficeSelector *selector)
{
    RequireGuiThread("FillCodePageList()");
    if (!selector)
        return;
    QStringList names;
    for (const TCodePage &page : CodePageList())
        names << page.Name;
    selector->SetItems(names);
}

int SelectSystemCodePage(TOfficeSelector *selector)
{
    // The ANSI page is returned even when the selector lacks its entry.
    const int ansi = GetAnsiCodePage();
    const TCodePageInfo *info = FindCodePage(ansi);
    if (selector && info) {
        const int index = selector->IndexOfText(QString::fromLatin1(info->Description));
        if (index >= 0)
            selector->SetItemIndex(index);
    }
    return ansi;
}

int GetSelectedCodePage(TOfficeSelector *selector)
{
    if (!selector)
        return 0;
    QString text = selector->Text();
    const int blank = int(text.indexOf(QLatin1Char(' ')));
    if (blank > 0)
        text = text.left(blank);
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    return ok ? number : 0;
}

bool SelectCodePageItem(TOfficeSelector *selector, const QString &text, bool prefixOnly)
{
    if (!selector)
        return false;
    const QStringList items = selector->Items();
    for (int i = 0; i < items.size(); ++i)
        if (prefixOnly ? items[i].startsWith(text, Qt::CaseSensitive) : items[i] == text) {
            selector->SetItemIndex(i);
            return true;
        }
    return false;
}

bool SelectCodePage(TOfficeSelector *selector, int number)
{
    if (!selector)
        return false;
    if (number == 0)
        number = GetAnsiCodePage();
    if (SelectCodePageItem(selector, QStringLiteral("%1 ").arg(number), true))
        return true;
    selector->SetText(QStringLiteral("%1 (\?\?\?)").arg(number));
    return false;
}

QString ToCommaText(const QStringList &entries)
{
    QStringList parts;
    for (const QString &e : entries) {
        // Entries with a comma or quote are wrapped in quotes with inner quotes doubled: a,b and x
        // become "a,b",x.
        if (e.contains(QLatin1Char(',')) || e.contains(QLatin1Char('"')))
            parts << QLatin1Char('"') + QString(e).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
                         QLatin1Char('"');
        else
            parts << e;
    }
    return parts.join(QLatin1Char(','));
}

QStringList FromCommaText(const QString &text)
{
    QStringList entries;
    if (text.isEmpty())
        return entries;
    QString current;
    int i = 0;
    const int n = int(text.size());
    // Looping while i <= n lets a trailing comma yield a final empty entry, so "a," gives a and an
    // empty string; an empty text gives no entries at all.
    while (i <= n) {
        current.clear();
        if (i < n && text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        current += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                current += text[i++];
            }
            // Characters after a closing quote, up to the comma, are kept as they stand.
            while (i < n && text[i] != QLatin1Char(','))
                current += text[i++];
        } else {
            while (i < n && text[i] != QLatin1Char(','))
                current += text[i++];
        }
        entries << current;
        ++i; // past the comma (or the end)
    }
    return entries;
}

void SaveRecentCodePages(TOfficeSelector *selector)
{
    TMyRegistry *registry = GetMyRegistry();
    // The object name is the registry key, so a nameless selector stores nothing.
    if (!selector || !registry || selector->objectName().isEmpty())
        return;
    const QString value = selector->ShowRecent ? ToCommaText(selector->Recent()) : selector->Text();
    registry->WriteString(selector->objectName(), value, kRecentsSection);
}

bool LoadRecentCodePages(TOfficeSelector *selector)
{
    TMyRegistry *registry = GetMyRegistry();
    if (!selector || !registry)
        return false;
    // Only the last DropDownCount/2 entries are replayed: with 16 and ten stored entries, start is
    // 2. limit drops only on entries that match an item.
    int limit = selector->DropDownCount / 2;
    const QString value = registry->ReadString(selector->objectName(), QString(), kRecentsSection);
    if (value.isEmpty())
        return false;
    if (selector->ShowRecent) {
        const QStringList entries = FromCommaText(value);
        const int start = limit < entries.size() ? int(entries.size()) - limit : 0;
        selector->ClearRecent();
        for (int i = start; i < entries.size() && limit > 0; ++i)
            if (SelectCodePageItem(selector, entries[i], false))
                --limit;
    } else {
        SelectCodePageItem(selector, value, false);
        // The stored text is shown even when no item matched it.
        selector->SetText(value);
    }
    // True whenever a value was stored, whether or not anything matched.
    return true;
}
