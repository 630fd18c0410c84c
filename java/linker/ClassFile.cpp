/*
 * Parses a Java class file from a byte buffer into a ClassFile. A bounds-checked big-endian Reader
 * walks the constant pool, the class header, the fields, the methods and the class attributes in
 * file order. Any short read, out-of-range index or wrongly tagged reference throws EBadClassFile.
 * Pool references are checked in a second pass after the whole pool is read, because an entry may
 * point forward. ReadCode unpacks each method's Code attribute into code bytes, exception ranges,
 * line entries and local-variable entries, and skips other attributes by their length.
 * ModifiedUtf8ToUtf8 turns stored pool text into standard UTF-8.
 */
#include "java/linker/ClassFile.h"

namespace vylalink {

namespace {

// Cursor over a byte buffer that reads big-endian integers. Every read calls Need first, so pos_
// never moves past size_.
class Reader {
public:
    Reader(const uint8_t *data, size_t size, const std::string &what) : data_(data), size_(size), what_(what) {}
    void Need(size_t n) const
    {
        // Written as n > size_ - pos_ rather than pos_ + n > size_ so that a huge n cannot wrap
        // around. Because pos_ never exceeds size_, the subtraction cannot underflow.
        if (n > size_ - pos_)
            Fail();
    }
    [[noreturn]] void Fail() const { throw EBadClassFile("Bad class file " + what_); }
    uint8_t U1()
    {
        Need(1);
        return data_[pos_++];
    }
    uint16_t U2()
    {
        Need(2);
        // Big-endian: the bytes 0x12 0x34 give 0x1234.
        const uint16_t v = uint16_t(data_[pos_] << 8 | data_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    uint32_t U4()
    {
        Need(4);
        const uint32_t v = uint32_t(data_[pos_]) << 24 | uint32_t(data_[pos_ + 1]) << 16 | uint32_t(data_[pos_ + 2]) << 8 | data_[pos_ + 3];
        pos_ += 4;
        return v;
    }
    // Returns a pointer into the caller's buffer rather than a copy, so it stays valid only while
    // that buffer lives.
    const uint8_t *Bytes(size_t n)
    {
        Need(n);
        const uint8_t *p = data_ + pos_;
        pos_ += n;
        return p;
    }
    size_t Pos() const { return pos_; }
    bool AtEnd() const { return pos_ == size_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
    // Held by reference, so the string given to the constructor must outlive the Reader; it is
    // used only to build the error text.
    const std::string &what_;
};

// Reads the body of one Code attribute of `length` bytes into m; the reader must stand just after
// the attribute's length field. Only LineNumberTable and LocalVariableTable sub-attributes are
// kept, and every other sub-attribute is skipped by its length.
void ReadCode(Reader &r, const ClassFile &cls, Member &m, uint32_t length)
{
    // The end of the attribute, checked at the close of the function so the parsed parts must fill
    // exactly `length` bytes.
    const size_t end = r.Pos() + length;
    m.hasCode = true;
    m.maxStack = r.U2();
    m.maxLocals = r.U2();
    const uint32_t codeLength = r.U4();
    // Code must be 1 to 65535 bytes long; anything else rejects the file.
    if (codeLength == 0 || codeLength > 65535)
        r.Fail();
    const uint8_t *code = r.Bytes(codeLength);
    m.code.assign(code, code + codeLength);
    const uint16_t excCount = r.U2();
    for (int i = 0; i < excCount; ++i) {
        // Braced initialisation evaluates its elements left to right, so the four U2 reads fill
        // start, end, handler and catchType in file order.
        ExceptionEntry e{r.U2(), r.U2(), r.U2(), r.U2()};
        // With codeLength 10, the entry start 0, end 10, handler 9 passes. An end of 11, a start
        // equal to the end, or a handler of 10 fails.
        if (e.start >= codeLength || e.end > codeLength || e.start >= e.end || e.handler >= codeLength)
            r.Fail();
        // A catchType of 0 catches any exception and has no pool entry to check.
        if (e.catchType)
            cls.Entry(e.catchType, CP_Class);
        m.exceptions.push_back(e);
    }
    const uint16_t attrCount = r.U2();
    for (int i = 0; i < attrCount; ++i) {
        const std::string &name = cls.Utf8(r.U2());
        const uint32_t len = r.U4();
        // Checking len first rejects an attribute that claims more bytes than remain, before any
        // of its contents are parsed.
        r.Need(len);
        const size_t attrEnd = r.Pos() + len;
        if (name == "LineNumberTable") {
            m.hasLineTable = true;
            const uint16_t n = r.U2();
            for (int k = 0; k < n; ++k)
                m.lines.push_back({r.U2(), r.U2()});
        } else if (name == "LocalVariableTable") {
            m.hasLocalTable = true;
            const uint16_t n = r.U2();
            for (int k = 0; k < n; ++k) {
                LocalVarEntry v;
                v.start = r.U2();
                v.length = r.U2();
                v.name = cls.Utf8(r.U2());
                v.descriptor = cls.Utf8(r.U2());
                v.slot = r.U2();
                m.locals.push_back(std::move(v));
            }
        }
        // A known table that read past its declared length fails. If it read less, the rest is
        // skipped on the next line, and an unknown attribute is skipped whole.
        if (r.Pos() > attrEnd)
            r.Fail();
        r.Bytes(attrEnd - r.Pos());
    }
    if (r.Pos() != end)
        r.Fail();
}

} // namespace

// Returns pool entry `index` only if it exists and has the expected tag. Index 0 and the unused
// slot after a long or double keep tag 0, so they never match.
const CpEntry &ClassFile::Entry(uint16_t index, uint8_t tag) const
{
    if (index == 0 || index >= cp.size() || cp[index].tag != tag)
        throw EBadClassFile("Bad class file " + (name.empty() ? std::string("(unnamed)") : name));
    return cp[index];
}

const std::string &ClassFile::Utf8(uint16_t index) const { return Entry(index, CP_Utf8).text; }

// The `a` field of a Class entry holds the index of the Utf8 entry with the internal name, such as
// java/lang/Object.
const std::string &ClassFile::ClassName(uint16_t index) const { return Utf8(Entry(index, CP_Class).a); }

int ClassFile::LineOf(const Member &method, uint32_t pc)
{
    int line = 0;
    uint32_t best = 0;
    bool found = false;
    for (const LineEntry &e : method.lines) {
        if (e.pc <= pc && (!found || e.pc >= best)) {
            best = e.pc;
            line = e.line;
            found = true;
        }
    }
    return line;
}

// The whole buffer must be used: bytes left after the last class attribute are rejected, just as
// missing ones are.
ClassFile ParseClassFile(const uint8_t *data, size_t size, const std::string &what)
{
    Reader r(data, size, what);
    ClassFile cls;
    if (r.U4() != 0xCAFEBABE)
        r.Fail();
    // Minor and major version, read and ignored.
    r.U2();
    r.U2();
    const uint16_t cpCount = r.U2();
    // The count is one more than the number of entries, so 0 is malformed and 1 means an empty
    // pool.
    if (cpCount == 0)
        r.Fail();
    // Slot 0 keeps tag 0 so that Entry rejects index 0.
    cls.cp.resize(cpCount);
    for (uint16_t i = 1; i < cpCount; ++i) {
        CpEntry &e = cls.cp[i];
        e.tag = r.U1();
        switch (e.tag) {
        case CP_Utf8: {
            const uint16_t len = r.U2();
            const uint8_t *p = r.Bytes(len);
            e.text.assign(reinterpret_cast<const char *>(p), len);
            break;
        }
        case CP_Integer:
        case CP_Float:
            e.value = r.U4();
            break;
        case CP_Long:
        case CP_Double:
            r.U4();
            r.U4();
            // A long or double takes two pool slots. Its value is skipped, its second slot keeps
            // tag 0, and that slot must still lie within the count.
            if (++i >= cpCount)
                r.Fail();
            break;
        case CP_Class:
        case CP_String:
        case CP_MethodType:
        case CP_Module:
        case CP_Package:
            e.a = r.U2();
            break;
        case CP_Fieldref:
        case CP_Methodref:
        case CP_InterfaceMethodref:
        case CP_NameAndType:
        case CP_Dynamic:
        case CP_InvokeDynamic:
            e.a = r.U2();
            e.b = r.U2();
            break;
        case CP_MethodHandle:
            // For a method handle, `a` is the one-byte reference kind and `b` is the referenced
            // entry.
            e.a = r.U1();
            e.b = r.U2();
            break;
        default:
            // For an unknown tag the size of the entry is unknown, so parsing cannot go on.
            r.Fail();
        }
    }
    // Every reference inside the pool must name an entry of the right kind.
    for (uint16_t i = 1; i < cpCount; ++i) {
        const CpEntry &e = cls.cp[i];
        switch (e.tag) {
        case CP_Class:
        case CP_String:
        case CP_MethodType:
            cls.Entry(e.a, CP_Utf8);
            break;
        case CP_Fieldref:
        case CP_Methodref:
        case CP_InterfaceMethodref:
            cls.Entry(e.a, CP_Class);
            cls.Entry(e.b, CP_NameAndType);
            break;
        case CP_NameAndType:
            cls.Entry(e.a, CP_Utf8);
            cls.Entry(e.b, CP_Utf8);
            break;
        // References held by other tags (method handles, dynamic entries, modules, packages) are
        // not checked here.
        default:
            break;
        }
    }
    cls.flags = r.U2();
    // this_class must be a valid Class entry. A superIndex of 0 leaves superName empty.
    cls.name = cls.ClassName(r.U2());
    const uint16_t superIndex = r.U2();
    if (superIndex)
        cls.superName = cls.ClassName(superIndex);
    const uint16_t ifCount = r.U2();
    for (int i = 0; i < ifCount; ++i)
        cls.interfaces.push_back(cls.ClassName(r.U2()));
    // Fields and methods share one layout. Pass 0 fills fields and pass 1 fills methods, and Code
    // is unpacked only in the method pass.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<Member> &members = pass == 0 ? cls.fields : cls.methods;
        const uint16_t count = r.U2();
        for (int i = 0; i < count; ++i) {
            Member m;
            m.flags = r.U2();
            m.name = cls.Utf8(r.U2());
            m.descriptor = cls.Utf8(r.U2());
            const uint16_t attrs = r.U2();
            for (int k = 0; k < attrs; ++k) {
                const std::string &attr = cls.Utf8(r.U2());
                const uint32_t len = r.U4();
                r.Need(len);
                if (pass == 1 && attr == "Code") {
                    // A second Code attribute on the same method rejects the file.
                    if (m.hasCode)
                        r.Fail();
                    ReadCode(r, cls, m, len);
                } else {
                    r.Bytes(len);
                }
            }
            members.push_back(std::move(m));
        }
    }
    const uint16_t attrs = r.U2();
    for (int k = 0; k < attrs; ++k) {
        const std::string &attr = cls.Utf8(r.U2());
        const uint32_t len = r.U4();
        r.Need(len);
        // Only a two-byte SourceFile attribute is read. A SourceFile of any other length is
        // skipped like an unknown attribute.
        if (attr == "SourceFile" && len == 2)
            cls.source = cls.Utf8(r.U2());
        else
            r.Bytes(len);
    }
    if (!r.AtEnd())
        r.Fail();
    return cls;
}

// Decodes the one-, two- and three-byte forms into 16-bit units. The two-byte form of zero (C0 80)
// becomes a single 0x00 byte in the output. A lead byte of any other shape, or a sequence cut off
// at the end, yields U+FFFD and advances one byte.
std::string ModifiedUtf8ToUtf8(const std::string &in)
{
    // Decode to code units (UTF-16 as the class file means them), then encode
    // the code points, joining surrogate pairs.
    std::vector<uint32_t> units;
    for (size_t i = 0; i < in.size();) {
        const uint8_t c = uint8_t(in[i]);
        if (c < 0x80) {
            units.push_back(c);
            ++i;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < in.size()) {
            units.push_back(uint32_t(c & 0x1F) << 6 | (uint8_t(in[i + 1]) & 0x3F));
            i += 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < in.size()) {
            units.push_back(uint32_t(c & 0x0F) << 12 | uint32_t(uint8_t(in[i + 1]) & 0x3F) << 6 | (uint8_t(in[i + 2]) & 0x3F));
            i += 3;
        } else {
            units.push_back(0xFFFD);
            ++i;
        }
    }
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t cp = units[i];
        // A high surrogate followed directly by a low one becomes one code point. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is written as four bytes. An unpaired
        // surrogate is encoded on its own in three bytes.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | cp >> 6);
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | cp >> 12);
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | cp >> 18);
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

} // namespace vylalink
