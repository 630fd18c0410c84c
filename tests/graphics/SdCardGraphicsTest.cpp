// Putting the graphics read back from a controller's SD card into the
// project.
#include "graphics/files/ImageFileReader.h"
#include "graphics/files/ImageFileWriter.h"

#include "tests/graphics/ImageFileFixtures.h"

#include <stdexcept>

using namespace vylatest;

namespace {

struct SdCardGraphics : ImageFileTest {
    // Three graphics with their source-file records, as the image
    // interpretation leaves a read-back project.
    void SetUp() override
    {
        ImageFileTest::SetUp();
        Add(AnimatedGraphic(COLOUR_MODE_RGB565, 5, 8, 12, false, "five"));
        Add(StillGraphic(COLOUR_MODE_MONO, 9, 9, "middle"));
        Add(StillGraphic(COLOUR_MODE_8BIT, 2, 2, "last"));
        // One source record per graphic; only record 0 gets a path and a dither, so the
        // replacement tests can see that it is left exactly as it was.
        eeprom.ResizeGraphicFileInfos(3);
        eeprom.graphic_file_infos[0].set_source_path(QStringLiteral("C:\\art\\five.gif"));
        eeprom.graphic_file_infos[0].set_dither(3);
        // Cleared after the set-up edits, so ExpectUnchangedBesides can check that replacing a
        // graphic from the card does not mark the project modified.
        eeprom.modified = false;
    }

    // The card file of `g` as the project write puts it there.
    void CardFile(const graphic_qkt52xx_t &g, uint32_t number, image_file_header_t &header, QByteArray &data)
    {
        // A separate device and project, so encoding the card file never touches the fixture's
        // eeprom.
        TDevice otherDevice;
        TEEProm other(otherDevice);
        // Pushes number + 1 copies so that `g` sits at index `number` of the encoding project; for
        // example, number 2 gives three copies and encodes the third.
        for (uint32_t i = 0; i <= number; ++i)
            other.graphics.push_back(g);
        // The count is set to match the list before encoding.
        other.GraphicCount = int32_t(other.graphics.size());
        // The name follows the card pattern with a five-digit number: number 2 gives
        // "IMG00002.VYI". The encoder fills `header`, and the returned bytes are the file's data
        // part.
        data = EncodeImageFile(other, int32_t(number), QString::asprintf("IMG%05u.VYI", number).toLatin1(), header);
    }

