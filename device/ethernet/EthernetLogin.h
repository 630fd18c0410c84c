#pragma once
// The controller's TCP login, as a byte exchange without a socket: the
// transport feeds what the session socket delivers and sends what comes
// back. The controller speaks first:
//   '#' 06                      no password: logged in
//   '$' method challenge[16]    answer 0xAA '$' method and the method's answer
//   06 '#' 06                   the answer was accepted
//   15 ...                      the answer was refused
// TCP may cut a greeting or a verdict anywhere, so bytes are collected
// until the step is complete.
#include <QByteArray>

#include <cstdint>

class TEthernetLogin {
public:
    enum State : int {
        ls_none = 0,
        ls_greeting = 1,
        ls_answer = 2,
        ls_logged_in = 3,
    };
    enum class Event {
        None,             // more bytes are needed (or they were ignored)
        AnswerSent,       // `send` holds the answer to the greeting
        LoggedIn,         // `rest` holds the bytes that followed the verdict
        Refused,          // the controller refused the answer
        UnexpectedMethod, // a greeting with a method other than announced: nothing is sent
    };
    struct Step {
        Event event = Event::None;
        QByteArray send;     // wire bytes (header as is, 0xAA of the answer doubled)
        QByteArray received; // the complete greeting or verdict, for the log
        QByteArray rest;     // bytes not taken by this step
        int method = 0;      // the greeting's method
        ~Step();
    };

    // A new login: waits for the greeting of a controller that announced
    // `announcedMethod` in its state reply.
    void Start(uint32_t announcedMethod);
    void Reset();
    State CurrentState() const { return state_; }

    // Takes bytes received in the greeting or answer state; at most one
    // step completes per call, the bytes after it come back in `rest`.
    Step Feed(const QByteArray &bytes, const QByteArray &password);

    // The answer of a method over a 16-byte challenge, without its header
    // and without doubling.
    static QByteArray Answer(int method, const uint8_t challenge[16], const QByteArray &password);
    // 0xAA '$' method, then the answer with every 0xAA doubled.
    static QByteArray WireAnswer(int method, const uint8_t challenge[16], const QByteArray &password);
    // The answer for the debug log: its 3-byte header as hex, every later
    // byte as "**".
    static QString MaskedAnswerText(const QByteArray &wire);
    static QString HexText(const QByteArray &bytes);

    static constexpr int kBufferSize = 18;

private:
    State state_ = ls_none;
    uint32_t announced_ = 0;
    uint8_t buffer_[kBufferSize] = {};
    int filled_ = 0;
};

// Overwrites a byte array's contents that held secret bytes.
void WipeBytes(QByteArray &bytes);
