#pragma once
// Search in files without a window: each file is read from disk as UTF-8
// and searched with the editors' engine, and the results are written as the
// "Search" panel shows them. Per file with matches a heading line
// "<file> (<n> matches)" (styled "Group"), one line per source line with a
// match "<file> (<line>)<text of the line>", the heading and its lines one
// collapsible block; at the end the summary "<m> matches of '<text>' found
// in <f> files" (or "... Java Tabs"). The file references in the result
// lines are kept apart, so that the text found is marked only where it
// stands in the source text.
#include "command_editor/services/SearchMarks.h"

#include <QString>
#include <QStringList>

#include <vector>

// A range of the result text: [start, end) in UTF-16 units.
struct TResultRange {
    int start = 0;
    int end = 0;
    bool operator==(const TResultRange &) const = default;
};

// A file heading and the match lines below it, lines counted from 0.
struct TResultBlock {
    int headingLine = 0;
    int lastLine = 0;
    bool operator==(const TResultBlock &) const = default;
};

class TSearchInFiles {
public:
    explicit TSearchInFiles(const TFindOptions &options);

    // Searches one file's text and writes its lines when it holds the text;
    // the number of matches.
    int AddText(const QString &fileName, const QString &text);
    // Reads the file (UTF-8, size-capped) and searches it; a file that
    // cannot be read is skipped (0).
    int AddFile(const QString &fileName);
    // Appends the summary line and marks the text found outside the file
    // references. Nothing when no file matched.
    void Finish(bool openTabs);

    const QString &Text() const { return text_; }
    int FileCount() const { return fileCount_; }
    int MatchCount() const { return matchCount_; }
    // The heading lines' ranges (style "Group") and the collapsible blocks.
    const std::vector<TResultRange> &Headings() const { return headings_; }
    const std::vector<TResultBlock> &Blocks() const { return blocks_; }

    // Test window: the tests look inside through these; the program does not call them.
    // The file references of heading and match lines, in ascending order.
    const std::vector<TResultRange> &References() const { return references_; }

    // The occurrences of the search text to mark (after Finish).
    const std::vector<TTextMark> &Marks() const { return marks_; }
    // Lines so far (the text ends with a line end after each line).
    int LineCount() const { return lines_; }

private:
    void AppendLine(const QString &line);

    TFindOptions options_;
    QString text_;
    int lines_ = 0;
    int fileCount_ = 0;
    int matchCount_ = 0;
    std::vector<TResultRange> headings_;
    std::vector<TResultBlock> blocks_;
    std::vector<TResultRange> references_;
    std::vector<TTextMark> marks_;
};

// Java's word characters: letters, digits, "_" and "$".
bool IsJavaWordChar(QChar c);

// Whether a position lies inside one of the ascending ranges (both ends
// included), by halving.
bool InsideRanges(const std::vector<TResultRange> &ranges, int position);

// Every "*.java" file below a folder (its sub-folders when recursive),
// symbolic links not followed, sorted without regard to case. False when
// the folder does not exist.
bool ListJavaFolder(const QString &folder, bool recursive, QStringList &files);

// A match line "<path>.java (<n>)<text>" gives the path and the 0-based
// line; false for the summary or a line without a ".java" file. A heading
// reads like a match line: the panel tells headings by their style first.
bool ParseResultLine(const QString &line, QString &path, int &line0);
