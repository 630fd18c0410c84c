/*
 * Links a Java program into one image for a VM. Starting from the main class, it loads every class
 * reachable through supertypes and constant-pool references from a class path of folders and jars,
 * and it rejects constructs the VM cannot run. It orders classes so that supertypes come first,
 * and also, where no cycle results, classes that a static initialiser uses. It then numbers fields
 * and method selectors, resolves each pool entry to a target and gives every record a fixed
 * offset. Finally it writes a little-endian image, a text map and per-class debug text.
 * Linker::Run fixes the order of the steps, and each step reads the member state that earlier
 * steps leave behind.
 */
#include "java/linker/Linker.h"

#include "java/linker/ClassFile.h"
#include "java/linker/Opcodes.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unordered_map>
#include <ctime>

namespace vylalink {

namespace fs = std::filesystem;

// The VM's built-in exception classes. Their order is the order of the image's exception table,
// each is always loaded, and each must have a (String) constructor.
const std::vector<std::string> &BuiltinExceptionClasses()
{
    static const std::vector<std::string> names = {
        "java/lang/InternalError",         "java/lang/OutOfMemoryError",         "java/lang/NoSuchMethodError",
        "java/lang/AbstractMethodError",   "java/lang/NullPointerException",     "java/lang/ArrayIndexOutOfBoundsException",
        "java/lang/ArrayStoreException",   "java/lang/ArithmeticException",      "java/lang/ClassCastException",
        "java/lang/NegativeArraySizeException", "java/lang/IllegalMonitorStateException"};
    return names;
}

namespace {

constexpr uint16_t ACC_STATIC = 0x0008, ACC_PRIVATE = 0x0002, ACC_SYNCHRONIZED = 0x0020, ACC_NATIVE = 0x0100,
                   ACC_INTERFACE = 0x0200, ACC_ABSTRACT = 0x0400, ACC_ENUM = 0x4000;

// The keys the VM gives its own exception messages.
constexpr uint16_t kReservedKeys[] = {6534, 36802, 61470, 20961, 38697, 8855, 8220, 35481, 59492, 1891, 30315};

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
uint32_t Align4(uint32_t v) { return (v + 3) & ~3u; }

[[noreturn]] void Fail(const std::string &text) { throw ELinkError(text); }

// "demo/Counter" as the Java source writes it: "demo.Counter".
std::string JavaClassName(std::string internal)
{
    std::replace(internal.begin(), internal.end(), '/', '.');
    return internal;
}

// Formats as 0x followed by eight upper-case hex digits, so 255 gives "0x000000FF".
std::string Hex8(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// Parameter words of a method descriptor (no long or double reach here).
int ArgumentWords(const std::string &desc)
{
    // Counts every parameter as one word, starting after '('. Array brackets are passed over, a
    // class type runs to its ';', and any other letter is one character.
    // "(I[ILjava/lang/String;)V" gives 3. A class type without ';' stops the count.
    int words = 0;
    size_t i = 1;
    while (i < desc.size() && desc[i] != ')') {
        while (i < desc.size() && desc[i] == '[')
            ++i;
        if (i < desc.size() && desc[i] == 'L')
            i = desc.find(';', i);
        if (i == std::string::npos)
            break;
        ++i;
        ++words;
    }
    return words;
}

// "long" or "double" when the descriptor names one, else empty.
std::string WideType(const std::string &desc)
{
    // Scans the whole descriptor, return type included. Class names are skipped so that a J or D
    // inside one, as in LJob;, does not count, while '[' is passed over, so "[J" still reports
    // long.
    for (size_t i = 0; i < desc.size(); ++i) {
        if (desc[i] == 'L') {
            i = desc.find(';', i);
            if (i == std::string::npos)
                return {};
        } else if (desc[i] == 'J') {
            return "long";
        } else if (desc[i] == 'D') {
            return "double";
        }
    }
    return {};
}

// Element type code of an array descriptor's innermost type; 0 for long or double.
uint16_t ElementCode(const std::string &arrayName, std::string &elementClass)
{
    // Gives the same codes that ScanCode accepts as newarray operands (4 to 10), or 100 for a
    // class element. For "[[Ljava/lang/String;" it returns 100 and sets elementClass to
    // "java/lang/String".
    size_t i = 0;
    while (i < arrayName.size() && arrayName[i] == '[')
        ++i;
    if (i >= arrayName.size())
        return 0;
    switch (arrayName[i]) {
    case 'Z': return 4;
    case 'C': return 5;
    case 'F': return 6;
    case 'B': return 8;
    case 'S': return 9;
    case 'I': return 10;
    case 'L':
        // After the brackets there must be at least 'L', one name character and a final ';'.
        if (arrayName.size() < i + 3 || arrayName.back() != ';')
            return 0;
        elementClass = arrayName.substr(i + 1, arrayName.size() - i - 2);
        return 100;
    default: return 0;
    }
}

// Writes little-endian values at fixed positions of an image sized in advance. vector::at throws
// std::out_of_range for a position past the end instead of growing the vector.
class Writer {
public:
    explicit Writer(std::vector<uint8_t> &out) : out_(out) {}
    void U8(uint32_t at, uint8_t v) { out_.at(at) = v; }
    void U16(uint32_t at, uint32_t v)
    {
        // U16(at, 0x1234) stores 0x34 at `at` and 0x12 at at + 1.
        out_.at(at) = uint8_t(v);
        out_.at(at + 1) = uint8_t(v >> 8);
    }
    void U32(uint32_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out_.at(at + i) = uint8_t(v >> (8 * i));
    }
    void Bytes(uint32_t at, const void *data, size_t n)
    {
        if (n)
            std::memcpy(&out_.at(at), data, n);
    }

private:
    std::vector<uint8_t> &out_;
};

// ---------------------------------------------------------------- class path

class ClassPath {
public:
    // Keeps entries in the given order, which is the order Find searches. Empty entries are
    // ignored. A path ending in .jar, in any case, is opened as a zip archive and dropped if it
    // cannot be opened. Every other entry is treated as a folder.
    explicit ClassPath(const std::vector<std::string> &entries)
    {
        for (const std::string &e : entries) {
            if (e.empty())
                continue;
            Entry entry;
            entry.path = e;
            std::string lower = e;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".jar") == 0) {
                int err = 0;
                entry.zip = zip_open(e.c_str(), ZIP_RDONLY, &err);
                if (!entry.zip)
                    continue;
            }
            entries_.push_back(std::move(entry));
        }
    }
    ~ClassPath()
    {
        // Archives are opened read-only, so they are closed with zip_discard.
        for (Entry &e : entries_)
            if (e.zip)
                zip_discard(e.zip);
    }
    // Not copyable: every copy would discard the same archives in its destructor.
    ClassPath(const ClassPath &) = delete;
    ClassPath &operator=(const ClassPath &) = delete;

    struct Found {
        ClassFile cls;
        std::string path;
        int64_t mtime = 0;
    };

    // The first entry holding `name`.class that declares that name.
    bool Find(const std::string &name, Found &found) const
    {
        // An entry without the file is skipped, and so is one whose file declares a different
        // class name, so the search goes on in later entries. A file that fails to parse throws
        // and ends the search.
        for (const Entry &e : entries_) {
            std::vector<uint8_t> bytes;
            std::string path;
            int64_t mtime = 0;
            if (!Read(e, name + ".class", bytes, path, mtime))
                continue;
            ClassFile cls = ParseClassFile(bytes.data(), bytes.size(), name);
            if (cls.name != name)
                continue;
            found = {std::move(cls), path, mtime};
            return true;
        }
        return false;
    }

    // A class of the simple name in any folder entry (a main class in a package).
    bool FindBySimpleName(const std::string &simple, Found &found) const
    {
        // Only folder entries are searched, and only at their top level. The file must be
        // `simple`.class, and the last segment of its declared name must equal `simple`, e.g.
        // simple "App" matches a file declaring demo/App.
        for (const Entry &e : entries_) {
            if (e.zip)
                continue;
            std::vector<uint8_t> bytes;
            std::string path;
            int64_t mtime = 0;
            if (!Read(e, simple + ".class", bytes, path, mtime))
                continue;
            ClassFile cls = ParseClassFile(bytes.data(), bytes.size(), simple);
            const size_t slash = cls.name.rfind('/');
            if ((slash == std::string::npos ? cls.name : cls.name.substr(slash + 1)) != simple)
                continue;
            found = {std::move(cls), path, mtime};
            return true;
        }
        return false;
    }

    std::string FindFile(const std::string &fileName) const
    {
        // Returns the path of the first folder entry holding a regular file of that name, or an
        // empty string; archives are not searched.
        for (const Entry &e : entries_) {
            if (e.zip)
                continue;
            const fs::path p = fs::path(e.path) / fileName;
            std::error_code ec;
            if (fs::is_regular_file(p, ec))
                return p.string();
        }
        return {};
    }

private:
    struct Entry {
        std::string path;
        zip_t *zip = nullptr;
    };

