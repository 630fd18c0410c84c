// The target model: model and family changes with their event, the
// effective model, port codes, pin reservations, default settings and the
// command-text conversions.
#include "project/CommandTextCodec.h"
#include "project/Device.h"
#include "project/EEProm.h"

#include "foundation/Error.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Counts each OnChange event, so tests can check exactly which calls fire it.
struct DeviceTest : ::testing::Test {
    TDevice device;
    int fired = 0;
    void SetUp() override { device.OnChange = [this](TDevice &) { ++fired; }; }
};

// The default record of the controller settings, byte for byte, with the I/O
// defaults applied after the hardware defaults on a family-3 target.
const char GoldenDefaults[] =
    "FF8000000040000000000000000000000001000000010000C2010000C20100000000001E000000494A4B4C0102030405"
    "060708094F5152534D4E509B9C565711121314151617180000000000000000C8000000000001012800000005000000C8"
    "00000088130000C8000000C8000000E803000021506F7765722D4B65792100000000000000000000506F776572696E67"
    "20446F776E2E2E005761746368646F6720526573657400005368757474696E6720446F776E2E2E004861726420536875"
    "74646F776E000000000000000000080000000000010101010000000000FFFFFFFF000000000000000000000000008000"
    "000080000000000000000F000000C80000000101013134372A0506070832353830151617183336394325262728414243"
    "443536373841424344454647485152535455565758616263646566676871727374757677788182838485868788919293"
    "9495969798A1A2A3A4A5A6A7A8B1B2B3B4B5B6B7B8C1C2C3C4C5C6C7C8D1D2D3D4D5D6D7D8E1E2E3E4E5E6E7E8F1F2F3"
    "F4F5F6F7F80001000000000000000000000000000000000000000000000000000000000000FFFFFF00FFFFFFFF000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000";

// Records the arguments of the last call; Parse returns the text's Latin-1 bytes and FormatBytes
// turns bytes back into text the same way, so results are easy to predict.
struct RecordingCodec : ICommandTextCodec {
    QString lastText;
    int lastMode = -1;
    int lastCodePage = -1;
    std::vector<uint8_t> Parse(const QString &text, int textMode, int codePage) override
    {
        lastText = text;
        lastMode = textMode;
        lastCodePage = codePage;
        QByteArray latin = text.toLatin1();
        return std::vector<uint8_t>(latin.begin(), latin.end());
    }
    QString FormatBytes(const std::vector<uint8_t> &bytes, int kind, int codePage) override
    {
        lastMode = kind;
        lastCodePage = codePage;
        return QString::fromLatin1(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    }
};

} // namespace

TEST_F(DeviceTest, InitGivesNothingChosen)
{
    // Every field is preset so that the checks show Init clearing it.
    device.target_family = 2;
    device.project_model = 10;
    device.connected_family = 3;
    device.connected_model = 35;
    device.default_family = 1;
    device.default_model = 5;
    // Init clears the target and connected family and model, sets default family 3 and model 38,
    // and fires no event.
    device.Init();
    EXPECT_EQ(device.connected_family, 0);
    EXPECT_EQ(device.target_family, 0);
    EXPECT_EQ(device.connected_model, 0);
    EXPECT_EQ(device.project_model, 0);
    EXPECT_EQ(device.default_family, 3);
    EXPECT_EQ(device.default_model, 38);
    EXPECT_EQ(fired, 0);
}

