#pragma once
// The small windows the debug session fills: the information list (the VM
// memory status), the runtime-exception dialog and the tree of the
// program's source files.
#include <QDialog>
#include <QTreeWidget>
#include <QVariant>

#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class THtmlLabel;

// A two-column list of items and values that grows by one row height per
// line. Shown modeless by the session ("Java VM Memory Status").
class TInfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TInfoForm(QWidget *parent = nullptr);

    void Clear();
    // A row: the label and its value, formatted by the caller.
    void AddLineText(const QString &name, const QString &value);

    QTreeWidget *List() const { return list_; }
    // The window's height with no rows, and what each row adds.
    int EmptyHeight() const;
    int RowHeight() const;

private:
    void CloseClicked();

    QTreeWidget *list_ = nullptr;
    QPushButton *close_ = nullptr;
};

// The runtime exception the program stopped at: Close (2) or Goto (1).
class TRuntimeExcepForm : public QDialog {
    Q_OBJECT
public:
    explicit TRuntimeExcepForm(QWidget *parent = nullptr);

    // Test window: the tests look inside through these; the program does not call them.
    QLineEdit *ClassEdit() const { return class_; }
    QLineEdit *MethodEdit() const { return method_; }
    QLineEdit *SourceEdit() const { return source_; }
    QPushButton *GotoButton() const { return goto_; }

    QLineEdit *LineEdit() const { return line_; }
    QCheckBox *DontShowCheck() const { return dontShow_; }
    QPushButton *CloseButton() const { return close_; }
    THtmlLabel *Heading() const { return heading_; }

    void Fill(const QString &className, const QString &method, const QString &source, const QString &line);

private:
    QLineEdit *class_ = nullptr;
    QLineEdit *method_ = nullptr;
    QLineEdit *source_ = nullptr;
    QLineEdit *line_ = nullptr;
    THtmlLabel *heading_ = nullptr;
    QCheckBox *dontShow_ = nullptr;
    QPushButton *goto_ = nullptr;
    QPushButton *close_ = nullptr;
};

// The program's source files as a tree of folders ('/'-separated paths).
// Image indexes: 2 folder, -1 a new file node, 0 or 1 as the session sets
// them per class; a folder's state summarises its children.
class TFileTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TFileTreeView(QWidget *parent = nullptr);

    QTreeWidgetItem *AddNode(const QString &path, const QVariant &data = {});
    void BeginUpdate();
    void EndUpdate();
    void ExpandAll();
    int CheckNodeLevelState(QTreeWidgetItem *node);
    void ClearList();

    // Test window: the tests look inside through these; the program does not call them.
    bool IsFilled() const { return filled_; }

    static int ImageIndex(const QTreeWidgetItem *node);
    void SetImageIndex(QTreeWidgetItem *node, int index);
    static QVariant NodeData(const QTreeWidgetItem *node);

private:
    struct TNodeItem {
        QTreeWidgetItem *node;
        QTreeWidgetItem *parent;
        QString name;
    };
    QTreeWidgetItem *NewNode(QTreeWidgetItem *parent, const QString &name, int image, const QVariant &data);
    QTreeWidgetItem *FindNode(QTreeWidgetItem *parent, const QString &name) const;

    std::vector<TNodeItem> nodes_;
    bool filled_ = false;
    int updates_ = 0;
};
