// New values and array deadlines against a scripted VM on the simulator's
// channel 1, on the manual link clock: the exact REQ_SETVALUE and
// REQ_SETSTRING packets, a String that shares its character array, and
// VMs with 8-bit (UTF-8) and 16-bit characters.
#include "tests/java/symbols/SymbolTestSupport.h"

#include "java/debugger/DbgPlugin.h"
#include "java/debugger/VMThread.h"
#include "java/model/JavaError.h"
#include "tests/device/SimulatorTestSupport.h"
#include "tests/java/debugger/RecordingSession.h"
#include "tests/java/debugger/ScriptedVmPeer.h"
#include "tests/support/AnsweringUserInteraction.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

using namespace inspecttest;
using namespace jdbg;
using dbgtest::ScriptedVmPeer;

namespace {

// Classes the debug archive holds. Main has the static int total, and main has the locals s, b,
// arr and f. The first number after each local is the index the scripted VM's REQ_INSPECT answers
// key on: index 2 yields the String and index 4 the int array.
const char *const kMainClass = "{Main}\nSource=Main.java\nStartOffs=0\nClassLen=200\nMinPC=16\nMaxPC=100\nHasDebugInfo=1\n"
                               "Super=\nTargetByteOrder=LSB\n"
                               "{Fields}\ntotal.I=7 8\n"
                               "{Methods}\nmain.([Ljava/lang/String;)V=1 16 80 0 0 0 0 100\n"
                               "{main.([Ljava/lang/String;)V_LocalVar}\n"
                               "s.Ljava/lang/String;=2 0 80\nb.B=3 0 80\narr.[I=4 0 80\nf.F=5 0 80\n"
                               "{main.([Ljava/lang/String;)V_LineNo}\n0=3\n";
// String's fields as the engine reads them. The VM answers field 1 (value) with the shared
// character array, field 2 (count) with 5, and any other field, such as offset, with 7.
const char *const kStringClass = "{Main}\nSource=String.java\nStartOffs=200\nClassLen=100\nMinPC=0\nMaxPC=0\n"
                                 "HasDebugInfo=1\nSuper=\nTargetByteOrder=LSB\n"
                                 "{Fields}\nvalue.[C=1 2\ncount.I=2 2\noffset.I=3 2\n";

// Packs both class texts into a zip at path, Main under app/Main to match context.stopClass. It
// returns false on any libzip failure, so SetUp stops at its ASSERT_TRUE.
bool WriteArchive(const QString &path)
{
    int error = 0;
    // ZIP_TRUNCATE replaces an archive already at the path, so the file holds only these two
    // entries.
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto &[name, text] : {std::pair{"app/Main", kMainClass}, std::pair{"java/lang/String", kStringClass}}) {
        // The last argument 0 tells libzip not to free the text, which is right for static string
        // literals.
        zip_source_t *source = zip_source_buffer(archive, text, strlen(text), 0);
        if (!source || zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) < 0)
            return false;
    }
    // libzip writes the entries only in zip_close, so its result decides success.
    return zip_close(archive) == 0;
}

// The VM's side: a String at 0x1000 whose 5 characters start at offset 7 of
// a shared array at 0x2000, and an int[3] at 0x3000; references carry the
// tag bit. Packets and array elements are in the VM's byte order.
class ScriptedVm {
public:
    // Each reference the VM hands out is ORed with this bit, e.g. the String as 0x1000 | kTag.
    // Requests coming back are matched on the untagged value 0x1000.
    static constexpr uint32_t kTag = kDefaultRefTagMask;
    explicit ScriptedVm(bool wide) : wide(wide) {}

