#pragma once
// What the panel properties dialog learns of the connected controller, and
// the reading job that fills it over the request layer. Headless: the job
// runs on a worker thread and touches no widget.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class TCommands;

struct TPanelInformation {
    int family = 0; // 1 QKT41xx .. 4 QKM75xx
    int model = 0;
    bool bootLoader = false;
    QString hardwareRelease;
    QString firmwareVersion;
    QString bootLoaderVersion;
    QString serialNumber;

    // The blocks as the controller sent them (each sized to its reply).
    QByteArray panelInfoBlock;     // "?c", families 2 to 4
    QByteArray setupTable;         // "?s"
    QByteArray applicationHeader;  // "?i"
    QByteArray deviceInformation;  // "?D"
    QByteArray storedSize;         // "?U"
    QByteArray projectInformation; // "?u"
    bool readBackDisabled = false;

    // Family 1: from "?s" and "C?D"; the others: from the "?c" block.
    int panelTypeCode = -1;
    int width = 0;
    int height = 0;

    uint8_t contrast = 0;
    uint8_t intensity = 0;
    uint8_t backlightState = 0;
    uint8_t gamma = 128;
    bool gammaApplicable = false;
    bool contrastFixed = false; // "C?X" answered non-zero: contrast and gamma not adjustable

    int touchType = 3; // 1 resistive, 2 PCAP, 3 unanswered
    int firmwareCeiling = 0;

    // Families 3 and 4 keep the orientation at byte 313 of the setup table.
    int DisplayOrientation() const;
    // Byte 1 of the project block is 1 while a project is stored.
    bool ProjectPresent() const;
};

// What the reading job needs beyond the request layer. Each may be empty:
// connect then succeeds, the model is not passed on, no PCAP restore runs
// and the ceiling code stays 0.
struct TPanelReadSteps {
    // Connects, leaving a terminal mode without asking.
    std::function<bool()> Connect;
    std::function<void(int model)> SetConnectedModel;
    // The PCAP restore, run on the GUI thread while the job waits.
    std::function<void()> RestorePcap;
    // The firmware ceiling probe for the model and the parsed version.
    std::function<int(TCommands &, int model, uint32_t firmwareVersion)> ProbeCeiling;
};

// Reads everything the dialog shows, in the controller's order. False when
// a request failed; error then holds an exception's text, if one came.
bool ReadPanelInformation(TCommands &commands, const TPanelReadSteps &steps, TPanelInformation &info,
                          QString &error);

// The text of a block from `from` up to its NUL, never at or past `end` nor
// past the block's bytes.
QByteArray BlockText(const QByteArray &block, int from, int end);
