#pragma once
// The results of a search in files: the lines the search writes, file by
// file while it runs, each file's heading in the "Group" style above its
// collapsible match lines, the text found marked where it stands in the
// source text, and the summary at the end. A double click on a heading
// folds its block; on a match line it asks for the file at that line.
#include "java/editor/text/SearchInFiles.h"
#include "java/panels/LineSelectOutputPanel.h"

#include <functional>

class TSearchOutputPanel : public TLineSelectOutputPanel {
public:
    explicit TSearchOutputPanel(QWidget *parent = nullptr);

    // Searches the files in turn, the events but user input handled between
    // them and the stop request read before each. The results so far stay
    // when stopped (no summary then). The number of matches; -1 when
    // stopped. Nothing found leaves the panel as it was.
    int Search(const QStringList &files, const TFindOptions &options, bool openTabs);
    void Stop() { stop_ = true; }
    bool IsSearching() const { return searching_; }

    // Test window: the tests look inside through these; the program does not call them.
    // Files done so far in the running search (also while it runs).
    int FilesDone() const { return filesDone_; }

    // A match line chosen: its file and 0-based line.
    std::function<void(const QString &path, int line0)> OnShowSourceLine;
    // Called before each file, for whoever must act while the search runs.
    std::function<void(int filesDone)> OnNextFile;

    bool IsHeadingLine(int line) const;
    // Whether a character of the results is marked as found text.
    bool IsMarked(int position) const;

protected:
    void OnDoubleClick() override;

private:
    void Write(const TSearchInFiles &search, int &writtenChars, int &writtenBlocks, int &writtenHeadings);

    bool stop_ = false;
    bool searching_ = false;
    int filesDone_ = 0;
};
