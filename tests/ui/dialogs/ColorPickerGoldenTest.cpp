// The colour pickers' pictures pinned to the bytes they had when first
// built: the hue-saturation field over every luminance, and the HSL and
// hexagon pickers rendered through a sequence of colours and sizes (so that
// whatever they keep from one paint to the next is also checked).
#include "ui/dialogs/ColorPickerForm.h"
#include "ui/dialogs/ColorSwatch.h"
#include "ui/dialogs/HexaColorPicker.h"
#include "ui/dialogs/HslColorPicker.h"

#include <QCryptographicHash>
#include <QCoreApplication>
#include <QImage>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

std::string Digest(const QImage &image)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(image.constScanLine(y)), image.width() * 4));
    return hash.result().toHex().left(12).toStdString();
}

TEST(HslPickerGolden, FieldOverEveryLuminance)
{
    THslColorPicker picker;
    QCryptographicHash all(QCryptographicHash::Md5);
    // Upward, then downward: the field is rebuilt from what the last
    // luminance left.
    for (int lum = 0; lum <= 240; ++lum)
        all.addData(QByteArray::fromStdString(Digest(picker.FieldImage(lum))));
    for (int lum = 240; lum >= 0; lum -= 3)
        all.addData(QByteArray::fromStdString(Digest(picker.FieldImage(lum))));
    EXPECT_EQ(all.result().toHex().left(12).toStdString(), "86880e7df320");
    struct Case {
        int lum;
        const char *digest;
    };
    for (const Case &c : {Case{0, "ce9cac89d5f7"}, Case{1, "47b530b3069a"}, Case{119, "f3702c0e9f09"}, Case{120, "915b74941342"}, Case{121, "94d06a6c8972"}, Case{239, "4dd1ab0688ff"}, Case{240, "848a80ef0e71"}})
        EXPECT_EQ(Digest(picker.FieldImage(c.lum)), std::string(c.digest)) << c.lum;
}

