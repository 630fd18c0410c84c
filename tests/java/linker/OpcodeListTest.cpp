// The one opcode list (names, operand shapes, switch layouts) walked over
// the code of a linked image and held against what javap disassembles from
// the same class file: every instruction must start where javap's does and
// carry javap's mnemonic, so a wrong shape or name in the list shows here
// before the linker turns the wrong bytes round or the verifier measures a
// wrong length.
#include "ImageReader.h"
#include "LinkerFixture.h"

#include "protocol/java_image/JavaOpcodes.h"

#include <set>

using namespace linktest;
namespace op = jimage::op;

namespace {

struct Instruction {
    uint32_t pc;
    std::string mnemonic;
};

// javap's instructions per "Class.nameDescriptor", as the linker's map names methods.
std::map<std::string, std::vector<Instruction>> JavapCode(const QString &classFile, const QString &className)
{
    QProcess javap;
    javap.start("javap", {"-c", "-s", "-p", classFile});
    javap.waitForFinished(120000);
    const QStringList lines = QString::fromUtf8(javap.readAllStandardOutput()).split('\n');
    std::map<std::string, std::vector<Instruction>> out;
    QString name, current;
    bool inSwitch = false;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (inSwitch) {
            inSwitch = line != "}";
            continue;
        }
        if (raw.startsWith("  ") && !raw.startsWith("   ") && line.endsWith(';')) {
            const QString head = line.left(line.indexOf('('));
            name = line == "static {};" ? QString("<clinit>") : !line.contains('(') ? QString() : head.section(' ', -1);
            if (name == className)
                name = "<init>";
            current.clear();
        } else if (line.startsWith("descriptor: ") && !name.isEmpty()) {
            current = className + "." + name + line.mid(12);
        } else if (!current.isEmpty() && !line.isEmpty() && line[0].isDigit() && line.contains(": ")) {
            const QString mnemonic = line.section(": ", 1).section(' ', 0, 0);
            out[current.toStdString()].push_back({line.section(':', 0, 0).toUInt(), mnemonic.toStdString()});
            inSwitch = line.contains('{');
        }
    }
    return out;
}

uint32_t Le32(const uint8_t *p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// An instruction's bytes in the image's code, measured by the shared list
// alone; the switches' words are little-endian there and aligned as in the
// class file.
uint32_t LengthAt(const uint8_t *code, uint32_t pc)
{
    const uint8_t opcode = code[pc];
    const uint32_t aligned = (pc + 4) & ~3u;
    switch (op::ShapeOf(opcode)) {
    case op::Table: {
        const int32_t low = int32_t(Le32(code + aligned + op::TableSwitch::Low));
        const int32_t high = int32_t(Le32(code + aligned + op::TableSwitch::High));
        return aligned - pc + op::TableSwitch::Jumps + op::TableSwitch::JumpSize * uint32_t(high - low + 1);
    }
    case op::Lookup: {
        const uint32_t pairs = Le32(code + aligned + op::LookupSwitch::PairCount) & op::LookupSwitch::PairCountMask;
        return aligned - pc + op::LookupSwitch::Pairs + op::LookupSwitch::PairSize * pairs;
    }
    case op::Wide: return code[pc + 1] == op::IINC ? op::WideIincLength : op::WideLength;
    default: return op::ShapeLength(op::ShapeOf(opcode));
    }
}

// Methods that make javac use the opcodes of every shape the VM runs: both
// switches, wide iinc, invokeinterface, multianewarray, monitors, casts,
// float compares and conversions, field and array access of every kind.
const char *kOps = R"(
public class Ops {
    interface Area { int area(); }
    static class Square implements Area {
        int side = 3;
        public int area() { return side * side; }
    }
    static int count;
    float scale = 1.5f;

    static int dense(int v) {
        switch (v) { case 1: return 10; case 2: return 20; case 3: return 30; case 4: return 40; case 5: return 50; default: return -1; }
    }
    static int sparse(int v) {
        switch (v) {
        case -70000: return 1; case 3: return 2; case 1000: return 3; case 65536: return 4;
        case 123456: return 5; case 7: return 6; case 99999: return 7; default: return 0;
        }
    }
    static int wideStep(int v) {
        int i = v;
        i += 1000;
        i -= 40000;
        for (int k = 0; k < 3; k++) i++;
        return i;
    }
    static int shapes(Object o) {
        Area a = new Square();
        int s = a.area();
        int[][] grid = new int[3][4];
        grid[1][2] = s;
        Object[][] objects = new Object[2][];
        objects[0] = new String[] {"x"};
        if (o instanceof Area) s += ((Area) o).area();
        synchronized (objects) { count += grid[1][2] + objects.length; }
        return s;
    }
    int numbers(int a, int b) {
        byte[] bytes = new byte[4];
        char[] chars = new char[4];
        short[] shorts = new short[4];
        boolean[] flags = new boolean[4];
        float[] floats = new float[4];
        bytes[0] = (byte) a;
        chars[1] = (char) b;
        shorts[2] = (short) (a ^ b);
        flags[3] = a < b;
        floats[0] = a * scale;
        float f = floats[0] / 2.0f - b;
        int r = (int) f + (a << 3) + (b >>> 1) + (a >> 2) + (a % 7) + (-b) + (a & b | a ^ 0x12345);
        if (f > 2.0f) r++;
        if (f < 1.0f) r--;
        if (bytes[0] != chars[1] && shorts[2] >= 0 && flags[3]) r += 100;
        return r + bytes.length;
    }
    static String text(Object o) {
        if (o == null) return "none";
        try {
            throw new IllegalStateException("t");
        } catch (RuntimeException e) {
            return e.getMessage();
        }
    }
    public static void main(String[] args) {
        count = dense(args.length) + sparse(args.length) + wideStep(count) + shapes(args) + new Ops().numbers(3, 4);
        System.out.println(text(args));
    }
}
)";

