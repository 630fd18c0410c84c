#include "settings/core/PortAssignment.h"

#include <gtest/gtest.h>

namespace {

using PinTable = TDevice::PinTable;

constexpr int GP0 = 0, GP1 = 1, KBC7 = 11, KBC8 = 12, IO6 = 13, SDA = 14, ALERT = 16, RX1 = 20, TX1 = 21, SSEL = 23;

// Sets the project model on the device before a TPortAssignment is built on it.
struct Target {
    explicit Target(int model) { device.SetProjectModel(model); }
    TDevice device;
};

TPortOptions Options(bool touch, bool serial1, bool rs422, bool spi, bool i2c, bool encoder = false)
{
    // The flags go in the order touch, serial port 1, RS-422, SPI, I2C and encoder.
    return {touch, serial1, rs422, spi, i2c, encoder};
}

QStringList Row(const TPortAssignment &a, int pin)
{
    const TPortAssignment::TRowTexts r = a.RowTexts(pin);
    return {r.function, r.polarity, r.outputType, r.startup, r.description};
}

// Output n with normal polarity and push/pull is 25+n (28 for #3). Inverted push/pull adds 16
// (44), inverted pull-down adds 32 (60), and normal pull-down adds 48 (76). Input n is 89+n, plus
// 16 when inverted. KeybCol n is n+1 and KeybRow n is 17+n. An empty driver means push/pull, while
// an empty polarity, an unknown name or a bad number gives 0.
TEST(PortAssignment, CodeFromTexts)
{
    const struct {
        const char *function;
        const char *polarity;
        const char *outputType;
        int code;
    } cases[] = {
        {"Output #3", "Normal", "[N/A]", 76}, // a new output gets the pull-down driver
        {"Output #3", "Inverted", "[N/A]", 60},
        {"Output #3", "Normal", "Push/Pull", 28},
        {"Output #3", "Inverted", "Push/Pull", 44},
        {"Output #3", "Inverted", "Pull Down", 60},
        {"Output #3", "Normal", "Pull Down", 76},
        {"Output #3", "Normal", "", 28},
        {"Output #3", "", "Pull Down", 0},
        {"ARES", "Inverted", "Pull Down", 130},
        {"ARES", "Normal", "[N/A]", 127},
        {"ARES", "Inverted", "Push/Pull", 128},
        {"ALERT", "Normal", "Pull Down", 143},
        {"APSWI", "Inverted", "[N/A]", 140},
        {"Input #2", "Inverted", "[N/A]", 107},
        {"Input #2", "Normal", "[N/A]", 91},
        {"Input #2", "", "", 91},
        {"KeybCol #7", "[N/A]", "[N/A]", 8},
        {"KeybRow #7", "[N/A]", "[N/A]", 24},
        {"SDA", "[N/A]", "Pull Down", 149},
        {"DAC Out", "[N/A]", "[N/A]", 159},
        {"[None]", "[N/A]", "[N/A]", 0},
        {"Nothing", "Normal", "Push/Pull", 0},
        {"Input #16", "Normal", "[N/A]", 0},
        {"Output #x", "Normal", "[N/A]", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TPortAssignment::CodeFromTexts(QString::fromLatin1(c.function), QString::fromLatin1(c.polarity),
                                                 QString::fromLatin1(c.outputType)),
                  c.code)
            << c.function << " / " << c.polarity << " / " << c.outputType;
}

TEST(PortAssignment, RowTexts)
{
    Target t(38);
    TPortAssignment a(t.device);
    PinTable pins{};
    pins[0] = 28;  // output 3 normal push-pull
    pins[1] = 60;  // output 3 inverted pull-down... number 3 again
    pins[2] = 107; // input 2 inverted
    pins[3] = 4;   // key column 3
    pins[4] = 130;
    pins[5] = 160;
    pins[6] = 139;
    pins[24] = 17;
    // The high and pulse masks 0x8 set bit 3, so output #3 starts as a pulse on both rows that
    // carry it.
    a.SetAssignment(pins, 0x8, 0x8, {});
    EXPECT_EQ(Row(a, 0), (QStringList{"Output #3", "Normal", "Push/Pull", "Pulse",
                                      "Output #3, push/pull port: H=pin voltage is Vcc"}));
    EXPECT_EQ(Row(a, 1), (QStringList{"Output #3", "Inverted", "Pull Down", "Pulse", "Output #3, pull-down port: H=pin floats"}));
    EXPECT_EQ(Row(a, 2), (QStringList{"Input #2", "Inverted", "[N/A]", "[N/A]", "Input #2, pin at Vcc reads as L"}));
    EXPECT_EQ(Row(a, 3), (QStringList{"KeybCol #3", "[N/A]", "[N/A]", "[N/A]", "Keyboard column #3"}));
    EXPECT_EQ(Row(a, 4), (QStringList{"ARES", "Inverted", "Pull Down", "[N/A]", "Watch dog reset output, Active=Float"}));
    // Code 160 shows as Encoder B.
    EXPECT_EQ(Row(a, 5), (QStringList{"Encoder B", "[N/A]", "[N/A]", "[N/A]", "Rotary encoder pin B"}));
    EXPECT_EQ(Row(a, 6), (QStringList{"APSWI", "Normal", "[N/A]", "[N/A]", "Input from PC's power switch, Pressed=0V"}));
    EXPECT_EQ(Row(a, 7), (QStringList{"[None]", "[N/A]", "[N/A]", "[N/A]", "Non-active pin"}));
    EXPECT_EQ(Row(a, 24), (QStringList{"KeybRow #0", "[N/A]", "[N/A]", "[N/A]", "Keyboard row #0"}));
    EXPECT_EQ(Row(a, RX1), (QStringList{"[None]", "[N/A]", "[N/A]", "[N/A]", "Non-active pin"}));

    pins = {};
    pins[RX1] = 155;
    pins[TX1] = 156;
    // With serial port 1 on, codes 155 and 156 on RX1 and TX1 describe the second serial port.
    a.SetAssignment(pins, 0, 0, Options(false, true, false, false, false));
    EXPECT_EQ(a.RowTexts(RX1).description, QStringLiteral("2nd serial port input"));
    EXPECT_EQ(a.RowTexts(TX1).description, QStringLiteral("2nd serial port output"));
}

TEST(PortAssignment, RowsAndFixedPinsPerFamily)
{
    // Family 2: 22 rows, pins 22 and 23 cleared by any rule run.
    Target f2(10);
    TPortAssignment a(f2.device);
    PinTable pins = TDevice::DefaultPins;
    EXPECT_TRUE(a.SetAssignment(pins, 0, 0, {}));
    EXPECT_EQ(a.RowCount(), 22);
    EXPECT_EQ(a.Pins()[22], 0);
    EXPECT_EQ(a.Pins()[23], 0);
    EXPECT_EQ(a.Pins()[24], 17); // entries beyond the pins are carried along

    // SPI on, family 2: SSEL on the ALERT pin, whose list holds only SSEL.
    a.SetAssignment(pins, 0, 0, Options(false, false, false, true, false));
    // Code 151 is SSEL.
    EXPECT_EQ(a.Pins()[ALERT], 151);
    EXPECT_EQ(a.ChoiceList(pc_function, ALERT), QStringList{"SSEL"});
    EXPECT_EQ(a.ChoiceList(pc_function, 17), QStringList{"SCK"});

    // Touch on, family 2: Touch X/Y fixed on GP0/GP1.
    a.SetAssignment(pins, 0, 0, Options(true, false, false, false, false));
    // Code 125 is Touch X and 126 is Touch Y.
    EXPECT_EQ(a.Pins()[GP0], 125);
    EXPECT_EQ(a.ChoiceList(pc_function, GP1), QStringList{"Touch Y"});

    // Family 3: touch clears Touch X/Y from GP0/GP1, which are free pins.
    Target f3(38);
    TPortAssignment b(f3.device);
    PinTable touched = pins;
    touched[GP0] = 125;
    touched[GP1] = 126;
    EXPECT_TRUE(b.SetAssignment(touched, 0, 0, Options(true, false, false, false, false)));
    EXPECT_EQ(b.RowCount(), 24);
    EXPECT_EQ(b.Pins()[GP0], 0);
    EXPECT_EQ(b.Pins()[GP1], 0);
    // The freed GP0 offers more than one function.
    EXPECT_GT(b.ChoiceList(pc_function, GP0).size(), 1);

    // SPI on, family 3: SSEL on pin 23; the ALERT pin's list is the full one.
    b.SetAssignment(pins, 0, 0, Options(false, false, false, true, false));
    EXPECT_EQ(b.Pins()[SSEL], 151);
    EXPECT_EQ(b.ChoiceList(pc_function, SSEL), QStringList{"SSEL"});
    const QStringList alertList = b.ChoiceList(pc_function, ALERT);
    EXPECT_EQ(alertList.first(), QStringLiteral("[None]"));
    EXPECT_TRUE(alertList.contains(QStringLiteral("ALERT")));
    EXPECT_TRUE(alertList.contains(QStringLiteral("ARES")));

    // I2C on, SPI off, no ALERT anywhere: pin 16 gets ALERT normal pull-down.
    b.SetAssignment(pins, 0, 0, Options(false, false, false, false, true));
    EXPECT_EQ(b.Pins()[ALERT], 143);
    EXPECT_EQ(Row(b, ALERT), (QStringList{"ALERT", "Normal", "Pull Down", "[N/A]",
                                          "Output indicating data to be sent, Active=0V"}));
    // With I2C on, the SDA pin offers only SDA.
    EXPECT_EQ(b.ChoiceList(pc_function, SDA), QStringList{"SDA"});
    // RX1/TX1 are fixed with serial port 1 or RS-422 on.
    b.SetAssignment(pins, 0, 0, Options(false, false, true, false, false));
    EXPECT_EQ(b.ChoiceList(pc_function, RX1), QStringList{"RX1"});
}

TEST(PortAssignment, EncoderLayouts)
{
    const PinTable pins = TDevice::DefaultPins;
    Target m55(55);
    TPortAssignment a(m55.device);
    a.SetAssignment(pins, 0, 0, Options(false, false, false, false, false, true));
    // Model 55 keeps key column 7 (code 8) on KBC7, fixes Encoder B on KBC8 and fixes Encoder A on
    // I/O6.
    EXPECT_EQ(a.Pins()[KBC7], 8);
    EXPECT_EQ(a.RowTexts(KBC8).function, QStringLiteral("Encoder B"));
    EXPECT_EQ(a.RowTexts(IO6).function, QStringLiteral("Encoder A"));
    EXPECT_EQ(a.ChoiceList(pc_function, IO6), QStringList{"Encoder A"});
    EXPECT_GT(a.ChoiceList(pc_function, KBC7).size(), 1);

    // Encoder off on that layout: I/O6 is cleared like any fixed function,
    // KBC8 goes back to key column 8.
    PinTable on;
    uint32_t high, pulse;
    // GetAssignment copies out the current table and masks, so the table can be fed back with the
    // encoder off.
    a.GetAssignment(on, high, pulse);
    EXPECT_TRUE(a.SetAssignment(on, 0, 0, {}));
    EXPECT_EQ(a.Pins()[IO6], 0);
    // KBC8 gets code 9, key column 8.
    EXPECT_EQ(a.Pins()[KBC8], 9);

    Target m38(38);
    TPortAssignment b(m38.device);
    // Model 38 puts Encoder A and B on KBC7 and KBC8, and I/O6 becomes output #6 with normal
    // polarity and pull-down (79 = 25+6+48).
    b.SetAssignment(pins, 0, 0, Options(false, false, false, false, false, true));
    EXPECT_EQ(b.RowTexts(KBC7).function, QStringLiteral("Encoder A"));
    EXPECT_EQ(b.RowTexts(KBC8).function, QStringLiteral("Encoder B"));
    EXPECT_EQ(b.Pins()[IO6], 79);
    EXPECT_EQ(b.RowTexts(IO6).function, QStringLiteral("Output #6"));

    // Off again: the key columns come back where they are free, else 0.
    PinTable held;
    b.GetAssignment(held, high, pulse);
    held[5] = 8; // key column 7 now on KBC1
    b.SetAssignment(held, 0, 0, {});
    // KBC7 gets 0 because key column 7 is already on pin 5, while column 8 is free and returns to
    // KBC8.
    EXPECT_EQ(b.Pins()[KBC7], 0);
    EXPECT_EQ(b.Pins()[KBC8], 9);
}

TEST(PortAssignment, RulesMatchTheDefaultsForEveryOptionCombination)
{
    // For each of three models and all 32 combinations of the first five options, with the encoder
    // left off, the rule run on the default pins must give the same table as the device's default
    // loader fed a setup record with those options.
    for (int model : {10, 38, 55}) {
        Target t(model);
        TPortAssignment a(t.device);
        for (int bits = 0; bits < 32; ++bits) {
            const TPortOptions o = Options(bits & 1, bits & 2, bits & 4, bits & 8, bits & 16);
            a.SetAssignment(TDevice::DefaultPins, 0, 0, o);
            setup_record_t record = TDevice::DefaultSetup();
            record.set_touch_enabled(o.touch);
            record.set_serial1_enabled(o.serial1);
            record.set_rs422_enabled(o.rs422);
            record.set_spi_enabled(o.spi);
            record.set_i2c_enabled(o.i2c);
            t.device.LoadDefaultSettings(record, 0x20);
            EXPECT_EQ(a.Pins(), record.pin_table()) << "model " << model << " options " << bits;
        }
    }
}

TEST(PortAssignment, RuleMarkers)
{
    Target t(38);
    TPortAssignment a(t.device);
    a.SetAssignment(TDevice::DefaultPins, 0, 0, {});
    EXPECT_FALSE(a.AnyChanged());
    // ApplyPinRules returns true when it changed pins, and with its second argument true it marks
    // them. Serial port 1 plus I2C changes SDA, pin 15, ALERT, RX1 and TX1.
    EXPECT_TRUE(a.ApplyPinRules(Options(false, true, false, false, true), true));
    EXPECT_TRUE(a.AnyChanged());
    for (int pin : {SDA, 15, ALERT, RX1, TX1})
        EXPECT_TRUE(a.PinChanged(pin)) << pin;
    EXPECT_FALSE(a.PinChanged(GP0));
    // The options were not stored: a refresh goes back to them.
    EXPECT_EQ(a.Options(), TPortOptions{});
    // A run without changes clears the markers when it marks.
    EXPECT_FALSE(a.ApplyPinRules(Options(false, true, false, false, true), true));
    EXPECT_FALSE(a.AnyChanged());
    EXPECT_FALSE(a.PinChanged(SDA));
}

TEST(PortAssignment, UnknownCodesBecomeNone)
{
    Target t(38);
    TPortAssignment a(t.device);
    PinTable pins = TDevice::DefaultPins;
    // Codes 200 and 250 are unknown, and 161 is accepted only on GP0. All three become 0 and their
    // pins are marked changed, while GP0 and untouched pins are not.
    pins[2] = 200;
    pins[5] = 161; // the DAC code belongs to GP0 only
    pins[GP0] = 161;
    pins[30] = 250;
    EXPECT_TRUE(a.SetAssignment(pins, 0, 0, {}));
    EXPECT_EQ(a.Pins()[2], 0);
    EXPECT_EQ(a.Pins()[5], 0);
    EXPECT_EQ(a.Pins()[30], 0);
    EXPECT_EQ(a.Pins()[GP0], 161);
    EXPECT_EQ(a.RowTexts(2).function, QStringLiteral("[None]"));
    EXPECT_TRUE(a.AnyChanged());
    EXPECT_TRUE(a.PinChanged(2));
    EXPECT_TRUE(a.PinChanged(5));
    EXPECT_FALSE(a.PinChanged(GP0));
    EXPECT_FALSE(a.PinChanged(3));
}

TEST(PortAssignment, ChoiceLists)
{
    Target t(38);
    TPortAssignment a(t.device);
    PinTable pins{};
    pins[SDA] = 30;   // output 5 on the SDA pin
    pins[3] = 91;     // input 2
    pins[4] = 8;      // key column 7
    pins[5] = 26;     // output 1
    pins[6] = 129;    // ARES, normal pull-down
    pins[7] = 17;     // key row 0
    a.SetAssignment(pins, 0, 0, {});

    // An output on the SDA pin offers only the pull-down driver, while an output elsewhere offers
    // both.
    EXPECT_EQ(a.ChoiceList(pc_output_type, SDA), QStringList{"Pull Down"});
    EXPECT_EQ(a.ChoiceList(pc_output_type, 5), (QStringList{"Push/Pull", "Pull Down"}));
    // Inputs have no driver choice, key columns no polarity choice, and only outputs get startup
    // choices.
    EXPECT_EQ(a.ChoiceList(pc_output_type, 3), QStringList{"[N/A]"});
    EXPECT_EQ(a.ChoiceList(pc_polarity, 3), (QStringList{"Normal", "Inverted"}));
    EXPECT_EQ(a.ChoiceList(pc_polarity, 4), QStringList{"[N/A]"});
    EXPECT_EQ(a.ChoiceList(pc_polarity, 6), (QStringList{"Normal", "Inverted"}));
    EXPECT_EQ(a.ChoiceList(pc_startup, 5), (QStringList{"Low (L)", "High (H)", "Pulse"}));
    EXPECT_EQ(a.ChoiceList(pc_startup, 6), QStringList{"[N/A]"});

    // Pin 10 holds nothing and pin 3 holds input 2. A function held by one pin is left out of
    // every other pin's list but stays in its holder's.
    const QStringList other = a.ChoiceList(pc_function, 10);
    const QStringList holder = a.ChoiceList(pc_function, 3);
    for (const char *held : {"Input #2", "Output #1", "Output #5", "KeybCol #7", "ARES"}) {
        EXPECT_FALSE(other.contains(QLatin1String(held))) << held;
    }
    EXPECT_TRUE(holder.contains(QStringLiteral("Input #2")));
    EXPECT_TRUE(a.ChoiceList(pc_function, 6).contains(QStringLiteral("ARES")));
    // Keyboard rows are not offered on pin 10.
    for (const QString &item : other)
        EXPECT_FALSE(item.startsWith(QStringLiteral("KeybRow"))) << item.toStdString();
    // ALERT needs I2C or SPI, TXON RS-422; the analog inputs and the DAC
    // their own pins.
    EXPECT_FALSE(other.contains(QStringLiteral("ALERT")));
    EXPECT_FALSE(other.contains(QStringLiteral("TXON")));
    EXPECT_FALSE(other.contains(QStringLiteral("Analog In #0")));
    const QStringList gp0 = a.ChoiceList(pc_function, GP0);
    EXPECT_TRUE(gp0.contains(QStringLiteral("Analog In #0")));
    EXPECT_TRUE(gp0.contains(QStringLiteral("DAC Out")));
    // The function list starts with [None], then Input #0, and ends with APSWI.
    EXPECT_EQ(other.first(), QStringLiteral("[None]"));
    EXPECT_EQ(other.at(1), QStringLiteral("Input #0"));
    EXPECT_EQ(other.last(), QStringLiteral("APSWI"));

    // RS-422 and I2C are switched on, which makes TXON available.
    a.SetAssignment(pins, 0, 0, Options(false, false, true, false, true));
    const QStringList withOptions = a.ChoiceList(pc_function, 10);
    EXPECT_TRUE(withOptions.contains(QStringLiteral("TXON")));
    // The I2C rule put ALERT on pin 16: no other pin is offered it.
    EXPECT_FALSE(withOptions.contains(QStringLiteral("ALERT")));
    EXPECT_TRUE(a.ChoiceList(pc_function, ALERT).contains(QStringLiteral("ALERT")));
}

TEST(PortAssignment, ChoicesAndStartupColumn)
{
    Target t(38);
    TPortAssignment a(t.device);
    PinTable pins{};
    pins[2] = 91; // input 2: "Normal", "[N/A]"
    a.SetAssignment(pins, 0, 0, {});
    // Choosing an output on a row that showed Normal and [N/A] gives normal pull-down (76), as in
    // the CodeFromTexts table. Input 2 is freed, and output 3's user becomes pin 2.
    a.Choose(pc_function, QStringLiteral("Output #3"), 2);
    EXPECT_EQ(a.Pins()[2], 76);
    EXPECT_EQ(a.OutputUser(3), 2);
    EXPECT_EQ(a.InputUser(2), TPortAssignment::Free);

    // Output 3's startup is bit 3 of both masks. Pulse sets both, High sets only the high mask,
    // and Low clears both.
    a.Choose(pc_startup, QStringLiteral("Pulse"), 2);
    EXPECT_EQ(a.HighMask(), 0x8u);
    EXPECT_EQ(a.PulseMask(), 0x8u);
    EXPECT_EQ(a.RowTexts(2).startup, QStringLiteral("Pulse"));
    a.Choose(pc_startup, QStringLiteral("High (H)"), 2);
    EXPECT_EQ(a.HighMask(), 0x8u);
    EXPECT_EQ(a.PulseMask(), 0u);
    a.Choose(pc_startup, QStringLiteral("Low (L)"), 2);
    EXPECT_EQ(a.HighMask(), 0u);
    EXPECT_EQ(a.PulseMask(), 0u);

    // Inverting the pull-down output gives 60, and switching it to push/pull gives 44.
    a.Choose(pc_polarity, QStringLiteral("Inverted"), 2);
    EXPECT_EQ(a.Pins()[2], 60);
    a.Choose(pc_output_type, QStringLiteral("Push/Pull"), 2);
    EXPECT_EQ(a.Pins()[2], 44);
    // A named function keeps the polarity and driver the row showed.
    a.Choose(pc_function, QStringLiteral("ARES"), 2);
    // ARES with Inverted and Push/Pull gives 128, the same code CodeFromTexts yields for those
    // texts.
    EXPECT_EQ(a.Pins()[2], 128);
    a.Choose(pc_function, QStringLiteral("[None]"), 2);
    EXPECT_EQ(a.Pins()[2], 0);
}

TEST(PortAssignment, AliasCodes)
{
    Target t(38);
    TPortAssignment a(t.device);
    PinTable pins{};
    pins[GP0] = 161;
    pins[9] = 160;
    a.SetAssignment(pins, 0, 0, {});
    // The alias codes 161 and 160 show as DAC Out and Encoder B and are stored unchanged.
    EXPECT_EQ(a.RowTexts(GP0).function, QStringLiteral("DAC Out"));
    EXPECT_EQ(a.RowTexts(9).function, QStringLiteral("Encoder B"));
    EXPECT_EQ(a.Pins()[GP0], 161);
    EXPECT_EQ(a.Pins()[9], 160);
    // The alias holds Encoder B; on KBC8 the encoder rules take it for
    // Encoder B.
    EXPECT_EQ(a.FunctionUser(158), 9);
    pins[KBC8] = 160;
    a.SetAssignment(pins, 0, 0, {});
    EXPECT_EQ(a.Pins()[KBC8], 9);
    QString name;
    // IsFunctionAssigned(159) also finds the DAC through its alias 161 on GP0 and names it.
    EXPECT_TRUE(a.IsFunctionAssigned(159, name));
    EXPECT_EQ(name, QStringLiteral("DAC Out"));

    // The same function again keeps the byte; another one replaces it; a
    // new choice of "DAC Out" stores 159.
    a.Choose(pc_function, QStringLiteral("DAC Out"), GP0);
    EXPECT_EQ(a.Pins()[GP0], 161);
    a.Choose(pc_function, QStringLiteral("Analog In #0"), GP0);
    EXPECT_EQ(a.Pins()[GP0], 121);
    a.Choose(pc_function, QStringLiteral("DAC Out"), GP0);
    EXPECT_EQ(a.Pins()[GP0], 159);
}

TEST(PortAssignment, FunctionAndKeyColumnQueries)
{
    Target t(38);
    TPortAssignment a(t.device);
    PinTable pins{};
    QString name;
    a.SetAssignment(pins, 0, 0, {});
    // The name is filled in even when no pin holds the function.
    EXPECT_FALSE(a.IsFunctionAssigned(143, name));
    EXPECT_EQ(name, QStringLiteral("ALERT"));
    // With I2C on, any of the codes 141 to 144 on pin 9 counts as ALERT being held.
    for (uint8_t held : {141, 142, 143, 144}) {
        pins[9] = held;
        a.SetAssignment(pins, 0, 0, Options(false, false, false, false, true));
        EXPECT_TRUE(a.IsFunctionAssigned(143, name)) << int(held);
        EXPECT_EQ(name, QStringLiteral("ALERT"));
    }
    name = QStringLiteral("stale");
    // A function no pin holds clears the name. Codes 0 and 250 are likewise not assigned.
    EXPECT_FALSE(a.IsFunctionAssigned(7, name));
    EXPECT_TRUE(name.isEmpty());
    EXPECT_FALSE(a.IsFunctionAssigned(0, name));
    EXPECT_FALSE(a.IsFunctionAssigned(250, name));

    pins = {};
    pins[6] = 4;
    pins[9] = 4;
    pins[25] = 5; // beyond the shown pins
    a.SetAssignment(pins, 0, 0, {});
    int index = -1;
    // Key column 3 (code 4) sits on pins 6 and 9, and the search returns the first one, pin 6,
    // named KBC2.
    EXPECT_TRUE(a.FindKeyColumnPin(3, name, index));
    EXPECT_EQ(index, 6);
    EXPECT_EQ(name, QStringLiteral("KBC2"));
    // Key column 4 (code 5) sits only on pin 25, outside the shown pins. So it is not found, the
    // index becomes 255 and the name is empty.
    EXPECT_FALSE(a.FindKeyColumnPin(4, name, index));
    EXPECT_EQ(index, 255);
    EXPECT_TRUE(name.isEmpty());
}

} // namespace
