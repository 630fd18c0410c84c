#include "platform/crash/CrashReportWriter.h"

#include "platform/crash/CrashLog.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <ucontext.h>
#include <unistd.h>

// Everything below may run in a signal handler on a thread whose state is
// unknown (it may hold the allocator's or any other lock): only
// async-signal-safe calls, static buffers and hand-made number formatting.

namespace vylacrash {

TPreparedReport g_prepared;

bool CopyText(char *target, size_t capacity, const char *text, size_t length)
{
    if (capacity == 0)
        return false;
    const size_t n = length < capacity ? length : capacity - 1;
    std::memcpy(target, text, n);
    target[n] = '\0';
    return n == length;
}

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 128;
constexpr int kMaxMappings = 4096;

// The id of the thread that writes the report, 0 before a crash.
std::atomic<long> g_reporter{0};

alignas(16) char g_alternateStack[64 * 1024];

// The text of the uncaught exception, for the terminate handler.
char g_exceptionText[1024];

long ThreadId() { return long(::syscall(SYS_gettid)); }

void WriteAll(int fd, const char *data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        length -= size_t(n);
    }
}

// The report's output: one static buffer flushed to the file when full.
class TOut {
public:
    void Begin(int fd)
    {
        fd_ = fd;
        length_ = 0;
    }
    void Flush()
    {
        WriteAll(fd_, buffer_, length_);
        length_ = 0;
    }
    int Fd() const { return fd_; }
    TOut &Put(const char *text, size_t length)
    {
        while (length > 0) {
            if (length_ == sizeof buffer_)
                Flush();
            size_t n = sizeof buffer_ - length_;
            if (n > length)
                n = length;
            std::memcpy(buffer_ + length_, text, n);
            length_ += n;
            text += n;
            length -= n;
        }
        return *this;
    }
    TOut &Put(const char *text) { return Put(text, std::strlen(text)); }
    TOut &Char(char c) { return Put(&c, 1); }
    TOut &Dec(long long value)
    {
        if (value < 0) {
            Char('-');
            return UDec(0ull - (unsigned long long)value);
        }
        return UDec((unsigned long long)value);
    }
    TOut &UDec(unsigned long long value, int width = 0, char fill = ' ')
    {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        for (int i = n; i < width; ++i)
            Char(fill);
        while (n > 0)
            Char(digits[--n]);
        return *this;
    }
    // "0x" and the value in at least the given number of hexadecimal digits.
    TOut &Hex(unsigned long long value, int digits = 16)
    {
        static const char kDigits[] = "0123456789abcdef";
        Put("0x");
        int shift = 60;
        while (shift > 0 && shift >= digits * 4 && (value >> shift) == 0)
            shift -= 4;
        for (; shift >= 0; shift -= 4)
            Char(kDigits[(value >> shift) & 0xF]);
        return *this;
    }
    // A number at the end of a text field, padded on the right.
    TOut &PadTo(size_t column, size_t written)
    {
        for (size_t i = written; i < column; ++i)
            Char(' ');
        return *this;
    }

private:
    int fd_ = -1;
    size_t length_ = 0;
    char buffer_[64 * 1024];
};

TOut g_out;

// ---------------------------------------------------------------------------
// Reading the process's own files in /proc into fixed buffers.

// Reads a file line by line; a line longer than the buffer is cut.
class TLineReader {
public:
    explicit TLineReader(const char *path) { fd_ = ::open(path, O_RDONLY | O_CLOEXEC); }
    ~TLineReader()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }
    // The next line without its "\n"; false at the end.
    bool Next(const char *&line, size_t &length)
    {
        size_t used = 0;
        bool cut = false;
        for (;;) {
            if (pos_ == end_) {
                if (eof_ || fd_ < 0)
                    break;
                ssize_t n;
                do
                    n = ::read(fd_, chunk_, sizeof chunk_);
                while (n < 0 && errno == EINTR);
                if (n <= 0) {
                    eof_ = true;
                    break;
                }
                pos_ = 0;
                end_ = size_t(n);
            }
            const char c = chunk_[pos_++];
            if (c == '\n') {
                line = line_;
                length = used;
                return true;
            }
            if (used < sizeof line_)
                line_[used++] = c;
            else
                cut = true;
        }
        (void)cut;
        if (used == 0)
            return false;
        line = line_;
        length = used;
        return true;
    }

