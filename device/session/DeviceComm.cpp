/*
 * Connects the program to a panel over a serial port, USB or Ethernet, and keeps the state of that
 * link's session for the GUI. TDeviceComm holds the TComm channel, the TCommands request layer
 * built over it, two settings stores and its timers. Timer handlers and comm events are wrapped so
 * that no exception reaches the event loop, and anything raised off the GUI thread is posted there
 * behind the alive_ token. Serial opening goes through PickComPort; USB and Ethernet opening goes
 * through enumeration and a selected list entry. A link loss closes the channels, resets the
 * session, arms re-enumeration and shows its message after a delay unless the port comes back
 * first. Background jobs run one at a time on a TSessionWorker, and busy_, jobRunning_ and the
 * transfer progress decide when resync, auto-close and program exit may act.
 */
#include "device/session/DeviceComm.h"
#include "device/session/FlashJobs.h"

#include "device/ethernet/Ethernet.h"
#include "device/link/LinkHooks.h"
#include "device/serial/Serial.h"
#include "device/usb/Usb.h"
#include "device/session/SessionHooks.h"
#include "device/session/SessionWorker.h"
#include "foundation/Error.h"
#include "foundation/GuiThread.h"
#include "foundation/MyRegistry.h"
#include "foundation/SerialPorts.h"
#include "foundation/UserInteraction.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "project/LinkState.h"

#include <QCoreApplication>

#include <cerrno>
#include <QMetaObject>
#include <QRegularExpression>

namespace {

// The settings section that every WriteSetting and LoadSettings call reads and writes.
const QString kPreferences = QStringLiteral("Preferences");
// The re-enumeration's pace while no device is there.
constexpr int kIdleScanMs = 1000;

// Errors with these codes are handled as a lost link by HandleCommEvent: the box gets no
// sending/reading heading, and a pending report does not suppress it.
bool ConnectionLost(unsigned code)
{
    return code == 17 || code == 33;
}

} // namespace

// ---------------------------------------------------------------------------
// Helpers

QString DeviceSectionName(const QString &id)
{
    // The id is escaped byte by byte over its UTF-8 form, so a non-ASCII character becomes several
    // escapes; for example "é" (C3 A9) becomes "%C3%A9".
    const QByteArray utf8 = id.toUtf8();
    QString out;
    for (char c : utf8) {
        const uint8_t b = uint8_t(c);
        if (b < 0x20 || b > 0x7E || QByteArray("[]=;%\\").contains(c))
            out += QStringLiteral("%%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        else
            out += QChar(b);
    }
    return out;
}

void StorePanelSize(QByteArray &block, uint16_t width, uint16_t height)
{
    // A block too short to hold the size fields grows to 232 zero bytes, the same length
    // QueryPanelInfo allocates. A block of 17 bytes or more keeps its length.
    if (block.size() < 17)
        block.resize(232, '\0');
    // Width and height are stored little-endian at bytes 13-14 and 15-16: a width of 800 (0x0320)
    // stores 0x20 at byte 13 and 0x03 at byte 14.
    block[13] = char(width & 0xFF);
    block[14] = char(width >> 8);
    block[15] = char(height & 0xFF);
    block[16] = char(height >> 8);
}

void ReadPanelSize(const QByteArray &block, uint16_t &width, uint16_t &height)
{
    // Both outputs start at 0, so a block too short to hold the fields reports a size of 0 x 0.
    width = height = 0;
    if (block.size() < 17)
        return;
    // Reverses StorePanelSize: bytes 13 and 14 of 0x20 and 0x03 give 0x0320, that is 800.
    width = uint16_t(uint8_t(block[13]) | (uint8_t(block[14]) << 8));
    height = uint16_t(uint8_t(block[15]) | (uint8_t(block[16]) << 8));
}

// The link state the project model reads: whether the primary channel runs
// on the simulator.
class TDeviceComm::LinkState : public ILinkState {
public:
    // Follows the primary channel. The simulator flash base is always reported as 0.
    bool IsSimulatorTarget() const override { return TComm::PrimaryIsSimulator(); }
    uint32_t SimulatorFlashBase() const override { return 0; }
};

// ---------------------------------------------------------------------------
// Construction

TDeviceComm::TDeviceComm(TEEProm *project) : project_(project)
{
    // Preferences come from the default store. Device names are kept in a separate store with its
    // own file, keyed by DeviceSectionName.
    settings_ = std::make_unique<TMyRegistry>();
    deviceNames_ = std::make_unique<TMyRegistry>(QStringLiteral("Software\\Talvener\\Vyla"),
                                                 TRegistryRoot::CurrentUser, true, QStringLiteral("Devices.dat"));
    LoadSettings();

    // A timer's handler never lets an exception into the event loop.
    auto guarded = [this](void (TDeviceComm::*handler)()) {
        // Wraps a member handler so that an exception thrown by a timer tick is shown through
        // ShowCommError instead of leaving the handler.
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (const std::exception &e) {
                ShowCommError(e);
            }
        };
    };
    watchdogTimer_.SetHandler(guarded(&TDeviceComm::OnWatchdog));
    reenumTimer_.SetHandler(guarded(&TDeviceComm::OnReenumerate));
    // Re-enumeration starts at 100 ms after a loss; OnReenumerate slows it to kIdleScanMs once it
    // has fired.
    reenumTimer_.SetInterval(100);
    autoCloseTimer_.SetHandler(guarded(&TDeviceComm::OnAutoClose));
    autoCloseTimer_.SetInterval(5000);
    resyncTimer_.SetHandler(guarded(&TDeviceComm::OnResync));
    resyncTimer_.SetInterval(100);
    deferredErrorTimer_.SetHandler(guarded(&TDeviceComm::OnDeferredError));
    deferredErrorTimer_.SetInterval(2000);

    // The machine's serial port, USB and network, unless stand-ins were
    // installed first.
    InstallSerialTransportIfNone();
    InstallUsbTransportIfNone();
    InstallEthernetTransportIfNone();
    // The primary channel, 0; the console channel is reached through TComm::ConsoleChannel.
    comm_ = std::make_unique<TComm>(0);
    // The handler holds only a weak reference to the alive_ token. Once the destructor resets
    // alive_, a late event is dropped instead of touching a half-destroyed object.
    std::weak_ptr<int> alive = alive_;
    comm_->SetEventHandler([this, alive](const TCommEvent &e) {
        if (alive.lock())
            HandleCommEvent(e);
    });
    // commands_ keeps a reference to *comm_, which is why the destructor resets commands_ before
    // comm_.
    commands_ = std::make_unique<TCommands>(*comm_, this);

    // The link state is installed only when no other object has installed one; the destructor
    // removes it only when it is still the installed one.
    linkState_ = std::make_unique<LinkState>();
    if (!GetLinkState())
        SetLinkState(linkState_.get());
}

