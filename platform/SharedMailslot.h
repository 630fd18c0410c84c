#pragma once
// Messaging between the loader and the running instances of the main
// program, over Unix datagram sockets in the user's runtime folder.
//
// A single listener binds one socket under its name ("VylaLoader"). A group
// member ("VylaStudio") binds a socket of its own, "<group>.<tid in hex>",
// and enters its thread id into the group's member table, a 256-byte POSIX
// shared-memory object guarded by a flock on "<group>.lock". A send to a
// group goes to every member listed in the table; entries whose socket is
// gone are cleared on the way. Every record is the 536-byte slot_message_t;
// the receiver takes the sender's pid and uid from the kernel
// (SCM_CREDENTIALS) and drops datagrams of another user or another size.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;

enum TSlotMessageType : int32_t {
    sm_busy = 1,
    sm_idle = 2,
    sm_query = 3,
    sm_open_file = 4,
    sm_to_front = 5,
    sm_started = 6,
};

// The value of sm_started: 0 when the main program's window is made, this
// once it is on the screen (the splash may then leave at once).
constexpr uint32_t kStartedWindowShown = 1;

// The record as it travels, little-endian.
struct slot_message_t {
    int32_t type;
    uint32_t sender; // the sending process, as the kernel reports it
    uint32_t target; // 0: every receiver
    uint32_t value;
    char16_t text[260]; // at most 259 units; unit 259 is always 0

    QString Text() const;
};
static_assert(sizeof(slot_message_t) == 536, "slot_message_t keeps its 536-byte layout");

constexpr int kSlotMessageSize = 536;
constexpr int kSlotTextMax = 259;
constexpr int kGroupSlots = 62;
constexpr int kGroupTableSize = 256;
constexpr int kGroupLockWaitMs = 30000;

class TSharedMailslot {
public:
    TSharedMailslot();
    ~TSharedMailslot();
    TSharedMailslot(const TSharedMailslot &) = delete;
    TSharedMailslot &operator=(const TSharedMailslot &) = delete;

    // listen true: a single listener (group false) or a group member under
    // name. listen false: nothing is kept open; sends open their target
    // each time. machine must be "." (only the local machine exists).
    bool Open(bool listen, const QString &name, const QString &machine = QStringLiteral("."),
              bool group = false);
    // False only when the group lock could not be had (nothing is closed).
    bool Close();

    bool IsOpen() const;
    uint32_t GetStartTick() const { return startTick_; }
    // Receivers read as soon as a datagram arrives; kept for callers that
    // announce a send. True while open.
    bool Notify() const { return IsOpen(); }

    // Builds and sends one record to name. A text over 259 UTF-16 units is
    // refused (false), never cut. For a group name the record goes to every
    // member; true when at least one member got it.
    bool SendSlotMessage(int32_t type, uint32_t target, uint32_t value, const QString &text,
                         const QString &name, const QString &machine = QStringLiteral("."));
    // Sends a prepared record (the sender field is set by the kernel).
    bool SendRecord(const slot_message_t &record, const QString &name,
                    const QString &machine = QStringLiteral("."));

    // Reads the next waiting datagram without blocking. message points at
    // the object's buffer (valid until the next read) or is null when the
    // datagram was dropped (wrong size, wrong user) or nothing waits;
    // remaining is 1 when another datagram waits, else 0. False when the
    // object is no open listener or the read failed.
    bool ReadSlotMessage(const slot_message_t *&message, int &remaining);

    // Reads every waiting record as soon as the socket has data (on the
    // thread that owns the object; needs a Qt event loop).
    void SetOnMessage(std::function<void(const slot_message_t &)> handler);

    int SocketDescriptor() const { return fd_; }

    // Test window: the tests look inside through these; the program does not call them.
    bool IsGroupMember() const { return table_ != nullptr; }
    // The table's owner field names this member. The field is kept up for
    // the table's layout only: a send reaches every member itself.
    bool IsGroupOwner() const;
    int OwnSlot() const { return ownSlot_; }
    QString SocketPath() const { return socketPath_; }
    // A copy of the group's member table (empty when it does not exist).
    static QByteArray ReadGroupTable(const QString &group);

    // The socket folder ($XDG_RUNTIME_DIR/vyla, or vyla-<uid> in the
    // temporary folder), created 0700 when missing. Empty with a reason
    // when it is no real folder of this user with mode 0700.
    static QString SocketDirectory(QString *error = nullptr);
    // Without XDG_RUNTIME_DIR the program and Qt share the folder Qt would
    // choose (the temporary folder's "runtime-<user>"): made with mode 0700
    // and put into the environment before Qt looks, so that Qt finds it
    // silently. A folder there that is not this user's private one is left
    // alone. Call first thing in main.
    static void PrepareRuntimeDirectory();
    // "<group>.<tid in lower-case hex>".
    static QString MemberName(const QString &group, uint32_t tid);
    // The shared-memory name of a group's member table.
    static QString GroupTableName(const QString &group);
    // CLOCK_MONOTONIC in milliseconds, low 32 bits.
    static uint32_t MonotonicTick();
    // The calling thread's id.
    static uint32_t CurrentThreadId();
    // Removes a group's member table (test clean-up).
    static void RemoveGroupTable(const QString &group);

    QString LastError() const { return error_; }

private:
    bool OpenSingle(const QString &dir, const QString &name);
    bool OpenGroup(const QString &dir, const QString &name);
    bool BindSocket(const QString &path);
    void CloseSocket();
    bool SendToGroup(const QString &dir, const QString &group, const slot_message_t &record, bool &isGroup);
    void DrainNotifier();

    int fd_ = -1;
    bool listener_ = false;
    QString socketPath_;
    QString group_;
    QString lockPath_;
    uint8_t *table_ = nullptr;
    int ownSlot_ = 0;
    uint32_t ownTid_ = 0;
    uint32_t startTick_ = 0;
    slot_message_t buffer_{};
    QString error_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(const slot_message_t &)> onMessage_;
    QString senderName_;
    int sendFd_ = -1;
    QString sendDir_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
