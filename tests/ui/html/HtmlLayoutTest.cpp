// The mini-HTML layout, in DejaVu Sans at known sizes.
#include "ui/html/HtmlLayout.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// The size is set as a float, so fractional point sizes are possible; 8 points is the default most
// tests use.
QFont Sans(double points = 8)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(points);
    return f;
}

// The advance width of the text, the measure that wrapping widths and x positions below are built
// from.
double W(const QString &text, const QFont &font) { return QFontMetricsF(font).horizontalAdvance(text); }

// One expected run: which run of the markup is checked, its text, font flags, point size, colour
// as 0xRRGGBB, left edge and line index.
struct RunCase {
    const char *markup;
    int run;
    const char *text;
    bool bold, italic, underline;
    double points;
    QRgb color;
    double x; // < 0: not checked
    int line;
};

} // namespace

// Several rules show in the rows. A mis-nested </B> ends only bold, so "italic" stays italic. Size
// 500 is clamped to 200 and size 0 to 1. Unknown tags vanish, and an unclosed <b> stays in force.
// A '<' that starts no tag stays text. CR LF becomes one blank, while two blanks stay two. A
// colour that does not parse, such as color=color=... or eight hex digits, keeps the default
// black.
TEST(HtmlLayout, MarkupBecomesStyledRuns)
{
    const RunCase cases[] = {
        {"plain", 0, "plain", false, false, false, 8, 0x000000, 0, 0},
        {"<b>bold</b> rest", 0, "bold", true, false, false, 8, 0x000000, 0, 0},
        {"<b>bold</b> rest", 1, " rest", false, false, false, 8, 0x000000, -1, 0},
        {"<I>it</I>", 0, "it", false, true, false, 8, 0x000000, 0, 0},
        {"<u>under</U>", 0, "under", false, false, true, 8, 0x000000, 0, 0},
        {"<FONT size=\"12\" color=\"#D20000\">big</FONT>", 0, "big", false, false, false, 12, 0xD20000, 0, 0},
        {"<font color=\"#0\">black</font>", 0, "black", false, false, false, 8, 0x000000, 0, 0},
        {"<font color=red>red</font>", 0, "red", false, false, false, 8, 0xFF0000, 0, 0},
        {"a<BR>b", 1, "b", false, false, false, 8, 0x000000, 0, 1},
        {"a<br><br>b", 1, "b", false, false, false, 8, 0x000000, 0, 2},
        {"x<IND x=\"100\">y", 1, "y", false, false, false, 8, 0x000000, 100, 0},
        {"<B><I>both</B>italic</I>", 1, "italic", false, true, false, 8, 0x000000, -1, 0},
        {"<font size=\"500\">huge</font>", 0, "huge", false, false, false, 200, 0x000000, 0, 0},
        {"<font size=\"0\">tiny</font>", 0, "tiny", false, false, false, 1, 0x000000, 0, 0},
        {"a &amp; b &lt;c&gt; &quot;d&quot;", 0, "a & b <c> \"d\"", false, false, false, 8, 0x000000, 0, 0},
        {"&#65;&#x42;", 0, "AB", false, false, false, 8, 0x000000, 0, 0},
        {"x<!-- hidden <b> -->y", 0, "xy", false, false, false, 8, 0x000000, 0, 0},
        {"a\r\nb", 0, "a b", false, false, false, 8, 0x000000, 0, 0},
        {"two  blanks", 0, "two  blanks", false, false, false, 8, 0x000000, 0, 0},
        {"<X>unknown</Y></B>tags", 0, "unknowntags", false, false, false, 8, 0x000000, 0, 0},
        {"<b>unclosed", 0, "unclosed", true, false, false, 8, 0x000000, 0, 0},
        {"1 < 2 and 3<>4", 0, "1 < 2 and 3<>4", false, false, false, 8, 0x000000, 0, 0},
        {"a <b no close", 0, "a <b no close", false, false, false, 8, 0x000000, 0, 0},
        {"<FONT color=color=\"#00FF00\">kept</FONT>", 0, "kept", false, false, false, 8, 0x000000, 0, 0},
        {"<FONT color=\"#12345678\">too long</FONT>", 0, "too long", false, false, false, 8, 0x000000, 0, 0},
    };
    for (const RunCase &c : cases) {
        SCOPED_TRACE(c.markup);
        THtmlLayout layout(QString::fromUtf8(c.markup), Sans(), Qt::black, 0);
        // The ASSERT stops a row before it indexes past the run list.
        ASSERT_GT(int(layout.Runs().size()), c.run);
        const THtmlRun &r = layout.Runs()[size_t(c.run)];
        EXPECT_EQ(r.text, QString::fromUtf8(c.text));
        EXPECT_EQ(r.font.bold(), c.bold);
        EXPECT_EQ(r.font.italic(), c.italic);
        EXPECT_EQ(r.font.underline(), c.underline);
        EXPECT_DOUBLE_EQ(r.font.pointSizeF(), c.points);
        // Alpha is masked off so only the RGB part is compared with the table's value.
        EXPECT_EQ(r.color.rgb() & 0xFFFFFF, c.color);
        if (c.x >= 0) {
            EXPECT_NEAR(r.rect.left(), c.x, 0.01);
        }
        EXPECT_EQ(r.line, c.line);
    }
}

