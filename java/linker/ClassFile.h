#pragma once
// The parts of a Java class file the class linker needs, read with every
// length, count and index checked against the bytes present: a damaged file
// raises EBadClassFile, never reads outside its buffer.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vylalink {

class EBadClassFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum CpTag : uint8_t {
    CP_Utf8 = 1, CP_Integer = 3, CP_Float = 4, CP_Long = 5, CP_Double = 6, CP_Class = 7, CP_String = 8,
    CP_Fieldref = 9, CP_Methodref = 10, CP_InterfaceMethodref = 11, CP_NameAndType = 12,
    CP_MethodHandle = 15, CP_MethodType = 16, CP_Dynamic = 17, CP_InvokeDynamic = 18, CP_Module = 19, CP_Package = 20
};

struct CpEntry {
    uint8_t tag = 0;     // 0: unused (index 0, the second half of a long or double)
    uint16_t a = 0, b = 0; // the indices the entry holds
    uint32_t value = 0;  // int or float bits
    std::string text;    // Utf8 entries: the bytes as stored (modified UTF-8)
};

struct ExceptionEntry {
    uint16_t start, end, handler, catchType;
};
struct LineEntry {
    uint16_t pc, line;
};
struct LocalVarEntry {
    uint16_t start, length, slot;
    std::string name, descriptor;
};

struct Member {
    uint16_t flags = 0;
    std::string name, descriptor;
    // Methods with code.
    bool hasCode = false;
    uint16_t maxStack = 0, maxLocals = 0;
    std::vector<uint8_t> code;
    std::vector<ExceptionEntry> exceptions;
    std::vector<LineEntry> lines;
    std::vector<LocalVarEntry> locals;
    bool hasLineTable = false, hasLocalTable = false;
};

struct ClassFile {
    uint16_t flags = 0;
    std::string name, superName, source;
    std::vector<std::string> interfaces;
    std::vector<CpEntry> cp;
    std::vector<Member> fields, methods;

    // Resolved texts of the pool; they raise EBadClassFile for a wrong index.
    const std::string &Utf8(uint16_t index) const;
    const std::string &ClassName(uint16_t index) const;
    const CpEntry &Entry(uint16_t index, uint8_t tag) const;
    // The line of a code offset (0 without a table).
    static int LineOf(const Member &method, uint32_t pc);
};

// `what` names the file in the error text.
ClassFile ParseClassFile(const uint8_t *data, size_t size, const std::string &what);

// Modified UTF-8 (as class files store text) to standard UTF-8.
std::string ModifiedUtf8ToUtf8(const std::string &bytes);

} // namespace vylalink
