#pragma once
// Image files written by the program's own writer from graphics the tests
// build, the thumbnail program run as a file manager runs it, and the
// pictures the tests expect.
#include "graphics/files/ImageFileWriter.h"

#include "tests/graphics/ImageFileFixtures.h"

#include <QImage>
#include <QProcess>
#include <functional>

namespace vylatest {

inline QString PreviewProgram() { return ProgramDir() + "/VyiPreview"; }

struct TRun {
    int exitCode = -1;
    bool normalExit = false;
    QByteArray out;
    QByteArray err;
};

// Runs the program to its end (a hung program fails the test by its exit
// code, not by a crash of the test).
inline TRun RunProgram(const QString &program, const QStringList &arguments,
                       const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                       const QString &workingDir = QString())
{
    QProcess process;
    process.setProcessEnvironment(env);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    TRun run;
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.normalExit = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

inline TRun RunPreview(const QStringList &arguments,
                       const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                       const QString &workingDir = QString())
{
    return RunProgram(PreviewProgram(), arguments, env, workingDir);
}

// RGB565 values with the colour each must show: the channel ends, the
// middle grey and single steps of each channel.
struct TColourCase {
    uint16_t value;
    QRgb shown;
};
inline const std::vector<TColourCase> &ColourCases()
{
    static const std::vector<TColourCase> cases = {
        {0x0000, qRgb(0, 0, 0)},       {0xFFFF, qRgb(255, 255, 255)}, {0x8410, qRgb(128, 128, 128)},
        {0xF800, qRgb(255, 0, 0)},     {0x07E0, qRgb(0, 255, 0)},     {0x001F, qRgb(0, 0, 255)},
        {0x0821, qRgb(8, 4, 8)},       {0x7BEF, qRgb(120, 124, 120)}, {0xF81F, qRgb(255, 0, 255)},
        {0x83E0, qRgb(128, 124, 0)},
    };
    return cases;
}

// The colour case of pixel (x, y) in the test pictures: neighbours differ.
inline const TColourCase &CaseAt(int x, int y)
{
    return ColourCases()[size_t(x + 3 * y) % ColourCases().size()];
}

inline byte_v_t Rgb565Bitmap(int w, int h, const std::function<uint16_t(int, int)> &value)
{
    byte_v_t bytes(size_t(w) * size_t(h) * 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint16_t v = value(x, y);
            bytes[2 * (size_t(y) * size_t(w) + size_t(x))] = uint8_t(v & 0xFF);
            bytes[2 * (size_t(y) * size_t(w) + size_t(x)) + 1] = uint8_t(v >> 8);
        }
    return bytes;
}

// The project's page form of a monochrome picture given by its ink.
inline byte_v_t MonoBitmap(int w, int h, const std::function<bool(int, int)> &ink)
{
    byte_v_t pages(size_t((h + 7) / 8) * size_t(w), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ink(x, y))
                pages[size_t(y / 8) * size_t(w) + size_t(x)] |= uint8_t(1u << (y % 8));
    return pages;
}

inline graphic_qkt52xx_t Rgb565Graphic(int w, int h, const char *name = "colours")
{
    graphic_qkt52xx_t g = StillGraphic(COLOUR_MODE_RGB565, w, h, name);
    g.bitmaps[0] = Rgb565Bitmap(w, h, [](int x, int y) { return CaseAt(x, y).value; });
    return g;
}

inline graphic_qkt52xx_t MonoGraphic(int w, int h, const std::function<bool(int, int)> &ink,
                                     const char *name = "mono")
{
    graphic_qkt52xx_t g = StillGraphic(COLOUR_MODE_MONO, w, h, name);
    g.bitmaps[0] = MonoBitmap(w, h, ink);
    return g;
}

// An 8-bit picture whose palette holds the colour cases first.
inline graphic_qkt52xx_t PaletteGraphic(int w, int h, const char *name = "palette")
{
    graphic_qkt52xx_t g = StillGraphic(COLOUR_MODE_8BIT, w, h, name);
    for (size_t i = 0; i < ColourCases().size(); ++i)
        g.palettes[0].set_colour(int(i), ColourCases()[i].value);
    byte_v_t &indices = g.bitmaps[0];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            indices[size_t(y) * size_t(w) + size_t(x)] = uint8_t(size_t(x + 3 * y) % ColourCases().size());
    return g;
}

// Two RGB565 frames of different sizes and colours.
inline graphic_qkt52xx_t TwoFrameAnimation()
{
    graphic_qkt52xx_t g = AnimatedGraphic(COLOUR_MODE_RGB565, 2, 8, 6, false, "blink");
    g.bitmaps[0] = Rgb565Bitmap(8, 6, [](int x, int y) { return CaseAt(x, y).value; });
    g.bitmaps[1] = Rgb565Bitmap(7, 4, [](int, int) { return uint16_t(0x001F); });
    return g;
}

// The picture a test expects, pixel by pixel.
inline QImage Expected(int w, int h, const std::function<QRgb(int, int)> &colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, colour(x, y));
    return image;
}

// A project whose graphics become image files in one folder.
struct TVyiFiles {
    TDevice device;
    TEEProm eeprom{device};
    AnsweringUserInteraction user;
    QString folder;

    explicit TVyiFiles(const QString &name) : folder(MakeScratchDir(name)) {}

    QString Write(const QString &name, const graphic_qkt52xx_t &g)
    {
        eeprom.graphics.push_back(g);
        eeprom.GraphicCount = int32_t(eeprom.graphics.size());
        image_file_header_t header;
        const QString path = folder + "/" + name;
        if (!ExportGraphic(eeprom, eeprom.GraphicCount - 1, path, header))
            return QString();
        return path;
    }
    // A copy of an image file changed in its bytes; `at` in the change is
    // relative to the data (the graphic entry starts at 0).
    QString Patched(const QString &from, const QString &name,
                    const std::function<void(QByteArray &bytes, qsizetype data)> &change)
    {
        QByteArray bytes = ReadAll(from);
        change(bytes, qsizetype(U32(bytes, 18)));
        const QString path = folder + "/" + name;
        return WriteAll(path, bytes) ? path : QString();
    }
};

inline void PutU16(QByteArray &b, qsizetype at, uint16_t v)
{
    vylabytes::PutU16(reinterpret_cast<uint8_t *>(b.data()) + at, v);
}

} // namespace vylatest