// &nbsp; becomes U+00A0 inside the same run as its neighbours, face sets the run's font family and
// bgcolor its background.
TEST(HtmlLayout, NoBreakSpaceAndFaceAndBackground)
{
    THtmlLayout layout(QStringLiteral("a&nbsp;b<FONT face=\"DejaVu Sans Mono\" bgcolor=\"#FFFF00\">m</FONT>"), Sans(),
                       Qt::black, 0);
    ASSERT_EQ(layout.Runs().size(), 2u);
    EXPECT_EQ(layout.Runs()[0].text, QString(QStringLiteral("a")) + QChar(0xA0) + QStringLiteral("b"));
    EXPECT_EQ(layout.Runs()[1].font.family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(layout.Runs()[1].background, QColor(0xFF, 0xFF, 0x00));
}

TEST(HtmlLayout, WrapsAtBlanksAndBreaksLongWords)
{
    const QFont font = Sans();
    // The width of "alpha" is used below as a line far too narrow for the 26-letter word.
    const double word = W(QStringLiteral("alpha"), font);
    // Room for "alpha beta" but not for "alpha beta gamma".
    const double width = W(QStringLiteral("alpha beta"), font) + 1;
    // The 1 added to the width keeps "alpha beta" from breaking over a rounding difference. The
    // blank at the break appears in neither run: the second line starts at x 0 with "gamma" alone.
    THtmlLayout layout(QStringLiteral("alpha beta gamma"), font, Qt::black, width);
    ASSERT_EQ(layout.LineCount(), 2);
    EXPECT_EQ(layout.Runs()[0].text, QStringLiteral("alpha beta"));
    EXPECT_EQ(layout.Runs()[1].text, QStringLiteral("gamma"));
    EXPECT_NEAR(layout.Runs()[1].rect.left(), 0, 0.01);
    EXPECT_LE(layout.Size().width(), width);

    // A word longer than the line breaks between characters; nothing is lost
    // and no line is wider than the limit.
    const QString longWord = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    THtmlLayout broken(longWord, font, Qt::black, word);
    EXPECT_GT(broken.LineCount(), 2);
    QString joined;
    for (const THtmlRun &r : broken.Runs()) {
        joined += r.text;
        // The 0.01 tolerates float rounding in the run rectangles.
        EXPECT_LE(r.rect.right(), word + 0.01);
    }
    EXPECT_EQ(joined, longWord);

    // Even a width below one character makes progress, one character a line.
    THtmlLayout narrow(QStringLiteral("abc"), font, Qt::black, 1);
    // Three characters give three lines, because each line takes at least one character even when
    // it does not fit.
    EXPECT_EQ(narrow.LineCount(), 3);
}

// A line is as tall as the font's ascent plus descent, with no leading: one line of x measures
// exactly that and three lines three times that. Empty markup still has one line, of zero width.
TEST(HtmlLayout, SizeFollowsLinesAndFonts)
{
    const QFont font = Sans();
    const QFontMetricsF fm(font);
    THtmlLayout one(QStringLiteral("x"), font, Qt::black, 0);
    EXPECT_NEAR(one.Size().height(), fm.ascent() + fm.descent(), 0.01);
    THtmlLayout three(QStringLiteral("x<br>y<br>z"), font, Qt::black, 0);
    EXPECT_NEAR(three.Size().height(), 3 * (fm.ascent() + fm.descent()), 0.01);
    THtmlLayout empty(QString(), font, Qt::black, 0);
    EXPECT_EQ(empty.LineCount(), 1);
    EXPECT_NEAR(empty.Size().width(), 0, 0.01);
    // A bigger font makes its line taller.
    THtmlLayout mixed(QStringLiteral("x<font size=\"20\">Y</font>"), font, Qt::black, 0);
    EXPECT_GT(mixed.Size().height(), 2 * (fm.ascent() + fm.descent()));
    // MeasureHtml returns the same integer PixelSize a layout gives for the same arguments.
    EXPECT_EQ(MeasureHtml(QStringLiteral("x<br>y<br>z"), font, Qt::black, 0), three.PixelSize());
}

TEST(HtmlLayout, ParagraphAlignment)
{
    const QFont font = Sans();
    const double w = W(QStringLiteral("mid"), font);
    THtmlLayout centred(QStringLiteral("<P align=\"center\">mid</P>left"), font, Qt::black, 200);
    ASSERT_EQ(centred.Runs().size(), 2u);
    EXPECT_NEAR(centred.Runs()[0].rect.left(), (200 - w) / 2, 0.01);
    EXPECT_NEAR(centred.Runs()[1].rect.left(), 0, 0.01);
    EXPECT_EQ(centred.Runs()[1].line, 1);
    THtmlLayout right(QStringLiteral("<p align=right>mid"), font, Qt::black, 200);
    EXPECT_NEAR(right.Runs()[0].rect.right(), 200, 0.01);
}

// anchorAt returns the href of the run under a point and an empty string elsewhere, including
// outside the layout. The pixel counts show how paint colours the anchor. It is drawn in the link
// colour unless its href equals the hover argument, and then in the hover colour instead, never in
// both.
TEST(HtmlLayout, AnchorsAreHitAndPaintedInLinkColours)
{
    const QFont font = Sans(10);
    THtmlLayout layout(QStringLiteral("go <A href=\"GoRibbon:DeviceAP\">there</A> now"), font, Qt::black, 0);
    ASSERT_EQ(layout.Runs().size(), 3u);
    const THtmlRun &link = layout.Runs()[1];
    EXPECT_EQ(link.href, QStringLiteral("GoRibbon:DeviceAP"));
    EXPECT_FALSE(link.font.underline()); // underlined only inside U
    EXPECT_EQ(layout.anchorAt(link.rect.center()), QStringLiteral("GoRibbon:DeviceAP"));
    EXPECT_TRUE(layout.anchorAt(layout.Runs()[0].rect.center()).isEmpty());
    EXPECT_TRUE(layout.anchorAt(QPointF(-5, -5)).isEmpty());

    // Paints onto a white image of the layout's pixel size and counts the pixels whose RGB matches
    // exactly.
    auto countColor = [&](const QString &hover, QRgb rgb) {
        QImage image(layout.PixelSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        layout.paint(p, QPointF(0, 0), QColor(0x17, 0x57, 0xFF), QColor(0xFE, 0x7B, 0x1B), hover);
        p.end();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) & 0xFFFFFF) == rgb;
        return n;
    };
    EXPECT_GT(countColor(QString(), 0x1757FF), 0);
    EXPECT_EQ(countColor(QString(), 0xFE7B1B), 0);
    EXPECT_GT(countColor(QStringLiteral("GoRibbon:DeviceAP"), 0xFE7B1B), 0);
    EXPECT_EQ(countColor(QStringLiteral("GoRibbon:DeviceAP"), 0x1757FF), 0);

    // Underline comes from an enclosing U, and the anchor run takes it over.
    THtmlLayout underlined(QStringLiteral("<U><A href=\"x:1\">u</A></U>"), font, Qt::black, 0);
    EXPECT_TRUE(underlined.Runs()[0].font.underline());
}

