/*
 * Holds a table of 32 pin codes and two start-up bit masks indexed by output number, and turns
 * each code into grid texts and back. Codes fall into ranges: key columns 1..16, key rows 17..24,
 * outputs 25..88 in four driver and polarity groups of 16, inputs 89..120, and from 121 on the
 * named functions of the Functions table. RecountUsage rebuilds the per-number usage arrays that
 * FunctionChoices and FunctionFree read. ApplyPinRules leaves usage as it was, so Refresh wraps it
 * in recounts. Choose maps a chosen text through RowTexts and CodeFromTexts back to a code and
 * mask bits.
 */
#include "settings/core/PortAssignment.h"

namespace {

// Indices into the pin table, in the order of PinName: 11 is KBC7, 12 is KBC8 and 13 is I/O6.
constexpr int PinKbc7 = 11;
constexpr int PinKbc8 = 12;
constexpr int PinIo6 = 13;
constexpr uint8_t EncoderACode = 157;
constexpr uint8_t EncoderBCode = 158;

// These texts also serve as keys: CodeFromTexts, Inverted and Choose compare incoming texts with
// these exact strings, so the row texts and the choice lists must match them.
const char *const NoneText = "[None]";
const char *const NotApplicable = "[N/A]";
const char *const NormalText = "Normal";
const char *const InvertedText = "Inverted";
const char *const PushPullText = "Push/Pull";
const char *const PullDownText = "Pull Down";
const char *const LowText = "Low (L)";
const char *const HighText = "High (H)";
const char *const PulseText = "Pulse";

// The four codes of an output group: base + 0 normal push-pull, + 1
// inverted push-pull, + 2 normal pull-down, + 3 inverted pull-down.
#define VYLA_OUTPUT_GROUP(base, name, what)                                                                  \
    {base, base + 1, base + 2, 1, name, what ", Active=Vcc"}, {base + 1, base, base + 3, 2, name, what ", Active=0V"}, \
        {base + 2, base + 3, base, 3, name, what ", Active=0V"}, {base + 3, base + 2, base + 1, 4, name, what ", Active=Float"}

// Entry order matters. FunctionIndexByName returns the first entry of a name, which is the normal
// push-pull entry of an output group or APSWI 139. FunctionIndex stops at the closing "[None]",
// and RowTexts uses the last index as its fallback. Five groups of four, two APSWI entries and 18
// single entries make the 40 entries.
const std::array<TNamedFunction, NamedFunctionCount> Functions{{
    VYLA_OUTPUT_GROUP(127, "ARES", "Watch dog reset output"),
    VYLA_OUTPUT_GROUP(131, "APWR", "PC power off output"),
    VYLA_OUTPUT_GROUP(135, "ASPWR", "Disconnect PC's power switch"),
    {139, 140, 0, 5, "APSWI", "Input from PC's power switch, Pressed=0V"},
    {140, 139, 0, 6, "APSWI", "Input from PC's power switch, Pressed=Vcc"},
    VYLA_OUTPUT_GROUP(141, "ALERT", "Output indicating data to be sent"),
    VYLA_OUTPUT_GROUP(145, "TXON", "Output active during send (RS485)"),
    {125, 0, 0, 7, "Touch X", "Analog input internally used for touch-screen"},
    {126, 0, 0, 7, "Touch Y", "Analog input internally used for touch-screen"},
    {149, 0, 0, 7, "SDA", "I2C data input/output"},
    {150, 0, 0, 7, "SCL", "I2C clock input"},
    {155, 0, 0, 7, "RX1", "2nd serial port input"},
    {156, 0, 0, 7, "TX1", "2nd serial port output"},
    {152, 0, 0, 7, "SCK", "SPI clock input"},
    {153, 0, 0, 7, "MISO", "SPI master in, slave out"},
    {154, 0, 0, 7, "MOSI", "SPI master out, slave in"},
    {151, 0, 0, 7, "SSEL", "Selection input for SPI (must be pulled low)"},
    {121, 0, 0, 7, "Analog In #0", "Analog input #0"},
    {159, 0, 0, 7, "DAC Out", "DAC output"},
    {122, 0, 0, 7, "Analog In #1", "Analog input #1"},
    {123, 0, 0, 7, "Analog In #2", "Analog input #2"},
    {124, 0, 0, 7, "Analog In #3", "Analog input #3"},
    {157, 0, 0, 7, "Encoder A", "Rotary encoder pin A"},
    {158, 0, 0, 7, "Encoder B", "Rotary encoder pin B"},
    {0, 0, 0, 7, "[None]", "Non-active pin"},
}};
#undef VYLA_OUTPUT_GROUP

// Inputs 89..104 read normal and 105..120 inverted. The modulo gives the number within a group of
// 16: code 79 is (79 - 25) % 16 = output 6.
bool IsInputCode(int code) { return code >= 89 && code <= 120; }
bool IsOutputCode(int code) { return code >= 25 && code <= 88; }
bool IsKeyColumnCode(int code) { return code >= 1 && code <= 16; }
bool IsKeyRowCode(int code) { return code >= 17 && code <= 24; }
int OutputNumber(int code) { return (code - 25) % 16; }
int InputNumber(int code) { return (code - 89) % 16; }

// The code a pin's code stands for: Encoder B for 160, DAC Out for 161 on
// GP0.
int DisplayCode(int code, int pin)
{
    if (code == EncoderBAliasCode)
        return EncoderBCode;
    if (code == DacOnGp0Code && pin == 0)
        return DacOutCode;
    return code;
}

// The table entry of a code (searching stops at "[None]"), or -1.
int FunctionIndex(int code)
{
    // Code 0 never matches because the loop stops at "[None]", so an unassigned pin yields -1, as
    // an unknown code does.
    for (int i = 0; i < NamedFunctionCount && Functions[size_t(i)].code != 0; ++i)
        if (Functions[size_t(i)].code == code)
            return i;
    return -1;
}

int FunctionIndexByName(const QString &name)
{
    // Compares the whole table, "[None]" included, and returns the first entry with that name.
    for (int i = 0; i < NamedFunctionCount; ++i)
        if (name == QLatin1String(Functions[size_t(i)].name))
            return i;
    return -1;
}

// "Prefix" followed by a number within [0, limit): the number, else -1.
int NumberAfter(const QString &text, const char *prefix, int limit)
{
    const QLatin1String p(prefix);
    if (!text.startsWith(p))
        return -1;
    bool ok = false;
    // "Output #6" with prefix "Output #" and limit 16 gives 6. "Output #16" or "Output #x" give
    // -1.
    const int n = text.mid(p.size()).toInt(&ok);
    return ok && n >= 0 && n < limit ? n : -1;
}

// Only the exact text "Inverted" counts as inverted; "Normal", "[N/A]" and an empty text all mean
// normal.
bool Inverted(const QString &polarity) { return polarity == QLatin1String(InvertedText); }

} // namespace

