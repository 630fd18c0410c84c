#pragma once
// The editor inside a Java source tab: a Java-coloured memo whose gutter
// shows the debugging marks of its file (breakpoints, code lines, the
// debug cursor, a highlighted line or error). The marks are derived state:
// every change recomputes them from the code-line set and the session's
// breakpoints, so the component's own marker movement never decides.
// While a debug session runs every edit first asks to stop it.
#include "java/debug_session/JavaDebugSession.h"
#include "ui/memo/SyntaxMemo.h"

#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QKeyEvent;
class QLabel;
class QMenu;
class TJavaCompletionPopup;
class QsciLexerJava;
class TMemoFind;
class TMemoHoverHint;
class TSyntaxMemo;

namespace javamarker {
// Pictures in margin 2 and the line backgrounds they bring. The editor
// draws a higher number over a lower one: the debug cursor's arrow and
// colour stand out on a breakpoint's line.
constexpr int Breakpoint = 11;
constexpr int ExecutionPoint = 12;
constexpr int BreakpointInvalid = 13;
constexpr int DebugCursor = 14;
constexpr int HighlightError = 15;
constexpr int HighlightLine = 16;
constexpr int BreakpointBackground = 17;
constexpr int CursorBackground = 18; // debug cursor and highlighted line
constexpr int ErrorBackground = 19;
constexpr int First = Breakpoint;
constexpr int LastPicture = DebugCursor;
constexpr int Last = ErrorBackground;
constexpr int Margin = 2;
// The white text of the error line.
constexpr int ErrorText = memomarker::FreeIndicator;
} // namespace javamarker

class TJavaSourceFrame : public QWidget {
    Q_OBJECT
public:
    TJavaSourceFrame(IJavaDebugSession &session, QWidget *parent = nullptr);
    ~TJavaSourceFrame() override;

    TSyntaxMemo *Memo() const { return memo_; }
    // The page's command keys: in an editor they run their commands, and
    // the editor's own binding of such a key (Ctrl+D duplicates a line)
    // never runs, also while the command is greyed.
    static void SetPageKeys(const QList<QKeySequence> &keys);
    static bool IsPageKey(const QKeyCombination &key);
    IJavaDebugSession &Session() const { return *session_; }
    void SetSession(IJavaDebugSession &session);

    // The file shown (full path, empty for an untitled tab) and the tab's
    // name that keys an untitled file's breakpoints.
    void SetFileName(const QString &path) { fileName_ = path; }
    const QString &FileName() const { return fileName_; }
    void SetTabName(const QString &name) { tabName_ = name; }
    QString GetFileKey() const { return fileName_.isEmpty() ? tabName_ : fileName_; }

    // Puts loaded text in: no change event moves a mark, the code-line set
    // fits the new lines, all without code.
    void LoadText(const QString &text);
    void SetReadOnly(bool on, const QString &note = QString());
    bool IsReadOnly() const;

    // Marks.
    void RefreshMarks();
    void MarkCodeLine(int line);
    bool IsCodeLine(int line) const;
    void RemoveAllExecutionPoints();
    bool HasBreakpoint(int line, bool includeInvalid) const;
    void ToggleBreakpoint(int line);
    void ToggleBreakpointAtCaret();
    bool AddBreakpointAt(int line);
    void SetBreakpointAt(int line);
    void RemoveBreakpointAt(int line);
    void SetDebugCursor(int line);
    int DebugCursorLine() const { return debugCursor_; }
    void HighlightLine(int line, int column);
    void HighlightError(int line, int column);
    void RemoveLineHighlight();
    void RemoveErrorHighlight();
    void ShowLine(int line);

    QString GetTextAround(int line, int column, int direction) const;
    // The expression under the mouse (the character under it and the
    // name around it).
    QString GetWordUnderMouse() const;
    // The expression whose last name holds the character at the column:
    // "a.b" for either name of "a.b.c()" up to it; around the column as
    // GetTextAround gives it when no name is there.
    QString ExpressionEndingAtWord(int line, int column) const;

