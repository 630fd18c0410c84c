// The file-information block: its layout, a write and read back, the rules
// by which a body is taken, and damaged bodies.
#include "document/FileInfoBlock.h"

#include "project/Device.h"
#include "project/EEProm.h"
#include "project/JavaAppProvider.h"
#include "project/char_filters/CharFilterBlock.h"
#include "project/char_filters/CharFilterFields.h"

#include <QString>
#include <cstring>
#include <gtest/gtest.h>

namespace {

uint32_t U32(const QByteArray &b, qsizetype at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

TCharFilter Filter(const QString &name, std::initializer_list<TCharFilterItem> ranges)
{
    TCharFilter f;
    SetCharFilterName(f, name);
    f.Ranges = ranges;
    SetCharFilterRangeCount(f, int32_t(f.Ranges.size()));
    return f;
}

// Records what the Java part of the block carries.
class RecordingJava : public IJavaAppProvider {
public:
    explicit RecordingJava(uint32_t files) : files_(files) { previous_ = SetJavaAppProvider(this); }
    ~RecordingJava() override { SetJavaAppProvider(previous_); }
    bool HasJavaApp() const override { return files_ > 0; }
    uint32_t GetJavaBinariesSize() const override { return 0; }
    uint32_t GetProjectFileDataSize() const override { return files_ ? (files_ + 1) * 10000 : 0; }
    bool CreateProjectFileData(std::span<uint8_t> destination, const QString &projectFile) override
    {
        for (size_t i = 0; i < destination.size(); ++i)
            destination[i] = uint8_t(i * 7 + 1);
        createdFor = projectFile;
        return true;
    }
    bool LoadProjectFileData(std::span<const uint8_t> data, const QString &projectFile) override
    {
        loaded.assign(data.begin(), data.end());
        loadedFor = projectFile;
        return loadAnswer;
    }
    std::vector<uint8_t> loaded;
    QString createdFor, loadedFor;
    bool loadAnswer = true;

private:
    uint32_t files_;
    IJavaAppProvider *previous_ = nullptr;
};

struct FileInfoBlockTest : ::testing::Test {
    TDevice device;
    TEEProm project{device};

    void Shape(TEEProm &p, int graphics, int fonts)
    {
        p.GraphicCount = graphics;
        p.FontCount = fonts;
        p.ResizeGraphicFileInfos(uint16_t(graphics));
        p.fonts.assign(size_t(fonts), unifont_t());
    }
    // A project with two graphics and three fonts; fonts 0 (bit 0x08) and 2
    // (without it) have filters.
    void Fill()
    {
        Shape(project, 2, 3);
        project.graphic_file_infos[0].set_has_source_file(1);
        project.graphic_file_infos[0].set_source_path(QStringLiteral("C:\\art\\a.png"));
        project.graphic_file_infos[1].set_color_mode(2);
        for (int i = 0; i < 3; ++i) {
            font_file_info_t &info = project.fonts[size_t(i)].info;
            info.set_valid(1);
            info.set_face_name(QStringLiteral("Face %1").arg(i));
            info.set_point_size(10 + i);
        }
        project.fonts[0].header.set_properties(FONT_UNICODE_FILTERS);
        project.fonts[0].filters = {Filter(QStringLiteral("Latin"), {{32, 126}}),
                                    Filter(QStringLiteral("Greek"), {{0x391, 0x3A9}, {0x3B1, 0x3C9}}),
                                    Filter(QStringLiteral("Euro"), {{0x20AC, 0x20AC}})};
        project.fonts[2].filters = {Filter(QStringLiteral("Digits"), {{48, 57}})};
    }
    bool Parse(TEEProm &target, const QByteArray &block)
    {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(block.constData());
        const int64_t body = CheckFileInfoHeader(p);
        EXPECT_GE(body, 0);
        EXPECT_EQ(uint64_t(body) + fileinfo::HeaderSize, uint64_t(block.size()));
        return ParseFileInfoBlock(target, p + fileinfo::HeaderSize, uint64_t(body), U32(block, 8),
                                  QStringLiteral("/p/x.vylp-flash"), GetJavaAppProvider());
    }
};

} // namespace

TEST_F(FileInfoBlockTest, HeaderLayout)
{
    const QByteArray empty = BuildFileInfoBlock(project, QStringLiteral("/w/a b/x.vylp-flash"), 800, 480);
    ASSERT_EQ(empty.size(), 542);
    EXPECT_EQ(QByteArray(empty.constData(), 8), QByteArray("vylp-fi\0", 8));
    EXPECT_EQ(U32(empty, 8), 2u);
    EXPECT_EQ(U32(empty, 12), 542u);
    EXPECT_EQ(U32(empty, 16), 0u);
    EXPECT_EQ(U32(empty, 534), 800u);
    EXPECT_EQ(U32(empty, 538), 480u);
    const TFileInfoHeader h = DecodeFileInfoHeader(reinterpret_cast<const uint8_t *>(empty.constData()));
    EXPECT_EQ(h.project_path, QStringLiteral("/w/a b/x.vylp-flash"));
    EXPECT_EQ(empty[20], '\\'); // stored with the separators project files use

    QString longPath = QStringLiteral("/") + QString(299, u'p');
    const QByteArray cut = BuildFileInfoBlock(project, longPath, 0, 0);
    for (int i = 1; i < 256; ++i)
        ASSERT_EQ(uint8_t(cut[20 + 2 * i]), uint8_t('p')) << i;
    EXPECT_EQ(cut[20 + 2 * 256], 0);
    EXPECT_EQ(cut[21 + 2 * 256], 0);
    // A surrogate pair is never split.
    QString pair = QString(255, u'q') + QString::fromUcs4(U"\U0001F600");
    EXPECT_EQ(CutPathUnits(pair, 256), QString(255, u'q'));

    uint8_t bad[542];
    std::memcpy(bad, empty.constData(), sizeof bad);
    bad[8] = 3;
    EXPECT_EQ(CheckFileInfoHeader(bad), -1);
    bad[8] = 1;
    EXPECT_EQ(CheckFileInfoHeader(bad), 0);
    bad[12] = 0x1F;
    EXPECT_EQ(CheckFileInfoHeader(bad), -1);
}

TEST_F(FileInfoBlockTest, WriteAndReadBack)
{
    RecordingJava java(2);
    Fill();
    const TEEProm &p = project;
    const QByteArray block = BuildFileInfoBlock(project, QStringLiteral("/w/x.vylp-flash"), 320, 240);
    const uint32_t f0 = CharFiltersDataSize(p.fonts[0].filters);
    const uint32_t f2 = CharFiltersDataSize(p.fonts[2].filters);
    EXPECT_EQ(U32(block, 16), 2 * 1083 + 3 * 1125 + f0 + f2 + 30000);
    EXPECT_EQ(GetFontInfoSize(project, 2), 3 * 1125 + f0 + f2);
    EXPECT_EQ(GetFontInfoSize(project, 1), 3u * 1125);
    // Byte 1114: 1 in the stored copy behind a filter block, the project's own copy unchanged.
    const qsizetype font0 = 542 + 2 * 1083;
    EXPECT_EQ(block[font0 + 1114], 1);
    EXPECT_EQ(block[font0 + 1125 + f0 + 1114], 0);
    EXPECT_EQ(block[font0 + 2 * 1125 + f0 + 1114], 1);
    EXPECT_EQ(p.fonts[0].info.filters_follow(), 0);

    TEEProm back(device);
    Shape(back, 2, 3);
    back.fonts[0].header.set_properties(FONT_UNICODE_FILTERS);
    EXPECT_TRUE(Parse(back, block));
    EXPECT_EQ(back.graphic_file_infos, p.graphic_file_infos);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.fonts[size_t(i)].info, p.fonts[size_t(i)].info) << i;
        EXPECT_EQ(back.fonts[size_t(i)].filters, p.fonts[size_t(i)].filters) << i;
    }
    ASSERT_EQ(java.loaded.size(), 30000u);
    EXPECT_EQ(java.loaded[0], 1);
    EXPECT_EQ(java.loaded[29999], uint8_t(29999 * 7 + 1));
    EXPECT_EQ(java.createdFor, QStringLiteral("/w/x.vylp-flash"));
    // The Java loader's answer is the result.
    java.loadAnswer = false;
    EXPECT_FALSE(Parse(back, block));

    // A default graphic record: zero except the transparency pick.
    const graphics_file_info_t d = TEEProm::DefaultGraphicFileInfo();
    for (size_t i = 0; i < 1075; ++i) {
        ASSERT_EQ(d.bytes[i], 0) << i;
    }
    EXPECT_EQ(d.transparency_pick_x(), -1);
    EXPECT_EQ(d.transparency_pick_y(), -1);
}