private:
    int fd_ = -1;
    char chunk_[4096];
    size_t pos_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    char line_[4096];
};

bool ParseHex(const char *&p, const char *end, uintptr_t &value)
{
    value = 0;
    const char *start = p;
    while (p < end) {
        const char c = *p;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = (value << 4) | uintptr_t(digit);
        ++p;
    }
    return p != start;
}

struct TMapping {
    uintptr_t start;
    uintptr_t end;
    uintptr_t offset;
    bool readable;
    bool executable;
    uint32_t path;   // offset into g_paths
    uint32_t length; // of the path
};

TMapping g_mappings[kMaxMappings];
int g_mappingCount = 0;
char g_paths[256 * 1024];
size_t g_pathsUsed = 0;

// The executable mappings of the process and the first mapping of each
// file (the one that holds its ELF header), from /proc/self/maps.
void ReadMappings()
{
    g_mappingCount = 0;
    g_pathsUsed = 0;
    TLineReader maps("/proc/self/maps");
    const char *line;
    size_t length;
    while (g_mappingCount < kMaxMappings && maps.Next(line, length)) {
        const char *p = line;
        const char *end = line + length;
        TMapping m = {};
        if (!ParseHex(p, end, m.start) || p >= end || *p++ != '-' || !ParseHex(p, end, m.end))
            continue;
        if (end - p < 6 || *p++ != ' ')
            continue;
        m.readable = p[0] == 'r';
        m.executable = p[2] == 'x';
        p += 4;
        if (p >= end || *p++ != ' ' || !ParseHex(p, end, m.offset))
            continue;
        // Device and inode, then the path after the blanks.
        for (int field = 0; field < 2; ++field) {
            while (p < end && *p == ' ')
                ++p;
            while (p < end && *p != ' ')
                ++p;
        }
        while (p < end && *p == ' ')
            ++p;
        const size_t pathLength = size_t(end - p);
        if (pathLength == 0 || (!m.executable && m.offset != 0))
            continue;
        // Consecutive mappings of one file share their path.
        const TMapping *previous = g_mappingCount > 0 ? &g_mappings[g_mappingCount - 1] : nullptr;
        if (previous && previous->length == pathLength && std::memcmp(g_paths + previous->path, p, pathLength) == 0) {
            m.path = previous->path;
        } else {
            if (sizeof g_paths - g_pathsUsed < pathLength + 1)
                break;
            std::memcpy(g_paths + g_pathsUsed, p, pathLength);
            g_paths[g_pathsUsed + pathLength] = '\0';
            m.path = uint32_t(g_pathsUsed);
            g_pathsUsed += pathLength + 1;
        }
        m.length = uint32_t(pathLength);
        g_mappings[g_mappingCount++] = m;
    }
}

const char *PathOf(const TMapping &m) { return g_paths + m.path; }

bool SamePath(const TMapping &a, const TMapping &b)
{
    return a.length == b.length && std::memcmp(PathOf(a), PathOf(b), a.length) == 0;
}

// The address that offsets within the mapping's file count from, so that
// "addr2line -e <file> <offset>" finds the source line: the load address of
// a shared object or position-independent program, 0 for a program linked
// at a fixed address.
uintptr_t LoadBase(const TMapping &m)
{
    for (int i = 0; i < g_mappingCount; ++i) {
        const TMapping &first = g_mappings[i];
        if (first.offset != 0 || !SamePath(first, m))
            continue;
        if (first.readable && first.end - first.start >= 18) {
            const unsigned char *header = reinterpret_cast<const unsigned char *>(first.start);
            if (header[0] == 0x7F && header[1] == 'E' && header[2] == 'L' && header[3] == 'F' && header[16] == 2 &&
                header[17] == 0)
                return 0; // ET_EXEC
        }
        return first.start;
    }
    return m.start - m.offset;
}

const TMapping *MappingOf(uintptr_t address)
{
    for (int i = 0; i < g_mappingCount; ++i) {
        const TMapping &m = g_mappings[i];
        if (m.executable && address >= m.start && address < m.end)
            return &m;
    }
    return nullptr;
}

const char *FileNameOf(const char *path)
{
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/')
            name = p + 1;
    return name;
}

// ---------------------------------------------------------------------------
// The sections of the report.

