/*
 * Builds the text of the search panel one file at a time. AddText runs the shared occurrence
 * search on a file's text and, when it matches, appends a heading and one line per matching source
 * line, recording heading ranges, collapsible blocks and the file-reference range of every line it
 * writes. Finish comes after the last file: it searches the gathered result text itself, keeps
 * only occurrences outside those references, then appends the summary. The free functions list a
 * folder's sources and read a panel line back into a path and line.
 */
#include "java/editor/text/SearchInFiles.h"

#include "java/editor/text/SourceFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

bool IsJavaWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

TSearchInFiles::TSearchInFiles(const TFindOptions &options) : options_(options) {}

void TSearchInFiles::AppendLine(const QString &line)
{
    text_ += line;
    text_ += QStringLiteral("\r\n");
    ++lines_;
}

int TSearchInFiles::AddText(const QString &fileName, const QString &text)
{
    const std::vector<TTextMark> found = FindOccurrences(text, options_, IsJavaWordChar);
    if (found.empty())
        return 0;
    ++fileCount_;
    matchCount_ += int(found.size());
    const int n = int(found.size());
    // Offset and line are taken before AppendLine, so the range and the block begin at the heading
    // itself.
    const int headingStart = int(text_.size());
    const QString heading = fileName + QStringLiteral(" (") + QString::number(n) +
                            (n == 1 ? QStringLiteral(" match)") : QStringLiteral(" matches)"));
    const int headingLine = lines_;
    AppendLine(heading);
    headings_.push_back({headingStart, headingStart + int(heading.size())});
    // The whole heading counts as a reference, so the file name in it is not marked even when it
    // holds the search text.
    references_.push_back(headings_.back());

    // The lines of the source, walked once alongside the marks.
    int line = 0, lineStart = 0, lastWritten = -1;
    for (const TTextMark &m : found) {
        while (true) {
            const int end = int(text.indexOf(u'\n', lineStart));
            if (end < 0 || end >= m.start)
                break;
            lineStart = end + 1;
            ++line;
        }
        // Several marks on one source line yield a single result line.
        if (line <= lastWritten)
            continue;
        lastWritten = line;
        int lineEnd = int(text.indexOf(u'\n', lineStart));
        if (lineEnd < 0)
            lineEnd = int(text.size());
        QString source = text.mid(lineStart, lineEnd - lineStart);
        if (source.endsWith(u'\r'))
            source.chop(1);
        const QString reference = fileName + QStringLiteral(" (") + QString::number(line + 1) + QStringLiteral(")");
        const int start = int(text_.size());
        AppendLine(reference + source);
        references_.push_back({start, start + int(reference.size())});
    }
    blocks_.push_back({headingLine, lines_ - 1});
    return n;
}

int TSearchInFiles::AddFile(const QString &fileName)
{
    QString text, error;
    if (ReadJavaSource(fileName, text, error) != TSourceRead::Ok)
        return 0;
    return AddText(fileName, text);
}

void TSearchInFiles::Finish(bool openTabs)
{
    if (fileCount_ == 0)
        return;
    // Marked before the summary, whose quoted text is no occurrence.
    for (const TTextMark &m : FindOccurrences(text_, options_, IsJavaWordChar))
        if (!InsideRanges(references_, m.start))
            marks_.push_back(m);
    AppendLine(QString::number(matchCount_) + QStringLiteral(" matches of '") + options_.text +
               QStringLiteral("' found in ") + QString::number(fileCount_) +
               (openTabs ? QStringLiteral(" Java Tabs") : QStringLiteral(" files")));
}

bool InsideRanges(const std::vector<TResultRange> &ranges, int position)
{
    // Needs the ranges ascending and not overlapping, as AddText appends them; a position equal to
    // a range's start or end counts as inside.
    size_t low = 0, high = ranges.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        const TResultRange &r = ranges[middle];
        if (position < r.start)
            high = middle;
        else if (position > r.end)
            low = middle + 1;
        else
            return true;
    }
    return false;
}

bool ListJavaFolder(const QString &folder, bool recursive, QStringList &files)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return false;
    // Links are not followed: a link back up the tree cannot make the walk
    // endless.
    QDirIterator it(folder, {QStringLiteral("*.java")}, QDir::Files | QDir::NoSymLinks,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext())
        files << QDir::cleanPath(it.next());
    // Paths are appended to whatever files already holds, and the whole list is sorted.
    std::sort(files.begin(), files.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    return true;
}

bool ParseResultLine(const QString &line, QString &path, int &line0)
{
    // The greedy ".*" backtracks to the last ".java" followed by a space, one character, digits
    // and one character; "A.java (12)x" gives path "A.java" and line0 11.
    static const QRegularExpression re(QStringLiteral("^(.*\\.java) .(\\d+)."));
    const QRegularExpressionMatch m = re.match(line);
    if (!m.hasMatch() || m.captured(1).isEmpty())
        return false;
    bool ok = false;
    const int n = m.captured(2).toInt(&ok);
    if (!ok || n < 1)
        return false;
    path = m.captured(1);
    line0 = n - 1;
    return true;
}
