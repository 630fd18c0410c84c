/*
 * Models the firmware's touch fields. Commands define up to kFields rectangles in display
 * coordinates, and host touch events are hit-tested against them and turned into report records on
 * the firmware's key ring. Presses and releases can also start a field's make or break macro.
 * Events that arrive while the firmware holds events back are either queued, when queueOn is set,
 * or kept as a single pending press, and ProcessPendingTouch replays them later. Each processed
 * event is also pushed to a bounded Java queue. The touch set-up lives in EEPROM bytes 4..8, with
 * byte 8 as a checksum.
 */
#include "simulator_plugin/touch/TouchInput.h"

#include "simulator_plugin/firmware/BuiltinSetup.h"
#include "simulator_plugin/firmware/Firmware.h"

#include <cstring>

namespace simfw {

namespace {
// Event codes are the letters the host sends: 'K' press, 'M' move, 'k' release. Code 0 is the
// per-pass poll that carries no new event.
constexpr uint32_t kPress = 'K', kMove = 'M', kRelease = 'k';
// Byte offsets into a panel record: the touch controller kind, and the first of three default
// set-up bytes.
constexpr uint8_t kPanelTouchKind = 36, kPanelThreshold = 52;
// Touch kind value that marks a projected-capacitive panel.
constexpr uint8_t kPcapKind = 3;

// Saturates to 0..65535; for example, -5 gives 0 and 70000 gives 65535.
uint16_t Clamp16(int64_t v) { return v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : uint16_t(v); }
} // namespace

TTouchInput::TTouchInput(TFirmware &firmware) : fw(firmware)
{
    // At the start no finger holds a field; every byte of fingerField is set to kNone.
    std::memset(fingerField, kNone, sizeof(fingerField));
}

// --------------------------------------------------------------- helpers

void TTouchInput::KeepName(char (&to)[kNameSize + 1], const uint8_t *text)
{
    // Copies at most kNameSize bytes, stopping at the first zero, then zero-fills the rest, so the
    // kept name is always terminated. A null text gives an all-zero name.
    size_t n = 0;
    if (text != nullptr)
        while (n < kNameSize && text[n] != 0)
            ++n;
    if (n > 0)
        std::memcpy(to, text, n);
    std::memset(to + n, 0, sizeof(to) - n);
}

void TTouchInput::ScaleForReport(uint16_t &x, uint16_t &y) const
{
    // 0xFFFF means "no event" and is sent as it is; the rest is clamped.
    uint64_t v = 0;
    // Without a display model the coordinates go out in pixels.
    if (display == nullptr)
        return;
    // If scaling is off the call returns false, v is not used, and the coordinate stays in pixels.
    if (x != 0xFFFF && display->ScaleToCommandUnits(true, x, v))
        x = v > 0xFFFF ? 0xFFFF : uint16_t(v);
    if (y != 0xFFFF && display->ScaleToCommandUnits(false, y, v))
        y = v > 0xFFFF ? 0xFFFF : uint16_t(v);
}

bool TTouchInput::EventsCanBeProcessed() const { return fw.eventsAllowed || fw.javaRunning; }

// The count of fingers holding a field is compared with the host's finger state to spot a release
// that was never processed.
uint8_t TTouchInput::FingersHolding() const
{
    uint8_t n = 0;
    for (uint8_t field : fingerField)
        n = uint8_t(n + (field != kNone ? 1 : 0));
    return n;
}

uint8_t TTouchInput::HitTest(uint16_t x, uint16_t y) const
{
    for (int i = 0; i < kFields; ++i) {
        const TField &f = fields[i];
        // Fields are tried in index order and the first hit wins, so where fields overlap the
        // lowest index takes the press. Fields whose viewport is not on the viewed screen are
        // skipped.
        if (!f.used || !display->ViewportOnViewedScreen(f.viewport))
            continue;
        const int32_t tx = x, ty = y;
        // Both edges are inclusive: a field at x 10 with width 30 covers columns 10..40, which is
        // 31 columns.
        if (tx >= f.x && tx <= int32_t(f.x) + f.width && ty >= f.y && ty <= int32_t(f.y) + f.height)
            return uint8_t(i);
    }
    return kNone;
}

bool TTouchInput::PutRecord(const uint8_t *record, uint32_t n)
{
    // All or nothing: a record that does not fit whole is dropped, not split, and then a running
    // macro is left alone.
    if (fw.keyRing.Free() < n)
        return false;
    // A field report takes over from a running macro, except in a Java App,
    // whose own macros are its business.
    if (!fw.javaRunning && (fw.macroRunning || fw.macroDepth != TFirmware::kMacroIdle))
        fw.StopMacro();
    fw.keyRing.PutBlock(record, n);
    return true;
}

// ----------------------------------------------------------------- events

void TTouchInput::HostEvent(char letter, int x, int y)
{
    // Any other letter becomes code 0 and is handled like the poll.
    const uint32_t code = (letter == 'K' || letter == 'M' || letter == 'k') ? uint32_t(letter) : 0;
    // Host events always carry finger 0; the coordinates saturate to 16 bits.
    current = TEvent{code, 0, Clamp16(x), Clamp16(y)};
    ProcessTouchEvent(code, true);
}

void TTouchInput::QueueEvent(const TEvent &event)
{
    // A full queue drops the new event and keeps the older ones.
    if (queueCount >= kQueueSize)
        return;
    // Circular buffer: the slot after the last one, wrapping at kQueueSize.
    queue[(queueFirst + queueCount) % kQueueSize] = event;
    ++queueCount;
}

uint16_t TTouchInput::ProcessTouchEvent(uint32_t code, bool)
{
    // With touch disabled or no display model, every event is swallowed, the poll included.
    if (!enabled || display == nullptr)
        return 0;
    // Any event keeps the demonstration going (not the per-pass poll).
    if (demonstration.active && code != 0)
        demonstration.counter = demonstration.reload;
    const bool canProcess = EventsCanBeProcessed();
    // For the poll: drain one queued event if there is one, otherwise possibly make up a release.
    if (code == 0) {
        if (!canProcess || testScreenShown)
            return 0;
        if (queueOn && queueCount > 0) {
            ProcessPendingTouch();
            return 0;
        }
        // A release the firmware never saw (it came while events were held
        // back) still frees the field the finger holds.
        if (pendingPress.valid || fw.processEventsNext || FingersHolding() == (fw.HostFingerDown() ? 1 : 0))
            return 0;
        code = kRelease;
        current.code = kRelease;
        current.finger = 0;
    }
    // Events are held back here. With queueOn, presses and releases wait in the queue and moves
    // are dropped. Otherwise, and only with protectedFlag set, the first press is kept together
    // with the field it hit at that moment, and later presses are dropped.
    if (!canProcess) {
        if (queueOn) {
            if (code == kPress || code == kRelease)
                QueueEvent(TEvent{code, current.finger, current.x, current.y});
        } else if (fw.protectedFlag && code == kPress && !pendingPress.valid) {
            pendingPress.valid = true;
            pendingPress.field = HitTest(current.x, current.y);
            pendingPress.event = current;
            pendingPress.event.code = kPress;
        }
        return 0;
    }
    // A finger number out of range falls back to finger 0.
    const uint8_t finger = current.finger < kFingers ? current.finger : 0;
    // Calibration and the test screen take the events while they are shown.
    if (calibrationState != 0) {
        if (code == kPress)
            CalibrationPress();
        return 0;
    }
    if (testScreenShown) {
        TestScreenEvent(code, finger);
        return 0;
    }
    // A press picks the field under the point. Moves and releases go to the field the finger
    // pressed, even after it has slid off.
    const uint8_t field = code == kPress ? HitTest(current.x, current.y) : fingerField[finger];
    if (field == kNone)
        return 0;
    const TField &f = fields[field];
    // A Java App gets events for fields on screens that are not being viewed.
    if (!fw.javaRunning && !display->ViewportOnViewedScreen(f.viewport))
        return 0;
    // Reporting comes first because it sets last.x and last.y, the field-relative coordinates that
    // the Java entry copies.
    ReportTouchEvent(field, code, finger);
    currentField = field;
    TJavaEntry entry{f.key, field, code, finger, last.x, last.y};
    // A full Java queue drops its oldest entry, whereas the host queue drops the newest.
    if (javaCount == kQueueSize) {
        javaFirst = (javaFirst + 1) % kQueueSize;
        --javaCount;
    }
    javaQueue[(javaFirst + javaCount) % kQueueSize] = entry;
    ++javaCount;
    fw.SignalJavaEvent(1);
    // Only presses and releases change fingerField or start macros; a move is just reported.
    if (code == kPress) {
        fingerField[finger] = field;
        if (automaticMacros && f.make != kNoItem)
            StartMakeOrBreak(true, field);
    } else if (code == kRelease) {
        fingerField[finger] = kNone;
        if (automaticMacros && f.brk != kNoItem)
            StartMakeOrBreak(false, field);
    }
    return 0;
}

void TTouchInput::StartMakeOrBreak(bool make, uint8_t field)
{
    // This stops a running macro even inside a Java App, which PutRecord does not do.
    if (fw.macroRunning || fw.macroDepth != TFirmware::kMacroIdle)
        fw.StopMacro();
    RunFieldMacro(make, field);
}

void TTouchInput::ProcessPendingTouch()
{
    if (display == nullptr)
        return;
    // Without the queue, only the single kept press is replayed, using the field it hit when it
    // arrived rather than what lies under the point now.
    if (!queueOn) {
        if (!pendingPress.valid)
            return;
        const TEvent event = pendingPress.event;
        const uint8_t field = pendingPress.field;
        pendingPress.valid = false;
        // A press that hit no field has nothing to report; reporting "no
        // field" would repeat the last event instead.
        if (field == kNone)
            return;
        current = event;
        const uint8_t finger = event.finger < kFingers ? event.finger : 0;
        // The event is replayed as a press with no viewport check, and no Java entry is made for
        // it.
        ReportTouchEvent(field, kPress, finger);
        fingerField[finger] = field;
        currentField = field;
        if (automaticMacros && fields[field].make != kNoItem)
            StartMakeOrBreak(true, field);
        return;
    }
    // In queued mode each call takes one event and runs it through ProcessTouchEvent as if it had
    // just arrived.
    if (queueCount > 0) {
        current = queue[queueFirst];
        queueFirst = (queueFirst + 1) % kQueueSize;
        --queueCount;
        ProcessTouchEvent(current.code, false);
    }
}

void TTouchInput::ReportTouchEvent(uint8_t field, uint32_t code, uint8_t finger)
{
    uint8_t record[12];
    uint32_t n = 0;
    // For a real field: record in last where the touch fell, relative to the field's corner in its
    // viewport's axes, then build the report.
    if (field != kNone && field < kFields && display != nullptr) {
        const TField &f = fields[field];
        int32_t vx = current.x, vy = current.y;
        display->DisplayToViewport(f.viewport, current.x, current.y, vx, vy);
        last.code = code;
        last.key = f.key;
        last.field = field;
        last.finger = finger;
        // For example, a touch that converts to viewport (50, 40) on a field with corner (30, 30)
        // gives last = (20, 10). A point left of or above the corner clamps to 0.
        last.x = Clamp16(int64_t(vx) - f.cornerX);
        last.y = Clamp16(int64_t(vy) - f.cornerY);
        // last is updated even when nothing is sent, so a later re-report or Java entry still sees
        // this touch.
        if (f.key == 0 || !fieldReporting || (code == kMove && !moveReporting))
            return;
        if (fw.transparent) {
            // In terminal mode the host reads text: a press is its key (and
            // finger), nothing else is sent.
            if (code != kPress)
                return;
            record[n++] = f.key;
            if (fingersReported > 1)
                record[n++] = finger;
            PutRecord(record, n);
            return;
        }
        // Record layout: the code letter, the key, the finger when more than one is reported, x
        // and y big-endian if enabled, and 0x06. That makes 3 to 8 bytes.
        record[n++] = uint8_t(code);
        record[n++] = f.key;
        if (fingersReported > 1)
            record[n++] = finger;
        if (coordinateReporting) {
            uint16_t x = last.x, y = last.y;
            ScaleForReport(x, y);
            record[n++] = uint8_t(x >> 8);
            record[n++] = uint8_t(x);
            record[n++] = uint8_t(y >> 8);
            record[n++] = uint8_t(y);
        }
        record[n++] = 0x06;
    } else {
        // The re-report: the field index in the key's place, coordinates always.
        uint16_t x = last.x, y = last.y;
        ScaleForReport(x, y);
        record[n++] = uint8_t(last.code);
        record[n++] = last.field;
        if (fingersReported > 1)
            record[n++] = last.finger;
        record[n++] = uint8_t(x >> 8);
        record[n++] = uint8_t(x);
        record[n++] = uint8_t(y >> 8);
        record[n++] = uint8_t(y);
        record[n++] = 0x06;
    }
    PutRecord(record, n);
}

bool TTouchInput::JavaReReport()
{
    // The re-report size is code, field, an optional finger, four coordinate bytes and 0x06, so 7
    // or 8 bytes.
    const uint32_t size = fingersReported > 1 ? 8 : 7;
    if (fw.keyRing.Free() < size)
        return false;
    // Room is checked here because ReportTouchEvent ignores PutRecord's refusal, and this way the
    // caller learns of it.
    ReportTouchEvent(kNone, 0, 0);
    return true;
}

bool TTouchInput::JavaOldestEntry()
{
    // Nine bytes: code, field, key, finger, x and y big-endian, then 0x06. The finger is always
    // sent here.
    if (javaCount == 0 || fw.keyRing.Free() < 9)
        return false;
    const TJavaEntry &e = javaQueue[javaFirst];
    uint16_t x = e.x, y = e.y;
    ScaleForReport(x, y);
    const uint8_t record[9] = {uint8_t(e.code), e.field, e.key, e.finger, uint8_t(x >> 8), uint8_t(x),
                               uint8_t(y >> 8), uint8_t(y), 0x06};
    // The entry leaves the queue only once it is on the key ring, so a full ring keeps it for the
    // next try.
    if (!PutRecord(record, sizeof(record)))
        return false;
    javaFirst = (javaFirst + 1) % kQueueSize;
    --javaCount;
    return true;
}

uint16_t TTouchInput::RunFieldMacro(bool make, uint8_t field)
{
    // kNone means the current field. An index out of range gives 1038; an unused field gives 1037.
    if (field == kNone)
        field = currentField;
    if (field >= kFields)
        return 1038;
    const TField &f = fields[field];
    if (!f.used)
        return 1037;
    // Before the macro runs, the field's viewport becomes current with its cursor at the field's
    // corner.
    if (display != nullptr)
        display->MoveTo(f.viewport, f.cornerX, f.cornerY);
    const uint16_t number = make ? fw.items.ResolveStoredMacro(f.make, f.makeName)
                                 : fw.items.ResolveStoredMacro(f.brk, f.breakName);
    return fw.StartTouchMacro(number);
}

// ------------------------------------------------------------------ resets

void TTouchInput::ClearField(TField &field) { field = TField(); }

void TTouchInput::ResetNextField()
{
    // Defaults for the next DefineField: 30 by 20 in viewport units, with no message and no
    // macros.
    nextWidth = 30;
    nextHeight = 20;
    nextMessage = nextMake = nextBreak = kNoItem;
    std::memset(nextMessageName, 0, sizeof(nextMessageName));
    std::memset(nextMakeName, 0, sizeof(nextMakeName));
    std::memset(nextBreakName, 0, sizeof(nextBreakName));
}

bool TTouchInput::SetupSound() const
{
    const uint8_t *eeprom = fw.Eeprom();
    // The set-up is sound when byte 4 is 1..kFingers and byte 8 equals the low byte of the sum of
    // bytes 4..7. For example, 1, 30, 20, 0 needs 51. An erased EEPROM fails because byte 4 is
    // 255.
    return eeprom != nullptr && eeprom[4] >= 1 && eeprom[4] <= kFingers
           && uint8_t(eeprom[4] + eeprom[5] + eeprom[6] + eeprom[7]) == eeprom[8];
}

// A damaged set-up counts as one finger.
uint8_t TTouchInput::SoundFingerCount() const { return SetupSound() ? fw.Eeprom()[4] : 1; }

void TTouchInput::TouchReset(bool full)
{
    // A full reset also clears fields, queues and the set-up state; the reporting switches further
    // down are reset in either case.
    if (full) {
        for (TField &f : fields)
            ClearField(f);
        pendingPress.valid = false;
        std::memset(fingerField, kNone, sizeof(fingerField));
        queueFirst = queueCount = 0;
        ResetNextField();
        fingersReported = 1;
        moveThreshold = 8;
        queueOn = false;
        currentField = kNone;
        enabled = false;
        calibrationReplyDue = false;
        capacitive = false;
        const uint8_t *record = display != nullptr ? display->PanelRecord() : nullptr;
        // A projected-capacitive panel comes with its touch set-up written
        // at the factory: a fresh EEPROM (every byte 0xFF) gets it on the
        // controller's start, so the first reading of it finds it sound.
        if (record != nullptr && record[kPanelTouchKind] == kPcapKind)
            CheckTouchSetup(false);
        // Touch is enabled only when the built-in set-up says so; otherwise enabled stays false
        // and every event is ignored.
        if (fw.Setup8(setup::TouchEnabled) != 0) {
            capacitive = record != nullptr && record[kPanelTouchKind] == kPcapKind;
            // A damaged set-up (after an EEPROM erase every byte is 0xFF)
            // would report 255 fingers.
            if (capacitive)
                fingersReported = SoundFingerCount();
            // The Java queue is emptied only on this path.
            javaFirst = javaCount = 0;
            enabled = true;
        }
    }
    // last is set to "no event": kNone for key, field and finger, and 0xFFFF coordinates.
    last.code = 0;
    last.key = last.field = last.finger = kNone;
    last.x = last.y = 0xFFFF;
    fieldReporting = true;
    coordinateReporting = false;
    moveReporting = false;
    automaticMacros = true;
    testScreenShown = false;
    demonstration.active = false;
    redrawCounter = 0;
    // A command that ends the set-up state also ends a calibration, so a
    // later touch draws no target over what the command drew.
    calibrationState = 0;
    calibrationReport = false;
}

void TTouchInput::CheckTouchSetup(bool force)
{
    uint8_t *eeprom = fw.Eeprom();
    if (eeprom == nullptr)
        return;
    if (!force && SetupSound())
        return;
    // The set-up is rewritten unless force is false and it is already sound. Without a panel
    // record the defaults are 30, 20 and 0.
    const uint8_t *record = display != nullptr ? display->PanelRecord() : nullptr;
    eeprom[4] = 1;
    eeprom[5] = record ? record[kPanelThreshold] : 30;
    eeprom[6] = record ? record[kPanelThreshold + 1] : 20;
    eeprom[7] = record ? record[kPanelThreshold + 2] : 0;
    eeprom[8] = uint8_t(eeprom[4] + eeprom[5] + eeprom[6] + eeprom[7]);
    // The rewritten set-up holds one finger, so the reported count follows it.
    fingersReported = 1;
}

uint16_t TTouchInput::ResetTouchSetup()
{
    CheckTouchSetup(true);
    return 0;
}

// ------------------------------------------------ calibration, test screen

uint16_t TTouchInput::Calibrate(bool report)
{
    // A capacitive controller is calibrated at the factory.
    if (capacitive)
        return 1001;
    // Two targets are shown in turn: state 1 waits for the first press, state 2 for the second.
    fw.TouchScreens().ShowTouchCursor1();
    calibrationState = 1;
    calibrationReport = report;
    return 0;
}

void TTouchInput::CalibrationPress()
{
    if (calibrationState == 1) {
        fw.TouchScreens().ShowTouchCursor2();
        calibrationState = 2;
        return;
    }
    // The simulator has nothing to calibrate: it says so and changes nothing.
    fw.Text().ShowBuiltInMessage("Touch calibration ignored when running simulator!", false);
    // The reply 'T' 0x06 is due only when calibration was started with reporting. It goes out now
    // if the key ring has room, and otherwise from a later TouchTick.
    if (calibrationReport)
        calibrationReplyDue = true;
    calibrationState = 0;
    calibrationReport = false;
    SendCalibrationReply();
}

void TTouchInput::SendCalibrationReply()
{
    // Both bytes or nothing; the reply stays due while the ring lacks room.
    if (!calibrationReplyDue || fw.keyRing.Free() < 2)
        return;
    static const uint8_t reply[2] = {'T', 0x06};
    fw.keyRing.PutBlock(reply, 2);
    calibrationReplyDue = false;
}

void TTouchInput::ShowTestScreen()
{
    // A damaged capacitive set-up is rewritten first, which resets the finger count to 1 before
    // the screen shows it.
    if (capacitive)
        CheckTouchSetup(false);
    fw.TouchScreens().ShowTouchTest(true, fingersReported);
    testScreenShown = true;
    redrawCounter = 0;
}

void TTouchInput::TestScreenEvent(uint32_t code, uint8_t finger)
{
    // Codes other than press, move and release draw nothing.
    if (code != kPress && code != kMove && code != kRelease)
        return;
    // The event's own finger state: the host's present state may already
    // belong to an event still queued behind this one.
    const bool down = code != kRelease;
    if (capacitive) {
        fw.TouchScreens().ShowFingerMarker(code, finger, current.x, current.y);
        // Once every finger is off, the screen is drawn anew a second later.
        redrawCounter = down ? 0 : 1;
    } else if (down) {
        fw.TouchScreens().ShowFingerMarker(code, finger, current.x, current.y);
    }
}

uint16_t TTouchInput::StartDemonstration(uint32_t mode, uint32_t timeout, uint32_t reference, const uint8_t *name)
{
    // Only mode 1 exists; any other mode gives 1005.
    if (mode != 1)
        return 1005;
    char kept[kNameSize + 1];
    // The name is kept only for a Named reference.
    KeepName(kept, uint16_t(reference) == TItemAddressing::Named ? name : nullptr);
    demonstration.macro = fw.items.ResolveStoredMacro(uint16_t(reference), kept);
    // The timeout counts TouchTick calls, and every event with a non-zero code reloads it.
    demonstration.reload = demonstration.counter = uint16_t(timeout);
    ShowTestScreen();
    demonstration.active = true;
    return 0;
}

uint16_t TTouchInput::WriteFieldMessage(uint32_t argument)
{
    uint8_t field = kNone;
    if (const uint16_t error = FieldIndex(argument, field))
        return error;
    const TField &f = fields[field];
    const uint16_t position = fw.items.ResolveStoredMessage(f.message, f.messageName);
    // Without its message the field's key stands in as a character.
    return fw.Text().OutputMessage(position, f.key);
}

void TTouchInput::TouchTick()
{
    SendCalibrationReply();
    if (!testScreenShown)
        return;
    // The counter stops at 0, so a timeout of 0 never ends the demonstration by itself.
    if (demonstration.active && demonstration.counter > 0 && --demonstration.counter == 0) {
        demonstration.active = false;
        testScreenShown = false;
        redrawCounter = 0;
        const uint16_t macro = demonstration.macro;
        // If the result is kNoItem or Named, nothing is started and the test screen simply closes.
        if (macro != kNoItem && macro != TItemAddressing::Named) {
            if (fw.macroRunning || fw.macroDepth != TFirmware::kMacroIdle)
                fw.StopMacro();
            // Nobody waits for an answer: the mode's command was answered.
            if (fw.StartMacro(macro, true) == 0)
                fw.noFinalAck = true;
        }
        return;
    }
    if (redrawCounter != 0) {
        // The counter runs from 1 to 99, one step per tick, and redraws at 99, so the redraw comes
        // on the 99th tick after a release. A new press sets it back to 0 and cancels the redraw.
        if (redrawCounter >= 99) {
            redrawCounter = 0;
            fw.TouchScreens().ShowTouchTest(true, fingersReported);
        } else {
            ++redrawCounter;
        }
    }
}

// ---------------------------------------------------------------- commands

uint16_t TTouchInput::FieldIndex(uint32_t argument, uint8_t &field) const
{
    // kNone selects the current field. Values above kNone are refused even though the cast could
    // wrap them; for example, 256 casts to field 0 but still gives 1038.
    field = argument == kNone ? currentField : uint8_t(argument);
    if (argument > kNone || field >= kFields)
        return 1038;
    if (!fields[field].used)
        return 1037;
    return 0;
}

uint16_t TTouchInput::DefineField(uint32_t index, uint32_t key)
{
    // kNone picks the lowest unused field. If all fields are used, index stays at kFields and 1035
    // is returned.
    if (index == kNone) {
        index = kFields;
        for (int i = 0; i < kFields; ++i) {
            if (!fields[i].used) {
                index = uint32_t(i);
                break;
            }
        }
    }
    if (index >= kFields)
        return 1035;
    // The field belongs to the current viewport and starts at its cursor.
    const uint8_t viewport = display->CurrentViewport();
    uint16_t cx = 0, cy = 0;
    display->Cursor(cx, cy);
    // The display rectangle the viewport's rectangle covers, whichever way
    // the viewport is turned.
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!display->ViewportToDisplay(viewport, cx, cy, x0, y0)
        || !display->ViewportToDisplay(viewport, int32_t(cx) + nextWidth, int32_t(cy) + nextHeight, x1, y1))
        return 1051;
    TField &f = fields[index];
    f = TField();
    f.used = true;
    // Taking the minimum and the absolute difference keeps the extent positive for a rotated or
    // mirrored viewport. For example, corners (100, 50) and (70, 80) give x 70, y 50, width 30 and
    // height 30.
    f.x = Clamp16(x0 < x1 ? x0 : x1);
    f.y = Clamp16(y0 < y1 ? y0 : y1);
    f.width = Clamp16(x0 < x1 ? int64_t(x1) - x0 : int64_t(x0) - x1);
    f.height = Clamp16(y0 < y1 ? int64_t(y1) - y0 : int64_t(y0) - y1);
    // The corner is kept in viewport axes, for macros and for field-relative coordinates.
    f.cornerX = cx;
    f.cornerY = cy;
    f.key = uint8_t(key);
    f.viewport = viewport;
    // The next-field settings are copied but not reset, so they apply to every later field until
    // they are changed.
    f.message = nextMessage;
    f.make = nextMake;
    f.brk = nextBreak;
    std::memcpy(f.messageName, nextMessageName, sizeof(f.messageName));
    std::memcpy(f.makeName, nextMakeName, sizeof(f.makeName));
    std::memcpy(f.breakName, nextBreakName, sizeof(f.breakName));
    currentField = uint8_t(index);
    return 0;
}

