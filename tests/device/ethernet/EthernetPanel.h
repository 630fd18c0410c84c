#pragma once
// A scripted Ethernet controller for tests: the scripted controller of the
// device tests behind real UDP and TCP sockets on a loopback address. It
// answers "lpvy" with its state, greets a TCP session, checks the login
// answer against the bytes it expects, and then feeds the session's bytes
// to the scripted controller, whose replies go back down the session. Its
// sockets run on a thread of its own, in a loop that ends with the panel.
#include "tests/device/ScriptedController.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace vylatest {

class EthernetPanel {
public:
    // address: the panel's own loopback address ("127.0.0.1", "127.0.0.2"...).
    // port 0: an ephemeral port (the same number for UDP and TCP).
    // hearBroadcast: also listen on 0.0.0.0:port for discovery broadcasts
    // (only inside a private network namespace).
    explicit EthernetPanel(const char *address = "127.0.0.1", uint16_t port = 0, bool hearBroadcast = false);
    ~EthernetPanel();
    EthernetPanel(const EthernetPanel &) = delete;
    EthernetPanel &operator=(const EthernetPanel &) = delete;

    bool ok() const { return ok_; }
    uint16_t Port() const { return port_; }

    // ---- the state reply (read when a query arrives)
    void SetSerial(const QByteArray &serial);
    void SetMethod(uint8_t method);             // announced and used in the greeting
    void SetGreetingMethod(int method);         // -1: the announced one
    void SetAddresses(uint32_t permitted, uint32_t connected); // host order
    void SetVersion(uint8_t version);
    void SetReplySize(int size);                // 54 (default) or 46
    void SetSilent(bool silent);                // no UDP replies at all
    // ---- the login
    void SetPassword(const QByteArray &password);  // expected answer built from it
    void SetExpectedAnswer(const QByteArray &wire); // golden wire bytes instead
    void SetRefuseAll(bool refuse);
    void SetSplitGreeting(bool split);          // 5 bytes, then 13 after 50 ms
    void SetAfterAcceptance(const QByteArray &bytes); // sent in the same segment as 06 23 06
    // ---- the restart request "#": swallowed, never answered (the session stays)
    void SetRebootUnanswered(bool unanswered);
    int RebootRequests() const;
    // ---- the controller ends the session now
    void CloseSession();
    // No more TCP connections: connects are refused from now on.
    void StopListening();

    // What happened.
    int Connections() const;
    int StateQueries() const; // every "lpvy" heard, answered or not
    bool LoggedIn() const;
    QList<QByteArray> LoginAnswers() const;   // raw bytes after the greeting, one per login
    QByteArray SessionBytes() const;          // everything after the login, raw (see keepRecord)
    // The host's address and port of the last query (its state socket).
    uint16_t LastQueryPort() const;

    // Sends a datagram from another local address to a port on 127.0.0.1.
    static bool SendDatagramFrom(const char *fromAddress, uint16_t toPort, const QByteArray &bytes);
    // A well-formed reply.
    static QByteArray Reply(const QByteArray &serial, uint8_t method, uint32_t permitted = 0,
                            uint32_t connected = 0, uint8_t version = 2, int size = 54);
    static QByteArray Challenge();

private:
    void Run();
    void HandleUdp(int fd);
    void Accept();
    void HandleSession();
    void SendSession(const QByteArray &bytes);
    QByteArray ExpectedAnswerLocked(int method) const;
    void DropSessionLocked();

    bool ok_ = false;
    uint16_t port_ = 0;
    uint32_t address_ = 0;
    int udp_ = -1;
    int broadcast_ = -1;
    int listen_ = -1;
    int session_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread thread_;

    mutable std::mutex mutex_;
    QByteArray serial_ = "A-0001";
    uint8_t method_ = 0;
    int greetingMethod_ = -1;
    uint32_t permitted_ = 0;
    uint32_t connected_ = 0;
    uint8_t version_ = 2;
    int replySize_ = 54;
    bool silent_ = false;
    QByteArray password_;
    QByteArray expectedWire_;
    bool refuseAll_ = false;
    bool split_ = false;
    QByteArray afterAcceptance_;
    bool rebootUnanswered_ = false;
    int rebootRequests_ = 0;
    bool closeRequested_ = false;
    bool stopListening_ = false;
    bool listening_ = true;
    std::condition_variable listenChanged_;

    int connections_ = 0;
    int stateQueries_ = 0;
    uint16_t lastQueryPort_ = 0;
    int loginStage_ = 0; // 0 none, 1 greeted, 2 logged in
    int sessionMethod_ = 0;
    QByteArray answer_;
    QList<QByteArray> answers_;
    // As received: one growing array would be copied again and again.
    QList<QByteArray> sessionBytes_;
    std::deque<std::pair<int64_t, QByteArray>> pending_; // due (ms), bytes
    int64_t silentUntil_ = -1; // restarting after '#'
    int64_t dropSessionAt_ = -1;
    bool closed_ = false; // the panel is going: replies are dropped

public:
    // Declared last, so it stops before anything its replies reach.
    ScriptedController controller;
};

} // namespace vylatest
