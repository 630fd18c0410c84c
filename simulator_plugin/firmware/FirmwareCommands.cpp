// Handlers of the system, query, EEPROM, power, macro and item commands. Every row whose
// service does not exist yet answers 1001 and changes nothing.
#include "simulator_plugin/firmware/Firmware.h"

#include "simulator_plugin/firmware/BuiltinSetup.h"

#include <cstring>

namespace simfw {

namespace {
// The rates the BaudRate command accepts; a rate must match an entry exactly, so 115200 passes and
// 115000 answers 1016.
const uint32_t kBaudRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400,
                               460800, 921600};

// Scans the table in order and returns true only on an exact match.
bool IsBaudRate(uint32_t rate)
{
    for (uint32_t known : kBaudRates)
        if (known == rate)
            return true;
    return false;
}
} // namespace

// The offset is relative to the Flash window's base, so QueryImageHeader reads 20 bytes at base+0
// and QueryProjectInfo 79 bytes at base+30. If the read yields no pointer, or the block is longer
// than replyWork, the answer is 1001. Otherwise the bytes are copied into replyWork and queued
// from there.
uint16_t TFirmware::HandleQueryBlockFromFlash(uint32_t offset, uint32_t length)
{
    const TAddressMap::TWindow &flash = memory.Window(TAddressMap::Flash);
    const uint8_t *source = memory.Read(uint32_t(flash.base + offset), length);
    if (source == nullptr || length > replyWork.size())
        return 1001;
    std::memcpy(replyWork.data(), source, length);
    QueueBlock(replyWork.data(), uint16_t(length));
    return 0;
}

// Answers setup table 1, or table 2 when second is true. SetupBytes is given the built-in table as
// the fallback source.
uint16_t TFirmware::HandleQuerySetup(bool second)
{
    if (second) {
        // Without a valid image, or with one setup table only, there is no
        // second setup table.
        if (!imageValid || imageDirectory.SetupCount() < 2)
            return 1209;
    }
    // The whole table must fit into replyWork, otherwise 1001.
    if (replyWork.size() < kSetupTableSize)
        return 1001;
    const uint8_t *table =
        imageDirectory.SetupBytes(memory, second ? 2 : 1, 0, kSetupTableSize, second ? builtinSetup2 : builtinSetup1);
    std::memcpy(replyWork.data(), table, kSetupTableSize);
    // Only for the first table without a valid image: its first 5 bytes are taken from EEPROM
    // offset 4016, when an EEPROM is present.
    if (!imageValid && !second) {
        if (const uint8_t *eeprom = Eeprom())
            std::memcpy(replyWork.data(), eeprom + 4016, 5);
    }
    QueueBlock(replyWork.data(), uint16_t(kSetupTableSize));
    return 0;
}

// Groups are tried in the order core, display, graphics, text. The first status other than
// kOtherGroup is returned, and if all four answer kOtherGroup the result is 1001.
uint16_t TFirmware::CallHandler(THandler handler)
{
    // Every group answers kOtherGroup for a handler it has no case for, so a
    // handler runs wherever its case stands, whatever its place in THandler.
    using TGroup = uint16_t (TFirmware::*)(THandler);
    for (const TGroup group : {&TFirmware::CallCoreHandler, &TFirmware::CallDisplayHandler,
                               &TFirmware::CallGraphicsHandler, &TFirmware::CallTextHandler}) {
        const uint16_t status = (this->*group)(handler);
        if (status != kOtherGroup)
            return status;
    }
    return 1001;
}

