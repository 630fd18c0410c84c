// termios2 throughout: the classic rate list holds rates without a B
// constant (14400, 56000, 128000, 256000), which only BOTHER can ask for.
#include "java/debugger/CommPort.h"

#include "device/serial/SerialErrors.h"
#include "device/serial/SerialPort.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// Declared here rather than taken from a header; the calls below pass requests and a termios2 from
// <asm/termbits.h> and <asm/ioctls.h>.
extern "C" int ioctl(int fd, unsigned long request, ...);

namespace {

// In Read, once at least one byte has arrived, each further wait is cut to this many ms, so a
// pause of more than 15 ms ends the read early.
constexpr int kReadIntervalMs = 15;
// Read and Write both allow 1 ms per byte plus this constant; for 10 bytes the deadline is now +
// 10 + 250 = 260 ms ahead.
constexpr int kTotalConstantMs = 250;

// The steady clock is monotonic, so a change of the wall clock cannot stretch or cut a read or
// write deadline.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits for the descriptor; false on time-out, throws on a failed poll.
bool PollFor(int fd, short events, int ms, int errorCode)
{
    pollfd p{fd, events, 0};
    for (;;) {
        // A negative ms would make poll wait without end, so it becomes 0, which only checks
        // readiness and returns at once.
        const int r = ::poll(&p, 1, ms < 0 ? 0 : ms);
        // An interrupted poll is started again with the same ms.
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            throw ECommError(errorCode, errno);
        // An error or invalid-descriptor report counts as a failure (EIO) rather than as
        // readiness.
        if (r > 0 && (p.revents & (POLLERR | POLLNVAL)))
            throw ECommError(errorCode, EIO);
        return r > 0;
    }
}

// The rate's own constant, BOTHER for the rates that have none.
tcflag_t RateFlag(int rate)
{
    // Only these rates have a fixed B constant; every other rate (14400, 56000, 128000, 256000)
    // gets BOTHER, and Apply then puts the number itself into c_ispeed and c_ospeed.
    switch (rate) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return BOTHER;
    }
}

} // namespace

QString ECommError::CodeText(int code)
{
    static const char *const texts[] = {"Bad serial port. ",
                                        "Bad baud rate. ",
                                        "Bad port number. ",
                                        "Bad stop bits. ",
                                        "Bad parity. ",
                                        "Bad byte size. ",
                                        "Port already opened. ",
                                        "Port not opened. ",
                                        "Port open error. ",
                                        "Port write error. ",
                                        "Port read error. ",
                                        "Port close error. ",
                                        "Port purge failed. ",
                                        "Port flush file buffers failed. ",
                                        "Port GetCommState failed. ",
                                        "Port SetCommState failed. ",
                                        "Port setup failed. ",
                                        "Port set timeouts failed. ",
                                        "Port clear comm error failed. "};
    // Codes 0 to 18 index the table directly, including numbers with no ce_ name such as 2, 13 and
    // 16; any other code gives an empty text.
    return code >= 0 && code <= 18 ? QString::fromLatin1(texts[code]) : QString();
}

// A systemCode of 0 adds no system text; the joined message is cut to 1023 characters.
ECommError::ECommError(int code, int systemCode)
    : EVylaError((CodeText(code) + (systemCode ? SerialErrnoText(systemCode) : QString())).left(1023)), code_(code),
      systemCode_(systemCode)
{
}

