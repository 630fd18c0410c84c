// THtmlLabel as a real widget, offscreen, driven with QTest.
#include "ui/html/HtmlLabel.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// DejaVu Sans at 8 points, so the sizes compared with MeasureHtml come from one known font.
QFont Sans()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(8);
    return f;
}
} // namespace

// By default the label takes the size MeasureHtml gives for its text with no width limit (0).
// setTextWidth fixes the width and lets the height grow with the wrapping. In Fixed mode, new text
// leaves the size set by resize alone.
TEST(HtmlLabel, SizesItselfInEachMode)
{
    THtmlLabel label;
    label.setFont(Sans());
    label.setHtml(QStringLiteral("one two three four five six"));
    const QSize natural = label.size();
    EXPECT_EQ(natural, MeasureHtml(label.html(), Sans(), Qt::black, 0));

    label.setTextWidth(natural.width() / 2);
    EXPECT_EQ(label.width(), natural.width() / 2);
    EXPECT_GT(label.height(), natural.height()); // wrapped onto more lines
    EXPECT_EQ(label.height(), MeasureHtml(label.html(), Sans(), Qt::black, natural.width() / 2).height());

    label.setAutoSize(THtmlLabel::TAutoSize::Fixed);
    label.resize(40, 7);
    label.setHtml(QStringLiteral("other text"));
    EXPECT_EQ(label.size(), QSize(40, 7));
}

TEST(HtmlLabel, ClickOnAnchorOnlyEmitsTheTarget)
{
    THtmlLabel label;
    label.setFont(Sans());
    label.setHtml(QStringLiteral("see <a href=\"GoSettings:0\">settings</a> here"));
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    QSignalSpy spy(&label, &THtmlLabel::anchorClicked);
    // The markup gives three runs, "see ", the link text and " here", so the centre of run 1 lies
    // on the anchor.
    const QRectF link = label.layout().Runs()[1].rect;
    QTest::mouseMove(&label, link.center().toPoint());
    EXPECT_EQ(label.hoveredAnchor(), QStringLiteral("GoSettings:0"));
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    // The click lands where the mouse hovered, and the signal carries the href text unchanged.
    QTest::mouseClick(&label, Qt::LeftButton, {}, link.center().toPoint());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("GoSettings:0"));
    // A click beside the link emits nothing.
    QTest::mouseClick(&label, Qt::LeftButton, {}, label.layout().Runs()[0].rect.center().toPoint());
    EXPECT_EQ(spy.count(), 1);
    QTest::mouseMove(&label, label.layout().Runs()[0].rect.center().toPoint());
    EXPECT_TRUE(label.hoveredAnchor().isEmpty());
}
