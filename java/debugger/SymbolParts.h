#pragma once
// One parsed inspect or watch symbol: its steps ("parts") as the inspector
// engine bound them to the debug information, and the value-format flags a
// watch keeps with them.
#include <QString>

#include <cstdint>
#include <vector>

struct TClassData;
struct TFieldData;
struct TLocalVarData;

// Value-format flags of the debugger's value texts; a watch stores them.
enum : uint32_t {
    vfBinary = 0x01,
    vfDecimal = 0x02,
    vfHex = 0x04,
    vfChar = 0x08,
    vfHexDecimal = 0x10,
    vfTypeName = 0x200,
};

// What a symbol part denotes.
enum : int32_t {
    spk_unresolved = 0,
    spk_primitive = 1,
    spk_object = 2,
    spk_primitive_array = 3, // innermost element type primitive
    spk_object_array = 4,    // innermost element type an object
    spk_this = 5,
    spk_class = 6, // a class name; the next part is one of its static fields
};

class TSymbolPart {
public:
    explicit TSymbolPart(const QString &name = QString()) : name(name) {}

    QString name;
    int32_t kind = spk_unresolved;
    TClassData *classData = nullptr;  // class of an object (array) part, or the class a class part names
    TClassData *scopeClass = nullptr; // for a local variable: the class whose method holds it
    TLocalVarData *localVar = nullptr;
    TFieldData *field = nullptr;
    uint32_t value = 0;       // as last read
    int32_t arrayIndex = -1;  // -1: none
    uint32_t scopeAddress = 0; // class-relative stop address a local was bound at; 0 otherwise

    // The signature of the local variable, else of the field; empty without either.
    QString Signature() const;
};

using TSymbolParts = std::vector<TSymbolPart>;

// The parts of one watch and its value-format flags.
class TSymbolPartCollection {
public:
    TSymbolParts parts;
    uint32_t formatFlags = vfDecimal;
};

// Empties dest and appends a copy of every part of source.
void CopySymbolParts(TSymbolParts &dest, const TSymbolParts &source);
