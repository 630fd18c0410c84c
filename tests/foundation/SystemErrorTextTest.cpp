/*
 * Tests the Win32-style error texts. GetSystemErrorTextTable looks codes up in a fixed table only.
 * GetSystemErrorText falls back to the C library's strerror for codes that map to an errno.
 * GetLastErrorText turns the current errno into a Win32 code and then into a text, and
 * Win32ErrorFromErrno and ErrnoFromWin32Error convert between the two code sets.
 */
#include "foundation/SystemErrorText.h"
#include "tests/support/TestEnvironment.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(SystemErrorText, TableHoldsTheCommonCodesAsSingleLines)
{
    struct Case {
        uint32_t code;
        const char *text;
    } cases[] = {
        {0, "The operation completed successfully."},
        {2, "The system cannot find the file specified."},
        {3, "The system cannot find the path specified."},
        {5, "Access is denied."},
        {87, "The parameter is incorrect."},
        {487, "Attempt to access invalid address."},
        {1167, "The device is not connected."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GetSystemErrorTextTable(c.code), c.text) << c.code;
        EXPECT_EQ(GetSystemErrorText(c.code), c.text) << c.code;
    }
    // The listed ranges: every code in them has a text, none outside.
    const uint32_t ranges[][2] = {{0, 34},    {36, 36},   {38, 39},   {50, 72},   {80, 80},   {82, 89},
                                  {100, 114}, {117, 162}, {164, 164}, {167, 167}, {170, 170}, {173, 174},
                                  {180, 180}, {182, 183}, {186, 203}, {205, 210}, {212, 212}, {214, 218},
                                  {220, 226}, {229, 234}, {240, 240}, {254, 255}, {258, 259}, {266, 267},
                                  {275, 278}, {282, 282}, {288, 288}, {298, 309}, {317, 318}, {350, 353},
                                  {400, 403}, {487, 487}, {1167, 1167}};
    int held = 0;
    // Codes 0 to 1299 are scanned, and no text may hold a CR or LF.
    for (uint32_t code = 0; code < 1300; ++code) {
        bool listed = false;
        for (const auto &r : ranges)
            listed = listed || (code >= r[0] && code <= r[1]);
        QString text = GetSystemErrorTextTable(code);
        EXPECT_EQ(!text.isEmpty(), listed) << code;
        EXPECT_FALSE(text.contains(u'\n') || text.contains(u'\r')) << code;
        held += text.isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(held, 219);
    // The text for code 34 keeps its %1 and %2 inserts unfilled.
    QString inserts = GetSystemErrorText(34);
    EXPECT_TRUE(inserts.contains("%1") && inserts.contains("%2"));
}

TEST(SystemErrorText, OtherCodesAskTheCLibrary)
{
    // 1223, 1117 and 10061 are not in the table but map to ECANCELED, EIO and ECONNREFUSED, so
    // their text comes from strerror. 99999 and 1224 map to nothing and give an empty text.
    EXPECT_EQ(GetSystemErrorText(1223), QString::fromLocal8Bit(std::strerror(ECANCELED)));
    EXPECT_EQ(GetSystemErrorText(1117), QString::fromLocal8Bit(std::strerror(EIO)));
    EXPECT_EQ(GetSystemErrorText(10061), QString::fromLocal8Bit(std::strerror(ECONNREFUSED)));
    EXPECT_TRUE(GetSystemErrorText(99999).isEmpty());
    EXPECT_TRUE(GetSystemErrorText(1224).isEmpty());
    // The table alone has no fallback.
    EXPECT_TRUE(GetSystemErrorTextTable(1223).isEmpty());
}

TEST(SystemErrorText, LastErrorOfTheCLibrary)
{
    QString dir = vylatest::MakeScratchDir("errors");
    // Opening a missing file sets errno to ENOENT, which maps to code 2 and its table text.
    int fd = ::open((dir + "/missing.txt").toLocal8Bit().constData(), O_RDONLY);
    ASSERT_LT(fd, 0);
    EXPECT_EQ(GetLastErrorText(), "The system cannot find the file specified.");

    struct Case {
        int err;
        const char *text;
    } cases[] = {
        {EACCES, "Access is denied."},
        {ENOTDIR, "The system cannot find the path specified."},
        {EEXIST, "Cannot create a file when that file already exists."},
        {ENOSPC, "There is not enough space on the disk."},
        {EINVAL, "The parameter is incorrect."},
        {EBUSY, "The requested resource is in use."},
    };
    for (const Case &c : cases) {
        // Each errno value is set directly, mapped to a Win32 code and then read from the table.
        errno = c.err;
        EXPECT_EQ(GetLastErrorText(), c.text) << c.err;
    }
    // No Win32 code stands for it: the C library's own text.
    errno = EDOM;
    EXPECT_EQ(GetLastErrorText(), QString::fromLocal8Bit(std::strerror(EDOM)));
    EXPECT_EQ(Win32ErrorFromErrno(ENOENT), 2);
    // An errno with no mapping gives -1.
    EXPECT_EQ(Win32ErrorFromErrno(EDOM), -1);
    EXPECT_EQ(ErrnoFromWin32Error(2), ENOENT);
}