TEST_F(FileInfoBlockTest, BodyRules)
{
    RecordingJava java(0);
    const uint64_t g = 2 * 1083, e = g + 2 * 1125;
    std::vector<uint8_t> body(e + 20000, 0);
    for (uint64_t i = 0; i < g; ++i)
        body[i] = 0x11;
    // Font 0: a version-1 converted font with its face name in the path field.
    uint8_t *font0 = body.data() + g;
    font0[0] = 1;
    font0[1] = 'A';
    font0[3] = 'r';
    font0[5] = 'i';
    font0[1114] = 1;
    struct Case {
        const char *what;
        uint32_t version;
        uint64_t size;
        bool result, graphics, fonts, java;
    } cases[] = {
        {"v1 graphics only", 1, g, true, true, false, false},
        {"v1 graphics and fonts", 1, e, true, true, true, false},
        {"v1 one byte more", 1, e + 1, false, false, false, false},
        {"v2 graphics only", 2, g, true, true, false, false},
        {"v2 extra below 10000", 2, e + 9999, true, true, true, false},
        {"v2 extra of 10000", 2, e + 10000, true, true, true, true},
        {"v2 between", 2, e - 1, false, false, false, false},
    };
    // Version 2 has no filter block behind font 0, so no mark either.
    std::vector<uint8_t> body2 = body;
    body2[g + 1114] = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TEEProm p(device);
        Shape(p, 2, 2);
        java.loaded.clear();
        const uint8_t *data = c.version == 1 ? body.data() : body2.data();
        EXPECT_EQ(ParseFileInfoBlock(p, data, c.size, c.version, QString(), GetJavaAppProvider()), c.result);
        EXPECT_EQ(p.graphic_file_infos[0].bytes[0] == 0x11, c.graphics);
        EXPECT_EQ(p.fonts[0].info.valid() == 1, c.fonts);
        EXPECT_EQ(!java.loaded.empty(), c.java);
        if (c.fonts) {
            EXPECT_EQ(p.fonts[0].info.filters_follow(), 0);
        }
        if (c.fonts && c.version == 1) {
            EXPECT_EQ(p.fonts[0].info.face_name(), QStringLiteral("Ari"));
            EXPECT_TRUE(p.fonts[0].info.source_path().isEmpty());
        }
    }
    // Without graphics the fonts are still read.
    TEEProm p(device);
    Shape(p, 0, 2);
    std::vector<uint8_t> fontsOnly(body.begin() + qsizetype(g), body.begin() + qsizetype(e));
    fontsOnly[1114] = 0;
    EXPECT_TRUE(ParseFileInfoBlock(p, fontsOnly.data(), fontsOnly.size(), 2, QString(), GetJavaAppProvider()));
    EXPECT_EQ(p.fonts[0].info.valid(), 1);
    EXPECT_EQ(p.fonts[0].info.source_path(), QStringLiteral("Ari")); // version 2 keeps it as stored
}

