/*
 * Supplies the two interfaces the inspector engine needs in tests. TestContext answers the
 * IInspectContext queries from public fields that a test sets directly: the debug info, an
 * optional link, the stop class and pc, and the active tab's classes. RecordingView stores what
 * the engine shows or selects so that tests can assert on it. Also adds gtest printing for
 * QString.
 */
#pragma once
// A debug session as the inspector engine sees it, for the engine's tests:
// real debug information, a link or none, and a stop location; and a
// recording inspector window.
#include "java/debugger/DebugInfo.h"
#include "java/debugger/DebugLookups.h"
#include "java/debugger/SymbolEngine.h"

#include <QStringList>

#include <ostream>

// Readable QStrings in the test output.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
// Lets assertion messages stream QStrings with <<.
inline std::ostream &operator<<(std::ostream &os, const QString &text) { return os << text.toStdString(); }

namespace inspecttest {

class TestContext : public IInspectContext {
public:
    TDbgPlugin *Link() override { return link; }
    TDebugInfo &DebugInfo() override { return info; }
    int TargetByteOrder() override { return byteOrder; }
    const TClassListData *StopClassEntry() override
    {
        // An empty stopClass means no stop location; otherwise the entry is looked up by name and
        // can still be null.
        return stopClass.isEmpty() ? nullptr : FindClassEntry(info.ClassList(), stopClass);
    }
    uint32_t StopPC() override { return pc; }
    bool StopClassInActiveTab() override { return inActiveTab; }
    // Names that fail to load are left out, so the result can be shorter than tabClasses.
    std::vector<TClassData *> ActiveTabClasses() override
    {
        std::vector<TClassData *> out;
        for (const QString &name : tabClasses)
            if (TClassData *cls = info.LoadClass(name, false, false))
                out.push_back(cls);
        return out;
    }
    int ArrayDisplayLimit() override { return arrayLimit; }

    // Null means the engine has no VM to read from.
    TDbgPlugin *link = nullptr;
    TDebugInfo info;
    QString stopClass;
    uint32_t pc = 0;
    bool inActiveTab = true;
    QStringList tabClasses;
    int arrayLimit = 0;
    int byteOrder = 1; // least significant byte first
};

class RecordingView : public IInspectView {
public:
    bool ValuePagesVisible() override { return visible; }
    void ShowPanelText(const QString &text) override { panel = text; }
    QString SymbolText() override { return symbol; }
    void SetSymbolText(const QString &text) override { symbol = text; }
    // A caret collapses the selection to length 0, which the grammar test checks on a refused
    // symbol.
    void SetSymbolCaret(int pos) override
    {
        selStart = pos;
        selLength = 0;
    }
    void SelectSymbolText(int start, int length) override
    {
        selStart = start;
        selLength = length;
    }
    void EnableNewValue(bool on) override { newValueEnabled = on; }
    // Refuses and leaves objectPage unchanged while value pages are hidden.
    bool ShowObjectPage(TClassData *, uint32_t reference) override
    {
        if (!visible)
            return false;
        objectPage = reference;
        return true;
    }
    int SelectedArrayRow() override { return arrayRow; }

    bool visible = false;
    QString panel, symbol;
    int selStart = -1, selLength = -1;
    bool newValueEnabled = false;
    uint32_t objectPage = 0;
    int arrayRow = -1;
};

} // namespace inspecttest
