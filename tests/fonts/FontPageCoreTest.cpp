// The font page's logic without widgets: list entry texts and pictures,
// record moves with the setup's roles, preview pages and hit tests, the
// editor's line, character pictures and bitmap files, source checks and
// the character readout.
#include "FontTestKit.h"

#include "fonts/font_page/core/CharEditing.h"
#include "fonts/font_page/core/CharReadout.h"
#include "fonts/font_page/core/FontEntryText.h"
#include "fonts/font_page/core/FontReorder.h"
#include "fonts/font_page/core/FontSources.h"
#include "fonts/font_page/core/PreviewPage.h"
#include "foundation/FileNames.h"
#include "project/SetupRecord.h"
#include "project/char_filters/CharFilterFields.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace fonttest;

namespace {

// A fixed English (United States) locale keeps digit grouping such as "1,234" and the byte-size
// text the same on every machine the tests run on.
const QLocale EnUs(QLocale::English, QLocale::UnitedStates);

// An 8 x 8 font whose characters carry a mark at their code's place, so
// that every character has ink (code 10 and 13 too).
unifont_t InkedFont(uint16_t first, uint16_t last, int width = 8, int height = 8, int bpp = 1, uint32_t extra = 0)
{
    // The true argument makes the font proportional, as the Descriptions test shows with its
    // "Proportional" and "Monospaced" cases.
    unifont_t f = MakeFont(first, last, width, height, bpp, true, extra);
    // One pixel of spacing each way is what the preview rectangles below count on: the third
    // character starts at 1 + 2 x (8 + 1) = 19.
    f.header.set_horz_spacing(1);
    f.header.set_vert_spacing(1);
    for (unichar_data_t &ch : f.chars) {
        // Each character is redrawn with its mark at column code % width, in every row except the
        // first and last, at the top level (1 << bpp) - 1; for example, code 10 in an 8-wide cell
        // is marked in column 2, rows 1..6.
        Pixels p(ch.width, height, bpp);
        for (int y = 1; y < height - 1; ++y)
            p.at(ch.code % ch.width, y) = (1 << bpp) - 1;
        // Pack keeps the character's own code, so the font's code order is unchanged.
        ch = Pack(p, ch.code);
    }
    return f;
}

// Three marked characters A..C under a given name let the move and remove tests follow each record
// by its name.
unifont_t Named(const char *name)
{
    unifont_t f = InkedFont(0x41, 0x43);
    f.header.set_font_name(name);
    return f;
}

QString NameOf(const unifont_t &f) { return QString::fromLatin1(f.header.font_name()); }

// The names keep the vector's order, so joining them gives strings such as "CAB" to compare
// against.
QStringList Names(const std::vector<unifont_t> &fonts)
{
    QStringList names;
    for (const unifont_t &f : fonts)
        names << NameOf(f);
    return names;
}

} // namespace

// ---------------------------------------------------------------- entries

TEST(FontEntryText, CaptionsNamesAndRoleColours)
{
    // A count of zero gives the bare caption; one takes "Entry", more take "Entries".
    EXPECT_EQ(FontListCaption(0), QStringLiteral("Font Items"));
    EXPECT_EQ(FontListCaption(1), QStringLiteral("Font Items (1 Entry)"));
    EXPECT_EQ(FontListCaption(2), QStringLiteral("Font Items (2 Entries)"));
    // An empty name becomes "(No Name)" only when the second argument is true; a name with an
    // ampersand comes back unchanged.
    EXPECT_EQ(FontCaptionText(QString(), true), QStringLiteral("(No Name)"));
    EXPECT_EQ(FontCaptionText(QString(), false), QString());
    EXPECT_EQ(FontCaptionText(QStringLiteral("A&B"), true), QStringLiteral("A&B"));

    setup_record_t setup;
    SetSystemFontIndex(setup, 0);
    SetStartupFontIndex(setup, 1);
    // Colours by role: system font blue, start-up font red, a font with no role black.
    EXPECT_EQ(FontRoleColour(0, setup), QColor(0, 0, 255));
    EXPECT_EQ(FontRoleColour(1, setup), QColor(255, 0, 0));
    EXPECT_EQ(FontRoleColour(2, setup), QColor(0, 0, 0));
    SetSystemFontIndex(setup, 1);
    // A font that holds both roles is drawn purple, and the font that lost its role turns black.
    EXPECT_EQ(FontRoleColour(1, setup), QColor(160, 0, 160));
    EXPECT_EQ(FontRoleColour(0, setup), QColor(0, 0, 0));
}