TEST_F(DeviceTest, SetProjectModelAndSetFamily)
{
    // Setting a model also sets its family, and the event fires once for each actual change.
    device.SetProjectModel(38);
    EXPECT_EQ(device.project_model, 38);
    EXPECT_EQ(device.target_family, 3);
    EXPECT_EQ(fired, 1);
    device.SetProjectModel(38); // same model, same family: silent
    EXPECT_EQ(fired, 1);
    // Unknown models 56 and -1 are ignored: the model stays 38 and nothing fires.
    device.SetProjectModel(56);
    device.SetProjectModel(-1);
    EXPECT_EQ(device.project_model, 38);
    EXPECT_EQ(fired, 1);
    device.SetProjectModel(0); // keeps the family
    EXPECT_EQ(device.project_model, 0);
    EXPECT_EQ(device.target_family, 3);
    EXPECT_EQ(fired, 2);

    device.SetFamily(4);
    EXPECT_EQ(device.target_family, 4);
    EXPECT_EQ(fired, 3);
    // Choosing a model from another family switches the family back and fires.
    device.SetProjectModel(38);
    EXPECT_EQ(device.target_family, 3);
    EXPECT_EQ(device.project_model, 38);
    EXPECT_EQ(fired, 4);
    // The same model with a family that no longer matches fires again.
    device.target_family = 4;
    device.SetProjectModel(38);
    EXPECT_EQ(device.target_family, 3);
    EXPECT_EQ(fired, 5);

    // An unknown family is ignored.
    device.SetFamily(5);
    EXPECT_EQ(device.target_family, 3);
    EXPECT_EQ(fired, 5);
    device.SetFamily(3); // a project model is set: it is reset
    EXPECT_EQ(device.project_model, 0);
    EXPECT_EQ(device.target_family, 3);
    EXPECT_EQ(fired, 6);
    device.SetFamily(3); // same family, no model: ignored
    EXPECT_EQ(fired, 6);
}

TEST_F(DeviceTest, SetConnectedModelNeverFires)
{
    // The connected family follows the connected model, and model 0 keeps the last family; an
    // unknown model 60 sets the model to 0 instead of being ignored as in SetProjectModel. None of
    // these calls fires OnChange.
    device.SetConnectedModel(55);
    EXPECT_EQ(device.connected_model, 55);
    EXPECT_EQ(device.connected_family, 4);
    device.SetConnectedModel(0);
    EXPECT_EQ(device.connected_model, 0);
    EXPECT_EQ(device.connected_family, 4);
    device.SetConnectedModel(60);
    EXPECT_EQ(device.connected_model, 0);
    EXPECT_EQ(fired, 0);
}

TEST_F(DeviceTest, EffectiveModel)
{
    // SetFamily(3) leaves no model, so EffectiveModel picks 38 for family 3.
    device.SetFamily(3);
    fired = 0;
    EXPECT_TRUE(device.EffectiveModel());
    EXPECT_EQ(device.project_model, 38);

    device.SetFamily(3); // resets the model
    // A connected model in the target family is preferred, so 35 is chosen.
    device.SetConnectedModel(35);
    EXPECT_TRUE(device.EffectiveModel());
    EXPECT_EQ(device.project_model, 35);

    // Family 4 with no connected model of that family leaves nothing to choose: the call fails and
    // the model stays 0.
    device.SetFamily(4);
    EXPECT_FALSE(device.EffectiveModel());
    EXPECT_EQ(device.project_model, 0);
    device.SetConnectedModel(55);
    EXPECT_TRUE(device.EffectiveModel());
    EXPECT_EQ(device.project_model, 55);

    // Family 2 succeeds, but still with model 0.
    device.SetFamily(2);
    EXPECT_TRUE(device.EffectiveModel());
    EXPECT_EQ(device.project_model, 0);
    // EffectiveModel sets project_model without firing the event.
    EXPECT_EQ(fired, 3); // only the three SetFamily calls

    device.SetFamily(3);
    // Once the default family no longer matches and no connected model is left, family 3 also
    // fails; IsFamily3OrLater still reads the target family.
    device.default_family = 4;
    device.SetConnectedModel(0);
    device.connected_family = 0;
    EXPECT_FALSE(device.EffectiveModel());
    EXPECT_TRUE(device.IsFamily3OrLater());
}

TEST_F(DeviceTest, PortCodes)
{
    const struct {
        int code;
        int index;
        bool input;
    } cases[] = {{88, -1, true}, {89, 0, true}, {104, 15, true}, {105, 0, false}, {120, 15, false}, {121, -1, true}, {0, -1, true}};
    // Codes 89 to 104 are inputs 0 to 15 and codes 105 to 120 are outputs 0 to 15; anything else
    // gives -1 and reports an input. input starts as the opposite of the expected value, so the
    // check shows it being written.
    for (const auto &c : cases) {
        bool input = !c.input;
        EXPECT_EQ(TDevice::DecodePortCode(c.code, input), c.index) << c.code;
        EXPECT_EQ(input, c.input) << c.code;
        EXPECT_EQ(TDevice::IsPortCode(c.code), c.index >= 0);
    }
}