TEST(HslPickerGolden, RenderedThroughColoursAndSizes)
{
    struct Case {
        QSize size;
        THsl hsl;
        const char *digest;
    };
    // One picker goes through the rows in order: luminance drags, a hue or
    // saturation change, a colour set twice, and new sizes.
    const Case cases[] = {
        {{260, 200}, {100, 200, 120}, "23df023f1aac"}, {{260, 200}, {100, 200, 121}, "8befb3cd803c"}, {{260, 200}, {100, 200, 240}, "b3b534ec91f8"},
        {{260, 200}, {100, 200, 0}, "6a3f42619b84"},   {{260, 200}, {100, 200, 0}, "6a3f42619b84"},   {{260, 200}, {30, 200, 0}, "1d6853f618f1"},
        {{260, 200}, {30, 17, 37}, "93c68ede5d59"},    {{260, 200}, {239, 240, 200}, "affd329c35c1"}, {{260, 200}, {0, 0, 119}, "6965619e1e53"},
        {{150, 120}, {0, 0, 119}, "c505872579ce"},     {{150, 120}, {160, 240, 60}, "cd096e17a07b"},  {{150, 120}, {160, 240, 61}, "2eff510471de"},
        {{333, 251}, {160, 240, 61}, "d888997afac0"},  {{333, 251}, {80, 120, 180}, "279f99d8a824"},  {{333, 251}, {80, 120, 20}, "269471de5c2e"},
        {{24, 10}, {80, 120, 20}, "ae1653ed6254"},     {{24, 10}, {80, 120, 21}, "ae1653ed6254"},     {{260, 200}, {100, 200, 120}, "23df023f1aac"},
    };
    THslColorPicker picker;
    for (const Case &c : cases) {
        picker.resize(c.size);
        picker.SetHsl(c.hsl);
        QImage image(c.size, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        picker.render(&image);
        EXPECT_EQ(Digest(image), std::string(c.digest))
            << c.size.width() << "x" << c.size.height() << " " << c.hsl.hue << "," << c.hsl.sat << "," << c.hsl.lum;
    }
}

TEST(HslPickerGolden, RenderedOnDenserScreens)
{
    // Device pixels two or three to the unit, and an offset into the target:
    // the field is scaled onto many more pixels than at one to one.
    struct Case {
        qreal ratio;
        QSize size;
        QPoint offset;
        THsl hsl;
        const char *digest;
    };
    const Case cases[] = {
        {2, {260, 200}, {0, 0}, {100, 200, 120}, "9efaefc31476"}, {2, {260, 200}, {0, 0}, {100, 200, 37}, "e04e608f265e"},
        {2, {150, 120}, {3, 5}, {160, 240, 61}, "4bda3ccba46c"},  {3, {201, 133}, {0, 0}, {10, 30, 200}, "c0b3296ac0ec"},
        {1.5, {260, 200}, {0, 0}, {100, 200, 99}, "2e3ea1f873cc"},
    };
    THslColorPicker picker;
    for (const Case &c : cases) {
        picker.resize(c.size);
        picker.SetHsl(c.hsl);
        const QSize pixels = (QSizeF(c.size + QSize(c.offset.x(), c.offset.y())) * c.ratio).toSize();
        QImage image(pixels, QImage::Format_RGB32);
        image.setDevicePixelRatio(c.ratio);
        image.fill(Qt::magenta);
        picker.render(&image, c.offset);
        EXPECT_EQ(Digest(image), std::string(c.digest)) << c.ratio << " " << c.size.width() << "x" << c.size.height()
                                                        << " " << c.hsl.hue << "," << c.hsl.sat << "," << c.hsl.lum;
    }
}

TEST(HslPickerGolden, PointAllOverTheField)
{
    // The point's ring at many places (edges, corners, between pixels of
    // the scaled field), one digest over all renders.
    THslColorPicker picker;
    picker.resize(260, 200);
    QCryptographicHash all(QCryptographicHash::Md5);
    for (int hue = 0; hue <= 239; hue += 17)
        for (int sat = 0; sat <= 240; sat += 23) {
            picker.SetHsl({hue, sat, 90 + hue % 60});
            QImage image(picker.size(), QImage::Format_RGB32);
            picker.render(&image);
            all.addData(QByteArray::fromStdString(Digest(image)));
        }
    EXPECT_EQ(all.result().toHex().left(12).toStdString(), "635c5457f886");
}

TEST(HexaPickerGolden, RenderedThroughSelectionsAndSizes)
{
    struct Case {
        QSize size;
        int cell; // -1: a colour of no cell
        const char *digest;
    };
    const Case cases[] = {
        {{230, 220}, -1, "3ee1e489ae32"}, {{230, 220}, 84, "e2b1b1a8e4f7"},  {{230, 220}, 0, "6dcdfb62c2a7"},   {{230, 220}, 139, "b3c1f3d4516a"},
        {{150, 140}, 139, "1a646d608a25"}, {{150, 140}, 100, "ee09839a06df"}, {{301, 257}, 100, "18a5516b4b20"}, {{301, 257}, -1, "eed71c1fb263"},
        {{230, 220}, 84, "e2b1b1a8e4f7"},
    };
    THexaColorPicker picker;
    for (const Case &c : cases) {
        picker.resize(c.size);
        picker.SetColor(c.cell < 0 ? MakeColor(1, 2, 3) : picker.CellColor(c.cell));
        QImage image(c.size, QImage::Format_RGB32);
        image.fill(QColor(0xEF, 0xEF, 0xEF));
        picker.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_EQ(Digest(image), std::string(c.digest)) << c.size.width() << "x" << c.size.height() << " cell " << c.cell;
    }
}

TEST(ColourDialogGolden, ReopenedItShowsWhatItShowedFirst)
{
    // Both pages, opened, reopened, and reopened after another colour went
    // through it and back: the same pixels each time.
    TColorPickerForm form;
    auto shown = [&form](int page) {
        form.Pages->setCurrentIndex(page);
        form.show();
        form.repaint();
        QCoreApplication::processEvents();
        const QImage image = form.grab().toImage();
        form.hide();
        return image;
    };
    auto set = [&form](TColor color) {
        form.NewSwatch->SetColor(color);
        form.HSL->SetColor(color);
        form.Hexa->SetColor(color);
    };
    for (int page : {0, 1}) {
        set(MakeColor(0x20, 0x80, 0xC0));
        const QImage first = shown(page);
        EXPECT_EQ(shown(page), first) << page;
        set(form.Hexa->CellColor(3));
        EXPECT_NE(shown(page), first) << page;
        set(MakeColor(0x20, 0x80, 0xC0));
        EXPECT_EQ(shown(page), first) << page;
    }
}

} // namespace