TEST(OpcodeList, WalksTheLinkedCodeAsJavapDisassemblesIt)
{
    JavaApp app;
    ASSERT_TRUE(app.Compile({{"Ops.java", kOps}})) << app.javacOutput.toStdString();
    const LinkOutcome out = app.Link("Ops");
    ASSERT_EQ(out.exitCode, 0) << out.output;
    const imagetest::Image image(out.image);
    const auto map = imagetest::ReadMap(out.map);

    std::map<std::string, std::vector<Instruction>> methods;
    for (const QString &name : {QString("Ops"), QString("Ops$Square")}) {
        auto code = JavapCode(app.Folder() + "bin/" + name + ".class", name);
        methods.insert(code.begin(), code.end());
    }
    ASSERT_GE(methods.size(), 10u);

    std::set<op::Shape> shapesSeen;
    for (const auto &[method, instructions] : methods) {
        SCOPED_TRACE(method);
        ASSERT_TRUE(map.count(method));
        ASSERT_FALSE(instructions.empty());
        const uint8_t *code = image.Code(map.at(method));
        // The code's length rounded up to 4, where the exception table starts.
        const uint32_t end = image.NativeOrTable(map.at(method));
        uint32_t pc = 0;
        for (size_t i = 0; i < instructions.size(); ++i) {
            const Instruction &expected = instructions[i];
            ASSERT_EQ(pc, expected.pc) << "after " << (i ? instructions[i - 1].mnemonic : std::string("the start"));
            const uint8_t opcode = code[pc];
            // javap names a wide instruction by what it widens.
            const std::string name = opcode == op::WIDE ? std::string(op::Name(code[pc + 1])) + "_w" : op::Name(opcode);
            EXPECT_EQ(name, expected.mnemonic) << "at " << pc;
            EXPECT_FALSE(op::IsUnsupported(opcode)) << expected.mnemonic;
            shapesSeen.insert(op::ShapeOf(opcode));
            const uint32_t length = LengthAt(code, pc);
            ASSERT_GT(length, 0u) << expected.mnemonic;
            // The verifier's fixed lengths are the same list's.
            if (op::ShapeOf(opcode) != op::Table && op::ShapeOf(opcode) != op::Lookup) {
                EXPECT_EQ(op::FixedLength(opcode), length) << expected.mnemonic;
            }
            pc += length;
        }
        EXPECT_LE(pc, end);
        EXPECT_GT(pc + 4, end);
    }
    // Every shape the VM runs came by; a program that lost one would test less.
    for (op::Shape shape : {op::None, op::U1, op::U2, op::Iinc, op::Invoke4, op::Multi, op::Wide, op::Table, op::Lookup})
        EXPECT_TRUE(shapesSeen.count(shape)) << int(shape);
}

} // namespace