TDeviceComm::~TDeviceComm()
{
    // This goes first, so that every queued Raise, post and comm event from now on sees the token
    // expired and does nothing.
    alive_.reset();
    // A request still running on the worker uses the link objects below.
    if (worker_) {
        // A running request is cancelled through the transfer layer, and the call waits for the
        // worker to stop before the link objects it uses are destroyed.
        worker_->StopAndWait([this] { commands_->CancelTransfer(); });
        worker_.reset();
    }
    // The worker is already gone at this point, so this call only clears jobRunning_.
    StopWorker();
    watchdogTimer_.Stop();
    reenumTimer_.Stop();
    autoCloseTimer_.Stop();
    resyncTimer_.Stop();
    deferredErrorTimer_.Stop();
    if (GetLinkState() == linkState_.get())
        SetLinkState(nullptr);
    // Detached before comm_ is destroyed, so the channel cannot call back into this object while
    // it is torn down.
    comm_->SetEventHandler(nullptr);
    commands_.reset();
    comm_.reset();
}

void TDeviceComm::Raise(const std::function<void()> &event)
{
    // On the link's GUI thread the event runs at once and in order. From any other thread it is
    // posted, and skipped if this object has died by the time the post runs.
    if (LinkOnGuiThread()) {
        event();
        return;
    }
    std::weak_ptr<int> alive = alive_;
    PostMainThreadCall(TPostTarget::Application, [alive, event] {
        if (alive.lock())
            event();
    });
}

// ---------------------------------------------------------------------------
// Settings

void TDeviceComm::WriteSetting(const QString &key, int value)
{
    settings_->WriteInteger(key, value, kPreferences);
}

void TDeviceComm::WriteSetting(const QString &key, const QString &value)
{
    settings_->WriteString(key, value, kPreferences);
}

void TDeviceComm::LoadSettings()
{
    // A stored kind outside 0..4 falls back to 1, and so does a missing one.
    int kind = settings_->ReadInteger(QStringLiteral("PortType"), 1, kPreferences);
    if (kind < 0 || kind > 4)
        kind = 1;
    portKind_ = kind;
    QString name = settings_->ReadString(QStringLiteral("ComPortName"), QString(), kPreferences);
    if (name.isEmpty()) {
        // When ComPortName is empty, ComPort is used with ':' appended, so a stored "COM3" becomes
        // "COM3:".
        const QString old = settings_->ReadString(QStringLiteral("ComPort"), QString(), kPreferences);
        if (!old.isEmpty())
            name = old + QLatin1Char(':');
    }
    {
        // comPortName_ is read from other threads through ComPortName, so every write takes
        // nameMutex_.
        std::lock_guard<std::mutex> lock(nameMutex_);
        comPortName_ = name;
    }
    const int rate = settings_->ReadInteger(QStringLiteral("ComPortBaud"), 115200, kPreferences);
    // A stored rate that IsUsableSerialBaudRate rejects falls back to 115200.
    baudRate_ = IsUsableSerialBaudRate(rate) ? rate : 115200;
    autoClose_ = settings_->ReadInteger(QStringLiteral("ComAutoClose"), 0, kPreferences) != 0;
    smallBlocks_ = settings_->ReadInteger(QStringLiteral("SmallBlockSize"), 0, kPreferences) != 0;
    noHighSpeed_ = settings_->ReadInteger(QStringLiteral("NoHighSpeed"), 0, kPreferences) != 0;
    ignoreCts_ = settings_->ReadInteger(QStringLiteral("IgnoreCTS"), 0, kPreferences) != 0;
}

QString TDeviceComm::ComPortName() const
{
    std::lock_guard<std::mutex> lock(nameMutex_);
    return comPortName_;
}

bool TDeviceComm::HasComPortName() const
{
    return !ComPortName().isEmpty();
}

void TDeviceComm::SetPortType(int kind)
{
    // Indexes in devices_ belong to the list of one port kind, so switching kinds drops the
    // selection.
    if (kind != portKind_.load())
        selected_ = -1;
    portKind_ = kind;
    WriteSetting(QStringLiteral("PortType"), kind);
}

void TDeviceComm::SetComPortName(const QString &name)
{
    {
        std::lock_guard<std::mutex> lock(nameMutex_);
        comPortName_ = name;
    }
    WriteSetting(QStringLiteral("ComPortName"), name);
}

bool TDeviceComm::SetComPortBaud(int rate)
{
    // An unusable rate is neither stored nor applied, and the caller gets false.
    if (!IsUsableSerialBaudRate(rate))
        return false;
    baudRate_ = rate;
    WriteSetting(QStringLiteral("ComPortBaud"), rate);
    return true;
}

void TDeviceComm::SetAutoClose(bool on)
{
    autoClose_ = on;
    WriteSetting(QStringLiteral("ComAutoClose"), on ? 1 : 0);
    // Re-arms or stops the timer at once, so turning the option off also cancels a pending close.
    RestartAutoCloseTimer();
}

void TDeviceComm::SetSmallBlocks(bool on)
{
    smallBlocks_ = on;
    WriteSetting(QStringLiteral("SmallBlockSize"), on ? 1 : 0);
}

void TDeviceComm::SetNoHighSpeed(bool on)
{
    noHighSpeed_ = on;
    WriteSetting(QStringLiteral("NoHighSpeed"), on ? 1 : 0);
}

void TDeviceComm::SetIgnoreCts(bool on)
{
    ignoreCts_ = on;
    WriteSetting(QStringLiteral("IgnoreCTS"), on ? 1 : 0);
    // Also applied to the open channel, not only saved for the next open.
    comm_->SetIgnoreCts(on);
}

// ---------------------------------------------------------------------------
// Device list

QString TDeviceComm::SelectedDeviceId() const
{
    const int kind = portKind_.load();
    // Serial and other kinds have no selected device, and neither does an index outside the list;
    // in these cases the id is empty.
    if ((kind != pk_usb && kind != pk_ethernet) || selected_ < 0 || size_t(selected_) >= devices_.size())
        return QString();
    return devices_[size_t(selected_)].id;
}

