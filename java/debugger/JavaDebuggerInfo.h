#pragma once
// The session's hold on the debug information: the archive, its class list
// and the loaded classes, and the record fields and lookups the session
// reads, in the few words the session needs of them.
#include "java/debugger/JavaDebugger.h"

#include <vector>

struct TJavaDebugger::TDebugInfo {
};

using TDebugInfo = TJavaDebugger::TDebugInfo;

// ---- class entries
QString EntryClassName(const TClassListData *entry);
QString EntrySourceName(const TClassListData *entry);
QString EntrySourcePath(const TClassListData *entry);
bool EntryHasDebugInfo(const TClassListData *entry);
std::vector<TClassListData *> ClassEntries(TDebugInfo *info);
TClassListData *FindEntry(TDebugInfo *info, const QString &className);
// MinPC..MaxPC, both ends.
TClassListData *FindEntryByPC(TDebugInfo *info, int32_t address);
// StartOffs up to StartOffs + ClassLen, end excluded.
TClassListData *FindEntryByOffset(TDebugInfo *info, int32_t address);

// ---- loaded classes
void ClearLoadedClasses(TDebugInfo *info);
TClassData *FindLoadedByPC(TDebugInfo *info, int32_t address);
QString ClassName(const TClassData *cls);
TDebugTab ClassSourceTab(const TClassData *cls);
int ClassLineOf(const TClassData *cls, int32_t address);
int32_t ClassNextLineOf(const TClassData *cls, int32_t address);
int32_t ClassMethodEndOf(const TClassData *cls, int32_t address);
int32_t MainStartPC(const TClassData *cls);

// ---- methods
TMethodsData *MethodAt(const TClassData *cls, int32_t address);
TMethodsData *MethodInLoadedClasses(TDebugInfo *info, int32_t address);
QString MethodName(const TMethodsData *method);
QString MethodReturnText(const TMethodsData *method);
QString MethodParamsOf(const TMethodsData *method);
int MethodLineOf(const TMethodsData *method, int32_t address);
QString ShortName(const QString &className);