// A picture source as the program's are: pictures by the src text.
class TPictureTable : public IHtmlPictureSource {
public:
    QHash<QString, QPixmap> pictures;
    QPixmap HtmlPicture(const QString &src) const override { return pictures.value(src); }
};

// Of the four IMG tags, "red" and "idx:1" are in the table, while "nothing" and "idx:7" add no
// run, which leaves picture, "a", picture. The text run starts at x 10, right after the
// 10-pixel-wide picture.
TEST(HtmlLayout, PicturesFromTheSource)
{
    TPictureTable pictures;
    QPixmap red(10, 30);
    red.fill(Qt::red);
    QPixmap blue(12, 12);
    blue.fill(Qt::blue);
    pictures.pictures.insert(QStringLiteral("red"), red);
    pictures.pictures.insert(QStringLiteral("idx:1"), blue);
    const QFont font = Sans();
    THtmlLayout layout(QStringLiteral("<IMG src=\"red\">a<img src=\"idx:1\" align=\"middle\"><img src=\"nothing\">"
                                      "<img src=\"idx:7\">"),
                       font, Qt::black, 0, &pictures);
    ASSERT_EQ(layout.Runs().size(), 3u);
    EXPECT_EQ(layout.Runs()[0].picture.width(), 10);
    EXPECT_EQ(layout.Runs()[2].picture.width(), 12);
    // The 30-pixel picture stands on the baseline and makes the line taller.
    EXPECT_GE(layout.Size().height(), 30);
    EXPECT_NEAR(layout.Runs()[1].rect.left(), 10, 0.01);
    // Without a source, pictures draw nothing and take no room.
    THtmlLayout none(QStringLiteral("<IMG src=\"red\">a"), font, Qt::black, 0);
    ASSERT_EQ(none.Runs().size(), 1u);
    EXPECT_NEAR(none.Runs()[0].rect.left(), 0, 0.01);
}

