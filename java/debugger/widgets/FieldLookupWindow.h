#pragma once
// The field lookup: the fields of a class and of its loaded superclasses,
// one of which the user picks instead of typing it. The window keeps its
// position, size and first column width in the settings
// ("JavaDebugger", "InspectFieldLookupPos").
#include <QDialog>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

struct TLookupField {
    QString name;
    QString typeName; // the type of its signature as the inspector names it
};

// A class of the debug information as the lookup lists it ('/' separators).
struct TLookupClass {
    QString name;
    QString superName; // empty at the top of the chain
    std::vector<TLookupField> fields;
};

// A superclass named by a class is not among the loaded classes.
class TLookupClassMissing : public std::runtime_error {
public:
    explicit TLookupClassMissing(const QString &className)
        : std::runtime_error(className.toStdString()), className_(className)
    {
    }
    const QString &ClassName() const { return className_; }

private:
    QString className_;
};

class TInspectFieldLookupForm : public QDialog {
    Q_OBJECT
public:
    using TFindClass = std::function<std::optional<TLookupClass>(const QString &name)>;

    explicit TInspectFieldLookupForm(QWidget *parent = nullptr);

    // Fills the rows for the class and its superclasses; raises
    // TLookupClassMissing for a superclass that is not loaded.
    void SetClass(const TLookupClass &cls, const TFindClass &findClass);
    // The chosen field name after OK.
    const QString &Result() const { return result_; }

    void Select();
    QTreeWidget *Tree() const { return tree_; }

    // Test window: the tests look inside through these; the program does not call them.
    QPushButton *SelectButton() const { return select_; }
    QLabel *ClassLabel() const { return classLabel_; }

    static QString ShortClassName(const QString &className);

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    QLabel *classLabel_ = nullptr;
    QTreeWidget *tree_ = nullptr;
    QPushButton *select_ = nullptr;
    QString result_;
    bool positioned_ = false;
};
