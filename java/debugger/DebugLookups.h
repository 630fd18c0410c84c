#pragma once
// Lookups over the debug information: from an address to a class, method
// and line and back, fields and local variables by name, and the texts of
// Java type signatures. All scan their lists in order; the first match
// wins unless said otherwise. Null and 0 mean "not found".
#include "java/debugger/DebugInfo.h"

#include <QString>
#include <cstdint>

// A class whose debug information is needed but not loaded.
class ClassLoadException : public EVylaError {
public:
    explicit ClassLoadException(const QString &className);
    const QString &ClassName() const { return className_; }

private:
    QString className_;
};

// The class list.
TClassListData *FindClassEntry(const TProjClassList &list, const QString &className);
// By the part after the last "/".
TClassListData *FindClassEntryByShortName(const TProjClassList &list, const QString &shortName);
// MinPC <= address <= MaxPC.
TClassListData *FindClassEntryByPC(const TProjClassList &list, int32_t address);
QString ClassNameByPC(const TProjClassList &list, int32_t address);
// StartOffs <= address < StartOffs + ClassLen.
TClassListData *FindClassEntryByOffset(const TProjClassList &list, int32_t address);
int CountClassesOfSource(const TProjClassList &list, const QString &sourceFile);

// The loaded classes.
TClassData *FindLoadedClass(const TLoadedClasses &loaded, const QString &className);
// LowPC <= address <= HighPC.
TClassData *FindLoadedClassByPC(const TLoadedClasses &loaded, int32_t address);
TClassData *FindClassOfStaticField(const TLoadedClasses &loaded, int32_t index);
TMethodsData *FindMethodInLoadedClasses(const TLoadedClasses &loaded, int32_t address);

// One class.
int32_t FindMethodStartPC(const TClassData &cls, const QString &name, const QString &signature);
// ExtentStart <= address < ExtentStart + ExtentSize.
TMethodsData *FindMethodByAddress(const TClassData &cls, int32_t address);
TFieldData *FindFieldBySignature(const TClassData &cls, const QString &name, const QString &signature);
// The class's field, else its super classes' (found among the loaded
// classes); raises ClassLoadException for a named super class that is not
// loaded.
TFieldData *FindFieldInHierarchy(const TLoadedClasses &loaded, const TClassData &cls, const QString &name);
// In the first method whose code holds `address` and has such a variable:
// the last variable of that name whose scope holds the address.
TLocalVarData *FindLocalVar(const TClassData &cls, const QString &name, int32_t address);
// Whether the variable of the method at `scopeAddress` is live at `address`.
bool IsLocalVarInScope(const TClassData &cls, const QString &name, int32_t scopeAddress, int32_t address);

// The line-table operations over every method of a class; the first
// non-zero answer.
int32_t ClassLineToPC(const TClassData &cls, int32_t line);
int32_t ClassNextLinePC(const TClassData &cls, int32_t address);
int32_t ClassMethodEndPC(const TClassData &cls, int32_t address);
int32_t ClassPCToLine(const TClassData &cls, int32_t address);
// Whether a line of one of the class's methods begins at `address`.
bool ClassLineStartsAt(const TClassData &cls, int32_t address);

// Type texts: "int", "String", "int[][]", "(String[], int)".
QString SignatureTypeName(const QString &signature);
QString VarTypeText(const QString &signature);
inline QString VarTypeText(const TFieldData &field) { return VarTypeText(field.Signature); }
inline QString VarTypeText(const TLocalVarData &var) { return VarTypeText(var.Signature); }
QString MethodReturnTypeText(const TMethodsData &method);
QString MethodParamsText(const QString &methodSignature);
inline QString MethodParamsText(const TMethodsData &method) { return MethodParamsText(method.Signature); }
// The part after the last "/".
QString ShortClassName(const QString &className);

// Values in the target's byte order.
uint16_t ReadTargetU16(const uint8_t *bytes, bool lsbFirst);
uint32_t ReadTargetU32(const uint8_t *bytes, bool lsbFirst);
