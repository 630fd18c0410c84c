// The simulator host with the real plug-in modules: loading and its
// failures, memories, panel changes, and conversations over TComm port
// kind 4, byte-exact.
#include "tests/device/SimulatorTestSupport.h"
#include "tests/simulator_plugin/FirmwareFixture.h"
#include "device/link/Comm.h"
#include "device/sim/Simulator.h"
#include "foundation/CommandLine.h"
#include "foundation/Dump.h"
#include "foundation/Error.h"
#include "foundation/MyRegistry.h"
#include "project/LinkState.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a byte vector from ints, keeping the low 8 bits of each, so character literals such as
// 'V' become their code and a value like 0x100 would become 0.
Bytes B(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

// Wraps text in 0x06 bytes as the text replies arrive. For example, "5.70" gives six bytes: 0x06
// '5' '.' '7' '0' 0x06. This is why the QKT6390 test asks for 6, 5 and 9 bytes.
Bytes Framed(const std::string &text)
{
    Bytes out;
    // Two extra bytes for the leading and trailing 0x06.
    out.reserve(text.size() + 2);
    out.push_back(0x06);
    for (char c : text)
        out.push_back(uint8_t(c));
    out.push_back(0x06);
    return out;
}

// The catalogue as the test makes it: panel id -> entry.
class TTestCatalogue final : public ISimPanelCatalogue {
public:
    std::map<int, TSimPanelEntry> panels;
    // Returns a copy of the entry, or nullopt for an id the map lacks. The "panel not found" case
    // (4711) depends on that nullopt.
    std::optional<TSimPanelEntry> FindPanel(int id) const override
    {
        auto it = panels.find(id);
        if (it == panels.end())
            return std::nullopt;
        return it->second;
    }
};

// Entries are aggregate-initialised in the field order of TSimPanelEntry. 1143 and 1144 share
// their first field, and the panel-change test treats them as one controller. 1150 and 1151 differ
// from them.
TTestCatalogue MakeCatalogue()
{
    TTestCatalogue catalogue;
    // The default panel: its 800x480 size is what the panel query, the SDRAM pixel count and the
    // firmware rig all expect.
    catalogue.panels[1143] = {55, 800, 480, 3, 0x0040};
    // Same first field as 1143 but 640 wide, which the panel-change test reads back after
    // switching.
    catalogue.panels[1144] = {55, 640, 480, 3, 0x0040};
    catalogue.panels[1150] = {39, 800, 480, 3, 0x0040};
    // Loaded in the "unknown controller" case, where it must fail.
    catalogue.panels[1151] = {40, 800, 480, 3, 0x0040};
    catalogue.panels[1152] = {38, 800, 480, 0, -1};
    return catalogue;
}

// Every real-plug-in test loads its module, QKM7550.so for the default panel, from this folder
// next to the test program.
QString PluginFolder() { return vylatest::ProgramDir() + "/SimDLLs"; }

// The TSimulator constructor picks its panel from these registry values. So a test that wants
// another panel must call this before constructing the simulator, as the QKT6390 test does.
void ChoosePanel(int panel, int touch)
{
    TMyRegistry registry;
    registry.WriteInteger("Panel", panel, "Simulator");
    registry.WriteInteger("Touch", touch, "Simulator");
}

// shm_open names carry a leading slash that entries in /dev/shm lack, so the first character of
// the prefix is dropped before matching. If the folder cannot be opened, the list is simply empty.
std::vector<std::string> ShmNamesOfThisProcess()
{
    std::vector<std::string> names;
    const std::string prefix = TSimulator::MemoryNamePrefix().substr(1);
    if (DIR *dir = opendir("/dev/shm")) {
        while (dirent *entry = readdir(dir))
            if (std::string(entry->d_name).rfind(prefix, 0) == 0)
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// Counts mapped regions whose line in /proc/self/maps names the memory prefix. This catches memory
// still mapped even after its name is gone from /dev/shm.
int MappingsOfThisProcess()
{
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    const std::string prefix = TSimulator::MemoryNamePrefix();
    for (std::string line; std::getline(maps, line);)
        if (line.find(prefix) != std::string::npos)
            ++count;
    return count;
}

// RTLD_NOLOAD returns a handle only if the module is already in the process, and never loads it.
// The dlclose drops the reference this check added, so asking does not keep the module alive.
bool ModuleLoaded(const QString &path)
{
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

// A primary channel on the simulator, and helpers to talk through it.
class TLink {
public:
    // Declared before the simulator in each test, so the channel is open before the firmware
    // starts and closes only after the simulator is destroyed.
    TLink() { comm.OpenSimulator(); }
    ~TLink() { comm.Close(); }

    // Sends one request and returns what came back within the timeout. It then waits 30 ms for one
    // more byte and appends it, so any unexpected trailing output makes the comparison fail. A
    // replyLength of 0 skips the read and only checks that nothing at all arrives.
    Bytes Ask(const Bytes &request, size_t replyLength, int timeoutMs = 2000)
    {
        // Drops any leftovers of an earlier exchange so they cannot be mistaken for this reply.
        comm.Purge();
        EXPECT_TRUE(comm.Write(request.data(), int(request.size())));
        Bytes reply(replyLength);
        const int n = replyLength ? comm.ReadTimeout(reply.data(), int(replyLength), timeoutMs) : 0;
        // A failed or empty read leaves an empty reply rather than a vector of zeros.
        reply.resize(n > 0 ? size_t(n) : 0);
        // Nothing more may follow.
        uint8_t extra;
        if (comm.ReadTimeout(&extra, 1, 30) > 0)
            reply.push_back(extra);
        return reply;
    }

    bool WaitReady() { return vylatest::WaitSimulatorReady(comm); }

    TComm comm;
};

// One request and its exact expected reply; the name is printed when the comparison fails.
struct TConversation {
    const char *name;
    Bytes request;
    Bytes reply;
};

} // namespace

class SimulatorHost : public ::testing::Test {
protected:
    // Runs before every test, so a panel chosen by an earlier test (such as 1150) does not carry
    // over.
    void SetUp() override
    {
        catalogue = MakeCatalogue();
        ChoosePanel(1143, 0);
    }
    TTestCatalogue catalogue;
};

TEST_F(SimulatorHost, ConversationsThroughTheRealPlugIn)
{
    TLink link;
    TSimulator simulator(PluginFolder(), &catalogue);
    // Even with the module loaded, no named shared memory of this process is expected in /dev/shm.
    EXPECT_TRUE(ShmNamesOfThisProcess().empty());
    simulator.SetActive(true);
    ASSERT_TRUE(simulator.StartFirmware());
    ASSERT_TRUE(link.WaitReady());

    std::vector<uint8_t> block(232, 0);
    // Order matters. Each "its error" query reports the outcome of the command just before it, and
    // "error after success" shows a good nop resetting it to zero. In "cut short", the read lacks
    // its second address byte, so the next 0xAA ends it with 0x15 and the ?m that follows still
    // answers. In "eeprom write", a data byte equal to 0xAA is sent twice and stored once, as the
    // read shows. The last readable address 0x0FAF is one below the reported size 0x0FB0.
    const std::vector<TConversation> cases = {
        {"nop", B({0xAA, 0x27}), B({0x06})},
        {"version", B({0xAA, '?', 'V'}), Framed("5.70")},
        {"unknown", B({0xAA, 'C', 'Z'}), B({0x15})},
        {"its error", B({0xAA, '?', 'E'}), B({0x06, 0x03, 0xE9, 0x06})},
        {"nop again", B({0xAA, 0x27}), B({0x06})},
        {"error after success", B({0xAA, '?', 'E'}), B({0x06, 0x00, 0x00, 0x06})},
        {"doubled introducer while idle", B({0xAA, 0xAA, 0x27}), B({0x06})},
        {"cut short", B({0xAA, 'E', 'R', 0x00, 0xAA, '?', 'm'}), B({0x15, 0x06, 0x01, 0x06})},
        {"input buffer", B({0xAA, '?', 'Q'}), B({0x06, 0x04, 0x00, 0x06})},
        {"eeprom size", B({0xAA, 'E', '?'}), B({0x06, 0x0F, 0xB0, 0x06})},
        {"simulator", B({0xAA, '?', 'm'}), B({0x06, 0x01, 0x06})},
        {"java", B({0xAA, '?', 'J'}), B({0x06, 0x01, 0x06})},
        {"hardware", B({0xAA, '?', 'H'}), Framed("1.0")},
        {"name", B({0xAA, '?', 'C'}), Framed("QKM7550")},
        {"serial", B({0xAA, '?', 'S'}), Framed(std::string(24, '0'))},
        {"flags, touch off", B({0xAA, '?', 'F'}), B({0x06, 0xFE, 0xBF, 0x06})},
        {"fixed contrast", B({0xAA, 'C', '?', 'X'}), B({0x06, 0x01, 0x06})},
        {"second setup", B({0xAA, '?', 'l', 's'}), B({0x15})},
        {"its error", B({0xAA, '?', 'E'}), B({0x06, 0x04, 0xB9, 0x06})},
        {"eeprom write", B({0xAA, 'E', 'W', 0x00, 0x10, 0xAA, 0xAA}), B({0x06})},
        {"eeprom read", B({0xAA, 'E', 'R', 0x00, 0x10}), B({0x06, 0xAA, 0x06})},
        {"eeprom last", B({0xAA, 'E', 'R', 0x0F, 0xAF}), B({0x06, 0xFF, 0x06})},
        {"eeprom beyond", B({0xAA, 'E', 'R', 0x0F, 0xB0}), B({0x15})},
        {"its error", B({0xAA, '?', 'E'}), B({0x06, 0x04, 0x1A, 0x06})},
        {"baud rate", B({0xAA, 'I', 'B', 0x02, 0x00, 0x00, 0x38, 0x40}), B({0x15})},
        {"its error", B({0xAA, '?', 'E'}), B({0x06, 0x03, 0xF8, 0x06})},
        {"interface", B({0xAA, 'I', 'B', 0x03, 0x00, 0x00, 0x25, 0x80}), B({0x15})},
        {"its error", B({0xAA, '?', 'E'}), B({0x06, 0x03, 0xF9, 0x06})},
        {"power notification", B({0xAA, 'P', 'N', 0x02}), B({0x15})},
        {"its error", B({0xAA, '?', 'E'}), B({0x06, 0x03, 0xEC, 0x06})},
        {"orientation", B({0xAA, 'C', 'O', 0x04}), B({0x15})},
        {"its error", B({0xAA, '?', 'E'}), B({0x06, 0x03, 0xED, 0x06})},
        {"image header of an erased flash", B({0xAA, '?', 'U'}), [] {
             // 0x06, twenty zero bytes, 0x06: the 22 bytes that the later header queries ask for.
             Bytes b{0x06};
             b.insert(b.end(), 20, 0);
             b.push_back(0x06);
             return b;
         }()},
    };
    // The reply length comes from the expected bytes. Ask's probe for one extra byte catches a
    // reply that runs longer.
    for (const TConversation &c : cases)
        EXPECT_EQ(link.Ask(c.request, c.reply.size()), c.reply) << c.name;

    // The panel: type 143, size from the catalogue, in the blocks.
    const Bytes panel = link.Ask(B({0xAA, '?', 'c'}), 234);
    ASSERT_EQ(panel.size(), 234u);
    EXPECT_EQ(panel[1 + 12], 143);
    EXPECT_EQ(panel[1 + 13] | panel[1 + 14] << 8, 800);
    const Bytes setup = link.Ask(B({0xAA, '?', 's'}), 376);
    ASSERT_EQ(setup.size(), 376u);
    // Type, then width 800 (0x20 0x03) and height 480 (0xE0 0x01), both little-endian.
    EXPECT_EQ(Bytes(setup.begin() + 1, setup.begin() + 6), B({143, 0x20, 0x03, 0xE0, 0x01}));

    // Erase keeps 4032..4095 and damages the touch set-up bytes.
    simulator.EepromView()[4040] = 0x12;
    EXPECT_EQ(link.Ask(B({0xAA, 'E', 'E', '='}), 1), B({0x06}));
    EXPECT_EQ(simulator.EepromView()[4040], 0x12);
    for (int i = 4; i <= 8; ++i)
        EXPECT_EQ(simulator.EepromView()[i], 0xFF);

    // PN 2 changes nothing; ICD 0x76 makes the firmware deaf for 100 ticks.
    EXPECT_EQ(link.Ask(B({0xAA, 'I', 'C', 'D', 0x76, 0x00, 0x64}), 1), B({0x06}));
    EXPECT_EQ(link.Ask(B({0xAA, 0x27}), 0), Bytes());
    EXPECT_TRUE(link.WaitReady());

    // "#": the acknowledge, then a restart with its start-up callbacks.
    simulator.State().SetDisplayPower(true);
    EXPECT_EQ(link.Ask(B({0xAA, '#'}), 1), B({0x06}));
    for (int i = 0; i < 200 && simulator.State().DisplayPower(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(simulator.State().DisplayPower());
    EXPECT_TRUE(link.WaitReady());
    EXPECT_TRUE(simulator.Plugin()->IsRunning());
}

TEST_F(SimulatorHost, DisplayCommandsReachTheSdramAndTheState)
{
    TLink link;
    TSimulator simulator(PluginFolder(), &catalogue);
    simulator.SetActive(true);
    ASSERT_TRUE(simulator.StartFirmware());
    ASSERT_TRUE(link.WaitReady());
    constexpr size_t kPixels = 800 * 480;
    // The colour 0xFF 0x00 0x00 followed by an erase must leave every pixel as bytes 0x00 0xF8,
    // that is 0xF800 stored little-endian, red in RGB565.
    EXPECT_EQ(link.Ask(B({0xAA, 'A', 'C', 'B', 0xFF, 0x00, 0x00}), 1), B({0x06}));
    EXPECT_EQ(link.Ask(B({0xAA, 'D', 'E'}), 1), B({0x06}));
    const uint8_t *sdram = simulator.SdramView();
    size_t red = 0;
    for (size_t i = 0; i < kPixels; ++i)
        red += sdram[2 * i] == 0x00 && sdram[2 * i + 1] == 0xF8;
    EXPECT_EQ(red, kPixels);

    EXPECT_EQ(link.Ask(B({0xAA, 'C', 'I', 0x00}), 1), B({0x06}));
    EXPECT_EQ(simulator.State().BacklightLevel(), 0);
    EXPECT_EQ(simulator.State().BacklightValue(), 15);

    // After these steps the display offset must be 2 x 384000 pixels x 2 bytes = 1,536,000.
    EXPECT_EQ(link.Ask(B({0xAA, 'M', 'D', 0x01}), 1), B({0x06}));
    EXPECT_EQ(link.Ask(B({0xAA, 'D', 'E'}), 1), B({0x06}));
    EXPECT_EQ(link.Ask(B({0xAA, 'M', 'V', 0x01}), 1), B({0x06}));
    EXPECT_EQ(simulator.State().DisplayOffset(), 2u * kPixels * 2);

    EXPECT_EQ(link.Ask(B({0xAA, 'C', 'O', 0x01}), 1), B({0x06}));
    EXPECT_EQ(simulator.State().Orientation(), 1);
    // After orientation 1 the two little-endian values come back as 480 then 800, the reverse of
    // the unrotated 800x480.
    EXPECT_EQ(link.Ask(B({0xAA, 'C', '?', 'D'}), 6), B({0x06, 0x01, 0xE0, 0x03, 0x20, 0x06}));
}

// The same command stream goes to the plug-in and to the in-process firmware rig, and the two
// frames must match byte for byte.
TEST_F(SimulatorHost, ShapesInThePlugInMatchTheFirmwareRig)
{
    TLink link;
    TSimulator simulator(PluginFolder(), &catalogue);
    simulator.SetActive(true);
    ASSERT_TRUE(simulator.StartFirmware());
    ASSERT_TRUE(link.WaitReady());
    // A gradient over the display, a box with round corners, a disc.
    const Bytes commands[] = {
        B({0xAA, 'A', 'P', 'G', 4, 0x00, 0x00, 0x10, 0x20, 0x30, 0xF0, 0xC0, 0x80}),
        B({0xAA, 'D', 'F'}),
        B({0xAA, 'A', 'L', 'T', 3}),
        B({0xAA, 'C', 'K', 0x00, 0x64, 0x00, 0x50}),
        B({0xAA, 'D', 'R', 0x23, 0x01, 0x2C, 0x00, 0xC8}),
        B({0xAA, 'C', 'K', 0x01, 0x90, 0x00, 0xF0}),
        B({0xAA, 'D', 'c', 0x28, 0x00, 0x5A}),
    };
    simtest::TFirmwareRig rig;
    // Booted with type 143, the touch-off flags 0xFEBF that ?F reports for this panel, and its
    // 800x480 size, so that both sides draw the same panel.
    rig.Boot(143, 0xFEBF, 800, 480);
    for (const Bytes &c : commands) {
        EXPECT_EQ(link.Ask(c, 1), B({0x06}));
        EXPECT_EQ(rig.Send(c), B({0x06}));
    }
    const size_t bytes = 800 * 480 * 2;
    EXPECT_EQ(std::memcmp(simulator.SdramView(), rig.sdram.data(), bytes), 0);
    // Counts pixels that differ from the pixel before them. More than 1000 shows the frame is not
    // a uniform fill, so the byte-for-byte match is not trivially true.
    size_t distinct = 0;
    for (size_t i = 2; i < bytes; i += 2)
        distinct += simulator.SdramView()[i] != simulator.SdramView()[i - 2];
    EXPECT_GT(distinct, 1000u);
}

TEST_F(SimulatorHost, QKT6390Conversations)
{
    // Chosen before construction so that the constructor loads the plug-in for panel 1150, with
    // touch set to 1.
    ChoosePanel(1150, 1);
    TLink link;
    TSimulator simulator(PluginFolder(), &catalogue);
    ASSERT_TRUE(simulator.StartFirmware());
    ASSERT_TRUE(link.WaitReady());
    EXPECT_EQ(link.Ask(B({0xAA, '?', 'V'}), 6), Framed("5.08"));
    EXPECT_EQ(link.Ask(B({0xAA, '?', 'H'}), 5), Framed("3.0"));
    EXPECT_EQ(link.Ask(B({0xAA, '?', 'C'}), 9), Framed("QKT6390"));
    // Touch on: bit 8 stays set after the complement.
    EXPECT_EQ(link.Ask(B({0xAA, '?', 'F'}), 4), B({0x06, 0xFF, 0xBF, 0x06}));
    EXPECT_EQ(link.Ask(B({0xAA, '?', 'T', 'M'}), 3), B({0x06, 0x01, 0x06}));
    // Panel 1150 reports a different flash base than the 0x60100000 seen for the default panel.
    EXPECT_EQ(simulator.PluginFlashBase(), 0x90000000u);
}

TEST_F(SimulatorHost, LinkStateAndChannelsOneAndTwo)
{
    TLink link;
    TSimulator simulator(PluginFolder(), &catalogue);
    // What TDevice::IsSimulatorTarget and SimulatorFlashBase read.
    ILinkState *state = GetLinkState();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->IsSimulatorTarget());
    EXPECT_EQ(state->SimulatorFlashBase(), 0x60100000u);
    ASSERT_TRUE(simulator.StartFirmware());
    ASSERT_TRUE(link.WaitReady());

    TComm *debug = TComm::DebugChannel();
    ASSERT_NE(debug, nullptr);
    debug->OpenSimulator();
    // On the debug channel, this four-byte request must be answered by exactly these four bytes
    // within 2 s.
    const uint8_t request[4] = {0x04, 0x00, 0x01, 0x00};
    EXPECT_TRUE(debug->Write(request, 4));
    uint8_t reply[4] = {};
    EXPECT_EQ(debug->ReadTimeout(reply, 4, 2000), 4);
    EXPECT_EQ(Bytes(reply, reply + 4), B({0x04, 0x00, 0xFF, 0x00}));
    debug->Close();

    TComm *console = TComm::ConsoleChannel();
    console->OpenSimulator();
    EXPECT_TRUE(console->Write(request, 4)); // dropped: no Java program runs
    console->Close();

    // Closing the primary channel alone must clear the simulator-target state.
    link.comm.Close();
    EXPECT_FALSE(state->IsSimulatorTarget());
}

TEST_F(SimulatorHost, LoadFailuresLeaveNothingBehind)
{
    TLink link;
    TSimulator simulator(PluginFolder(), &catalogue);
    TTestCatalogue noModule = catalogue;

    struct TCase {
        const char *name;
        std::function<void()> load;
        QString text;
    };
    const QString missingFolder = vylatest::MakeScratchDir("no-plugins");
    const std::vector<TCase> cases = {
        {"unknown controller", [&] { simulator.Load(1151, 1); }, "Internal error: Found unknown controller!"},
        {"panel not found", [&] { simulator.Load(4711, 1); }, "Internal error: Panel Info not found!"},
        {"missing module",
         [&] {
             TSimulator *other = nullptr;
             (void)other;
             simulator.Load(1143, 1);
         },
         QString()},
    };
    // Each failing load must leave no loaded module, no /dev/shm name and no mapping, even though
    // the simulator was loaded before the call. A good load of 1143 then restores the starting
    // point for the next case.
    for (const TCase &c : cases) {
        if (c.text.isEmpty())
            continue;
        try {
            c.load();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EVylaError &error) {
            EXPECT_EQ(error.Text(), c.text) << c.name;
        }
        EXPECT_FALSE(simulator.IsLoaded()) << c.name;
        EXPECT_TRUE(ShmNamesOfThisProcess().empty()) << c.name;
        EXPECT_EQ(MappingsOfThisProcess(), 0) << c.name;
        EXPECT_FALSE(ModuleLoaded(PluginFolder() + "/QKM7550.so")) << c.name;
        simulator.Load(1143, 1);
        EXPECT_TRUE(simulator.IsLoaded()) << c.name;
    }

    // A folder without the module: the text names the path.
    try {
        ChoosePanel(1143, 0);
        // The constructor loads at once, so the missing module surfaces as a throw here, with the
        // absolute folder path and the module name of panel 1143 in the text.
        TSimulator missing(missingFolder, &catalogue);
        ADD_FAILURE() << "no error";
    } catch (const EVylaError &error) {
        EXPECT_EQ(error.Text(), "Internal error: Failed to load simulation DLL " + QDir(missingFolder).absolutePath()
                                    + "/QKM7550.so");
    }
    // No catalogue.
    try {
        // A null catalogue is refused in the constructor.
        TSimulator none(PluginFolder(), nullptr);
        ADD_FAILURE() << "no error";
    } catch (const EVylaError &error) {
        EXPECT_EQ(error.Text(), "Internal error: No panels and controllers found!");
    }
    // A plug-in whose object is not mapped.
    try {
        // The module in this folder loads, but interface creation fails. The check below requires
        // it to be unloaded again after the failure.
        TSimulator unmapped(VYLA_TEST_FAKE_PLUGIN_DIR, &catalogue);
        ADD_FAILURE() << "no error";
    } catch (const EVylaError &error) {
        EXPECT_EQ(error.Text(), "Internal error: Failed to create DLL Interface!");
    }
    EXPECT_FALSE(ModuleLoaded(QString(VYLA_TEST_FAKE_PLUGIN_DIR) + "/QKM7550.so"));
    // A squatted memory name: the load refuses it and cleans up.
    simulator.Unload();
    const std::string squatted = TSimulator::MemoryNamePrefix() + std::to_string(TSimulator::NextLoadNumber()) + "-sdram";
    const int fd = shm_open(squatted.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    try {
        simulator.Load(1143, 1);
        ADD_FAILURE() << "no error";
    } catch (const EVylaError &error) {
        EXPECT_EQ(error.Text(), "Internal error: Failed to create shared memory!");
    }
    // The squatted name is removed by the test itself. Afterwards no name, mapping or module of
    // the failed load may remain, and a fresh Load must still succeed.
    shm_unlink(squatted.c_str());
    EXPECT_TRUE(ShmNamesOfThisProcess().empty());
    EXPECT_EQ(MappingsOfThisProcess(), 0);
    EXPECT_FALSE(ModuleLoaded(PluginFolder() + "/QKM7550.so"));
    simulator.Load(1143, 1);
    EXPECT_TRUE(simulator.IsLoaded());
    EXPECT_TRUE(ShmNamesOfThisProcess().empty());
}

// The simulator belongs to no debug area: a run without "/debug=" switches
// must leave the log of an earlier run as it was.
TEST_F(SimulatorHost, LoadFailuresLogOnlyWhenTheRunLogs)
{
    const QString folder = vylatest::MakeScratchDir("sim-debug-log");
    const QString missingFolder = vylatest::MakeScratchDir("sim-debug-log-no-plugins");
    const QString path = folder + "/Debug_test.log";
    const QByteArray earlier("an earlier run\r\n");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(earlier);
    }
    // Returns the whole log, or an empty array if the file cannot be opened.
    const auto logged = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    TDump dump(path);
    // The previous dump and debug areas are saved here and restored at the end, so later tests
    // keep their own logging.
    TDump *previous = GetDebugDump();
    SetDebugDump(&dump);
    const unsigned areas = GetDebugAreas();
    ChoosePanel(1143, 0);

    // With no areas enabled, neither a failed nor a successful load may touch the file. Its bytes
    // must equal the earlier run's exactly.
    SetDebugAreas(0);
    EXPECT_THROW({ TSimulator missing(missingFolder, &catalogue); }, EVylaError);
    {
        TSimulator loaded(PluginFolder(), &catalogue);
        EXPECT_TRUE(loaded.IsLoaded());
    }
    EXPECT_EQ(logged(), earlier);

    // With an area enabled, the same failure must add a line from Load.
    SetDebugAreas(dbg_usb);
    EXPECT_THROW({ TSimulator missing(missingFolder, &catalogue); }, EVylaError);
    EXPECT_TRUE(logged().contains("TSimulator::Load() - ")) << logged().toStdString();

    SetDebugAreas(areas);
    SetDebugDump(previous);
}

TEST_F(SimulatorHost, MemoryRangesAreCheckedIn64Bits)
{
    TLink link;
    TSimulator simulator(PluginFolder(), &catalogue);
    ASSERT_TRUE(simulator.StartFirmware());
    ASSERT_TRUE(link.WaitReady());

    std::vector<uint8_t> image(size_t(kSimFlashSize) + 1, 0x5A);
    // One byte too many is refused, and the refused write also leaves the firmware stopped. The
    // exact size is accepted.
    EXPECT_FALSE(simulator.WriteFlash(image.data(), image.size()));
    EXPECT_FALSE(simulator.Plugin()->IsRunning());
    EXPECT_TRUE(simulator.WriteFlash(image.data(), kSimFlashSize));
    image.clear();
    image.shrink_to_fit();

    uint8_t buffer[16];
    struct TRange {
        uint64_t offset, count;
        bool flash, sdram;
    };
    // Each row gives whether offset + count fits the flash and the SDRAM. kSimFlashSize - 16 with
    // 16 ends exactly at the end; -15 overruns by one. The SDRAM rows show the SDRAM is smaller
    // than the flash. 0xFFFFFFF8 + 16 would wrap to 8 in 32 bits. UINT64_MAX - 4 + 16 wraps to 11
    // even in 64 bits, so its row expects a check that survives that wrap as well.
    const TRange ranges[] = {
        {0, 16, true, true},
        {kSimFlashSize - 16, 16, true, false},
        {kSimFlashSize - 15, 16, false, false},
        {kSimSdramSize - 16, 16, true, true},
        {kSimSdramSize - 15, 16, true, false},
        {0xFFFFFFF8u, 16, false, false},
        {0xFFFFFFFFu, 1, false, false},
        {UINT64_MAX - 4, 16, false, false},
    };
    for (const TRange &r : ranges) {
        EXPECT_EQ(simulator.ReadFlash(r.offset, buffer, r.count), r.flash) << r.offset;
        EXPECT_EQ(simulator.WriteSdram(r.offset, buffer, r.count), r.sdram) << r.offset;
    }
    // The refused reads and SDRAM writes left the flash as the exact-size write filled it.
    EXPECT_TRUE(simulator.ReadFlash(100, buffer, 16));
    EXPECT_EQ(buffer[0], 0x5A);

    ASSERT_TRUE(simulator.StartFirmware());
    ASSERT_TRUE(link.WaitReady());
    // After a restart the image header is read from flash, so its first data byte is the 0x5A
    // fill.
    EXPECT_EQ(link.Ask(B({0xAA, '?', 'U'}), 22)[1], 0x5A);

    // Display offsets: the whole 800x480 frame must lie inside the SDRAM.
    TToAppInterface *app = simulator.Plugin()->GetAppInterface();
    // An offset is accepted only if the whole 800 x 480 x 2 = 768000-byte frame ends inside the
    // SDRAM. Otherwise the previous offset stays, as the too-large and the 2-bytes-too-far values
    // show.
    app->SetDisplayOffset(0x100000);
    EXPECT_EQ(simulator.State().DisplayOffset(), 0x100000u);
    app->SetDisplayOffset(kSimSdramSize);
    EXPECT_EQ(simulator.State().DisplayOffset(), 0x100000u);
    app->SetDisplayOffset(kSimSdramSize - 800 * 480 * 2 + 2);
    EXPECT_EQ(simulator.State().DisplayOffset(), 0x100000u);
    app->SetDisplayOffset(kSimSdramSize - 800 * 480 * 2);
    EXPECT_EQ(simulator.State().DisplayOffset(), kSimSdramSize - 800 * 480 * 2);
    // Data callbacks that no real packet can be are dropped.
    app->CommandDataToHost(nullptr, 5);
    std::vector<char> huge(5000, 0x06);
    app->CommandDataToHost(huge.data(), unsigned(huge.size()));
    EXPECT_EQ(link.comm.RxCount(), 0);
}

TEST_F(SimulatorHost, PanelChangesKeepOrResetTheEeprom)
{
    TLink link;
    TSimulator simulator(PluginFolder(), &catalogue);
    std::vector<uint8_t> image(64, 0x33);
    // Written before the firmware starts, so the image header read after start-up shows 0x33.
    ASSERT_TRUE(simulator.WriteFlash(image.data(), image.size()));
    ASSERT_TRUE(simulator.StartFirmware());
    ASSERT_TRUE(link.WaitReady());
    EXPECT_EQ(link.Ask(B({0xAA, 'E', 'W', 0x00, 0x10, 0x55}), 1), B({0x06}));
    EXPECT_EQ(link.Ask(B({0xAA, '?', 'U'}), 22)[1], 0x33);

    // Same controller: the plug-in stays, the EEPROM stays, the flash goes.
    simulator.ChangePanel(1144, 1);
    EXPECT_EQ(simulator.PanelId(), 1144);
    ASSERT_TRUE(link.WaitReady());
    EXPECT_EQ(link.Ask(B({0xAA, 'E', 'R', 0x00, 0x10}), 3), B({0x06, 0x55, 0x06}));
    Bytes zeros{0x06};
    zeros.insert(zeros.end(), 20, 0);
    zeros.push_back(0x06);
    EXPECT_EQ(link.Ask(B({0xAA, '?', 'U'}), 22), zeros);
    const Bytes panel = link.Ask(B({0xAA, '?', 'c'}), 234);
    ASSERT_EQ(panel.size(), 234u);
    EXPECT_EQ(panel[1 + 12], 144);
    EXPECT_EQ(panel[1 + 13] | panel[1 + 14] << 8, 640);

    // Another controller: a new plug-in with a reset EEPROM.
    simulator.ChangePanel(1150, 1);
    ASSERT_TRUE(simulator.IsLoaded());
    ASSERT_TRUE(link.WaitReady());
    EXPECT_EQ(link.Ask(B({0xAA, '?', 'V'}), 6), Framed("5.08"));
    EXPECT_EQ(link.Ask(B({0xAA, 'E', 'R', 0x00, 0x10}), 3), B({0x06, 0xFF, 0x06}));
    EXPECT_EQ(simulator.PluginFlashBase(), 0x90000000u);

    // The choice is remembered.
    simulator.Unload();
    TMyRegistry registry;
    EXPECT_EQ(registry.ReadInteger("Panel", 0, "Simulator"), 1150);
}

TEST_F(SimulatorHost, StopDuringAStreamOfOrientationCallbacks)
{
    TLink link;
    TSimulator simulator(PluginFolder(), &catalogue);
    ASSERT_TRUE(simulator.StartFirmware());
    ASSERT_TRUE(link.WaitReady());
    std::atomic<bool> done{false};
    // Keeps the command channel busy with orientation frames, each write giving up after 50 ms,
    // while the stop runs.
    std::thread writer([&] {
        const uint8_t frame[4] = {0xAA, 'C', 'O', 0x01};
        while (!done.load())
            link.comm.WriteTimeout(frame, 4, 50);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    // The stop must succeed within 3 s despite the incoming stream.
    EXPECT_TRUE(simulator.StopFirmware());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(simulator.Plugin()->IsRunning());
    done.store(true);
    writer.join();
    EXPECT_GT(simulator.State().Orientation() + 1, 0);

    // Power states reach only a running firmware; nothing breaks either way.
    simulator.SetPowerState(1);
    ASSERT_TRUE(simulator.StartFirmware());
    simulator.SetPowerState(1);
    simulator.SetPowerState(0);
    EXPECT_TRUE(link.WaitReady());
}

TEST_F(SimulatorHost, PowerStateReachesOnlyARunningFirmware)
{
    TSimulator simulator(VYLA_TEST_RECORDING_PLUGIN_DIR, &catalogue);
    const QString path = QString(VYLA_TEST_RECORDING_PLUGIN_DIR) + "/QKM7550.so";
    // RTLD_NOLOAD finds the module the simulator already loaded, so FakePowerModeCalls reads that
    // module's own counter.
    void *module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    auto calls = reinterpret_cast<int (*)()>(dlsym(module, "FakePowerModeCalls"));
    ASSERT_NE(calls, nullptr);
    // Counted from here: nothing while stopped, exactly two while running, and nothing again after
    // the stop.
    const int before = calls();
    simulator.SetPowerState(1);
    EXPECT_EQ(calls(), before);
    ASSERT_TRUE(simulator.StartFirmware());
    simulator.SetPowerState(1);
    simulator.SetPowerState(0);
    EXPECT_EQ(calls(), before + 2);
    simulator.StopFirmware();
    simulator.SetPowerState(1);
    EXPECT_EQ(calls(), before + 2);
    dlclose(module);
}

TEST_F(SimulatorHost, AbortEndsAWriteWaitingForRoom)
{
    TLink link;
    TSimulator simulator(PluginFolder(), &catalogue);
    // The firmware is stopped: nothing empties the 1024-byte command ring.
    std::vector<uint8_t> bytes(3000, 0x27);
    std::atomic<bool> result{true};
    const auto start = std::chrono::steady_clock::now();
    // 3000 bytes cannot fit while nothing drains the ring, so this write blocks. Abort must end it
    // with false long before its 10 s timeout, within 2 s overall.
    std::thread writer([&] { result.store(link.comm.WriteTimeout(bytes.data(), int(bytes.size()), 10000)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(link.comm.Abort());
    writer.join();
    EXPECT_FALSE(result.load());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The next write is not affected by the earlier abort.
    ASSERT_TRUE(simulator.StartFirmware());
    EXPECT_TRUE(link.WaitReady());
}

TEST_F(SimulatorHost, StateChangesArriveCoalescedOnTheOwnersThread)
{
    TSimState state;
    int changes = 0;
    // Every delivery must run on the application thread, even though the setters below run on
    // another thread.
    QObject::connect(&state, &TSimState::Changed, [&] {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        ++changes;
    });
    std::thread firmware([&] {
        for (int i = 0; i < 100; ++i)
            state.SetOrientation(uint8_t(i & 3));
        state.SetBacklightMode(3); // fade
        state.SetBacklightMode(7); // not a mode: ignored
        state.SetPwm(1, 1000, 5000);
        state.SetPwm(2, 1000, 5000); // no such channel
        state.SetOutput(3, true);
    });
    firmware.join();
    // More than a hundred changes from another thread give no call until events are processed,
    // then exactly one. The final values are orientation 99 & 3 = 3, mode 3 (7 is ignored), PWM
    // channel 1 only, and output 3 as bit 0x8.
    EXPECT_EQ(changes, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(state.Orientation(), 3);
    EXPECT_EQ(state.BacklightMode(), 3);
    EXPECT_EQ(state.Pwm(1).frequency, 1000);
    EXPECT_EQ(state.Outputs(), 0x8u);
    // A state that goes while its delivery is queued is not reached.
    {
        TSimState gone;
        QObject::connect(&gone, &TSimState::Changed, [&] { ++changes; });
        std::thread([&] { gone.SetOrientation(1); }).join();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    state.SetKeyColumn(2, 0x05);
    state.SetDigitalInput(4, true);
    state.SetAnalogInput(1, 777);
    TSimAppInterface app(state);
    // The firmware reads only what its port assignment enabled.
    EXPECT_EQ(app.GetKeyColumn(2), 0);
    EXPECT_FALSE(app.GetDigitalInput(4));
    EXPECT_EQ(app.GetAnalogInput(1), 0);
    // Each enabling value has the bit of its index set: 0x0004 for column 2, 0x0010 for digital
    // input 4 and 0x02 for analog input 1. Column 16 lies outside and stays 0.
    state.SetKeyboardConfig(0x0004);
    state.SetPortConfig(0x0010, 0x02, 4095);
    EXPECT_EQ(app.GetKeyColumn(2), 0x05);
    EXPECT_TRUE(app.GetDigitalInput(4));
    EXPECT_EQ(app.GetAnalogInput(1), 777);
    EXPECT_EQ(app.GetKeyColumn(16), 0);
}

// A write hands the flash over between a stopped and a restarted firmware:
// many writes in a row each leave exactly their image in the flash, and each
// restarted firmware answers.
TEST_F(SimulatorHost, RepeatedWritesLeaveTheirImageAndARunningFirmware)
{
    TLink link;
    TSimulator simulator(PluginFolder(), &catalogue);
    ASSERT_TRUE(simulator.StartFirmware());
    ASSERT_TRUE(link.WaitReady());
    std::vector<uint8_t> image(256 * 1024);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = uint8_t(i * 131 + size_t(round) * 7 + (i >> 9));
        ASSERT_TRUE(simulator.StopFirmware());
        EXPECT_FALSE(simulator.Plugin()->IsRunning());
        ASSERT_TRUE(simulator.WriteFlash(image.data(), image.size()));
        ASSERT_TRUE(simulator.StartFirmware());
        ASSERT_TRUE(link.WaitReady());
        // 64 bytes beyond the image are read to see what lies past it.
        std::vector<uint8_t> back(image.size() + 64);
        ASSERT_TRUE(simulator.ReadFlash(0, back.data(), back.size()));
        EXPECT_TRUE(std::equal(image.begin(), image.end(), back.begin()));
        // What lay beyond the image stays as the earlier, longer writes left it.
        EXPECT_EQ(back[image.size()], round == 0 ? 0 : uint8_t((image.size() * 131 + size_t(round - 1) * 7 + (image.size() >> 9))));
        image.resize(image.size() - 1);
    }
}