int CommPortRate(int64_t number)
{
    // Only an exact match is kept; anything else, such as 9601, 0 from an unreadable rate text, or
    // 110 itself, gives 110.
    static const int rates[] = {300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
    for (int r : rates)
        if (r == number)
            return r;
    return 110;
}

TCommPort::~TCommPort()
{
    try {
        Close();
    } catch (const ECommError &) {
    }
}

QString TCommPort::DevicePath() const { return SerialDevicePath(portName_); }

// Worked example "COM3:9600,N,8,1": the name is "COM3", the rate text "9600", and rest becomes
// "N,8,1", giving parity 0, byte size 8 and stop bits 0. Only positions 0, 2 and 4 of rest are
// read; the separators between them are not checked. Because the port name is set first, an open
// port throws ce_already_open before any other setting changes.
void TCommPort::SetSettings(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        throw ECommError(ce_bad_port, 0);
    SetPortName(text.left(colon));
    const qsizetype comma = text.indexOf(u',', colon + 1);
    if (comma < 0)
        throw ECommError(ce_bad_baud, 0);
    SetBaudRate(CommPortRate(text.mid(colon + 1, comma - colon - 1).trimmed().toLongLong()));
    // The letters are read without regard to case; the port name stays as written.
    const QString rest = text.mid(comma + 1).toUpper();
    if (rest.isEmpty())
        throw ECommError(ce_bad_parity, 0);
    switch (rest[0].unicode()) {
    case 'E': SetParity(2); break;
    case 'M': SetParity(3); break;
    case 'N': SetParity(0); break;
    case 'O': SetParity(1); break;
    default: throw ECommError(ce_bad_parity, EINVAL);
    }
    if (rest.size() < 3)
        throw ECommError(ce_bad_byte_size, 0);
    // digitValue gives -1 for a character that is not a digit; the value is stored anyway, and
    // Apply refuses any size outside 5 to 8.
    const int bits = rest[2].digitValue();
    SetByteSize(bits);
    if (rest.size() < 5)
        throw ECommError(ce_bad_stop_bits, 0);
    // Any character other than '1' gives two stop bits, so "1.5" is read as one.
    SetStopBits(rest[4] == u'1' ? 0 : 2);
}

void TCommPort::SetPortName(const QString &name)
{
    if (IsOpen())
        throw ECommError(ce_already_open, 0);
    portName_ = name;
}

namespace {
// Stores a setting and, on an open port, applies all at once; a refusal
// restores the old value.
template <typename Apply>
void Change(int &field, int value, bool open, int errorCode, Apply apply)
{
    // On a closed port the value is only stored and takes effect at the next Open. On an open port
    // every setting is sent again through apply; on failure the old value comes back and the error
    // is rethrown under the setter's code, keeping the errno.
    const int old = field;
    field = value;
    if (!open)
        return;
    try {
        apply();
    } catch (const ECommError &e) {
        field = old;
        throw ECommError(errorCode, e.SystemCode());
    }
}
} // namespace

void TCommPort::SetBaudRate(int rate) { Change(baudRate_, rate, IsOpen(), ce_bad_baud, [this] { Apply(fd_); }); }
void TCommPort::SetByteSize(int bits) { Change(byteSize_, bits, IsOpen(), ce_bad_byte_size, [this] { Apply(fd_); }); }
void TCommPort::SetParity(int parity) { Change(parity_, parity, IsOpen(), ce_bad_parity, [this] { Apply(fd_); }); }
void TCommPort::SetStopBits(int stopBits) { Change(stopBits_, stopBits, IsOpen(), ce_bad_stop_bits, [this] { Apply(fd_); }); }

// Reads the current termios2 and sets raw mode: no input translation or flow control, no output
// processing, no echo or canonical lines. CLOCAL ignores the modem lines and CREAD enables the
// receiver.
void TCommPort::Apply(int fd) const
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        throw ECommError(ce_get_state, errno);
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CBAUD | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    // A refused byte size throws before TCSETS2, so the device keeps its previous state.
    switch (byteSize_) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    case 8: t.c_cflag |= CS8; break;
    default: throw ECommError(ce_set_state, EINVAL);
    }
    // Mark parity is PARENB with PARODD and CMSPAR; parity 0, or any value other than 1 to 3,
    // leaves parity off.
    if (parity_ == 1)
        t.c_cflag |= PARENB | PARODD;
    else if (parity_ == 2)
        t.c_cflag |= PARENB;
    else if (parity_ == 3)
        t.c_cflag |= PARENB | PARODD | CMSPAR;
    // Any non-zero value, not just 2, selects two stop bits.
    if (stopBits_ != 0)
        t.c_cflag |= CSTOPB;
    t.c_cflag |= RateFlag(baudRate_);
    t.c_ispeed = t.c_ospeed = speed_t(baudRate_);
    // With VMIN and VTIME both 0, read returns at once with whatever is queued; Read's time-outs
    // come from PollFor instead.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (ioctl(fd, TCSETS2, &t) != 0)
        throw ECommError(ce_set_state, errno);
}