TEST(FontEntryText, Descriptions)
{
    // A font of an old project: no block, code page 0, proportional, symbol.
    unifont_t old = MakeFont(0x20, 0x21, 6, 9, 1, true, FONT_SYMBOL);
    // With no info block and code page 0, the first line begins with an empty part, so the text
    // starts with the comma.
    EXPECT_EQ(FontDescription(old, 3, 100, EnUs).split('\n').value(0), QStringLiteral(", Proportional + Symbol"));
    EXPECT_EQ(FontDescription(old, 3, 100, EnUs).split('\n').value(1), QStringLiteral("6 x 9, 1 bpp"));

    unifont_t mono = MakeFont(0x20, 0x21, 6, 9, 1);
    EXPECT_EQ(FontDescription(mono, 3, 100, EnUs).split('\n').value(0), QStringLiteral(", Monospaced"));

    // A Unicode font converted at 12 pt, bold, 2 bpp, mode 0.
    unifont_t uni = MakeFont(0x41, 0x42, 10, 14, 2, true, FONT_UNICODE_FILTERS | (65001u << 16));
    uni.info.set_valid(1);
    uni.info.set_point_size(12);
    uni.info.set_bold(1);
    uni.info.set_aa_mode(0);
    // A valid info block adds the point size and "bold" to the first line; anti-alias mode 0 at 2
    // bpp appears as "(AA1)".
    const QStringList lines = FontDescription(uni, 3, 100, EnUs).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("12 pt, bold, Unicode"));
    EXPECT_EQ(lines[1], QStringLiteral("10 x 14, 2 bpp (AA1)"));

    unifont_t cp = MakeFont(0x41, 0x42, 10, 14, 1, false, 1250u << 16);
    EXPECT_EQ(FontDescription(cp, 3, 100, EnUs).split('\n').value(0), QStringLiteral("CP1250"));

    // The third line gives the character count, with "char" for one and "chars" otherwise and
    // grouped by the locale (1000 gives "1,000"), then the byte size as FormatByteSize writes it.
    const struct {
        int count;
        const char *start;
    } counts[] = {{1, "1 char, "}, {999, "999 chars, "}, {1000, "1,000 chars, "}, {1234, "1,234 chars, "}};
    for (const auto &c : counts) {
        const unifont_t f = MakeFont(0x41, 0x42, 8, 8, 1);
        const QString line3 = FontDescription(f, c.count, 5000, EnUs).split('\n').value(2);
        EXPECT_EQ(line3, QString::fromLatin1(c.start) + FormatByteSize(5000, false, true, EnUs)) << c.count;
    }
}

