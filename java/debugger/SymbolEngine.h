#pragma once
// The symbol engine behind the inspector window, the watch list and the
// editor's value hints: it parses what the user typed into symbol parts,
// binds them to the debug information of the stop location, reads the
// chain of values from the stopped VM over the debug link and turns values
// into text. It owns no window: what it needs of the session is
// IInspectContext, and what it shows in the inspector window (when one is
// open) goes through IInspectView.
#include "java/debugger/SymbolParts.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TDbgPlugin;
class TDebugInfo;
struct TClassListData;

namespace jdbg {
struct RspGetArray;
}

// What the engine needs of the debug session; the session (or a test)
// implements it. Every call is on the GUI thread.
class IInspectContext {
public:
    virtual ~IInspectContext() = default;
    // The debug link, or null without one.
    virtual TDbgPlugin *Link() = 0;
    // The session's debug information (class list, loaded classes).
    virtual TDebugInfo &DebugInfo() = 0;
    // 1 least significant byte first, 0 most significant first.
    virtual int TargetByteOrder();
    // The class entry the VM stopped in, or null without a stop location.
    virtual const TClassListData *StopClassEntry() = 0;
    // The class-relative address the VM stopped at.
    virtual uint32_t StopPC() = 0;
    // Whether the stop class's source is the active editor tab.
    virtual bool StopClassInActiveTab() = 0;
    // The loaded classes whose source is the active editor tab.
    virtual std::vector<TClassData *> ActiveTabClasses() = 0;
    // The IDE's array display limit (0: none).
    virtual int ArrayDisplayLimit() { return 0; }
    // A debug session runs.
    virtual bool IsDebugging() { return Link() != nullptr; }
};

// The inspector window as the engine sees it while the window is open.
class IInspectView {
public:
    virtual ~IInspectView() = default;
    // The window is visible with its value pages (inspect mode).
    virtual bool ValuePagesVisible() = 0;
    // Clears the value panel, lets pending events run and shows the text there.
    virtual void ShowPanelText(const QString &text) = 0;
    virtual QString SymbolText() = 0;
    virtual void SetSymbolText(const QString &text) = 0;
    // Caret at pos, nothing selected.
    virtual void SetSymbolCaret(int pos) = 0;
    // Selects text of the symbol box (focusing it first when visible).
    virtual void SelectSymbolText(int start, int length) = 0;
    // Enables (and clears) or disables (and clears) the new-value box.
    virtual void EnableNewValue(bool on) = 0;
    // Fills the object page with an object when the window is visible;
    // false when it is not.
    virtual bool ShowObjectPage(TClassData *cls, uint32_t reference) = 0;
    // The selected row of the array page while that page shows, else -1.
    virtual int SelectedArrayRow() = 0;
};

// One row of the array page.
struct TArrayRow {
    int index = 0;
    QString value;
};

// One row of the object page: a field of an object.
struct TFieldRow {
    QString name;
    QString type;
    QString value;
    int image = 1;             // 0 object, 1 other
    bool expandable = false;   // a non-null object: its fields can be read later
    uint32_t reference = 0;    // the object an expandable row reads
    QString className;         // the class of an expandable row
};

// What the inspector window shows for the value just read.
struct TShownValue {
    enum Kind { None, Text, Array, Object };
    Kind kind = None;
    QString text;          // Text: the value page's text
    bool newValue = false; // a new value can be typed for it
    int length = 0;        // Array: its length and the range to show
    int first = 0;
    int last = -1;
    QString className;     // Object: its class and reference (0 null)
    uint32_t reference = 0;
};

class TInspectEngine {
public:
    TInspectEngine(IInspectContext &context, IInspectView *view = nullptr);

    void SetView(IInspectView *view) { view_ = view; }
    IInspectView *View() { return view_; }
    IInspectContext &Context() { return context_; }

    // Takes the link from the session and resets the array range; raises
    // a plain error "InspectForm not initialised" without a link.
    void InitDebugContext();

    // Rebuilds the parts from the text; the normalised text, or empty text
    // when the symbol is blank or malformed (shown when showErrors).
    QString ParseSymbol(const QString &text, bool showErrors);
    // Binds the parts; true when every part is known.
    bool ResolveSymbol(bool showErrors);
    // Binds parts from depth on: -2 all bound, -1 failed, else the index of
    // the unknown part.
    int ResolveMembers(TSymbolParts &parts, int depth, bool showErrors);
    // Reads every part's value; empty text on success, else the error text.
    QString ReadSymbolValue(TSymbolParts &parts);

    // ---- value texts
    QString FormatPrimitive(const QString &signature, uint32_t value, uint32_t flags) const;
    // false: out holds a bracketed error text.
    bool FormatString(uint32_t reference, QString &out, bool showLength);
    bool FormatStringBuffer(uint32_t reference, QString &out, bool showLength);
    QString FormatArrayElement(TSymbolPart &part, uint32_t flags, QStringList *list);
    QString FormatArrElements(TSymbolPart &part, int length, uint32_t flags, QStringList *list);
    void ListObjectFields(TClassData *cls, uint32_t reference, QStringList &list);
    void FormatObjectInline(TClassData *cls, uint32_t reference, QString &out);
    QString FormatFieldValue(const TFieldData &field, uint32_t reference);