TEST_F(DeviceTest, ReservePinsOnTheDefaultTable)
{
    using Pins = TDevice::PinTable;
    struct Case {
        const char *name;
        int family;
        bool touch, serial, keep, spi, i2c;
        std::vector<std::pair<int, int>> changes; // position, new code
    };
    // With serial on, positions 20 and 21 take 155 and 156; family 1 with touch puts 125 and 126
    // at 0 and 1 and clears 22 and 23; I2C takes 14 to 16, and SPI takes 17 to 19 plus 23 on
    // family 3 but 16 to 19 on family 1.
    const Case cases[] = {
        {"3, touch", 3, true, true, false, false, false, {{20, 155}, {21, 156}}},
        {"1, touch", 1, true, true, false, false, false, {{0, 125}, {1, 126}, {20, 155}, {21, 156}, {22, 0}, {23, 0}}},
        {"3, I2C", 3, false, true, false, false, true, {{14, 149}, {15, 150}, {16, 143}, {20, 155}, {21, 156}}},
        {"3, SPI", 3, false, true, false, true, false,
         {{17, 152}, {18, 153}, {19, 154}, {23, 151}, {20, 155}, {21, 156}}},
        {"1, SPI", 1, false, true, false, true, false,
         {{16, 151}, {17, 152}, {18, 153}, {19, 154}, {20, 155}, {21, 156}, {22, 0}, {23, 0}}},
        {"3, no serial", 3, false, false, false, false, false, {}},
    };
    // Each case starts from the default table and lists only the positions that must differ
    // afterwards; LoadDefaultPins must give the same result as copying the default table and
    // reserving.
    for (const Case &c : cases) {
        device.target_family = c.family;
        Pins pins = TDevice::DefaultPins;
        device.ReservePins(pins, c.touch, c.serial, c.keep, c.spi, c.i2c);
        Pins expected = TDevice::DefaultPins;
        for (auto [pos, code] : c.changes)
            expected[size_t(pos)] = uint8_t(code);
        EXPECT_EQ(pins, expected) << c.name;
        Pins loaded{};
        device.LoadDefaultPins(loaded, c.touch, c.serial, c.keep, c.spi, c.i2c);
        EXPECT_EQ(loaded, expected) << c.name;
    }

    device.target_family = 3;
    // Only the last ALERT line is cleared when I2C and SPI are off.
    Pins pins = TDevice::DefaultPins;
    // Codes 141 at position 3 and 144 at position 9 are the two ALERT lines; position 9 holds the
    // later one.
    pins[3] = 141;
    pins[9] = 144;
    device.ReservePins(pins, false, true, false, false, false);
    EXPECT_EQ(pins[3], 141);
    EXPECT_EQ(pins[9], 0);
    // With I2C on and an ALERT line present, position 16 keeps its code.
    pins = TDevice::DefaultPins;
    pins[3] = 142;
    device.ReservePins(pins, false, true, false, false, true);
    EXPECT_EQ(pins[16], TDevice::DefaultPins[16]);
    EXPECT_EQ(pins[3], 142);
    // TXON lines: the last one goes unless kept.
    pins = TDevice::DefaultPins;
    pins[5] = 146;
    Pins kept = pins;
    device.ReservePins(pins, false, true, false, false, false);
    EXPECT_EQ(pins[5], 0);
    device.ReservePins(kept, false, true, true, false, false);
    EXPECT_EQ(kept[5], 146);
    // Switched-off functions leave their positions, other codes stay.
    pins = TDevice::DefaultPins;
    pins[0] = 125;
    pins[1] = 126;
    pins[14] = 149;
    pins[15] = 150;
    pins[16] = 151;
    pins[17] = 152;
    pins[20] = 155;
    pins[21] = 7;
    // Touch on family 3 reserves nothing at 0 and 1, so 125 and 126 are cleared there like the
    // I2C, SPI and serial codes; 7 is not a reserved code and stays.
    device.ReservePins(pins, true, false, false, false, false);
    EXPECT_EQ(pins[0], 0);
    EXPECT_EQ(pins[1], 0);
    EXPECT_EQ(pins[14], 0);
    EXPECT_EQ(pins[15], 0);
    EXPECT_EQ(pins[16], 0);
    EXPECT_EQ(pins[17], 0);
    EXPECT_EQ(pins[20], 0);
    EXPECT_EQ(pins[21], 7);
}

