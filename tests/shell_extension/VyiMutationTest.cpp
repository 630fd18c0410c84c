// Damaged and hostile image files through the renderer: a fixed-seed sweep
// of byte flips, truncations and counts and pointers set to edge values.
// The reader checks no digest, so every mutation that keeps the header's
// size equation reaches the decoder. Built with the sanitizers, a read
// outside the data ends the run.
#include "shell_extension/VyiRender.h"

#include "tests/shell_extension/VyiFixtures.h"

#include <QTemporaryDir>
#include <random>

using namespace vylatest;

namespace {

// Where counts, sizes and pointers sit, relative to the data (the graphic
// entry at 0) unless marked as header fields.
struct TField {
    qsizetype at;
    int bytes;
    bool inHeader;
};

std::vector<TField> FieldsOf(const QByteArray &file)
{
    std::vector<TField> fields = {
        {9, 4, true},  {13, 4, true}, {17, 1, true}, {18, 4, true}, {22, 4, true},
        {34, 4, false}, {38, 4, false}, {50, 1, false}, {51, 2, false}, {53, 2, false},
    };
    const qsizetype d = qsizetype(U32(file, 18));
    // An animation's head and frame records, where the file has them.
    if (file.size() > d + 55 && (uint8_t(file[d + 50]) & GRAPHIC_ANIMATED)) {
        const qsizetype table = qsizetype(U32(file, d + 34)) - d;
        fields.push_back({table + 4, 2, false});
        for (int frame = 0; frame < 2; ++frame) {
            const qsizetype record = table + 8 + 27 * frame;
            for (const TField f : {TField{record, 4, false}, TField{record + 4, 4, false}, TField{record + 16, 1, false},
                                   TField{record + 17, 2, false}, TField{record + 19, 2, false}})
                fields.push_back(f);
        }
    }
    return fields;
}

QByteArray Mutated(const QByteArray &good, std::mt19937 &random)
{
    QByteArray bytes = good;
    const qsizetype d = qsizetype(U32(good, 18));
    const uint32_t dataSize = U32(good, 22);
    const uint32_t edges[] = {0,
                              1,
                              0xFF,
                              0xFFFF,
                              0x7FFFFFFF,
                              0x80000000,
                              0xFFFFFFFF,
                              uint32_t(d),
                              uint32_t(d - 1),
                              uint32_t(d + 55),
                              uint32_t(d) + dataSize,
                              uint32_t(d) + dataSize - 1,
                              uint32_t(good.size()),
                              16384,
                              16385};
    switch (random() % 4) {
    case 0: { // flipped bytes
        const int count = 1 + int(random() % 4);
        for (int i = 0; i < count; ++i)
            bytes[qsizetype(random() % uint32_t(bytes.size()))] ^= char(1 + random() % 255);
        break;
    }
    case 1: { // cut short or grown
        const qsizetype length = qsizetype(random() % uint32_t(good.size() + 8));
        if (length <= good.size())
            bytes.truncate(length);
        else
            bytes.append(QByteArray(length - good.size(), char(random())));
        break;
    }
    default: { // a count, size or pointer at an edge value, in a file that stays well-formed
        const std::vector<TField> fields = FieldsOf(good);
        const TField f = fields[random() % fields.size()];
        const qsizetype at = f.inHeader ? f.at : d + f.at;
        const uint32_t value = edges[random() % std::size(edges)];
        if (at < 0 || at + f.bytes > bytes.size())
            break;
        for (int i = 0; i < f.bytes; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xFF);
        break;
    }
    }
    return bytes;
}

TEST(VyiMutation, DamagedFilesAreDrawnAtTheirStatedSizeOrRefused)
{
    TVyiFiles files(QStringLiteral("mutations"));
    graphic_qkt52xx_t animated8 = AnimatedGraphic(COLOUR_MODE_8BIT, 3, 9, 7);
    const QList<QString> bases = {
        files.Write("mono.vyi", MonoGraphic(13, 9, [](int x, int y) { return (x + y) % 2 == 0; })),
        files.Write("palette.vyi", PaletteGraphic(12, 12)),
        files.Write("rgb.vyi", Rgb565Graphic(10, 30)),
        files.Write("animated8.vyi", animated8),
        files.Write("animatedmono.vyi", AnimatedGraphic(COLOUR_MODE_MONO, 2, 11, 10)),
        files.Write("animated565.vyi", TwoFrameAnimation()),
    };
    std::vector<QByteArray> good;
    for (const QString &path : bases) {
        ASSERT_FALSE(path.isEmpty());
        good.push_back(ReadAll(path));
    }
    // Twenty thousand rewrites of one small file: in memory where the
    // machine has a memory file system, so a busy disk does not set the pace.
    QTemporaryDir memoryDir(QDir("/dev/shm").exists() ? "/dev/shm/vyla-mutations-XXXXXX" : files.folder + "/m-XXXXXX");
    ASSERT_TRUE(memoryDir.isValid());
    const QString path = memoryDir.path() + "/mutated.vyi";
    const QSize box(16, 16);
    std::mt19937 random(418);
    int drawn = 0, described = 0, refused = 0;
    for (int i = 0; i < 20000; ++i) {
        const QByteArray bytes = Mutated(good[size_t(i) % good.size()], random);
        ASSERT_TRUE(WriteAll(path, bytes));
        TVyiInfo info;
        TVyiPicture picture;
        if (RenderVyiImage(path, info, &picture, box)) {
            ++drawn;
            ASSERT_GT(info.Width, 0u) << "mutation " << i;
            ASSERT_GT(info.Height, 0u) << "mutation " << i;
            const QSize size(picture.Width, picture.Height);
            ASSERT_EQ(size, FitVyiPicture(QSize(int(info.Width), int(info.Height)), box)) << "mutation " << i;
            ASSERT_EQ(picture.Pixels.size(), size_t(size.width()) * size_t(size.height())) << "mutation " << i;
            ASSERT_LE(picture.Width, box.width());
            ASSERT_LE(picture.Height, box.height());
        } else {
            ++refused;
            ASSERT_TRUE(picture.Pixels.empty()) << "mutation " << i;
        }
        TVyiInfo details;
        if (RenderVyiImage(path, details))
            ++described;
    }
    // The sweep reached both ends: mutations that decode and draw, and
    // mutations that are refused.
    EXPECT_GT(drawn, 2000);
    EXPECT_GT(refused, 2000);
    EXPECT_GE(described, drawn);
}

} // namespace
