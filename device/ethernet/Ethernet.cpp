/*
 * Drives a channel's connection to controllers over Ethernet with Qt sockets used on the GUI
 * thread; public calls from other threads are rerun there through RunOnGuiThread. Enumerate sends
 * a four-byte signature to the discovery address and collects the parsed replies into a list.
 * Opening an entry binds a UDP socket for state queries, pings the controller, checks its password
 * and address rules, then connects TCP and feeds received bytes to a login state machine. After
 * login, workers send through a duplicated descriptor, and a reader thread or a waiting caller
 * receives through another while the socket's own read notifier is off. Remembered passwords are
 * reused only for the same serial, method and address.
 */
#include "device/ethernet/Ethernet.h"

#include "device/link/Comm.h"
#include "device/link/LinkTime.h"
#include "foundation/CommandLine.h"
#include "foundation/Dump.h"
#include "foundation/GuiThread.h"
#include "foundation/UserInteraction.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QUdpSocket>

#include <algorithm>
#include <cerrno>
#include <string.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Discovery replies are collected only during this fixed wait; later ones are read and dropped
// because enumerating_ is false by then.
constexpr int kDiscoveryWaitMs = 500;
// Ping waits this long while no session is logged in; once logged in it waits replyWaitMs_, which
// SetReplyTimeout keeps at 1000 ms or more.
constexpr int kIdlePingWaitMs = 500;
// Upper bound for the connect and the whole login together in OpenOnGuiThread.
constexpr int kLoginWaitMs = 1000;
// Cap on discovered entries; replies beyond it are still received, so the socket's queue drains,
// but not stored.
constexpr size_t kMaxEntries = 256;
// Size of each read from the Qt socket and of the stack buffer in ReadWireLocked, where a recv
// returning less than this means the socket was drained.
constexpr qint64 kReadChunk = 2048;

// Turns a Qt socket error into an errno value stored as the channel's system code beside its own
// error code; any error not listed becomes EIO.
int SocketErrno(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return ECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError: return ECONNRESET;
    case QAbstractSocket::HostNotFoundError: return EHOSTUNREACH;
    case QAbstractSocket::SocketAccessError: return EACCES;
    case QAbstractSocket::SocketResourceError: return ENOBUFS;
    case QAbstractSocket::SocketTimeoutError: return ETIMEDOUT;
    case QAbstractSocket::DatagramTooLargeError: return EMSGSIZE;
    case QAbstractSocket::NetworkError: return ENETUNREACH;
    case QAbstractSocket::AddressInUseError: return EADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError: return EADDRNOTAVAIL;
    case QAbstractSocket::UnsupportedSocketOperationError: return EOPNOTSUPP;
    default: return EIO;
    }
}

// The sender of a datagram as an IPv4 number; false for anything else.
bool SenderIPv4(const QNetworkDatagram &datagram, uint32_t &address)
{
    bool ok = false;
    address = datagram.senderAddress().toIPv4Address(&ok);
    return ok;
}

