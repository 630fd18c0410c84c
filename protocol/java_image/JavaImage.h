#pragma once
// The linked Java image, one definition for everyone who touches it: the
// class linker writes it, the controller's VM verifies and runs it, the Java
// debugger names what the VM reports of it, and the Java build wraps it in
// the binary's header slot. Records are laid out from their start, every
// offset to another record counts from the image base, integers are
// little-endian and u32 unless a comment says otherwise. The opcodes are in
// JavaOpcodes.h. Plain C++ without Qt, so that the firmware plug-ins use it.
#include <cstdint>

namespace jimage {

constexpr uint32_t Magic = 0xCAFEBABE;
// The version whose checksum the VM checks; other versions run unchecked.
constexpr uint32_t FormatVersion = 307;
// The largest image a binary slot carries (0x7FEFC).
constexpr uint32_t MaxImageSize = 524028;

// The image header.
namespace ImageHeader {
constexpr uint32_t Magic = 0;
constexpr uint32_t Version = 4;
// The checked region: its start and length, and the XOR of its bytes (u8).
constexpr uint32_t SumStart = 8, SumLength = 12, SumByte = 16;
// The linker's checked region starts behind the checksum fields.
constexpr uint32_t SummedFrom = 20;
// Application identification text, reported to the debugger.
constexpr uint32_t AppId = 20, AppIdLength = 12;
constexpr uint32_t StaticsSize = 64; // bytes of 32-bit static slots
constexpr uint32_t ExceptionTable = 68; // the built-in exception classes
constexpr uint32_t MainMethod = 72;
constexpr uint32_t ThreadClass = 76;
constexpr uint32_t RootClass = 80;
// The two interfaces every array implements.
constexpr uint32_t ArrayInterface1 = 84, ArrayInterface2 = 88;
constexpr uint32_t StringClass = 92;
// The field entries of String's character array, count and offset.
constexpr uint32_t StringFields = 96, StringFieldCount = 3;
constexpr uint32_t ClassCount = 108;
constexpr uint32_t FrameNeed = 112; // u16: bytes of locals and operands a frame slot holds
// One class record offset per class number.
constexpr uint32_t ClassTable = 120;
// The smallest image: the header and one class.
constexpr uint32_t MinSize = ClassTable + 4;
} // namespace ImageHeader

// The built-in exception class table: a count, which must be
// BuiltinExceptionCount, then one class offset per kind from 1.
namespace ExceptionClassTable {
constexpr uint32_t Count = 0, First = 4, EntrySize = 4;
} // namespace ExceptionClassTable

// A class record. An array type descriptor (flag ArrayDescriptor) stands
// where a class record may: as a pool entry of a class.
namespace ClassRecord {
constexpr uint32_t Flags = 0;  // u16
constexpr uint32_t Number = 2; // u16: index into the class table and the class monitors; the root class has 0
constexpr uint32_t InstanceSize = 4;
constexpr uint32_t Interfaces = 8; // interface list, 0 = none
constexpr uint32_t Super = 12;     // 0 = none
constexpr uint32_t RunMethod = 16; // the thread body declared here, 0 = none
constexpr uint32_t StaticInit = 20; // 0 = none
constexpr uint32_t MethodCount = 24; // u16
constexpr uint32_t MethodTable = 28;
// The constant pool: one u32 offset per entry, index 0 unused.
constexpr uint32_t Pool = 36;
constexpr uint32_t FixedSize = Pool;
// The VM takes a pool index modulo 16384.
constexpr uint32_t PoolIndexMask = 0x3FFF;

constexpr uint16_t Interface = 0x0200;
// The debugger may step into the class's methods (the App's own classes).
constexpr uint16_t MayStepInto = 0x2000;
constexpr uint16_t ArrayDescriptor = 0x8000;
} // namespace ClassRecord

// A class's method table: entries of a selector and a method offset. The
// first two are the constructors the VM calls itself.
namespace MethodTable {
constexpr uint32_t EntrySize = 8;
constexpr uint32_t Selector = 0; // u16
constexpr uint32_t Method = 4;
constexpr uint32_t NoArgConstructor = 0, OneRefConstructor = 1, FirstVirtual = 2;
} // namespace MethodTable

// A class's interface list: a count (its low 16 bits count), then one class
// offset per interface, every one the class reaches.
namespace InterfaceList {
constexpr uint32_t Count = 0, First = 4, EntrySize = 4;
constexpr uint32_t CountMask = 0xFFFF;
} // namespace InterfaceList

// A method record, followed by its bytecode and exception table.
namespace MethodRecord {
constexpr uint32_t Class = 0;
constexpr uint32_t Flags = 4;      // u16
constexpr uint32_t LocalsSize = 6; // u16: bytes
constexpr uint32_t Selector = 8;   // u16: name and signature for virtual lookup
constexpr uint32_t ArgWords = 10;  // u8: argument words, the receiver not counted
// u16: the native number of a native method; of a bytecode method the
// exception table's offset from the code, which is the code's length
// rounded up to 4.
constexpr uint32_t NativeNumber = 12, ExceptionTableOffset = 12;
constexpr uint32_t Code = 16;
constexpr uint32_t HeaderSize = Code;

constexpr uint16_t Static = 0x0008, Synchronized = 0x0020, Native = 0x0100, Abstract = 0x0400, ReturnsValue = 0x4000;
// Native numbers from here select the VM's own table (NativeRows rows);
// lower ones the host's table of the VM context.
constexpr uint16_t NativeBase = 0xF000;
} // namespace MethodRecord

// A bytecode method's exception table: a count, then entries whose offsets
// count from the start of the code.
namespace HandlerTable {
constexpr uint32_t Count = 0, First = 4, EntrySize = 8;
constexpr uint32_t Start = 0, End = 2, Handler = 4, CatchType = 6; // u16 each; end exclusive
// The catch type (a pool index) that takes every exception.
constexpr uint16_t CatchAll = 0xFFFF;
} // namespace HandlerTable

// An array type descriptor.
namespace ArrayTypeDescriptor {
constexpr uint32_t Flags = 0;       // u16: ArrayDescriptor | levels
constexpr uint32_t ElementType = 2; // u16: the innermost element type code
constexpr uint32_t ElementClass = 4; // of an array of references, else 0
constexpr uint32_t Size = 8;
// The levels of the array type, 1 to 255; images that do not carry them
// have 0 here and mean one level.
constexpr uint16_t LevelMask = 0x00FF;
} // namespace ArrayTypeDescriptor

// A field's pool entry.
namespace FieldEntry {
constexpr uint32_t Slot = 0; // u16: static or instance slot in its low 12 bits
constexpr uint32_t Size = 4;
constexpr uint16_t SlotMask = 0x0FFF;
} // namespace FieldEntry

// A constant's pool entry: a tag whose two high bits tell the kind. An int
// or float has its value behind the tag; a string constant has its length
// in the tag's low bits, then its intern key and its bytes.
namespace ConstantEntry {
constexpr uint32_t Tag = 0;   // u16
constexpr uint32_t Value = 4; // int or float bits
constexpr uint32_t Size = 8;  // of an int or float entry
constexpr uint32_t Key = 4;   // u16
constexpr uint32_t Text = 6;
constexpr uint16_t KindShift = 14;
constexpr uint16_t Integer = 0x4000, Float = 0x8000, String = 0xC000;
// Kinds as the tag's two high bits give them; 0 is no constant.
constexpr uint16_t KindNone = 0, KindString = 3;
constexpr uint16_t LengthMask = 0x3FFF;
// Intern keys: the linker numbers the string constants below KeyLimit; the
// VM gives the i-th argument of the main method FirstArgumentKey - i.
constexpr uint32_t KeyLimit = 0xFE00;
constexpr uint16_t FirstArgumentKey = 0xFFFF;
} // namespace ConstantEntry

// Array element type codes (newarray's, and 100 for references).
namespace ElementType {
constexpr uint16_t Boolean = 4, Char = 5, Float = 6, Double = 7, Byte = 8, Short = 9, Int = 10, Long = 11;
constexpr uint16_t Reference = 100;
} // namespace ElementType

// Run-time error codes. 1 to 12 are the exception kinds: the index into
// the built-in exception table and the high byte of an end code. The VM's
// own errors from FirstVm are raised as kind Internal, from FirstMemory as
// kind Memory.
namespace Error {
constexpr uint16_t Internal = 1, Memory = 2, NoSuchMethod = 3, AbstractMethod = 4, NullPointer = 5,
                   IndexOutOfBounds = 6, ArrayStore = 7, Arithmetic = 8, ClassCast = 9, NegativeArraySize = 10,
                   IllegalMonitorState = 11,
                   // Not an exception: a native the simulator lacks ends the program.
                   NativeMissing = 12;
constexpr uint16_t FirstVm = 48, FirstMemory = 80;
constexpr uint16_t ExceptionCount = 49, Ended = 50, Bytecode = 51, ThreadSetup = 52, ThreadLimit = 53,
                   Unhandled = 54, DataType = 55, GcFailed = 56, ArgsFailed = 57;
constexpr uint16_t NoHeap = 81, NoRefs = 82, NoFrames = 83, NoStrings = 84, MemAlloc = 85;
} // namespace Error

// The kind an error is raised as.
constexpr uint16_t KindOf(uint16_t err)
{
    return err < Error::FirstVm ? err : err < Error::FirstMemory ? Error::Internal : Error::Memory;
}

// The 16-bit end code of a program that ended with `err`: an exception
// kind in the high byte, a VM error in the low byte.
constexpr uint16_t EndCode(uint16_t err)
{
    if (err < Error::FirstVm)
        return uint16_t(err << 8);
    if (err < Error::FirstMemory)
        return uint16_t(0x0100 | err);
    return uint16_t(0x0200 | (err & 0xFF));
}

// The exceptions the VM throws itself, one per kind 1 to 11: the class
// (in the image's exception class table), and the message and intern key
// the VM gives the object it makes at start.
constexpr int BuiltinExceptionCount = 11;
struct BuiltinException {
    const char *className;
    const char *message;
    uint16_t key;
};
inline constexpr BuiltinException BuiltinExceptions[BuiltinExceptionCount + 1] = {
    {nullptr, nullptr, 0},
    {"java/lang/InternalError", "Internal Error", 6534},
    {"java/lang/OutOfMemoryError", "No memory", 36802},
    {"java/lang/NoSuchMethodError", "No method def.", 61470},
    {"java/lang/AbstractMethodError", "Abstract method", 20961},
    {"java/lang/NullPointerException", "Null pointer", 38697},
    {"java/lang/ArrayIndexOutOfBoundsException", "Bad index", 8855},
    {"java/lang/ArrayStoreException", "Array store", 8220},
    {"java/lang/ArithmeticException", "Arithmentic", 35481},
    {"java/lang/ClassCastException", "Class cast", 59492},
    {"java/lang/NegativeArraySizeException", "Negative array", 1891},
    {"java/lang/IllegalMonitorStateException", "Bad Monit. State", 30315},
};

// The report text of each kind, by kind (0 has none).
inline constexpr const char *KindTexts[Error::NativeMissing + 1] = {
    nullptr,
    "Internal",
    "Memory",
    "No such method",
    "Abstract method",
    "Null pointer",
    "Index out of bounds",
    "Array store",
    "Arithmetic",
    "Class cast",
    "Negative array size",
    "Illegal monitor state",
    "Native function not supported in simulator mode",
};

// The VM's built-in native table; the class library's native list numbers
// its rows, which never move.
constexpr int NativeRows = 407;

// The binary's header slot, which carries an image into flash and the
// Java window: the header, the image SlotSize bytes after the slot's start,
// then the signature again. The 8-bit sum of the header, the image and the
// trailing signature is 0xFF.
namespace BinarySlot {
constexpr char Signature[] = "lpvy"; // at 0 and behind the image
constexpr uint32_t SignatureSize = 4;
constexpr uint32_t HeaderLength = 4; // 1 to SlotSize
constexpr uint32_t HeaderVersion = 8;
constexpr uint32_t ImageSize = 12;
constexpr uint32_t ImageAddress = 16; // in flash
constexpr uint32_t LoadAddress = 20;  // in SDRAM
constexpr uint32_t HeapStart = 24, HeapSize = 28;
constexpr uint32_t HandleCount = 34, InternSize = 36; // u16 each, 0 = the default
constexpr uint32_t ImageBytes = 42, ImageBytesSize = 32;
constexpr uint32_t Checksum = 74;     // u8
constexpr uint32_t VerifiedMark = 75; // u8: Verified once the sum held or the binary was copied from flash
constexpr uint32_t FileDate = 76;     // DOS date and time
constexpr uint32_t Digest = 80;       // 16 bytes: MD5 of the image
constexpr uint32_t Index = 96;
constexpr uint32_t DebugInfo = 100; // u8
// The header the Java build writes, and its version.
constexpr uint32_t HeaderSize = 101, Version = 2;
constexpr uint32_t SlotSize = 256;
// The fields the VM reads of a header in flash lie before this.
constexpr uint32_t CheckedSize = FileDate;
constexpr uint8_t Verified = 0x55;
constexpr uint16_t DefaultHandleCount = 6040, DefaultInternSize = 3011;
} // namespace BinarySlot

} // namespace jimage
