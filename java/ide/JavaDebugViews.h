#pragma once
// The threads view and the call-stack view with its thread box, in the
// Java IDE's "Threads" and "Call Stack" panels. They show the rows the
// debug session hands over and tell it what the user does with them.
#include "java/debugger/JavaDebuggerHost.h"

#include <QObject>
#include <functional>

class QComboBox;
class QDockWidget;
class QTreeWidget;

class TJavaDebugViews : public QObject {
    Q_OBJECT
public:
    // Puts the views into the two panels.
    TJavaDebugViews(QDockWidget *threadsPanel, QDockWidget *callStackPanel);

    void ShowThreads(const std::vector<TThreadRow> &rows, int selected);
    void ShowThreadBox(const QStringList &items, int current);
    int ThreadBoxChoice() const;
    void ShowCallStack(const std::vector<TCallStackRow> &rows);

    // Test window: the tests look inside through these; the program does not call them.
    QTreeWidget *ThreadsLV() const { return threads_; }
    QComboBox *CallStackCB() const { return box_; }
    QTreeWidget *CallStackLV() const { return stack_; }

    // The threads view got the focus or the thread box drops down.
    std::function<void()> OnUpdateThreads;
    // The call-stack view got the focus or another thread was chosen.
    std::function<void()> OnShowCallStack;
    // A frame was double-clicked: its absolute address and its row.
    std::function<void(uint32_t, int)> OnSelectFrame;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeWidget *threads_;
    QComboBox *box_;
    QTreeWidget *stack_;
    bool filling_ = false;
};
