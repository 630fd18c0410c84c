#pragma once
// The commands pop-up's list mode without its window: building a list of
// mini-HTML rows (each measured in its command and its description part,
// descriptions aligned on one column) and the queue that keeps the keys
// typed while the list is closed or being reopened in the order typed.
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

class TPopupListBuilder {
public:
    // Measures a mini-HTML text in pixels.
    std::function<int(const QString &markup)> Measure;
    // The marker between a row's command part and its description, and the
    // part of it that the description column replaces.
    QString RowMarker;
    QString MarkerPlaceholder;
    // Pixels of the list's rows and of the system's vertical scroll bar,
    // and the DPI-scaled 8 pixels of the list's margin.
    int RowHeight = 18;
    int ScrollBarWidth = 16;
    int Margin = 8;

    static constexpr int MaxVisibleRows = 17;
    static constexpr int MinimumWidth = 140;

    // The list under construction.
    QStringList Rows;
    bool Building = false;
    int WidestCommand = 0;
    int WidestDescription = 0;
    // Computed by EndList.
    int VisibleRows = 0;
    int Width = 0;
    int Height = 0;
    int ColumnPosition = 0;
    int Spacing = 0;

    void BeginList() { Building = true; }
    void ClearList();
    void AddRow(const QString &row);
    void EndList();
};

// Characters typed into the list. Deliver hands one character to the list's
// owner; while the pop-up is closed or being reopened characters wait.
class TListKeyQueue {
public:
    std::function<void(char16_t)> Deliver;
    // A character typed into the list; open: the pop-up is visible and not
    // being reopened.
    void KeyTyped(char16_t key, bool open);
    // After the pop-up has been shown: the oldest waiting character goes on
    // when the list is shown, the queue is dropped when the editor is.
    void AfterShow(bool showsList);
    void Clear() { keys_.clear(); }
    size_t Size() const { return keys_.size(); }

private:
    std::deque<char16_t> keys_;
};