struct TEvent {
    int signal = 0;
    int code = 0;
    const char *name = "Exception";
    bool hasLocation = false;
    uintptr_t location = 0;
    const ucontext_t *context = nullptr;
    const char *exceptionText = nullptr;
};

uintptr_t ProgramCounter(const ucontext_t *context)
{
    if (!context)
        return 0;
#if defined(__x86_64__)
    return uintptr_t(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uintptr_t(context->uc_mcontext.pc);
#else
    return 0;
#endif
}

const char *FloatName(int code)
{
    switch (code) {
    case FPE_INTDIV: return "Integer Divide by Zero";
    case FPE_INTOVF: return "Integer Overflow";
    case FPE_FLTDIV: return "Float Divide by Zero";
    case FPE_FLTOVF: return "Float Overflow";
    case FPE_FLTUND: return "Float Underflow";
    case FPE_FLTRES: return "Float Inexact Result";
    case FPE_FLTINV: return "Float Invalid Operation";
    default: return "Float Exception";
    }
}

const char *SignalName(int signal, int code)
{
    switch (signal) {
    case SIGSEGV: return "Access Violation";
    case SIGBUS: return "In Page Error";
    case SIGILL: return "Illegal Instruction";
    case SIGFPE: return FloatName(code);
    case SIGABRT: return "Abort";
    default: return "Exception";
    }
}

// "YYYY-MM-DD hh:mm:ss UTC" from the real-time clock.
void PutUtcTime()
{
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    long long seconds = now.tv_sec;
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long mp = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    g_out.UDec((unsigned long long)year, 4, '0').Char('-').UDec((unsigned long long)month, 2, '0').Char('-');
    g_out.UDec((unsigned long long)day, 2, '0').Char(' ');
    g_out.UDec((unsigned long long)(rest / 3600), 2, '0').Char(':');
    g_out.UDec((unsigned long long)(rest / 60 % 60), 2, '0').Char(':');
    g_out.UDec((unsigned long long)(rest % 60), 2, '0').Put(" UTC");
}

void WriteException(const TEvent &event)
{
    g_out.Put("\n").Put(event.name).Put(" [signal ").Dec(event.signal).Put(", code ").Dec(event.code);
    g_out.Put("] at ").Hex(ProgramCounter(event.context)).Put(" in Thread ").Dec(ThreadId()).Put(".\n");
    if (event.hasLocation) {
        bool write = false;
#if defined(__x86_64__)
        // Bit 1 of the page-fault error code: the access was a write.
        if (event.context)
            write = (event.context->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#endif
        g_out.Put(write ? "Write to" : "Read from").Put(" location ").Hex(event.location).Put(".\n");
    }
    if (event.exceptionText)
        g_out.Put("Uncaught exception: ").Put(event.exceptionText).Put("\n");
    g_out.Put("Core dump: left to the system\n");
}

void PutRegister(const char *name, unsigned long long value, const char *after)
{
    g_out.Put(name).Char('=').Hex(value).Put(after);
}

void WriteRegisters(const ucontext_t *context)
{
    if (!context)
        return;
    g_out.Put("\n");
#if defined(__x86_64__)
    const greg_t *r = context->uc_mcontext.gregs;
    struct TName {
        const char *name;
        int index;
    };
    static const TName kGeneral[] = {
        {"RAX", REG_RAX}, {"RBX", REG_RBX}, {"RCX", REG_RCX}, {"RDX", REG_RDX}, {"RSI", REG_RSI}, {"RDI", REG_RDI},
        {"RBP", REG_RBP}, {"RSP", REG_RSP}, {"R8", REG_R8},   {"R9", REG_R9},   {"R10", REG_R10}, {"R11", REG_R11},
        {"R12", REG_R12}, {"R13", REG_R13}, {"R14", REG_R14}, {"R15", REG_R15}};
    for (size_t i = 0; i < sizeof kGeneral / sizeof kGeneral[0]; ++i)
        PutRegister(kGeneral[i].name, (unsigned long long)r[kGeneral[i].index], i % 4 == 3 ? "\n" : ", ");
    // CS, GS and FS (and SS on newer kernels) share one word of 16-bit parts.
    const unsigned long long segments = (unsigned long long)r[REG_CSGSFS];
    PutRegister("RIP", (unsigned long long)r[REG_RIP], ", ");
    PutRegister("EFLAGS", (unsigned long long)r[REG_EFL], "\n");
    g_out.Put("CS=").Hex(segments & 0xFFFF, 4).Put(", SS=").Hex((segments >> 48) & 0xFFFF, 4);
    g_out.Put(", FS=").Hex((segments >> 32) & 0xFFFF, 4).Put(", GS=").Hex((segments >> 16) & 0xFFFF, 4).Put("\n");
#elif defined(__aarch64__)
    const auto &m = context->uc_mcontext;
    char name[4] = {'X', '0', '0', '\0'};
    for (int i = 0; i < 31; ++i) {
        name[1] = char('0' + i / 10);
        name[2] = char('0' + i % 10);
        PutRegister(name, m.regs[i], i % 4 == 3 ? "\n" : ", ");
    }
    g_out.Put("\n");
    PutRegister("SP", m.sp, ", ");
    PutRegister("PC", m.pc, ", ");
    PutRegister("PSTATE", m.pstate, "\n");
#else
    g_out.Put("(registers not shown on this processor)\n");
#endif
}

void WriteProcessorsAndSystem()
{
    g_out.Put("\n").Put(g_prepared.processors).Put(g_prepared.system);
}

void WriteFrame(int index, uintptr_t pc)
{
    g_out.Char('#').Dec(index).Char(' ').Hex(pc).Char(' ');
    if (const TMapping *m = MappingOf(pc)) {
        const uintptr_t base = LoadBase(*m);
        g_out.Put(FileNameOf(PathOf(*m))).Put("@").Hex(pc >= base ? pc - base : pc, 1).Char(' ');
    }
    // The symbol text ends the line.
    g_out.Flush();
    void *frame = reinterpret_cast<void *>(pc);
    backtrace_symbols_fd(&frame, 1, g_out.Fd());
}

void WriteStack(const TEvent &event)
{
    static void *frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // The walk begins inside this handler; the faulting frame is the one
    // whose address is the context's program counter.
    const uintptr_t pc = ProgramCounter(event.context);
    int first = 0;
    if (pc != 0) {
        first = -1;
        for (int i = 0; i < count; ++i)
            if (uintptr_t(frames[i]) == pc) {
                first = i;
                break;
            }
    }
    g_out.Put("\nStack:\n");
    int index = 0;
    if (first < 0) {
        WriteFrame(index++, pc);
        first = 0;
    }
    uintptr_t previous = 0;
    for (int i = first; i < count; ++i) {
        const uintptr_t address = uintptr_t(frames[i]);
        if (i > first && address == previous)
            break;
        WriteFrame(index++, address);
        previous = address;
    }
}

void WriteLog()
{
    size_t length = 0;
    const char *text = TCrashLog::Instance().Freeze(length);
    if (!text) {
        g_out.Put("\nLog:\n(log busy)\n");
        return;
    }
    if (length == 0)
        return;
    g_out.Put("\nLog:\n").Put(text, length);
}

void WriteModules()
{
    g_out.Put("\nModuleList:\n");
    for (int i = 0; i < g_mappingCount; ++i) {
        const TMapping &m = g_mappings[i];
        if (!m.executable)
            continue;
        g_out.Hex(LoadBase(m)).Char(' ').UDec(m.end - m.start, 10).Char(' ').Put(PathOf(m), m.length).Put("\n");
    }
}

struct TDirEntry {
    uint64_t inode;
    int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

void WriteThreads()
{
    g_out.Put("\nThreadList:\n");
    const int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    alignas(8) static char entries[8192];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir, entries, sizeof entries);
        if (n <= 0)
            break;
        for (long pos = 0; pos < n;) {
            const TDirEntry *entry = reinterpret_cast<const TDirEntry *>(entries + pos);
            if (entry->length == 0 || pos + entry->length > n)
                break;
            pos += entry->length;
            const char *name = entry->name;
            const size_t nameLength = std::strlen(name);
            if (nameLength == 0 || nameLength > 12 || name[0] < '0' || name[0] > '9')
                continue;
            char path[64] = "/proc/self/task/";
            size_t used = std::strlen(path);
            std::memcpy(path + used, name, nameLength);
            used += nameLength;
            std::memcpy(path + used, "/comm", 6);
            char comm[64];
            size_t commLength = 0;
            const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                const ssize_t r = ::read(fd, comm, sizeof comm);
                commLength = r > 0 ? size_t(r) : 0;
                ::close(fd);
            }
            while (commLength > 0 && (comm[commLength - 1] == '\n' || comm[commLength - 1] == '\0'))
                --commLength;
            g_out.Put(name, nameLength).PadTo(10, nameLength).Put(comm, commLength).Put("\n");
        }
    }
    ::close(dir);
}

