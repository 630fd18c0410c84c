/*
 * Prepares the numbered bookmarks for the menus: it matches each one to the item block that holds
 * it and builds the caption of its goto entry.
 */
#include "command_editor/services/BookmarkList.h"

#include <algorithm>

std::vector<TEditBookmark> CollectBookmarks(std::vector<TEditBookmark> marks, const std::vector<TBookmarkBlock> &blocks)
{
    std::erase_if(marks, [](const TEditBookmark &m) { return m.number < 0 || m.number > 9; });
    for (TEditBookmark &m : marks) {
        // Resets item and name, so values the caller left in a bookmark do not survive when no
        // block holds it; with overlapping blocks the first one wins.
        m.item = -1;
        m.name.clear();
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (blocks[i].start <= m.position && m.position <= blocks[i].end) {
                m.item = int(i);
                m.name = blocks[i].name;
                break;
            }
        }
    }
    // stable_sort keeps the input order of bookmarks that share a number.
    std::stable_sort(marks.begin(), marks.end(),
                     [](const TEditBookmark &a, const TEditBookmark &b) { return a.number < b.number; });
    return marks;
}

QString BookmarkGotoCaption(const QString &kindWord, const TEditBookmark &m)
{
    // Lines count from 0 and are shown counting from 1.
    if (m.item < 0)
        return QStringLiteral("Line #%1").arg(m.line + 1);
    if (!m.name.isEmpty()) {
        QString name = m.name;
        name.replace(QStringLiteral("&"), QStringLiteral("&&"));
        // One pass over the pattern: a "%1" inside the name stays as it is.
        return QStringLiteral("%1 #%2 (%3) / Line #%4")
            .arg(kindWord, QString::number(m.item), name, QString::number(m.line + 1));
    }
    return QStringLiteral("%1 #%2 / Line #%3").arg(kindWord, QString::number(m.item), QString::number(m.line + 1));
}
