#pragma once
// The "Console" and "Outline" panels of the Java IDE.
//
// The console shows the Java program's text output; the device console
// writes into it through the small interface below (append, clear, the
// selection, autoscroll) and takes the keys typed into it. Each chunk goes
// through a text filter first (the IDE's rule that names the source
// position of the VM's counter lines).
//
// The outline is the tree of types, methods and constructors of the last
// active editor's text; a click moves that editor's caret to the line.
#include "java/debugger/Console.h"
#include "java/editor/text/JavaConsoleRules.h"

#include <QTreeWidget>
#include <QWidget>
#include <functional>

class QAction;
class QMenu;
class TSyntaxMemo;

class TJavaConsoleView : public QWidget, public IConsoleMemo {
    Q_OBJECT
public:
    explicit TJavaConsoleView(QWidget *parent = nullptr);
    ~TJavaConsoleView() override;

    // ---- the device console's memo (GUI thread)
    void AppendText(const QString &text) override { Append(text); }
    void ClearText() override { Clear(); }
    int LineCount() const override;
    int SelectionStart() const override;
    int SelectionLength() const override;
    void SetSelection(int start, int length) override;
    int ScrollPosition() const override;
    void SetScrollPosition(int position) override;
    void MoveCaretToEnd() override { ScrollToEnd(); }
    void Repaint() override;
    void SetKeyHandlers(std::function<void(const QString &text)> keyPress, std::function<void(int key)> keyDown) override;

    // ---- what the device console uses
    // Filters a chunk and appends it; scrolls to the end with autoscroll.
    void Append(const QString &chunk);
    // Appends text as it is, past the filter.
    void AppendUnfiltered(const QString &text);
    void Clear();
    QString Text() const;
    void SelectAll();
    void CopySelection();
    void ScrollToEnd();
    // Text typed into the console (keys with text, Enter as CR), and the
    // key codes of key presses.
    std::function<void(const QString &keys)> OnKeys;
    std::function<void(int key)> OnKeyDown;
    // "&Clear": the console's pending text goes as well.
    std::function<void()> OnCleared;
    // "Autoscroll" changed.
    std::function<void(bool on)> OnAutoscroll;
    // The view is going; called while it is still whole, so that whoever
    // writes into it can let go of it.
    std::function<void()> OnGoing;
    // The chunk filter; none: chunks go in as they come.
    std::function<QString(const QString &chunk)> Filter;

    TSyntaxMemo *Memo() const { return memo_; }
    // The panel's menu: "&Clear", the given "&Terminate Java VM" action,
    // "Autoscroll", "Select &All", "&Copy".
    QMenu *Menu() const { return menu_; }
    void SetTerminateAction(QAction *action);

    // Test window: the tests look inside through these; the program does not call them.
    QString SelectedText() const;
    bool Autoscroll() const { return autoscroll_; }

signals:
    // Text arrived: the panel shows itself.
    void TextArrived();
    // A line of the console was double-clicked: its text.
    void LineDoubleClicked(const QString &line);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TSyntaxMemo *memo_ = nullptr;
    QMenu *menu_ = nullptr;
    QAction *autoscrollItem_ = nullptr;
    QAction *terminate_ = nullptr;
    bool autoscroll_ = true;
};

class TJavaOutlineView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TJavaOutlineView(QWidget *parent = nullptr);
    // Builds the tree from a source text anew and expands it.
    void Rebuild(const QString &source);

    // Test window: the tests look inside through these; the program does not call them.
    int Rebuilds() const { return rebuilds_; }
    // The node texts, depth first, indented by two blanks per level.
    QStringList NodeTexts() const;

signals:
    // A node was clicked: the 0-based line of its declaration.
    void LineActivated(int line);

private:
    TJavaOutlineFilter filter_;
    int rebuilds_ = 0;
};
