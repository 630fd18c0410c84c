#pragma once
// The filter grid's view: a table view that tells whether its in-place
// editor is open and closes it, keeping what was typed.
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QTableView>

class TFilterTableView : public QTableView {
public:
    using QTableView::QTableView;
    bool IsEditing() const { return state() == EditingState; }
    void CommitAndCloseEditor()
    {
        if (!IsEditing())
            return;
        QWidget *editor = QApplication::focusWidget();
        if (editor && viewport()->isAncestorOf(editor)) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
};