uint16_t TTouchInput::RemoveFields(uint32_t which)
{
    // 255 removes every field; 254 removes only the fields of the current viewport.
    if (which == 255 || which == 254) {
        const uint8_t viewport = display->CurrentViewport();
        for (TField &f : fields)
            if (which == 255 || f.viewport == viewport)
                ClearField(f);
        return 0;
    }
    if (which >= kFields)
        return 1038;
    ClearField(fields[which]);
    return 0;
}

void TTouchInput::RemoveViewportFields(uint8_t viewport)
{
    for (TField &f : fields)
        if (f.used && f.viewport == viewport)
            ClearField(f);
}

uint16_t TTouchInput::SetExtent(bool width, uint32_t value)
{
    uint32_t v = value;
    // 0 means the current viewport's whole area. Any other value is in command units and is scaled
    // to pixels when scaling is on.
    if (v == 0) {
        v = width ? display->AreaWidth() : display->AreaHeight();
    } else {
        uint64_t pixels = 0;
        if (display->ScaleToPixels(width, v, pixels))
            v = pixels > 0xFFFF ? 0x10000 : uint32_t(pixels);
    }
    if (width) {
        // A value wider than the display gives 1007; a value taller than the display gives 1008.
        if (v > display->DisplayWidth())
            return 1007;
        nextWidth = uint16_t(v);
    } else {
        if (v > display->DisplayHeight())
            return 1008;
        nextHeight = uint16_t(v);
    }
    return 0;
}