// ParseHtmlColor accepts a short hex such as #0, six hex digits and colour names. It returns an
// invalid QColor for "#", for non-hex digits and for a whole attribute text. EscapeHtml turns
// markup into text that the layout shows literally, as one run without a link.
TEST(HtmlLayout, ColoursAndEscaping)
{
    EXPECT_EQ(ParseHtmlColor(QStringLiteral("#0")), QColor(0, 0, 0));
    EXPECT_EQ(ParseHtmlColor(QStringLiteral("#0033BC")), QColor(0x00, 0x33, 0xBC));
    EXPECT_EQ(ParseHtmlColor(QStringLiteral("Silver")), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_FALSE(ParseHtmlColor(QStringLiteral("#")).isValid());
    EXPECT_FALSE(ParseHtmlColor(QStringLiteral("#XYZ")).isValid());
    EXPECT_FALSE(ParseHtmlColor(QStringLiteral("color=\"#000000\"")).isValid());

    const QString outside = QStringLiteral("<A href=\"GoRibbon:0\">x</A> & <b>");
    THtmlLayout layout(EscapeHtml(outside), Sans(), Qt::black, 0);
    ASSERT_EQ(layout.Runs().size(), 1u);
    EXPECT_EQ(layout.Runs()[0].text, outside);
    EXPECT_TRUE(layout.Runs()[0].href.isEmpty());
}

// Negative indents become 0 and large ones stop at 10000. Only the first two runs are checked,
// since "abc" is no number.
TEST(HtmlLayout, IndentIsClamped)
{
    THtmlLayout layout(QStringLiteral("<ind x=\"-40\">a<ind x=\"99999\">b<ind x=\"abc\">c"), Sans(), Qt::black, 0);
    ASSERT_GE(layout.Runs().size(), 2u);
    EXPECT_NEAR(layout.Runs()[0].rect.left(), 0, 0.01);
    EXPECT_NEAR(layout.Runs()[1].rect.left(), 10000, 0.01);
}

// Runs 300 rounds of random concatenations of tags, entities and broken fragments, each laid out
// and painted into a 64x64 image. The checks ask only for at least one line and no crash. The
// fixed seed produces the same soups on every run, so a failing round can be repeated.
TEST(HtmlLayout, SeededTagSoupEndsWithoutCrashOrHang)
{
    static const char *pieces[] = {"<b>", "</b>", "<i>", "</I>", "<u>", "<font size=\"9\" color=\"#F00\">",
                                   "</font>", "<br>", "<a href=\"x:1\">", "</a>", "<ind x=\"40\">", "<p align=center>",
                                   "</p>", "<!--", "-->", "<", ">", "&", "&#", ";", "&amp;", "word", " ", "\n",
                                   "\r", "\"", "=", "<img src=\"idx:0\">", "<s>", "<font color=color=\"#0\">",
                                   "longlonglonglonglongword", "&#x110000;", "&#0;", "<!x>", "</>", "<IND x="};
    QRandomGenerator random(20261214);
    TPictureTable pictures;
    QPixmap p(8, 8);
    p.fill(Qt::green);
    pictures.pictures.insert(QStringLiteral("idx:0"), p);
    for (int round = 0; round < 300; ++round) {
        QString soup;
        const int n = random.bounded(1, 200);
        for (int i = 0; i < n; ++i)
            soup += QString::fromUtf8(pieces[random.bounded(int(std::size(pieces)))]);
        // Half the rounds use width 0, no width limit, and the others a width from 1 to 399, since
        // bounded excludes its upper end.
        const double width = random.bounded(2) ? 0.0 : double(random.bounded(1, 400));
        THtmlLayout layout(soup, Sans(), Qt::black, width, &pictures);
        EXPECT_GE(layout.LineCount(), 1);
        QImage image(64, 64, QImage::Format_RGB32);
        QPainter painter(&image);
        layout.paint(painter, QPointF(0, 0));
    }
    // A long run of "<" without a closing ">" stays linear.
    const QString lt(200000, QLatin1Char('<'));
    // Each '<' that finds no '>' stays text, so the 200000 characters wrap onto many lines at
    // width 300.
    THtmlLayout big(lt + QStringLiteral("a"), Sans(), Qt::black, 300);
    EXPECT_GT(big.LineCount(), 10);
    // And so do long runs of "&" without a ";", and of unclosed comments.
    THtmlLayout amps(QString(200000, QLatin1Char('&')) + QStringLiteral(";"), Sans(), Qt::black, 300);
    EXPECT_GT(amps.LineCount(), 10);
    // Fifty thousand unclosed comment openers and a final '>' come out as exactly one line.
    THtmlLayout comments(QStringLiteral("<!--").repeated(50000) + QStringLiteral(">"), Sans(), Qt::black, 300);
    EXPECT_EQ(comments.LineCount(), 1);
    // A layout that is not linear runs into the test's time limit.
}