TEST(FontEntryText, ItemPictureWidthAndCentredInk)
{
    TDraw draw;
    // Ink only in rows 2..3 of a 10-row cell: margins above and below equal.
    unifont_t f = MakeFont(0x41, 0x43, 5, 10, 1, true);
    f.header.set_horz_spacing(2);
    f.header.set_vert_spacing(1);
    for (unichar_data_t &ch : f.chars) {
        Pixels p(5, 10, 1);
        p.at(1, 2) = p.at(2, 3) = 1;
        ch = Pack(p, ch.code);
    }
    const auto picture = MakeItemPicture(draw, f, QStringLiteral("ABC"));
    ASSERT_TRUE(picture.has_value());
    // The column after the last character (1 + 3 x (5 + 2), cut at the
    // picture's right edge, 3 x 5 + 2 x 2 + 2), minus hs, plus 1.
    EXPECT_EQ(picture->width(), std::min(1 + 3 * 7, 21) - 2 + 1);
    // Ink rows 3..4 of the picture (one pixel in): height = 4 + 3 + 1.
    EXPECT_EQ(picture->height(), 8);
    // The scan finds the first and last rows holding any pixel other than opaque white; equal
    // margins above and below show that the ink is centred vertically.
    int top = -1, bottom = -1;
    for (int y = 0; y < picture->height(); ++y)
        for (int x = 0; x < picture->width(); ++x)
            if (picture->pixel(x, y) != 0xFFFFFFFF) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
    EXPECT_EQ(top, picture->height() - 1 - bottom);

    // No ink: one pixel higher than the initial height (10 + 1 + 2).
    unifont_t blank = MakeFont(0x41, 0x43, 5, 10, 1, true);
    blank.header.set_vert_spacing(1);
    const auto empty = MakeItemPicture(draw, blank, QStringLiteral("A"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->height(), 10 + 1 + 2 + 1);
    // The drawing surface is handed back as it was.
    EXPECT_EQ(draw.Image, nullptr);
    EXPECT_EQ(draw.BitsPerPixel, 1);
}

// ---------------------------------------------------------------- moves

TEST(FontReorder, RolesFollowTheirFonts)
{
    // Each case moves one record from one index to another and gives the role indexes before and
    // after; in the first, C moves from 2 to 0, so system index 2 (C) becomes 0 and start-up index
    // 0 (A) becomes 1.
    const struct {
        int from, to;
        uint32_t system, startup; // before
        const char *order;
        uint32_t systemAfter, startupAfter;
    } cases[] = {
        {2, 0, 2, 0, "CAB", 0, 1},           // C system, A start-up
        {0, 2, 0, 0, "BCA", 2, 2},           // both roles move with A
        {0, 3, 1, NO_FONT_ROLE, "BCA", 0, NO_FONT_ROLE}, // past the end appends
        {1, 2, 2, 1, "ACB", 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.order);
        std::vector<unifont_t> fonts{Named("A"), Named("B"), Named("C")};
        // The backup list must be reordered in the same way, which the names check below confirms.
        std::vector<unifont_t> backup = fonts;
        setup_record_t setup;
        SetSystemFontIndex(setup, c.system);
        SetStartupFontIndex(setup, c.startup);
        ASSERT_TRUE(MoveFontRecord(fonts, backup, setup, c.from, c.to));
        EXPECT_EQ(Names(fonts).join(QString()), QString::fromLatin1(c.order));
        EXPECT_EQ(Names(backup), Names(fonts));
        EXPECT_EQ(GetSystemFontIndex(setup), c.systemAfter);
        EXPECT_EQ(GetStartupFontIndex(setup), c.startupAfter);
    }
    std::vector<unifont_t> fonts{Named("A"), Named("B")};
    std::vector<unifont_t> backup = fonts;
    setup_record_t setup;
    // A move onto the same index, or from an index past the end, returns false and leaves the
    // order as it was.
    EXPECT_FALSE(MoveFontRecord(fonts, backup, setup, 1, 1));
    EXPECT_FALSE(MoveFontRecord(fonts, backup, setup, 2, 0));
    EXPECT_EQ(Names(fonts).join(QString()), QStringLiteral("AB"));
}

TEST(FontReorder, RemovingKeepsRolesOnTheSameFonts)
{
    std::vector<unifont_t> fonts{Named("A"), Named("B"), Named("C")};
    std::vector<unifont_t> backup = fonts;
    setup_record_t setup;
    SetSystemFontIndex(setup, 2);
    SetStartupFontIndex(setup, 0);
    // Removing A, which held the start-up role, clears that role; the system font C moves down
    // from index 2 to 1 and keeps its role.
    ASSERT_TRUE(RemoveFontRecord(fonts, backup, setup, 0));
    EXPECT_EQ(Names(fonts).join(QString()), QStringLiteral("BC"));
    EXPECT_EQ(Names(backup), Names(fonts));
    EXPECT_EQ(GetSystemFontIndex(setup), 1u);
    EXPECT_EQ(GetStartupFontIndex(setup), NO_FONT_ROLE);
    ASSERT_TRUE(RemoveFontRecord(fonts, backup, setup, 1));
    EXPECT_EQ(GetSystemFontIndex(setup), NO_FONT_ROLE);
    ASSERT_TRUE(RemoveFontRecord(fonts, backup, setup, 0));
    EXPECT_TRUE(fonts.empty());
    EXPECT_TRUE(backup.empty());
    // Removing from an empty list returns false.
    EXPECT_FALSE(RemoveFontRecord(fonts, backup, setup, 0));
}

// ---------------------------------------------------------------- preview

TEST(PreviewPage, PagesOfTheEngineMatchTheDrawing)
{
    std::vector<unifont_t> fonts{InkedFont(32, 331)}; // 300 characters
    std::vector<unifont_t> backup;
    TDraw draw;
    // The engine works on the font list, its backup and the drawing surface together.
    TFontConvert fc(fonts, backup, draw);
    QImage image(110, 100, QImage::Format_RGB32);
    // Width and height are reduced by 2 for the one-pixel border on each side that the rectangles
    // start inside.
    const auto pages = fc.GetCharRanges(0, image.width() - 2, image.height() - 2);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[1].from, pages[0].to); // pages share a character
    for (const TCharsFromTo &p : pages) {
        const TPreviewPage drawn = RenderPreviewPage(draw, fonts[0], image, p.from, p.to, 0, 0xFFFFFF, 0);
        // The codes 32..331 have no gaps, so each page draws exactly to - from + 1 characters and
        // ends on its last code.
        EXPECT_EQ(drawn.lastDrawn, p.to);
        EXPECT_EQ(drawn.rects.front().code, p.from);
        EXPECT_EQ(int(drawn.rects.size()), p.to - p.from + 1);
    }
    // A boundary code belongs to the earlier page.
    EXPECT_EQ(FindPageIndex(pages, pages[0].to), 0);
    EXPECT_EQ(FindPageIndex(pages, uint16_t(pages[0].to + 1)), 1);
    // A code below the font's first character lies on no page, so the result is -1.
    EXPECT_EQ(FindPageIndex(pages, 10), -1);
    EXPECT_EQ(draw.Image, nullptr);
}

