#pragma once
// The debugger's windows for the tests: the plain stand-ins, but the
// memory rows and the runtime-exception fields are kept instead of shown.
#include "java/debugger/JavaDebuggerWindows.h"

#include <vector>

namespace dbgtest {

class RecordingWindows : public TPlainDebuggerWindows {
public:
    void MemoryStatusShow() override { memoryVisible = true; }
    void MemoryStatusHide() override { memoryVisible = false; }
    bool MemoryStatusVisible() override { return memoryVisible; }
    bool ShowRuntimeException(const TRuntimeExceptionInfo &info, bool &dontShowAgain) override
    {
        exceptions.push_back(info);
        dontShowAgain = tickDontShow;
        return goTo;
    }
    void ClassTreeAdd(int entryIndex, const QString &className, int image) override
    {
        classTree.push_back({entryIndex, className, image});
    }
    void ClassTreeClear() override { classTree.clear(); }

    struct Node {
        int entry;
        QString className;
        int image;
    };
    bool memoryVisible = false;
    bool tickDontShow = false;
    bool goTo = false;
    std::vector<TRuntimeExceptionInfo> exceptions;
    std::vector<Node> classTree;
};

} // namespace dbgtest