int TDeviceComm::FindDevice(const QString &id) const
{
    for (size_t i = 0; i < devices_.size(); ++i)
        if (devices_[i].id == id)
            return int(i);
    return -1;
}

QString TDeviceComm::GetDeviceName(const QString &id) const
{
    if (id.isEmpty())
        return QString();
    // An empty id reads nothing, so a device without an id never shares a name with another.
    return deviceNames_->ReadString(QStringLiteral("Name"), QString(), DeviceSectionName(id));
}

void TDeviceComm::SetDeviceName(const QString &name)
{
    // Without a valid selection the name is neither stored nor announced.
    if (selected_ < 0 || size_t(selected_) >= devices_.size())
        return;
    TDeviceEntry &entry = devices_[size_t(selected_)];
    entry.name = name;
    deviceNames_->WriteString(QStringLiteral("Name"), name, DeviceSectionName(entry.id));
    Raise([this] {
        if (OnDeviceNamesChanged)
            OnDeviceNamesChanged();
    });
}

QString TDeviceComm::PickComPort()
{
    QStringList ports;
    // The primary lister is tried first. If it is missing or fails, its partial output is
    // discarded and the fallback lister is asked instead.
    if (!ListPorts || !ListPorts(&ports)) {
        ports.clear();
        if (!ListPortsFallback || !ListPortsFallback(&ports))
            return QString();
    }
    if (ports.isEmpty())
        return QString();
    const QString chosen = ComPortName();
    // The saved port wins when it is still present; otherwise the first listed port is taken, so
    // the result depends on the lister's order.
    if (ports.contains(chosen))
        return chosen;
    return ports.first();
}

