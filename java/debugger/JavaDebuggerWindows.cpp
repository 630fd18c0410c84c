#include "java/debugger/JavaDebuggerWindows.h"

#include "foundation/UserInteraction.h"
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

void TPlainDebuggerWindows::ShowBreakpointList(TJavaDebugger &session)
{
    const std::vector<TBreakpointData> &list = session.Breakpoints();
    if (list.empty()) {
        ShowMsgBox(QStringLiteral("No breakpoint set\fPlease set at least one breakpoint first.\n"), MB_ICONASTERISK);
        return;
    }
    QString text = QStringLiteral("Breakpoints\f");
    for (const TBreakpointData &b : list)
        text += QStringLiteral("%1 (%2)%3\n").arg(b.file).arg(b.line).arg(b.valid ? QString() : QStringLiteral(" invalid"));
    ShowMsgBox(text, MB_ICONASTERISK);
}