TEST_F(FileInfoBlockTest, DamagedFontParts)
{
    RecordingJava java(1);
    Shape(project, 0, 3);
    for (auto &f : project.fonts)
        f.info.set_valid(1);
    project.fonts[0].filters = {Filter(QStringLiteral("Empty"), {})}; // a 776-byte one-filter block
    project.fonts[1].filters = {Filter(QStringLiteral("Digits"), {{48, 57}})};
    const QByteArray good = BuildFileInfoBlock(project, QString(), 0, 0);
    const uint32_t empty = CharFiltersDataSize(project.fonts[0].filters);
    ASSERT_EQ(empty, 776u);
    const qsizetype body0 = 542;

    {
        SCOPED_TRACE("a refused block is stepped over by its size");
        QByteArray refused = good;
        refused[body0 + 1125 + 44] = 0; // no filters: the check refuses the block
        TEEProm back(device);
        Shape(back, 0, 3);
        EXPECT_TRUE(Parse(back, refused));
        EXPECT_TRUE(back.fonts[0].filters.empty());
        EXPECT_EQ(back.fonts[1].filters, project.fonts[1].filters);
        EXPECT_EQ(back.fonts[2].info.valid(), 1);
        EXPECT_EQ(java.loaded.size(), 20000u);
    }
    struct Damage {
        const char *what;
        std::function<void(QByteArray &)> apply;
    } damages[] = {
        {"filter block past the body", [&](QByteArray &b) { b[body0 + 1125 + 40 + 3] = 0x7F; }},
        {"filter block with a wrong magic", [&](QByteArray &b) { b[body0 + 1125] = 'X'; }},
        {"mark without a block", [&](QByteArray &b) { b[body0 + 1114] = 1, b[body0 + 1125] = 0; }},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.what);
        QByteArray b = good;
        d.apply(b);
        TEEProm back(device);
        Shape(back, 0, 3);
        java.loaded.clear();
        EXPECT_TRUE(Parse(back, b));
        EXPECT_EQ(back.fonts[0].info.valid(), 1);
        EXPECT_EQ(back.fonts[2].info.valid(), 0); // nothing after the damage is read
        EXPECT_TRUE(java.loaded.empty());
    }
    {
        SCOPED_TRACE("a truncated last font record");
        TEEProm back(device);
        Shape(back, 0, 3);
        java.loaded.clear();
        const uint64_t fontPart = 3 * 1125 + empty + CharFiltersDataSize(project.fonts[1].filters);
        // The body ends 100 bytes into the third record.
        std::vector<uint8_t> body(good.begin() + body0, good.begin() + body0 + qsizetype(fontPart) - 1025);
        EXPECT_TRUE(ParseFileInfoBlock(back, body.data(), body.size(), 2, QString(), GetJavaAppProvider()));
        EXPECT_EQ(back.fonts[1].info.valid(), 1);
        EXPECT_EQ(back.fonts[2].info.valid(), 0);
    }
}

TEST_F(FileInfoBlockTest, ResetAndShortLists)
{
    Fill();
    ResetFileInfos(project);
    EXPECT_EQ(project.graphic_file_infos[0].has_source_file(), 0);
    EXPECT_EQ(project.graphic_file_infos[0].source_path(), QStringLiteral("C:\\art\\a.png"));
    EXPECT_EQ(project.fonts[1].info.valid(), 0);
    project.GraphicCount = 3;
    EXPECT_THROW(BuildFileInfoBlock(project, QString(), 0, 0), std::exception);
}
