#pragma once
// The inspector window: the user types a symbol of the stopped program and
// sees its value (a primitive or String on the value page, an array's
// elements on the array page, an object's fields on the object page),
// changes it in the VM or adds it to the watch list. In add-watch mode it
// is a small fixed window with only the symbol box and its buttons.
//
// The window owns none of the symbol logic: parsing, binding, reading and
// formatting are the symbol engine's, reached through IInspectFormEngine.
// The window keeps its position in the settings ("JavaDebugger",
// "InspectPos") and its symbol history in the debug-session file (through
// the engine).
#include "java/debugger/widgets/FieldLookupWindow.h"

#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// What a read value shows.
struct TInspectValue {
    enum Kind { None, Text, Array, Object };
    Kind kind = None;
    // Text: the value page's text.
    QString text;
    // The new value can be typed for it.
    bool newValue = false;
    // Array: its length and the range to show.
    int length = 0;
    int first = 0;
    int last = -1;
    // Object: its class ('/' separators) and reference (0 = null).
    QString className;
    uint32_t reference = 0;
};

struct TInspectFieldRow {
    QString name;
    QString type;
    QString value;
    int image = 1;           // 0 object, 1 other
    bool expandable = false; // a non-null object whose fields can be read
    uint32_t reference = 0;
    QString className;
};

// The symbol engine and the session as the window uses them. The engine
// shows its own parse, bind and set-value messages.
class IInspectFormEngine {
public:
    virtual ~IInspectFormEngine() = default;
    virtual void InitDebugContext() = 0;
    // The normalised text, empty when blank or malformed.
    virtual QString ParseSymbol(const QString &text, bool showErrors) = 0;
    virtual bool ResolveSymbol(bool showErrors) = 0;
    // Empty on success, else the error text.
    virtual QString ReadSymbolValue() = 0;
    virtual TInspectValue DescribeValue() = 0;
    // Rows first..last; false with the error text when a reply is missing or late.
    virtual bool ReadArrayRows(int first, int last, std::vector<std::pair<int, QString>> &rows, QString &error) = 0;
    // The range check of the array page: empty when fine (last may be cut
    // to the array's end), else the message; focusLast names the box at fault.
    virtual QString CheckArrayRange(int first, int &last, int length, bool &focusLast) = 0;
    // Raises when the class is not loaded.
    virtual std::vector<TInspectFieldRow> ObjectFieldRows(const QString &className, uint32_t reference) = 0;
    // Sends the new value of the last part (selectedRow: the array page's
    // selected row, -1 none). True when the VM took it; may raise.
    virtual bool SetNewValue(const QString &text, int selectedRow) = 0;
    virtual void AddWatch(const QString &text) = 0;
    // Parses and binds for the field lookup; the class whose fields to
    // list, or nothing when the symbol does not name an object. May raise.
    virtual std::optional<TLookupClass> LookupClassOfSymbol(const QString &text) = 0;
    virtual std::optional<TLookupClass> FindLoadedClass(const QString &name) = 0;
    // The debug-session file's history; nothing without a session file.
    virtual std::optional<QStringList> LoadHistory() = 0;
    virtual void SaveHistory(const QStringList &history) = 0;
};

class TInspectForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHistorySize = 10;

    explicit TInspectForm(IInspectFormEngine &engine, QWidget *parent = nullptr);

    // The session's opening: mode, initial symbol and evaluate-on-show; a
    // window shown modeless closes first. Returns the modal result.
    int Open(bool addWatchMode, const QString &symbol, bool evaluateOnShow);
    void Prepare(bool addWatchMode, const QString &symbol, bool evaluateOnShow);

    // ---- actions
    void Evaluate();
    void AddWatch();
    void Lookup();
    void SetNewValue();
    void RefreshArray();
    static void AddToHistory(QStringList &history, const QString &text);

    // ---- what the engine shows through the window
    bool ValuePagesVisible() const;
    void ShowPanelText(const QString &text);
    QString SymbolText() const;
    void SetSymbolText(const QString &text);
    void SetSymbolCaret(int pos);
    void SelectSymbolText(int start, int length);
    void EnableNewValue(bool on);
    int SelectedArrayRow() const;

    // ---- for the keyboard and the tests
    QStringList History() const;
    QComboBox *SymbolBox() const { return symbol_; }
    QPushButton *EvalButton() const { return eval_; }
    QPushButton *LookupButton() const { return lookup_; }
    QPushButton *AddWatchButton() const { return addWatchB_; }
    QStackedWidget *Pages() const { return pages_; }
    QLabel *ValuePanel() const { return panel_; }
    QTreeWidget *ArrayList() const { return array_; }
    QTreeWidget *ObjectTree() const { return object_; }
    QLineEdit *FromEdit() const { return from_; }
    QLineEdit *ToEdit() const { return to_; }
    QLabel *ArraySizeLabel() const { return arraySize_; }
    QLineEdit *NewValueEdit() const { return newValue_; }
    // Runs a field lookup window's modal loop: tests answer it.
    std::function<int(TInspectFieldLookupForm &)> ExecLookup;

    enum Page { ValuePage, ArrayPage, ObjectPage };

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool ParseAndResolveSymbol();
    void SymbolChanged();
    void ShowValue();
    void FillArrayList(int first, int last);
    void ShowObjectTree(const QString &className, uint32_t reference);
    void AddFieldRows(QTreeWidgetItem *parent, const std::vector<TInspectFieldRow> &rows);
    void ExpandObjectRow(QTreeWidgetItem *row);
    void ClearPages();
    // Lets pending events run; false when the window went away meanwhile.
    bool LetEventsRun();
    void ApplyMode();

    IInspectFormEngine &engine_;
    bool addWatch_ = false;
    bool evaluateOnShow_ = false;
    QString initialSymbol_;
    int arrayLength_ = 0;
    int selectedIndex_ = 0;
    bool hadHistoryFile_ = false;
    QSize inspectSize_;

    QLabel *symbolLabel_ = nullptr;
    QComboBox *symbol_ = nullptr;
    QPushButton *eval_ = nullptr;
    QPushButton *lookup_ = nullptr;
    QPushButton *addWatchB_ = nullptr;
    QLabel *valueLabel_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    QLabel *panel_ = nullptr;
    QLineEdit *from_ = nullptr;
    QLineEdit *to_ = nullptr;
    QLabel *arraySize_ = nullptr;
    QPushButton *refresh_ = nullptr;
    QTreeWidget *array_ = nullptr;
    QTreeWidget *object_ = nullptr;
    QWidget *newValueRow_ = nullptr;
    QLineEdit *newValue_ = nullptr;
    QPushButton *setNew_ = nullptr;
    QTimer *timer_ = nullptr;
};