    // ---- pages of the inspector window
    // What the last part's value shows as (after ReadSymbolValue).
    TShownValue DescribeValue();
    // The field lookup's class: parses and binds the text in lookup mode
    // (errors shown); the class of an object, `this`, a class name or an
    // object-array element, else null after the "Error finding Symbol" box.
    TClassData *LookupClassOfSymbol(const QString &text);
    // The length of an array, nullopt when the VM did not answer.
    std::optional<int> ReadArrayLength(uint32_t reference);
    // Rows first..last of the array part (FillArrayList); false with the
    // error text "[unable to read array elements]" when a reply is missing
    // or late (the rows read so far stay).
    bool ReadArrayRows(TSymbolPart &part, int first, int last, std::vector<TArrayRow> &rows, QString &error);
    // The fields of an object as rows of the object page (its own fields);
    // a missing class raises ClassLoadException.
    std::vector<TFieldRow> ObjectFieldRows(TClassData *cls, uint32_t reference);
    std::vector<TFieldRow> ObjectFieldRows(const QString &className, uint32_t reference);
    // The range check of the array page's refresh: empty text when fine,
    // else the message; `focusLast` tells which box gets the focus.
    QString CheckArrayRange(int first, int &last, int length, bool &focusLast) const;

    // ---- new values
    // Sets the typed value of the last part; shows its messages itself and
    // raises the errors the window lets escape. True when the VM took it.
    bool SetNewValue(const QString &input);
    bool SetNewString(const QString &input);
    // The 32-bit value a text gives for a signature, or the message (with
    // its heading) in error. Character literals raise.
    static std::optional<uint32_t> ConvertNewValue(const QString &signature, const QString &text, bool wideChars,
                                                   QString &error);
    // A quoted character: its code; raises on a malformed literal.
    static uint32_t ParseCharLiteral(const QString &text);
    // The input of a new String text: offset and text; false with the message.
    static bool ParseNewStringInput(const QString &input, int &offset, QString &text, QString &error);

    // ---- helpers of the texts
    static QString TypeNameOfSignature(const QString &signature);
    static QString ClassNameOfSignature(const QString &signature);
    // The signature without its one "["; raises for two or more.
    static QString ElementSignature(const TSymbolPart &part);
    // The parts' names (with their indexes) joined by ".".
    static QString JoinSymbolParts(const TSymbolParts &parts);
    // Keeps one entry per text, newest first, at most 10.
    static void AddToHistory(QStringList &history, const QString &text);
    // The text joins the history and becomes the symbol box's text.
    void AddToHistory(const QString &text);
    // The symbol box's list, newest first; kept in the debug-session file.
    QStringList History;

    // ---- state
    TSymbolParts &Parts() { return parts_; }
    const QString &LastError() const { return lastError_; }

    // Test window: the tests look inside through these; the program does not call them.
    void SetFieldLookup(bool on) { fieldLookup_ = on; }
    bool FieldLookup() const { return fieldLookup_; }
    // Length of the array or String last shown, and a String's char array.
    void SetCurrentLength(int length) { currentLength_ = length; }

    int FirstIndex = 0, LastIndex = -1, SelectedIndex = 0;

    // Whole-array texts take at most this many elements, object texts this many fields.
    static constexpr int kMaxArrayElements = 1024;
    static constexpr int kMaxObjectFields = 32;
    static constexpr int kArrayDeadlineMs = 200;
    // The array pages' and whole-array texts' deadline on the link clock.
    int ArrayDeadlineMs = kArrayDeadlineMs;

private:
    TDbgPlugin &LinkOrThrow();
    bool WideChars() const;
    uint32_t RefMask(uint32_t value) const;
    uint32_t ReadU16(const uint8_t *p) const;
    uint32_t ReadU32(const uint8_t *p) const;
    void ShowResolveError(const QString &text);
    int ResolveClassPrefix(bool showErrors);
    void ReportUnknownPart(int index, bool showErrors);
    bool FormatCharArrayText(uint32_t reference, const char *className, const char *arrayField,
                             const char *countField, const char *offsetField, QString &out, bool showLength);
    int ElementSize(const QString &elementSignature) const;
    enum TArrayRead { ar_done, ar_no_reply, ar_late };
    // Reads `count` elements from `first` on against the array deadline;
    // each element's bytes go to `each` (null bytes for an unknown size).
    // A reply that brings none ends the reading as done.
    TArrayRead ReadElements(TSymbolPart &part, int size, int first, int count,
                            const std::function<void(int, const uint8_t *)> &each);
    bool ReadPartValue(TSymbolPart &part, uint32_t object, bool &valid);
    void SetValueTarget(TSymbolPart &part, uint16_t &kind, uint32_t &reference, uint16_t &index);
    // The class's debug information, or null.
    TClassData *LoadClass(const QString &className);
    TFieldData *FindField(TClassData *cls, const QString &name);

    IInspectContext &context_;
    IInspectView *view_;
    TDbgPlugin *link_ = nullptr;
    TSymbolParts parts_;
    // Untrimmed field lengths of the parsed text, to place the caret.
    std::vector<int> fieldLengths_;
    std::vector<int> fieldStarts_;
    QString lastError_;
    bool fieldLookup_ = false;
    int currentLength_ = 0;
    uint32_t charArray_ = 0;
    uint32_t stringOffset_ = 0;
};
