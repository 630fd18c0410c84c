#pragma once
// The 64 touch fields and what the host's touch events do to them: hit
// tests, field reports through the key event ring, make and break macros,
// the event queue while a macro runs, the pending press, the Java touch
// queue, the calibration dialogue, the test screen and its demonstration
// mode, and the touch controller set-up kept in the controller's EEPROM.
// Runs on the firmware thread only: the host's events reach it through the
// firmware's touch queue.
#include "simulator_plugin/touch/TouchDisplay.h"

#include <cstdint>

namespace simfw {

class TFirmware;

class TTouchInput {
public:
    static constexpr int kFields = 64;
    static constexpr int kFingers = 5;
    static constexpr int kQueueSize = 16;
    static constexpr int kNameSize = 32;
    static constexpr uint8_t kNone = 255;
    static constexpr uint16_t kNoItem = 0xFFFF;

    struct TField {
        bool used = false;
        // The display rectangle: covers x..x+width and y..y+height.
        uint16_t x = 0, y = 0, width = 0, height = 0;
        // The defining corner in the viewport's own coordinates.
        uint16_t cornerX = 0, cornerY = 0;
        uint8_t key = 0;
        uint8_t viewport = 0;
        uint16_t message = kNoItem, make = kNoItem, brk = kNoItem;
        char messageName[kNameSize + 1] = {};
        char makeName[kNameSize + 1] = {};
        char breakName[kNameSize + 1] = {};
    };
    struct TEvent {
        uint32_t code = 0;
        uint8_t finger = 0;
        uint16_t x = 0, y = 0;
    };
    struct TJavaEntry {
        uint8_t key = 0, field = kNone;
        uint32_t code = 0;
        uint8_t finger = 0;
        uint16_t x = 0, y = 0;
    };

    explicit TTouchInput(TFirmware &firmware);

    // The display model; without one the field commands are not available
    // and host events are not taken.
    void SetDisplay(ITouchDisplay *display) { this->display = display; }

    // One host event, on the firmware thread (finger 0).
    void HostEvent(char letter, int x, int y);
    uint16_t ProcessTouchEvent(uint32_t code, bool fromHost);
    void ProcessPendingTouch();
    uint16_t RunFieldMacro(bool make, uint8_t field);
    // field = kNone re-reports the last event.
    void ReportTouchEvent(uint8_t field, uint32_t code, uint8_t finger);
    uint8_t CurrentTouchField() const { return currentField; }
    void TouchReset(bool full);
    // Once per tick: the demonstration mode's time-out, the redraw of the
    // capacitive test screen and a calibration report still waiting for
    // room in the key event ring.
    void TouchTick();
    // Defining a viewport removes the fields that belonged to it.
    void RemoveViewportFields(uint8_t viewport);
    // True while a command from the host must close what the touch layer
    // shows (a test screen or a calibration).
    bool SetupStateHolds() const { return testScreenShown || calibrationState != 0; }

    // The touch controller set-up in EEPROM bytes 4..8.
    void CheckTouchSetup(bool force);
    uint16_t ResetTouchSetup();
    bool Capacitive() const { return capacitive; }

    // The Java side: a re-report of the last event, and the oldest entry of
    // the Java touch queue as a 9-byte record. False without room.
    bool JavaReReport();
    bool JavaOldestEntry();
    int JavaQueueCount() const { return javaCount; }
    void JavaQueueClear() { javaFirst = javaCount = 0; }

    // The T commands (and EPD); the row's pattern tells which.
    uint16_t Command(const uint8_t *pattern, const uint32_t *arguments, const uint8_t *text);

    // State, for tests.
    const TField &Field(int n) const { return fields[n >= 0 && n < kFields ? n : 0]; }

    // Test window: the tests look inside through these; the program does not call them.
    uint8_t FingersReported() const { return fingersReported; }
    uint8_t FingerField(int finger) const { return finger >= 0 && finger < kFingers ? fingerField[finger] : kNone; }
    uint8_t PendingPressField() const { return pendingPress.valid ? pendingPress.field : kNone; }
    int QueuedEvents() const { return queueCount; }
    uint8_t CalibrationState() const { return calibrationState; }
    bool TestScreenShown() const { return testScreenShown; }
    bool DemonstrationRuns() const { return demonstration.active; }

    // At most 32 characters of a name, always terminated.
    static void KeepName(char (&to)[kNameSize + 1], const uint8_t *text);

private:
    uint8_t HitTest(uint16_t x, uint16_t y) const;
    bool EventsCanBeProcessed() const;
    uint8_t FingersHolding() const;
    bool PutRecord(const uint8_t *record, uint32_t n);
    void QueueEvent(const TEvent &event);
    void StartMakeOrBreak(bool make, uint8_t field);
    void ClearField(TField &field);
    void ResetNextField();
    uint16_t DefineField(uint32_t index, uint32_t key);
    uint16_t RemoveFields(uint32_t which);
    uint16_t SetExtent(bool width, uint32_t value);
    uint16_t FieldIndex(uint32_t argument, uint8_t &field) const;
    uint16_t HandleMacroCommand(bool make, uint32_t argument);
    bool SetupSound() const;
    uint8_t SoundFingerCount() const;
    void ScaleForReport(uint16_t &x, uint16_t &y) const;
    uint16_t Calibrate(bool report);
    void CalibrationPress();
    void SendCalibrationReply();
    void ShowTestScreen();
    void TestScreenEvent(uint32_t code, uint8_t finger);
    uint16_t StartDemonstration(uint32_t mode, uint32_t timeout, uint32_t reference, const uint8_t *name);
    uint16_t WriteFieldMessage(uint32_t argument);

    TFirmware &fw;
    ITouchDisplay *display = nullptr;

    TField fields[kFields];
    // Settings for fields defined next.
    uint16_t nextWidth = 30, nextHeight = 20;
    uint16_t nextMessage = kNoItem, nextMake = kNoItem, nextBreak = kNoItem;
    char nextMessageName[kNameSize + 1] = {};
    char nextMakeName[kNameSize + 1] = {};
    char nextBreakName[kNameSize + 1] = {};

    bool enabled = false;
    bool fieldReporting = true;
    bool coordinateReporting = false;
    bool moveReporting = false;
    bool automaticMacros = true;
    bool queueOn = false;
    uint8_t fingersReported = 1;
    uint8_t moveThreshold = 8;
    uint8_t currentField = kNone;
    uint8_t fingerField[kFingers];
    bool capacitive = false;

    TEvent current;
    struct {
        bool valid = false;
        uint8_t field = kNone;
        TEvent event;
    } pendingPress;
    TEvent queue[kQueueSize];
    int queueFirst = 0, queueCount = 0;
    TJavaEntry javaQueue[kQueueSize];
    int javaFirst = 0, javaCount = 0;

    struct {
        uint32_t code = 0;
        uint8_t key = kNone, field = kNone, finger = kNone;
        uint16_t x = 0xFFFF, y = 0xFFFF;
    } last;

    // The set-up screens: the test screen (TV, Tv) and the calibration's
    // states (0 idle, 1 first target shown, 2 second target shown).
    bool testScreenShown = false;
    uint8_t calibrationState = 0;
    bool calibrationReport = false;
    // The host waits for the calibration's 'T' 0x06: tried every tick
    // until the key event ring has room.
    bool calibrationReplyDue = false;
    struct {
        bool active = false;
        uint16_t reload = 0, counter = 0;
        uint16_t macro = kNoItem;
    } demonstration;
    // Ticks since the last finger left the capacitive test screen; 0 idle.
    uint8_t redrawCounter = 0;
};

} // namespace simfw