    // Decodes one request in the VM's current byte order and builds its reply. An unknown command
    // gets an empty reply, which the write hook then does not deliver.
    Bytes Answer(const Bytes &request)
    {
        const uint16_t command = PacketCommand(request.data(), int(request.size()), order);
        switch (command) {
        case REQ_SYNC: {
            RspSync sync;
            // The 64-byte buffer is what ATextBeyondTheDebugBufferIsRefused turns into its
            // character limit. wideChars tells the link whether characters take 16 bits.
            sync.debugBufferSize = 64;
            sync.wideChars = wide ? 1 : 0;
            return sync.Encode(order);
        }
        case REQ_INSPECT: {
            const ReqInspect r = ReqInspect::Decode(request.data(), int(request.size()), order);
            uint32_t value = 0;
            // Kind 1 reads a local of main: index 2 gives s, index 4 gives arr, anything else 0.
            // Kind 2 on the String reads its fields.
            if (r.kind == 1)
                value = r.index == 2 ? 0x1000 | kTag : r.index == 4 ? 0x3000 | kTag : 0;
            else if (r.kind == 2 && r.reference == 0x1000)
                value = r.index == 1 ? 0x2000 | kTag : r.index == 2 ? 5 : 7;
            return RspInspect{value, 1}.Encode(order);
        }
        case REQ_GETARRAY: {
            const ReqGetArray r = ReqGetArray::Decode(request.data(), int(request.size()), order);
            RspGetArray reply;
            if (r.reference == 0x3000) {
                reply.arrayLength = uint32_t(std::size(kInts));
                reply.elementSize = 4;
                // Only elements that exist from first onwards are returned, so a request running
                // past the end gets a smaller count.
                for (uint32_t i = r.first; i < r.first + r.count && i < reply.arrayLength; ++i) {
                    Append(reply.elements, kInts[i], 4);
                    ++reply.count;
                }
                return reply.Encode(order);
            }
            // Any other array is the String's 12-element character array. With offset 7 and count
            // 5 the String sees "hello", the last five characters of "sharedXhello".
            reply.arrayLength = 12;
            reply.elementSize = wide ? 2 : 1;
            const QByteArray text = "sharedXhello";
            for (uint32_t i = r.first; i < r.first + r.count && i < uint32_t(text.size()); ++i) {
                // On a wide VM each ASCII character goes out in 2 bytes, so 'h' becomes 68 00 when
                // the least significant byte comes first.
                Append(reply.elements, uint8_t(text[int(i)]), reply.elementSize);
                ++reply.count;
            }
            return reply.Encode(order);
        }
        // Writes are acknowledged with an empty reply; the tests check their content through the
        // peer's recorded writes.
        case REQ_SETVALUE: return EncodeEmpty(RSP_SETVALUE, order);
        case REQ_SETSTRING: return EncodeEmpty(RSP_SETSTRING, order);
        default: return {};
        }
    }
    // 0x1234 and 0x01020304 differ in their byte positions, so reading in the wrong order shows in
    // the decimal texts 4660 and 16909060.
    static constexpr uint32_t kInts[] = {1, 0x1234, 0x01020304};
    bool wide;
    int order = 1; // least significant byte first

private:
    void Append(Bytes &out, uint32_t value, uint32_t size) const
    {
        for (uint32_t i = 0; i < size; ++i) {
            // With order 1, byte i takes bits 8*i upwards; with order 0 the bytes are reversed. So
            // 0x1234 in 4 bytes is 34 12 00 00 or 00 00 12 34.
            const uint32_t shift = 8 * (order ? i : size - 1 - i);
            out.push_back(uint8_t(value >> shift));
        }
    }
};

class InspectPeer : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(primary.OpenSimulator());
        ASSERT_TRUE(WriteArchive(dir.path() + "/Main.debug"));
        context.info.OpenDebugArchive(dir.path() + "/Main.debug");
        context.stopClass = "app/Main";
        context.pc = 20;
        session.link = &link;
        thread = std::make_unique<TVMThread>(session);
        link.SetVMThread(thread.get());
        link.SetByteOrder(1);
        // This hook answers each request the link writes straight from the scripted VM. It has to
        // be installed before Open and CmdSync, because it is what answers the sync request.
        peer.SetOnWrite([this](const Bytes &request) {
            const Bytes answer = vm.Answer(request);
            if (!answer.empty())
                ScriptedVmPeer::Deliver(answer);
        });
        ASSERT_TRUE(link.Open("USB"));
        // The sync reply is how the link learns the buffer size and character width that the
        // string tests depend on.
        ASSERT_TRUE(link.CmdSync());
        context.link = &link;
        // The engine is initialised only once context.link points at an open, synced link.
        engine.InitDebugContext();
    }
    void TearDown() override
    {
        // The link drops its thread pointer before the thread is destroyed.
        link.SetVMThread(nullptr);
        thread.reset();
        link.Close();
        session.link = nullptr;
    }
    // Binds and reads a symbol as the inspector window does before a change.
    void Show(const char *symbol)
    {
        ASSERT_FALSE(engine.ParseSymbol(symbol, true).isEmpty());
        ASSERT_TRUE(engine.ResolveSymbol(true)) << ui.texts.join('|');
        // An empty string from ReadSymbolValue means the read succeeded.
        ASSERT_EQ(engine.ReadSymbolValue(engine.Parts()), QString());
        if (engine.Parts().back().kind == spk_object) {
            QString text;
            // For s, this text proves the engine applied offset 7 and count 5 to the shared array.
            ASSERT_TRUE(engine.FormatString(engine.Parts().back().value, text, true)) << text;
            EXPECT_EQ(text, "[5] \"hello\"");
        }
    }
    Bytes LastWrite()
    {
        const auto writes = peer.Writes();
        // Returns empty Bytes when nothing was written yet, so a comparison fails instead of
        // reading past the end.
        return writes.empty() ? Bytes() : writes.back().bytes;
    }

    vylatest::ManualLinkTime clock;
    vylatest::AnsweringUserInteraction ui;
    // Members are built in declaration order: the clock before the peer that uses it, and context
    // before engine.
    ScriptedVmPeer peer{&clock};
    TComm primary;
    QTemporaryDir dir;
    ScriptedVm vm{GetParam()};
    dbgtest::RecordingSession session;
    TDbgPlugin link;
    std::unique_ptr<TVMThread> thread;
    TestContext context;
    TInspectEngine engine{context};
};