TEST(PreviewPage, RectanglesHitTestsAndLiteralLineControls)
{
    unifont_t f = InkedFont(8, 14); // holds 10 and 13
    TDraw draw;
    QImage image(200, 40, QImage::Format_RGB32);
    // Start at code 8 with end code 0, which sets no end here, so all seven characters are drawn;
    // the sixth argument, 10, is the selected code, found at index 2.
    const TPreviewPage page = RenderPreviewPage(draw, f, image, 8, 0, 10, 0xFFFFFF, 0);
    ASSERT_EQ(page.rects.size(), 7u);
    EXPECT_EQ(page.selected, 2);
    // Characters 1 px in, 8 wide, 1 px spacing.
    EXPECT_EQ(page.rects[0], (TCharRect{1, 1, 9, 9, 8}));
    EXPECT_EQ(page.rects[2], (TCharRect{19, 1, 27, 9, 10}));
    // Codes 10 and 13 are drawn as glyphs: their marks are ink.
    for (uint16_t code : {uint16_t(10), uint16_t(13)}) {
        const TCharRect r = *FindCharRect(page.rects, code);
        // The mark sits at column code % 8 in row 3 of each cell and must be the foreground black,
        // so 10 and 13 are not handled as line breaks.
        EXPECT_EQ(image.pixel(r.left + code % 8, r.top + 3), 0xFF000000u) << code;
    }
    EXPECT_FALSE(CharRectAt(page.rects, -1, 5).has_value());
    EXPECT_FALSE(CharRectAt(page.rects, 9, 5).has_value()); // the spacing
    EXPECT_EQ(CharRectAt(page.rects, 19, 1)->code, 10);
    EXPECT_EQ(CharRectAt(page.rects, 26, 8)->code, 10);
    // Row 9 is the exclusive bottom edge, so it hits nothing, while row 8 is still inside.
    EXPECT_FALSE(CharRectAt(page.rects, 26, 9).has_value());

    // A symbol font: no spacing between characters or rows.
    unifont_t symbol = InkedFont(8, 14, 8, 8, 1, FONT_SYMBOL);
    QImage narrow(20, 40, QImage::Format_RGB32);
    // In a 20 px wide picture two 8-wide characters fit side by side (1..17), so the third goes to
    // the next row, directly below the first.
    const TPreviewPage packed = RenderPreviewPage(draw, symbol, narrow, 8, 0, 0, 0xFFFFFF, 0);
    ASSERT_GE(packed.rects.size(), 3u);
    EXPECT_EQ(packed.rects[1].left, packed.rects[0].right);
    EXPECT_EQ(packed.rects[2].top, packed.rects[0].bottom);

    // The first character is drawn even when wider than the page.
    unifont_t wide = InkedFont(65, 66, 30, 8);
    QImage small(10, 40, QImage::Format_RGB32);
    const TPreviewPage one = RenderPreviewPage(draw, wide, small, 65, 0, 0, 0xFFFFFF, 0);
    ASSERT_FALSE(one.rects.empty());
    EXPECT_EQ(one.rects[0].code, 65);

    // A start code the font lacks begins at the next existing character.
    unifont_t gaps = InkedFont(65, 70);
    gaps.chars.erase(gaps.chars.begin()); // no 65
    EXPECT_EQ(RenderPreviewPage(draw, gaps, image, 65, 0, 0, 0xFFFFFF, 0).rects.front().code, 66);
    // A start code of 0 draws nothing, although codes above it exist.
    EXPECT_TRUE(RenderPreviewPage(draw, gaps, image, 0, 0, 0, 0xFFFFFF, 0).rects.empty());
}