// Zeroes the characters in place before clearing, so a password typed by the user does not stay in
// freed memory; explicit_bzero is not dropped by the optimiser as a plain memset may be.
void WipeText(QString &text)
{
    if (!text.isEmpty())
        explicit_bzero(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

// Waits until done() or ms have passed, letting the GUI thread's events
// (the sockets' among them) run.
template <typename Done>
bool WaitFor(int64_t ms, Done done)
{
    // The deadline is fixed once, so the total wait stays near ms however long each slice takes.
    const int64_t deadline = LinkNowMs() + ms;
    for (;;) {
        if (done())
            return true;
        const int64_t left = deadline - LinkNowMs();
        // After the deadline done() is asked once more, so a condition that became true during the
        // last sleep still counts as success.
        if (left <= 0)
            return done();
        // Slices of at most 10 ms bound how late a completion is noticed; with ms = 500 the loop
        // looks about fifty times.
        LinkWaitMs(std::min<int64_t>(left, 10));
    }
}

} // namespace

// Each signal is connected with the socket itself as context, so its lambda stops firing once that
// socket is destroyed; state_ is made later, per opened device.
TEthernet::TEthernet(TComm &comm, const QHostAddress &discoveryAddress, uint16_t port)
    : comm_(comm), discoveryAddress_(discoveryAddress), port_(port), debug_(IsDebugOn(dbg_eth))
{
    discovery_ = std::make_unique<QUdpSocket>();
    QObject::connect(discovery_.get(), &QUdpSocket::readyRead, discovery_.get(), [this] { OnDiscoveryReply(); });
    session_ = std::make_unique<QTcpSocket>();
    QObject::connect(session_.get(), &QTcpSocket::readyRead, session_.get(), [this] { OnTcpData(); });
    QObject::connect(session_.get(), &QTcpSocket::connected, session_.get(), [this] { OnSessionConnected(); });
    QObject::connect(session_.get(), &QTcpSocket::errorOccurred, session_.get(), [this] { OnSessionError(); });
    QObject::connect(session_.get(), &QTcpSocket::disconnected, session_.get(), [this] { OnSessionClosed(); });
    // Qt announces the closing before it closes its descriptor.
    QObject::connect(session_.get(), &QTcpSocket::stateChanged, session_.get(), [this](QAbstractSocket::SocketState s) {
        // Any state but connected drops the workers' write descriptor and stops the reader thread,
        // so no worker keeps using the session once Qt begins closing it.
        if (s != QAbstractSocket::ConnectedState) {
            CloseDirectWire();
            StopWireReading();
        }
    });
}

// closing_ makes OnSessionError and OnSessionClosed return at once, since abort() can emit them
// while this object is being destroyed; all signals are disconnected before abort for the same
// reason.
TEthernet::~TEthernet()
{
    closing_ = true;
    CloseDirectWire();
    StopWireReading();
    if (session_) {
        session_->disconnect();
        session_->abort();
    }
    if (state_)
        state_->disconnect();
    if (discovery_)
        discovery_->disconnect();
}

void TEthernet::Log(const QString &text) const
{
    // debug_ is read once in the constructor, so changing the debug flag later has no effect here.
    if (debug_)
        DebugLog(text);
}

// ---- discovery -------------------------------------------------------------

bool TEthernet::BindDiscovery()
{
    // The socket binds once; later enumerations reuse the same local port.
    if (discovery_->state() == QAbstractSocket::BoundState)
        return true;
    // Not connected: a connected socket would only hear the broadcast
    // address itself, and the replies come from each controller.
    if (!discovery_->bind(QHostAddress::AnyIPv4, 0)) {
        comm_.SetError(25, SocketErrno(discovery_->error()));
        return false;
    }
    return true;
}

int TEthernet::Enumerate(std::vector<TEthernetDeviceInfo> &list)
{
    // Off the GUI thread the call reruns itself there and waits, so the caller still gets the
    // count.
    if (!IsGuiThread()) {
        int n = -1;
        RunOnGuiThread([&] { n = Enumerate(list); });
        return n;
    }
    // Both lists are rebuilt from scratch, so indexes from an earlier enumeration no longer hold.
    list.clear();
    list_.clear();
    comm_.ClearError();
    if (!BindDiscovery())
        return -1;
    // OnDiscoveryReply stores replies only while this flag is set.
    enumerating_ = true;
    const qint64 sent = discovery_->writeDatagram(kEthernetSignature, 4, discoveryAddress_, port_);
    // A short send counts as failure and ends enumeration without waiting.
    if (sent != 4) {
        enumerating_ = false;
        comm_.SetError(25, SocketErrno(discovery_->error()));
        return -1;
    }
    // Replies may already arrive through readyRead during this wait; the direct call after it
    // drains any datagram still pending.
    LinkWaitMs(kDiscoveryWaitMs);
    OnDiscoveryReply();
    enumerating_ = false;
    // Sorting comes before the lookup below, so openIndex_ refers to the sorted order.
    SortEthernetEntries(list_);

    // The open device keeps its place by serial number, wherever the new
    // list put it.
    if (haveOpen_) {
        int found = -1;
        for (size_t i = 0; i < list_.size(); ++i)
            if (list_[i].serial == open_.serial) {
                found = int(i);
                break;
            }
        // openIndex_ becomes -1 when the open device did not answer this time.
        openIndex_ = found;
    }
    for (const TEthernetEntry &e : list_) {
        TEthernetDeviceInfo info;
        info.name = e.serial;
        std::copy(e.address, e.address + 4, info.address);
        info.usable = e.usable;
        info.refused = e.declined;
        list.push_back(info);
    }
    // An error recorded on the channel during the wait fails the whole enumeration, keeping that
    // error's system code, although the caller's list is already filled.
    if (comm_.ErrorCode() != 0) {
        comm_.SetError(25, comm_.SystemCode());
        return -1;
    }
    // No reply sets an error but returns 0, not -1, so callers can tell silence from a socket
    // failure.
    if (list_.empty()) {
        comm_.SetError(26);
        return 0;
    }
    return int(list_.size());
}

void TEthernet::OnDiscoveryReply()
{
    // Any host may answer a discovery: its reply is only parsed and checked.
    while (discovery_->hasPendingDatagrams()) {
        // Every pending datagram is received, even one that is dropped, so the socket's queue
        // empties.
        const QNetworkDatagram datagram = discovery_->receiveDatagram();
        uint32_t sender = 0;
        // Datagrams outside enumeration, beyond kMaxEntries or from a sender without an IPv4
        // address are discarded.
        if (!enumerating_ || list_.size() >= kMaxEntries || !SenderIPv4(datagram, sender))
            continue;
        std::optional<TEthernetEntry> entry = ParseEthernetReply(datagram.data(), sender);
        if (!entry)
            continue;
        // A remembered password is copied in only when serial, method and address all match an
        // earlier login.
        FillRemembered(*entry);
        list_.push_back(*entry);
    }
}

// ---- state query -----------------------------------------------------------

bool TEthernet::Ping()
{
    // Sends the signature to the open controller over state_ and returns whether OnStateReply saw
    // a valid reply from that address in time; without a state socket or target, or on a short
    // send, it fails at once.
    if (!IsGuiThread()) {
        bool ok = false;
        RunOnGuiThread([&] { ok = Ping(); });
        return ok;
    }
    if (!state_ || !haveStateTarget_)
        return false;
    querying_ = true;
    // Cleared before sending, so only a reply to this query ends the wait.
    stateReplied_ = false;
    const qint64 sent = state_->writeDatagram(kEthernetSignature, 4, QHostAddress(stateTarget_), port_);
    if (sent != 4) {
        querying_ = false;
        return false;
    }
    // The wait runs GUI events, so OnStateReply can set stateReplied_ during it.
    const bool replied = WaitFor(IsLoggedIn() ? replyWaitMs_ : kIdlePingWaitMs, [this] { return stateReplied_; });
    querying_ = false;
    return replied;
}

void TEthernet::OnStateReply()
{
    while (state_ && state_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = state_->receiveDatagram();
        uint32_t sender = 0;
        // Only the controller asked may answer.
        if (!haveStateTarget_ || !SenderIPv4(datagram, sender) || sender != stateTarget_)
            continue;
        std::optional<TEthernetEntry> entry = ParseEthernetReply(datagram.data(), sender);
        if (!entry)
            continue;
        // Any valid reply from the target counts as answered, even when no device is open.
        stateReplied_ = true;
        if (!haveOpen_)
            continue;
        // Another serial number is another controller at this address: the
        // password belonged to the one before.
        if (entry->serial != open_.serial)
            open_.WipePassword();
        // The open entry takes the controller's current serial, method and address rules; a held
        // password is kept, and one is looked up among remembered ones only when none is held.
        open_.serial = entry->serial;
        open_.method = entry->method;
        std::copy(entry->permitted, entry->permitted + 4, open_.permitted);
        std::copy(entry->connected, entry->connected + 4, open_.connected);
        open_.declined = false;
        open_.usable = true;
        if (!open_.HasPassword())
            FillRemembered(open_);
        // Copies the changes into the matching entries of list_ and the channel's marks.
        PublishOpenEntry();
    }
}

void TEthernet::SetReplyTimeout(int ms)
{
    // Values below 1000 ms are raised: 300 gives 1000, while 2500 stays 2500.
    replyWaitMs_ = std::max(ms, 1000);
}

void TEthernet::ReportConnectionLost()
{
    // No reply to the state query is a time-out unless the session itself
    // failed with a reason.
    const int systemCode = sessionErrno_ != 0 ? sessionErrno_ : ETIMEDOUT;
    // The error is always recorded; only the first loss after each login goes to ReportLinkLost,
    // and later ones are stored as asynchronous errors that the next write returns.
    comm_.SetError(33, systemCode);
    if (reportNextLoss_) {
        reportNextLoss_ = false;
        comm_.ReportLinkLost(33, systemCode);
    } else {
        comm_.SetAsyncError(33, systemCode);
    }
}

// ---- opening -----------------------------------------------------------------

bool TEthernet::Open(int index, bool &asked)
{
    // asked tells the caller whether the question about taking over another computer's connection
    // was shown during this call.
    asked = false;
    if (!IsGuiThread()) {
        bool ok = false;
        RunOnGuiThread([&] { ok = OpenOnGuiThread(index, asked); });
        return ok;
    }
    return OpenOnGuiThread(index, asked);
}

bool TEthernet::AskForPassword()
{
    // Fails without a user-interaction object, when the dialog is not confirmed or when
    // SetPassword rejects the text; the typed text is wiped in every case.
    IUserInteraction *ui = GetUserInteraction();
    QString text;
    bool ok = ui && ui->AskPassword(open_.SerialText(), text);
    if (ok)
        ok = open_.SetPassword(text);
    WipeText(text);
    return ok;
}

// Compares the IPv4 address with every address of this computer's interfaces; addresses without an
// IPv4 form never match.
bool TEthernet::IsOwnAddress(const uint8_t address[4]) const
{
    const uint32_t wanted = AddressValue(address);
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    for (const QHostAddress &a : own) {
        bool ok = false;
        const uint32_t v = a.toIPv4Address(&ok);
        if (ok && v == wanted)
            return true;
    }
    return false;
}

// Steps run in order: select the entry, make a state socket, ping, ensure a password, check the
// permitted and connected addresses, then connect and log in; each failure sets an error and,
// where it concerns the device, marks its list entry.
bool TEthernet::OpenOnGuiThread(int index, bool &asked)
{
    comm_.ClearError();
    // Clears an asynchronous error left by an earlier session, so it cannot fail the first write
    // of this one.
    comm_.SetAsyncError(0);
    if (index < 0 || size_t(index) >= list_.size())
        return comm_.SetError(27);

    openIndex_ = index;
    // open_ is a copy; its changes reach list_ only through PublishOpenEntry.
    open_ = list_[size_t(index)];
    haveOpen_ = true;

    // A fresh state socket for this controller. It stays unconnected so a
    // reply from another source port is still heard; the sender's address
    // is checked instead.
    if (state_)
        state_->disconnect();
    state_ = std::make_unique<QUdpSocket>();
    QObject::connect(state_.get(), &QUdpSocket::readyRead, state_.get(), [this] { OnStateReply(); });
    if (!state_->bind(QHostAddress::AnyIPv4, 0)) {
        haveStateTarget_ = false;
        return comm_.SetError(35, SocketErrno(state_->error()));
    }
    stateTarget_ = AddressValue(open_.address);
    haveStateTarget_ = true;

    if (!Ping())
        return comm_.SetError(35);
    // Events run during Ping's wait, and a session close handled there can clear haveOpen_ through
    // Close.
    if (!haveOpen_)
        return comm_.SetError(35);

    // A method other than 0 needs a password; one already held or remembered skips the dialog.
    if (open_.method != 0 && !open_.HasPassword()) {
        if (!AskForPassword()) {
            open_.usable = false;
            PublishOpenEntry();
            return comm_.SetError(31);
        }
    }
    // A permitted address that IsZeroAddress does not report as zero and that is not one of this
    // computer's means the controller accepts only another host, so the entry becomes unusable.
    if (!IsZeroAddress(open_.permitted) && !IsOwnAddress(open_.permitted)) {
        open_.usable = false;
        PublishOpenEntry();
        return comm_.SetError(34, 0, DottedAddress(open_.permitted));
    }
    // Another host holds the connection: the default button is No, and any answer but Yes marks
    // the entry declined and returns false without setting an error.
    if (!IsZeroAddress(open_.connected) && !IsOwnAddress(open_.connected)) {
        asked = true;
        const int answer = ShowMsgBox(
            QStringLiteral("Device is connected to a different computer\fThe Vyla is connected to a different "
                           "computer with IP number <b>%1</b> currently.\n\nDo you want to terminate this "
                           "connection and to connect to the device now?")
                .arg(DottedAddress(open_.connected)),
            MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2);
        open_.declined = answer != IDYES;
        PublishOpenEntry();
        if (open_.declined)
            return false;
    }

    // A session already connecting or connected is not restarted; the wait below covers it as
    // well.
    if (session_->state() == QAbstractSocket::UnconnectedState) {
        // A state reply from another serial wipes the password, so it is checked again right
        // before connecting.
        if (open_.method != 0 && !open_.HasPassword() && !AskForPassword()) {
            open_.usable = false;
            PublishOpenEntry();
            return comm_.SetError(31);
        }
        connectFailed_ = false;
        loginFailed_ = false;
        sessionErrno_ = 0;
        // The login starts before connectToHost, so the controller's first bytes meet a login
        // already waiting for its greeting.
        login_.Start(open_.method);
        session_->connectToHost(QHostAddress(AddressValue(open_.address)), port_);
    }

    // Nothing can succeed after a failed connect or a refused login, so
    // either ends the wait at once.
    WaitFor(kLoginWaitMs, [this] { return IsLoggedIn() || connectFailed_ || loginFailed_; });
    // A refused login or unexpected method already set its error and aborted the session in
    // HandleLoginStep, so only a connect failure or a plain time-out is handled here.
    if (IsLoggedIn())
        return true;
    if (connectFailed_) {
        const int systemCode = sessionErrno_;
        AbortSession();
        return comm_.SetError(35, systemCode);
    }
    if (!loginFailed_) {
        AbortSession();
        // A time-out sets a general error only when nothing more specific was recorded while
        // waiting.
        if (comm_.ErrorCode() == 0)
            comm_.SetError(35);
    }
    return false;
}

// ---- the session ---------------------------------------------------------------

bool TEthernet::IsLoggedIn() const
{
    // The login state alone stays logged in until Reset, so the TCP state must agree as well.
    return session_ && session_->state() == QAbstractSocket::ConnectedState &&
           login_.CurrentState() == TEthernetLogin::ls_logged_in;
}

void TEthernet::AbortSession()
{
    // The direct wire and the reader thread stop before abort, so neither uses the connection
    // while it is torn down.
    CloseDirectWire();
    StopWireReading();
    if (session_->state() != QAbstractSocket::UnconnectedState)
        session_->abort();
    login_.Reset();
}

void TEthernet::OnSessionConnected()
{
    // Requests are small and each waits for its reply: no coalescing.
    session_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    Log(QStringLiteral("Eth: connected to %1").arg(session_->peerAddress().toString()));
}

void TEthernet::OnSessionError()
{
    if (closing_)
        return;
    const QAbstractSocket::SocketError error = session_->error();
    // A controller that ends the session is no failure with a reason.
    if (error != QAbstractSocket::RemoteHostClosedError)
        sessionErrno_ = SocketErrno(error);
    // An error while not connected and still awaiting the greeting means the connect itself
    // failed, which ends OpenOnGuiThread's wait at once.
    if (session_->state() != QAbstractSocket::ConnectedState && login_.CurrentState() == TEthernetLogin::ls_greeting)
        connectFailed_ = true;
}

void TEthernet::OnSessionClosed()
{
    if (closing_)
        return;
    login_.Reset();
    // closingFromSession_ stops re-entry: comm_.Close() can lead back into Close(), which then
    // only resets the login instead of aborting again.
    if (closingFromSession_)
        return;
    // Also our own abort after a refused login ends here: the channel
    // closes, but its error record keeps the reason.
    closingFromSession_ = true;
    // When this transport is the channel's active port the whole channel closes; otherwise only
    // this transport's open device is dropped.
    if (comm_.PortKind() == pk_ethernet)
        comm_.Close();
    else
        Close();
    closingFromSession_ = false;
}

void TEthernet::OnTcpData()
{
    while (session_->bytesAvailable() > 0) {
        QByteArray chunk = session_->read(kReadChunk);
        if (chunk.isEmpty())
            return;
        // Bytes are read and dropped while no login runs or no device is open, so the socket never
        // backs up.
        if (login_.CurrentState() == TEthernetLogin::ls_none || !haveOpen_)
            continue;
        if (login_.CurrentState() == TEthernetLogin::ls_logged_in) {
            AppendData(chunk);
            continue;
        }
        // Feed consumes what the current login step needs and returns the remainder in step.rest;
        // the loop ends when a step yields no event or the login leaves greeting and answer.
        while (!chunk.isEmpty() && haveOpen_ &&
               (login_.CurrentState() == TEthernetLogin::ls_greeting ||
                login_.CurrentState() == TEthernetLogin::ls_answer)) {
            // The password is passed only in the greeting state, and its copy is wiped right after
            // Feed.
            QByteArray password = login_.CurrentState() == TEthernetLogin::ls_greeting ? open_.Password() : QByteArray();
            TEthernetLogin::Step step = login_.Feed(chunk, password);
            WipeBytes(password);
            chunk = step.rest;
            // done is taken before HandleLoginStep, which may abort the session and reset the
            // login.
            const bool done = step.event == TEthernetLogin::Event::None;
            HandleLoginStep(step);
            if (done)
                break;
        }
        // Data right after the acceptance is the session's first data.
        if (!chunk.isEmpty() && haveOpen_ && login_.CurrentState() == TEthernetLogin::ls_logged_in)
            AppendData(chunk);
    }
}

void TEthernet::HandleLoginStep(TEthernetLogin::Step &step)
{
    if (!step.received.isEmpty())
        Log(QStringLiteral("Eth-RX: ") + TEthernetLogin::HexText(step.received));
    switch (step.event) {
    case TEthernetLogin::Event::None:
        break;
    case TEthernetLogin::Event::AnswerSent:
        // The masked text keeps the answer out of the debug log.
        Log(QStringLiteral("Eth-TX: ") + TEthernetLogin::MaskedAnswerText(step.send));
        session_->write(step.send);
        session_->flush();
        break;
    case TEthernetLogin::Event::LoggedIn:
        open_.usable = true;
        open_.declined = false;
        PublishOpenEntry();
        // Only a password that led to a login is remembered.
        Remember();
        // Every login arms the loss report again.
        reportNextLoss_ = true;
        OpenDirectWire();
        // After the socket's own reading has ended: what it read is queued
        // first.
        QMetaObject::invokeMethod(session_.get(), [this] { HandOverReading(); }, Qt::QueuedConnection);
        break;
    case TEthernetLogin::Event::Refused:
        // A refused password is wiped and every remembered one for this serial is forgotten, so it
        // is not offered again.
        open_.WipePassword();
        open_.usable = false;
        PublishOpenEntry();
        Forget(open_.serial);
        loginFailed_ = true;
        comm_.SetError(32);
        AbortSession();
        break;
    case TEthernetLogin::Event::UnexpectedMethod:
        // The greeting asks for another method than announced: nothing
        // is sent, the password stays for the real controller.
        open_.usable = false;
        PublishOpenEntry();
        loginFailed_ = true;
        comm_.SetError(36);
        AbortSession();
        break;
    }
}

void TEthernet::AppendData(const QByteArray &bytes)
{
    AppendData(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

// Passes bytes to the channel and, with debugging on, logs a hex dump such as "0A FF " for 0x0A,
// 0xFF; the reader thread and waiting callers call it with readMutex_ held.
void TEthernet::AppendData(const uint8_t *data, size_t n)
{
    comm_.AppendBytes(data, n);
    if (debug_) {
        Log(QStringLiteral("Got %1 bytes").arg(n));
        QString line;
        for (size_t i = 0; i < n; ++i)
            line += QStringLiteral("%1 ").arg(data[i], 2, 16, QLatin1Char('0')).toUpper();
        Log(line);
        Log(QStringLiteral("------------"));
    }
}

bool TEthernet::Close()
{
    if (!IsGuiThread()) {
        bool ok = false;
        RunOnGuiThread([&] { ok = Close(); });
        return ok;
    }
    // The open entry is dropped before anything else, so handlers run during the abort see no open
    // device.
    haveOpen_ = false;
    openIndex_ = -1;
    open_ = TEthernetEntry();
    // From OnSessionClosed the socket has already closed, so only the login resets.
    if (closingFromSession_) {
        login_.Reset();
        return true;
    }
    const bool connected = session_->state() == QAbstractSocket::ConnectedState;
    // closing_ silences OnSessionError and OnSessionClosed while this abort runs.
    closing_ = true;
    AbortSession();
    closing_ = false;
    // Closing a session that was not connected still tidies up but reports an error.
    if (!connected)
        return comm_.SetError(30);
    return true;
}

bool TEthernet::Write(const uint8_t *data, int n)
{
    if (!IsGuiThread()) {
        bool ok = false;
        // A worker first tries the duplicated descriptor with no round trip; only when it is
        // absent or closing does the write go through the GUI thread.
        if (WriteDirect(data, n, ok))
            return ok;
        RunOnGuiThread([&] { ok = WriteOnGuiThread(data, n); });
        return ok;
    }
    return WriteOnGuiThread(data, n);
}

bool TEthernet::WriteOnGuiThread(const uint8_t *data, int n)
{
    comm_.ClearError();
    if (!IsLoggedIn())
        return comm_.SetError(30);
    const TCommErrorRecord pending = comm_.AsyncErrorRecord();
    // A stored asynchronous error, such as a lost link, fails every write until OpenOnGuiThread
    // clears it.
    if (pending.code != 0 || pending.systemCode != 0)
        return comm_.SetErrorRecord(pending);
    if (n > 0) {
        const qint64 written = session_->write(reinterpret_cast<const char *>(data), n);
        session_->flush();
        // Bytes left in the socket's buffer go out when the socket can take
        // them: a worker's next request must queue behind them.
        if (session_->bytesToWrite() > 0)
            CloseDirectWire();
        // A partial write is reported with the socket's error as system code.
        if (written != n)
            return comm_.SetError(14, SocketErrno(session_->error()));
    }
    return true;
}

// ---- the workers' direct wire ------------------------------------------------

void TEthernet::OpenDirectWire()
{
    // Any earlier duplicate is closed first; with bytes still in Qt's buffer no wire opens, since
    // a direct send would overtake them.
    CloseDirectWire();
    if (session_->bytesToWrite() > 0)
        return;
    const qintptr fd = session_->socketDescriptor();
    if (fd < 0)
        return;
    // F_DUPFD_CLOEXEC gives a second descriptor for the same socket that is closed on exec; when
    // it fails, workers simply stay on the GUI path.
    const int copy = fcntl(int(fd), F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return;
    std::lock_guard<std::mutex> lock(wireMutex_);
    wireFd_ = copy;
    wireClosing_ = false;
}

void TEthernet::CloseDirectWire()
{
    // A worker waiting for room in the socket gives up at its next look.
    wireClosing_ = true;
    std::lock_guard<std::mutex> lock(wireMutex_);
    if (wireFd_ >= 0) {
        close(wireFd_);
        wireFd_ = -1;
    }
}

bool TEthernet::WriteDirect(const uint8_t *data, int n, bool &ok)
{
    // The lock is held for the whole send, so requests from several workers never interleave and
    // CloseDirectWire waits for a send in progress.
    std::unique_lock<std::mutex> lock(wireMutex_);
    if (wireFd_ < 0 || wireClosing_.load())
        return false;
    comm_.ClearError();
    const TCommErrorRecord pending = comm_.AsyncErrorRecord();
    if (pending.code != 0 || pending.systemCode != 0) {
        ok = comm_.SetErrorRecord(pending);
        return true;
    }
    int done = 0;
    while (done < n) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; EPIPE is then reported as
        // ECONNRESET.
        const ssize_t sent = send(wireFd_, data + done, size_t(n - done), MSG_NOSIGNAL);
        if (sent > 0) {
            done += int(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The socket is full: the rest goes into the socket's buffer on
            // the GUI thread, as every write did before, and so do the
            // requests after it until the next login.
            close(wireFd_);
            wireFd_ = -1;
            // The lock is released before handing over, since CloseDirectWire on the GUI thread
            // takes the same lock; with n = 100 and 60 sent, the last 40 bytes go through
            // WriteOnGuiThread.
            lock.unlock();
            const uint8_t *rest = data + done;
            const int left = n - done;
            RunOnGuiThread([&] { ok = WriteOnGuiThread(rest, left); });
            return true;
        }
        // A reset or closed connection: the GUI thread hears of it from the
        // socket and closes the channel.
        const int code = sent < 0 ? errno : EIO;
        ok = comm_.SetError(14, code == EPIPE ? ECONNRESET : code);
        return true;
    }
    ok = true;
    return true;
}

// ---- reading the logged-in session off the GUI thread ----------------------------

bool TEthernet::SetSocketReading(bool on)
{
    // The socket's read notifier belongs to its engine; it is the only one
    // watching the session's descriptor for reading.
    int found = 0;
    // Success needs exactly one notifier for the session's descriptor; none or several make
    // HandOverReading give up.
    const qintptr fd = session_->socketDescriptor();
    for (QSocketNotifier *n : session_->findChildren<QSocketNotifier *>()) {
        if (n->type() == QSocketNotifier::Read && fd >= 0 && n->socket() == fd) {
            n->setEnabled(on);
            ++found;
        }
    }
    return found == 1;
}

void TEthernet::HandOverReading()
{
    // Queued once per login; it does nothing when a reader already runs or the session is no
    // longer logged in.
    if (wireReading_.load() || wireReader_.joinable() || !IsLoggedIn())
        return;
    const qintptr fd = session_->socketDescriptor();
    if (fd < 0)
        return;
    const int readFd = fcntl(int(fd), F_DUPFD_CLOEXEC, 0);
    if (readFd < 0)
        return;
    // An eventfd lets StopWireReading wake the reader thread and any caller blocked in poll.
    const int stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without a notifier of its own to stop, the socket keeps reading.
    if (stopFd < 0 || !SetSocketReading(false)) {
        close(readFd);
        if (stopFd >= 0)
            close(stopFd);
        return;
    }
    // What the socket read before it stopped goes first.
    OnTcpData();
    {
        // The descriptors are published under readMutex_ because callers and the reader thread use
        // them under it.
        std::lock_guard<std::mutex> lock(readMutex_);
        readFd_ = readFd;
        stopFd_ = stopFd;
        wireEnded_ = false;
    }
    wireReading_ = true;
    wireReader_ = std::thread([this] { RunWireReader(); });
}

void TEthernet::StopWireReading()
{
    // Clearing the flag and signalling the eventfd wake every poller; the descriptors close only
    // after the join, and under readMutex_, so no poll sees them closed.
    wireReading_ = false;
    if (stopFd_ >= 0) {
        const uint64_t one = 1;
        (void)!write(stopFd_, &one, sizeof one);
    }
    if (wireReader_.joinable())
        wireReader_.join();
    std::lock_guard<std::mutex> lock(readMutex_);
    for (int *fd : {&readFd_, &stopFd_}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    wireEnded_ = false;
}

// Needs readMutex_ held; reads without blocking until drained and returns whether anything came,
// or true when the session ended.
bool TEthernet::ReadWireLocked()
{
    uint8_t buffer[kReadChunk];
    bool read = false;
    for (;;) {
        const ssize_t n = recv(readFd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            AppendData(buffer, size_t(n));
            read = true;
            // A short read took all there was.
            if (size_t(n) < sizeof buffer)
                return true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return read;
        // The session ended or failed: the socket reads again, hears of it
        // itself and closes the channel as it always did.
        wireEnded_ = true;
        QMetaObject::invokeMethod(session_.get(), [this] { SetSocketReading(true); }, Qt::QueuedConnection);
        return true;
    }
}

// Lets a caller waiting for a reply read the session itself for up to ms; false means direct
// reading is off or stopping and the caller must wait another way, true follows a read or a
// time-out.
bool TEthernet::ReceiveOnCaller(int ms)
{
    if (!wireReading_.load())
        return false;
    // The count rises before the lock is taken, so the reader thread stands aside instead of
    // competing for it.
    ++callersWaiting_;
    // Leave lowers the count again on every return path.
    struct Leave {
        std::atomic<int> &count;
        ~Leave() { --count; }
    } leave{callersWaiting_};
    std::lock_guard<std::mutex> lock(readMutex_);
    if (readFd_ < 0 || wireEnded_ || !wireReading_.load())
        return false;
    pollfd fds[2] = {{readFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    // A negative ms is clamped to 0, so poll returns at once.
    const int r = poll(fds, 2, std::max(ms, 0));
    if (r < 0)
        return errno == EINTR;
    // A signalled stop wins even when data is ready as well.
    if (fds[1].revents != 0)
        return false;
    if (fds[0].revents != 0)
        ReadWireLocked();
    return true;
}

void TEthernet::RunWireReader()
{
    // Bytes nobody waits for (a message of the panel, a reply after its
    // request gave up) and the session's end. While requests read their own
    // replies, it looks only now and then instead of waking with each one.
    constexpr int kStandAsideMs = 20;
    bool standAside = false;
    for (;;) {
        bool ended;
        {
            std::lock_guard<std::mutex> lock(readMutex_);
            ended = wireEnded_;
        }
        // poll ignores a descriptor of -1, so once ended or standing aside only the stop signal is
        // watched, the latter for 20 ms at a time.
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {ended || standAside ? -1 : readFd_, POLLIN, 0}};
        if (poll(fds, 2, standAside ? kStandAsideMs : -1) < 0 && errno != EINTR)
            return;
        if (fds[0].revents != 0 || !wireReading_.load())
            return;
        standAside = false;
        if (fds[1].revents == 0)
            continue;
        // A caller is waiting and will read the reply itself; this thread looks again after 20 ms.
        if (callersWaiting_.load() > 0) {
            standAside = true;
            continue;
        }
        std::lock_guard<std::mutex> lock(readMutex_);
        if (!wireReading_.load())
            return;
        // Nothing left: a waiting request took it.
        if (!wireEnded_ && !ReadWireLocked())
            standAside = true;
    }
}

// ---- entries and remembered passwords --------------------------------------------

std::optional<TEthernetEntry> TEthernet::GetEntry(int index) const
{
    if (index < 0 || size_t(index) >= list_.size())
        return std::nullopt;
    return list_[size_t(index)];
}

std::optional<TEthernetEntry> TEthernet::CurrentEntry() const
{
    if (!haveOpen_)
        return std::nullopt;
    return open_;
}

bool TEthernet::IsEntryUsable(int index) const
{
    auto entry = GetEntry(index);
    return entry && entry->usable;
}

int TEthernet::RememberedCount(const QByteArray &serial) const
{
    // Several remembered entries can share a serial when method or address differ; only those
    // holding a password count.
    return int(std::count_if(remembered_.begin(), remembered_.end(),
                             [&](const TEthernetEntry &e) { return e.serial == serial && e.HasPassword(); }));
}

void TEthernet::PublishOpenEntry()
{
    if (!haveOpen_)
        return;
    // Every list entry with the open serial is updated, not only openIndex_, and the channel's
    // marks are set for each; the password is copied too, so a later Open starts with it.
    for (size_t i = 0; i < list_.size(); ++i) {
        TEthernetEntry &e = list_[i];
        if (e.serial != open_.serial)
            continue;
        e.usable = open_.usable;
        e.declined = open_.declined;
        std::copy(open_.password, open_.password + sizeof open_.password, e.password);
        comm_.SetEthernetDeviceMarks(int(i), e.usable, e.declined);
    }
}

void TEthernet::Remember()
{
    if (!open_.HasPassword())
        return;
    // Keyed by serial, method and address: a match takes the new password, and otherwise the whole
    // entry is appended.
    for (TEthernetEntry &r : remembered_) {
        if (r.serial == open_.serial && r.method == open_.method && AddressValue(r.address) == AddressValue(open_.address)) {
            std::copy(open_.password, open_.password + sizeof open_.password, r.password);
            return;
        }
    }
    remembered_.push_back(open_);
}

void TEthernet::Forget(const QByteArray &serial)
{
    // Every remembered entry with this serial goes, whatever its method or address.
    remembered_.erase(std::remove_if(remembered_.begin(), remembered_.end(),
                                     [&](const TEthernetEntry &e) { return e.serial == serial; }),
                      remembered_.end());
}

void TEthernet::FillRemembered(TEthernetEntry &entry) const
{
    // The serial number alone is only a claim: the password goes to the
    // host that logged in with it before, by the same method.
    for (const TEthernetEntry &r : remembered_) {
        // The first match wins; with no match the entry keeps the password it had.
        if (r.serial == entry.serial && r.method == entry.method && AddressValue(r.address) == AddressValue(entry.address)) {
            std::copy(r.password, r.password + sizeof r.password, entry.password);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------

EthernetBackendFactory InstallEthernetTransport()
{
    // The factory builds a TEthernet for each channel that asks for one.
    return SetEthernetBackendFactory([](TComm &channel) { return std::make_unique<TEthernet>(channel); });
}

void InstallEthernetTransportIfNone()
{
    EthernetBackendFactory previous = InstallEthernetTransport();
    // If the set call returned a non-empty factory, that one is installed again, so this transport
    // takes effect only when none was set.
    if (previous)
        SetEthernetBackendFactory(std::move(previous));
}