void TDeviceComm::EnumerateDevices(bool quiet)
{
    // Taken before the reentrancy check: the final OnDevicesChanged compares this count with the
    // new list.
    const size_t oldCount = devices_.size();
    // OpenSelectedDevice can call back in here while a scan runs; the nested call returns at once
    // and keeps the list being built.
    if (enumerating_)
        return;
    enumerating_ = true;
    // An open attempt of a quiet enumeration (the re-enumeration timer)
    // fails quietly: the failure was reported once already.
    const bool wasQuiet = quietOpen_;
    quietOpen_ = quiet;
    // Puts quietOpen_ back on every return path, including the early ones below.
    struct Restore {
        bool &flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{quietOpen_, wasQuiet};
    const int kind = portKind_.load();
    if (kind != pk_usb && kind != pk_ethernet) {
        // For serial or other kinds there is no list. The flag is cleared by hand, and no change
        // event is raised.
        selected_ = -1;
        enumerating_ = false;
        return;
    }
    // The old list is dropped before scanning, so OnRefreshActions sees an empty list while the
    // scan runs.
    devices_.clear();
    Raise([this] {
        if (OnRefreshActions)
            OnRefreshActions();
    });
    const int n = kind == pk_usb ? comm_->EnumerateUsb() : comm_->EnumerateEthernet();
    if (n <= 0) {
        selected_ = -1;
        // The box appears only for an enumeration the user asked for; the timer's quiet scans find
        // nothing silently.
        if (!quiet)
            ShowMsgBox(kind == pk_usb ? QStringLiteral("Error opening port\fNo USB devices found.")
                                      : QStringLiteral("Error opening port\fNo Ethernet devices found."),
                       MB_ICONHAND);
    } else {
        for (int j = 0; j < n; ++j) {
            TDeviceEntry e;
            e.index = j;
            e.portKind = kind;
            if (kind == pk_usb) {
                if (auto d = comm_->GetUsbDevice(j))
                    e.id = d->serialNumber;
            } else if (auto d = comm_->GetEthernetDevice(j)) {
                // The Ethernet name is at most 24 bytes and is cut at its first NUL, so
                // "Panel\0xyz" gives the id "Panel".
                QByteArray name = d->name.left(24);
                const int nul = int(name.indexOf('\0'));
                if (nul >= 0)
                    name.truncate(nul);
                e.id = QString::fromLatin1(name);
                e.address = QStringLiteral("%1.%2.%3.%4")
                                .arg(d->address[0])
                                .arg(d->address[1])
                                .arg(d->address[2])
                                .arg(d->address[3]);
            }
            e.name = GetDeviceName(e.id);
            devices_.push_back(e);
        }
        if (comm_->IsOpen()) {
            QString openId;
            if (kind == pk_usb) {
                if (auto d = comm_->CurrentUsbDevice())
                    openId = d->serialNumber;
            } else if (auto d = comm_->CurrentEthernetDevice()) {
                QByteArray name = d->name.left(24);
                const int nul = int(name.indexOf('\0'));
                if (nul >= 0)
                    name.truncate(nul);
                openId = QString::fromLatin1(name);
            }
            // When the open device is in the new list, it stays selected. Otherwise the first
            // entry is selected and the channels are reopened on it.
            const int found = openId.isEmpty() ? -1 : FindDevice(openId);
            if (found >= 0) {
                selected_ = found;
            } else {
                selected_ = 0;
                CloseChannels();
                OpenSelectedDevice(kind);
            }
        } else {
            const QString recent = settings_->ReadString(
                kind == pk_ethernet ? QStringLiteral("RecentEthernetDevice") : QStringLiteral("RecentUSBDevice"),
                QString(), kPreferences);
            // The last device the user chose is preferred. When it is absent, FindDevice's -1 is
            // raised to 0, so the first device is taken.
            selected_ = recent.isEmpty() ? 0 : std::max(FindDevice(recent), 0);
            // A failed Ethernet open stops the timer here, but the ScheduleReenumeration call at
            // the end of this method decides afresh while the port stays closed.
            if (!OpenSelectedDevice(kind) && kind == pk_ethernet)
                reenumTimer_.Stop();
        }
    }
    // Listeners hear of the change unless the list was empty both before and after.
    if (oldCount != 0 || !devices_.empty())
        Raise([this] {
            if (OnDevicesChanged)
                OnDevicesChanged();
        });
    enumerating_ = false;
    SessionIdle();
    // A scan that left the port closed keeps the re-enumeration going, as far as
    // ScheduleReenumeration allows it.
    if (!comm_->IsOpen())
        ScheduleReenumeration(kind, false);
}

void TDeviceComm::SelectDevice(int index)
{
    const int kind = portKind_.load();
    if (kind != pk_usb && kind != pk_ethernet)
        return;
    // Reselecting the current device, or giving a bad index, changes nothing and does not reopen
    // the port.
    if (index == selected_ || index < 0 || size_t(index) >= devices_.size())
        return;
    CloseChannels();
    selected_ = index;
    // The choice is remembered per kind; EnumerateDevices prefers it when the port is not open.
    WriteSetting(kind == pk_ethernet ? QStringLiteral("RecentEthernetDevice") : QStringLiteral("RecentUSBDevice"),
                 devices_[size_t(index)].id);
    // Opens with the entry's own kind, which OpenSelectedDevice checks against the entry again.
    OpenSelectedDevice(devices_[size_t(index)].portKind);
}

// ---------------------------------------------------------------------------
// Ports

void TDeviceComm::CloseChannels()
{
    // The console channel is closed along with the primary one, so neither is left open on a
    // device that is going away.
    if (comm_->IsOpen())
        comm_->Close();
    if (TComm *console = TComm::ConsoleChannel(); console && console->IsOpen())
        console->Close();
}

bool TDeviceComm::OpenSerialPort()
{
    bool result = false;
    RunOnGuiThread([&] {
        // An open port is left alone, and result stays false.
        if (comm_->IsOpen())
            return;
        if (portKind_.load() == pk_serial) {
            // Only the serial kind re-picks the port on each open, and stores it, so a saved port
            // that has vanished is replaced by the first listed one.
            const QString picked = PickComPort();
            {
                std::lock_guard<std::mutex> lock(nameMutex_);
                comPortName_ = picked;
            }
            if (picked.isEmpty())
                return;
        }
        openFailed_ = false;
        comm_->SetIgnoreCts(ignoreCts_);
        comm_->OpenSerial(ComPortName(), baudRate_.load());
        // openFailed_ reflects only this attempt, since it was cleared just before it.
        openFailed_ = comm_->SerialFailed();
        result = comm_->IsOpen();
    });
    return result;
}

bool TDeviceComm::OpenPreferredDevice()
{
    bool result = false;
    RunOnGuiThread([&] { result = OpenSelectedDevice(portKind_.load()); });
    return result;
}

bool TDeviceComm::OpenSelectedDevice(int kind, bool quiet)
{
    struct Restore {
        bool &flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{quietOpen_, quietOpen_};
    // quiet can only add quietness: a caller that is already quiet stays quiet, and the old value
    // comes back on return.
    quietOpen_ = quietOpen_ || quiet;
    openFailed_ = false;
    // A selection that is out of range, or that belongs to another kind, is treated as no
    // selection.
    if (selected_ < 0 || size_t(selected_) >= devices_.size() || devices_[size_t(selected_)].portKind != kind)
        selected_ = -1;
    // A quiet scan, which may select a device and open it itself.
    if (selected_ == -1)
        EnumerateDevices(true);
    // Still nothing found: re-enumeration is forced on for any kind, starting at 100 ms.
    if (selected_ == -1) {
        reenumTimer_.Stop();
        reenumTimer_.SetInterval(100);
        ScheduleReenumeration(kind, true);
        SessionIdle();
        return false;
    }
    // Enumerating may have opened it already.
    if (comm_->IsOpen())
        return true;
    bool asked = false;
    bool ok = true;
    const TDeviceEntry entry = devices_[size_t(selected_)];
    // USB success also reopens the Java console; Ethernet success restarts the link watch at 1500
    // ms.
    if (kind == pk_usb) {
        ok = comm_->OpenUsb(entry.index, false);
        if (ok)
            JavaReopenConsole();
    } else if (kind == pk_ethernet) {
        // The link watch must not ask the controller while it is being
        // opened; a logged-in session restarts it.
        watchdogTimer_.Stop();
        // OpenEthernet sets asked; when it is set, the error box below is not shown.
        ok = comm_->OpenEthernet(entry.index, asked);
        if (ok) {
            SetLinkWatchdogInterval(1500);
            EnableLinkWatchdog(true);
        }
    }
    if (!ok) {
        const TCommErrorRecord e = comm_->ErrorRecord();
        QString text = QStringLiteral("Error opening port\f");
        if (kind == pk_usb) {
            text += QStringLiteral("Cannot open USB port: ") + e.message;
        } else {
            text += QStringLiteral("Cannot open Ethernet port");
            if (!e.message.isEmpty())
                text += QStringLiteral(": ") + e.message;
        }
        if (e.code != 0)
            text += QStringLiteral("\nError %1: %2").arg(e.code).arg(e.systemText.toHtmlEscaped());
        // Without the rules file a controller is listed but its device
        // cannot be opened (code 12).
        if (kind == pk_usb && e.code == 12 && e.systemCode == EACCES)
            text += QStringLiteral("\nThis user has no access to the USB device.\n<A href=\"UsbSetup:1\"><U>Install the "
                                   "USB access rules</U></A><FONT color=\"#000000\">");
        SessionIdle();
        reenumTimer_.Stop();
        openFailed_ = true;
        // Failure is silent when asked is set or the open is quiet. Re-enumeration is scheduled
        // either way.
        if (!asked && !quietOpen_)
            ShowMsgBox(text, MB_ICONHAND);
        reenumTimer_.Stop();
        reenumTimer_.SetInterval(100);
        ScheduleReenumeration(kind, false);
        return false;
    }
    OnPortOpened();
    return true;
}

void TDeviceComm::OnPortOpened()
{
    // Its timers and boxes belong to the GUI thread, so a call from any other thread re-posts
    // itself there.
    if (!LinkOnGuiThread()) {
        Raise([this] { OnPortOpened(); });
        return;
    }
    if (comm_->IsOpen()) {
        reenumTimer_.Stop();
        // The port came back while the loss box was up: the box closes and listening resumes.
        if (IsConnectionLostBoxShown()) {
            CloseConnectionLostBox();
            SetListenMode(true);
        }
        // A loss whose box was still waiting is dropped. When the device now selected differs from
        // the one lost, the user is told instead.
        if (deferredErrorTimer_.IsEnabled()) {
            deferredErrorTimer_.Stop();
            if (SelectedDeviceId() != errorDeviceId_)
                ShowMsgBox(QStringLiteral("Connecting to a different device\fPlease note that you will be connected "
                                          "to a different device now as the previously connected device is not "
                                          "available anymore."),
                           MB_ICONASTERISK);
        }
    } else {
        reenumTimer_.Stop();
        reenumTimer_.SetInterval(100);
        ScheduleReenumeration(portKind_.load(), false);
    }
    SessionIdle();
    // The project is marked for a rebuild on every call, whether or not the port is open.
    if (project_)
        project_->rebuild_needed = true;
}

void TDeviceComm::ScheduleReenumeration(int kind, bool force)
{
    // USB always rescans, and force rescans any kind. Serial and other kinds otherwise never do.
    bool enable = kind == pk_usb || force;
    if (!enable && kind == pk_ethernet) {
        if (selected_ >= 0 && size_t(selected_) < devices_.size()) {
            auto d = comm_->GetEthernetDevice(devices_[size_t(selected_)].index);
            // Ethernet rescans only while the selected device is known, not refused and usable.
            // With no selection it always rescans.
            enable = d && !d->refused && d->usable;
        } else {
            enable = true;
        }
    }
    if (enable)
        reenumTimer_.Start();
}

void TDeviceComm::OnReenumerate()
{
    // The timer is one-shot in effect: EnumerateDevices starts it again while the port stays
    // closed. Starting at 100 ms, the first scan comes 100 ms after a loss and later ones every
    // 1000 ms.
    reenumTimer_.Stop();
    // The first look after a loss comes soon; while nothing turns up, the
    // bus is asked once a second, not ten times.
    reenumTimer_.SetInterval(kIdleScanMs);
    const int kind = portKind_.load();
    if (comm_ && !comm_->IsOpen() && (kind == pk_usb || kind == pk_ethernet))
        EnumerateDevices(true);
}

void TDeviceComm::CloseAll()
{
    CloseChannels();
    // keepResync false arms a resync in 100 ms; ResetSession's resync only acts while a port is
    // open.
    ResetSession(false, false);
}

void TDeviceComm::FlushInput()
{
    commands_->FlushInput();
}

// ---------------------------------------------------------------------------
// Conversation

bool TDeviceComm::Connect(int terminalQuestion, bool quiet)
{
    // A request the user made first stops the Java VM, and gives up when it refuses; quiet
    // connects skip this step.
    if (!quiet && !JavaStopVMForDeviceAccess())
        return false;
    lastConnectSysErr_ = false;
    // A quiet connect on serial with no port chosen fails at once, instead of trying to open
    // something.
    if (quiet && ComPortName().isEmpty() && comm_->PortKind() == pk_serial)
        return false;
    // ResetSession here arms a resync; the failure paths below call ResetSession(true, ...), which
    // stops it.
    ResetSession(false, false);
    commands_->SetReceiveNotify(false);
    autoCloseTimer_.Stop();

    cmd_result_t result;
    try {
        result = commands_->GetAttention(terminalMode_, true);
    } catch (const std::exception &e) {
        ResetSession(true, false);
        if (!quiet)
            ShowMsgBox(QStringLiteral("Communication error\f") + QString::fromUtf8(e.what()), MB_ICONHAND);
        return false;
    }
    // After a port failure, or on serial with the port name cleared, the session is reset with its
    // resync stopped.
    if (commands_->PortFailed() || (ComPortName().isEmpty() && comm_->PortKind() == pk_serial))
        ResetSession(true, false);

    const bool answered = (result == go_ack || result == go_bl_ack) && !commands_->PortFailed();
    // A system-error reply counts as reaching the panel, and so does any quiet attempt; only a
    // non-quiet attempt with no reply reaches the box at the end.
    if (answered || result == go_sys_err || quiet) {
        // terminalQuestion 0 leaves terminal mode alone, 1 asks first, and any other value ends it
        // without asking.
        if (terminalMode_ && terminalQuestion != 0) {
            if (terminalQuestion == 1) {
                const int answer =
                    ShowMsgBox(QStringLiteral("The Vyla panel is currently in terminal mode\fStop terminal mode now "
                                              "to send data?"),
                               MB_YESNO | MB_ICONQUESTION, QStringLiteral("StopTermModeAlways"));
                // Declining returns without SessionIdle and without restarting the auto-close
                // timer.
                if (answer == IDNO)
                    return false;
            }
            commands_->EndTerminalMode();
        }
        SessionIdle();
        RestartAutoCloseTimer();
        // A system-error reply is reported as false, with lastConnectSysErr_ set so callers can
        // tell it from a silent panel.
        lastConnectSysErr_ = result == go_sys_err;
        return result == go_ack || result == go_bl_ack;
    }
    ShowMsgBox(QStringLiteral("Communication error\fGot no response from the Vyla panel."), MB_ICONHAND);
    return false;
}

bool TDeviceComm::IsIdle() const
{
    const TTransferProgress *progress = GetTransferProgress();
    return ready_.load() && !busy_.load() && !jobRunning_.load() && !PanelPropertiesBusy() &&
           !(progress && progress->IsJobRunning()) && commands_ && !commands_->IsRebooting();
}

void TDeviceComm::SetListenMode(bool on)
{
    // Listening changes only while no request, job, reboot or panel query is in progress.
    if (!IsIdle())
        return;
    listenMode_ = on;
    if (on) {
        if (comm_->PortKind() == pk_serial && !comm_->IsOpen() && HasComPortName()) {
            try {
                OpenSerialPort();
                RestartAutoCloseTimer();
            } catch (...) {
                listenMode_ = false;
            }
        }
        // Flushed so that only bytes arriving from now on are published as listen data.
        commands_->FlushInput();
    }
    commands_->SetReceiveNotify(listenMode_);
}

void TDeviceComm::HandleCommEvent(const TCommEvent &event)
{
    try {
        if (event.kind == ce_received) {
            // A notice queued while the session listened can arrive after a
            // request switched listening off: the bytes now waiting are that
            // request's reply, and reading them here would leave it none.
            if (commands_->IsRebooting() || !commands_->ReceiveNotify())
                return;
            // A request in progress reads its own reply; taking its bytes
            // here would leave it waiting for an answer that already came.
            // What it read is handed on when it ends (PublishReceived).
            if (!PublishReceived())
                return;
            NoteReceiveTime(event.tick);
            if (comm_->PortKind() == pk_serial)
                RestartAutoCloseTimer();
            return;
        }
        if (event.kind != ce_link_lost && event.kind != ce_port_error)
            return;
        // A copy, so the message can be filled in without changing the event.
        TCommErrorRecord e = event.error;
        // A box always says what went wrong: a record without its text
        // takes the code's own.
        if (e.message.isEmpty())
            e.message = TComm::MessageText(e.code);
        if (e.message.isEmpty() && e.systemCode == 0 && !ConnectionLost(e.code))
            e.message = QStringLiteral("The connection to the Vyla panel failed.");
        QString text;
        // Lost-link codes get their heading from the message itself; other errors get a sending or
        // reading heading, chosen by the event kind.
        if (!ConnectionLost(e.code))
            text = event.kind == ce_port_error ? QStringLiteral("Error sending data to the Vyla panel\f")
                                               : QStringLiteral("Error reading data from the Vyla panel\f");
        if (!e.message.isEmpty()) {
            if (text.isEmpty()) {
                // With no heading yet, the message becomes the heading with its final period
                // removed: "Link lost." gives "Link lost\f".
                QString heading = e.message;
                if (heading.endsWith(QLatin1Char('.')))
                    heading.chop(1);
                text = heading + QLatin1Char('\f');
            } else {
                text += e.message;
            }
        }
        // The system text is appended after a separating space, unless the text already ends in a
        // newline or a space.
        if (!text.isEmpty() && e.systemCode != 0) {
            if (!text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char(' ')))
                text += QLatin1Char(' ');
            text += e.systemText.toHtmlEscaped();
        }
        // A heading alone would leave the box without a body.
        if (text.endsWith(QLatin1Char('\f')))
            text += QStringLiteral("The program connects to the panel again as soon as it is back.");
        CloseChannels();
        // The transfer is kept, since keepTransfer is true; the resync is stopped, because the
        // port is now closed.
        ResetSession(true, true);
        if (OnDisconnected)
            OnDisconnected();
        const int kind = portKind_.load();
        if (kind == pk_usb || kind == pk_ethernet) {
            reenumTimer_.Stop();
            reenumTimer_.SetInterval(100);
            ScheduleReenumeration(kind, false);
        }
        // The box waits 2000 ms, and OnPortOpened cancels it when the port returns first. A
        // pending report holds back any error that is not a lost link.
        if (!text.isEmpty() && (!reportPending_.load() || ConnectionLost(e.code)) && !IsConnectionLostBoxShown()) {
            errorText_ = text;
            errorDeviceId_ = SelectedDeviceId();
            deferredErrorTimer_.Start(2000);
            JavaStopDebugger();
        }
        // Cleared after every loss or port error, so a pending report holds back at most one
        // message.
        reportPending_ = false;
    } catch (const std::exception &e) {
        // Nothing escapes into the event loop.
        ShowCommError(e);
    }
}

void TDeviceComm::OnDeferredError()
{
    deferredErrorTimer_.Stop();
    // Re-enumeration is scheduled again in case the port stayed closed while the message waited.
    reenumTimer_.Stop();
    reenumTimer_.SetInterval(100);
    ScheduleReenumeration(portKind_.load(), false);
    const QString text = errorText_;
    // Only one loss box is shown at a time, and an empty text shows none.
    if (!text.isEmpty() && !IsConnectionLostBoxShown())
        ShowConnectionLostBox(text);
}

void TDeviceComm::PostConnectionRefresh()
{
    if (LinkOnGuiThread()) {
        RefreshConnectionState();
        return;
    }
    // A worker marks every request busy and idle; the GUI thread needs only
    // the latest state, once. While a transfer job runs, its progress shows
    // instead of the state and the job's end shows it again: waking the GUI
    // thread for every request of the job would only slow the job down.
    if (flashJobs_ && flashJobs_->IsJobRunning())
        return;
    // Calls arriving before the post has run are absorbed, so a burst of changes costs one
    // refresh.
    if (refreshPending_.exchange(true))
        return;
    std::weak_ptr<int> alive = alive_;
    PostMainThreadCall(TPostTarget::Application, [this, alive] {
        if (!alive.lock())
            return;
        // Cleared before refreshing, so a change made during the refresh posts a new one.
        refreshPending_ = false;
        RefreshConnectionState();
    });
}

void TDeviceComm::SetBusy(bool on)
{
    // A busy session cannot be auto-closed; the timer restarts through RestartAutoCloseTimer once
    // the session is idle.
    busy_ = on;
    if (on)
        autoCloseTimer_.Stop();
    PostConnectionRefresh();
}

void TDeviceComm::SessionIdle()
{
    busy_ = false;
    PostConnectionRefresh();
}

void TDeviceComm::ResetSession(bool keepResync, bool keepTransfer)
{
    // keepResync false arms a keep-alive resync in 100 ms, and true cancels it; keepTransfer false
    // cancels the running transfer.
    commands_->ClearPortFailed();
    if (busy_.load())
        SetBusy(false);
    SessionIdle();
    commands_->SetReceiveNotify(false);
    if (!keepTransfer)
        commands_->CancelTransfer();
    autoCloseTimer_.Stop();
    if (!keepResync)
        resyncTimer_.Start(100);
    else
        resyncTimer_.Stop();
}

void TDeviceComm::TargetRestarted()
{
    // A freshly started parser holds no half-read request to bring back in
    // step. The resync's no-operation bytes would reach the firmware while
    // its start-up macro may still run (on a busy machine, or when the macro
    // pauses), and the host's first 0xAA ends a running macro: the rest of
    // the start-up picture would never be drawn.
    resyncTimer_.Stop();
}

void TDeviceComm::OnResync()
{
    // A request running on this thread right now, or a transfer job between
    // two of its requests, keeps the line; the two no-operation bytes wait.
    if (busy_.load() || (flashJobs_ && flashJobs_->IsJobRunning())) {
        resyncTimer_.Start(100);
        return;
    }
    resyncTimer_.Stop();
    // A closed port has no line to keep in step, and opening one (with its
    // error box when nothing is there) is for a request the user made.
    if (!comm_->IsOpen())
        return;
    // A conversation of a worker owns the link: the no-operation bytes
    // would land between its request and the reply. They wait a tick.
    if (!commands_->TryBeginKeepAlive()) {
        resyncTimer_.Start(100);
        return;
    }
    // Once the keep-alive is held, the destructor releases it on every exit, including an
    // exception from SendNopTwice.
    struct Release {
        TCommands &commands;
        ~Release() { commands.EndKeepAlive(); }
    } release{*commands_};
    commands_->SendNopTwice();
    RestartAutoCloseTimer();
}

void TDeviceComm::ReportTransferState(bool transferring)
{
    if (transferring) {
        Raise([this] {
            // 4 is the transfer state, a value ReportConnectionState never yields itself.
            if (OnConnectionState)
                OnConnectionState(4);
        });
    } else {
        ReportConnectionState();
    }
}

void TDeviceComm::SetTransferIndicator(bool on, bool forceEvent)
{
    transferShown_ = on;
    if (!on)
        SessionIdle();
    else if (forceEvent)
        ReportTransferState(true);
    else
        RefreshConnectionState();
    LinkDispatchEvents();
}

void TDeviceComm::ReportConnectionState()
{
    // USB reports 1 or 2 depending on IsWinUsb, Ethernet 3, simulator 5. A closed port, serial or
    // any other kind reports 0.
    int state = 0;
    if (comm_ && comm_->IsOpen()) {
        switch (comm_->PortKind()) {
        case pk_usb: state = comm_->IsWinUsb() ? 2 : 1; break;
        case pk_ethernet: state = 3; break;
        case pk_simulator: state = 5; break;
        default: state = 0; break;
        }
    }
    Raise([this, state] {
        if (OnConnectionState)
            OnConnectionState(state);
    });
}

void TDeviceComm::RefreshConnectionState()
{
    const TTransferProgress *progress = GetTransferProgress();
    // While the transfer indicator or a progress job is showing, it takes the place of the
    // connection state.
    if (!transferShown_.load() && !(progress && progress->IsJobRunning()))
        ReportConnectionState();
}

void TDeviceComm::EnableLinkWatchdog(bool on)
{
    if (on)
        watchdogTimer_.Start();
    else
        watchdogTimer_.Stop();
}

void TDeviceComm::SetLinkWatchdogInterval(int ms)
{
    watchdogTimer_.SetInterval(ms);
}

void TDeviceComm::OnWatchdog()
{
    IEthernetBackend *ethernet = comm_->Ethernet();
    // Only an Ethernet link is pinged, and never while the backend is busy querying.
    if (ethernet && !ethernet->IsQuerying() && portKind_.load() == pk_ethernet) {
        // A reply while the port is closed reopens it. No reply closes the channels and reports
        // the loss through the backend.
        if (ethernet->Ping()) {
            if (!comm_->IsOpen())
                OpenSelectedDevice(pk_ethernet);
        } else {
            CloseChannels();
            ethernet->ReportConnectionLost();
        }
    }
    SessionIdle();
}

void TDeviceComm::RestartAutoCloseTimer()
{
    // Serial only, and only with the option on; any other call cancels a pending close.
    if (autoClose_ && portKind_.load() == pk_serial)
        autoCloseTimer_.Start(5000);
    else
        autoCloseTimer_.Stop();
}

void TDeviceComm::OnAutoClose()
{
    autoCloseTimer_.Stop();
    // Checks the open channel's kind, not the preferred one, so a USB or Ethernet link is never
    // auto-closed.
    if (!autoClose_ || comm_->PortKind() != pk_serial)
        return;
    // Any activity postpones the close by a further 5000 ms, rather than cancelling it.
    if (busy_.load() || jobRunning_.load() || commands_->IsRebooting() || (flashJobs_ && flashJobs_->IsJobRunning())) {
        autoCloseTimer_.Start(5000);
        return;
    }
    CloseChannels();
}

bool TDeviceComm::PublishReceived()
{
    // False while a request owns the received bytes; true otherwise, even when there were no bytes
    // to pass on.
    if (!commands_->TryCollectReceived())
        return false;
    const QByteArray bytes = commands_->ReceivedBytes();
    if (OnListenData && !bytes.isEmpty())
        OnListenData(bytes);
    return true;
}

void TDeviceComm::NoteReceiveTime(int64_t tick)
{
    // A tick that is not later than both the start and the last receive is ignored, so repeated
    // ticks report nothing.
    if (tick <= firstReceiveTick_ || tick <= lastReceiveTick_)
        return;
    lastReceiveTick_ = tick;
    int64_t elapsed = tick - firstReceiveTick_;
    // Past 20 s the start is cleared and -1 is reported. For example, a start at 1000 and a tick
    // at 4500 report 3500, while a tick at 30000 reports -1. With the start at 0, later ticks past
    // 20000 keep reporting -1 until SetReceiveStart sets a new start.
    if (elapsed > 20000) {
        firstReceiveTick_ = 0;
        elapsed = -1;
    }
    if (OnElapsedTime)
        OnElapsedTime(elapsed);
}

void TDeviceComm::SetReceiveStart(int64_t tick)
{
    firstReceiveTick_ = tick;
    lastReceiveTick_ = tick;
}

bool TDeviceComm::IsSimulatorTarget() const
{
    // The project's device decides first, then the installed link state, then the primary channel.
    if (project_)
        return project_->Device().IsSimulatorTarget();
    ILinkState *state = GetLinkState();
    return state ? state->IsSimulatorTarget() : TComm::PrimaryIsSimulator();
}

// ---------------------------------------------------------------------------
// Worker, panel information and the close guard

QString TDeviceComm::JobError() const
{
    std::lock_guard<std::mutex> lock(jobErrorMutex_);
    return jobError_;
}

void TDeviceComm::RunInBackground(std::function<void()> job, std::function<void()> completion, bool synchronized)
{
    // While a job runs, a second job is dropped silently, and its completion never runs.
    if (jobRunning_.load())
        return; // one job at a time
    {
        std::lock_guard<std::mutex> lock(jobErrorMutex_);
        jobError_.clear();
    }
    // Reset for each job; the body sets it to false only when the job throws.
    jobResult_ = true;
    // The worker is made on first use and kept for later jobs, until StopWorker or the destructor.
    if (!worker_)
        worker_ = std::make_unique<TSessionWorker>();
    std::weak_ptr<int> alive = alive_;
    auto body = [this, job] {
        try {
            // The job's requests belong together: the keep-alive stays out
            // of them until the job ends.
            TCommands::TConversation conversation(*commands_);
            if (job)
                job();
        } catch (const std::exception &e) {
            // The job's failure is its result; it never reaches the loop.
            std::lock_guard<std::mutex> lock(jobErrorMutex_);
            jobError_ = QString::fromUtf8(e.what());
            jobResult_ = false;
        } catch (...) {
            std::lock_guard<std::mutex> lock(jobErrorMutex_);
            jobError_ = QStringLiteral("Unknown error.");
            jobResult_ = false;
        }
    };
    auto done = [this, alive, completion] {
        if (!alive.lock())
            return;
        // Cleared before the completion runs, so the completion may start the next job.
        jobRunning_ = false;
        try {
            if (completion)
                completion();
        } catch (const std::exception &e) {
            ShowCommError(e);
        }
    };
    // Set before Run, so a job that ends at once cannot have its completion's clearing overwritten
    // by this store.
    jobRunning_ = true;
    worker_->Run(body, done, synchronized);
}

void TDeviceComm::StopWorker()
{
    if (worker_) {
        // Stopped before being reset; a completion that was not delivered never clears
        // jobRunning_, so it is cleared here instead.
        worker_->Stop();
        worker_.reset();
    }
    jobRunning_ = false;
}

void TDeviceComm::ReportJobProgress(int percent)
{
    Raise([this, percent] {
        if (OnJobProgress)
            OnJobProgress(percent);
    });
}

bool TDeviceComm::ShowCommError(const QString &text)
{
    // The transfer indicator is cleared even when no box is shown.
    SetTransferIndicator(false, false);
    // No second box appears while any message box is already open.
    if (!IsAnyMsgBoxOpen())
        ShowMsgBox(QStringLiteral("Communication error\f") + text, MB_ICONHAND);
    // Always false, so callers can end with return ShowCommError(...).
    return false;
}

bool TDeviceComm::ShowCommError(const std::exception &error)
{
    return ShowCommError(QString::fromUtf8(error.what()));
}

void TDeviceComm::RequestCancel()
{
    TTransferProgress *progress = GetTransferProgress();
    // A progress job is cancelled only when its cancel is enabled. Otherwise a running request or
    // job gets cancelRequested_.
    if (progress && progress->IsJobRunning()) {
        if (progress->IsCancelEnabled())
            progress->SetCancelRequested();
    } else if (busy_.load() || jobRunning_.load()) {
        cancelRequested_ = true;
    }
}

bool TDeviceComm::CanInterruptTransfer() const
{
    const TTransferProgress *progress = GetTransferProgress();
    return !progress || !progress->IsJobRunning() || progress->IsCancelEnabled();
}

bool TDeviceComm::CanCloseProgram()
{
    TTransferProgress *progress = GetTransferProgress();
    if (progress && progress->IsJobRunning()) {
        // The progress window is hidden while the question is asked, and reopened when closing is
        // refused.
        progress->Hide();
        LinkDispatchEvents();
        if (!progress->IsCancelEnabled()) {
            ShowMsgBox(QStringLiteral("Unable to close program now\fAn uninteruptable data transfer is currently in "
                                      "progress.\nPlease close the program after the data transfer has been "
                                      "completed."),
                       MB_ICONEXCLAMATION);
            LinkDispatchEvents();
            progress->Reopen();
            return false;
        }
        const int answer = ShowMsgBox(QStringLiteral("Data transfer is in progress\fIf you do not want to cancel this "
                                                     "data transfer press the Cancel button now."),
                                      MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
        if (answer != IDOK) {
            LinkDispatchEvents();
            progress->Reopen();
            return false;
        }
    }
    // Closing goes ahead: whatever runs is asked to stop, and the loop polls every 10 ms, still
    // dispatching events, until nothing is running.
    RequestCancel();
    while (busy_.load() || jobRunning_.load() || (progress && progress->IsJobRunning()))
        LinkWaitMs(10);
    return true;
}

bool TDeviceComm::GetDisplaySize(int &width, int &height)
{
    uint16_t w = 0, h = 0;
    const bool ok = commands_->GetDisplaySize(w, h);
    width = w;
    height = h;
    return ok;
}

bool TDeviceComm::QueryPanelInfo(int &model, int &panelByte, int &width, int &height)
{
    // Defaults for a panel that cannot be identified: model 0, panel byte 255 and a size of 0 x 0.
    model = 0;
    panelByte = 255;
    width = 0;
    height = 0;
    // Cleared so that receive times measured during this query have no start.
    firstReceiveTick_ = 0;
    QByteArray block(232, '\0');
    try {
        if (!Connect(1, false))
            return false;
        int connected = 0;
        const int family = commands_->IdentifyController(connected);
        if (family != 0 && project_)
            project_->Device().SetConnectedModel(connected);
        bool read = false;
        // Family 2 and above read the whole block. Family 1 reads only the size and stores it into
        // the zeroed block, so its panel byte comes out as 0.
        if (family >= 2) {
            read = commands_->QueryLowerC(block);
        } else if (family == 1) {
            uint16_t w = 0, h = 0;
            read = commands_->GetDisplaySize(w, h);
            if (read)
                StorePanelSize(block, w, h);
        }
        // Family 0, or a read that failed, keeps the defaults yet still returns true; only a
        // failed connect or an error returns false.
        if (family != 0 && read && block.size() >= 17) {
            model = connected;
            panelByte = uint8_t(block[12]);
            uint16_t w = 0, h = 0;
            ReadPanelSize(block, w, h);
            width = w;
            height = h;
        }
        SessionIdle();
    } catch (const std::exception &e) {
        return ShowCommError(e);
    }
    RestartAutoCloseTimer();
    return true;
}

bool TDeviceComm::ReadPanelSettings(int &model, int &panelByte, int &width, int &height, int &setupByte,
                                    int &displayWidth, int &displayHeight)
{
    // A second call while the indicator shows is refused. Every exit below clears the indicator
    // again.
    if (transferShown_.load())
        return false;
    setupByte = 0;
    transferShown_ = true;
    LinkDispatchEvents();
    try {
        if (!QueryPanelInfo(model, panelByte, width, height)) {
            transferShown_ = false;
            return false;
        }
        const int family = commands_->Family();
        // Only families 3 and 4 are asked for their setup, and setupByte is taken from byte 313
        // when the reply is long enough; otherwise it stays 0.
        if (family == 3 || family == 4) {
            commands_->SendCVS(0);
            commands_->SendCECAndCER();
            QByteArray setup;
            if (commands_->ReadSetup(setup) && setup.size() > 313)
                setupByte = uint8_t(setup[313]);
        }
        if (!GetDisplaySize(displayWidth, displayHeight)) {
            transferShown_ = false;
            return false;
        }
    } catch (const std::exception &e) {
        transferShown_ = false;
        return ShowCommError(e);
    }
    transferShown_ = false;
    RestartAutoCloseTimer();
    return true;
}

void TDeviceComm::ReportElapsedTime()
{
    // Nothing is reported while a background job runs.
    if (jobRunning_.load())
        return;
    const int64_t elapsed = LinkNowMs() - startTick_.load();
    if (OnElapsedTime)
        OnElapsedTime(elapsed);
}
