#pragma once
// The debug link's serial port: a settings text such as "COM3:9600,N,8,1"
// or "/dev/ttyUSB0:9600,N,8,1", synchronous reads and writes with the port
// time-outs of the classic port (read interval 15 ms, totals 1 ms per byte
// plus 250 ms). One thread writes (the requests), one reads (the event
// thread). The device is held exclusively: TIOCEXCL and the program's
// register of held ports, so channel 0 and the link never share a device.
#include "foundation/Error.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>

class ECommError : public EVylaError {
public:
    // The code's text (see CodeText) followed by the system's text of
    // systemCode (errno, 0: none), within 1023 characters.
    ECommError(int code, int systemCode);
    int Code() const { return code_; }
    int SystemCode() const { return systemCode_; }
    static QString CodeText(int code);

private:
    int code_;
    int systemCode_;
};

enum : int {
    ce_bad_port = 0, ce_bad_baud = 1, ce_bad_stop_bits = 3, ce_bad_parity = 4, ce_bad_byte_size = 5,
    ce_already_open = 6, ce_not_open = 7, ce_open = 8, ce_write = 9, ce_read = 10, ce_close = 11,
    ce_purge = 12, ce_get_state = 14, ce_set_state = 15, ce_set_timeouts = 17, ce_queue = 18,
};

class TCommPort {
public:
    TCommPort() = default;
    ~TCommPort();
    TCommPort(const TCommPort &) = delete;
    TCommPort &operator=(const TCommPort &) = delete;

    // Name, ':', rate, ',', parity letter (E, M, N, O, any case), ',', data
    // bits, ',', stop bits. Parts up to a faulty one stay applied.
    void SetSettings(const QString &text);
    void SetPortName(const QString &name);
    void SetBaudRate(int rate);
    void SetByteSize(int bits);
    void SetParity(int parity); // 0 none, 1 odd, 2 even, 3 mark
    void SetStopBits(int stopBits); // 0 one, 2 two
    int GetBaudRate() const { return baudRate_; }
    int ByteSize() const { return byteSize_; }

    // Test window: the tests look inside through these; the program does not call them.
    int Parity() const { return parity_; }
    int StopBits() const { return stopBits_; }

    const QString &PortName() const { return portName_; }
    // The device the name opens (COMn is /dev/ttyS(n-1)).
    QString DevicePath() const;

    void Open();
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    void Write(const uint8_t *bytes, int count);
    // Up to count bytes within the time-outs; a zero byte is stored behind
    // fewer than count.
    int Read(uint8_t *buffer, int count);
    void PurgeInput();
    int InQueue();
    // Waits at most ms for input; true when bytes wait.
    bool WaitReadable(int ms);

private:
    void Apply(int fd) const;

    QString portName_;
    int baudRate_ = 9600;
    int byteSize_ = 8;
    int parity_ = 0;
    int stopBits_ = 0;
    int fd_ = -1;
    QString heldPath_;
};

// The classic rate list: any other number is 110 baud.
int CommPortRate(int64_t number);
