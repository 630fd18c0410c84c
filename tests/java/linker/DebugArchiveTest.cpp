// The debugger's archive: read with libzip and compared with what javap
// reads from the same class files.
#include "ImageReader.h"
#include "LinkerFixture.h"

#include "java/linker/ClassFile.h"

#include <zip.h>

#include <set>

using namespace linktest;

namespace {

using Sections = std::map<std::string, std::vector<std::string>>;

// Splits one archive entry into sections: a line "{X}" opens section "X" and every other line
// joins the open section, so "{Main}" then "Source=Dbg.java" gives {"Main": ["Source=Dbg.java"]}.
// Lines before the first header land under the empty name. If the archive cannot be opened or the
// entry is absent, the result is empty, and the callers' count checks turn that into a failure.
Sections ReadEntry(const std::string &archive, const std::string &name)
{
    Sections out;
    int err = 0;
    zip_t *zip = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    if (!zip)
        return out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip, name.c_str(), 0, &st) == 0) {
        std::string text(size_t(st.size), '\0');
        zip_file_t *f = zip_fopen(zip, name.c_str(), 0);
        zip_fread(f, text.data(), st.size);
        zip_fclose(f);
        std::istringstream in(text);
        std::string line, section;
        while (std::getline(in, line)) {
            // "{}" has size 2, fails the size test and is kept as an ordinary line rather than
            // opening an unnamed section.
            if (line.size() > 2 && line.front() == '{' && line.back() == '}') {
                section = line.substr(1, line.size() - 2);
                // Touching the key records the header even when no lines follow, so an empty table
                // still counts as present.
                out[section];
            } else {
                out[section].push_back(line);
            }
        }
    }
    zip_close(zip);
    return out;
}

// javap's line and local tables per "name.descriptor", in the archive's notation.
Sections JavapTables(const QString &classFile, const QString &className)
{
    QProcess javap;
    javap.start("javap", {"-l", "-s", "-p", classFile});
    javap.waitForFinished(120000);
    const QStringList lines = QString::fromUtf8(javap.readAllStandardOutput()).split('\n');
    Sections out;
    QString name, current, table;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        // javap indents member headers by exactly two spaces and ends them in ';'. Deeper lines
        // belong to the member's attributes.
        if (raw.startsWith("  ") && !raw.startsWith("   ") && line.endsWith(';')) {
            const QString head = line.left(line.indexOf('('));
            // A field has no '('; a constructor carries its class's name.
            name = line == "static {};" ? QString("<clinit>") : !line.contains('(') ? QString() : head.section(' ', -1);
            // For "public Dbg();" the head is "public Dbg", whose last word equals the class name
            // and becomes "<init>"; "static int twice(int);" gives "twice". Fields get an empty
            // name, so their descriptor lines are skipped.
            if (name == className)
                name = "<init>";
        } else if (line.startsWith("descriptor: ") && !name.isEmpty()) {
            // mid(12) drops the twelve characters of "descriptor: ", giving for example
            // "twice.(I)I". Both tables are created empty here, so a method javac gave no table
            // must still appear in the archive, and be empty there.
            current = name + "." + line.mid(12);
            out[(current + "_LineNo").toStdString()];
            out[(current + "_LocalVar").toStdString()];
        } else if (line == "LineNumberTable:" || line == "LocalVariableTable:") {
            table = line;
        } else if (line.startsWith("line ") && table == "LineNumberTable:") {
            const QStringList parts = line.mid(5).split(':');
            out[(current + "_LineNo").toStdString()].push_back((parts[1].trimmed() + "=" + parts[0].trimmed()).toStdString());
        } else if (table == "LocalVariableTable:" && !line.isEmpty() && line[0].isDigit()) {
            // javap lists Start, Length, Slot, Name and Signature, so the row "0 4 0 v I" becomes
            // "v.I=0 0 4": name and type, then slot, start and length.
            const QStringList f = line.split(' ', Qt::SkipEmptyParts);
            out[(current + "_LocalVar").toStdString()].push_back(
                (f[3] + "." + f[4] + "=" + f[2] + " " + f[0] + " " + f[1]).toStdString());
        }
    }
    return out;
}