uint16_t TTouchInput::HandleMacroCommand(bool make, uint32_t argument)
{
    uint8_t field = kNone;
    if (const uint16_t error = FieldIndex(argument, field))
        return error;
    if (const uint16_t error = RunFieldMacro(make, field))
        return error;
    if (fw.macroDepth == 0) {
        // Started from idle: the host's answer comes when the macro ends.
        fw.noFinalAck = false;
        fw.autoAck = false;
        fw.replyPending = true;
    } else {
        // Inside a macro, the only effect is to mark that a touch macro was started.
        fw.touchMacroStarted = true;
    }
    return 0;
}

uint16_t TTouchInput::Command(const uint8_t *p, const uint32_t *a, const uint8_t *text)
{
    // Shared check for the on/off switches: 0 or 1, anything else gives 1004.
    auto onOff = [&a](bool &flag) -> uint16_t {
        if (a[0] > 1)
            return 1004;
        flag = a[0] != 0;
        return 0;
    };
    // Rows without the display model: the set-up only.
    if (p[0] == 'E') // EPD
        return ResetTouchSetup();
    // TN answers with the finger count as one byte.
    if (p[0] == 'T' && p[1] == 'N') {
        fw.QueueByte(fingersReported);
        return 0;
    }
    if (p[0] == 'T' && p[1] == 'S' && p[2] == 'N') {
        // A resistive panel reports at most one finger; 0 and values above kFingers are refused.
        if (a[0] == 0 || (!capacitive && a[0] > 1) || a[0] > kFingers)
            return 1005;
        fingersReported = uint8_t(a[0]);
        return 0;
    }
    if (display == nullptr)
        return 1001;
    if (p[0] == '?') { // ?TK
        fw.QueueByte(coordinateReporting ? 1 : 0);
        return 0;
    }
    // Dispatch on the second letter of the command row.
    switch (p[1]) {
    case '?':
        ReportTouchEvent(kNone, 0, 0);
        return 0;
    case 'C':
        return Calibrate(false);
    case 'c':
        return Calibrate(true);
    case 'V':
        ShowTestScreen();
        return 0;
    case 'v':
        return StartDemonstration(a[0], a[1], a[2], text);
    case 'D':
        return WriteFieldMessage(a[0]);
    case 'A':
        return DefineField(a[0], a[1]);
    case 'R':
        return RemoveFields(a[0]);
    case 'I':
        // Any index below kFields may become current; FieldIndex checks that it is in use when a
        // later command acts on it.
        if (a[0] >= kFields)
            return 1038;
        currentField = uint8_t(a[0]);
        return 0;
    case 'W':
        return SetExtent(true, a[0]);
    case 'H':
        return SetExtent(false, a[0]);
    case 'M':
    case 'B':
    case 'T': {
        const uint16_t reference = uint16_t(a[0]);
        const uint8_t *name = reference == TItemAddressing::Named ? text : nullptr;
        if (p[1] == 'M') {
            nextMake = reference;
            KeepName(nextMakeName, name);
        } else if (p[1] == 'B') {
            nextBreak = reference;
            KeepName(nextBreakName, name);
        } else {
            nextMessage = reference;
            KeepName(nextMessageName, name);
        }
        return 0;
    }
    case 'E':
        switch (p[2]) {
        case 'M':
            return HandleMacroCommand(true, a[0]);
        case 'B':
            return HandleMacroCommand(false, a[0]);
        case 'A':
            return onOff(automaticMacros);
        case 'C': {
            uint8_t field = kNone;
            if (const uint16_t error = FieldIndex(a[0], field))
                return error;
            display->MoveTo(fields[field].viewport, fields[field].cornerX, fields[field].cornerY);
            return 0;
        }
        default:
            return 1001;
        }
    case 'G':
        return onOff(enabled);
    case 'P':
        return onOff(fieldReporting);
    case 'K':
        return onOff(coordinateReporting);
    case 'O':
        return onOff(moveReporting);
    case 'Q':
        return onOff(queueOn);
    case 'S': // TSM
        // A threshold of 0 is refused with 1006.
        if (a[0] == 0)
            return 1006;
        moveThreshold = uint8_t(a[0]);
        return 0;
    default:
        return 1001;
    }
}

} // namespace simfw