TEST_F(DeviceTest, DefaultSettingsMatchTheGoldenRecord)
{
    // Model 38 makes this a family-3 target.
    device.SetProjectModel(38);
    setup_record_t setup;
    // Mask 0xFFFF resets every category, and the tail is loaded in a separate call afterwards.
    device.LoadDefaultSettings(setup, 0xFFFF);
    device.LoadDefaultTail(setup);
    const QByteArray golden = QByteArray::fromHex(GoldenDefaults);
    ASSERT_EQ(golden.size(), 479);
    for (size_t i = 0; i < 479; ++i)
        EXPECT_EQ(setup.bytes[i], uint8_t(golden[qsizetype(i)])) << "byte " << i;

    // Resetting everything over a record full of other values gives the
    // same bytes except 13-16, which no category owns, and the tail.
    setup_record_t other;
    other.bytes.fill(0x77);
    device.LoadDefaultSettings(other, 0xFFFF);
    device.LoadDefaultTail(other);
    for (size_t i = 0; i < 479; ++i) {
        const bool unowned = i >= 13 && i <= 16;
        EXPECT_EQ(other.bytes[i], unowned ? 0x77 : uint8_t(golden[qsizetype(i)])) << "byte " << i;
    }
}

TEST_F(DeviceTest, CategoryResetsTouchOnlyTheirBytes)
{
    device.SetProjectModel(38);
    setup_record_t setup;
    setup.bytes.fill(0x77);
    setup.set_touch_enabled(1);
    // Mask 0x0001 resets only the hardware category: bytes 0 to 8 and the SPI mode stay 0x77, the
    // I2C address becomes 0 and the serial 1 baud rate becomes 115200.
    device.LoadDefaultSettings(setup, 0x0001); // Hardware only
    for (size_t i = 0; i <= 8; ++i)
        EXPECT_EQ(setup.bytes[i], 0x77) << i;
    EXPECT_EQ(setup.i2c_address(), 0u);
    EXPECT_EQ(setup.spi_mode(), 0x77777777u);
    EXPECT_EQ(setup.baud_serial1(), 115200u);
    EXPECT_EQ(setup.pin(0), 0x77);

    // The I/O reset takes its switches from the record's hardware bytes.
    setup_record_t io;
    io.set_touch_enabled(1);    // 21
    io.set_serial1_enabled(0);  // 17
    io.set_rs422_enabled(0);    // 18
    io.set_spi_enabled(1);      // 20
    io.set_i2c_enabled(1);      // 19
    // Mask 0x0020 resets the I/O category, and the touch, serial, RS-422, SPI and I2C switches set
    // above decide the pins.
    device.LoadDefaultSettings(io, 0x0020);
    // On family 3, touch leaves positions 0 and 1 at 73 and 74; I2C puts 149 at 14, SPI puts 151
    // at 23, and with both serial lines off position 20 stays 84. The same reset also sets the LED
    // blink time and the LCD type.
    EXPECT_EQ(io.pin(0), 73);
    EXPECT_EQ(io.pin(1), 74);
    EXPECT_EQ(io.pin(14), 149);
    EXPECT_EQ(io.pin(16), 83); // SPI on: no ALERT at 16
    EXPECT_EQ(io.pin(23), 151);
    EXPECT_EQ(io.pin(20), 84);
    EXPECT_EQ(io.led_blink_ms(), 200u);
    EXPECT_EQ(io.lcd_type(), 0);

    device.SetFamily(1);
    setup_record_t family1;
    family1.set_touch_enabled(1);
    // On family 1, touch takes positions 0 and 1 and clears 22.
    device.LoadDefaultSettings(family1, 0x0020);
    EXPECT_EQ(family1.pin(0), 125);
    EXPECT_EQ(family1.pin(1), 126);
    EXPECT_EQ(family1.pin(22), 0);

    setup_record_t keys;
    // Mask 0x0080 resets the key table and enables the keyboard but leaves the power key text
    // empty; that text belongs to mask 0x0040, together with the 5000 ms power-down pulse.
    device.LoadDefaultSettings(keys, 0x0080);
    const uint8_t first16[16] = {'1', '4', '7', '*', 0x05, 0x06, 0x07, 0x08, '2', '5', '8', '0', 0x15, 0x16, 0x17, 0x18};
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(keys.key_table()[i], first16[i]) << i;
    EXPECT_EQ(keys.key_table()[127], 0xF8);
    EXPECT_EQ(keys.keyboard_enabled(), 1);
    EXPECT_EQ(keys.power_key_text(), QByteArray());

    setup_record_t pc;
    device.LoadDefaultSettings(pc, 0x0040);
    EXPECT_EQ(pc.power_key_text(), QByteArray("!Power-Key!"));
    EXPECT_EQ(pc.long_power_down_pulse_ms(), 5000u);
}