    // The memo's context menu (it deletes itself when closed).
    QMenu *BuildEditMenu();
    void ShowEditMenu(const QPoint &globalPos);
    // The identifier the caret stands in or beside; empty between words.
    QString WordAtCaret() const;
    void SetNonPrintedVisible(bool on);
    void FoldAll(bool collapse);
    // Folds or unfolds the block the caret's line opens or lies in.
    void ToggleNearestFold();

    // Find and replace in this memo through the program's find window.
    TMemoFind &Find() const { return *find_; }
    // The find keys: Ctrl+F, Ctrl+R, F3, Shift+F3. The IDE answers them when
    // it has installed itself here; else the frame works the window alone.
    enum TFindRequest { FindOpen, ReplaceOpen, FindAgain, FindPrevious };
    std::function<void(TJavaSourceFrame &frame, TFindRequest request)> OnFindRequest;

    // While the program stops at a place with debug information: the value
    // of the expression under the resting mouse.
    void ShowValueHint();
    void HideValueHint();

    // During a session: asks once per user action whether to stop it.
    bool AskStopDebugger();

    // Code templates of the family set, inserted at the caret and indented
    // to its column; "MainClass" only when allowed. A class template gets
    // the class name for every "ClassName" and the name selected.
    bool InsertTemplateByName(const QString &name, bool allowMainClass);
    bool InsertClassTemplate(const QString &className, const QString &templateName);

    // ---- code completion (Ctrl+Space) over the class list and the
    // user's sources; the pop-up never takes the focus
    void OpenCompletion();
    void CloseCompletionPopup();
    bool IsCompletionPopupVisible() const;

    // Test window: the tests look inside through these; the program does not call them.
    QMenu *LastMenu() const;
    bool NonPrintedVisible() const { return nonPrinted_; }
    TMemoHoverHint &ValueHint() const { return *valueHint_; }
    QLabel *StatusPanel(int index) const { return status_[index]; }
    TJavaCompletionPopup *CompletionPopup() const { return popup_; }
    // The marker numbers on a line, as drawn.
    unsigned MarkersAt(int line) const;
    QMenu *TemplateMenu() const;

    // Inserts the selected entry; with close false a class goes on with
    // its next level.
    void AcceptCompletion(bool close);
    // The pop-up's keys; true when the key was used up.
    bool HandleCompletionKey(int key, Qt::KeyboardModifiers modifiers);
    // The selected entry's page, else the name's at the caret; a user's
    // declaration shows its line instead.
    void ShowCompletionDocumentation();

    // ---- keys and templates
    // The Space after a template's name puts the template in its place.
    bool ExpandTemplateAtCaret();
    bool IsCaretInComment(int position) const;
    // Ctrl+Alt+Space: the templates by their descriptions, at the caret.
    QMenu *ShowTemplateMenu();
    void ClearSearchMarks();

signals:
    void Entered();
    void MarksChanged();
    // "Open Breakpoint List" of the context menu.
    void BreakpointListRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShiftLineMarks(int position, int linesDelta);
    void RemoveHighlightsAfterEdit();
    // Works the markers of lines first to last out from the rules.
    void RefreshMarkRange(int first, int last);
    void DefineMarkers();
    void UpdateCaretPanel();
    void InstallEditing();
    void MemoCommand(int number, bool &handled);
    void InstallKeys();
    // True: the key was used up.
    bool KeyDown(QKeyEvent *event);
    bool TypedCharacter(QKeyEvent *event);
    QPoint CaretScreenPoint() const;

    IJavaDebugSession *session_;
    TSyntaxMemo *memo_ = nullptr;
    QsciLexerJava *lexer_ = nullptr;
    QLabel *status_[4] = {};
    QString fileName_;
    QString tabName_;
    std::vector<bool> codeLines_;
    int lineCount_ = 1;
    int debugCursor_ = -1;
    int highlightLine_ = -1;
    int errorLine_ = -1;
    // One answer per user action: cleared when control returns to the
    // event loop.
    int pendingAnswer_ = -1;
    int loading_ = 0;
    TMemoFind *find_ = nullptr;
    TMemoHoverHint *valueHint_ = nullptr;
    QPointer<QMenu> lastMenu_;
    bool nonPrinted_ = false;
    TJavaCompletionPopup *popup_ = nullptr;
    bool accepting_ = false;
    QPointer<QMenu> templateMenu_;
};
