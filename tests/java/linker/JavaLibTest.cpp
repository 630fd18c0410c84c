// The class library as the build puts it beside the program.
#include "LinkerFixture.h"

#include "java/linker/ClassFile.h"

#include <zip.h>

#include <set>

using namespace linktest;

TEST(JavaLib, EveryNativeHasOneRowAndNoRowTwice)
{
    const QString lib = LibFolder();
    ASSERT_TRUE(QFile::exists(lib + "java.jar"));
    ASSERT_TRUE(QFile::exists(lib + "Java.ini"));
    QFile list(lib + "NativeList.txt");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    std::map<std::string, int> rows;
    std::set<int> numbers;
    int expected = 0;
    for (const QByteArray &raw : list.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        ASSERT_EQ(fields.size(), 2) << line.constData();
        const int row = fields[0].toInt();
        // Rows must run 0, 1, 2 … in file order with no gap, so a native that is removed keeps its
        // number as a "reserved" row.
        EXPECT_EQ(row, expected++) << "rows stay in their places";
        EXPECT_TRUE(numbers.insert(row).second);
        // Reserved rows take a number but no name; any other name may appear only once.
        if (fields[1] != "reserved") {
            EXPECT_TRUE(rows.emplace(fields[1].toStdString(), row).second) << line.constData();
        }
    }
    // After the loop, expected holds the number of rows read.
    EXPECT_EQ(expected, 407);
    // The rows of the VM's own library functions.
    EXPECT_EQ(rows["java/lang/System.arraycopy(Ljava/lang/Object;ILjava/lang/Object;II)V"], 0);
    EXPECT_EQ(rows["java/io/PrintStream.write0(Ljava/lang/String;)V"], 75);
    EXPECT_EQ(rows["java/lang/Float.floatToRawIntBits(F)I"], 26);

    // Every native of the boot classes and of the device API has its row.
    int natives = 0;
    for (const char *file : {"java.jar", "vyla.jar"}) {
        int err = 0;
        zip_t *jar = zip_open((lib + file).toUtf8().constData(), ZIP_RDONLY, &err);
        ASSERT_NE(jar, nullptr) << file;
        const zip_int64_t count = zip_get_num_entries(jar, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const std::string name = zip_get_name(jar, zip_uint64_t(i), 0);
            if (name.size() < 6 || name.compare(name.size() - 6, 6, ".class") != 0)
                continue;
            zip_stat_t st;
            zip_stat_index(jar, zip_uint64_t(i), 0, &st);
            std::vector<uint8_t> bytes(size_t(st.size));
            zip_file_t *f = zip_fopen_index(jar, zip_uint64_t(i), 0);
            zip_fread(f, bytes.data(), st.size);
            zip_fclose(f);
            const vylalink::ClassFile cls = vylalink::ParseClassFile(bytes.data(), bytes.size(), name);
            for (const vylalink::Member &m : cls.methods) {
                // 0x0100 is the class-file access flag for native methods.
                if (m.flags & 0x0100) {
                    ++natives;
                    EXPECT_TRUE(rows.count(cls.name + "." + m.name + m.descriptor)) << cls.name << "." << m.name << m.descriptor;
                }
                // Applies to every method, native or not: in descriptor syntax 'J' names long and
                // 'D' names double.
                EXPECT_EQ(m.descriptor.find_first_of("JD"), std::string::npos) << cls.name << "." << m.name << m.descriptor;
            }
        }
        zip_close(jar);
    }
    // Each native was already required to have a row, so equal counts also mean no named row is
    // left without a native.
    EXPECT_EQ(natives, int(rows.size()));
    // The sources for the debugger lie beside the library.
    EXPECT_TRUE(QFile::exists(lib + "../Sources/java/lang/String.java"));
}