TEST_F(DeviceTest, CommandTextNeedsAnInstalledCodec)
{
    // No codec is installed at the start, so both conversions throw and leave the record
    // unchanged.
    ASSERT_EQ(GetCommandTextCodec(), nullptr);
    message_qkt52xx_t record;
    record.text = "Hello";
    record.data = {1, 2};
    const message_qkt52xx_t before = record;
    try {
        device.CompileCommandString(record, 1);
        ADD_FAILURE() << "no error";
    } catch (const EVylaError &e) {
        EXPECT_EQ(e.Text(), "TDevice::CompileCommandString() - no command codec installed");
    }
    EXPECT_EQ(record, before);
    try {
        device.FormatCommandString(record, 0);
        ADD_FAILURE() << "no error";
    } catch (const EVylaError &e) {
        EXPECT_EQ(e.Text(), "TDevice::FormatCommandString() - no command codec installed");
    }
    EXPECT_EQ(record, before);

    RecordingCodec codec;
    // The codec is global; it is removed at the end so later tests start without one.
    SetCommandTextCodec(&codec);
    record.set_code_page(1251);
    device.CompileCommandString(record, 1); // message: mode 4, a NUL after the bytes
    EXPECT_EQ(codec.lastMode, 4);
    EXPECT_EQ(codec.lastCodePage, 1251);
    // The compiled bytes are appended after the record's existing data (1 and 2), and the record's
    // code page is passed to the codec unchanged.
    EXPECT_EQ(record.data, (byte_v_t{1, 2, 'H', 'e', 'l', 'l', 'o', 0}));
    record.data.clear();
    device.CompileCommandString(record, 0); // macro: mode 1, no NUL
    EXPECT_EQ(codec.lastMode, 1);
    EXPECT_EQ(record.data, (byte_v_t{'H', 'e', 'l', 'l', 'o'}));
    record.data = {'A', 'B'};
    // FormatCommandString passes its kind straight to the codec and replaces the text with the
    // result.
    device.FormatCommandString(record, 1);
    EXPECT_EQ(record.text, "AB");
    EXPECT_EQ(codec.lastMode, 1);
    // A long text is not cut to any fixed buffer.
    record.text = QString(5000, QChar('z'));
    record.data.clear();
    device.CompileCommandString(record, 0);
    EXPECT_EQ(record.data.size(), 5000u);
    SetCommandTextCodec(nullptr);
}

TEST_F(DeviceTest, ChangeEventFromAWorkerRunsOnTheMainThread)
{
    QThread *thread = nullptr;
    device.OnChange = [&](TDevice &) {
        thread = QThread::currentThread();
        ++fired;
    };
    // The model changes on a worker thread, so the handler is only queued and has not run by the
    // time the thread joins.
    std::thread([&] { device.SetProjectModel(55); }).join();
    EXPECT_EQ(fired, 0);
    QElapsedTimer timer;
    timer.start();
    // Pumps the main thread's events for up to five seconds, until the queued handler runs.
    while (fired == 0 && timer.elapsed() < 5000)
        QCoreApplication::processEvents();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}
