/*
 * Puts every debugger window of TPlainDebuggerWindows into a message box: the memory rows gathered
 * by MemoryStatusAddRow as "label: value" lines, the runtime-exception fields as a yes/no
 * question, and the breakpoint list as its text.
 */
#include "java/debugger/JavaDebuggerWindows.h"

#include "foundation/UserInteraction.h"
#include "java/debugger/Breakpoints.h"
#include "java/debugger/JavaDebugger.h"

void TPlainDebuggerWindows::MemoryStatusShow()
{
    QString text = QStringLiteral("Java VM Memory Status\f");
    for (const auto &[label, value] : rows_)
        text += label + QStringLiteral(": ") + value + QLatin1Char('\n');
    ShowMsgBox(text, MB_ICONASTERISK);
}

bool TPlainDebuggerWindows::ShowRuntimeException(const TRuntimeExceptionInfo &info, bool &dontShowAgain)
{
    dontShowAgain = false;
    const QString text = QStringLiteral("Runtime exception\fClass: %1\nMethod: %2\nSource: %3\nLine: %4\n\nGo to the line?")
                             .arg(info.className, info.method, info.sourceName, info.line);
    return ShowMsgBox(text, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

int TPlainDebuggerWindows::ShowBreakpointList(TJavaDebugger &session)
{
    ShowMsgBox(QStringLiteral("Breakpoints\f") + session.BreakpointList().ListText(), MB_ICONASTERISK);
    // The box offers no row to choose.
    return -1;
}