bool IsKnownPinCode(int code, int pin) { return (code >= 0 && code <= 160) || (code == DacOnGp0Code && pin == 0); }

QString TPortAssignment::TRowTexts::Column(int column) const
{
    switch (column) {
    case pc_function: return function;
    case pc_polarity: return polarity;
    case pc_output_type: return outputType;
    case pc_startup: return startup;
    case pc_description: return description;
    // pc_pin and any other column give an empty text; the pin's name comes from PinName.
    default: return QString();
    }
}

TPortAssignment::TPortAssignment(const TDevice &device) : device_(device) { RecountUsage(); }

int TPortAssignment::Family() const { return device_.target_family; }
int TPortAssignment::Model() const { return device_.project_model; }
int TPortAssignment::RowCount() const { return Family() >= 3 ? 24 : 22; }

QString TPortAssignment::PinName(int pin)
{
    static const char *const names[24] = {"GP0",  "GP1",  "GP2",  "GP3",  "KBC0", "KBC1", "KBC2", "KBC3",
                                          "KBC4", "KBC5", "KBC6", "KBC7", "KBC8", "I/O6", "SDA",  "SCL",
                                          "ALERT", "SCK", "MISO", "MOSI", "RX1",  "TX1",  "I/O5", "SSEL"};
    // Indices follow the pin table; names 22 and 23 belong to rows shown only when RowCount is 24.
    return pin >= 0 && pin < 24 ? QString::fromLatin1(names[pin]) : QString();
}