// Calling Open on an open port does nothing. The steps run in a fixed order: hold the path in the
// program's register, open the device, take TIOCEXCL, apply the settings. A failure at any step
// closes the descriptor and releases the hold, and fd_ and heldPath_ are set only after all steps
// succeed, so IsOpen stays false after a failure.
void TCommPort::Open()
{
    if (IsOpen())
        return;
    const QString path = DevicePath();
    if (path.isEmpty())
        throw ECommError(ce_open, ENOENT);
    if (!HoldSerialDevice(path))
        throw ECommError(ce_open, EBUSY);
    // O_NOCTTY keeps the device from becoming the controlling terminal; with O_NONBLOCK the open
    // does not wait for the modem lines, and read and write return EAGAIN instead of blocking.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // errno is saved first because ReleaseSerialDevice may change it.
        const int e = errno;
        ReleaseSerialDevice(path);
        throw ECommError(ce_open, e);
    }
    try {
        if (ioctl(fd, TIOCEXCL) != 0)
            throw ECommError(ce_open, errno);
        Apply(fd);
    } catch (...) {
        ::close(fd);
        ReleaseSerialDevice(path);
        throw;
    }
    fd_ = fd;
    heldPath_ = path;
}

void TCommPort::Close()
{
    if (!IsOpen())
        return;
    // fd_ is reset and the hold released before close is called, so the port counts as closed even
    // when close throws; EINTR is not reported.
    const int fd = fd_;
    fd_ = -1;
    ReleaseSerialDevice(heldPath_);
    heldPath_.clear();
    if (::close(fd) != 0 && errno != EINTR)
        throw ECommError(ce_close, errno);
}

void TCommPort::Write(const uint8_t *bytes, int count)
{
    if (!IsOpen())
        throw ECommError(ce_not_open, 0);
    if (!bytes || count <= 0)
        return;
    // A short write goes on from where it stopped. On EAGAIN or EINTR it waits for POLLOUT until
    // the shared deadline; when the deadline passes it returns with the rest unwritten.
    const int64_t deadline = NowMs() + count + kTotalConstantMs;
    int done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, bytes + done, size_t(count - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw ECommError(ce_write, errno);
        const int64_t left = deadline - NowMs();
        if (left <= 0 || !PollFor(fd_, POLLOUT, int(left), ce_write))
            return; // the time-out ends the write, as the classic port does
    }
}

int TCommPort::Read(uint8_t *buffer, int count)
{
    if (!IsOpen())
        throw ECommError(ce_not_open, 0);
    if (!buffer || count <= 0)
        return 0;
    // Worked example with count 4: the deadline is now + 254 ms. If 2 bytes arrive and then
    // nothing comes for 15 ms, Read returns 2 and writes a zero to buffer[2].
    const int64_t deadline = NowMs() + count + kTotalConstantMs;
    int done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd_, buffer + done, size_t(count - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw ECommError(ce_read, errno);
        int64_t wait = deadline - NowMs();
        if (done > 0 && wait > kReadIntervalMs)
            wait = kReadIntervalMs;
        if (wait <= 0 || !PollFor(fd_, POLLIN, int(wait), ce_read))
            break;
    }
    // done is below count here, so the zero still lands inside the caller's count bytes.
    if (done < count)
        buffer[done] = 0;
    return done;
}

void TCommPort::PurgeInput()
{
    if (!IsOpen())
        throw ECommError(ce_not_open, 0);
    // TCFLSH with TCIFLUSH discards the bytes that were received but not yet read.
    if (ioctl(fd_, TCFLSH, TCIFLUSH) != 0)
        throw ECommError(ce_purge, errno);
}

int TCommPort::InQueue()
{
    if (!IsOpen())
        throw ECommError(ce_not_open, 0);
    int n = 0;
    // FIONREAD reports how many bytes the driver holds for reading.
    if (ioctl(fd_, FIONREAD, &n) != 0)
        throw ECommError(ce_queue, errno);
    return n;
}

bool TCommPort::WaitReadable(int ms)
{
    if (!IsOpen())
        throw ECommError(ce_not_open, 0);
    // A negative ms polls once without waiting.
    return PollFor(fd_, POLLIN, ms, ce_read);
}
