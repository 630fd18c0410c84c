// The debug protocol's records against golden bytes in both byte orders,
// the memory file's bounds, and short or garbled packets.
#include "protocol/java_debug/DebugPackets.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using jdbg::Bytes;

// Reads the text two hex digits at a time and skips spaces only between pairs. A single leftover
// digit at the end is dropped by the loop condition.
Bytes Hex(const std::string &text)
{
    Bytes out;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// `lsb` is the expected encoding for order 1 and `msb` the one for order 0, as the loop below
// checks.
struct EncodeCase {
    const char *name;
    std::function<Bytes(int)> encode;
    const char *lsb;
    const char *msb;
};

TEST(JavaDebugPackets, RequestsEncodeByteExactlyInBothOrders)
{
    using namespace jdbg;
    // Each packet starts with a 16-bit length that counts the 4-byte header, followed by the
    // 16-bit command, both in the chosen order. For example, setbreak has a header of 4, an
    // address of 4, a pass count of 4, a thread of 2 and a mode of 2, giving 16 = 0x10.
    const EncodeCase cases[] = {
        {"sync", [](int o) { return EncodeEmpty(REQ_SYNC, o); }, "04 00 10 00", "00 04 00 10"},
        {"memstat", [](int o) { return EncodeEmpty(REQ_GETMEMSTAT, o); }, "04 00 18 00", "00 04 00 18"},
        {"setbreak set", [](int o) { return ReqSetBreak{0x00012345, 2, 3, 1}.Encode(o); },
         "10 00 20 00 45 23 01 00 02 00 00 00 03 00 01 00", "00 10 00 20 00 01 23 45 00 00 00 02 00 03 00 01"},
        {"setbreak clear all", [](int o) { return ReqSetBreak{0, 0, 0, 2}.Encode(o); },
         "10 00 20 00 00 00 00 00 00 00 00 00 00 00 02 00", "00 10 00 20 00 00 00 00 00 00 00 00 00 00 00 02"},
        {"run", [](int o) { return ReqRun{1, 0xA0700164}.Encode(o); }, "0A 00 28 00 01 00 64 01 70 A0",
         "00 0A 00 28 00 01 A0 70 01 64"},
        {"step into", [](int o) { return ReqStep{REQ_STEPINTO, 0x11223344, 0}.Encode(o); },
         "0A 00 30 00 44 33 22 11 00 00", "00 0A 00 30 11 22 33 44 00 00"},
        {"step over", [](int o) { return ReqStep{REQ_STEPOVER, 0x100, 1}.Encode(o); }, "0A 00 38 00 00 01 00 00 01 00",
         "00 0A 00 38 00 00 01 00 00 01"},
        {"step out", [](int o) { return ReqU16{REQ_STEPOUT, 1}.Encode(o); }, "06 00 40 00 01 00", "00 06 00 40 00 01"},
        {"inspect", [](int o) { return ReqInspect{2, 0x40000010, 7}.Encode(o); },
         "0C 00 48 00 02 00 10 00 00 40 07 00", "00 0C 00 48 00 02 40 00 00 10 00 07"},
        {"getarray", [](int o) { return ReqGetArray{100, 5, 0x40000020}.Encode(o); },
         "10 00 50 00 64 00 00 00 05 00 00 00 20 00 00 40", "00 10 00 50 00 00 00 64 00 00 00 05 40 00 00 20"},
        {"term", [](int o) { return EncodeEmpty(REQ_TERM, o); }, "04 00 58 00", "00 04 00 58"},
        {"restart", [](int o) { return EncodeEmpty(REQ_RESTART, o); }, "04 00 60 00", "00 04 00 60"},
        {"threads", [](int o) { return EncodeEmpty(REQ_GETTHREADS, o); }, "04 00 68 00", "00 04 00 68"},
        {"stack", [](int o) { return ReqU16{REQ_GETSTACK, 2}.Encode(o); }, "06 00 70 00 02 00", "00 06 00 70 00 02"},
        {"setvalue", [](int o) { return ReqSetValue{5, 0x40000030, 3, 0xCAFE}.Encode(o); },
         "10 00 78 00 05 00 30 00 00 40 03 00 FE CA 00 00", "00 10 00 78 00 05 40 00 00 30 00 03 00 00 CA FE"},
        {"pause", [](int o) { return EncodeEmpty(REQ_PAUSE, o); }, "04 00 80 00", "00 04 00 80"},
        {"setparams", [](int o) { return ReqSetParams{1, {'a', 0}}.Encode(o); }, "08 00 88 00 01 00 61 00",
         "00 08 00 88 00 01 61 00"},
        {"setdbgthread", [](int o) { return ReqU16{REQ_SETDBGTHREAD, 4}.Encode(o); }, "06 00 90 00 04 00",
         "00 06 00 90 00 04"},
        {"setstring narrow", [](int o) { return ReqSetString{0x40000040, 1, false, {0xC3, 0xA4}}.Encode(o); },
         "0E 00 92 00 40 00 00 40 01 00 02 00 C3 A4", "00 0E 00 92 40 00 00 40 00 01 00 02 C3 A4"},
        {"setstring wide", [](int o) { return ReqSetString{0x40000040, 0, true, {0x00E4}}.Encode(o); },
         "0E 00 92 00 40 00 00 40 00 00 01 00 E4 00", "00 0E 00 92 40 00 00 40 00 00 00 01 00 E4"},
        {"vmrunning", [](int o) { return EncodeEmpty(REQ_GETVMRUNNING, o); }, "04 00 94 00", "00 04 00 94"},
        {"pcpos ack", [](int o) { return EncodeEmpty(DRESP_PCPOS, o); }, "04 00 F9 00", "00 04 00 F9"},
    };
    for (const EncodeCase &c : cases) {
        EXPECT_EQ(c.encode(1), Hex(c.lsb)) << c.name;
        EXPECT_EQ(c.encode(0), Hex(c.msb)) << c.name;
    }
}

TEST(JavaDebugPackets, RequestsDecodeWhatTheyEncode)
{
    using namespace jdbg;
    // Every request decodes back to its own fields in both byte orders.
    for (int o : {0, 1}) {
        const Bytes b = ReqSetBreak{0x12345, 2, 3, 1}.Encode(o);
        const ReqSetBreak s = ReqSetBreak::Decode(b.data(), int(b.size()), o);
        EXPECT_EQ(s.address, 0x12345u);
        EXPECT_EQ(s.passCount, 2u);
        EXPECT_EQ(s.threadId, 3);
        EXPECT_EQ(s.mode, 1);
        const Bytes v = ReqSetValue{5, 0x40000030, 3, 0xCAFE}.Encode(o);
        const ReqSetValue sv = ReqSetValue::Decode(v.data(), int(v.size()), o);
        EXPECT_EQ(sv.kind, 5);
        EXPECT_EQ(sv.reference, 0x40000030u);
        EXPECT_EQ(sv.index, 3);
        EXPECT_EQ(sv.value, 0xCAFEu);
        const Bytes st = ReqStep{REQ_STEPINTO, 0x99, 1}.Encode(o);
        const ReqStep sp = ReqStep::Decode(st.data(), int(st.size()), o);
        EXPECT_EQ(sp.command, REQ_STEPINTO);
        EXPECT_EQ(sp.target, 0x99u);
        EXPECT_EQ(sp.exceptionOption, 1);
    }
}

TEST(JavaDebugPackets, RepliesAndEventsDecodeFromGoldenBytes)
{
    using namespace jdbg;
    // The simulator's sync reply: 58 bytes.
    const Bytes sync = Hex("3A 00 11 00 00 00 08 00 98 17 C3 0B 08 00 10 00 00 01 70 A0 0A 00 04 00 09 00"
                           " 48 65 6C 6C 6F 41 70 70 00 00 00 00 00 00 00 00"
                           " 00 00 33 01 40 00 03 01 4B 4F 56 41 00 00 00 40");
    // The golden sync reply shows the layout. "3A 00" is a length of 58 and "00 00 08 00" is a
    // heap of 0x80000. "98 17" is 0x1798 = 6040, "33 01" is version 307, "03 01" is protocol 259,
    // and the last word is the mask 0x40000000.
    ASSERT_EQ(sync.size(), 58u);
    const RspSync s = RspSync::Decode(sync.data(), int(sync.size()), 1);
    EXPECT_EQ(s.heapSize, 0x80000u);
    EXPECT_EQ(s.refCount, 6040);
    EXPECT_EQ(s.stringCacheSize, 3011);
    EXPECT_EQ(s.threadCount, 8);
    EXPECT_EQ(s.maxBreakpoints, 16);
    EXPECT_EQ(s.codeBase, 0xA0700100u);
    EXPECT_EQ(s.param[0], 10);
    EXPECT_EQ(s.Name(), "HelloApp");
    EXPECT_EQ(s.wideChars, 0);
    EXPECT_EQ(s.vmVersion, 307);
    EXPECT_EQ(s.debugBufferSize, 64);
    EXPECT_EQ(s.protocolVersion, 259);
    EXPECT_EQ(std::string(s.signature.begin(), s.signature.end()), "KOVA");
    EXPECT_EQ(s.refTagMask, 0x40000000u);
    // Encoding in order 1 rebuilds the golden bytes exactly.
    EXPECT_EQ(s.Encode(1), sync);

    // An older machine: no signature, no tag mask in the packet.
    Bytes old(sync.begin(), sync.begin() + 50);
    old[0] = 50;
    old[48] = 0x01;
    old[49] = 0x01; // version 257
    // A 50-byte packet with protocol 0x0101 holds no mask word, and decoding it yields 0xC0000000.
    EXPECT_EQ(RspSync::Decode(old.data(), int(old.size()), 1).refTagMask, 0xC0000000u);

    const Bytes mem = Hex("00 0E 00 19 00 01 00 00 00 05 00 06 00 07");
    // This one is in order 0: length 0x000E, command 0x0019, then free heap 0x00010000 and three
    // 16-bit counts.
    const RspGetMemStat m = RspGetMemStat::Decode(mem.data(), int(mem.size()), 0);
    EXPECT_EQ(m.freeHeap, 0x10000u);
    EXPECT_EQ(m.freeRefs, 5);
    EXPECT_EQ(m.freeStrings, 6);
    EXPECT_EQ(m.freeThreads, 7);

    const Bytes insp = Hex("0C 00 49 00 2A 00 00 00 01 00 00 00");
    EXPECT_EQ(RspInspect::Decode(insp.data(), 12, 1).value, 42u);
    EXPECT_EQ(RspInspect::Decode(insp.data(), 12, 1).valid, 1u);

    // Three ints, then the valid word.
    const Bytes arr = Hex("1C 00 51 00 0A 00 00 00 03 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 01 00 00 00");
    // The length 0x1C is 28, made of a 4-byte header, an array length of 4, a count of 4, three
    // 4-byte elements and the valid word. Element(2, 1) reads the third element.
    const RspGetArray a = RspGetArray::Decode(arr.data(), int(arr.size()), 1);
    EXPECT_EQ(a.arrayLength, 10u);
    EXPECT_EQ(a.count, 3u);
    EXPECT_EQ(a.elementSize, 4u);
    EXPECT_EQ(a.Element(2, 1), 3u);
    EXPECT_THROW(a.Element(3, 1), EofException);
    // Count 0: the valid word decides; a device may leave it 0 with elements.
    const Bytes none = Hex("10 00 51 00 0A 00 00 00 00 00 00 00 00 00 00 00");
    // With a count of 0, the valid word is what gets reported. With elements present, valid still
    // reads 1 after its byte 24 is cleared.
    EXPECT_EQ(RspGetArray::Decode(none.data(), 16, 1).valid, 0u);
    Bytes unset = arr;
    unset[24] = 0;
    EXPECT_EQ(RspGetArray::Decode(unset.data(), int(unset.size()), 1).valid, 1u);

    const Bytes threads = Hex("12 00 69 00 01 00 01 00 00 02 70 A0 20 00 10 02 70 A0");
    // After a thread count of 1, each entry is a 2-byte id, a 4-byte class record address, 2 bytes
    // of flags and a 4-byte pc. The length 0x12 is 18, which is 4 + 2 + 12.
    const RspGetThreads t = RspGetThreads::Decode(threads.data(), int(threads.size()), 1);
    ASSERT_EQ(t.threads.size(), 1u);
    EXPECT_EQ(t.threads[0].id, 1);
    EXPECT_EQ(t.threads[0].classRecordAddress, 0xA0700200u);
    EXPECT_EQ(t.threads[0].flags, 0x20);
    EXPECT_EQ(t.threads[0].pc, 0xA0700210u);

    const Bytes stack = Hex("16 00 71 00 02 00 00 01 70 A0 04 01 70 A0 00 02 70 A0 08 02 70 A0");
    // The length 0x16 is 22: a 4-byte header, a 2-byte frame count, and two 8-byte frames, each a
    // method followed by a pc.
    const RspGetStack st = RspGetStack::Decode(stack.data(), int(stack.size()), 1);
    ASSERT_EQ(st.frames.size(), 2u);
    EXPECT_EQ(st.frames[1].method, 0xA0700200u);
    EXPECT_EQ(st.frames[1].pc, 0xA0700208u);

    const Bytes running = Hex("08 00 95 00 01 00 00 00");
    EXPECT_EQ(RspGetVmRunning::Decode(running.data(), 8, 1).running, 1u);
    const Bytes brk = Hex("06 00 21 00 00 00");
    EXPECT_EQ(RspStatus::Decode(brk.data(), 6, 1).status, 0);

    const Bytes pcpos = Hex("00 0E 00 F8 A0 70 01 64 00 01 A0 70 01 40");
    // An order-0 event: the pc, a 16-bit reason, then the extra word. It re-encodes to the same
    // bytes.
    const EvPcPos e = EvPcPos::Decode(pcpos.data(), int(pcpos.size()), 0);
    EXPECT_EQ(e.pc, 0xA0700164u);
    EXPECT_EQ(e.reason, 1);
    EXPECT_EQ(e.extra, 0xA0700140u);
    EXPECT_EQ(e.Encode(0), pcpos);
    const Bytes end = Hex("06 00 FA 00 32 01");
    // "32 01" read in order 1 gives the code 0x0132.
    EXPECT_EQ(EvProgEnd::Decode(end.data(), 6, 1).code, 0x0132);
}

TEST(JavaDebugPackets, ShortAndGarbledPacketsStopWithEof)
{
    using namespace jdbg;
    struct Short {
        const char *name;
        Bytes full;
        std::function<void(const Bytes &)> decode;
    };
    const int o = 1;
    const Short cases[] = {
        {"sync", [] { RspSync s; s.protocolVersion = 259; return s.Encode(1); }(),
         [](const Bytes &b) { RspSync::Decode(b.data(), int(b.size()), 1); }},
        {"memstat", RspGetMemStat{}.Encode(o), [](const Bytes &b) { RspGetMemStat::Decode(b.data(), int(b.size()), 1); }},
        {"inspect", RspInspect{}.Encode(o), [](const Bytes &b) { RspInspect::Decode(b.data(), int(b.size()), 1); }},
        {"array", RspGetArray{4, 1, 4, {1, 2, 3, 4}, 1}.Encode(o),
         [](const Bytes &b) { RspGetArray::Decode(b.data(), int(b.size()), 1); }},
        {"threads", RspGetThreads{{ThreadEntry{1, 2, 3, 4}}}.Encode(o),
         [](const Bytes &b) { RspGetThreads::Decode(b.data(), int(b.size()), 1); }},
        {"stack", RspGetStack{{StackFrame{1, 2}}}.Encode(o),
         [](const Bytes &b) { RspGetStack::Decode(b.data(), int(b.size()), 1); }},
        {"running", RspGetVmRunning{1}.Encode(o), [](const Bytes &b) { RspGetVmRunning::Decode(b.data(), int(b.size()), 1); }},
        {"pcpos", EvPcPos{1, 2, 3}.Encode(o), [](const Bytes &b) { EvPcPos::Decode(b.data(), int(b.size()), 1); }},
        {"progend", EvProgEnd{1}.Encode(o), [](const Bytes &b) { EvProgEnd::Decode(b.data(), int(b.size()), 1); }},
    };
    // Each decoder checks both the buffer size and the packet's own length field. Cutting one byte
    // off, or lowering the length by one, must raise EofException.
    for (const Short &c : cases) {
        EXPECT_NO_THROW(c.decode(c.full)) << c.name;
        // One byte short: the bytes present end first.
        Bytes cut(c.full.begin(), c.full.end() - 1);
        EXPECT_THROW(c.decode(cut), EofException) << c.name;
        // The packet's own length says one byte less than the record needs.
        Bytes lying = c.full;
        lying[0] = uint8_t(lying[0] - 1);
        EXPECT_THROW(c.decode(lying), EofException) << c.name;
    }
    // Header shorter than four, or a length field below four.
    const Bytes tiny = Hex("02 00");
    // A 2-byte buffer cannot even hold the header. A length field of 3 is refused, even though six
    // bytes are present.
    EXPECT_THROW(EvProgEnd::Decode(tiny.data(), 2, 1), EofException);
    const Bytes low = Hex("03 00 FA 00 01 00");
    EXPECT_THROW(EvProgEnd::Decode(low.data(), 6, 1), EofException);
    // Counts that claim more than the packet holds.
    const Bytes threads = Hex("12 00 69 00 FF 00 01 00 00 02 70 A0 20 00 10 02 70 A0");
    EXPECT_THROW(RspGetThreads::Decode(threads.data(), int(threads.size()), 1), EofException);
    const Bytes stack = Hex("0E 00 71 00 FF FF 00 01 70 A0 04 01 70 A0");
    EXPECT_THROW(RspGetStack::Decode(stack.data(), int(stack.size()), 1), EofException);
    const Bytes array = Hex("14 00 51 00 0A 00 00 00 FF FF FF FF 01 00 00 00 01 00 00 00");
    EXPECT_THROW(RspGetArray::Decode(array.data(), int(array.size()), 1, 4), EofException);
    EXPECT_THROW(RspGetArray::Decode(array.data(), int(array.size()), 1), EofException);
    const Bytes str = Hex("0E 00 92 00 40 00 00 40 00 00 09 00 41 42");
    EXPECT_THROW(ReqSetString::Decode(str.data(), int(str.size()), 1, false), EofException);
}

TEST(JavaDebugPackets, FrameRuleAndNames)
{
    using namespace jdbg;
    struct Rule {
        uint32_t length;
        int buffer;
        bool take;
        int keep, discard;
    };
    // Lengths below 4 are not taken. Otherwise the frame keeps min(length, buffer) bytes and
    // discards the rest. For example, 400 against 300 keeps 300 and discards 100, and 65 against
    // 64 keeps 64 and discards 1.
    const Rule rules[] = {{0, 300, false, 0, 0},   {1, 300, false, 0, 0},   {3, 300, false, 0, 0},
                          {4, 300, true, 4, 0},    {300, 300, true, 300, 0}, {400, 300, true, 300, 100},
                          {65, 64, true, 64, 1},   {64, 64, true, 64, 0}};
    for (const Rule &r : rules) {
        const TFrameRule f = FrameRule(r.length, r.buffer);
        EXPECT_EQ(f.take, r.take) << r.length;
        EXPECT_EQ(f.keep, r.keep) << r.length;
        EXPECT_EQ(f.discard, r.discard) << r.length;
    }
    EXPECT_STREQ(CommandName(16), "REQ_SYNC");
    EXPECT_STREQ(CommandName(249), "DRESP_PCPOS");
    EXPECT_STREQ(CommandName(128), "REQ_PAUSE");
    // Numbers with no name, such as 7 and 129, map to "UNKNOWN".
    EXPECT_STREQ(CommandName(7), "UNKNOWN");
    EXPECT_STREQ(CommandName(129), "UNKNOWN");
}

TEST(JavaDebugMemFile, WritesReadsAndBounds)
{
    for (int o : {1, 0}) {
        // The capacity is 4 bytes. Two U16 writes fill it, so the third must throw.
        TMemFile f(4, o);
        f.WriteU16(4);
        f.WriteU16(16);
        const Bytes want = o ? Bytes{0x04, 0x00, 0x10, 0x00} : Bytes{0x00, 0x04, 0x00, 0x10};
        EXPECT_EQ(Bytes(f.Data(), f.Data() + f.Length()), want);
        EXPECT_THROW(f.WriteU16(1), EofException);
        f.Seek(0);
        EXPECT_EQ(f.ReadU16(), 4);
        EXPECT_EQ(f.ReadU16(), 16);
    }
    uint8_t packet[58] = {};
    // Seek clamps the position to 0..58. A failed ReadU32 or ReadBytes leaves the position at 56,
    // and ReadBytes leaves `out` untouched.
    TMemFile over(packet, 58, 1, false);
    over.Seek(-5);
    EXPECT_EQ(over.Position(), 0);
    over.Seek(1000);
    EXPECT_EQ(over.Position(), 58);
    over.Seek(56);
    EXPECT_THROW(over.ReadU32(), EofException);
    EXPECT_EQ(over.Position(), 56);
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_THROW(over.ReadBytes(out, 4), EofException);
    EXPECT_EQ(out[0], 9);
    // These two calls leave the position at 56.
    over.ReadBytes(nullptr, 4);
    over.ReadBytes(out, 0);
    EXPECT_EQ(over.Position(), 56);

    TMemFile big(300, 1);
    big.Seek(0);
    // 58 bytes plus 60 × 4 gives 298. One more U32 would need 302 of the 300 bytes, so it throws
    // and changes neither the position nor the length. A U16 fits exactly, reaching 300.
    big.WriteBytes(packet, 58);
    for (int i = 0; i < 60; ++i)
        big.WriteU32(uint32_t(i));
    EXPECT_EQ(big.Length(), 298);
    EXPECT_THROW(big.WriteU32(1), EofException);
    EXPECT_EQ(big.Position(), 298);
    EXPECT_EQ(big.Length(), 298);
    big.WriteU16(0xBEEF);
    EXPECT_EQ(big.Length(), 300);

    // A file over a caller's buffer that it does not own leaves it alone.
    auto *caller = new uint8_t[8]{1, 2, 3, 4, 5, 6, 7, 8};
    {
        // The last argument is false, so the view does not own the buffer. After it goes out of
        // scope, the buffer is still readable, and the test then frees it itself.
        TMemFile view(caller, 8, 0, false);
        // In order 0 the first byte is the most significant, so 01 02 03 04 reads as 0x01020304.
        EXPECT_EQ(view.ReadU32(), 0x01020304u);
    }
    EXPECT_EQ(caller[7], 8);
    delete[] caller;
    // A read-only view refuses writes.
    const uint8_t fixed[4] = {};
    // A file made over a const buffer is read-only, so WriteU16 throws EofException.
    TMemFile ro(fixed, 4, 1);
    EXPECT_THROW(ro.WriteU16(1), EofException);
}

} // namespace