// Opens the temporary report file in the first folder that takes it.
int OpenReport(int &place)
{
    for (place = 0; place < 2; ++place) {
        if (g_prepared.folders[place][0] == '\0')
            continue;
        // The folder may have gone since the start; its parents are the
        // settings folder or the runtime folder, which are not made here.
        ::mkdir(g_prepared.folders[place], 0700);
        ::unlink(g_prepared.tempPaths[place]);
        const int fd =
            ::open(g_prepared.tempPaths[place], O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            return fd;
        }
    }
    return -1;
}

void WriteReport(const TEvent &event)
{
    int place = 0;
    const int fd = OpenReport(place);
    if (fd < 0)
        return;
    g_out.Begin(fd);
    ReadMappings();
    g_out.Put(g_prepared.headerStart).Dec(::getpid()).Put(") stopped at ");
    PutUtcTime();
    g_out.Put("\n");
    WriteException(event);
    WriteRegisters(event.context);
    WriteProcessorsAndSystem();
    WriteStack(event);
    WriteLog();
    WriteModules();
    WriteThreads();
    g_out.Flush();
    ::close(fd);
    if (::rename(g_prepared.tempPaths[place], g_prepared.reportPaths[place]) != 0)
        ::unlink(g_prepared.tempPaths[place]);
}

