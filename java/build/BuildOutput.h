#pragma once
// What the Java build shows while it runs: the Output panel's operations as
// the compiler calls them. The panel implements it; tests record it.
#include <QString>

class IBuildOutput {
public:
    virtual ~IBuildOutput() = default;
    virtual void ClearOutput() = 0;
    virtual void AddHeading(const QString &text) = 0;
    virtual void AddError(const QString &text) = 0;
    // One live line of a tool. A partial line (the tool waits within it)
    // is shown until the next tool line, which is the same line grown or
    // whole, takes its place: each line is shown once.
    virtual void AddToolLine(const QString &text, bool partial) = 0;
    // The closing summaries; `succeeded` is the compiler's own verdict.
    virtual void ShowJavacResult(const QString &output, bool succeeded) = 0;
    virtual void ShowLinkerResult(const QString &output, bool withDebugInfo) = 0;
    // After a failed build: selects the first compiler message and jumps to it.
    virtual void ShowFirstError() = 0;
};
