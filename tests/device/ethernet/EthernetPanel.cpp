/*
 * Plays a controller for the Ethernet tests. It answers 4-byte state queries over UDP, accepts one
 * TCP session at a time on the same port number, runs the greeting and password check, and once
 * logged in hands session bytes to its controller object. A thread started at the end of the
 * constructor runs Run, which polls the wake pipe and sockets, handles what is ready, then sends
 * queued pieces of pending_ whose time has come. Settings and counters sit behind mutex_, so tests
 * can change and read them from any thread; other threads queue outgoing bytes and wake the poll
 * through the pipe.
 */
#include "tests/device/ethernet/EthernetPanel.h"

#include <QCryptographicHash>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>

namespace vylatest {

namespace {

int64_t NowMs()
{
    // Steady-clock milliseconds, so due times in pending_ and the reboot silence do not move with
    // wall-clock changes.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes address and port in host order and stores them in network order.
sockaddr_in Endpoint(uint32_t address, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    return a;
}

// Returns a non-blocking socket bound to the address, or -1 with the descriptor closed; port 0
// lets the system choose. SO_REUSEADDR lets the broadcast socket on all addresses share the port
// of udp_.
int BoundSocket(int type, uint32_t address, uint16_t port)
{
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = Endpoint(address, port);
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

uint32_t ParseAddress(const char *text)
{
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    // The result is in host order, as Endpoint expects.
    return ntohl(a.s_addr);
}

// The answer bytes without the 3-byte header and with 0xAA un-doubled.
QByteArray Undoubled(const QByteArray &wire)
{
    QByteArray out;
    for (qsizetype i = 3; i < wire.size(); ++i) {
        out.append(wire[i]);
        if (uint8_t(wire[i]) == 0xAA && i + 1 < wire.size() && uint8_t(wire[i + 1]) == 0xAA)
            ++i;
    }
    return out;
}

} // namespace

QByteArray EthernetPanel::Challenge()
{
    // A fixed 16-byte challenge, A0 to AF, so every expected answer can be worked out in advance.
    QByteArray c;
    for (int i = 0; i < 16; ++i)
        c.append(char(0xA0 + i));
    return c;
}

QByteArray EthernetPanel::Reply(const QByteArray &serial, uint8_t method, uint32_t permitted, uint32_t connected,
                                uint8_t version, int size)
{
    // Layout: the 4 tag bytes, version, 16 bytes of 0x11, the serial cut or zero-padded to 24, the
    // method, then permitted and connected most significant byte first; those 54 bytes are then
    // zero-padded or cut to size.
    QByteArray r("lpvy");
    r.append(char(version));
    r.append(QByteArray(16, '\x11'));
    r.append(serial.left(24).leftJustified(24, '\0', true));
    r.append(char(method));
    for (uint32_t a : {permitted, connected})
        for (int i = 3; i >= 0; --i)
            r.append(char(uint8_t(a >> (8 * i))));
    r.resize(size, '\0');
    return r;
}

bool EthernetPanel::SendDatagramFrom(const char *fromAddress, uint16_t toPort, const QByteArray &bytes)
{
    // Binding fromAddress with port 0 makes the datagram leave from that address and a free port.
    const int fd = BoundSocket(SOCK_DGRAM, ParseAddress(fromAddress), 0);
    if (fd < 0)
        return false;
    sockaddr_in to = Endpoint(ParseAddress("127.0.0.1"), toPort);
    const ssize_t n = sendto(fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    close(fd);
    // True only if the whole datagram went out.
    return n == bytes.size();
}

EthernetPanel::EthernetPanel(const char *address, uint16_t port, bool hearBroadcast)
{
    address_ = ParseAddress(address);
    // The same port number for UDP and TCP.
    for (int attempt = 0; attempt < 20 && listen_ < 0; ++attempt) {
        if (udp_ >= 0)
            close(udp_);
        udp_ = BoundSocket(SOCK_DGRAM, address_, port);
        // Each early return leaves ok_ false and starts no thread.
        if (udp_ < 0)
            return;
        sockaddr_in a{};
        socklen_t length = sizeof a;
        getsockname(udp_, reinterpret_cast<sockaddr *>(&a), &length);
        port_ = ntohs(a.sin_port);
        listen_ = BoundSocket(SOCK_STREAM, address_, port_);
        if (listen_ >= 0 && ::listen(listen_, 4) != 0) {
            close(listen_);
            listen_ = -1;
        }
        if (port != 0 && listen_ < 0)
            return;
    }
    if (listen_ < 0)
        return;
    if (hearBroadcast) {
        broadcast_ = BoundSocket(SOCK_DGRAM, INADDR_ANY, port_);
        if (broadcast_ < 0)
            return;
    }
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    controller.wire = [this](const QByteArray &bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_)
            return;
        // Bytes are queued with the current time, so Run sends them after its next poll.
        pending_.emplace_back(NowMs(), bytes);
        // The panel's own thread sends it before it waits again.
        if (std::this_thread::get_id() == thread_.get_id())
            return;
        const char c = 1;
        (void)!write(wake_[1], &c, 1);
    };
    ok_ = true;
    // The thread starts last, once everything it uses exists.
    thread_ = std::thread([this] { Run(); });
}

EthernetPanel::~EthernetPanel()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Setting closed_ under the lock stops wire from queuing bytes or writing to the pipe
        // during teardown.
        closed_ = true;
    }
    stop_ = true;
    // The wake-up lets the thread see stop_ at once instead of after its poll timeout.
    if (wake_[1] >= 0) {
        const char c = 1;
        (void)!write(wake_[1], &c, 1);
    }
    // The thread is joined before the descriptors close, so it never polls a closed one.
    if (thread_.joinable())
        thread_.join();
    for (int fd : {udp_, broadcast_, listen_, session_, wake_[0], wake_[1]})
        if (fd >= 0)
            close(fd);
}

void EthernetPanel::SetSerial(const QByteArray &serial) { std::lock_guard<std::mutex> l(mutex_); serial_ = serial; }
void EthernetPanel::SetMethod(uint8_t method) { std::lock_guard<std::mutex> l(mutex_); method_ = method; }
void EthernetPanel::SetGreetingMethod(int method) { std::lock_guard<std::mutex> l(mutex_); greetingMethod_ = method; }
void EthernetPanel::SetAddresses(uint32_t permitted, uint32_t connected)
{
    std::lock_guard<std::mutex> l(mutex_);
    permitted_ = permitted;
    connected_ = connected;
}
void EthernetPanel::SetVersion(uint8_t version) { std::lock_guard<std::mutex> l(mutex_); version_ = version; }
void EthernetPanel::SetReplySize(int size) { std::lock_guard<std::mutex> l(mutex_); replySize_ = size; }
void EthernetPanel::SetSilent(bool silent) { std::lock_guard<std::mutex> l(mutex_); silent_ = silent; }
void EthernetPanel::SetPassword(const QByteArray &password) { std::lock_guard<std::mutex> l(mutex_); password_ = password; }
void EthernetPanel::SetExpectedAnswer(const QByteArray &wire) { std::lock_guard<std::mutex> l(mutex_); expectedWire_ = wire; }
void EthernetPanel::SetRefuseAll(bool refuse) { std::lock_guard<std::mutex> l(mutex_); refuseAll_ = refuse; }
void EthernetPanel::SetSplitGreeting(bool split) { std::lock_guard<std::mutex> l(mutex_); split_ = split; }
void EthernetPanel::SetAfterAcceptance(const QByteArray &bytes) { std::lock_guard<std::mutex> l(mutex_); afterAcceptance_ = bytes; }
void EthernetPanel::SetRebootUnanswered(bool unanswered) { std::lock_guard<std::mutex> l(mutex_); rebootUnanswered_ = unanswered; }
int EthernetPanel::RebootRequests() const { std::lock_guard<std::mutex> l(mutex_); return rebootRequests_; }

void EthernetPanel::CloseSession()
{
    {
        std::lock_guard<std::mutex> l(mutex_);
        // The session is dropped by Run after its next poll, not here.
        closeRequested_ = true;
    }
    const char c = 1;
    (void)!write(wake_[1], &c, 1);
}

void EthernetPanel::StopListening()
{
    std::unique_lock<std::mutex> l(mutex_);
    stopListening_ = true;
    const char c = 1;
    (void)!write(wake_[1], &c, 1);
    // Returns once Run has closed the listener, or after 5 s.
    listenChanged_.wait_for(l, std::chrono::seconds(5), [this] { return !listening_; });
}

int EthernetPanel::Connections() const { std::lock_guard<std::mutex> l(mutex_); return connections_; }
int EthernetPanel::StateQueries() const { std::lock_guard<std::mutex> l(mutex_); return stateQueries_; }
bool EthernetPanel::LoggedIn() const { std::lock_guard<std::mutex> l(mutex_); return loginStage_ == 2; }
QList<QByteArray> EthernetPanel::LoginAnswers() const { std::lock_guard<std::mutex> l(mutex_); return answers_; }
QByteArray EthernetPanel::SessionBytes() const
{
    std::lock_guard<std::mutex> l(mutex_);
    QByteArray all;
    for (const QByteArray &piece : sessionBytes_)
        all += piece;
    return all;
}
uint16_t EthernetPanel::LastQueryPort() const { std::lock_guard<std::mutex> l(mutex_); return lastQueryPort_; }

QByteArray EthernetPanel::ExpectedAnswerLocked(int method) const
{
    // Called with mutex_ held, as it reads password_. Method 1 answers with the password and a
    // zero byte, 2 with the CRC-32 of challenge plus password low byte first, 3 with its MD5; any
    // other method gets header and method byte alone.
    const QByteArray challenge = Challenge();
    QByteArray answer;
    if (method == 1) {
        answer = password_ + QByteArray(1, '\0');
    } else if (method == 2) {
        uLong crc = crc32(0L, Z_NULL, 0);
        const QByteArray input = challenge + password_;
        crc = crc32(crc, reinterpret_cast<const Bytef *>(input.constData()), uInt(input.size()));
        for (int i = 0; i < 4; ++i)
            answer.append(char(uint8_t(crc >> (8 * i))));
    } else if (method == 3) {
        answer = QCryptographicHash::hash(challenge + password_, QCryptographicHash::Md5);
    }
    // Each 0xAA answer byte goes out twice, the doubling Undoubled removes.
    QByteArray wire("\xAA$", 2);
    wire.append(char(method));
    for (char c : answer) {
        if (uint8_t(c) == 0xAA)
            wire.append(c);
        wire.append(c);
    }
    return wire;
}

void EthernetPanel::DropSessionLocked()
{
    // Login stage, partial answer and any requested or scheduled drop are reset too, so the next
    // session starts at stage 0.
    if (session_ >= 0)
        close(session_);
    session_ = -1;
    loginStage_ = 0;
    answer_.clear();
    closeRequested_ = false;
    dropSessionAt_ = -1;
}

void EthernetPanel::SendSession(const QByteArray &bytes)
{
    // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE; the result is ignored.
    if (session_ >= 0 && !bytes.isEmpty())
        (void)!send(session_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
}

void EthernetPanel::HandleUdp(int fd)
{
    char buffer[2048];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length);
    // Only a datagram of exactly the 4 tag bytes counts as a state query.
    if (n != 4 || std::memcmp(buffer, "lpvy", 4) != 0)
        return;
    QByteArray reply;
    {
        std::lock_guard<std::mutex> l(mutex_);
        // The query is counted and its source port kept even while silent, so a test can still
        // send to that port.
        ++stateQueries_;
        lastQueryPort_ = ntohs(from.sin_port);
        if (silent_ || (silentUntil_ >= 0 && NowMs() < silentUntil_))
            return;
        reply = Reply(serial_, method_, permitted_, connected_, version_, replySize_);
    }
    // Always from the panel's own address.
    (void)!sendto(udp_, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<sockaddr *>(&from), length);
}

void EthernetPanel::Accept()
{
    const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return;
    std::lock_guard<std::mutex> l(mutex_);
    // During the reboot silence new connections are closed at once.
    if (silentUntil_ >= 0 && NowMs() < silentUntil_) {
        close(fd);
        return;
    }
    // A new connection replaces any session already open.
    DropSessionLocked();
    session_ = fd;
    ++connections_;
    // A negative greeting method means the greeting names the announced method.
    sessionMethod_ = greetingMethod_ >= 0 ? greetingMethod_ : method_;
    QByteArray greeting;
    if (sessionMethod_ == 0) {
        greeting = QByteArray("#\x06", 2) + afterAcceptance_;
        loginStage_ = 2;
    } else {
        greeting = QByteArray(1, '$') + QByteArray(1, char(sessionMethod_)) + Challenge();
        loginStage_ = 1;
    }
    const int64_t now = NowMs();
    // The method-3 greeting is 18 bytes: 5 go now, the other 13 after 50 ms, sent by Run once due.
    if (split_) {
        pending_.emplace_back(now, greeting.left(5));
        pending_.emplace_back(now + 50, greeting.mid(5));
    } else {
        pending_.emplace_back(now, greeting);
    }
}

void EthernetPanel::HandleSession()
{
    char buffer[4096];
    const ssize_t n = recv(session_, buffer, sizeof buffer, 0);
    std::unique_lock<std::mutex> l(mutex_);
    if (n <= 0) {
        // EAGAIN and EINTR leave the session open; end of stream or any other error drops it.
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            DropSessionLocked();
        return;
    }
    const QByteArray bytes(buffer, int(n));
    if (loginStage_ == 1) {
        answer_ += bytes;
        const QByteArray body = Undoubled(answer_);
        // The answer may arrive in several segments: method 1 is complete at a zero body byte, 2
        // at 4 body bytes, 3 at 16; an unknown method is complete once the 3 header bytes are
        // there.
        const bool complete = (sessionMethod_ == 1 && body.contains('\0')) ||
                              (sessionMethod_ == 2 && body.size() >= 4) || (sessionMethod_ == 3 && body.size() >= 16) ||
                              sessionMethod_ < 1 || sessionMethod_ > 3;
        if (answer_.size() < 3 || !complete)
            return;
        // Every complete answer is kept, accepted or not.
        answers_.append(answer_);
        const QByteArray expected = !expectedWire_.isEmpty() ? expectedWire_ : ExpectedAnswerLocked(sessionMethod_);
        if (!refuseAll_ && answer_ == expected) {
            loginStage_ = 2;
            pending_.emplace_back(NowMs(), QByteArray("\x06#\x06", 3) + afterAcceptance_);
        } else {
            // A refusal is the single byte 0x15; the stage stays 1.
            pending_.emplace_back(NowMs(), QByteArray(1, '\x15'));
        }
        answer_.clear();
        return;
    }
    if (loginStage_ != 2)
        return;
    if (controller.keepRecord.load())
        sessionBytes_.append(bytes);
    // Only a segment that is exactly this 2-byte frame counts as a reboot request.
    if (bytes == QByteArray("\xAA#", 2)) {
        ++rebootRequests_;
        // An unanswered reboot is counted but never passed to the controller.
        if (rebootUnanswered_)
            return;
        // Restarting: the acknowledge goes out, then the panel is gone for
        // a while.
        const int64_t now = NowMs();
        // The drop comes 50 ms later so the acknowledgement leaves first; the silence lasts
        // rebootMs.
        dropSessionAt_ = now + 50;
        silentUntil_ = now + controller.rebootMs;
    }
    // The lock is released before Feed because controller.wire takes mutex_ itself.
    l.unlock();
    controller.Feed(bytes);
}

void EthernetPanel::Run()
{
    while (!stop_.load()) {
        {
            std::lock_guard<std::mutex> l(mutex_);
            // A StopListening request is served at the top of the loop, and its waiter woken.
            if (stopListening_ && listen_ >= 0) {
                close(listen_);
                listen_ = -1;
                listening_ = false;
                listenChanged_.notify_all();
            }
        }
        pollfd fds[5];
        int count = 0;
        fds[count++] = {wake_[0], POLLIN, 0};
        fds[count++] = {udp_, POLLIN, 0};
        if (listen_ >= 0)
            fds[count++] = {listen_, POLLIN, 0};
        if (broadcast_ >= 0)
            fds[count++] = {broadcast_, POLLIN, 0};
        int sessionFd;
        {
            std::lock_guard<std::mutex> l(mutex_);
            // The session descriptor is copied under the lock; the handlers may drop the session.
            sessionFd = session_;
        }
        if (sessionFd >= 0)
            fds[count++] = {sessionFd, POLLIN, 0};
        // The 10 ms timeout lets pieces queued with later due times, such as the second half of a
        // split greeting, go out without a wake-up.
        poll(fds, nfds_t(count), 10);
        if (stop_.load())
            break;
        // Only a wake-up has something to drain: a read per request would
        // cost the panel a system call that a real one does not make.
        char drain[64];
        if (fds[0].revents & POLLIN)
            while (read(wake_[0], drain, sizeof drain) > 0) {
            }
        for (int i = 1; i < count; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (fds[i].fd == udp_ || fds[i].fd == broadcast_)
                HandleUdp(fds[i].fd);
            else if (fds[i].fd == listen_)
                Accept();
            else if (fds[i].fd == sessionFd)
                HandleSession();
        }
        std::lock_guard<std::mutex> l(mutex_);
        const int64_t now = NowMs();
        // Pieces leave in queue order; the first one not yet due holds back all later ones.
        while (!pending_.empty() && pending_.front().first <= now) {
            SendSession(pending_.front().second);
            pending_.pop_front();
        }
        // The drop comes after the sends, so anything already due, such as the reboot
        // acknowledgement, goes out first.
        if (closeRequested_ || (dropSessionAt_ >= 0 && now >= dropSessionAt_))
            DropSessionLocked();
    }
}

} // namespace vylatest
