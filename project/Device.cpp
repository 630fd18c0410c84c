/*
 * Tracks which controller model and family the project targets, beside the connected and default
 * ones. It raises a change event on the GUI thread, posting the call when invoked elsewhere. It
 * builds one default setup record and copies byte ranges of it into a setup record by category
 * mask. Pin positions are reserved for the enabled interfaces, and command text is converted to
 * and from bytes through the installed codec.
 */
#include "project/Device.h"
#include "project/CommandTextCodec.h"
#include "project/EEProm.h"
#include "project/LinkState.h"

#include "foundation/Error.h"
#include "foundation/GuiThread.h"

#include <cstring>

namespace {

// Bits of the mask taken by LoadDefaultSettings; CAT_ALL alone also restores bytes 0 to 8.
enum : uint32_t {
    CAT_HARDWARE = 0x0001,
    CAT_STARTUP = 0x0002,
    CAT_DISPLAY = 0x0004,
    CAT_PICTURE = 0x0008,
    CAT_MESSAGES = 0x0010,
    CAT_IO = 0x0020,
    CAT_PC_CONTROL = 0x0040,
    CAT_KEYBOARD = 0x0080,
    CAT_MACRO = 0x0100,
    CAT_TCPIP = 0x0200,
    CAT_ALL = 0xFFFF,
};

// Copies bytes [from, from + count) of the defaults into the record.
void Take(setup_record_t &to, const setup_record_t &from, size_t offset, size_t count)
{
    // No bounds check: offset + count must stay within the record's bytes.
    std::memcpy(to.bytes.data() + offset, from.bytes.data() + offset, count);
}

// Runs once, from DefaultSetup; its pin table is DefaultPins with no interface reservation
// applied.
setup_record_t MakeDefaultSetup()
{
    setup_record_t s;
    s.set_lcd_type(255);
    s.set_lcd_width(128);
    s.set_lcd_height(64);
    // Hardware
    s.set_i2c_address(0);
    s.set_serial1_enabled(1);
    s.set_rs422_enabled(0);
    s.set_i2c_enabled(0);
    s.set_spi_enabled(0);
    s.set_touch_enabled(1);
    s.set_touch_swap_xy(0);
    s.set_baud_serial0(115200);
    s.set_baud_serial1(115200);
    s.set_encoder_enabled(0);
    s.set_encoder_report_ms(30);
    // Start-up
    s.set_tab_width(8);
    s.set_ansi(1);
    s.set_auto_linefeed(1);
    s.set_horizontal_wrap(1);
    s.set_vertical_wrap(1);
    // Display
    s.set_contrast(128);
    s.set_gamma(128);
    s.set_backlight_intensity(15);
    s.set_backlight_blink_ms(200);
    s.set_backlight_state(1);
    // Start-up picture
    s.set_startup_picture(-1);
    // Messages
    s.set_sysmsg_power_down("Powering Down..");
    s.set_sysmsg_watchdog_reset("Watchdog Reset");
    s.set_sysmsg_shutdown("Shutting Down..");
    s.set_sysmsg_hard_shutdown("Hard Shutdown");
    // I/O
    s.set_pin_table(TDevice::DefaultPins);
    s.set_led_blink_ms(200);
    // PC control
    s.set_power_key_notify(1);
    s.set_pc_control_extra(1);
    s.set_power_key_debounce_ms(40);
    s.set_power_down_wait_s(5);
    s.set_power_down_pulse_ms(200);
    s.set_long_power_down_pulse_ms(5000);
    s.set_reset_pulse_ms(200);
    s.set_wait_after_reset_ms(200);
    s.set_power_key_notify_interval_ms(1000);
    s.set_power_key_text("!Power-Key!");
    // Keyboard: a keypad in columns 0-3, rows 0-3; column c row r else
    // holds c x 16 + r + 1.
    s.set_keyboard_enabled(1);
    s.set_key_report(1);
    static const char *const keypad[4] = {"147*", "2580", "369C", "ABCD"};
    for (int column = 0; column < 16; ++column)
        for (int row = 0; row < 8; ++row) {
            uint8_t key = uint8_t(column * 16 + row + 1);
            if (column < 4 && row < 4)
                key = uint8_t(keypad[column][row]);
            // Each column takes 8 bytes, 128 in all: column 1 row 2 stores keypad[1][2], '8', at
            // offset 10, while column 5 row 2 stores 83 at offset 42.
            s.bytes[setup_record_t::KeyTableOffset + size_t(column * 8 + row)] = key;
        }
    // Start-up macro
    s.set_startup_macro(-1);
    // TCP/IP
    s.set_dhcp_enabled(1);
    s.set_netmask({255, 255, 255, 0});
    return s;
}

} // namespace

// One code per pin position, 32 in all; ReservePins overwrites or clears single positions of a
// copy.
const TDevice::PinTable TDevice::DefaultPins = {73, 74, 75, 76, 1,  2,  3,  4,  5,  6,  7,  8,  9,  79, 81, 82,
                                                83, 77, 78, 80, 84, 85, 86, 87, 17, 18, 19, 20, 21, 22, 23, 24};

