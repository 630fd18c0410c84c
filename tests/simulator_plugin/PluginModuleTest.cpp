// The built plug-in modules through dlopen, with real POSIX shared memories
// and real firmware threads.
#include "FirmwareFixture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

using namespace simtest;

namespace {

// Thread-safe recorder: the firmware calls back from its own thread.
class TLockedApp final : public TQuietApp {
public:
    // Hands over and empties what the channel has collected so far. The swap runs under the lock,
    // so a firmware callback cannot append halfway through, and the next call starts from an empty
    // channel.
    Bytes Take(int channel)
    {
        std::lock_guard<std::mutex> lock(mutex);
        Bytes out;
        out.swap(data[channel]);
        return out;
    }
    // Waits until channel 0 holds at least n bytes.
    Bytes WaitFor(size_t n, int ms = 2000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // With a predicate, wait_for returns either once the predicate holds or when the time runs
        // out. The bytes are taken either way, so a timed-out call can return fewer than n bytes,
        // or none, and callers must check the length.
        changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return data[0].size() >= n; });
        Bytes out;
        out.swap(data[0]);
        return out;
    }
    // Read under the lock because SetOrientation is called from the firmware thread.
    int Orientations()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return orientationCalls;
    }

    // Channel indices used by Take and WaitFor: 0 holds command data, 1 holds debug data and 2
    // holds console data.
    void CommandDataToHost(const char *d, unsigned n) override { Keep(0, d, n); }
    void DebugDataToHost(const char *d, unsigned n) override { Keep(1, d, n); }
    void ConsoleDataToHost(const char *d, unsigned n) override { Keep(2, d, n); }
    void SetOrientation(uint8_t) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++orientationCalls;
    }

private:
    void Keep(int channel, const char *d, unsigned n)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            data[channel].insert(data[channel].end(), d, d + n);
        }
        // Notifying after the lock is released lets a woken WaitFor take the mutex at once.
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    Bytes data[3];
    int orientationCalls = 0;
};

// The three memories as the host makes them.
class TMemories {
public:
    TMemories()
    {
        // The counter, together with the pid, gives each TMemories in this process its own names.
        // Without it, O_EXCL in Make would fail on the second construction.
        static int counter = 0;
        ++counter;
        NameSimMemories(names, "/vyla-test-" + std::to_string(getpid()) + "-" + std::to_string(counter) + "-");
        Make(names.flash, kSimFlashSize);
        Make(names.sdram, kSimSdramSize);
        Make(names.eeprom, kSimEepromSize);
    }
    // Unlinking removes only the names. Mappings the module already holds stay valid until they
    // are unmapped.
    ~TMemories() { UnlinkSimMemories(names); }
    TSimMemoryNames names{};

private:
    static void Make(const char *name, off_t size)
    {
        // O_EXCL makes creation fail if the name already exists, so a leftover object is reported
        // instead of being reused.
        const int fd = shm_open(name, O_CREAT | O_EXCL | O_RDWR, 0600);
        EXPECT_GE(fd, 0) << name;
        // A newly created shared memory object has length zero until it is truncated to its size.
        EXPECT_EQ(ftruncate(fd, size), 0);
        close(fd);
    }
};

// Loads a model's built module from SimDLLs beside the test program and resolves GetClassInstance.
// The module is unloaded on destruction, so an instance it returned must not be used after its
// TModule is gone.
class TModule {
public:
    explicit TModule(const char *model)
    {
        const std::string path = vylatest::ProgramDir().toStdString() + "/SimDLLs/" + model + ".so";
        // RTLD_NOW resolves every symbol at load time, so an unresolved symbol fails here rather
        // than on first call. RTLD_LOCAL keeps each model's symbols from serving modules loaded
        // later.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << dlerror();
        if (handle)
            get = reinterpret_cast<TGetClassInstanceFn>(dlsym(handle, "GetClassInstance"));
    }
    ~TModule()
    {
        if (handle)
            dlclose(handle);
    }
    // Returns nullptr if loading or the symbol lookup failed. The names pointer, including
    // nullptr, is passed on unchanged.
    TToDLLInterface *Instance(const TSimMemoryNames *names) { return get ? get(names) : nullptr; }

private:
    void *handle = nullptr;
    TGetClassInstanceFn get = nullptr;
};

// Returns the permission field of the first /proc/self/maps line that mentions name, or "" if no
// line does.
std::string MappingPermissions(const char *name)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(name) != std::string::npos) {
            const size_t space = line.find(' ');
            // The first field is the address range, so for "7f00-7f10 r--s 00000000 ..." this
            // yields "r--s".
            return line.substr(space + 1, 4);
        }
    return "";
}

// Sends "'" until the firmware's start-up step has passed and it answers.
bool WaitReady(TToDLLInterface *dll, TLockedApp &app)
{
    // Up to 100 attempts with 20 ms waits each. Only the last byte of a reply is checked against
    // 0x06.
    for (int i = 0; i < 100; ++i) {
        dll->SendCommandData("\xAA\x27", 2, 100);
        // WaitFor also drains channel 0, so bytes from one attempt do not carry into the next.
        const Bytes reply = app.WaitFor(1, 20);
        if (!reply.empty() && reply.back() == 0x06)
            return true;
    }
    return false;
}

Bytes Ask(TToDLLInterface *dll, TLockedApp &app, const Bytes &request, size_t replyLength)
{
    // Returns whatever reached channel 0 within WaitFor's default 2000 ms. A short reply then
    // fails the caller's comparison.
    EXPECT_TRUE(dll->SendCommandData(reinterpret_cast<const char *>(request.data()), int(request.size()), 1000));
    return app.WaitFor(replyLength);
}

} // namespace