    // Compares every graphic but `index` with the snapshot, and the source records, count,
    // modified flag and user messages as a whole. A replacement must change only its own graphic.
    void ExpectUnchangedBesides(uint32_t index, const std::vector<graphic_qkt52xx_t> &before,
                                const std::vector<graphics_file_info_t> &infos)
    {
        // ASSERT stops here on a size mismatch, before the loop indexes both vectors.
        ASSERT_EQ(eeprom.graphics.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            if (i != index) {
                EXPECT_EQ(eeprom.graphics[i], before[i]) << i;
            }
        }
        // Compared in full, so the path and dither on record 0 must survive any replacement.
        EXPECT_EQ(eeprom.graphic_file_infos, infos);
        EXPECT_EQ(eeprom.GraphicCount, 3);
        EXPECT_FALSE(eeprom.modified);
        // Neither a success nor a refusal may show text to the user.
        EXPECT_TRUE(user.texts.isEmpty());
    }
};

// Data holding only the 55-byte entry gives a disabled 122 × 32 placeholder with one zeroed frame.
// It keeps the name from the entry's first bytes.
TEST_F(SdCardGraphics, EntryOnlyFileGivesThePlaceholder)
{
    const auto before = eeprom.graphics;
    const auto infos = eeprom.graphic_file_infos;
    // 112 header + "IMG00001.VYI" and NUL + 55 entry + 4 trailer = 184.
    image_file_header_t header;
    // Header for card file number 1 with no extra data; the data size is set by hand below.
    Prepare_VYI_Header("IMG00001.VYI", QByteArray(), header, 1);
    QByteArray data(55, '\0');
    // Only the first seven of the 55 zero bytes are written; the rest stay zero. The name is
    // expected to read back as exactly these seven characters.
    data.replace(0, 7, "on card");
    header.set_data_size(55);
    // Confirms the sum in the comment above: 184 − 4 − 55 gives a data offset of 125, the same
    // value the next test sees for "IMG00000.VYI".
    EXPECT_EQ(header.data_offset() + header.data_size() + 4, 184u);

    ASSERT_TRUE(ReplaceGraphicFromSdCard(eeprom, 1, data, header));
    const graphic_qkt52xx_t &g = eeprom.graphics[1];
    EXPECT_EQ(g.entry.graphic_name(), "on card");
    EXPECT_EQ(g.entry.flags(), GRAPHIC_DISABLED);
    EXPECT_EQ(g.entry.width(), 122);
    EXPECT_EQ(g.entry.height(), 32);
    EXPECT_EQ(g.animation.frame_count(), 1);
    EXPECT_EQ(g.frames.size(), 1u);
    // One bitmap of 4 × 122 = 488 zero bytes.
    EXPECT_EQ(g.bitmaps, std::vector<byte_v_t>{byte_v_t(4 * 122, 0)});
    EXPECT_TRUE(g.palettes.empty());
    ExpectUnchangedBesides(1, before, infos);
}

TEST_F(SdCardGraphics, ReplacesEverythingButTheSourceRecord)
{
    // One snapshot of the records serves both replacements, since neither may change them.
    const auto infos = eeprom.graphic_file_infos;

    // Five frames become one.
    const graphic_qkt52xx_t still = StillGraphic(COLOUR_MODE_RGB565, 4, 3, "from card");
    image_file_header_t header;
    QByteArray data;
    // Number 0 makes the still the only graphic in the encoding project.
    CardFile(still, 0, header, data);
    EXPECT_EQ(header.data_offset(), 125u);
    // Snapshot taken after CardFile and just before the replacement, so only index 0 may differ.
    auto before = eeprom.graphics;
    ASSERT_TRUE(ReplaceGraphicFromSdCard(eeprom, 0, data, header));
    const graphic_qkt52xx_t &g = eeprom.graphics[0];
    EXPECT_EQ(g.entry.graphic_name(), "from card");
    EXPECT_EQ(g.animation.frame_count(), 1);
    EXPECT_EQ(g.frames.size(), 1u);
    EXPECT_EQ(g.bitmaps.size(), 1u);
    EXPECT_EQ(g.bitmaps[0], still.bitmaps[0]);
    ExpectUnchangedBesides(0, before, infos);

    // An 8-bit animation with a palette per frame: frames, delays,
    // repetitions and palette numbers of the file.
    const graphic_qkt52xx_t anim = AnimatedGraphic(COLOUR_MODE_8BIT, 4, 7, 9, false, "anim");
    // Number 2 places the animation at index 2 of the encoding project, the same index it replaces
    // here.
    CardFile(anim, 2, header, data);
    // Refreshed, because graphics[0] was replaced above.
    before = eeprom.graphics;
    ASSERT_TRUE(ReplaceGraphicFromSdCard(eeprom, 2, data, header));
    const graphic_qkt52xx_t &a = eeprom.graphics[2];
    EXPECT_EQ(a.entry.graphic_name(), "anim");
    EXPECT_EQ(a.animation.frame_count(), 4);
    EXPECT_EQ(a.animation.repetitions(), 5);
    ASSERT_EQ(a.frames.size(), 4u);
    EXPECT_EQ(a.palettes, anim.palettes);
    for (uint32_t j = 0; j < 4; ++j) {
        // Frame j must name palette j + 1, so the four frames point at 1 to 4 of this graphic's
        // own palettes.
        EXPECT_EQ(a.frames[j].palette_pointer(), j + 1);
        EXPECT_EQ(a.frames[j].delay(), anim.frames[j].delay());
        EXPECT_EQ(a.bitmaps[j], anim.bitmaps[j]);
    }
    ExpectUnchangedBesides(2, before, infos);
}

// Refused data returns false and changes nothing. An index past the end throws out_of_range, even
// when the data would be refused anyway.
TEST_F(SdCardGraphics, RefusedDataAndBadIndexChangeNothing)
{
    const auto before = eeprom.graphics;
    const auto infos = eeprom.graphic_file_infos;
    image_file_header_t header;
    QByteArray data;
    CardFile(AnimatedGraphic(COLOUR_MODE_RGB565, 2, 4, 4), 1, header, data);

    QByteArray broken = data;
    // The value is one past the last byte the file holds, which is the smallest pointer that lies
    // outside it.
    PutU32(broken, 34, header.data_offset() + uint32_t(data.size())); // animation header past the end
    EXPECT_FALSE(ReplaceGraphicFromSdCard(eeprom, 1, broken, header));
    // 54 bytes, one short of the 55-byte entry that the placeholder test showed to be enough.
    EXPECT_FALSE(ReplaceGraphicFromSdCard(eeprom, 1, data.left(54), header));
    ExpectUnchangedBesides(1, before, infos);
    // Needed because ExpectUnchangedBesides skips index 1, the graphic these refused calls
    // targeted.
    EXPECT_EQ(eeprom.graphics[1], before[1]);

    // try/catch instead of EXPECT_THROW so that the message text can be checked as well as the
    // type.
    try {
        // Index 3 is one past the three graphics.
        ReplaceGraphicFromSdCard(eeprom, 3, data, header);
        ADD_FAILURE() << "no range error";
    } catch (const std::out_of_range &e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    // Broken data with a bad index throws rather than returning false.
    EXPECT_THROW(ReplaceGraphicFromSdCard(eeprom, 3, broken, header), std::out_of_range);
    // The whole list, index 1 included, still equals the first snapshot.
    EXPECT_EQ(eeprom.graphics, before);
}

} // namespace