TEST(PreviewPage, EditorImageDrawsLineControlsLiterally)
{
    // The marks land in column 4 for code 10 and column 1 for code 13, in rows 1..5 of the 6 x 7
    // cell.
    unifont_t f = InkedFont(10, 13, 6, 7, 2);
    TDraw draw;
    for (uint16_t code : {uint16_t(10), uint16_t(13)}) {
        const QImage image = DrawCharImage(draw, f, code, 0xFFFFFF, 0);
        ASSERT_EQ(image.size(), QSize(6, 7));
        EXPECT_EQ(image.pixel(code % 6, 3), 0xFF000000u) << code;
    }
    // A code the font lacks gives a null image.
    EXPECT_TRUE(DrawCharImage(draw, f, 9, 0xFFFFFF, 0).isNull());
}

// ---------------------------------------------------------------- editor

TEST(CharEditing, BresenhamLines)
{
    const struct {
        QPoint a, b;
        std::vector<QPoint> expected;
    } cases[] = {
        {{3, 3}, {3, 3}, {{3, 3}}},
        {{0, 0}, {4, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}}, // flat
        {{0, 0}, {1, 4}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}}, // steep
        {{4, 1}, {0, 0}, {{4, 1}, {3, 1}, {2, 0}, {1, 0}, {0, 0}}},
        {{0, 0}, {5, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {{2, 0}, {2, 3}, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LinePoints(c.a, c.b), c.expected) << c.a.x() << "," << c.a.y() << " -> " << c.b.x() << "," << c.b.y();

    // Every octant: both ends, one step at a time, one pixel per major step.
    for (QPoint end : {QPoint(7, 3), QPoint(3, 7), QPoint(-3, 7), QPoint(-7, 3), QPoint(-7, -3), QPoint(-3, -7),
                       QPoint(3, -7), QPoint(7, -3)}) {
        const QPoint start(10, 10);
        const auto points = LinePoints(start, start + end);
        // A line has one point per step along its longer axis, plus the start point.
        ASSERT_EQ(points.size(), size_t(std::max(std::abs(end.x()), std::abs(end.y())) + 1));
        EXPECT_EQ(points.front(), start);
        EXPECT_EQ(points.back(), start + end);
        for (size_t i = 1; i < points.size(); ++i) {
            const QPoint d = points[i] - points[i - 1];
            EXPECT_LE(std::abs(d.x()), 1);
            EXPECT_LE(std::abs(d.y()), 1);
        }
    }
}

TEST(CharEditing, PicturesBecomeCellsOfTheFontsLevels)
{
    // A 3 x 2 white picture with black at (0,0) and mid grey at (1,0), turned into a 5 x 4 cell at
    // 2 bpp.
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(0, 0, qRgb(0, 0, 0));
    picture.setPixel(1, 0, qRgb(128, 128, 128));
    const QImage cell = PrepareCharImage(picture, 2, 5, 4);
    ASSERT_EQ(cell.size(), QSize(5, 4));
    EXPECT_EQ(cell.format(), QImage::Format_RGB32);
    EXPECT_EQ(cell.pixel(0, 0), 0xFF000000u);
    EXPECT_NE(cell.pixel(1, 0), 0xFF000000u);
    // Mid grey maps to an in-between level, neither black nor white.
    EXPECT_NE(cell.pixel(1, 0), 0xFFFFFFFFu);
    // Extended with background.
    EXPECT_EQ(cell.pixel(4, 3), 0xFFFFFFFFu);
    EXPECT_EQ(cell.pixel(3, 0), 0xFFFFFFFFu);
    // Cut, keeping the top-left corner.
    EXPECT_EQ(PrepareCharImage(picture, 1, 1, 1).pixel(0, 0), 0xFF000000u);
}

TEST(CharEditing, BitmapFilesRoundTripAndRefuseBadInput)
{
    QTemporaryDir dir;
    // A 4-bit character saved and read back: at most 16 greys, black on white.
    unifont_t f = MakeFont(65, 65, 16, 4, 4, true);
    // Row 1 of the 16 x 4 character holds every 4-bit level from 0 to 15; the other rows stay
    // blank.
    Pixels p(16, 4, 4);
    for (int x = 0; x < 16; ++x)
        p.at(x, 1) = x;
    f.chars[0] = Pack(p, 65);
    TDraw draw;
    const QImage drawn = DrawCharImage(draw, f, 65, 0xFFFFFF, 0);
    QString error;
    const QString path = dir.filePath(QStringLiteral("A.bmp"));
    ASSERT_TRUE(WriteCharBitmapFile(path, drawn, error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Offset 28 of a BMP file is the header's bit-count field.
    EXPECT_EQ(uint8_t(bytes[28]), 32); // 32 bits per pixel
    QImage back;
    ASSERT_TRUE(ReadCharBitmapFile(path, back, error)) << error.toStdString();
    QSet<QRgb> greys;
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x)
            greys.insert(back.pixel(x, y) | 0xFF000000u);
    EXPECT_LE(greys.size(), 16);
    EXPECT_TRUE(greys.contains(0xFF000000u));
    EXPECT_TRUE(greys.contains(0xFFFFFFFFu));
    // Row 0 is blank, so it comes back as white.
    EXPECT_EQ(back.pixel(0, 0) | 0xFF000000u, 0xFFFFFFFFu);

    // A header that claims 100000 x 100000 pixels.
    QByteArray huge = EncodeBitmap32(QImage(2, 2, QImage::Format_RGB32));
    // Offsets 18 and 22 of a BMP header hold the width and height as little-endian 32-bit values;
    // both get 100000.
    for (int i = 0; i < 4; ++i) {
        huge[18 + i] = char((100000 >> (8 * i)) & 0xFF);
        huge[22 + i] = char((100000 >> (8 * i)) & 0xFF);
    }
    const QString hugePath = dir.filePath(QStringLiteral("huge.bmp"));
    QFile out(hugePath);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(huge);
    out.close();
    QImage none;
    EXPECT_FALSE(ReadCharBitmapFile(hugePath, none, error));
    // The error text is a title, a form feed, then the detail.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Unable to load character image\f"))) << error.toStdString();
    EXPECT_TRUE(none.isNull());

    const QString fifo = dir.filePath(QStringLiteral("fifo.bmp"));
    // A named pipe at the path is refused with the same titled error; mkfifo needs a POSIX system.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(ReadCharBitmapFile(fifo, none, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Unable to load character image\f")));
    EXPECT_FALSE(ReadCharBitmapFile(dir.filePath(QStringLiteral("missing.bmp")), none, error));
    const QString text = dir.filePath(QStringLiteral("text.bmp"));
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("not a picture");
    t.close();
    EXPECT_FALSE(ReadCharBitmapFile(text, none, error));

    // A PNG under a bitmap's name (here one whose text chunk claims 256 MiB)
    // is no character bitmap: refused, and no PNG decoder sees it.
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000080000000808020000004b6d29dc");
    png += QByteArray::fromHex("10000000") + QByteArray("tEXtabc");
    const QString disguised = dir.filePath(QStringLiteral("disguised.bmp"));
    QFile d(disguised);
    ASSERT_TRUE(d.open(QIODevice::WriteOnly));
    d.write(png);
    d.close();
    // The error is cleared first, so the exact match below sees only this call's message.
    error.clear();
    EXPECT_FALSE(ReadCharBitmapFile(disguised, none, error));
    EXPECT_EQ(error, QStringLiteral("Unable to load character image\fThe file holds no readable picture."));
    EXPECT_TRUE(none.isNull());
}

TEST(CharEditing, FixtureBitmapsOfEveryDepthGiveTheExpectedLevels)
{
    // Made once with Pillow: 4 x 2 pixels, row 0 black, grey 85, grey 170,
    // white; row 1 white. The 1-bit file holds black and white only.
    const QString data = QStringLiteral(VYLA_FONT_TEST_DATA);
    const struct {
        const char *file;
        std::vector<int> levels; // row 0 at 2 bpp, 3 = black
    } cases[] = {{"char1.bmp", {3, 3, 0, 0}}, {"char8.bmp", {3, 2, 1, 0}}, {"char24.bmp", {3, 2, 1, 0}},
                 {"char32.bmp", {3, 2, 1, 0}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        QImage picture;
        QString error;
        ASSERT_TRUE(ReadCharBitmapFile(data + QLatin1Char('/') + QLatin1String(c.file), picture, error))
            << error.toStdString();
        const QImage cell = PrepareCharImage(picture, 2, 6, 3);
        unifont_t f = MakeFont(65, 65, 6, 3, 2, true);
        std::vector<unifont_t> fonts{f}, backup;
        TDraw draw;
        TFontConvert fc(fonts, backup, draw);
        QImage work = cell;
        // CharFromBitmap reads draw.Image at the drawing surface's depth and colours, so the state
        // is saved, set to this cell at 2 bpp, black on white, and restored afterwards.
        draw.SaveState();
        draw.Image = &work;
        draw.SetBitsPerPixel(2);
        draw.SetBackgroundColor(0xFFFFFF);
        draw.SetForegroundColor(0);
        fc.SelectFont(0);
        fc.CharFromBitmap(65, 6);
        draw.RestoreState();
        // The 6 x 3 cell is unpacked at 2 bpp so each pixel can be read as a level.
        const Pixels got = Unpack(fonts[0].chars[0], 3, 2);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(got.at(x, 0), c.levels[size_t(x)]) << x;
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(got.at(x, 1), 0);
            EXPECT_EQ(got.at(x, 2), 0); // extended with background
        }
    }
}

// ---------------------------------------------------------------- sources

TEST(FontSources, FontFilesAreFoundWhereTheyAreOrMovedWithTheProject)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("old/fonts"));
    QDir(dir.path()).mkpath(QStringLiteral("new/fonts"));
    const QString oldFont = dir.filePath(QStringLiteral("old/fonts/a.vylp-font"));
    const QString newFont = dir.filePath(QStringLiteral("new/fonts/a.vylp-font"));
    // Only the new copy of the font file exists on disk.
    QFile(newFont).open(QIODevice::WriteOnly);
    QString found;
    // With no project paths, an existing path is returned as it is.
    EXPECT_TRUE(ResolveSourcePath(newFont, QString(), QString(), found));
    EXPECT_EQ(found, newFont);
    const QString oldProject = dir.filePath(QStringLiteral("old/p.vylp"));
    const QString newProject = dir.filePath(QStringLiteral("new/p.vylp"));
    // The font path below the old project's folder is rebased onto the new project's folder:
    // old/fonts/a.vylp-font becomes new/fonts/a.vylp-font.
    EXPECT_TRUE(ResolveSourcePath(oldFont, newProject, oldProject, found));
    EXPECT_EQ(found, newFont);
    // With the same project on both sides, nothing is rebased, and the old path does not exist.
    EXPECT_FALSE(ResolveSourcePath(oldFont, newProject, newProject, found));
    EXPECT_FALSE(ResolveSourcePath(oldFont, QString(), oldProject, found));
    // A folder is no font file.
    EXPECT_FALSE(ResolveSourcePath(dir.filePath(QStringLiteral("new/fonts")), QString(), QString(), found));

    font_file_info_t info;
    info.set_valid(1);
    info.set_source_kind(1);
    info.set_source_path(NativePathToStored(oldFont));
    // The file-kind block stores its path in stored form; the check rebases it and reports the
    // corrected stored path, written with backslashes.
    TSourceCheck check = CheckSource(info, newProject, oldProject);
    EXPECT_TRUE(check.available);
    EXPECT_TRUE(check.pathCorrected);
    EXPECT_EQ(check.storedPath, NativePathToStored(newFont));
    EXPECT_TRUE(check.storedPath.contains(QLatin1Char('\\')));

    QFile::remove(newFont);
    // Once the file is gone, the block is no longer available.
    EXPECT_FALSE(CheckSource(info, newProject, oldProject).available);
}

TEST(FontSources, ConvertedFontsNeedTheirFaceAndCodePage)
{
    font_file_info_t info;
    info.set_valid(1);
    info.set_source_kind(0);
    info.set_face_name(QStringLiteral("DejaVu Sans"));
    info.set_point_size(12);
    info.set_code_page(1252);
    // A converted block is available when its face can be found and its code page is known, so
    // this test needs the DejaVu Sans face installed.
    EXPECT_TRUE(CheckSource(info, QString(), QString()).available);
    const font_file_info_t stored = info;

    font_file_info_t face = info;
    face.set_face_name(QStringLiteral("No Such Face"));
    EXPECT_FALSE(CheckSource(face, QString(), QString()).available);
    font_file_info_t page = info;
    page.set_code_page(4242);
    EXPECT_FALSE(CheckSource(page, QString(), QString()).available);
    // The check never touches the stored block.
    EXPECT_EQ(info, stored);
    font_file_info_t invalid = info;
    invalid.set_valid(0);
    EXPECT_FALSE(CheckSource(invalid, QString(), QString()).available);

    // Queries of the conversion dialog.
    ASSERT_TRUE(FontSpecFromInfo(info, true).has_value());
    EXPECT_EQ(FontSpecFromInfo(info, true)->Name, QStringLiteral("DejaVu Sans"));
    EXPECT_FALSE(FontSpecFromInfo(info, false).has_value());
    font_file_info_t fileBlock;
    fileBlock.set_valid(1);
    fileBlock.set_source_kind(1);
    EXPECT_FALSE(FontSpecFromInfo(fileBlock, true).has_value()); // no face, size 0

    const struct {
        int valid, bits, mode, expectBits, expectMode;
    } clamps[] = {{1, 0, 5, 1, 0}, {1, 3, 2, 3, 2}, {0, 4, 1, 1, 0}, {1, 9, 3, 1, 0}};
    for (const auto &c : clamps) {
        font_file_info_t b;
        b.set_valid(uint8_t(c.valid));
        b.set_bits_per_pixel(uint8_t(c.bits));
        b.set_aa_mode(uint8_t(c.mode));
        EXPECT_EQ(InfoBitsPerPixel(b), c.expectBits);
        EXPECT_EQ(InfoAntiAliasMode(b), c.expectMode);
    }
}

TEST(FontSources, RefreshableCounts)
{
    TCharFilter textFile;
    SetCharFilterKind(textFile, cfk_text_file);
    TCharFilter script;
    SetCharFilterKind(script, cfk_script);
    // A list with a text-file filter counts as variable; a script filter alone does not.
    EXPECT_TRUE(HasVariableFilter({script, textFile}));
    EXPECT_FALSE(HasVariableFilter({script}));
    const std::vector<bool> info{true, true, false};
    const std::vector<bool> variable{true, false, true};
    // Of indexes 0..2, those with info are refreshable (0 and 1, so 2); variable counts only those
    // that also have info (0 alone; 2 is variable but has no info).
    const auto counts = CountRefreshable({0, 1, 2}, [&](int i) { return bool(info[size_t(i)]); },
                                         [&](int i) { return bool(variable[size_t(i)]); });
    EXPECT_EQ(counts.refreshable, 2);
    EXPECT_EQ(counts.variable, 1);
}

// ---------------------------------------------------------------- readout

TEST(CharReadout, Texts)
{
    const struct {
        uint16_t code;
        int page;
        bool hex;
        QString text;
    } cases[] = {
        {0x20AC, 65001, false, QStringLiteral(" \u20AC (8364)")},
        {0x20AC, 65001, true, QStringLiteral(" \u20AC (0x20AC)")},
        {0x80, 1252, true, QStringLiteral(" \u20AC (0x80/0x20AC)")},
        {0x80, 1252, false, QStringLiteral(" \u20AC (128/8364)")},
        {0x81, 1252, true, QStringLiteral(" \uFFFD (0x81/\?\?\?)")},
        {0x81, 1252, false, QStringLiteral(" \uFFFD (129/\?\?\?)")},
        {0x41, 1252, true, QStringLiteral(" A (0x41/0x0041)")},
        {0, 1252, true, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CharReadoutText(c.code, c.page, c.hex), c.text) << c.code;
}