bool TPortAssignment::SetAssignment(const PinTable &pins, uint32_t highMask, uint32_t pulseMask,
                                    const TPortOptions &options)
{
    pins_ = pins;
    highMask_ = highMask;
    pulseMask_ = pulseMask;
    options_ = options;
    // A code nobody knows (a damaged project or read-back) is no function:
    // the pin shows and stores "[None]", marked so that the user sees it.
    bool repaired = false;
    // Only unknown codes are repaired and marked. Markers already set on other pins stay, and the
    // later Refresh sets none.
    for (int pin = 0; pin < 32; ++pin)
        if (!IsKnownPinCode(pins_[size_t(pin)], pin)) {
            pins_[size_t(pin)] = 0;
            changed_[size_t(pin)] = true;
            anyChanged_ = true;
            repaired = true;
        }
    // Refresh runs after the repair so that the rules see 0 in place of the unknown code and usage
    // is counted for the final table.
    const bool ruled = Refresh();
    return repaired || ruled;
}

void TPortAssignment::GetAssignment(PinTable &pins, uint32_t &highMask, uint32_t &pulseMask) const
{
    pins = pins_;
    highMask = highMask_;
    pulseMask = pulseMask_;
}

void TPortAssignment::TakeAssignment(const PinTable &pins, uint32_t highMask, uint32_t pulseMask)
{
    pins_ = pins;
    highMask_ = highMask;
    pulseMask_ = pulseMask;
    // Neither repair nor rules run here: the table is taken as given and only the usage arrays are
    // rebuilt.
    RecountUsage();
}

bool TPortAssignment::ApplyPinRules(const TPortOptions &o, bool mark)
{
    // The snapshot comes before ReservePins, so pins that ReservePins changes count toward the
    // markers and the result, just as the encoder changes do.
    const PinTable before = pins_;
    // Touch, serial port 1, RS-422, SPI, I2C and the pins the oldest
    // families lack: the same rules as the defaults' reset.
    device_.ReservePins(pins_, o.touch, o.serial1, o.rs422, o.spi, o.i2c);

    auto columnFree = [this](uint8_t code) {
        for (uint8_t c : pins_)
            if (c == code)
                return false;
        return true;
    };
    // Models 35..54 put the encoder on KBC7 and KBC8 and drive I/O6 as output 6 (code 79, group 3,
    // normal pull-down). Models from 55 on move pin A to I/O6 and give KBC7 key column 7 (code 8).
    // With the encoder on but a model below 35, the release branch runs.
    const int model = Model();
    if (o.encoder && model >= 35 && model <= 54) {
        pins_[PinKbc7] = EncoderACode;
        pins_[PinKbc8] = EncoderBCode;
        pins_[PinIo6] = 79; // output 6, normal pull-down
    } else if (o.encoder && model >= 55) {
        pins_[PinKbc7] = 8; // key column 7
        pins_[PinKbc8] = EncoderBCode;
        pins_[PinIo6] = EncoderACode;
    } else {
        // Releasing gives KBC7 key column 7 (code 8) and KBC8 key column 8 (code 9) only when no
        // pin holds that column already, else [None]. The alias 160 is released like Encoder B.
        if (pins_[PinKbc7] == EncoderACode)
            pins_[PinKbc7] = columnFree(8) ? 8 : 0;
        if (pins_[PinKbc8] == EncoderBCode || pins_[PinKbc8] == EncoderBAliasCode)
            pins_[PinKbc8] = columnFree(9) ? 9 : 0;
        // The encoder's pin A of the newest layout goes like every other
        // fixed function.
        if (pins_[PinIo6] == EncoderACode)
            pins_[PinIo6] = 0;
    }

    if (mark) {
        anyChanged_ = false;
        // Markers are rebuilt from the snapshot alone, so a pin marked by an earlier run or repair
        // loses its marker unless this run changed it again.
        for (size_t i = 0; i < pins_.size(); ++i) {
            changed_[i] = pins_[i] != before[i];
            anyChanged_ = anyChanged_ || changed_[i];
        }
    }
    // Usage is not recounted here; until RecountUsage runs, the usage arrays describe the table as
    // it was before the rules.
    return pins_ != before;
}

bool TPortAssignment::Refresh()
{
    RecountUsage();
    const bool changed = ApplyPinRules(options_, false);
    // This recount makes usage follow whatever the rules moved.
    RecountUsage();
    return changed;
}