// Returns 0 on success, an error code otherwise, and kOtherGroup for handlers this group does not
// serve, so CallHandler moves on to the next group.
uint16_t TFirmware::CallCoreHandler(THandler handler)
{
    switch (handler) {
    case THandler::NotAvailable:
        return 1001;
    case THandler::ResetAll:
        ResetSystem(false, 255);
        return 0;
    case THandler::ResetAllStartup:
        ResetSystem(true, 255);
        return 0;
    case THandler::Reboot:
        // Only sets resetSequence to 1 and returns at once; no reset is done in this handler.
        resetSequence = 1;
        return 0;
    case THandler::Nop:
        return 0;
    case THandler::QueryBootInfo:
        QueueBlock(bootInfo, kBootInfoSize);
        return 0;
    case THandler::QueryPanelInfo: {
        // panelInfo is copied under panelMutex, so the queued reply holds one consistent snapshot.
        std::lock_guard<std::mutex> lock(panelMutex);
        std::memcpy(replyWork.data(), panelInfo, kPanelInfoSize);
        QueueBlock(replyWork.data(), kPanelInfoSize);
        return 0;
    }
    case THandler::QueryAppHeader:
        QueueBlock(appHeader, sizeof(appHeader));
        return 0;
    case THandler::QuerySecondSetup:
        return HandleQuerySetup(true);
    case THandler::QuerySetup:
        return HandleQuerySetup(false);
    case THandler::QueryImagePanelInfo:
        return HandleQueryBlockFromFlash(20, 115);
    case THandler::QueryBootHeader:
        QueueBlock(bootHeader, sizeof(bootHeader));
        return 0;
    case THandler::QueryName: {
        std::lock_guard<std::mutex> lock(panelMutex);
        // A first name byte of 0 or 0xFF counts as unset, and the model's name is sent instead.
        // Either way the answer is 7 bytes.
        if (panelInfo[4] == 0 || panelInfo[4] == 0xFF)
            std::memcpy(replyWork.data(), model.modelName, 7);
        else
            std::memcpy(replyWork.data(), panelInfo + 4, 7);
        QueueBlock(replyWork.data(), 7);
        return 0;
    }
    case THandler::QueryDeviceInfo:
        QueueBlock(deviceInfo, kDeviceInfoSize);
        return 0;
    case THandler::QueryLastError:
        QueueWord(lastError);
        return 0;
    case THandler::QueryLastErrorDetail:
        QueueTwoWords(lastError, 0);
        return 0;
    case THandler::QueryFlags: {
        std::lock_guard<std::mutex> lock(panelMutex);
        // The flags word is little-endian: panelInfo[0] is the low byte and panelInfo[1] the high
        // byte. For example, 0x41 and 0x01 give 0x0141.
        QueueWord(uint16_t(panelInfo[0] | (panelInfo[1] << 8)));
        return 0;
    }
    case THandler::QueryHardware: {
        const uint8_t revision = model.hardwareRevision;
        // Each nibble of the revision becomes one character, giving "high.low"; for example, 0x12
        // is answered as "1.2".
        replyWork[0] = uint8_t('0' + (revision >> 4));
        replyWork[1] = '.';
        replyWork[2] = uint8_t('0' + (revision & 0x0F));
        QueueBlock(replyWork.data(), 3);
        return 0;
    }
    case THandler::QueryBanner:
        QueueText(banner);
        return 0;
    case THandler::QueryJava:
        QueueByte(model.javaVmPresent ? 1 : 0);
        return 0;
    case THandler::QueryIdentification:
        QueueText(identification);
        return 0;
    case THandler::QuerySimulator:
        QueueByte(1);
        return 0;
    case THandler::QueryInputBuffer:
        QueueWord(uint16_t(kCommandRingSize));
        return 0;
    case THandler::QueryProjectInfo:
        return HandleQueryBlockFromFlash(30, 79);
    case THandler::QuerySerial: {
        // A serial number made only of 0xFF bytes is blank. It is answered with the same number of
        // '0' characters.
        bool blank = true;
        for (uint8_t byte : serialNumber)
            blank = blank && byte == 0xFF;
        if (blank)
            std::memset(replyWork.data(), '0', sizeof(serialNumber));
        else
            std::memcpy(replyWork.data(), serialNumber, sizeof(serialNumber));
        QueueBlock(replyWork.data(), sizeof(serialNumber));
        return 0;
    }
    case THandler::QueryImageHeader:
        return HandleQueryBlockFromFlash(0, 20);
    case THandler::QueryVersion:
        QueueText(versionReply);
        return 0;
    case THandler::QueryTouchType:
        // The panel properties read the kind of touch screen here (2 shows
        // the PCAP tuning); the touch-presence bit alone would call every
        // touch panel resistive.
        QueueByte(TouchType());
        return 0;
    case THandler::FixedContrast: {
        std::lock_guard<std::mutex> lock(panelMutex);
        // Answers 0 when bit 0x40 of panelInfo[0] is set, and 1 when it is clear.
        QueueByte((panelInfo[0] & 0x40) ? 0 : 1);
        return 0;
    }
    case THandler::ScreenOrientation:
        // Accepts orientations 0..3 and answers 1005 for anything else. A valid value resets the
        // system with that orientation.
        if (argSlots[0] > 3)
            return 1005;
        ResetSystem(false, uint8_t(argSlots[0]));
        return 0;
    case THandler::EepromSize:
        QueueWord(uint16_t(kEepromUserSize));
        return 0;
    case THandler::EepromErase:
        ResetEeprom();
        return 0;
    case THandler::EepromRead: {
        // The address is cut to 16 bits before the range check, so 0x10005 reads byte 5. Without
        // an EEPROM the answer is 0xFF.
        const uint32_t address = argSlots[0] & 0xFFFF;
        const uint8_t *eeprom = Eeprom();
        if (address >= kEepromUserSize)
            return 1050;
        QueueByte(eeprom != nullptr ? eeprom[address] : 0xFF);
        return 0;
    }
    // Nothing is written here. The address is stored and stream 14 is opened, so the next data
    // byte is written there. autoAck is switched off, so this handler sends no automatic
    // acknowledgement.
    case THandler::EepromWrite: {
        const uint32_t address = argSlots[0] & 0xFFFF;
        if (address >= kEepromUserSize)
            return 1050;
        eepromWriteAddress = uint16_t(address);
        streamMode = true;
        streamNumber = 14;
        autoAck = false;
        return 0;
    }
    case THandler::ScreenCount:
        QueueByte(screenCount);
        return 0;
    // argSlots[0] above 2 answers 1017, and a rate not in the table answers 1016. The handler
    // itself only raises interfaceChangePending.
    case THandler::BaudRate:
        if (argSlots[0] > 2)
            return 1017;
        if (!IsBaudRate(argSlots[1]))
            return 1016;
        interfaceChangePending = true;
        return 0;
    case THandler::EnablePorts: {
        const uint8_t mask = uint8_t(argSlots[0]);
        {
            // The mask is stored under commandMutex.
            std::lock_guard<std::mutex> lock(commandMutex);
            interfaceMask.store(mask);
        }
        // The enable counter takes the low 16 bits of argSlots[1], except for mask 0x7E, which
        // sets it to 0.
        interfaceEnableCounter = mask != 0x7E ? (argSlots[1] & 0xFFFF) : 0;
        return 0;
    }
    case THandler::QueryEnabledPorts:
        QueueByte(interfaceMask.load());
        return 0;
    case THandler::QueryCurrentPort:
        QueueByte(currentInterface);
        return 0;
    case THandler::EncoderReporting:
        if (argSlots[0] > 1)
            return 1004;
        return 0;
    case THandler::PortIo:
        // The current row's pattern and the argument slots go to the port object, and its status
        // is returned unchanged; TouchField does the same with the touch object and the text
        // buffer.
        return ports.Command(table[currentRow].pattern, argSlots);
    case THandler::TouchField:
        return touch.Command(table[currentRow].pattern, argSlots, textBuffer);
    case THandler::JavaStart:
    case THandler::JavaStartDebug:
    case THandler::JavaValid:
    case THandler::JavaSlotValid:
    case THandler::JavaSelect:
    case THandler::JavaInfo:
    case THandler::JavaSlotInfo:
    case THandler::JavaLoadSlot:
        return HandleJava(handler);
    case THandler::JavaArguments:
        // Clears the collected arguments and opens stream 21, through which the new argument words
        // arrive.
        javaArguments.clear();
        javaArgumentWords.clear();
        streamMode = true;
        streamNumber = 21;
        autoAck = false;
        return 0;
    case THandler::PowerState:
        // Bit 7 is set while powerOffCountdown is positive, and bit 0 follows keyState. For
        // example, a countdown of 3 with the key on answers 0x81.
        QueueByte(uint8_t((powerOffCountdown > 0 ? 0x80 : 0) | (keyState ? 1 : 0)));
        return 0;
    case THandler::PowerResetMotherboard:
        ResetPulse(false);
        return 0;
    case THandler::PowerNotification:
        if (argSlots[0] > 1)
            return 1004;
        powerOffNotification = uint8_t(argSlots[0]);
        return 0;
    case THandler::PowerSmartOff:
        if (argSlots[0] > 1)
            return 1004;
        smartPowerOff = uint8_t(argSlots[0]);
        // The smart-off setting is mirrored on special output 20.
        SetSpecialOutput(20, smartPowerOff != 0);
        return 0;
    case THandler::PowerShutdown:
        Shutdown();
        return 0;
    case THandler::PowerCancelShutdown:
        CancelShutdown();
        return 0;
    case THandler::PowerHardShutdown:
        HardShutdown();
        return 0;
    case THandler::PowerWatchdog:
        // Takes the low 16 bits as the interval and restarts the counter. Feeding the watchdog
        // only restarts the counter.
        watchdogInterval = argSlots[0] & 0xFFFF;
        watchdogCounter = 0;
        return 0;
    case THandler::PowerFeedWatchdog:
        watchdogCounter = 0;
        return 0;
    case THandler::MacroDelay:
        macroDelay = uint16_t(argSlots[0]);
        return 0;
    case THandler::MacroEvents:
        // Allows events again and delivers pending touch events and held key reports at once.
        eventsAllowed = true;
        ProcessPendingEvents();
        return 0;
    case THandler::MacroSpeed:
        macroSpeed = uint16_t(argSlots[0]);
        return 0;
    case THandler::MacroProtection:
        // Values 0..50 are accepted, others answer 1005. StartMacro copies this value into
        // macroProtection when no macro level is active.
        if (argSlots[0] > 50)
            return 1005;
        macroProtectionValue = uint8_t(argSlots[0]);
        return 0;
    case THandler::MacroCall:
        // Call, jump and protected start map to modes 0, 1 and 2 of HandleMacroReference.
        return HandleMacroReference(0);
    case THandler::MacroJump:
        return HandleMacroReference(1);
    case THandler::MacroProtected:
        return HandleMacroReference(2);
    case THandler::ItemOffset:
    case THandler::ItemSuffix:
    case THandler::ItemPrefix: {
        // The third letter names the kind: O macros, F fonts, G graphics, T messages.
        const uint8_t letter = table[currentRow].pattern[2];
        // Any third letter other than O, F or G selects Messages.
        const int kind = letter == 'O'   ? TItemAddressing::Macros
                         : letter == 'F' ? TItemAddressing::Fonts
                         : letter == 'G' ? TItemAddressing::Graphics
                                         : TItemAddressing::Messages;
        // ItemOffset stores a 16-bit offset for the kind. Prefix and suffix instead pass the
        // received text to the item layer.
        if (handler == THandler::ItemOffset) {
            items.SetOffset(kind, uint16_t(argSlots[0]));
            return 0;
        }
        return HandleItemText(kind, handler == THandler::ItemPrefix);
    }
    default:
        // Leaves the handler to the other groups.
        return kOtherGroup;
    }
}

} // namespace simfw
