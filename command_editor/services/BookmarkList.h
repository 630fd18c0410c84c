#pragma once
// The numbered bookmarks of the entry editor as the menus list them: which
// item block each lies in, sorted by number, and the goto captions.
#include <QString>

#include <vector>

struct TEditBookmark {
    int number = 0;
    int position = 0;
    int line = 0;
    // The item block that holds the position; -1 when none.
    int item = -1;
    QString name;
};

// One item block of the entry text (its range, both ends included) and its
// name.
struct TBookmarkBlock {
    int start = 0;
    int end = 0;
    QString name;
};

// Fills item and name from the first block that holds each bookmark and
// sorts the list by number. Numbers outside 0..9 are dropped.
std::vector<TEditBookmark> CollectBookmarks(std::vector<TEditBookmark> marks, const std::vector<TBookmarkBlock> &blocks);

// "Line #7", "Macro #1 (Init) / Line #7", "Macro #0 / Line #1". The name
// comes from a project file: its "&" are doubled so that a menu shows it as
// it stands.
QString BookmarkGotoCaption(const QString &kindWord, const TEditBookmark &mark);