void TPortAssignment::ClearChangedMarkers()
{
    changed_.fill(false);
    anyChanged_ = false;
}

void TPortAssignment::RecountUsage()
{
    // Each array maps a number to the pin that holds it, or to Free (255). With duplicates the
    // highest pin wins, because later pins overwrite earlier ones.
    inputs_.fill(Free);
    outputs_.fill(Free);
    keyColumns_.fill(Free);
    keyRows_.fill(Free);
    functionUsers_.fill(Free);
    for (int pin = 0; pin < 32; ++pin) {
        // Display codes are counted, so 160 holds Encoder B and 161 on GP0 holds DAC Out. Code 0
        // and codes without an entry hold nothing.
        const int code = DisplayCode(pins_[size_t(pin)], pin);
        if (IsInputCode(code))
            inputs_[size_t(InputNumber(code))] = uint8_t(pin);
        else if (IsOutputCode(code))
            outputs_[size_t(OutputNumber(code))] = uint8_t(pin);
        else if (IsKeyColumnCode(code))
            keyColumns_[size_t(code - 1)] = uint8_t(pin);
        else if (IsKeyRowCode(code))
            keyRows_[size_t(code - 17)] = uint8_t(pin);
        else if (const int index = FunctionIndex(code); index >= 0) {
            // Every variant of the function counts as held.
            const char *name = Functions[size_t(index)].name;
            // For example, ARES on a pin with code 129 (normal pull-down) marks all four ARES
            // entries, 127..130, so FunctionFree finds it whichever entry it looks up.
            for (int i = 0; i < NamedFunctionCount; ++i)
                if (qstrcmp(Functions[size_t(i)].name, name) == 0)
                    functionUsers_[size_t(i)] = uint8_t(pin);
        }
    }
}

uint8_t TPortAssignment::FunctionUser(int code) const
{
    const int index = FunctionIndex(code);
    // Codes without a named-function entry, 0 included, give Free.
    return index >= 0 ? functionUsers_[size_t(index)] : Free;
}

bool TPortAssignment::IsFunctionAssigned(int code, QString &name) const
{
    const int index = FunctionIndex(code);
    if (index < 0) {
        name.clear();
        return false;
    }
    const TNamedFunction &f = Functions[size_t(index)];
    name = QString::fromLatin1(f.name);
    // The codes of all variants: for ARES 127 these are 127, 128, 129 and, through 129's polarity
    // partner, 130. Without a driver partner the lookup of code 0 gives -1, slot 3 stays 0, and
    // the loop skips zeros.
    int wanted[4] = {f.code, f.polarityPartner, f.driverPartner, 0};
    if (const int driver = FunctionIndex(f.driverPartner); driver >= 0)
        wanted[3] = Functions[size_t(driver)].polarityPartner;
    // Scans all 32 pins, not only the shown rows, and compares display codes, so alias 160 counts
    // as Encoder B.
    for (int pin = 0; pin < 32; ++pin) {
        const int held = DisplayCode(pins_[size_t(pin)], pin);
        for (int w : wanted)
            if (w != 0 && held == w)
                return true;
    }
    return false;
}

bool TPortAssignment::FindKeyColumnPin(int column, QString &pinName, int &pinIndex) const
{
    const int rows = RowCount();
    // Column c is code c + 1, so column 7 looks for code 8. Pins beyond RowCount are not searched,
    // and a column outside 0..15 never matches.
    for (int pin = 0; pin < rows; ++pin)
        if (pins_[size_t(pin)] == column + 1 && column >= 0 && column < 16) {
            pinName = PinName(pin);
            pinIndex = pin;
            return true;
        }
    pinName.clear();
    pinIndex = Free;
    return false;
}