TEST(PluginModule, ExportsOnlyGetClassInstanceAndRefusesMissingMemories)
{
    // Each model is loaded twice, and each instance lives only inside its inner block, before its
    // module is unloaded.
    for (const char *model : {"QKM7550", "QKT6390", "QKT6380", "QKT6350"}) {
        {
            TModule module(model);
            // These objects are never created, so mapping fails. The instance still exists but
            // reports itself unmapped with zero addresses, and Start refuses.
            TSimMemoryNames missing{};
            std::snprintf(missing.flash, sizeof(missing.flash), "/vyla-test-none-flash");
            std::snprintf(missing.sdram, sizeof(missing.sdram), "/vyla-test-none-sdram");
            std::snprintf(missing.eeprom, sizeof(missing.eeprom), "/vyla-test-none-eeprom");
            TToDLLInterface *dll = module.Instance(&missing);
            ASSERT_NE(dll, nullptr);
            EXPECT_FALSE(dll->IsMapped());
            EXPECT_EQ(dll->GetFlashMemory(), 0u);
            EXPECT_EQ(dll->GetSdramMemory(), 0u);
            EXPECT_EQ(dll->GetEepromMemory(), 0u);
            EXPECT_FALSE(dll->Start());
        }
        {
            TModule module(model);
            // A null set of names also yields an unmapped instance rather than nullptr.
            TToDLLInterface *dll = module.Instance(nullptr);
            ASSERT_NE(dll, nullptr);
            EXPECT_FALSE(dll->IsMapped());
        }
    }
}

TEST(PluginModule, MapsTheMemoriesAtTheModelsAddresses)
{
    struct TCase {
        const char *model;
        uint32_t flashBase;
    };
    // Flash bases differ between models, while SDRAM and EEPROM use the same bases for all four.
    const TCase cases[] = {{"QKM7550", 0x60100000u}, {"QKT6390", 0x90000000u}, {"QKT6380", 0x90000000u},
                           {"QKT6350", 0xC0000000u}};
    for (const TCase &c : cases) {
        TMemories memories;
        TModule module(c.model);
        TToDLLInterface *dll = module.Instance(&memories.names);
        ASSERT_NE(dll, nullptr);
        EXPECT_TRUE(dll->IsMapped()) << c.model;
        EXPECT_EQ(dll->GetFlashMemory(), c.flashBase);
        EXPECT_EQ(dll->GetSdramMemory(), kSimSdramBase);
        EXPECT_EQ(dll->GetEepromMemory(), kSimEepromBase);
        // The firmware's view of the flash is read-only.
        EXPECT_EQ(MappingPermissions(memories.names.flash), "r--s");
        EXPECT_EQ(MappingPermissions(memories.names.sdram), "rw-s");
    }
}

TEST(PluginModule, StartStopAndConversations)
{
    TMemories memories;
    TModule module("QKM7550");
    TToDLLInterface *dll = module.Instance(&memories.names);
    ASSERT_TRUE(dll && dll->IsMapped());
    TLockedApp app;
    // Set before Start so callbacks made during start-up reach the recorder.
    dll->SetAppInterface(&app);
    EXPECT_EQ(dll->GetAppInterface(), &app);

    const auto before = std::chrono::steady_clock::now();
    dll->Stop(); // before Start: returns at once
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));

    // The 0xFEBF given here comes back from '?F' as FE BF between two 0x06 bytes.
    dll->SetPanelConfig(143, 0xFEBF, 800, 480);
    EXPECT_EQ(dll->ResetEeprom(), 1);
    // Two rounds show that the same instance restarts after Stop and answers as before.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(dll->Start());
        ASSERT_TRUE(WaitReady(dll, app));
        EXPECT_TRUE(dll->IsRunning());
        // Six bytes: 0x06, the four characters "5.70", then 0x06.
        EXPECT_EQ(Ask(dll, app, B({0xAA, '?', 'V'}), 6), Cat(Cat(B({0x06}), Text("5.70")), B({0x06})));
        EXPECT_EQ(Ask(dll, app, B({0xAA, '?', 'F'}), 4), B({0x06, 0xFE, 0xBF, 0x06}));
        dll->Stop();
        EXPECT_FALSE(dll->IsRunning());
    }

    // Channels 1 and 2 without a Java VM.
    ASSERT_TRUE(dll->Start());
    ASSERT_TRUE(WaitReady(dll, app));
    EXPECT_TRUE(dll->SendDebugData("\x01\x02", 2, 0));
    Bytes debug;
    // Polls for about one second. Each Take drains channel 1, so the pieces are accumulated in
    // debug.
    for (int i = 0; i < 200 && debug.size() < 4; ++i) {
        const Bytes part = app.Take(1);
        debug.insert(debug.end(), part.begin(), part.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(debug, B({0x04, 0x00, 0xFF, 0x00}));
    EXPECT_TRUE(dll->SendConsoleData("abc", 3, 0));
    // Null data and a negative length are refused.
    EXPECT_FALSE(dll->SendCommandData(nullptr, 3, 0));
    EXPECT_FALSE(dll->SendCommandData("abc", -1, 0));
    EXPECT_FALSE(dll->SendDebugData(nullptr, 3, 0));

    // "#": acknowledged, then the firmware restarts by itself.
    const int orientationsBefore = app.Orientations();
    EXPECT_EQ(Ask(dll, app, B({0xAA, '#'}), 1), B({0x06}));
    // The firmware's restart is detected through a rising SetOrientation count. WaitReady then
    // waits for its start-up step to pass again.
    for (int i = 0; i < 200 && app.Orientations() == orientationsBefore; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(app.Orientations(), orientationsBefore);
    EXPECT_TRUE(WaitReady(dll, app));
    EXPECT_TRUE(dll->IsRunning());
    dll->Stop();
}
