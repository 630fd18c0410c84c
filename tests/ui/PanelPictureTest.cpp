// The drawn panel picture: the display area in the display's proportions,
// its diagonal and controller written in it, and a bare controller's board.
#include "tests/support/PanelPictureProbe.h"
#include "ui/PanelPicture.h"

#include <gtest/gtest.h>

namespace {

using vylatest::BoardOf;
using vylatest::DisplayAreaOf;

// Light text pixels inside the display area: the diagonal and the model.
int TextPixels(const QImage &picture, const QRect &area)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += qGray(image.pixel(x, y)) > 200;
    return count;
}

TEST(PanelPicture, TheDisplayAreaHasTheDisplaysProportions)
{
    struct Case {
        TPanelPictureSpec spec;
        QSize size;
        qreal ratio;
    };
    const Case cases[] = {
        {{800, 480, 70, "QKM7550"}, {64, 48}, 1},
        {{320, 240, 35, "QKT6350"}, {64, 48}, 2},
        {{240, 128, 50, "QKT5260"}, {96, 72}, 1},
        {{480, 272, 0, ""}, {96, 72}, 1.5},
        {{128, 400, 0, "QKT6390"}, {64, 96}, 1}, // a display standing upright
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.spec.model.toStdString() + " " + std::to_string(c.spec.displayWidth));
        const QImage picture = DrawPanelPicture(c.spec, c.size, c.ratio);
        ASSERT_EQ(picture.size(), c.size * c.ratio);
        EXPECT_EQ(picture.devicePixelRatio(), c.ratio);
        const QRect glass = DisplayAreaOf(picture);
        ASSERT_FALSE(glass.isEmpty());
        EXPECT_NEAR(double(glass.width()) / glass.height(), double(c.spec.displayWidth) / c.spec.displayHeight, 0.2);
        // The bezel is left around it, and it takes most of the picture one way.
        EXPECT_GT(glass.left(), 0);
        EXPECT_GT(glass.top(), 0);
        EXPECT_LT(glass.right(), picture.width() - 1);
        EXPECT_LT(glass.bottom(), picture.height() - 1);
        EXPECT_TRUE(glass.width() > picture.width() * 0.6 || glass.height() > picture.height() * 0.6);
        EXPECT_GT(TextPixels(picture, glass), 0) << "the diagonal and the model are written";
        EXPECT_TRUE(BoardOf(picture).isEmpty());
    }
}

TEST(PanelPicture, ABareControllerIsABoardWithItsName)
{
    const QImage picture = DrawPanelPicture({0, 0, 0, "QKM7550"}, {64, 48}, 2);
    EXPECT_TRUE(DisplayAreaOf(picture).isEmpty());
    const QRect board = BoardOf(picture);
    ASSERT_FALSE(board.isEmpty());
    EXPECT_GT(board.width(), picture.width() * 0.8);
    EXPECT_GT(TextPixels(picture, board), 0);
}

} // namespace