TPortAssignment::TRowTexts TPortAssignment::RowTexts(int pin) const
{
    TRowTexts row;
    const QString na = QString::fromLatin1(NotApplicable);
    // Texts the code does not set stay "[N/A]"; CodeFromTexts reads that as normal polarity and,
    // for an output, as the pull-down driver.
    row.polarity = row.outputType = row.startup = na;
    const int code = DisplayCode(pins_[size_t(pin & 31)], pin);
    if (IsKeyColumnCode(code)) {
        // Key codes show 0-based numbers: column code 8 is "KeybCol #7" and row code 17 is
        // "KeybRow #0".
        row.function = QStringLiteral("KeybCol #%1").arg(code - 1);
        row.description = QStringLiteral("Keyboard column #%1").arg(code - 1);
    } else if (IsKeyRowCode(code)) {
        row.function = QStringLiteral("KeybRow #%1").arg(code - 17);
        row.description = QStringLiteral("Keyboard row #%1").arg(code - 17);
    } else if (IsOutputCode(code)) {
        const int n = OutputNumber(code);
        const int group = (code - 25) / 16; // 0 normal push-pull, 1 inverted push-pull, 2 inverted pull-down, 3 normal pull-down
        static const char *const polarity[4] = {NormalText, InvertedText, InvertedText, NormalText};
        static const char *const driver[4] = {PushPullText, PushPullText, PullDownText, PullDownText};
        static const char *const port[4] = {"push/pull port: H=%1", "push/pull port: H=%1", "pull-down port: H=%1",
                                            "pull-down port: H=%1"};
        static const char *const high[4] = {"pin voltage is Vcc", "pin voltage is 0V", "pin floats",
                                            "pin pulled to ground"};
        row.function = QStringLiteral("Output #%1").arg(n);
        row.polarity = QString::fromLatin1(polarity[group]);
        row.outputType = QString::fromLatin1(driver[group]);
        // Start-up bits are indexed by output number, not by pin. A clear high bit shows Low; a
        // set high bit shows Pulse when the pulse bit is set as well, else High. Code 79 uses bit
        // 0x40.
        const uint32_t bit = 1u << n;
        row.startup = QString::fromLatin1((highMask_ & bit) == 0 ? LowText : (pulseMask_ & bit) != 0 ? PulseText : HighText);
        // Code 79 reads "Output #6, pull-down port: H=pin pulled to ground".
        row.description = QStringLiteral("Output #%1, ").arg(n) +
                          QString::fromLatin1(port[group]).arg(QString::fromLatin1(high[group]));
    } else if (IsInputCode(code)) {
        const int n = InputNumber(code);
        // Code 107 is input 2 inverted: "Input #2, pin at Vcc reads as L".
        const bool inverted = code >= 105;
        row.function = QStringLiteral("Input #%1").arg(n);
        row.polarity = QString::fromLatin1(inverted ? InvertedText : NormalText);
        row.description = QStringLiteral("Input #%1, pin at Vcc reads as %2").arg(n).arg(QLatin1String(inverted ? "L" : "H"));
    } else {
        const int index = FunctionIndex(code);
        // Unknown codes and 0 fall back to the last entry, "[None]", which has no partners, so its
        // other columns stay [N/A].
        const TNamedFunction &f = Functions[size_t(index >= 0 ? index : NamedFunctionCount - 1)];
        row.function = QString::fromLatin1(f.name);
        row.description = QString::fromLatin1(f.description);
        // Variants 2, 4 and 6 are the inverted ones, and 1, 3 and 5 show Normal through their
        // partner. Fixed functions (7) keep [N/A], and only output variants 1..4 get a driver
        // text.
        if (f.variant == 2 || f.variant == 4 || f.variant == 6)
            row.polarity = QString::fromLatin1(InvertedText);
        else if (f.polarityPartner != 0)
            row.polarity = QString::fromLatin1(NormalText);
        if (f.driverPartner != 0 && f.variant <= 4)
            row.outputType = QString::fromLatin1(f.variant <= 2 ? PushPullText : PullDownText);
    }
    return row;
}

bool TPortAssignment::FunctionFree(const char *name, int pin) const
{
    // The first entry of the name stands for all its variants, because RecountUsage marks every
    // entry that shares the name.
    const int index = FunctionIndexByName(QString::fromLatin1(name));
    const uint8_t user = index >= 0 ? functionUsers_[size_t(index)] : Free;
    return user == Free || user == pin;
}