TDevice::TDevice() { Init(); }
// alive_ is destroyed with the object, so calls already posted by FireChange find their weak
// pointer expired and do nothing.
TDevice::~TDevice() { OnChange = nullptr; }

void TDevice::Init()
{
    connected_family = 0;
    target_family = 0;
    connected_model = 0;
    project_model = 0;
    default_model = 38;
    default_family = 3;
}

void TDevice::FireChange()
{
    if (!OnChange)
        return;
    if (IsGuiThread()) {
        OnChange(*this);
        return;
    }
    // The weak copy lets the posted call detect that this object has gone before it touches
    // OnChange.
    std::weak_ptr<int> alive = alive_;
    PostMainThreadCall(TPostTarget::Application, [this, alive] {
        if (!alive.expired() && OnChange)
            OnChange(*this);
    });
}

void TDevice::SetProjectModel(int model)
{
    // Models outside 0 to 55 are ignored without an event.
    if (model < 0 || model > 55)
        return;
    // A repeated model still applies when target_family has since been changed by SetFamily.
    if (model == project_model && TEEProm::GetFamily(model) == target_family)
        return;
    project_model = model;
    // Model 0 clears the project model but leaves target_family as it was.
    if (model != 0)
        target_family = TEEProm::GetFamily(model);
    FireChange();
}

void TDevice::SetFamily(int family)
{
    if (family < 0 || family > 4)
        return;
    // Choosing a family always drops the project model; only the same family with no project model
    // is a no-op.
    if (family == target_family && project_model == 0)
        return;
    target_family = family;
    project_model = 0;
    FireChange();
}

void TDevice::SetConnectedModel(int model)
{
    if (model < 0 || model > 55)
        return;
    if (model == connected_model && TEEProm::GetFamily(model) == connected_family)
        return;
    // Unlike the other setters, this raises no change event.
    connected_model = model;
    if (model != 0)
        connected_family = TEEProm::GetFamily(model);
}

bool TDevice::IsSimulatorTarget() const
{
    ILinkState *link = GetLinkState();
    return link != nullptr && link->IsSimulatorTarget();
}

uint32_t TDevice::SimulatorFlashBase() const
{
    ILinkState *link = GetLinkState();
    if (link == nullptr || !link->IsSimulatorTarget())
        return 0;
    return link->SimulatorFlashBase();
}

// Families other than 3 and 4 return true even with project_model 0. Example: target 3, connected
// family 2, default 38 in family 3, so project_model becomes 38.
bool TDevice::EffectiveModel()
{
    if (project_model != 0)
        return true;
    if (target_family == 3) {
        if (connected_family == 3 && connected_model != 0) {
            project_model = connected_model;
            return true;
        }
        if (default_family == 3 && default_model != 0) {
            project_model = default_model;
            return true;
        }
        return false;
    }
    if (target_family == 4) {
        if (connected_family == 4 && connected_model != 0) {
            project_model = connected_model;
            return true;
        }
        return false;
    }
    return true;
}

void TDevice::LoadDefaultPins(PinTable &pins, bool touch, bool serial, bool keepTxOn, bool spi, bool i2c) const
{
    pins = DefaultPins;
    ReservePins(pins, touch, serial, keepTxOn, spi, i2c);
}

// Enabled interfaces write their codes at fixed positions; disabled ones clear a position only if
// it still holds that interface's code, so other assignments survive.
void TDevice::ReservePins(PinTable &pins, bool touch, bool serial, bool keepTxOn, bool spi, bool i2c) const
{
    auto clearIf = [&pins](int pos, uint8_t code) {
        if (pins[size_t(pos)] == code)
            pins[size_t(pos)] = 0;
    };
    // Touch X and Y
    if (touch && target_family < 3) {
        pins[0] = 125;
        pins[1] = 126;
    } else {
        clearIf(0, 125);
        clearIf(1, 126);
    }
    // RX1 and TX1
    if (serial) {
        pins[20] = 155;
        pins[21] = 156;
    } else {
        clearIf(20, 155);
        clearIf(21, 156);
    }
    // SSEL, SCK, MISO, MOSI
    if (spi) {
        // SSEL sits at position 23 from family 3 on and at 16 before; both are cleared when SPI is
        // off.
        pins[target_family >= 3 ? 23 : 16] = 151;
        pins[17] = 152;
        pins[18] = 153;
        pins[19] = 154;
    } else {
        clearIf(16, 151);
        clearIf(23, 151);
        clearIf(17, 152);
        clearIf(18, 153);
        clearIf(19, 154);
    }
    // The scan runs after the serial and SPI changes, but before I2C, and keeps the last position
    // holding an ALERT code (141 to 144) or a TX-on code (145 to 148).
    int lastAlert = -1;
    int lastTxOn = -1;
    for (int i = 0; i < 32; ++i) {
        uint8_t code = pins[size_t(i)];
        if (code >= 141 && code <= 144)
            lastAlert = i;
        if (code >= 145 && code <= 148)
            lastTxOn = i;
    }
    // SDA and SCL, with an ALERT line when there is none yet
    if (i2c) {
        pins[14] = 149;
        pins[15] = 150;
        // ALERT 143 goes to position 16 only without SPI, which may use 16 for SSEL, and only when
        // no ALERT exists yet.
        if (!spi && lastAlert < 0)
            pins[16] = 143;
    } else {
        clearIf(14, 149);
        clearIf(15, 150);
    }
    // With neither bus, only the last ALERT found is cleared; earlier ones stay.
    if (!i2c && !spi && lastAlert >= 0)
        pins[size_t(lastAlert)] = 0;
    if (!keepTxOn && lastTxOn >= 0)
        pins[size_t(lastTxOn)] = 0;
    // Applied last, so positions 22 and 23 end up zero below family 3 whatever was set above.
    if (target_family < 3) {
        pins[22] = 0;
        pins[23] = 0;
    }
}

