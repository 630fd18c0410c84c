/*
 * List-mode logic for the commands pop-up, without its window. TPopupListBuilder collects rows
 * between BeginList and EndList and records, through Measure, the widest command part and the
 * widest description part. EndList then sizes the list and rewrites each row's marker to place the
 * description column. TListKeyQueue holds the characters typed while the pop-up is not ready and
 * hands them on one at a time through Deliver, oldest first.
 */
#include "command_reference/values/PopupList.h"

#include <algorithm>

void TPopupListBuilder::ClearList()
{
    // Outside BeginList ... EndList, these calls have no effect.
    if (!Building)
        return;
    Rows.clear();
    WidestCommand = 0;
    WidestDescription = 0;
}

void TPopupListBuilder::AddRow(const QString &row)
{
    if (!Building || row.isEmpty())
        return;
    // Without a marker in the row, the whole row counts towards the command width.
    const qsizetype at = RowMarker.isEmpty() ? -1 : row.indexOf(RowMarker);
    const auto measure = [this](const QString &part) { return Measure ? Measure(part) : 0; };
    if (at >= 0) {
        WidestCommand = std::max(WidestCommand, measure(row.left(at)));
        WidestDescription = std::max(WidestDescription, measure(row.mid(at)));
    } else {
        WidestCommand = std::max(WidestCommand, measure(row));
    }
    Rows.append(row);
}

void TPopupListBuilder::EndList()
{
    if (!Building)
        return;
    const int count = int(Rows.size());
    VisibleRows = std::min(count, MaxVisibleRows);
    // 8 pixels of frame, plus the scroll bar's width when there are more than 17 rows.
    const int extra = 8 + (count > MaxVisibleRows ? ScrollBarWidth : 0);
    Height = Margin + RowHeight * VisibleRows;
    if (WidestDescription > 0 && !RowMarker.isEmpty() && !MarkerPlaceholder.isEmpty()) {
        // Example: with a widest command of 100, descriptions start at column 107 (100 + 3 + 4).
        WidestCommand += 3;
        ColumnPosition = WidestCommand + 4;
        QString placed = RowMarker;
        placed.replace(MarkerPlaceholder, QString::number(ColumnPosition));
        for (QString &row : Rows)
            row.replace(RowMarker, placed);
        Spacing = 4;
    } else {
        ColumnPosition = 0;
        Spacing = 0;
    }
    Width = std::max(WidestCommand + WidestDescription + Spacing, MinimumWidth) + extra;
    Building = false;
}

void TListKeyQueue::KeyTyped(char16_t key, bool open)
{
    if (!Deliver)
        return;
    if (!open) {
        keys_.push_back(key);
        return;
    }
    // Earlier characters go first: the new one joins the end of the queue and only the oldest is
    // delivered, so typed order holds.
    if (!keys_.empty()) {
        const char16_t first = keys_.front();
        keys_.pop_front();
        keys_.push_back(key);
        Deliver(first);
        return;
    }
    Deliver(key);
}

void TListKeyQueue::AfterShow(bool showsList)
{
    if (!showsList) {
        keys_.clear();
        return;
    }
    if (keys_.empty() || !Deliver)
        return;
    const char16_t first = keys_.front();
    keys_.pop_front();
    Deliver(first);
}