    // Returns false when the file is absent. In an archive, a member over 64 MiB or without a
    // known size also counts as absent, and a short read throws. Archive paths are given as
    // archive!member, and mtime is 0 when the archive has no time for the member.
    static bool Read(const Entry &e, const std::string &file, std::vector<uint8_t> &bytes, std::string &path, int64_t &mtime)
    {
        if (e.zip) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat(e.zip, file.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > (64u << 20))
                return false;
            zip_file_t *f = zip_fopen(e.zip, file.c_str(), 0);
            if (!f)
                return false;
            bytes.resize(size_t(st.size));
            const zip_int64_t got = zip_fread(f, bytes.data(), st.size);
            zip_fclose(f);
            if (got != zip_int64_t(st.size))
                throw EBadClassFile("Bad class file " + file.substr(0, file.size() - 6));
            path = e.path + "!" + file;
            mtime = (st.valid & ZIP_STAT_MTIME) ? int64_t(st.mtime) : 0;
            return true;
        }
        const fs::path p = fs::path(e.path) / file;
        struct stat st {};
        // stat comes first so that folders and other non-regular files count as absent.
        if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        std::ifstream in(p, std::ios::binary);
        if (!in)
            return false;
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        path = p.string();
        mtime = int64_t(st.st_mtime);
        return true;
    }

    std::vector<Entry> entries_;
};

// ---------------------------------------------------------------- model

struct LClass;

// One method as placed in the image. `m` points into the owner's ClassFile, which stays put
// because LClass objects live behind unique_ptr. offset and size give its record, selector comes
// from AssignSlotsAndSelectors, and nativeRow is the native-list row or -1.
struct LMethod {
    const Member *m = nullptr;
    LClass *owner = nullptr;
    uint32_t offset = 0, size = 0;
    uint16_t selector = 0;
    int nativeRow = -1;
};

// offset is the 4-byte field record in the image; slot is the field's index among all statics or
// among the instance fields of its object.
struct LField {
    const Member *m = nullptr;
    uint32_t offset = 0;
    uint16_t slot = 0;
};

// Link state of one class. number is its position in order_, offset and size span its record
// block, and interfaceList stays 0 when the class has no interfaces.
struct LClass {
    ClassFile cf;
    std::string path;
    int64_t mtime = 0;
    bool own = false;
    LClass *super = nullptr;
    std::vector<LClass *> interfaces, flatInterfaces;
    std::set<std::string> initUses; // classes its static initialiser uses
    int number = -1;
    // offset and size span the whole block laid out for the class: record, method table, interface
    // list, fields, constants and methods.
    uint32_t offset = 0, size = 0;
    uint32_t methodTable = 0, interfaceList = 0;
    std::vector<LField> fields;
    std::vector<LMethod> methods;
    std::vector<int> tableMethods; // indices into methods for the method table after the two constructors
    // Default methods of its interfaces that neither it nor a superclass
    // declares: the method table names them after its own methods.
    std::vector<const LMethod *> defaultMethods;
    // Indices into methods, or -1 when absent. They fill entries 0 and 1 of the method table.
    int ctorNoArg = -1, ctorOneRef = -1;
    // Instance fields of the class, inherited ones included.
    uint32_t instanceSlots = 0;
    std::unordered_map<uint16_t, uint32_t> constants; // pool index -> constant record
    bool IsInterface() const { return cf.flags & ACC_INTERFACE; }
};

// True for an enum's static valueOf(String) that returns the enum type itself. CheckMembers leaves
// such methods out, and CheckEnumValueOfCalls rejects calls to them.
bool IsEnumValueOf(const ClassFile &cls, const Member &m)
{
    return (cls.flags & ACC_ENUM) && cls.superName == "java/lang/Enum" && (m.flags & ACC_STATIC) && m.name == "valueOf"
           && m.descriptor == "(Ljava/lang/String;)L" + cls.name + ";";
}

std::string Where(const LClass &c, const Member &m, uint32_t pc)
{
    // Builds "Class.nameDesc at Source:line" for messages, using "?" when the source is unknown or
    // LineOf gives 0.
    const int line = ClassFile::LineOf(m, pc);
    return c.cf.name + "." + m.name + m.descriptor + " at " + (c.cf.source.empty() ? std::string("?") : c.cf.source) + ":"
           + (line ? std::to_string(line) : std::string("?"));
}

class Linker {
public:
    explicit Linker(const LinkOptions &o) : options_(o), path_(o.classPath) {}