// Builds the REQ_SETSTRING a case expects: the array written into, the absolute element index
// where writing starts, and the code units.
ReqSetString SetString(uint32_t reference, uint16_t start, bool wide, std::vector<uint16_t> units)
{
    ReqSetString r;
    r.reference = reference;
    r.start = start;
    r.wide = wide;
    r.units = std::move(units);
    return r;
}

TEST_P(InspectPeer, NewTextOfAStringIsWrittenAtItsOwnOffsetInTheVmsUnits)
{
    // The start is the String's offset plus the given index. "3,\"xy\"" writes at 7 + 3 = 10, and
    // a bare text writes at 7. At 4, two units overrun count 5 and are refused. "é" at 4 fits only
    // as one 16-bit unit. A negative index fails before any length check.
    const bool wide = GetParam();
    struct Case {
        const char *input;
        std::optional<ReqSetString> sent; // nothing: refused
        const char *message;
    };
    const char *const kFit = "Input Error\fSpecified characters will not fit into destination object.\nDecrease the "
                             "number of characters and/or change the starting offset.";
    // "é" is two bytes of UTF-8 for an 8-bit VM and one unit for a 16-bit one.
    const std::vector<Case> cases = {
        {"3,\"xy\"", SetString(0x2000, 10, wide, {'x', 'y'}), ""},
        {"\"ab\"", SetString(0x2000, 7, wide, {'a', 'b'}), ""},
        {"4,\"xy\"", std::nullopt, kFit},
        {"4,\"\xC3\xA9\"", wide ? std::optional(SetString(0x2000, 11, true, {0xE9})) : std::nullopt, wide ? "" : kFit},
        {"3,\"\xC3\xA9\"", SetString(0x2000, 10, wide, wide ? std::vector<uint16_t>{0xE9} : std::vector<uint16_t>{0xC3, 0xA9}),
         ""},
        {"-1,\"x\"", std::nullopt, "Unable to get string start index"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        Show("s");
        // The write count taken here lets a refused case prove that nothing went out.
        const size_t before = peer.Writes().size();
        // Cleared each round so that only this case's message is compared.
        ui.texts.clear();
        // SetNewValue returns true exactly when a REQ_SETSTRING goes out; refused input must also
        // leave the count of writes unchanged.
        EXPECT_EQ(engine.SetNewValue(QString::fromUtf8(c.input)), c.sent.has_value());
        if (c.sent)
            EXPECT_EQ(LastWrite(), c.sent->Encode(1));
        else
            EXPECT_EQ(peer.Writes().size(), before);
        EXPECT_EQ(ui.texts, *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
    }
}

TEST_P(InspectPeer, ATextBeyondTheDebugBufferIsRefused)
{
    const bool wide = GetParam();
    vm.wide = wide;
    Show("s");
    engine.SetCurrentLength(100); // a longer String, so that only the buffer limits
    // The 64-byte buffer less 12, per character width: 52 characters on an 8-bit VM, 26 on a
    // 16-bit one.
    const int limit = (64 - 12) / (wide ? 2 : 1);
    const size_t before = peer.Writes().size();
    // One character too many is refused, with no write and a message naming the limit.
    EXPECT_FALSE(engine.SetNewValue(QStringLiteral("\"%1\"").arg(QString(limit + 1, 'z'))));
    EXPECT_EQ(peer.Writes().size(), before);
    EXPECT_EQ(ui.texts, QStringList{QStringLiteral("Input Error\fSpecified characters must fit the VM debug buffer "
                                                   "size.\nDecrease the number of characters to be &lt;= %1")
                                        .arg(limit)});
    // Exactly the limit is accepted and written from the String's offset 7.
    EXPECT_TRUE(engine.SetNewValue(QStringLiteral("\"%1\"").arg(QString(limit, 'z'))));
    EXPECT_EQ(LastWrite(), SetString(0x2000, 7, wide, std::vector<uint16_t>(size_t(limit), 'z')).Encode(1));
}

TEST_P(InspectPeer, NewValuesGoOutAsSetValueRequests)
{
    struct Case {
        const char *symbol;
        const char *input;
        ReqSetValue sent;
    };
    // The first value is 1 for the locals b and f, 3 for total under either name, and 5 for an
    // element of arr, whose array goes in the second value. The third is the number from
    // kMainClass or the element index. The last is the bits: 'A' is 65, -1 is 0xFFFFFFFF, and
    // 0x3FC00000 is 1.5 as an IEEE single.
    const std::vector<Case> cases = {
        {"b", "0xFF", {1, 0, 3, 255}},
        {"b", "'A'", {1, 0, 3, 65}},
        {"f", "1.5", {1, 0, 5, 0x3FC00000}},
        {"total", "-1", {3, 0, 7, 0xFFFFFFFF}},
        {"Main.total", "0x10", {3, 0, 7, 16}},
        {"arr[2]", "77", {5, 0x3000, 2, 77}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " = " + c.input);
        Show(c.symbol);
        EXPECT_TRUE(engine.SetNewValue(c.input));
        EXPECT_EQ(LastWrite(), c.sent.Encode(1));
        EXPECT_TRUE(ui.texts.isEmpty()) << ui.texts.join('|');
    }
}

TEST_P(InspectPeer, AWholeArrayTextStopsAtItsDeadline)
{
    Show("arr");
    TSymbolPart arr = engine.Parts().back();
    // Each reply brings one element, 150 ms after its request.
    peer.SetOnWrite([this](const Bytes &request) {
        if (PacketCommand(request.data(), int(request.size()), 1) != REQ_GETARRAY)
            return;
        RspGetArray reply;
        reply.arrayLength = 4;
        reply.count = 1;
        reply.elementSize = 4;
        reply.elements = {1, 0, 0, 0};
        peer.DeliverAt(LinkNowMs() + 150, reply.Encode(1));
    });
    try {
        // One element per reply means four elements need four answers, and the engine gives up
        // with EJavaError code 11 before all of them come.
        engine.FormatArrElements(arr, 4, vfDecimal, nullptr);
        ADD_FAILURE() << "no deadline";
    } catch (const EJavaError &e) {
        EXPECT_EQ(e.Code(), 11);
        EXPECT_TRUE(e.UserText().endsWith("Watch evaluation timeout")) << e.UserText();
    }
    // One reply in time completes the text.
    EXPECT_EQ(engine.FormatArrElements(arr, 1, vfDecimal, nullptr), "int[1] = {1}");
}

TEST_P(InspectPeer, ValuesAreReadInTheTargetsByteOrder)
{
    // The debug information names the order; the link and the inspector
    // both follow it.
    for (const int order : {0, 1}) {
        SCOPED_TRACE(order ? "least significant byte first" : "most significant byte first");
        // All three must agree: the VM encodes in this order, the link decodes packets with it,
        // and the context gives the inspector the order of array elements.
        vm.order = order;
        link.SetByteOrder(order);
        context.byteOrder = order;
        Show("s"); // the characters, 16 bits wide on a wide VM
        Show("arr");
        // The three kInts values in decimal, which come out right only if every element was read
        // in the chosen order.
        EXPECT_EQ(engine.FormatArrElements(engine.Parts().back(), 3, vfDecimal, nullptr),
                  "int[3] = {1, 4660, 16909060}");
        Show("arr[1]");
        EXPECT_EQ(engine.FormatArrayElement(engine.Parts().back(), vfDecimal, nullptr), "4660");
    }
}

// Names the two instances Utf8 and Wide, for the 8-bit and 16-bit VMs.
INSTANTIATE_TEST_SUITE_P(Chars, InspectPeer, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Wide" : "Utf8"; });

} // namespace
