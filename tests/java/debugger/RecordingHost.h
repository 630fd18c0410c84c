/*
 * Implements the debugger host interface by recording each call into public fields that a test
 * reads back afterwards. The host owns its tabs through unique_ptr in a vector, and every per-tab
 * call matches its handle against those owned pointers, so a handle the host did not hand out
 * changes nothing. OpenJavaTab creates at most one tab per path, and ShowSourceLine goes through
 * it, so highlighting a path also opens its tab. FlushConsole runs a callback the test supplies,
 * so the test can look at session state at the moment of the flush.
 */
#pragma once
// The debug session's IDE for the tests: tabs kept in memory with the
// marks the session put on them, the rows of the views, the App's folders
// and what the session showed in the status bar.
#include "java/debugger/JavaDebuggerHost.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace dbgtest {

// A value of -1 in executionPoint, highlighted or caretLine means the session has not set that
// mark; ClearExecutionPoints puts executionPoint back to -1.
class RecordedTab : public QObject {
public:
    explicit RecordedTab(const QString &path) : path(path) {}
    QString path;
    int executionPoint = -1;
    int highlighted = -1;
    int caretLine = -1;
    bool centred = false;
    int repaints = 0;
    std::set<int> codeLines;
};

class RecordingHost : public IJavaDebuggerHost {
public:
    // Compares exact path strings and returns the first match. Because OpenJavaTab reuses a tab
    // for a path it already has, at most one tab matches.
    RecordedTab *Tab(const QString &path) const
    {
        for (const auto &t : tabs)
            if (t->path == path)
                return t.get();
        return nullptr;
    }
    // Matches by pointer identity rather than by casting, so an unknown handle gives null and is
    // then skipped.
    RecordedTab *Recorded(TDebugTab tab) const
    {
        for (const auto &t : tabs)
            if (t.get() == tab)
                return t.get();
        return nullptr;
    }

    // Never creates a tab, so it gives null for a path that has not been opened yet.
    TDebugTab GetJavaTab(const QString &path, const QString & = QString()) override { return Tab(path); }
    // The second argument is ignored. The returned pointer stays valid for the host's lifetime,
    // because vector growth moves only the unique_ptrs and not the tabs.
    TDebugTab OpenJavaTab(const QString &path, const QString & = QString()) override
    {
        if (RecordedTab *t = Tab(path))
            return t;
        tabs.push_back(std::make_unique<RecordedTab>(path));
        return tabs.back().get();
    }
    TDebugTab GetActiveJavaTab() override { return active; }
    // Sets active to null when no tab has this path.
    void ActivateJavaTab(const QString &path, const QString & = QString()) override { active = Tab(path); }
    void SelectDockPanel(TDebugTab tab) override { active = Recorded(tab); }
    // The static_cast holds because every handle that OpenJavaTab returns is a RecordedTab.
    void ShowSourceLine(const QString &path, int line) override
    {
        if (RecordedTab *t = static_cast<RecordedTab *>(OpenJavaTab(path)))
            t->highlighted = line;
    }
    // Clears only the execution points; highlights, caret, centring and code-line marks stay.
    void ClearExecutionPoints() override
    {
        for (const auto &t : tabs)
            t->executionPoint = -1;
    }
    void RepaintEditors() override { ++editorRepaints; }

    void SetExecutionPoint(TDebugTab tab, int line) override
    {
        if (RecordedTab *t = Recorded(tab))
            t->executionPoint = line;
    }
    void HighlightLine(TDebugTab tab, int line) override
    {
        if (RecordedTab *t = Recorded(tab))
            t->highlighted = line;
    }
    void MarkCodeLine(TDebugTab tab, int line) override
    {
        if (RecordedTab *t = Recorded(tab))
            t->codeLines.insert(line);
    }
    void SetCaretLine(TDebugTab tab, int line) override
    {
        if (RecordedTab *t = Recorded(tab))
            t->caretLine = line;
    }
    void CenterCaret(TDebugTab tab) override
    {
        if (RecordedTab *t = Recorded(tab))
            t->centred = true;
    }
    void RepaintTab(TDebugTab tab) override
    {
        if (RecordedTab *t = Recorded(tab))
            ++t->repaints;
    }
    bool CanFocusTab(TDebugTab tab) override { return Recorded(tab) != nullptr; }
    void FocusTab(TDebugTab tab) override { focused = Recorded(tab); }

    void ShowStatusText(const QString &text) override { statusTexts << text; }
    void ShowJavaPage() override { ++javaPageShown; }
    int GetJavaBinariesSize() override { return binariesSize; }
    uint8_t ExceptionOption() override { return exceptionOption; }
    // Always answers true, whatever the test sets.
    bool EvaluateOnShow() override { return true; }

    TJavaProject *JavaApp() override { return app; }
    bool HasJavaIni() override { return hasJavaIni; }
    // Looks up section and key joined by '/'. For example, VMCommunication with LogCommunication
    // finds "N", and any pair that is not stored returns def.
    QString ReadJavaIni(const QString &section, const QString &key, const QString &def) override
    {
        const auto it = javaIni.find(section + QLatin1Char('/') + key);
        return it == javaIni.end() ? def : it->second;
    }
    QString GetTempFolder() override { return buildFolder; }

    void ShowThreads(const std::vector<TThreadRow> &rows, int selected) override
    {
        threads = rows;
        selectedThread = selected;
    }
    void ShowThreadBox(const QStringList &items, int current) override
    {
        threadBox = items;
        threadBoxChoice = current;
    }
    int ThreadBoxChoice() override { return threadBoxChoice; }
    void ShowCallStack(const std::vector<TCallStackRow> &rows) override { callStack = rows; }
    // The count goes up before the callback runs, so a callback already sees its own flush
    // counted.
    void FlushConsole() override
    {
        ++consoleFlushes;
        if (onFlushConsole)
            onFlushConsole();
    }

    std::vector<std::unique_ptr<RecordedTab>> tabs;
    RecordedTab *active = nullptr;
    RecordedTab *focused = nullptr;
    int editorRepaints = 0;
    QStringList statusTexts;
    int javaPageShown = 0;
    int binariesSize = 0;
    // The default the session reads unless a test changes it.
    uint8_t exceptionOption = 1;
    TJavaProject *app = nullptr;
    QString buildFolder;
    bool hasJavaIni = true;
    // "section/key" -> value
    std::map<QString, QString> javaIni{{QStringLiteral("VMCommunication/LogCommunication"), QStringLiteral("N")}};
    std::vector<TThreadRow> threads;
    int selectedThread = -1;
    QStringList threadBox;
    int threadBoxChoice = -1;
    std::vector<TCallStackRow> callStack;
    int consoleFlushes = 0;
    // What the console does with its text when flushed.
    std::function<void()> onFlushConsole;
};

} // namespace dbgtest