TEST(DebugArchive, LinesAndLocalsEqualJavapOnTheSameClasses)
{
    JavaApp app;
    ASSERT_TRUE(app.Compile({{"Dbg.java", "public class Dbg {\n"
                                          "  static int total;\n"
                                          "  int count;\n"
                                          "  static int twice(int v) {\n"
                                          "    int r = v * 2;\n"
                                          "    return r;\n"
                                          "  }\n"
                                          "  public static void main(String[] args) {\n"
                                          "    for (int i = 0; i < 3; i++) {\n"
                                          "      total += twice(i);\n"
                                          "    }\n"
                                          "    String s = \"t\" + total;\n"
                                          "    System.out.println(s);\n"
                                          "  }\n"
                                          "}\n"}}));
    const LinkOutcome out = app.Link("Dbg");
    ASSERT_EQ(out.exitCode, 0) << out.output;
    const std::string archive = app.Folder().toStdString() + "Dbg.debug";
    const Sections entry = ReadEntry(archive, "Dbg");
    ASSERT_TRUE(entry.count("Main"));
    const Sections javap = JavapTables(app.Folder() + "bin/Dbg.class", "Dbg");
    ASSERT_FALSE(javap.empty());
    // Every table javap knows must exist in the archive with the same entries. Multisets ignore
    // order but keep duplicates, and the archive may hold sections javap lacks.
    for (const auto &[section, lines] : javap) {
        SCOPED_TRACE(section);
        ASSERT_TRUE(entry.count(section));
        EXPECT_EQ(std::multiset<std::string>(entry.at(section).begin(), entry.at(section).end()),
                  std::multiset<std::string>(lines.begin(), lines.end()));
    }
    std::map<std::string, std::string> main;
    // Main's lines are "key=value"; the text before the first '=' is the key.
    for (const std::string &line : entry.at("Main"))
        main[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    EXPECT_EQ(main["Source"], "Dbg.java");
    EXPECT_EQ(main["HasDebugInfo"], "1");
    EXPECT_EQ(main["Super"], "java/lang/Object");
    EXPECT_EQ(main["TargetByteOrder"], "LSB");
    // Five colons in the LastModified value is the only check on the timestamp's shape.
    EXPECT_EQ(std::count(main["LastModified"].begin(), main["LastModified"].end(), ':'), 5);
    const uint32_t start = std::stoul(main["StartOffs"]), length = std::stoul(main["ClassLen"]);
    const uint32_t minPc = std::stoul(main["MinPC"]), maxPc = std::stoul(main["MaxPC"]);
    EXPECT_EQ(start, imagetest::ReadMap(out.map).at("Dbg"));
    // The code range MinPC..MaxPC must lie inside the class's own span, from StartOffs up to but
    // not including StartOffs + ClassLen.
    EXPECT_LE(start, minPc);
    EXPECT_LE(minPc, maxPc);
    EXPECT_LT(maxPc, start + length);
    // Fields: static slots are numbered across the image; flags are Java's.
    bool staticField = false;
    for (const std::string &line : entry.at("Fields"))
        staticField = staticField || (line.rfind("total.I=", 0) == 0 && line.substr(line.find(' ') + 1) == "8");
    EXPECT_TRUE(staticField);
    // Methods: the code start points at the code in the image.
    const imagetest::Image img(out.image);
    for (const std::string &line : entry.at("Methods")) {
        if (line.rfind("twice.(I)I=", 0) != 0)
            continue;
        std::istringstream values(line.substr(line.find('=') + 1));
        uint32_t isStatic, codeStart, codeLength, maxLocals, maxStack, argWords, recordStart, recordSize;
        // The eight space-separated values after '=' are read in the archive's order.
        values >> isStatic >> codeStart >> codeLength >> maxLocals >> maxStack >> argWords >> recordStart >> recordSize;
        EXPECT_EQ(isStatic, 1u);
        // The code start must sit 16 bytes past the method record, where Image::Code reads. The
        // record's first word must point back at Dbg's class record, whose address the map gave.
        EXPECT_EQ(codeStart, recordStart + 16);
        EXPECT_EQ(img.MethodClass(recordStart), start);
        EXPECT_EQ(img.Code(recordStart)[0], 0x1A); // iload_0
        // twice takes one int, so it has one argument word. The image stores locals in bytes, four
        // for each slot the archive counts.
        EXPECT_EQ(argWords, 1u);
        EXPECT_EQ(img.LocalsBytes(recordStart), maxLocals * 4);
    }
    // The library's classes are in the archive as well.
    EXPECT_TRUE(ReadEntry(archive, "java/lang/String").count("Main"));
}

} // namespace

// Whether a class counts as compiled with debug information: javac leaves
// the local table out of a method that has no local slots (a static
// initializer, a static method without arguments), which must not take
// the class's debug information away; "-g:none" does.
TEST(DebugArchive, HasDebugInfoFollowsTheCompileNotMethodsWithoutLocals)
{
    const QString source = "public class Dbg {\n"
                           "  static int[] table = {1, 2, 3};\n"
                           "  static void tick() { table[0]++; }\n"
                           "  public static void main(String[] args) {\n"
                           "    tick();\n"
                           "  }\n"
                           "}\n";
    // Each case adds javac options and names the expected HasDebugInfo value. The default compile
    // gives "1", while "-g:none" and "-g:lines" (a line table but no local tables) give "0".
    const struct {
        QStringList extra;
        const char *expected;
    } cases[] = {{{}, "1"}, {{"-g:none"}, "0"}, {{"-g:lines"}, "0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.extra.join(' ').toStdString());
        // A fresh app for each case, so each link sees only that case's class files.
        JavaApp app;
        ASSERT_TRUE(app.Compile({{"Dbg.java", source}}, c.extra));
        const LinkOutcome out = app.Link("Dbg");
        ASSERT_EQ(out.exitCode, 0) << out.output;
        const Sections entry = ReadEntry(app.Folder().toStdString() + "Dbg.debug", "Dbg");
        ASSERT_TRUE(entry.count("Main"));
        std::string has;
        // Keeps the text after "HasDebugInfo=", which is 13 characters long. An absent key leaves
        // the text empty and fails the check.
        for (const std::string &line : entry.at("Main"))
            if (line.rfind("HasDebugInfo=", 0) == 0)
                has = line.substr(13);
        EXPECT_EQ(has, c.expected);
    }
}