// Claims the report for this thread. False when a report was claimed
// before: by this thread (a fault inside the report) or by another, for
// which this thread waits until it has ended the process.
bool ClaimReport()
{
    long expected = 0;
    const long self = ThreadId();
    if (g_reporter.compare_exchange_strong(expected, self))
        return true;
    if (expected != self) {
        // The reporting thread raises its signal when it is done; a report
        // that never ends (a stuck file system) must not hold this thread
        // for ever.
        struct timespec pause = {0, 10 * 1000 * 1000};
        for (int i = 0; i < 6000; ++i)
            ::nanosleep(&pause, nullptr);
    }
    return false;
}

void RaiseAgain(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // Blocked while the handler runs: delivered with the default action as
    // soon as it returns. A fault would recur there anyway.
    ::raise(signal);
}

void OnCrashSignal(int signal, siginfo_t *info, void *context)
{
    const int savedErrno = errno;
    if (ClaimReport()) {
        TEvent event;
        event.signal = signal;
        event.code = info ? info->si_code : 0;
        event.name = SignalName(signal, event.code);
        event.context = static_cast<const ucontext_t *>(context);
        // Only a fault the processor raised has an address; one sent by
        // kill has none.
        if ((signal == SIGSEGV || signal == SIGBUS) && info && info->si_code > 0) {
            event.hasLocation = true;
            event.location = uintptr_t(info->si_addr);
        }
        WriteReport(event);
    }
    RaiseAgain(signal);
    errno = savedErrno;
}

[[noreturn]] void OnTerminate()
{
    if (ClaimReport()) {
        TEvent event;
        event.signal = SIGABRT;
        event.name = "Abort";
        if (std::current_exception()) {
            event.name = "Uncaught Exception";
            g_exceptionText[0] = '\0';
            try {
                throw;
            } catch (const std::exception &e) {
                const char *what = e.what();
                CopyText(g_exceptionText, sizeof g_exceptionText, what, std::strlen(what));
                event.exceptionText = g_exceptionText;
            } catch (...) {
            }
        }
        static ucontext_t here;
        if (::getcontext(&here) == 0)
            event.context = &here;
        WriteReport(event);
    }
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGABRT, &action, nullptr);
    std::abort();
}

} // namespace

void InstallHandlers()
{
    // Loads the unwinder now: the first call may allocate, later ones do not.
    void *frames[4];
    backtrace(frames, 4);

    stack_t stack = {};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action = {};
    action.sa_sigaction = OnCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kCrashSignals)
        sigaddset(&action.sa_mask, signal);
    // Handlers installed before are replaced and never called.
    for (int signal : kCrashSignals)
        ::sigaction(signal, &action, nullptr);
    std::set_terminate(OnTerminate);
}

} // namespace vylacrash