    // The order matters. Natives come before loading because CheckMembers needs native rows. The
    // enum check waits until every class is loaded. ResolvePools needs the constructors and table
    // methods numbered before it. Layout needs the arrays and strings that resolution created, and
    // Write needs the offsets from Layout.
    LinkResult Run()
    {
        LoadNatives();
        LoadClosure();
        CheckEnumValueOfCalls();
        Order();
        // frameNeed_ is written as a 16-bit value at header offset 112, so it is bounded before
        // anything else is numbered.
        if (frameNeed_ > 65511)
            Fail("Frame need of " + std::to_string(frameNeed_) + " bytes is over 65511");
        AssignSlotsAndSelectors();
        ResolvePools();
        Layout();
        Write();
        result_.classCount = int(order_.size());
        // result_ is moved out, leaving the Linker's own copy empty.
        return std::move(result_);
    }

private:
    // ------------------------------------------------------------ natives
    void LoadNatives()
    {
        // An explicit file wins; otherwise NativeList.txt is looked for in the folder entries of
        // the class path.
        std::string file = options_.nativeListFile.empty() ? path_.FindFile("NativeList.txt") : options_.nativeListFile;
        if (file.empty())
            Fail("Native lookup file NativeList.txt not found");
        std::ifstream in(file);
        if (!in)
            Fail("Unable to read native lookup file " + file);
        std::string line;
        std::set<int> rows;
        // Each line holds a row from 0 to 406 and a name, and nothing more. Leading blanks and
        // CRLF endings are accepted, and blank lines and lines starting with # are skipped. A row
        // may appear only once. The name "reserved" claims its row without binding a native, and
        // other names are keys of the form Class.nameDescriptor as CheckMembers builds them.
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line[start] == '#')
                continue;
            std::istringstream fields(line.substr(start));
            int row = -1;
            std::string name, extra;
            if (!(fields >> row >> name) || (fields >> extra) || row < 0 || row > 406)
                Fail("Bad line in native lookup file: " + line);
            if (!rows.insert(row).second)
                Fail("Native row " + std::to_string(row) + " appears twice in the native lookup file");
            if (name == "reserved")
                continue;
            if (!natives_.emplace(name, row).second)
                Fail("Native " + name + " appears twice in the native lookup file");
        }
    }

    // ------------------------------------------------------------ loading
    LClass *Load(const std::string &name, const std::string &from)
    {
        // Returns the class if it is already loaded; otherwise it finds and adds it. `from` names
        // the user in the error text, and an empty `from` marks a root class.
        auto it = classes_.find(name);
        if (it != classes_.end())
            return it->second.get();
        ClassPath::Found found;
        if (!path_.Find(name, found)) {
            if (from.empty())
                Fail("Class not found: " + name);
            Fail("Class not found: " + name + " (used by " + from + ")");
        }
        return Add(std::move(found));
    }

    // Registers the class under its declared name and queues it for LoadClosure to scan.
    LClass *Add(ClassPath::Found found)
    {
        auto cls = std::make_unique<LClass>();
        cls->cf = std::move(found.cls);
        cls->path = found.path;
        cls->mtime = found.mtime;
        if (!options_.ownBinFolder.empty()) {
            const std::string own = fs::path(options_.ownBinFolder).lexically_normal().string();
            const std::string here = fs::path(found.path).lexically_normal().string();
            // A plain string prefix test on normalised paths: with ownBinFolder "/a/bin",
            // "/a/bin/X.class" counts as own, but a path exactly equal to the folder does not.
            cls->own = here.size() > own.size() && here.compare(0, own.size(), own) == 0;
        }
        LClass *raw = cls.get();
        classes_.emplace(raw->cf.name, std::move(cls));
        pending_.push_back(raw);
        return raw;
    }

    void LoadClosure()
    {
        ClassPath::Found mainFound;
        // The main class is looked for by its full internal name first, then by simple name in the
        // folder entries.
        if (path_.Find(options_.mainClass, mainFound) || path_.FindBySimpleName(options_.mainClass, mainFound))
            main_ = Add(std::move(mainFound));
        else
            Fail("Main class not found: " + options_.mainClass);
        // Classes that the image header or the VM refers to, loaded even when the program does not
        // use them.
        for (const char *fixed : {"java/lang/Object", "java/lang/String", "java/lang/Thread", "java/lang/Cloneable",
                                  "java/io/Serializable"})
            Load(fixed, {});
        for (const std::string &e : BuiltinExceptionClasses())
            Load(e, {});
        // Breadth-first: each queued class is checked and scanned, then everything it names is
        // loaded, which may queue more classes.
        while (!pending_.empty()) {
            LClass *c = pending_.front();
            pending_.pop_front();
            // A class is checked before what it names is looked for, so that
            // a construct the VM cannot run is reported rather than a helper
            // class the compiler named for it.
            CheckMembers(c);
            ScanCode(c);
            const ClassFile &cf = c->cf;
            if (!cf.superName.empty())
                c->super = Load(cf.superName, cf.name);
            else if (cf.name != "java/lang/Object")
                Fail("Bad class file " + cf.name);
            for (const std::string &i : cf.interfaces)
                c->interfaces.push_back(Load(i, cf.name));
            // Every class named by a Class entry, or as the owner of a field or method reference,
            // is loaded. An array type loads only its element class: "[[Ldemo/Item;" loads
            // demo/Item, and "[I" loads nothing.
            for (size_t k = 1; k < cf.cp.size(); ++k) {
                const CpEntry &e = cf.cp[k];
                uint16_t classIndex = 0;
                if (e.tag == CP_Class)
                    classIndex = uint16_t(k);
                else if (e.tag == CP_Fieldref || e.tag == CP_Methodref || e.tag == CP_InterfaceMethodref)
                    classIndex = e.a;
                if (!classIndex)
                    continue;
                std::string name = cf.ClassName(classIndex);
                if (!name.empty() && name[0] == '[') {
                    std::string element;
                    if (ElementCode(name, element) == 100)
                        Load(element, cf.name);
                    continue;
                }
                Load(name, cf.name);
            }
        }
        // Supertypes must be what they claim to be.
        for (auto &[name, c] : classes_) {
            // Checked only after the closure, because supertypes are known as loaded classes only
            // then.
            if (c->super && c->super->IsInterface())
                Fail("Bad class file " + name);
            for (LClass *i : c->interfaces)
                if (!i->IsInterface())
                    Fail("Bad class file " + name);
        }
    }

    // ------------------------------------------------------------ order
    void Order()
    {
        // The static initialisers' uses, for the start-up order.
        for (auto &entry : classes_) {
            const std::string &name = entry.first;
            auto &c = entry.second;
            for (const Member &m : c->cf.methods) {
                if (m.name != "<clinit>" || !m.hasCode)
                    continue;
                const std::vector<uint8_t> &code = m.code;
                // Only getstatic, putstatic, invokestatic and new in <clinit> count as uses. For
                // new the operand is the Class entry itself, and for the others it is a member
                // reference whose `a` names the owner. The class itself and unloaded names are
                // ignored.
                WalkCode(*c, m, [&](uint32_t, uint8_t opc, uint32_t operand) {
                    if (opc == op::GETSTATIC || opc == op::PUTSTATIC || opc == op::INVOKESTATIC || opc == op::NEW) {
                        const CpEntry &e = c->cf.cp.at(operand);
                        const std::string target = opc == op::NEW ? c->cf.ClassName(uint16_t(operand)) : c->cf.ClassName(e.a);
                        if (target != name && classes_.count(target))
                            c->initUses.insert(target);
                    }
                });
                (void)code;
            }
        }
        // Hard edges: supertypes first. Soft edges: used classes first, kept
        // only while they make no cycle.
        std::map<LClass *, std::set<LClass *>> preds;
        // Every class gets an entry, even one without predecessors, so the counting below sees all
        // classes.
        for (auto &[name, c] : classes_) {
            preds[c.get()];
            if (c->super)
                preds[c.get()].insert(c->super);
            for (LClass *i : c->interfaces)
                preds[c.get()].insert(i);
        }
        // Depth-first walk over predecessors; seen keeps shared ancestors from being walked twice.
        auto reaches = [&](LClass *from, LClass *to) {
            // Whether `to` is (transitively) a predecessor of `from`.
            std::set<LClass *> seen;
            std::vector<LClass *> stack{from};
            while (!stack.empty()) {
                LClass *x = stack.back();
                stack.pop_back();
                if (x == to)
                    return true;
                if (!seen.insert(x).second)
                    continue;
                for (LClass *p : preds[x])
                    stack.push_back(p);
            }
            return false;
        };
        for (auto &[name, c] : classes_) {
            for (const std::string &used : c->initUses) {
                LClass *u = classes_.at(used).get();
                // The edge is dropped when c already precedes u, because adding it would close a
                // cycle. Object is skipped because it already comes before everything. If A's
                // initialiser uses B and B's uses A, the class earlier by name (A) keeps its edge,
                // so B is placed before A.
                if (u->cf.name == "java/lang/Object" || reaches(u, c.get()))
                    continue;
                preds[c.get()].insert(u);
            }
        }
        // Kept sorted by name so that ties break alphabetically. Object gets the empty key so that
        // it sorts before any other class ready at the same time.
        std::set<std::pair<std::string, LClass *>> ready;
        std::map<LClass *, size_t> missing;
        for (auto &[c, p] : preds) {
            missing[c] = p.size();
            if (p.empty())
                ready.insert({c->cf.name == "java/lang/Object" ? std::string() : c->cf.name, c});
        }
        std::map<LClass *, std::vector<LClass *>> succs;
        for (auto &[c, p] : preds)
            for (LClass *x : p)
                succs[x].push_back(c);
        // Kahn's algorithm: a class becomes ready once all its predecessors are placed, and number
        // records its position.
        while (!ready.empty()) {
            LClass *c = ready.begin()->second;
            ready.erase(ready.begin());
            c->number = int(order_.size());
            order_.push_back(c);
            for (LClass *s : succs[c])
                if (--missing[s] == 0)
                    ready.insert({s->cf.name, s});
        }
        // Soft edges never close a cycle, so a class left over means a cycle among supertypes.
        if (order_.size() != classes_.size())
            Fail("Cyclic class hierarchy");
        // Object can come first only if its class file names no super class, which would give it a
        // predecessor.
        if (order_.front()->cf.name != "java/lang/Object")
            Fail("Class java/lang/Object must have no super class");
    }

    // ------------------------------------------------------------ checks
    void CheckMembers(LClass *c)
    {
        {
            const ClassFile &cf = c->cf;
            // Limits the pool to 16384 entries. Fields and methods that use long or double are
            // rejected, and enum valueOf is left out.
            if (cf.cp.size() > 16384)
                Fail("More than 16384 constant-pool entries in " + cf.name);
            for (const Member &f : cf.fields) {
                const std::string wide = WideType(f.descriptor);
                if (!wide.empty())
                    Fail("Unsupported data type: " + wide + " in " + cf.name + "." + f.name);
                // &f points into c->cf.fields, which is not changed after loading, so the pointer
                // stays valid.
                c->fields.push_back({&f, 0, 0});
            }
            for (const Member &m : cf.methods) {
                if (IsEnumValueOf(cf, m))
                    continue;
                const std::string wide = WideType(m.descriptor);
                if (!wide.empty())
                    Fail("Unsupported data type: " + wide + " in " + cf.name + "." + m.name + m.descriptor);
                LMethod lm;
                lm.m = &m;
                lm.owner = c;
                if (m.flags & ACC_NATIVE) {
                    auto it = natives_.find(cf.name + "." + m.name + m.descriptor);
                    if (it == natives_.end())
                        Fail("Native method without a row: " + cf.name + "." + m.name + m.descriptor);
                    lm.nativeRow = it->second;
                } else if (!(m.flags & ACC_ABSTRACT) && !m.hasCode) {
                    Fail("Bad class file " + cf.name);
                }
                if (m.hasCode) {
                    // The frame in bytes at 4 per slot: maxLocals 3 and maxStack 5 need 32 bytes.
                    const uint32_t need = (uint32_t(m.maxLocals) + m.maxStack) * 4;
                    frameNeed_ = std::max(frameNeed_, need);
                }
                c->methods.push_back(lm);
            }
        }
    }

    // Calls `visit(pc, opcode, index operand)` for each instruction; checks
    // the layout of the code against its length.
    template <typename Visit>
    void WalkCode(const LClass &c, const Member &m, Visit visit) const
    {
        // Instruction lengths come from op::ShapeOf. An opcode of Invalid shape is passed to visit
        // with length 1.
        const std::vector<uint8_t> &code = m.code;
        const uint32_t n = uint32_t(code.size());
        auto bad = [&]() -> void { throw EBadClassFile("Bad class file " + c.cf.name); };
        auto u2 = [&](uint32_t at) -> uint32_t {
            if (at + 2 > n)
                bad();
            return uint32_t(code[at]) << 8 | code[at + 1];
        };
        auto s4 = [&](uint32_t at) -> int32_t {
            if (at + 4 > n)
                bad();
            return int32_t(uint32_t(code[at]) << 24 | uint32_t(code[at + 1]) << 16 | uint32_t(code[at + 2]) << 8 | code[at + 3]);
        };
        uint32_t pc = 0;
        while (pc < n) {
            const uint8_t opc = code[pc];
            uint32_t operand = 0;
            uint32_t length = 1;
            switch (op::ShapeOf(opc)) {
            case op::None: break;
            case op::U1:
                // The one-byte operand, such as newarray's type number.
                if (pc + 2 > n)
                    bad();
                operand = code[pc + 1];
                length = 2;
                break;
            case op::U2:
                operand = u2(pc + 1);
                length = 3;
                break;
            // iinc's local index and constant are not reported as an operand.
            case op::Iinc:
                length = 3;
                break;
            // A two-byte pool index followed by two more bytes.
            case op::Invoke4:
                operand = u2(pc + 1);
                length = 5;
                break;
            case op::Multi:
                operand = u2(pc + 1);
                length = 4;
                break;
            case op::U4:
                s4(pc + 1);
                length = 5;
                break;
            // The operand is the opcode being widened. The iinc form is 6 bytes long, and every
            // other form is 4.
            case op::Wide:
                if (pc + 2 > n)
                    bad();
                operand = code[pc + 1];
                length = code[pc + 1] == op::IINC ? 6 : 4;
                break;
            case op::Table: {
                // The padding runs to a 4-byte boundary counted from the start of the code,
                // followed by default, low, high and then high - low + 1 offsets. At pc 1, base is
                // 4, low is at 8 and high at 12. With low 0 and high 2 there are 3 cases, and the
                // length is 4 + 12 + 12 - 1 = 27.
                const uint32_t base = Align4(pc + 1);
                const int32_t low = s4(base + 4), high = s4(base + 8);
                if (high < low)
                    bad();
                const int64_t cases = int64_t(high) - low + 1;
                // The bound keeps every later offset sum inside 32 bits.
                if (cases > 65536)
                    bad();
                operand = uint32_t(cases);
                length = uint32_t(base + 12 + cases * 4 - pc);
                break;
            }
            case op::Lookup: {
                // After the padding come default, npairs and then npairs match/offset pairs of 8
                // bytes each.
                const uint32_t base = Align4(pc + 1);
                const int32_t pairs = s4(base + 4);
                if (pairs < 0 || pairs > 65536)
                    bad();
                operand = uint32_t(pairs);
                length = uint32_t(base + 8 + uint64_t(pairs) * 8 - pc);
                break;
            }
            case op::Invalid: break;
            }
            // Every instruction must end within the code.
            if (pc + length > n)
                bad();
            visit(pc, opc, operand);
            pc += length;
        }
    }

    // Rejects bytecodes the VM cannot run and checks each instruction's pool reference against its
    // expected tag. It also records array clone() calls and every call named valueOf for later
    // steps.
    void ScanCode(LClass *c)
    {
        {
            const ClassFile &cf = c->cf;
            for (const LMethod &lm : c->methods) {
                const Member &m = *lm.m;
                if (!m.hasCode)
                    continue;
                WalkCode(*c, m, [&](uint32_t pc, uint8_t opc, uint32_t operand) {
                    if (op::IsUnsupported(opc))
                        Fail(std::string("Unsupported bytecode: ") + op::Name(opc) + " in " + Where(*c, m, pc));
                    switch (opc) {
                    case op::NEWARRAY:
                        // Types 7 and 11 are rejected as the double and long arrays the VM lacks.
                        // Any other value outside 4 to 10 is malformed.
                        if (operand == 7 || operand == 11)
                            Fail(std::string("Unsupported bytecode: newarray of ") + (operand == 7 ? "double" : "long") + " in "
                                 + Where(*c, m, pc));
                        if (operand < 4 || operand > 10)
                            throw EBadClassFile("Bad class file " + cf.name);
                        break;
                    case op::INVOKEDYNAMIC:
                        // Fail throws, so this case never falls through into the next one.
                        Fail(std::string("Unsupported bytecode: invokedynamic in ") + Where(*c, m, pc));
                    case op::WIDE:
                        if (operand != op::IINC)
                            Fail(std::string("Unsupported bytecode: wide ") + op::Name(uint8_t(operand)) + " in " + Where(*c, m, pc));
                        break;
                    case op::TABLESWITCH:
                        // WalkCode lets up to 65536 cases through, but the VM takes at most 32768.
                        if (operand > 32768)
                            Fail("tableswitch with more than 32768 cases in " + Where(*c, m, pc));
                        break;
                    case op::LDC:
                    case op::LDC_W: {
                        if (operand == 0 || operand >= cf.cp.size())
                            throw EBadClassFile("Bad class file " + cf.name);
                        const uint8_t tag = cf.cp[operand].tag;
                        // ldc of a class, method type, method handle or dynamic constant is
                        // unsupported. Any other tag than int, float or string is malformed.
                        if (tag == CP_Class || tag == CP_MethodType || tag == CP_MethodHandle || tag == CP_Dynamic)
                            Fail(std::string("Unsupported bytecode: ") + op::Name(opc) + " of a "
                                 + (tag == CP_Class ? "class" : tag == CP_MethodType ? "method type" : "method handle")
                                 + " in " + Where(*c, m, pc));
                        if (tag != CP_Integer && tag != CP_Float && tag != CP_String)
                            throw EBadClassFile("Bad class file " + cf.name);
                        break;
                    }
                    case op::GETSTATIC:
                    case op::PUTSTATIC:
                    case op::GETFIELD:
                    case op::PUTFIELD:
                        cf.Entry(uint16_t(operand), CP_Fieldref);
                        break;
                    case op::INVOKEVIRTUAL:
                    case op::INVOKESPECIAL:
                    case op::INVOKESTATIC:
                    case op::INVOKEINTERFACE: {
                        // invokestatic and invokespecial may name either kind of method reference,
                        // so the tag decides. invokeinterface must name an interface method.
                        const bool iface = opc == op::INVOKEINTERFACE
                                           || (operand < cf.cp.size() && cf.cp[operand].tag == CP_InterfaceMethodref);
                        const CpEntry &e = cf.Entry(uint16_t(operand), iface ? CP_InterfaceMethodref : CP_Methodref);
                        const std::string &owner = cf.ClassName(e.a);
                        const CpEntry &nt = cf.Entry(e.b, CP_NameAndType);
                        const std::string &name = cf.Utf8(nt.a);
                        const std::string &desc = cf.Utf8(nt.b);
                        // On an array, only invokevirtual of clone() is accepted. The call is
                        // recorded by (class, pool index) so that ResolvePools binds it to
                        // Object.cloneArray and WriteCode turns it into invokestatic.
                        if (!owner.empty() && owner[0] == '[') {
                            if (opc != op::INVOKEVIRTUAL || name != "clone" || desc != "()Ljava/lang/Object;")
                                Fail("Unsupported call on an array: " + name + desc + " in " + Where(*c, m, pc));
                            arrayClones_.insert({c, uint16_t(operand)});
                        }
                        // Every call named valueOf is recorded, whatever its owner.
                        // CheckEnumValueOfCalls keeps only the enum valueOf(String) once every
                        // class is loaded.
                        if (name == "valueOf")
                            valueOfCalls_.push_back({c, &m, pc, owner, desc});
                        break;
                    }
                    case op::NEW:
                    case op::ANEWARRAY:
                    case op::CHECKCAST:
                    case op::INSTANCEOF:
                    case op::MULTIANEWARRAY:
                        cf.Entry(uint16_t(operand), CP_Class);
                        break;
                    default: break;
                    }
                });
                for (const ExceptionEntry &e : m.exceptions)
                    if (e.catchType)
                        cf.Entry(e.catchType, CP_Class);
            }
        }
    }

    // A call of an enum's valueOf(String), which is not linked.
    void CheckEnumValueOfCalls()
    {
        for (const ValueOfCall &call : valueOfCalls_) {
            // Owners that were never loaded are skipped.
            auto target = classes_.find(call.owner);
            if (target == classes_.end())
                continue;
            const ClassFile &tc = target->second->cf;
            for (const Member &tm : tc.methods)
                if (tm.name == "valueOf" && tm.descriptor == call.desc && IsEnumValueOf(tc, tm))
                    Fail("Enum valueOf(String) is not supported: " + call.owner + ".valueOf called in "
                         + Where(*call.caller, *call.method, call.pc));
        }
    }

    // ------------------------------------------------------------ numbering
    void AssignSlotsAndSelectors()
    {
        std::set<std::string> signatures;
        uint32_t statics = 0;
        for (LClass *c : order_) {
            // Instance slots continue from the super class's count, which order_ guarantees is
            // final. If the super class has two fields in slots 0 and 1, the subclass's first
            // field gets 2. Statics are numbered in one sequence across all classes.
            uint32_t instance = c->super ? c->super->instanceSlots : 0;
            for (LField &f : c->fields) {
                if (f.m->flags & ACC_STATIC)
                    f.slot = uint16_t(statics++);
                else
                    f.slot = uint16_t(instance++);
            }
            if (statics > 4096)
                Fail("More than 4096 static fields");
            if (instance > 4096)
                Fail("More than 4096 instance fields in " + c->cf.name);
            c->instanceSlots = instance;
            // Every name+descriptor of every class joins one shared set, so equal signatures get
            // equal selectors.
            for (LMethod &m : c->methods)
                signatures.insert(m.m->name + m.m->descriptor);
            // Interfaces: every one reached through the interfaces named
            // directly, super-interfaces included.
            std::vector<LClass *> stack(c->interfaces.rbegin(), c->interfaces.rend());
            std::set<LClass *> seen;
            // Depth-first preorder. Interfaces are pushed in reverse so that the first named one
            // is visited first, and one reached by two paths is listed once.
            while (!stack.empty()) {
                LClass *i = stack.back();
                stack.pop_back();
                if (!seen.insert(i).second)
                    continue;
                c->flatInterfaces.push_back(i);
                for (auto it = i->interfaces.rbegin(); it != i->interfaces.rend(); ++it)
                    stack.push_back(*it);
            }
        }
        staticBytes_ = statics * 4;
        if (signatures.size() > 65535)
            Fail("More than 65535 method selectors");
        std::map<std::string, uint16_t> selector;
        uint16_t next = 1;
        // Selectors count from 1 in the sorted order of the signatures, so 0 is never used.
        // "<init>()V" sorts before "run()V".
        for (const std::string &s : signatures)
            selector[s] = next++;
        for (LClass *c : order_) {
            for (size_t k = 0; k < c->methods.size(); ++k) {
                LMethod &m = c->methods[k];
                m.selector = selector[m.m->name + m.m->descriptor];
                const bool isStatic = m.m->flags & ACC_STATIC;
                if (m.m->name == "<init>") {
                    // ()V becomes ctorNoArg. (Ljava/lang/String;)V always takes ctorOneRef, even
                    // over one picked earlier. Otherwise the first constructor with a single
                    // class-type parameter is used, and an array parameter is not taken.
                    if (m.m->descriptor == "()V")
                        c->ctorNoArg = int(k);
                    else if (m.m->descriptor == "(Ljava/lang/String;)V"
                             || (c->ctorOneRef < 0 && ArgumentWords(m.m->descriptor) == 1 && m.m->descriptor[1] == 'L'))
                        c->ctorOneRef = int(k);
                } else if (!isStatic && !(m.m->flags & ACC_PRIVATE) && m.m->name != "<clinit>") {
                    c->tableMethods.push_back(int(k));
                }
            }
        }
        // Run in order_ so that each superclass's defaultMethods is complete before a subclass's
        // `inherited` check reads it.
        for (LClass *c : order_)
            if (!c->IsInterface())
                InheritDefaults(c);
    }

    // A class's virtual lookup searches its own table and its superclasses':
    // a default method reaches it as an entry of its table. Of the defaults
    // its interfaces (its superclasses' included) offer for a method no
    // class of the chain declares, the most specific wins: one whose
    // interface no other candidate's interface extends. A superclass that
    // already holds that default passes it on by its own table.
    void InheritDefaults(LClass *c)
    {
        // Signatures of every instance method of c and its superclasses, abstract ones included,
        // so none of them takes a default.
        std::set<std::string> taken;
        std::vector<LClass *> interfaces;
        std::set<LClass *> listed;
        for (LClass *k = c; k; k = k->super) {
            for (const LMethod &m : k->methods)
                if (!(m.m->flags & ACC_STATIC))
                    taken.insert(m.m->name + m.m->descriptor);
            // Interfaces of c come first, then those of each superclass, each listed once.
            for (LClass *i : k->flatInterfaces)
                if (listed.insert(i).second)
                    interfaces.push_back(i);
        }
        std::map<std::string, std::vector<const LMethod *>> candidates;
        std::vector<std::string> signatures;
        for (LClass *i : interfaces)
            for (const LMethod &m : i->methods)
                if (m.m->hasCode && !(m.m->flags & (ACC_STATIC | ACC_PRIVATE))) {
                    const std::string sig = m.m->name + m.m->descriptor;
                    if (taken.count(sig))
                        continue;
                    auto &list = candidates[sig];
                    // signatures keeps the order in which signatures are first seen, which becomes
                    // the order of the table entries.
                    if (list.empty())
                        signatures.push_back(sig);
                    list.push_back(&m);
                }
        const auto extends = [](const LClass *sub, const LClass *sup) {
            return std::find(sub->flatInterfaces.begin(), sub->flatInterfaces.end(), sup) != sub->flatInterfaces.end();
        };
        const auto inherited = [&](const LMethod *m) {
            for (const LClass *k = c->super; k; k = k->super)
                if (std::find(k->defaultMethods.begin(), k->defaultMethods.end(), m) != k->defaultMethods.end())
                    return true;
            return false;
        };
        for (const std::string &sig : signatures) {
            const std::vector<const LMethod *> &list = candidates[sig];
            const LMethod *best = nullptr;
            for (const LMethod *m : list) {
                bool beaten = false;
                for (const LMethod *other : list)
                    beaten = beaten || (other != m && extends(other->owner, m->owner));
                if (!beaten) {
                    best = m;
                    break;
                }
            }
            // Left out when a superclass already lists it, since lookup reaches it through that
            // superclass's table.
            if (best && !inherited(best))
                c->defaultMethods.push_back(best);
        }
    }

    // ------------------------------------------------------------ resolution
    const LField *FindField(LClass *c, const std::string &name, const std::string &desc)
    {
        // Looks at the class's own fields, then its interfaces depth-first, then the superclass
        // chain, so static fields of interfaces are found.
        for (LField &f : c->fields)
            if (f.m->name == name && f.m->descriptor == desc)
                return &f;
        for (LClass *i : c->interfaces)
            if (const LField *f = FindField(i, name, desc))
                return f;
        return c->super ? FindField(c->super, name, desc) : nullptr;
    }

    const LMethod *FindInInterfaces(LClass *c, const std::string &name, const std::string &desc)
    {
        // Depth-first in declaration order: each direct interface's own methods come before its
        // superinterfaces.
        for (LClass *i : c->interfaces) {
            for (LMethod &m : i->methods)
                if (m.m->name == name && m.m->descriptor == desc)
                    return &m;
            if (const LMethod *m = FindInInterfaces(i, name, desc))
                return m;
        }
        return nullptr;
    }

    const LMethod *FindMethod(LClass *c, const std::string &name, const std::string &desc, bool iface)
    {
        // An interface method reference searches the interface, then its superinterfaces, then
        // Object's methods.
        if (iface) {
            for (LMethod &m : c->methods)
                if (m.m->name == name && m.m->descriptor == desc)
                    return &m;
            if (const LMethod *m = FindInInterfaces(c, name, desc))
                return m;
            return FindMethod(classes_.at("java/lang/Object").get(), name, desc, false);
        }
        // A class reference searches the whole superclass chain before any interface, then the
        // interfaces of each class in the chain.
        for (LClass *k = c; k; k = k->super)
            for (LMethod &m : k->methods)
                if (m.m->name == name && m.m->descriptor == desc)
                    return &m;
        for (LClass *k = c; k; k = k->super)
            if (const LMethod *m = FindInInterfaces(k, name, desc))
                return m;
        return nullptr;
    }

    enum class Target { None, Class, Array, Field, Method, String, Constant };
    // What one pool entry resolves to. ptr is an LClass, LField or LMethod according to kind, and
    // index points into arrays_ or strings_.
    struct PoolRef {
        Target kind = Target::None;
        const void *ptr = nullptr;
        uint32_t index = 0; // array descriptor or string number
    };

    // One record per distinct array type name, shared by all classes. "[[I" gives code 10, two
    // levels and no element class. "[Ldemo/Item;" gives code 100 with demo/Item, which LoadClosure
    // already loaded.
    uint32_t ArrayDescriptor(const std::string &name, const std::string &user)
    {
        auto it = arrayIndex_.find(name);
        if (it != arrayIndex_.end())
            return it->second;
        std::string element;
        const uint16_t code = ElementCode(name, element);
        // Code 0 means the element is long or double, or the name is malformed.
        if (code == 0) {
            const std::string wide = WideType(name);
            if (!wide.empty())
                Fail("Unsupported data type: " + wide + " in " + user);
            throw EBadClassFile("Bad class file " + user);
        }
        const size_t dims = name.find_first_not_of('[');
        if (dims > 255)
            throw EBadClassFile("Bad class file " + user);
        arrays_.push_back({code, code == 100 ? classes_.at(element).get() : nullptr, 0, uint16_t(dims)});
        return arrayIndex_[name] = uint32_t(arrays_.size() - 1);
    }

    // Strings are merged by their UTF-8 text. Each new one gets the next key from nextKey_, and
    // keys listed in kReservedKeys and keys from 0xFE00 up are never handed out.
    uint32_t StringEntry(const std::string &utf8, const std::string &user)
    {
        auto it = stringIndex_.find(utf8);
        if (it != stringIndex_.end())
            return it->second;
        if (utf8.size() > 16383)
            Fail("String constant of " + std::to_string(utf8.size()) + " bytes is over 16383 in " + user);
        // A key landing on a reserved value is raised until it is free. Reaching 0xFE00 ends the
        // link.
        while (nextKey_ >= 0xFE00 || std::find(std::begin(kReservedKeys), std::end(kReservedKeys), nextKey_) != std::end(kReservedKeys)) {
            if (nextKey_ >= 0xFE00)
                Fail("More string constants than the VM's keys can number");
            ++nextKey_;
        }
        strings_.push_back({utf8, uint16_t(nextKey_++), 0});
        return stringIndex_[utf8] = uint32_t(strings_.size() - 1);
    }

    void ResolvePools()
    {
        // The helper may be missing; that is an error only if an array clone() is actually
        // resolved.
        const LMethod *cloneHelper = FindMethod(classes_.at("java/lang/Object").get(), "cloneArray",
                                                "(Ljava/lang/Object;)Ljava/lang/Object;", false);
        for (LClass *c : order_) {
            const ClassFile &cf = c->cf;
            // Indexed by pool index. Entries not resolved here stay Target::None and are written
            // as 0.
            std::vector<PoolRef> &pool = pools_[c];
            pool.resize(cf.cp.size());
            for (size_t k = 1; k < cf.cp.size(); ++k) {
                const CpEntry &e = cf.cp[k];
                PoolRef &ref = pool[k];
                switch (e.tag) {
                case CP_Class: {
                    const std::string &name = cf.ClassName(uint16_t(k));
                    if (!name.empty() && name[0] == '[') {
                        ref = {Target::Array, nullptr, ArrayDescriptor(name, cf.name)};
                    } else {
                        ref = {Target::Class, classes_.at(name).get(), 0};
                    }
                    break;
                }
                case CP_Fieldref: {
                    const std::string &owner = cf.ClassName(e.a);
                    const CpEntry &nt = cf.Entry(e.b, CP_NameAndType);
                    const std::string &name = cf.Utf8(nt.a), &desc = cf.Utf8(nt.b);
                    const std::string wide = WideType(desc);
                    if (!wide.empty())
                        Fail("Unsupported data type: " + wide + " in " + owner + "." + name);
                    // A field reference on an array type finds nothing and fails as not found.
                    const LField *f = owner[0] == '[' ? nullptr : FindField(classes_.at(owner).get(), name, desc);
                    if (!f)
                        Fail("Field not found: " + owner + "." + name + " " + desc + " (used by " + cf.name + ")");
                    ref = {Target::Field, f, 0};
                    break;
                }
                case CP_Methodref:
                case CP_InterfaceMethodref: {
                    const std::string &owner = cf.ClassName(e.a);
                    const CpEntry &nt = cf.Entry(e.b, CP_NameAndType);
                    const std::string &name = cf.Utf8(nt.a), &desc = cf.Utf8(nt.b);
                    const std::string wide = WideType(desc);
                    if (!wide.empty())
                        Fail("Unsupported data type: " + wide + " in " + owner + "." + name + desc);
                    const LMethod *m = nullptr;
                    if (owner[0] == '[') {
                        // An array method reference that ScanCode did not record as a clone() call
                        // stays unresolved.
                        if (!arrayClones_.count({c, uint16_t(k)}))
                            break; // never called
                        m = cloneHelper;
                        if (!m)
                            Fail("Method not found: java/lang/Object.cloneArray(Ljava/lang/Object;)Ljava/lang/Object;");
                    } else {
                        m = FindMethod(classes_.at(owner).get(), name, desc, e.tag == CP_InterfaceMethodref);
                    }
                    if (!m)
                        Fail("Method not found: " + owner + "." + name + desc + " (used by " + cf.name + ")");
                    ref = {Target::Method, m, 0};
                    break;
                }
                case CP_String:
                    // Texts are converted to standard UTF-8 before merging, so equal strings from
                    // different classes share one record.
                    ref = {Target::String, nullptr, StringEntry(ModifiedUtf8ToUtf8(cf.Utf8(e.a)), cf.name)};
                    break;
                case CP_Integer:
                case CP_Float:
                    ref = {Target::Constant, nullptr, 0};
                    break;
                default: break;
                }
            }
        }
        // More than 3011 strings only gives a warning; the link goes on.
        if (strings_.size() > 3011)
            result_.warnings.push_back(std::to_string(strings_.size())
                                       + " distinct strings are more than the VM's default string table holds (3011)");
        const LMethod *mainMethod = nullptr;
        // main must be static with descriptor ([Ljava/lang/String;)V; the last match wins.
        for (const LMethod &m : main_->methods)
            if (m.m->name == "main" && m.m->descriptor == "([Ljava/lang/String;)V" && (m.m->flags & ACC_STATIC))
                mainMethod = &m;
        if (!mainMethod)
            Fail(JavaClassName(main_->cf.name) + " has no method public static void main(String[] args)");
        mainMethod_ = mainMethod;
        LClass *string = classes_.at("java/lang/String").get();
        // String's instance fields value, count and offset must exist. Their record offsets go
        // into the header at 96, 100 and 104 in this order.
        for (const char *field : {"value", "count", "offset"}) {
            const LField *f = nullptr;
            for (const LField &x : string->fields)
                if (x.m->name == field && !(x.m->flags & ACC_STATIC))
                    f = &x;
            if (!f)
                Fail(std::string("String field not found: java/lang/String.") + field);
            stringFields_.push_back(f);
        }
        for (const std::string &e : BuiltinExceptionClasses()) {
            LClass *c = classes_.at(e).get();
            // A (String)V constructor always takes ctorOneRef, so checking that slot shows whether
            // one exists.
            if (c->ctorOneRef < 0 || c->methods[size_t(c->ctorOneRef)].m->descriptor != "(Ljava/lang/String;)V")
                Fail("Constructor not found: " + e + ".<init>(Ljava/lang/String;)V");
        }
    }

    // ------------------------------------------------------------ layout
    static uint32_t MethodSize(const Member &m)
    {
        // A 16-byte header, then code padded to 4 bytes, a 4-byte handler count and 8 bytes per
        // handler. Ten code bytes with one handler give 16 + 12 + 4 + 8 = 40 bytes, and a method
        // without code takes 16.
        if (!m.hasCode)
            return 16;
        return 16 + Align4(uint32_t(m.code.size())) + 4 + 8 * uint32_t(m.exceptions.size());
    }

    void Layout()
    {
        // The class table holds 4 bytes per class from image::ClassTable. The exception table
        // follows, with its count and 4 bytes per built-in class.
        uint32_t at = image::ClassTable + 4 * uint32_t(order_.size());
        exceptionTable_ = at;
        at += 4 + 4 * image::BuiltinExceptionCount;
        for (LClass *c : order_) {
            at = Align4(at);
            c->offset = at;
            // A 36-byte class header plus 4 bytes for every pool slot, slot 0 included. A pool of
            // size 20 takes 116 bytes.
            at += 36 + 4 * uint32_t(c->cf.cp.size());
            c->methodTable = at;
            // 8 bytes per entry: the two constructor slots, then the table methods, then the
            // defaults. Three table methods and no defaults take 40 bytes.
            at += 8 * (2 + uint32_t(c->tableMethods.size() + c->defaultMethods.size()));
            if (!c->flatInterfaces.empty()) {
                c->interfaceList = at;
                at += 4 + 4 * uint32_t(c->flatInterfaces.size());
            }
            for (LField &f : c->fields) {
                f.offset = at;
                at += 4;
            }
            for (size_t k = 1; k < c->cf.cp.size(); ++k) {
                const uint8_t tag = c->cf.cp[k].tag;
                // Each int or float constant gets its own 8-byte record; PoolValue points to it.
                if (tag == CP_Integer || tag == CP_Float) {
                    c->constants[uint16_t(k)] = at;
                    at += 8;
                }
            }
            for (LMethod &m : c->methods) {
                m.offset = at;
                m.size = MethodSize(*m.m);
                at += m.size;
            }
            c->size = at - c->offset;
        }
        for (ArrayType &a : arrays_) {
            a.offset = at;
            at += 8;
        }
        for (StringConst &s : strings_) {
            s.offset = at;
            // A 6-byte header plus the text, with the next string aligned to 4. Five bytes at
            // 0x100 end at 0x10B, so the next string starts at 0x10C.
            at = Align4(at + 6 + uint32_t(s.text.size()));
        }
        if (at > image::MaxImageSize)
            Fail("Image of " + std::to_string(at) + " bytes is over " + std::to_string(image::MaxImageSize) + " bytes");
        imageSize_ = at;
    }

    // ------------------------------------------------------------ writing
    uint32_t PoolValue(const LClass &c, size_t k) const
    {
        // Turns a resolved pool entry into the image offset of its target; unresolved entries give
        // 0.
        const PoolRef &ref = pools_.at(&c)[k];
        switch (ref.kind) {
        case Target::Class: return static_cast<const LClass *>(ref.ptr)->offset;
        case Target::Array: return arrays_[ref.index].offset;
        case Target::Field: return static_cast<const LField *>(ref.ptr)->offset;
        case Target::Method: return static_cast<const LMethod *>(ref.ptr)->offset;
        case Target::String: return strings_[ref.index].offset;
        case Target::Constant: return c.constants.at(uint16_t(k));
        case Target::None: break;
        }
        return 0;
    }

    // Copies the code and turns multi-byte operands from big-endian into little-endian. WalkCode
    // decodes m.code rather than the copy, so swapping does not disturb decoding. The handler
    // table follows the padded code.
    void WriteCode(Writer &w, const LClass &c, const LMethod &lm, uint32_t at)
    {
        const Member &m = *lm.m;
        std::vector<uint8_t> code = m.code;
        auto swap2 = [&](uint32_t p) { std::swap(code[p], code[p + 1]); };
        auto swap4 = [&](uint32_t p) {
            std::swap(code[p], code[p + 3]);
            std::swap(code[p + 1], code[p + 2]);
        };
        WalkCode(c, m, [&](uint32_t pc, uint8_t opc, uint32_t operand) {
            switch (op::ShapeOf(opc)) {
            case op::U2:
            case op::Invoke4:
            case op::Multi: swap2(pc + 1); break;
            case op::U4: swap4(pc + 1); break;
            case op::Wide:
                // Only wide iinc gets past ScanCode, so both its index and its constant are
                // swapped.
                swap2(pc + 2);
                swap2(pc + 4);
                break;
            case op::Table: {
                const uint32_t base = Align4(pc + 1);
                // default, low and high, then one word per case, `operand` of them.
                for (uint32_t i = 0; i < 3 + operand; ++i)
                    swap4(base + 4 * i);
                break;
            }
            case op::Lookup: {
                const uint32_t base = Align4(pc + 1);
                // default and npairs, then two words per pair.
                for (uint32_t i = 0; i < 2 + 2 * operand; ++i)
                    swap4(base + 4 * i);
                break;
            }
            default: break;
            }
            // The VM then calls the pool entry directly, which ResolvePools bound to the static
            // Object.cloneArray.
            if (opc == op::INVOKEVIRTUAL && arrayClones_.count({&c, uint16_t(operand)}))
                code[pc] = op::INVOKESTATIC;
        });
        w.Bytes(at, code.data(), code.size());
        const uint32_t table = at + Align4(uint32_t(code.size()));
        w.U32(table, uint32_t(m.exceptions.size()));
        for (size_t i = 0; i < m.exceptions.size(); ++i) {
            const ExceptionEntry &e = m.exceptions[i];
            const uint32_t p = table + 4 + 8 * uint32_t(i);
            w.U16(p, e.start);
            w.U16(p + 2, e.end);
            w.U16(p + 4, e.handler);
            // 0xFFFF marks a catch-all handler in place of pool index 0.
            w.U16(p + 6, e.catchType ? e.catchType : 0xFFFF);
        }
    }

    void Write()
    {
        std::vector<uint8_t> &img = result_.image;
        img.assign(imageSize_, 0);
        Writer w(img);
        w.U32(0, image::Magic);
        w.U32(4, image::FormatVersion);
        // Offset 12 holds the byte count from offset 20 to the end, the same range the checksum
        // covers.
        w.U32(8, 20);
        w.U32(12, imageSize_ - 20);
        // At most 12 bytes of the app id; the rest stay zero.
        for (size_t i = 0; i < 12 && i < options_.appId.size(); ++i)
            w.U8(20 + uint32_t(i), uint8_t(options_.appId[i]));
        w.U32(64, staticBytes_);
        w.U32(68, exceptionTable_);
        w.U32(72, mainMethod_->offset);
        w.U32(76, classes_.at("java/lang/Thread")->offset);
        w.U32(80, classes_.at("java/lang/Object")->offset);
        w.U32(84, classes_.at("java/lang/Cloneable")->offset);
        w.U32(88, classes_.at("java/io/Serializable")->offset);
        w.U32(92, classes_.at("java/lang/String")->offset);
        for (int i = 0; i < 3; ++i)
            w.U32(96 + 4 * i, stringFields_[size_t(i)]->offset);
        w.U32(108, uint32_t(order_.size()));
        w.U16(112, frameNeed_);
        for (size_t i = 0; i < order_.size(); ++i)
            w.U32(image::ClassTable + 4 * uint32_t(i), order_[i]->offset);
        w.U32(exceptionTable_, image::BuiltinExceptionCount);
        for (int i = 0; i < image::BuiltinExceptionCount; ++i)
            w.U32(exceptionTable_ + 4 + 4 * i, classes_.at(BuiltinExceptionClasses()[size_t(i)])->offset);

        std::ostringstream map;
        map << "Image of " << imageSize_ << " bytes, " << order_.size() << " classes, main method at "
            << Hex8(mainMethod_->offset) << "\n";
        for (LClass *c : order_) {
            const uint32_t r = c->offset;
            // 0x0200 marks an interface and 0x2000 a class from the own bin folder.
            w.U16(r, (c->IsInterface() ? 0x0200 : 0) | (c->own ? 0x2000 : 0));
            w.U16(r + 2, uint32_t(c->number));
            w.U32(r + 4, c->instanceSlots * 4);
            w.U32(r + 8, c->interfaceList);
            w.U32(r + 12, c->super ? c->super->offset : 0);
            // The offset of an instance run()V goes to +16 and <clinit> to +20; both stay 0 when
            // absent.
            for (const LMethod &m : c->methods) {
                if (m.m->name == "run" && m.m->descriptor == "()V" && !(m.m->flags & ACC_STATIC))
                    w.U32(r + 16, m.offset);
                if (m.m->name == "<clinit>")
                    w.U32(r + 20, m.offset);
            }
            w.U16(r + 24, 2 + uint32_t(c->tableMethods.size() + c->defaultMethods.size()));
            w.U32(r + 28, c->methodTable);
            // Pool slot k goes to r + 36 + 4k; slot 0 stays zero.
            for (size_t k = 1; k < c->cf.cp.size(); ++k)
                w.U32(r + 36 + 4 * uint32_t(k), PoolValue(*c, k));
            // Method table: the two constructors the VM calls, then the rest.
            auto entry = [&](uint32_t i, const LMethod *m) {
                if (!m)
                    return;
                w.U16(c->methodTable + 8 * i, m->selector);
                w.U32(c->methodTable + 8 * i + 4, m->offset);
            };
            entry(0, c->ctorNoArg >= 0 ? &c->methods[size_t(c->ctorNoArg)] : nullptr);
            entry(1, c->ctorOneRef >= 0 ? &c->methods[size_t(c->ctorOneRef)] : nullptr);
            for (size_t i = 0; i < c->tableMethods.size(); ++i)
                entry(2 + uint32_t(i), &c->methods[size_t(c->tableMethods[i])]);
            for (size_t i = 0; i < c->defaultMethods.size(); ++i)
                entry(2 + uint32_t(c->tableMethods.size() + i), c->defaultMethods[i]);
            if (c->interfaceList) {
                w.U32(c->interfaceList, uint32_t(c->flatInterfaces.size()));
                for (size_t i = 0; i < c->flatInterfaces.size(); ++i)
                    w.U32(c->interfaceList + 4 + 4 * uint32_t(i), c->flatInterfaces[i]->offset);
            }
            for (const LField &f : c->fields)
                w.U16(f.offset, f.slot & 0x0FFF);
            for (const auto &[k, at] : c->constants) {
                // 0x4000 marks an int record and 0x8000 a float, with the raw 32-bit value at +4.
                w.U16(at, c->cf.cp[k].tag == CP_Integer ? 0x4000 : 0x8000);
                w.U32(at + 4, c->cf.cp[k].value);
            }
            map << "Class  " << Hex8(c->offset) << " " << c->cf.name << " (" << c->size << " bytes)\n";
            for (const LMethod &m : c->methods) {
                const Member &mm = *m.m;
                // Keeps the static, synchronized, native and abstract bits, and adds 0x4000 when
                // the return type is not void.
                uint16_t flags = mm.flags & (ACC_STATIC | ACC_SYNCHRONIZED | ACC_NATIVE | ACC_ABSTRACT);
                if (mm.descriptor.back() != 'V')
                    flags |= 0x4000;
                w.U32(m.offset, c->offset);
                w.U16(m.offset + 4, flags);
                // The local-variable area in bytes, at 4 per slot.
                w.U16(m.offset + 6, uint32_t(mm.maxLocals) * 4);
                w.U16(m.offset + 8, m.selector);
                w.U8(m.offset + 10, uint8_t(ArgumentWords(mm.descriptor)));
                // A native method stores 0xF000 + row in place of the code length, so row 5 gives
                // 0xF005.
                if (m.nativeRow >= 0)
                    w.U16(m.offset + 12, 0xF000 + uint32_t(m.nativeRow));
                else if (mm.hasCode) {
                    w.U16(m.offset + 12, Align4(uint32_t(mm.code.size())));
                    WriteCode(w, *c, m, m.offset + 16);
                }
                map << "Method " << Hex8(m.offset) << " " << c->cf.name << "." << mm.name << mm.descriptor << "\n";
            }
        }
        for (const ArrayType &a : arrays_) {
            // The flag word's low byte holds the type's level count.
            w.U16(a.offset, 0x8000 | a.dims);
            w.U16(a.offset + 2, a.code);
            w.U32(a.offset + 4, a.element ? a.element->offset : 0);
        }
        for (const StringConst &s : strings_) {
            // Strings are at most 16383 bytes long, so the length fits under the 0xC000 mark. The
            // key goes at +4 and the text at +6.
            w.U16(s.offset, 0xC000 | uint32_t(s.text.size()));
            w.U16(s.offset + 4, s.key);
            w.Bytes(s.offset + 6, s.text.data(), s.text.size());
            std::string shown;
            for (char ch : s.text)
                shown += (ch == '\n' ? std::string("\\n") : ch == '\r' ? std::string("\\r") : std::string(1, ch));
            map << "String " << Hex8(s.offset) << " key " << s.key << " \"" << shown << "\"\n";
        }
        // XOR of every byte from offset 20 on. It is stored at 16 only after all other bytes are
        // final.
        uint8_t x = 0;
        for (uint32_t i = 20; i < imageSize_; ++i)
            x ^= img[i];
        w.U8(16, x);
        result_.map = map.str();
        WriteDebug();
        if (!options_.quiet)
            result_.messages.push_back("Linked " + std::to_string(order_.size()) + " classes into " + std::to_string(imageSize_)
                                       + " bytes");
    }

    // Builds one debug text per class, with the main class placed first.
    void WriteDebug()
    {
        // The debugger takes the archive's first entry for the main class.
        std::vector<LClass *> entries{main_};
        for (LClass *c : order_)
            if (c != main_)
                entries.push_back(c);
        for (LClass *c : entries) {
            std::ostringstream t;
            uint32_t minPc = 0, maxPc = 0;
            bool any = false, debugInfo = !c->methods.empty();
            for (const LMethod &m : c->methods) {
                if (!m.m->hasCode)
                    continue;
                // start is the first code byte in the image, and end is the last one, inclusive.
                const uint32_t start = m.offset + 16, end = start + uint32_t(m.m->code.size()) - 1;
                minPc = any ? std::min(minPc, start) : start;
                maxPc = any ? std::max(maxPc, end) : end;
                any = true;
                // javac writes no local table for a method without local
                // slots (a static initializer, a static method without
                // arguments or locals), even when compiled with -g.
                debugInfo = debugInfo && m.m->hasLineTable && (m.m->hasLocalTable || m.m->maxLocals == 0);
            }
            if (!any) {
                // A class with no code reports its record offset as both bounds and claims no
                // debug info.
                minPc = maxPc = c->offset;
                debugInfo = false;
            }
            std::tm tm{};
            const time_t when = time_t(c->mtime);
            localtime_r(&when, &tm);
            // LastModified is day:month:year:hour:minute:second in local time, with the month
            // written as struct tm holds it, counted from 0.
            t << "{Main}\n"
              << "Source=" << c->cf.source << "\n"
              << "StartOffs=" << c->offset << "\n"
              << "ClassLen=" << c->size << "\n"
              << "MinPC=" << minPc << "\n"
              << "MaxPC=" << maxPc << "\n"
              << "HasDebugInfo=" << (debugInfo ? 1 : 0) << "\n"
              << "Super=" << c->cf.superName << "\n"
              << "TargetByteOrder=LSB\n"
              << "LastModified=" << tm.tm_mday << ":" << tm.tm_mon << ":" << (tm.tm_year + 1900) << ":" << tm.tm_hour << ":"
              << tm.tm_min << ":" << tm.tm_sec << "\n";
            t << "{Fields}\n";
            for (const LField &f : c->fields)
                t << f.m->name << "." << f.m->descriptor << "=" << f.slot << " " << f.m->flags << "\n";
            t << "{Methods}\n";
            for (const LMethod &m : c->methods) {
                const Member &mm = *m.m;
                t << mm.name << "." << mm.descriptor << "=" << ((mm.flags & ACC_STATIC) ? 1 : 0) << " " << (m.offset + 16) << " "
                  << mm.code.size() << " " << mm.maxLocals << " " << mm.maxStack << " " << ArgumentWords(mm.descriptor) << " "
                  << m.offset << " " << m.size << "\n";
            }
            for (const LMethod &m : c->methods) {
                const Member &mm = *m.m;
                if (!mm.hasCode)
                    continue;
                t << "{" << mm.name << "." << mm.descriptor << "_LocalVar}\n";
                for (const LocalVarEntry &v : mm.locals)
                    t << v.name << "." << v.descriptor << "=" << v.slot << " " << v.start << " " << v.length << "\n";
                t << "{" << mm.name << "." << mm.descriptor << "_LineNo}\n";
                for (const LineEntry &l : mm.lines)
                    t << l.pc << "=" << l.line << "\n";
            }
            result_.debug.push_back({c->cf.name, t.str()});
        }
    }

    struct ValueOfCall {
        const LClass *caller;
        const Member *method;
        uint32_t pc;
        std::string owner, desc;
    };
    std::vector<ValueOfCall> valueOfCalls_;
    struct ArrayType {
        uint16_t code;
        LClass *element;
        uint32_t offset;
        uint16_t dims; // levels of the array type, 1..255
    };
    struct StringConst {
        std::string text;
        uint16_t key;
        uint32_t offset;
    };

    // Held by reference, so the options must outlive the Linker; Link's parameter does.
    const LinkOptions &options_;
    ClassPath path_;
    std::map<std::string, int> natives_;
    // Keyed by internal name, so Order and LoadClosure visit classes by name. unique_ptr keeps
    // each LClass at a fixed address for the raw pointers held elsewhere.
    std::map<std::string, std::unique_ptr<LClass>> classes_;
    std::deque<LClass *> pending_;
    std::vector<LClass *> order_;
    LClass *main_ = nullptr;
    const LMethod *mainMethod_ = nullptr;
    std::vector<const LField *> stringFields_;
    // (class, pool index) pairs of array clone() calls, filled by ScanCode and read by
    // ResolvePools and WriteCode.
    std::set<std::pair<const LClass *, uint16_t>> arrayClones_;
    std::map<const LClass *, std::vector<PoolRef>> pools_;
    std::vector<ArrayType> arrays_;
    std::map<std::string, uint32_t> arrayIndex_;
    std::vector<StringConst> strings_;
    std::map<std::string, uint32_t> stringIndex_;
    // Starts at 1, so 0 is never a string key.
    uint32_t nextKey_ = 1;
    uint32_t frameNeed_ = 0;
    uint32_t staticBytes_ = 0;
    uint32_t exceptionTable_ = 0;
    uint32_t imageSize_ = 0;
    LinkResult result_;
};

} // namespace

LinkResult Link(const LinkOptions &options)
{
    // Link errors leave as ELinkError and damaged class files as EBadClassFile.
    Linker linker(options);
    return linker.Run();
}

} // namespace vylalink