QStringList TPortAssignment::FunctionChoices(int pin) const
{
    const int family = Family();
    const int model = Model();
    const TPortOptions &o = options_;
    const char *fixed = nullptr;
    switch (pin) {
    // Options turn a pin into a one-item list. Touch X and Y on GP0 and GP1, and SSEL on the ALERT
    // pin, apply only below family 3; SSEL moves to pin 23 from family 3 on. The encoder fixes
    // KBC8 from model 35 on, and pin A on KBC7 or I/O6 by model, as ApplyPinRules does.
    case 0: fixed = o.touch && family < 3 ? "Touch X" : nullptr; break;
    case 1: fixed = o.touch && family < 3 ? "Touch Y" : nullptr; break;
    case 14: fixed = o.i2c ? "SDA" : nullptr; break;
    case 15: fixed = o.i2c ? "SCL" : nullptr; break;
    case 16: fixed = o.spi && family < 3 ? "SSEL" : nullptr; break;
    case 23: fixed = o.spi && family >= 3 ? "SSEL" : nullptr; break;
    case 17: fixed = o.spi ? "SCK" : nullptr; break;
    case 18: fixed = o.spi ? "MISO" : nullptr; break;
    case 19: fixed = o.spi ? "MOSI" : nullptr; break;
    case 20: fixed = o.serial1 || o.rs422 ? "RX1" : nullptr; break;
    case 21: fixed = o.serial1 || o.rs422 ? "TX1" : nullptr; break;
    case PinKbc7: fixed = o.encoder && model >= 35 && model <= 54 ? "Encoder A" : nullptr; break;
    case PinKbc8: fixed = o.encoder && model >= 35 ? "Encoder B" : nullptr; break;
    case PinIo6: fixed = o.encoder && model >= 55 ? "Encoder A" : nullptr; break;
    default: break;
    }
    if (fixed != nullptr)
        return {QString::fromLatin1(fixed)};

    // Otherwise the list starts with "[None]", followed by every input, output and key column that
    // is free or held by this pin; key rows are never offered.
    QStringList list{QString::fromLatin1(NoneText)};
    auto mine = [pin](uint8_t user) { return user == Free || user == pin; };
    for (int n = 0; n < 16; ++n)
        if (mine(inputs_[size_t(n)]))
            list << QStringLiteral("Input #%1").arg(n);
    for (int n = 0; n < 16; ++n)
        if (mine(outputs_[size_t(n)]))
            list << QStringLiteral("Output #%1").arg(n);
    for (int n = 0; n < 16; ++n)
        if (mine(keyColumns_[size_t(n)]))
            list << QStringLiteral("KeybCol #%1").arg(n);
    // Analog In #n appears only on GPn for n = 0..3, and DAC Out only on GP0; neither is checked
    // against usage.
    if (pin >= 0 && pin <= 3)
        list << QStringLiteral("Analog In #%1").arg(pin);
    if (pin == 0)
        list << QStringLiteral("DAC Out");
    const struct {
        const char *name;
        bool offered;
    } named[] = {{"ARES", true}, {"APWR", true}, {"ASPWR", true}, {"ALERT", o.i2c || o.spi}, {"TXON", o.rs422},
                 {"APSWI", true}};
    for (const auto &n : named)
        if (n.offered && FunctionFree(n.name, pin))
            list << QString::fromLatin1(n.name);
    return list;
}

QStringList TPortAssignment::ChoiceList(int column, int pin) const
{
    const QString na = QString::fromLatin1(NotApplicable);
    const int code = DisplayCode(pins_[size_t(pin & 31)], pin);
    const int index = FunctionIndex(code);
    const TNamedFunction *f = index >= 0 ? &Functions[size_t(index)] : nullptr;
    switch (column) {
    case pc_function: return FunctionChoices(pin);
    case pc_polarity:
        // Named functions get polarity choices only when they have a polarity partner, so fixed
        // ones offer only [N/A].
        if (IsInputCode(code) || IsOutputCode(code) || (f && f->polarityPartner != 0))
            return {QString::fromLatin1(NormalText), QString::fromLatin1(InvertedText)};
        return {na};
    case pc_output_type:
        if (IsOutputCode(code) || (f && f->driverPartner != 0)) {
            QStringList list;
            // Pins 14 and 15 (SDA, SCL) offer only Pull Down.
            if (pin != 14 && pin != 15)
                list << QString::fromLatin1(PushPullText);
            list << QString::fromLatin1(PullDownText);
            return list;
        }
        return {na};
    case pc_startup:
        if (IsOutputCode(code))
            return {QString::fromLatin1(LowText), QString::fromLatin1(HighText), QString::fromLatin1(PulseText)};
        return {na};
    // pc_pin, pc_description and unknown columns give an empty list.
    default: return {};
    }
}