const setup_record_t &TDevice::DefaultSetup()
{
    // A function-local static, built on first call; C++ makes that initialisation happen once even
    // across threads.
    static const setup_record_t defaults = MakeDefaultSetup();
    return defaults;
}

void TDevice::LoadDefaultSettings(setup_record_t &setup, uint32_t mask) const
{
    const setup_record_t &d = DefaultSetup();
    // No range here or below copies bytes 13 to 16 or 39 to 70.
    if (mask == CAT_ALL)
        Take(setup, d, 0, 9);
    if (mask & CAT_HARDWARE) {
        Take(setup, d, 9, 4);
        Take(setup, d, 17, 22); // 17 to 38
    }
    if (mask & CAT_STARTUP) {
        Take(setup, d, 200, 21); // 200 to 220
    }
    if (mask & CAT_DISPLAY)
        Take(setup, d, 238, 21); // 238 to 258
    if (mask & CAT_PICTURE)
        Take(setup, d, 221, 17); // 221 to 237
    if (mask & CAT_MESSAGES)
        Take(setup, d, 131, 69); // 131 to 199
    // This uses the record's current interface flags; with CAT_HARDWARE in the mask those flags
    // were already restored above, so the order matters. rs422_enabled is passed as keepTxOn.
    if (mask & CAT_IO) {
        Take(setup, d, 71, 14); // 71 to 84
        PinTable pins;
        LoadDefaultPins(pins, setup.touch_enabled() != 0, setup.serial1_enabled() != 0,
                        setup.rs422_enabled() != 0, setup.spi_enabled() != 0, setup.i2c_enabled() != 0);
        setup.set_pin_table(pins);
    }
    if (mask & CAT_PC_CONTROL)
        Take(setup, d, 85, 46); // 85 to 130
    if (mask & CAT_KEYBOARD)
        Take(setup, d, 259, 130); // 259 to 388
    // Bytes 425 to 428.
    if (mask & CAT_MACRO)
        Take(setup, d, 425, 4);
    if (mask & CAT_TCPIP)
        Take(setup, d, 389, 36); // 389 to 424
}

void TDevice::LoadDefaultTail(setup_record_t &setup) const
{
    // Inclusive bounds: nine bytes, 429 through 437.
    for (size_t i = 429; i <= 437; ++i)
        setup.bytes[i] = 0;
    setup.set_sd_card_path(QByteArray());
}

void TDevice::CompileCommandString(message_qkt52xx_t &record, int kind) const
{
    ICommandTextCodec *codec = GetCommandTextCodec();
    if (codec == nullptr)
        ThrowError(QStringLiteral("TDevice::CompileCommandString()"), QStringLiteral("no command codec installed"));
    // Messages parse in mode 4 and gain a trailing 0; macros use mode 1. The bytes are appended
    // after any existing data, not replacing it.
    std::vector<uint8_t> bytes = codec->Parse(record.text, kind == 1 ? 4 : 1, record.code_page());
    if (kind == 1)
        bytes.push_back(0);
    record.data.insert(record.data.end(), bytes.begin(), bytes.end());
}

void TDevice::FormatCommandString(message_qkt52xx_t &record, int kind) const
{
    ICommandTextCodec *codec = GetCommandTextCodec();
    if (codec == nullptr)
        ThrowError(QStringLiteral("TDevice::FormatCommandString()"), QStringLiteral("no command codec installed"));
    // The codec gets a copy of the data; only text is replaced.
    std::vector<uint8_t> bytes = record.data;
    record.text = codec->FormatBytes(bytes, kind, record.code_page());
}

// 89 to 104 are input ports 0 to 15 and 105 to 120 output ports 0 to 15 (107 gives output 2). Any
// other code returns -1 with isInput set true.
int TDevice::DecodePortCode(int code, bool &isInput)
{
    if (code >= 89 && code <= 104) {
        isInput = true;
        return code - 89;
    }
    if (code >= 105 && code <= 120) {
        isInput = false;
        return code - 105;
    }
    isInput = true;
    return -1;
}
