#pragma once
// The port pin assignment without its grid: the 32 pin codes with the two
// start-up masks, the options that fix pins to a function, which pin holds
// which input, output, key line or named function, the markers of pins that
// a rule run changed, and the texts and choices of each grid row. The
// target's family and model are read from the TDevice at each call.
#include "project/Device.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

// One named function of the pin table (analog inputs, touch, I2C, SPI,
// serial, encoder, DAC and the PC-control signals) with its other variants.
struct TNamedFunction {
    uint8_t code;
    uint8_t polarityPartner; // same function, other polarity; 0 = none
    uint8_t driverPartner;   // same function, other output driver; 0 = none
    // 1 normal push-pull, 2 inverted push-pull, 3 normal pull-down,
    // 4 inverted pull-down, 5 input normal, 6 input inverted, 7 fixed.
    uint8_t variant;
    const char *name;
    const char *description;
};
constexpr int NamedFunctionCount = 40;

// Pin codes that are not a function of their own.
constexpr uint8_t EncoderBAliasCode = 160; // shown and handled as Encoder B (158)
constexpr uint8_t DacOnGp0Code = 161;      // the firmware's DAC code on GP0, shown as DAC Out (159)
constexpr uint8_t DacOutCode = 159;
// Whether a code means something on that pin: 0..160, and 161 on GP0.
bool IsKnownPinCode(int code, int pin);

// The grid's columns.
enum TPortColumn : int {
    pc_pin = 0,
    pc_function = 1,
    pc_polarity = 2,
    pc_output_type = 3,
    pc_startup = 4,
    pc_description = 5,
};
constexpr int PortColumnCount = 6;

// The options that fix pins to a function, as the settings pages hold them.
struct TPortOptions {
    bool touch = false;
    bool serial1 = false;
    bool rs422 = false;
    bool spi = false;
    bool i2c = false;
    bool encoder = false;
    bool operator==(const TPortOptions &) const = default;
};

class TPortAssignment {
public:
    using PinTable = TDevice::PinTable;
    static constexpr uint8_t Free = 255;

    explicit TPortAssignment(const TDevice &device);

    // Takes a new assignment: pin table, masks and options; repairs unknown
    // codes (0, marked as changed) and applies the pin rules without marking.
    // True when either changed the table; read it back with GetAssignment.
    bool SetAssignment(const PinTable &pins, uint32_t highMask, uint32_t pulseMask, const TPortOptions &options);
    void GetAssignment(PinTable &pins, uint32_t &highMask, uint32_t &pulseMask) const;
    // Takes a table and masks as they are (a checked port file); the options
    // stay.
    void TakeAssignment(const PinTable &pins, uint32_t highMask, uint32_t pulseMask);
    const TPortOptions &Options() const { return options_; }

    // The fixed-pin rules for these options (the options are not stored);
    // true when the table changed. With mark the changed markers follow the
    // run: set for every pin it changed, cleared for all others.
    bool ApplyPinRules(const TPortOptions &options, bool mark);
    // Recounts usage, applies the rules with the stored options without
    // marking and recounts again; the rules' result.
    bool Refresh();

    // Whether any pin holds the named function of `code` in any variant;
    // `name` its name. An unknown code: false and an empty name.
    bool IsFunctionAssigned(int code, QString &name) const;
    // The first shown pin holding key column `column`: its name and index;
    // none: 255, "", false.
    bool FindKeyColumnPin(int column, QString &pinName, int &pinIndex) const;

    // Pins shown: 24 on families 3 and 4, else 22.
    int RowCount() const;
    static QString PinName(int pin);
    int Family() const;
    int Model() const;

    // The texts of a pin's row, built from its code and the masks.
    struct TRowTexts {
        QString function;
        QString polarity;
        QString outputType;
        QString startup;
        QString description;
        QString Column(int column) const;
    };
    TRowTexts RowTexts(int pin) const;
    // The drop-down list of an editable column for a pin.
    QStringList ChoiceList(int column, int pin) const;
    // The code a row's texts stand for (0 when they name nothing).
    static int CodeFromTexts(const QString &function, const QString &polarity, const QString &outputType);
    // A choice in a column of a pin's row: the new code goes into the table
    // (usage recounted); in the start-up column the output's mask bits
    // follow. Choosing the shown function again keeps an alias code (160,
    // 161 on GP0) as it is.
    void Choose(int column, const QString &text, int pin);

    // Changed markers.
    bool PinChanged(int pin) const { return changed_[size_t(pin & 31)]; }
    bool AnyChanged() const { return anyChanged_; }
    void ClearChangedMarkers();

    // Usage: the pin holding each input, output, key column, key row and
    // named-function entry (Free when none).
    void RecountUsage();

    // Test window: the tests look inside through these; the program does not call them.
    const PinTable &Pins() const { return pins_; }
    uint32_t HighMask() const { return highMask_; }
    uint32_t PulseMask() const { return pulseMask_; }
    uint8_t InputUser(int n) const { return inputs_[size_t(n & 15)]; }
    uint8_t OutputUser(int n) const { return outputs_[size_t(n & 15)]; }
    uint8_t FunctionUser(int code) const;

private:
    const TDevice &device_;
    PinTable pins_{};
    uint32_t highMask_ = 0;
    uint32_t pulseMask_ = 0;
    TPortOptions options_;
    std::array<uint8_t, 16> inputs_{};
    std::array<uint8_t, 16> outputs_{};
    std::array<uint8_t, 16> keyColumns_{};
    std::array<uint8_t, 8> keyRows_{};
    std::array<uint8_t, NamedFunctionCount> functionUsers_{};
    std::array<bool, 32> changed_{};
    bool anyChanged_ = false;

    QStringList FunctionChoices(int pin) const;
    bool FunctionFree(const char *name, int pin) const;
};
