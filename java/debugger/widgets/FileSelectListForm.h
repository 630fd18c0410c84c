#pragma once
// The modal checklist of files the Java IDE shows before it saves or
// reloads several of them: one row per file, ticked by the user, Yes or
// No. Rows are marked like a list (click, Ctrl, Shift, arrow keys) and
// Space, a double click or a ticked box in a marked row sets them all.
#include <QDialog>
#include <QStringList>

class QTableWidget;
class QPushButton;
class TFileCheckHeader;

class TFileSelectListForm : public QDialog {
    Q_OBJECT
public:
    explicit TFileSelectListForm(QWidget *parent = nullptr);
    ~TFileSelectListForm() override;

    // Ignored while the form is on screen.
    void AddFile(const QString &path);
    // 0 while already shown, 1 without new rows (nothing shown); else the
    // answer: 6 Yes, 7 No, 2 closed. The rows are gone afterwards.
    int Open(const QString &caption);
    void Clear();
    // Ticked when the user last answered Yes.
    bool IsFileChecked(const QString &path) const;

    // For the keyboard and the tests: the rows' order, ticks and marks.
    int RowCount() const;
    QString PathAt(int row) const;
    bool IsChecked(int row) const;
    void SetChecked(int row, bool on);
    bool IsMarked(int row) const;
    int CurrentRow() const { return current_; }
    bool AllChecked() const;

    // Test window: the tests look inside through these; the program does not call them.
    QTableWidget *Grid() const { return grid_; }
    QPushButton *YesButton() const { return yes_; }

    QPushButton *NoButton() const { return no_; }

    static QColor CurrentMarkedColour();
    static QColor CurrentUnmarkedColour();

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    enum Mark { Unmarked, Marked, CurrentMarked, CurrentUnmarked };
    void MarkRow(int row, Qt::KeyboardModifiers modifiers, bool keyboard);
    void SetMark(int row, Mark mark);
    Mark MarkOf(int row) const;
    void SetMarkedRows(bool on);
    void Sort();
    void UpdateHeaderCheck();
    void OnClickOkButton();
    void OnItemChanged(int row, int column);

    QTableWidget *grid_ = nullptr;
    TFileCheckHeader *header_ = nullptr;
    QPushButton *yes_ = nullptr;
    QPushButton *no_ = nullptr;
    Qt::SortOrder order_ = Qt::AscendingOrder;
    int current_ = 0;
    int anchor_ = -1;
    bool rowsAdded_ = false;
    int changing_ = 0;
    QStringList checked_;
};
