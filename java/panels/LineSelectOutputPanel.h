#pragma once
// A read-only output view in which a click marks a whole line: the base of
// the build output panel and of search results. Up and Down move the mark
// with wrap-around, skipping lines hidden in collapsed blocks; selecting
// text removes the mark; dropped text is refused.
#include <QTimer>
#include <QWidget>

class QsciScintilla;
class QMenu;

class TLineSelectOutputPanel : public QWidget {
public:
    explicit TLineSelectOutputPanel(QWidget *parent = nullptr);
    ~TLineSelectOutputPanel() override;

    QsciScintilla *OutputSM() const { return memo_; }
    int SelectedLine() const { return selected_line_; }
    void SelectLine(int line);
    void ClearAll();
    int LineCount() const;
    QString LineText(int line) const;
    bool IsLineVisible(int line) const;
    // Lines minus those hidden in collapsed blocks.
    int VisibleLineCount() const;
    void ExpandAll();
    void CollapseAll();

    // Test window: the tests look inside through these; the program does not call them.
    // The marked line, -1 for none.
    int MarkedLine() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    virtual void OnDoubleClick() {}
    // A left click marked a line.
    virtual void OnLineClicked() {}
    virtual void OnClear() { ClearAll(); }
    // Redraws at most every 30 ms while lines arrive.
    void ScheduleRedraw();
    void RemoveMark();

    int selected_line_ = -1;

private:
    void MoveSelection(int step);
    void OnSelectionChanged();

    QsciScintilla *memo_;
    QMenu *menu_;
    QTimer redraw_;
    int marker_ = 0;
    int marker_handle_ = -1;
};