int TPortAssignment::CodeFromTexts(const QString &function, const QString &polarity, const QString &outputType)
{
    const bool inverted = Inverted(polarity);
    // Inputs map to 89 + n, or to 105 + n when inverted: "Input #2" with "Inverted" gives 107.
    if (const int n = NumberAfter(function, "Input #", 16); n >= 0)
        return (inverted ? 105 : 89) + n;
    // Push-pull is 25 + n normal and 41 + n inverted; pull-down is 73 + n normal and 57 + n
    // inverted. "Output #6", "Normal", "Pull Down" gives 79, and "[N/A]" as the driver also gives
    // pull-down.
    if (const int n = NumberAfter(function, "Output #", 16); n >= 0 && !polarity.isEmpty()) {
        // A new output gets the pull-down driver unless a driver was shown.
        if (outputType.isEmpty() || outputType == QLatin1String(PushPullText))
            return (inverted ? 41 : 25) + n;
        return (inverted ? 57 : 73) + n;
    }
    // Key columns accept numbers 0..15 and key rows 0..7.
    if (const int n = NumberAfter(function, "KeybCol #", 16); n >= 0)
        return n + 1;
    if (const int n = NumberAfter(function, "KeybRow #", 8); n >= 0)
        return n + 17;
    // A name match starts from its first entry; "[None]" matches with code 0 and no partners, so
    // it yields 0, as an unknown name does.
    const int index = FunctionIndexByName(function);
    if (index < 0)
        return 0;
    const TNamedFunction *f = &Functions[size_t(index)];
    // Polarity is switched first, then the driver: "ARES", "Inverted", "Pull Down" go from 127 to
    // 128 (inverted push-pull) and then to its driver partner 130 (inverted pull-down).
    if (f->polarityPartner != 0 && inverted)
        f = &Functions[size_t(FunctionIndex(f->polarityPartner))];
    if (!outputType.isEmpty() && outputType != QLatin1String(NotApplicable) && f->driverPartner != 0) {
        const bool pullDownVariant = f->variant == 3 || f->variant == 4;
        const bool pushPullVariant = f->variant == 1 || f->variant == 2;
        if ((outputType == QLatin1String(PushPullText) && pullDownVariant) ||
            (outputType == QLatin1String(PullDownText) && pushPullVariant))
            f = &Functions[size_t(FunctionIndex(f->driverPartner))];
    }
    return f->code;
}

void TPortAssignment::Choose(int column, const QString &text, int pin)
{
    // Pins outside 0..31 and columns other than function through start-up are ignored.
    if (pin < 0 || pin >= 32 || column < pc_function || column > pc_startup)
        return;
    // The other columns keep their current texts, so a polarity choice on an output keeps its
    // number and driver.
    TRowTexts row = RowTexts(pin);
    switch (column) {
    case pc_function: row.function = text; break;
    case pc_polarity: row.polarity = text; break;
    case pc_output_type: row.outputType = text; break;
    default: row.startup = text; break;
    }
    const int old = pins_[size_t(pin)];
    // For example, with KBC8 holding 160 and "Encoder B" chosen, code 158 equals the display code
    // but not the raw code, so 160 stays.
    const int code = CodeFromTexts(row.function, row.polarity, row.outputType);
    // The alias codes stay until another function is chosen on the pin.
    if (code != DisplayCode(old, pin) || code == old)
        pins_[size_t(pin)] = uint8_t(code);
    // Choose neither runs the pin rules nor touches the changed markers.
    RecountUsage();
    // The mask bits follow the new code's output number; a start-up text other than the three
    // known ones leaves both masks as they were.
    if (column == pc_startup && IsOutputCode(code)) {
        const uint32_t bit = 1u << OutputNumber(code);
        if (text == QLatin1String(HighText)) {
            highMask_ |= bit;
            pulseMask_ &= ~bit;
        } else if (text == QLatin1String(LowText)) {
            highMask_ &= ~bit;
            pulseMask_ &= ~bit;
        } else if (text == QLatin1String(PulseText)) {
            highMask_ |= bit;
            pulseMask_ |= bit;
        }
    }
}
