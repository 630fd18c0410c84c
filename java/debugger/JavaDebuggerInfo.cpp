// The session's side of the debug information: the archive, the class list
// and the classes loaded on first use, with their source tabs.
#include "java/debugger/JavaDebuggerInfo.h"

TClassListData *TJavaDebugger::MainEntry() const { return nullptr; }
void TJavaDebugger::OpenDebugArchive(const QString &) {}
void TJavaDebugger::CloseDebugArchive()
{
    archiveBase_.clear();
    info_.reset();
    callStack_.clear();
    threads_.clear();
    host_.ShowCallStack(callStack_);
    host_.ShowThreads(threads_, -1);
    windows_->ClearWatches();
    projectOpen_ = false;
}
void TJavaDebugger::LoadClassList() {}
TClassData *TJavaDebugger::LoadClass(const QString &, bool, bool) { return nullptr; }
TClassData *TJavaDebugger::OpenClassSource(const QString &, bool, bool, bool) { return nullptr; }
void TJavaDebugger::MarkCodeLinesOfFile(const QString &, bool, bool) {}
void TJavaDebugger::ShowMainMethod(TClassData *) {}
TDebugTab TJavaDebugger::OpenSourceTab(const QString &path, TClassData *) { return host_.OpenJavaTab(path); }
void TJavaDebugger::ReleaseEditorReferences(QObject *) {}
void TJavaDebugger::OnClassTreeDblClick(int) {}
int TJavaDebugger::GetTargetByteOrder() { return 1; }

QString EntryClassName(const TClassListData *) { return {}; }
QString EntrySourceName(const TClassListData *) { return {}; }
QString EntrySourcePath(const TClassListData *) { return {}; }
bool EntryHasDebugInfo(const TClassListData *) { return false; }
std::vector<TClassListData *> ClassEntries(TDebugInfo *) { return {}; }
TClassListData *FindEntry(TDebugInfo *, const QString &) { return nullptr; }
TClassListData *FindEntryByPC(TDebugInfo *, int32_t) { return nullptr; }
TClassListData *FindEntryByOffset(TDebugInfo *, int32_t) { return nullptr; }
void ClearLoadedClasses(TDebugInfo *) {}
TClassData *FindLoadedByPC(TDebugInfo *, int32_t) { return nullptr; }
QString ClassName(const TClassData *) { return {}; }
TDebugTab ClassSourceTab(const TClassData *) { return nullptr; }
int ClassLineOf(const TClassData *, int32_t) { return 0; }
int32_t ClassNextLineOf(const TClassData *, int32_t) { return 0; }
int32_t ClassMethodEndOf(const TClassData *, int32_t) { return 0; }
int32_t MainStartPC(const TClassData *) { return 0; }
TMethodsData *MethodAt(const TClassData *, int32_t) { return nullptr; }
TMethodsData *MethodInLoadedClasses(TDebugInfo *, int32_t) { return nullptr; }
QString MethodName(const TMethodsData *) { return {}; }
QString MethodReturnText(const TMethodsData *) { return {}; }
QString MethodParamsOf(const TMethodsData *) { return {}; }
int MethodLineOf(const TMethodsData *, int32_t) { return 0; }
QString ShortName(const QString &className) { return className.section(QLatin1Char('/'), -1); }
