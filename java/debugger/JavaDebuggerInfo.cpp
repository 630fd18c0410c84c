// The session's side of the debug information: the archive and its class
// list with the class tree, the classes loaded on first use with their
// source tabs.
#include "java/debugger/DebugInfo.h"
#include "java/debugger/DebugLookups.h"
#include "java/debugger/JavaDebugger.h"

#include "foundation/UserInteraction.h"

TClassListData *TJavaDebugger::MainEntry() const { return info_->MainClassEntry(); }

const QString &TJavaDebugger::ArchiveBasePath() const { return info_->ArchiveBasePath(); }

void TJavaDebugger::OpenDebugArchive(const QString &archivePath)
{
    // An empty path returns at once and leaves any open archive untouched.
    if (archivePath.isEmpty())
        return;
    CloseDebugArchive();
    info_->SetProject(host_.JavaApp());
    windows_->ClassTreeBeginUpdate();
    windows_->ClassTreeClear();
    // The class tree update ends even when opening fails, before the error is rethrown. The tree
    // expands only on success.
    try {
        info_->OpenDebugArchive(archivePath);
    } catch (...) {
        windows_->ClassTreeEndUpdate();
        throw;
    }
    windows_->ClassTreeEndUpdate();
    windows_->ClassTreeExpand();
}

void TJavaDebugger::CloseDebugArchive()
{
    // The views are emptied and projectOpen_ is cleared, because the entries and stack rows they
    // show belong to the closed archive.
    info_->CloseDebugArchive();
    callStack_.clear();
    threads_.clear();
    threadBox_.clear();
    host_.ShowCallStack(callStack_);
    host_.ShowThreads(threads_, -1);
    host_.ShowThreadBox(threadBox_, -1);
    windows_->ClearWatches();
    projectOpen_ = false;
}

void TJavaDebugger::LoadClassList()
{
    windows_->ClassTreeBeginUpdate();
    windows_->ClassTreeClear();
    info_->LoadClassList();
    windows_->ClassTreeEndUpdate();
}

TClassData *TJavaDebugger::LoadClass(const QString &className, bool openTab, bool raiseErrors)
{
    return info_->LoadClass(className, openTab, raiseErrors);
}

TClassData *TJavaDebugger::OpenClassSource(const QString &className, bool openTab, bool raiseErrors, bool force)
{
    return info_->OpenClassSource(className, openTab, raiseErrors, force);
}

void TJavaDebugger::MarkCodeLinesOfFile(const QString &sourcePath, bool openTab, bool raiseErrors)
{
    info_->MarkCodeLinesOfFile(sourcePath, openTab, raiseErrors);
}

void TJavaDebugger::ShowMainMethod(TClassData *mainClass)
{
    // Without a main class or a source tab this does nothing.
    if (!mainClass || !mainClass->SourceTab)
        return;
    TDebugTab tab = mainClass->SourceTab;
    if (const int32_t start = FindMethodStartPC(*mainClass, QStringLiteral("main"), QStringLiteral("([Ljava/lang/String;)V"))) {
        host_.SetCaretLine(tab, ClassPCToLine(*mainClass, start) - 1);
        host_.CenterCaret(tab);
    }
    host_.SelectDockPanel(tab);
}

QObject *TJavaDebugger::OpenSourceTab(const QString &path) { return host_.OpenJavaTab(path); }

void TJavaDebugger::ReleaseEditorReferences(QObject *tab)
{
    // A tab that is going away drops the kept highlight, so no later unhighlight call touches it.
    if (highlightTab_ == tab)
        highlightTab_ = nullptr;
    info_->ReleaseEditorReferences(tab);
}

void TJavaDebugger::OnClassTreeDblClick(int entryIndex)
{
    const TProjClassList &list = info_->ClassList();
    const TClassListData *entry = nullptr;
    // The search is linear, and if indices repeat the last match wins.
    for (const auto &e : list)
        if (e->EntryIndex == entryIndex)
            entry = e.get();
    if (!entry)
        return;
    const QString className = entry->ClassName, sourceFile = entry->SourceFile, sourcePath = entry->SourcePath;
    // While debugging, the class is loaded with its tab opened; failures go through Guarded and
    // may end the session.
    if (IsDebugging()) {
        TClassData *cls = nullptr;
        Guarded([&] { cls = LoadClass(className, true, true); });
        if (!cls)
            host_.ShowStatusText(QStringLiteral("Class \"%1\" couldn't be opened in file \"%2\".").arg(className, sourceFile));
    } else if (!sourcePath.isEmpty()) {
        if (host_.GetJavaTab(sourcePath))
            host_.ShowStatusText(QStringLiteral("Class \"%1\" already opened in file \"%2\".").arg(className, sourceFile));
        else
            host_.OpenJavaTab(sourcePath);
    } else {
        // With no source path outside a session, the box is shown and the method returns before
        // any tab is activated.
        ShowMsgBox(QStringLiteral("Open File error\fThe corresponding source file could not be found.\nPlease build the "
                                  "Java Binary again."),
                   MB_ICONHAND);
        return;
    }
    // Both the debugging path and the open-file path end by activating the tab for sourcePath.
    host_.ActivateJavaTab(sourcePath);
}

int TJavaDebugger::GetTargetByteOrder() { return info_->GetTargetByteOrder(); }
