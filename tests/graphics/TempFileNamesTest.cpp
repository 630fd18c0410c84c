// Temporary graphic files: the name table, the next free number, exclusive
// creation and the narrowed rule for what may be deleted.
#include "graphics/import/TempFileNames.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <numeric>

namespace {

// Creates or truncates a one-byte file. An ASSERT failure inside this void helper returns from the
// helper only, not from the calling test.
void Touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// A name counts as temporary only with a lowercase "vtg_" prefix, exactly five digits and a ".bmp"
// extension in any case. It is judged on the last part of the path, after a "/" or "\" separator.
// Four or six digits, letters, a sign or a space among the digits, and another extension are all
// refused.
TEST(TempFileNames, NameTable)
{
    struct Case {
        const char *path;
        bool temporary;
        int number;
    } cases[] = {
        {"vtg_00042.bmp", true, 42},
        {"/tmp/graphs/vtg_00042.BMP", true, 42},
        {"C:\\Temp\\vtg_99998.bmp", true, 99998},
        {"VTG_00042.bmp", false, 0},
        {"vtg_0042.bmp", false, 0},
        {"vtg_000042.bmp", false, 0},
        {"vtg_12a45.bmp", false, 0},
        {"vtg_+0042.bmp", false, 0},
        {"vtg_ 0042.bmp", false, 0},
        {"vtg_00042.png", false, 0},
        {"vtg_00042.bmp/x.png", false, 0},
    };
    for (const Case &c : cases) {
        // Starts at -1 and is checked only for accepted names.
        int n = -1;
        EXPECT_EQ(ParseTempFileName(QString::fromUtf8(c.path), n), c.temporary) << c.path;
        EXPECT_EQ(IsTempFileName(QString::fromUtf8(c.path)), c.temporary) << c.path;
        if (c.temporary) {
            EXPECT_EQ(n, c.number) << c.path;
        }
    }
}

// The result is one past the highest used number, while that is below 99998. When 99998 is used,
// the lowest free number is taken instead. When all 99999 numbers are used, the result is -1. For
// example, "0-4 and 7" gives 8, not 5, and "only 99998" gives 0.
TEST(TempFileNames, NextFreeNumber)
{
    std::vector<int> upTo9(10);
    std::iota(upTo9.begin(), upTo9.end(), 0);
    std::vector<int> gapAt10 = upTo9;
    // gapAt10 holds every number from 0 to 99998 except 10.
    for (int n = 11; n <= 99998; ++n)
        gapAt10.push_back(n);
    std::vector<int> all(99999);
    std::iota(all.begin(), all.end(), 0);
    struct Case {
        const char *name;
        std::vector<int> used;
        int next;
    } cases[] = {
        {"none", {}, 0},
        {"0-4 and 7", {0, 1, 2, 3, 4, 7}, 8},
        {"0-9 and 11-99998", gapAt10, 10},
        {"only 99998", {99998}, 0},
        {"every number", all, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NextTempFileNumber(c.used), c.next) << c.name;
}

// Creation picks the next free number and writes the picture as a file. Deletion works only for a
// regular file with a temporary name that lies directly in the folder.
TEST(TempFileNames, ExclusiveCreationAndSafeDeletion)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("temp"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Numbers 0 and 3 exist, so creation takes 3 + 1 = 4 rather than the gap at 1.
    Touch(folder + QStringLiteral("/vtg_00000.bmp"));
    Touch(folder + QStringLiteral("/vtg_00003.bmp"));

    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    QString error;
    // Returns the new path; on failure `error` carries the reason.
    const QString made = CreateTempFile(folder, picture, error);
    EXPECT_EQ(made, folder + QStringLiteral("/vtg_00004.bmp")) << error.toStdString();
    QImageReader reader(made);
    const QImage back = reader.read();
    ASSERT_EQ(back.size(), picture.size());
    // The pixels are checked by reading the file back, using one pixel of the filled colour.
    EXPECT_EQ(back.pixel(3, 2), picture.pixel(3, 2));

    // Only a regular file with a temporary name directly in the folder.
    const QString outside = root.filePath(QStringLiteral("vtg_00012.bmp"));
    Touch(outside);
    const QString link = folder + QStringLiteral("/vtg_00001.bmp");
    // A link inside the folder with a temporary name, pointing to a file outside it.
    ASSERT_TRUE(QFile::link(outside, link));
    const QString ordinary = folder + QStringLiteral("/photo.bmp");
    Touch(ordinary);
    // A path that leaves the folder through ".." and comes back into it still counts as inside.
    const QString viaDots = folder + QStringLiteral("/../temp/vtg_00003.bmp");
    EXPECT_FALSE(IsTemporaryFileIn(outside, folder));
    EXPECT_FALSE(DeleteTemporaryFileIn(outside, folder));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_FALSE(IsTemporaryFileIn(link, folder));
    EXPECT_FALSE(DeleteTemporaryFileIn(link, folder));
    // The refused delete left the link itself in place.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(DeleteTemporaryFileIn(ordinary, folder));
    EXPECT_TRUE(IsTemporaryFileIn(viaDots, folder));
    EXPECT_TRUE(DeleteTemporaryFileIn(made, folder));
    EXPECT_FALSE(QFile::exists(made));
    // After deletion the same path no longer counts, so the rule needs the file to exist.
    EXPECT_FALSE(IsTemporaryFileIn(made, folder)); // gone

    // A folder that cannot be written: no name, a reason, no partial file.
    EXPECT_TRUE(CreateTempFile(root.filePath(QStringLiteral("missing")), picture, error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
