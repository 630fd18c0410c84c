/*
 * Builds and runs the Device ribbon page: choice of port kind, the USB/Ethernet device list,
 * serial settings, test, reading and writing the project, and the simulator switch. The page's
 * actions live on the form. Their enabled state follows three rules, CanSend, CanCommunicate and
 * CanWrite, each stricter than the one before. The widgets call the device session and then redraw
 * from its state. The device list always holds at least one item, a greyed placeholder with Tag 0,
 * until real devices take its place. The simulator state is a single process-wide flag, and
 * TActionLock greys named actions while a write runs.
 */
#include "mainwindow/device_page/DevicePage.h"

#include "ui/icons/ButtonIcons.h"

#include "device/jobs/FlashIO.h"
#include "device/link/CommBackends.h"
#include "device/link/widgets/DeviceMenuForm.h"
#include "device/link/widgets/SerialSettingsForm.h"
#include "device/session/DeviceComm.h"
#include "device/sim/CatalogueSimPanels.h"
#include "device/sim/Simulator.h"
#include "document/Project.h"
#include "foundation/FileVersion.h"
#include "foundation/GuiThread.h"
#include "foundation/UserInteraction.h"
#include "foundation/widgets/WindowHelpers.h"
#include "command_editor/frame/CommandEditors.h"
#include "command_editor/frame/EditFrame.h"
#include "mainwindow/CodePageRules.h"
#include "mainwindow/Documentation.h"
#include "mainwindow/MainApplication.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/ribbon/FieldConventions.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "mainwindow/ribbon/RibbonPictures.h"
#include "project/EEProm.h"
#include "project/PanelsAndControllers.h"
#include "ui/html/HtmlLayout.h"
#include "ui/icons/ButtonIcons.h"
#include "ui/kit/Actions.h"
#include "ui/kit/FormPopup.h"
#include "ui/kit/HintNotes.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/OfficeControls.h"
#include "ui/kit/OfficeSelector.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/Ribbon.h"
#include "ui/ProgressStatus.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

namespace {

// The last simulator state applied, for the whole process.
bool g_simulatorState = false;

// Holds the actions that a TActionLock has greyed. CanSendUpdate leaves these alone, so an update
// pass cannot re-enable an action while its lock still stands. The set is shared by every lock in
// the process.
std::set<const QAction *> &LockedActions()
{
    static std::set<const QAction *> locked;
    return locked;
}

// These are the rates the baud box offers. SelectBaudRate adds a usable rate that is missing here
// at its sorted place.
const int kBaudRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800};

// Lets repaints and timers run while clicks and keys stay queued until a later pass of the event
// loop.
void Pump() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

qint64 NowMs()
{
    // The clock starts on the first call. Only differences between two calls are used.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    // Never 0: 0 means "no enumeration start".
    return clock.elapsed() + 1;
}

// The port box: its list is refilled each time it drops down.
class TPortComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    // The list is refilled before Qt shows it, so the popup opens with current port names.
    void showPopup() override
    {
        if (OnDropDown)
            OnDropDown();
        QComboBox::showPopup();
    }
};

// The Send button's picture: a paper plane, drawn at the button's pixel
// ratio so it stays sharp at any scale.
QPixmap SendPicture(const QWidget *form, qreal ratio)
{
    // Drawn on a 32-unit grid scaled by s. For example, at a size of 48 the factor s is 1.5 and
    // the tip (29,4) lands at (43.5,6).
    const int size = ScaleToFormDpi(form, 32);
    QPixmap p(QSize(size, size) * ratio);
    p.setDevicePixelRatio(ratio);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 32.0;
    const QPolygonF wing({QPointF(3 * s, 15 * s), QPointF(29 * s, 4 * s), QPointF(12 * s, 19 * s)});
    const QPolygonF body({QPointF(12 * s, 19 * s), QPointF(29 * s, 4 * s), QPointF(20 * s, 28 * s)});
    const QPolygonF fold({QPointF(12 * s, 19 * s), QPointF(14 * s, 27 * s), QPointF(17 * s, 21 * s)});
    painter.setPen(QPen(QColor(0x1F, 0x4E, 0x9A), 1.2 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(0x6F, 0xA8, 0xF0));
    painter.drawPolygon(wing);
    painter.setBrush(QColor(0x3D, 0x7E, 0xD8));
    painter.drawPolygon(body);
    painter.setBrush(QColor(0x1F, 0x4E, 0x9A));
    painter.drawPolygon(fold);
    return p;
}

} // namespace

// ------------------------------------------------------------------ lock

TActionLock::TActionLock(TMForm &form, const QStringList &names) : form_(form), names_(names)
{
    // When the Java IDE supplies both hooks, it greys its own set of actions. The lock then only
    // notes that it must call EnableActions on release.
    const TJavaIdeHooks &java = form.JavaIdeHooks();
    if (java.DisableActions && java.EnableActions) {
        viaJavaIde_ = true;
        java.DisableActions(names, form.Actions());
        return;
    }
    for (const QString &name : names) {
        TKitAction *a = form.FindAction(name);
        // Only actions that are enabled now are taken, so Release re-enables exactly what this
        // lock greyed and nothing that was already off.
        if (a && a->isEnabled()) {
            a->setEnabled(false);
            LockedActions().insert(a);
            disabled_.push_back(a);
        }
    }
}

void TActionLock::Release()
{
    // A second call does nothing, so an explicit release on an error path cannot enable the
    // actions twice.
    if (released_)
        return;
    released_ = true;
    if (viaJavaIde_) {
        if (form_.JavaIdeHooks().EnableActions)
            form_.JavaIdeHooks().EnableActions();
        return;
    }
    // The guarded pointer skips any action deleted since the lock was taken.
    for (const QPointer<TKitAction> &a : disabled_) {
        if (!a)
            continue;
        // The action leaves the shared set before it is enabled, so the next update pass manages
        // it again.
        LockedActions().erase(a.data());
        a->setEnabled(true);
    }
    disabled_.clear();
}

// ------------------------------------------------------------------ page

TDevicePage::TDevicePage(TMForm &form) : QObject(&form), form_(form) {}

TDevicePage::~TDevicePage()
{
    // The simulator goes with the window that switched it on.
    if (TSimulator *sim = TSimulator::Current())
        sim->OnClosed = nullptr;
    // The process-wide flag is cleared, so LastSimulatorState reports off once the page is gone.
    g_simulatorState = false;
}

TDeviceComm &TDevicePage::Session() const { return *form_.DeviceComm(); }

const TJavaIdeHooks &TDevicePage::Java() const { return form_.JavaIdeHooks(); }

// The hook is optional; without IsDebugging the page never counts as debugging.
bool TDevicePage::IsDebugging() const { return Java().IsDebugging && Java().IsDebugging(); }

bool TDevicePage::LastSimulatorState() { return g_simulatorState; }

// The action is parented to the form and handed to AddAction. Other code looks it up by this
// object name through FindAction.
TKitAction *TDevicePage::MakeAction(const char *name, const QString &caption)
{
    auto *a = new TKitAction(caption, &form_);
    a->setObjectName(QString::fromLatin1(name));
    form_.AddAction(a);
    return a;
}

TRibbonToolBar *TDevicePage::MakeToolBar(const QString &name, const QString &caption)
{
    auto *bar = new TRibbonToolBar(caption, page_);
    bar->setObjectName(name);
    page_->AddToolBar(bar);
    return bar;
}

TGlowButton *TDevicePage::MakeButton(TRibbonToolBar *bar, const char *name, TKitAction *action, bool large)
{
    auto *b = new TGlowButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->SetAction(action);
    b->setFocusPolicy(Qt::StrongFocus);
    SetRibbonPicture(b);
    if (large)
        b->SetLayoutStyle(glLarge);
    bar->AddControl(b, large);
    return b;
}

void TDevicePage::BuildTestImages()
{
    // 0 idle, 1-3 the test states, 4 failed, 5 and up the success animation;
    // drawn at the form's DPI and the screen's pixel ratio.
    testImages_.clear();
    const int size = ScaleToFormDpi(&form_, 32);
    const qreal ratio = form_.devicePixelRatioF();
    const QColor colours[] = {QColor(0x80, 0x80, 0x80), QColor(0x30, 0x60, 0xD0), QColor(0xFF, 0xE0, 0x40),
                              QColor(0x40, 0x40, 0x40), QColor(0xD0, 0x20, 0x20)};
    // Eleven images are drawn. Indices 0 to 4 take the five fixed colours. Indices 5 to 10 are
    // green with alpha 100, 130 and so on up to 250, so the success animation grows stronger.
    for (int i = 0; i < 5 + 6; ++i) {
        QPixmap p(QSize(size, size) * ratio);
        p.setDevicePixelRatio(ratio);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
        painter.setBrush(QColor(0xF0, 0xF0, 0xF0));
        // The .5 offsets centre the one-pixel outline on pixels so it draws sharp.
        painter.drawRoundedRect(QRectF(2.5, 4.5, size - 5, size - 11), 3, 3);
        QColor c = i < 5 ? colours[i] : QColor(0x20, 0xB0, 0x30);
        if (i >= 5)
            c.setAlpha(100 + (i - 5) * 30);
        painter.setBrush(c);
        painter.drawRect(QRectF(6.5, 8.5, size - 13, size - 19));
        painter.end();
        testImages_.push_back(p);
    }
    // On a rebuild, such as from HighDpiFixes, the button keeps its current frame. A button
    // without a frame starts at 0.
    if (Test_VYLA_AGB)
        Test_VYLA_AGB->SetImages(&testImages_, Test_VYLA_AGB->ImageIndex() < 0 ? 0 : Test_VYLA_AGB->ImageIndex());
}

void TDevicePage::Create()
{
    page_ = new TRibbonPage(QStringLiteral("Device"));
    page_->setObjectName(QStringLiteral("DeviceAP"));

    // ---- actions
    TKitAction *selectUsb = MakeAction("SelectUSBA", QStringLiteral("&USB"));
    TKitAction *selectEthernet = MakeAction("SelectEthernetA", QStringLiteral("&Ethernet"));
    TKitAction *selectSerial = MakeAction("SelectSerialA", QStringLiteral("&Serial"));
    TKitAction *enumDevices = MakeAction("EnumDevicesA", QStringLiteral("Devices"));
    TKitAction *runSimulator = MakeAction("RunSimulatorA", QStringLiteral("&Run"));
    // The action is checkable, so its own toggled state tells SetSimulatorActive which state is
    // wanted.
    runSimulator->setCheckable(true);
    TKitAction *test = MakeAction("Test_Vyla_A", QStringLiteral("&Test"));
    TKitAction *info = MakeAction("Get_Vyla_InfoA", QStringLiteral("Properties"));
    info->setToolTip(QStringLiteral("Get Vyla Panel Properties"));
    TKitAction *read = MakeAction("ReadProjectA", QStringLiteral("Re&ad"));
    TKitAction *write = MakeAction("WriteProjectA", QStringLiteral("&Write"));
    TKitAction *writeQam = MakeAction("WriteProjectQAMAction", QStringLiteral("&Write Project"));
    writeQam->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    TKitAction *send = MakeAction("SendCommandA", QStringLiteral("Send"));
    send->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});

    // Port choice, device scans and the simulator need only a free link. Test, Properties and Read
    // also need a device. Both write actions also need an open project.
    for (TKitAction *a : {selectUsb, selectEthernet, selectSerial, enumDevices, runSimulator}) {
        a->OnUpdate = [this](QObject *s) { CanSendUpdate(static_cast<TKitAction *>(s)); };
        canSendActions_.push_back(a);
    }
    for (TKitAction *a : {test, info, read}) {
        a->OnUpdate = [this](QObject *s) { CanCommunicateUpdate(static_cast<TKitAction *>(s)); };
        communicateActions_.push_back(a);
    }
    for (TKitAction *a : {write, writeQam}) {
        a->OnUpdate = [this](QObject *s) { WriteProjectUpdate(static_cast<TKitAction *>(s)); };
        a->OnExecute = [this](QObject *) { WriteProjectExecute(); };
        writeActions_.push_back(a);
    }
    // Sending needs a command editor, which comes with its page.
    send->OnUpdate = [](QObject *s) { static_cast<TKitAction *>(s)->setEnabled(false); };
    send->setEnabled(false);
    selectUsb->OnExecute = [this](QObject *) { SelectUSB(); };
    selectEthernet->OnExecute = [this](QObject *) { SelectEthernet(); };
    selectSerial->OnExecute = [this](QObject *) { SelectSerial(); };
    // A non-null sender counts as a user request, and EnumDevices then runs a scan that is not
    // silent.
    enumDevices->OnExecute = [this](QObject *sender) { EnumDevices(sender != nullptr); };
    runSimulator->OnExecute = [this](QObject *) {
        // The action toggled itself; the switch sets the state it reached.
        SetSimulatorActive(form_.FindAction(QStringLiteral("RunSimulatorA"))->isChecked());
    };
    test->OnExecute = [this](QObject *) { TestExecute(); };
    read->OnExecute = [this](QObject *) { ReadProjectExecute(); };
    info->OnExecute = [this](QObject *) { form_.ShowPanelInfo(0); };

    // ---- port kind
    PortATB = MakeToolBar(QStringLiteral("PortATB"), QStringLiteral("Port"));
    auto *radios = new QWidget(PortATB);
    auto *rl = new QVBoxLayout(radios);
    rl->setContentsMargins(2, 2, 2, 2);
    rl->setSpacing(1);
    USB_AORB = new TOfficeRadioButton(QStringLiteral("&USB"), radios);
    USB_AORB->setObjectName(QStringLiteral("USB_AORB"));
    EthernetAORB = new TOfficeRadioButton(QStringLiteral("&Ethernet"), radios);
    EthernetAORB->setObjectName(QStringLiteral("EthernetAORB"));
    SerialAORB = new TOfficeRadioButton(QStringLiteral("&Serial"), radios);
    SerialAORB->setObjectName(QStringLiteral("SerialAORB"));
    for (TOfficeRadioButton *r : {USB_AORB, EthernetAORB, SerialAORB})
        rl->addWidget(r);
    PortATB->AddControl(radios, true);
    // The radio buttons and the port actions lead to the same Select functions.
    connect(USB_AORB, &QRadioButton::clicked, this, [this] { SelectUSB(); });
    connect(EthernetAORB, &QRadioButton::clicked, this, [this] { SelectEthernet(); });
    connect(SerialAORB, &QRadioButton::clicked, this, [this] { SelectSerial(); });

    // ---- USB and Ethernet devices
    USB_ATB = MakeToolBar(QStringLiteral("USB_ATB"), QStringLiteral("Device"));
    auto *devices = new QWidget(USB_ATB);
    auto *dl = new QVBoxLayout(devices);
    dl->setContentsMargins(2, 2, 2, 2);
    DevicesLabel = new QLabel(devices);
    DevicesLabel->setObjectName(QStringLiteral("DevicesLabel"));
    DeviceAVPL = new QWidget(devices);
    DeviceAVPL->setObjectName(QStringLiteral("DeviceAVPL"));
    // The device field and the code-page selector are kept narrow enough for
    // the whole page to fit the window's default width without folding.
    DeviceAVPL->setMinimumWidth(ScaleToFormDpi(&form_, 180));
    DeviceAVPL->setMinimumHeight(ScaleToFormDpi(&form_, 30));
    auto *pl = new QVBoxLayout(DeviceAVPL);
    pl->setContentsMargins(3, 3, 3, 3);
    DeviceFDDI = new TGlowButton(DeviceAVPL);
    DeviceFDDI->setObjectName(QStringLiteral("DeviceFDDI"));
    DeviceFDDI->setFocusPolicy(Qt::StrongFocus);
    pl->addWidget(DeviceFDDI);
    DeviceList = new TPolyList();
    DeviceList->setObjectName(QStringLiteral("DeviceDropDownList"));
    DeviceList->SetReorder(false);
    DevicePopup = new TFormPopup(this);
    DevicePopup->SetContent(DeviceList);
    DeviceFDDI->SetDropDownPopup(DevicePopup);
    DeviceFDDI->SetDropDownSplit(false);
    // The fit is posted to the event loop, so it runs after the popup has opened and the panel has
    // its final size.
    DevicePopup->OnPopup = [this](QObject *) {
        PostMainThreadCall([self = QPointer<TDevicePage>(this)] {
            if (self)
                self->FitDeviceDropDown();
        });
    };
    connect(DeviceList, &TPolyList::selectionChanged, this, [this](int index) {
        // Selections made while the popup is closed, such as during a refill, and index -1 are
        // ignored. Only a choice made in the open popup selects a device.
        if (DevicePopup->IsOpen() && index >= 0) {
            DevicePopup->ClosePopup(true);
            DeviceEntryChosen(index);
        }
    });
    dl->addWidget(DevicesLabel);
    dl->addWidget(DeviceAVPL);
    USB_ATB->AddControl(devices, true);
    EnumDevicesAGB = MakeButton(USB_ATB, "EnumDevicesAGB", enumDevices, true);
    DeviceMenu = new TDeviceMenuForm(Session());
    DeviceMenuPopup = new TFormPopup(this);
    DeviceMenu->SetPopup(DeviceMenuPopup);
    // dropDownOpen_ is cleared first because EnumDevices refuses to scan while it is set.
    DeviceMenu->OnEnumerate = [this](QObject *) {
        dropDownOpen_ = false;
        EnumDevices(true);
    };
    EnumDevicesAGB->SetDropDownPopup(DeviceMenuPopup);
    EnumDevicesAGB->SetDropDownSplit(true);
    // While the menu is open, the button is not split and EnumDevices is blocked, so opening the
    // menu never starts a scan as well.
    DeviceMenuPopup->OnPopup = [this](QObject *) {
        dropDownOpen_ = true;
        EnumDevicesAGB->SetDropDownSplit(false);
    };
    connect(DeviceMenuPopup, &TFormPopup::closed, this, [this](bool) {
        dropDownOpen_ = false;
        EnumDevicesAGB->SetDropDownSplit(true);
    });
    form_.RegisterDropDown(EnumDevicesAGB, DeviceMenuPopup, DeviceMenu, TMForm::ddRibbon);

    // ---- serial port
    SerialATB = MakeToolBar(QStringLiteral("SerialATB"), QStringLiteral("Serial Port"));
    auto *serial = new QWidget(SerialATB);
    auto *sl = new QVBoxLayout(serial);
    sl->setContentsMargins(2, 2, 2, 2);
    auto *ports = new TPortComboBox(serial);
    // The list is refilled whenever it drops down.
    ports->OnDropDown = [this] { FillSerialPorts(); };
    SerialPortsACB = ports;
    SerialPortsACB->setObjectName(QStringLiteral("SerialPortsACB"));
    SerialPortsACB->setEditable(true);
    SerialPortsACB->setInsertPolicy(QComboBox::NoInsert);
    SerialPortsACB->setMinimumWidth(ScaleToFormDpi(&form_, 140));
    BaudRateACB = new QComboBox(serial);
    BaudRateACB->setObjectName(QStringLiteral("BaudRateACB"));
    for (int rate : kBaudRates)
        BaudRateACB->addItem(QString::number(rate));
    sl->addWidget(SerialPortsACB);
    sl->addWidget(BaudRateACB);
    SerialATB->AddControl(serial, true);
    // Every connection is closed before the port name changes, so the old port is not left open.
    connect(SerialPortsACB, &QComboBox::textActivated, this, [this](const QString &name) {
        Session().CloseAll();
        Session().SetComPortName(name);
    });
    connect(SerialPortsACB->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        const QString name = SerialPortsACB->currentText().trimmed();
        // A typed name takes effect only when editing ends, and only if it is not empty and
        // differs from the current name.
        if (!name.isEmpty() && name != Session().ComPortName()) {
            Session().CloseAll();
            Session().SetComPortName(name);
        }
    });
    connect(BaudRateACB, &QComboBox::activated, this, [this](int index) {
        const int rate = BaudRateACB->itemText(index).toInt();
        // An unusable rate, or the rate already in use, leaves the connection alone.
        if (!IsUsableSerialBaudRate(rate) || rate == Session().ComPortBaud())
            return;
        Session().CloseAll();
        Session().SetComPortBaud(rate);
    });
    SerialSettings = new TSerialSettingsForm(Session());
    SerialSettingsPopup = new TFormPopup(this);
    auto *serialSettings = MakeAction("SerialSettingsA", QStringLiteral("Settings"));
    serialSettings->OnExecute = [this](QObject *) { SerialSettingsAGB->ShowDropDown(); };
    SerialSettingsAGB = MakeButton(SerialATB, "SerialSettingsAGB", serialSettings, false);
    SerialSettingsAGB->SetDropDownPopup(SerialSettingsPopup);
    form_.RegisterDropDown(SerialSettingsAGB, SerialSettingsPopup, SerialSettings, TMForm::ddRibbon);

    // ---- commands: Send first; the command editor's file buttons join it
    CommandsATB = MakeToolBar(QStringLiteral("CommandsATB"), QStringLiteral("Commands"));
    SendCommandAGB = MakeButton(CommandsATB, "SendCommandAGB", send, true);
    // The picture is drawn at the form's current pixel ratio.
    SendCommandAGB->SetPicture(SendPicture(&form_, form_.devicePixelRatioF()));
    SendCommandAGB->SetOfficeHint({QStringLiteral("Send Commands (Ctrl+Enter)"),
                                   {QStringLiteral("Send the commands of the command editor to the Vyla panel."),
                                    QStringLiteral("With a selection only the selected commands are sent.")},
                                   QPixmap()});

    // ---- test, read, write, simulator
    TestATB = MakeToolBar(QStringLiteral("TestATB"), QStringLiteral("Test"));
    Test_VYLA_AGB = MakeButton(TestATB, "Test_VYLA_AGB", test, true);
    BuildTestImages();
    Test_VYLA_AGB->SetImages(&testImages_, 0);
    Get_Vyla_InfoAGB = MakeButton(TestATB, "Get_Vyla_InfoAGB", info, true);
    Get_Vyla_InfoAGB->SetOfficeHint({QStringLiteral("Get Vyla Panel Properties"),
                                     {QStringLiteral("Show the connected panel, its controller and versions, the "
                                                     "project stored on it, and its display and touch settings.")},
                                     QPixmap()});
    Test_Vyla_Timer = new QTimer(this);
    Test_Vyla_Timer->setObjectName(QStringLiteral("Test_Vyla_Timer"));
    connect(Test_Vyla_Timer, &QTimer::timeout, this, [this] { TestTimerTick(); });
    TransferATB = MakeToolBar(QStringLiteral("TransferATB"), QStringLiteral("Project"));
    ReadProjectAGB = MakeButton(TransferATB, "ReadProjectAGB", read, true);
    WriteProjectDeviceAGB = MakeButton(TransferATB, "WriteProjectDeviceAGB", write, true);
    SimulatorATB = MakeToolBar(QStringLiteral("SimulatorATB"), QStringLiteral("Simulator"));
    SimulatorAGB = MakeButton(SimulatorATB, "SimulatorAGB", runSimulator, true);

    // ---- the command editor's code page
    DeviceCodePageATB = MakeToolBar(QStringLiteral("DeviceCodePageATB"), QStringLiteral("Code Page"));
    DeviceCodePageATB->SetCompactIcon(VylaIcon(QStringLiteral("unicode")));
    DeviceCodePageAOS = new TOfficeSelector(DeviceCodePageATB);
    DeviceCodePageAOS->setObjectName(QStringLiteral("DeviceCodePageAOS"));
    DeviceCodePageAOS->ShowRecent = true;
    DeviceCodePageAOS->setMinimumWidth(ScaleToFormDpi(&form_, 150));
    DeviceCodePageAOS->setToolTip(QStringLiteral("The code page of the commands' texts."));
    DeviceCodePageATB->AddControl(DeviceCodePageAOS, true);
    DummyDeviceCodePageAGB =
        MakeFocusButton(DeviceCodePageAOS, DeviceCodePageATB, QStringLiteral("DummyDeviceCodePageAGB"));
    if (TCodePageSelectorRules *rules = form_.CodePageRules()) {
        rules->AddSelector(DeviceCodePageAOS, TCodePageSelectorRules::csDevice, [this](int codePage) {
            TCommandEditors *editors = form_.CommandEditors();
            if (TEditFrame *frame = editors ? editors->Frame(em_commands) : nullptr)
                frame->SetCodePage(codePage);
        });
    }

    // ---- the command documentation
    DocumentationATB = MakeToolBar(QStringLiteral("DocumentationATB"), QStringLiteral("Documentation"));
    if (TKitAction *open = form_.FindAction(QStringLiteral("OpenDocumentationA"))) {
        OpenDocumentationAGB = MakeButton(DocumentationATB, "OpenDocumentationAGB", open, true);
        SetUpDocumentationButton(OpenDocumentationAGB, form_);
    }

    TRibbonPageHooks hooks;
    // Listen mode is switched on only while the session is idle, so a transfer that is running is
    // not disturbed.
    hooks.enter = [this](bool) {
        // The page is where the panel's unsolicited output is read.
        if (Session().IsIdle())
            Session().SetListenMode(true);
    };
    form_.AddRibbonPage(RibbonPage::Device, page_, std::move(hooks));
    // The page starts with the greyed placeholder as its only list entry.
    ClearDeviceList();
}

// ------------------------------------------------------------ update rules

namespace {

// What a greyed device action waits for, the first thing missing first:
// the link free, a panel to talk to, an open project.
QString LinkGreyedNote(bool debugging, bool idle, bool panel, bool project)
{
    if (debugging)
        return QStringLiteral("Waits for the end of the Java debug session.");
    if (!idle)
        return QStringLiteral("Waits for the end of the transfer or test that runs.");
    if (!panel)
        return QStringLiteral("Waits for a Vyla panel: choose one under Device, or run the simulator.");
    if (!project)
        return QStringLiteral("Waits for an open project.");
    return QString();
}

} // namespace

// A free link and no Java debug session; this is the base rule that the other two build on.
bool TDevicePage::CanSend() const { return Session().IsIdle() && !IsDebugging(); }

bool TDevicePage::CanCommunicate() const
{
    if (!CanSend())
        return false;
    // USB and Ethernet need a selected device unless the simulator runs. Any other port kind, such
    // as serial, passes without one.
    const int kind = Session().PortType();
    const bool needsDevice = kind == pk_usb || kind == pk_ethernet;
    const bool simulator = SimulatorAGB && SimulatorAGB->isChecked();
    return !(needsDevice && Session().Selected() < 0 && !simulator);
}

bool TDevicePage::CanWrite() const
{
    if (!CanCommunicate() || IsDebugging())
        return false;
    if (!form_.Project() || !form_.Project()->is_open)
        return false;
    // On the Device page, the rules above are enough. Anywhere else, writing also needs a visible
    // button named WriteProjectAGB on the form.
    if (form_.GetRibbonPageIndex() == RibbonPage::Device && form_.HasRibbonPage(RibbonPage::Device))
        return true;
    TGlowButton *qat = form_.findChild<TGlowButton *>(QStringLiteral("WriteProjectAGB"));
    return qat && !qat->isHidden();
}

void TDevicePage::CanSendUpdate(TKitAction *action)
{
    // While a lock holds the action, whether the IDE's lock or this file's own, the action is left
    // as it is. Otherwise the pass would re-enable it in the middle of a write.
    const bool locked = Java().IsActionDisabled ? Java().IsActionDisabled(action) : LockedActions().count(action) > 0;
    if (locked)
        return;
    const bool on = CanSend();
    action->setEnabled(on);
    // panel and project are passed as true, so the note can only speak of debugging or a busy
    // link.
    SetGreyedNote(action, on ? QString() : LinkGreyedNote(IsDebugging(), Session().IsIdle(), true, true));
    // Only SelectUSBA drives the radio buttons, so they change once per update pass rather than
    // once per action.
    if (action->objectName() == QLatin1String("SelectUSBA")) {
        for (TOfficeRadioButton *r : {USB_AORB, EthernetAORB, SerialAORB})
            r->setEnabled(on);
    }
    // The device list follows the link state. SetDeviceListEnabled itself refuses to enable an
    // empty list.
    if (on != deviceListEnabled_)
        SetDeviceListEnabled(on);
}

void TDevicePage::CanCommunicateUpdate(TKitAction *action)
{
    const bool on = CanCommunicate();
    action->setEnabled(on);
    // project is passed as true because these actions do not need an open project.
    SetGreyedNote(action, on ? QString() : LinkGreyedNote(IsDebugging(), Session().IsIdle(), false, true));
}

void TDevicePage::WriteProjectUpdate(TKitAction *action)
{
    const bool on = CanWrite();
    action->setEnabled(on);
    SetGreyedNote(action, on ? QString()
                                 : LinkGreyedNote(IsDebugging(), Session().IsIdle(), CanCommunicate(),
                                                  form_.Project() && form_.Project()->is_open));
}

void TDevicePage::RevalidateDeviceActions()
{
    // Used when the state changes outside the regular update pass. The communicate actions are not
    // updated here.
    for (const QPointer<TKitAction> &a : canSendActions_)
        if (a)
            CanSendUpdate(a);
    for (const QPointer<TKitAction> &a : writeActions_)
        if (a)
            WriteProjectUpdate(a);
    // Lets the new states paint at once.
    Pump();
}

// ------------------------------------------------------------ port selection

void TDevicePage::SelectUSB()
{
    // The flag stops the function from re-entering itself while a scan processes events, for
    // example on a second click during Pump.
    if (selectingPort_)
        return;
    selectingPort_ = true;
    USB_AORB->setChecked(true);
    // Selecting the port kind already in use does not scan again.
    if (Session().PortType() != pk_usb)
        ScanUsb(true);
    selectingPort_ = false;
}

void TDevicePage::SelectEthernet()
{
    if (selectingPort_)
        return;
    selectingPort_ = true;
    EthernetAORB->setChecked(true);
    if (Session().PortType() != pk_ethernet) {
        ShowPortToolBar(true);
        ScanEthernet(true);
    }
    selectingPort_ = false;
}

void TDevicePage::SelectSerial()
{
    SerialAORB->setChecked(true);
    // Serial needs no scan. Connections are closed, the serial toolbar is shown and the status
    // bar's connection state is cleared.
    if (Session().PortType() == pk_serial)
        return;
    Session().CloseAll();
    ShowPortToolBar(false);
    Session().SetPortType(pk_serial);
    form_.StatusBar()->ClearConnectionIcon();
    form_.StatusBar()->ShowConnectionState(0);
}

void TDevicePage::ShowPortToolBar(bool usbOrEthernet)
{
    UpdateDevicesLabel();
    // USB and Ethernet share one device toolbar; serial has its own.
    USB_ATB->setVisible(usbOrEthernet);
    SerialATB->setVisible(!usbOrEthernet);
    page_->Arrange();
}

void TDevicePage::ScanUsb(bool silent)
{
    // The old connection is closed and the list emptied before the session changes port kind.
    Session().CloseAll();
    ClearDeviceList();
    DevicesLabel->setText(QStringLiteral("Scanning devices..."));
    // Lets the "Scanning" text paint before enumeration starts.
    Pump();
    Session().SetPortType(pk_usb);
    // A silent scan records no start time, so FillDeviceList does not hold the label for
    // MinimumScanMs. A scan the user asked for does.
    enumStart_ = silent ? 0 : NowMs();
    Session().EnumerateDevices(silent);
    ShowPortToolBar(true);
    // USB opens the selected device right after enumeration; the Ethernet scan below does not.
    Session().OpenSelectedDevice(pk_usb, silent);
}

void TDevicePage::ScanEthernet(bool silent)
{
    Session().CloseAll();
    ClearDeviceList();
    DevicesLabel->setText(QStringLiteral("Scanning devices..."));
    Pump();
    Session().SetPortType(pk_ethernet);
    enumStart_ = silent ? 0 : NowMs();
    Session().EnumerateDevices(silent);
    ShowPortToolBar(true);
}

void TDevicePage::EnumDevices(bool byUser)
{
    // No scan runs while the device menu is open. The menu's Enumerate entry clears the flag
    // first.
    if (dropDownOpen_)
        return;
    const int kind = Session().PortType();
    // Ethernet is scanned when the session is on Ethernet, or when it is on neither USB nor
    // Ethernet and the Ethernet radio is checked. Otherwise USB is scanned. For example, serial
    // with the Ethernet radio unchecked scans USB.
    if (kind == pk_ethernet || (kind != pk_usb && EthernetAORB->isChecked()))
        ScanEthernet(!byUser);
    else
        ScanUsb(!byUser);
    // A scan that raised no list event still ends with the list shown.
    FillDeviceList(true);
}

void TDevicePage::FillSerialPorts()
{
    // A non-empty name from PickComPort is selected in preference to the stored port name.
    const QString show = Session().PickComPort();
    QStringList ports;
    // Without a ListPorts hook, or when the hook fails, the fallback fills the list. The list is
    // cleared first because a failed call may have added names.
    if (!Session().ListPorts || !Session().ListPorts(&ports)) {
        ports.clear();
        if (Session().ListPortsFallback)
            Session().ListPortsFallback(&ports);
    }
    ports.sort();
    ports.removeDuplicates();
    // Signals are blocked while the box is refilled, so index changes reach no handler.
    const QSignalBlocker block(SerialPortsACB);
    SerialPortsACB->clear();
    SerialPortsACB->addItems(ports);
    const int at = SerialPortsACB->findText(show.isEmpty() ? Session().ComPortName() : show);
    // Selects the wanted port, else the first port listed, else nothing.
    SerialPortsACB->setCurrentIndex(at >= 0 ? at : (ports.isEmpty() ? -1 : 0));
    // With no ports found, the edit field still shows the stored name.
    if (ports.isEmpty())
        SerialPortsACB->setEditText(Session().ComPortName());
}

void TDevicePage::SelectBaudRate()
{
    const int rate = Session().ComPortBaud();
    const QString text = QString::number(rate);
    int index = BaudRateACB->findText(text);
    // A rate that is already in the box, or is unusable, is not inserted. For an unusable rate,
    // findText's -1 leaves the box with no selection.
    if (index < 0 && IsUsableSerialBaudRate(rate)) {
        // A rate the box lacks goes in at its numeric place, so the box
        // always shows the rate in use.
        index = 0;
        // The loop stops at the first item that is not smaller. For example, 14400 goes in just
        // before 19200.
        while (index < BaudRateACB->count() && BaudRateACB->itemText(index).toInt() < rate)
            ++index;
        BaudRateACB->insertItem(index, text);
    }
    const QSignalBlocker block(BaudRateACB);
    BaudRateACB->setCurrentIndex(index);
}

// ------------------------------------------------------------ device list

int TDevicePage::DeviceCount() const
{
    // The placeholder is not a device.
    return int(Session().Devices().size());
}

QString TDevicePage::DeviceHint(int index) const
{
    // deviceHints_ runs in parallel with the list's items. Index 0 holds the placeholder's empty
    // hint until a device takes that slot.
    return index >= 0 && index < deviceHints_.size() ? deviceHints_[index] : QString();
}

QString TDevicePage::DeviceCaption(int index) const
{
    TPolyItem *item = DeviceList->Item(index);
    return item ? item->Caption : QString();
}

void TDevicePage::ClearDeviceList()
{
    DeviceList->BeginUpdate();
    // Every item but the first is removed. The first item is turned back into the placeholder, and
    // it is created if the list is empty.
    while (DeviceList->Count() > 1)
        DeviceList->RemoveItem(DeviceList->Count() - 1);
    if (DeviceList->Count() == 0)
        DeviceList->AddItem<TTextItem>();
    TPolyItem *first = DeviceList->Item(0);
    first->Caption = QStringLiteral("No items to display");
    first->Description.clear();
    first->CaptionColor = QColor(0x80, 0x80, 0x80);
    // Tag 0 marks the placeholder and real devices get Tag 1. AddDeviceToList, FillDeviceList and
    // SetDeviceListEnabled test this tag.
    first->Tag = 0;
    first->Height = ScaleToFormDpi(&form_, 24);
    DeviceList->EndUpdate();
    deviceHints_ = QStringList{QString()};
    DeviceList->SelectItem(0);
    DeviceFDDI->SetCaption(first->Caption);
    DeviceFDDI->SetOfficeHint(TRichHintInfo());
    // The height is one row plus the frame and a 4-pixel margin.
    DeviceList->setFixedHeight(first->Height + 2 * DeviceList->frameWidth() + 4);
    // Set to true first so that SetDeviceListEnabled(false) is not skipped as "no change", and the
    // placeholder is greyed.
    deviceListEnabled_ = true;
    SetDeviceListEnabled(false);
    UpdateDevicesLabel();
}

void TDevicePage::AddDeviceToList(int index)
{
    // index must be valid in Session().Devices(); FillDeviceList loops over exactly that range.
    const TDeviceEntry &entry = Session().Devices()[size_t(index)];
    const QString name = entry.name.isEmpty() ? QStringLiteral("(No Name)") : entry.name;
    const bool ethernet = entry.portKind == pk_ethernet;
    const QString caption = ethernet ? QStringLiteral("[%1] %2").arg(entry.address, name) : name;
    // Names, addresses and serial numbers come from devices and files:
    // they are text, never mark-up.
    const QString hint =
        ethernet ? QStringLiteral("<b>Currently selected Ethernet device:</b><FONT size=\"10\"><br></FONT><IND "
                                  "x=\"4\">Name: %1<br><IND x=\"4\">IP-Address: %2<br><IND x=\"4\">Serial number: %3")
                       .arg(EscapeHtml(name), EscapeHtml(entry.address), EscapeHtml(entry.id))
                 : QStringLiteral("<b>Currently selected USB device:</b><FONT size=\"10\"><br></FONT><IND "
                                  "x=\"4\">Name: %1<br><IND x=\"4\">Serial number: %2")
                       .arg(EscapeHtml(name), EscapeHtml(entry.id));
    TPolyItem *item;
    // The first device takes over the placeholder's item and hint slot instead of adding a row.
    if (DeviceList->Count() == 1 && DeviceList->Item(0)->Tag == 0) {
        item = DeviceList->Item(0);
        deviceHints_[0] = hint;
    } else {
        item = DeviceList->AddItem<TTextItem>();
        item->Height = DeviceList->Item(0)->Height;
        deviceHints_.append(hint);
    }
    item->Caption = caption;
    item->Description = entry.id;
    item->CaptionColor = QColor(0, 0, 0);
    item->Tag = 1;
    // The list grows with its rows up to 10. For example, three rows of 24 give 72 plus twice the
    // frame plus 4.
    const int n = std::min(DeviceList->Count(), 10);
    DeviceList->setFixedHeight(n * item->Height + 2 * DeviceList->frameWidth() + 4);
}

void TDevicePage::FillDeviceList(bool withMinimumScanTime)
{
    ClearDeviceList();
    // Only a scan with a recorded start time, meaning one the user asked for, holds the label.
    if (withMinimumScanTime && enumStart_ != 0) {
        DevicesLabel->setText(QStringLiteral("Scanning devices..."));
        // The text stays long enough to be read; timers and repaints go on,
        // user input waits.
        while (NowMs() - enumStart_ < MinimumScanMs) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
            // Short sleeps keep the wait from spinning the processor.
            QThread::msleep(5);
        }
        // The time shown is kept and the start is cleared, so a second FillDeviceList does not
        // wait again.
        lastScanShownMs_ = NowMs() - enumStart_;
        enumStart_ = 0;
    }
    DeviceList->BeginUpdate();
    for (int i = 0; i < int(Session().Devices().size()); ++i)
        AddDeviceToList(i);
    DeviceList->EndUpdate();
    // The list is enabled only when there are devices. An empty scan leaves the greyed
    // placeholder.
    if (!Session().Devices().empty())
        SetDeviceListEnabled(true);
    UpdateDevicesLabel();
    const int selected = Session().Selected();
    // The session's selection is shown only when it points at a real device row. Blocked signals
    // keep the selection handler out of it.
    if (selected >= 0 && selected < DeviceList->Count() && DeviceList->Item(0)->Tag != 0) {
        const QSignalBlocker block(DeviceList);
        DeviceList->SelectItem(selected);
        DeviceFDDI->SetCaption(DeviceList->Item(selected)->Caption);
        TRichHintInfo hint;
        hint.Notes = QStringList{deviceHints_.value(selected)};
        DeviceFDDI->SetOfficeHint(hint);
    } else if (DeviceList->Item(0)->Tag != 0) {
        DeviceFDDI->SetCaption(DeviceList->Item(0)->Caption);
    }
}

void TDevicePage::UpdateDevicesLabel()
{
    const int count = DeviceCount();
    // The label speaks of USB unless the Ethernet radio is checked. For example, three devices
    // give "3 USB devices found:".
    const bool usb = !EthernetAORB->isChecked();
    QString text;
    if (count == 0)
        text = usb ? QStringLiteral("No USB devices found") : QStringLiteral("No Ethernet devices found");
    else if (count == 1)
        text = usb ? QStringLiteral("USB device found:") : QStringLiteral("Ethernet device found:");
    else
        text = QStringLiteral("%1 %2").arg(count).arg(usb ? QStringLiteral("USB devices found:")
                                                          : QStringLiteral("Ethernet devices found:"));
    if (DevicesLabel->text() != text)
        DevicesLabel->setText(text);
}

void TDevicePage::SetDeviceListEnabled(bool on)
{
    // An empty list is never enabled, and a state that is already in effect changes nothing.
    if (on && Session().Devices().empty())
        return;
    if (on == deviceListEnabled_)
        return;
    deviceListEnabled_ = on;
    DeviceAVPL->setEnabled(on);
    DeviceFDDI->setEnabled(on);
    // The entries, the one shown in the drop-down item and the label all
    // turn grey (or black again).
    const QColor colour = on ? QColor(0, 0, 0) : QColor(0x80, 0x80, 0x80);
    for (int i = 0; i < DeviceList->Count(); ++i)
        if (DeviceList->Item(i)->Tag != 0)
            DeviceList->Item(i)->CaptionColor = colour;
    for (QWidget *w : std::initializer_list<QWidget *>{DevicesLabel, DeviceFDDI}) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, colour);
        p.setColor(QPalette::ButtonText, colour);
        // The disabled colours are set as well, because the widgets are disabled while greyed and
        // would otherwise take the style's colours.
        p.setColor(QPalette::Disabled, QPalette::WindowText, colour);
        p.setColor(QPalette::Disabled, QPalette::ButtonText, colour);
        w->setPalette(p);
    }
    // The selection is applied again, so that it repaints in its colour.
    const int selected = DeviceList->SelectedIndex();
    if (selected >= 0) {
        const QSignalBlocker block(DeviceList);
        DeviceList->SelectItem(selected);
    }
    DeviceList->viewport()->update();
}

void TDevicePage::FitDeviceDropDown()
{
    // The drop-down item fills the panel minus 3 pixels on each side. The minimum of 1 guards a
    // panel that has no size yet.
    const int itemHeight = std::max(1, DeviceAVPL->height() - 6);
    DeviceFDDI->setFixedHeight(itemHeight);
    DeviceList->setFixedWidth(std::max(1, DeviceAVPL->width() - 6));
    for (int i = 0; i < DeviceList->Count(); ++i)
        DeviceList->Item(i)->Height = std::max(DeviceList->Item(i)->Height, ScaleToFormDpi(&form_, 24));
}

void TDevicePage::DeviceEntryChosen(int index)
{
    // Clicks on the placeholder lie outside DeviceCount when no devices exist, and are dropped.
    if (index < 0 || index >= DeviceCount())
        return;
    Pump();
    QPointer<TDevicePage> self(this);
    // The selection runs later on the main thread, after the popup has closed. The page or the
    // device list may have changed by then, so both are checked again.
    PostMainThreadCall([self, index] {
        if (!self || index >= self->DeviceCount())
            return;
        self->Session().SelectDevice(index);
        // Choosing a device marks the project as needing a rebuild.
        if (TEEProm *project = self->form_.EEProm())
            project->rebuild_needed = true;
        self->FillDeviceList(false);
    });
}

void TDevicePage::HighDpiFixes()
{
    BuildTestImages();
    FitDeviceDropDown();
}

void TDevicePage::InitDeviceList()
{
    ClearDeviceList();
    SerialPortsACB->setEditText(Session().ComPortName());
    FillSerialPorts();
    SelectBaudRate();
    const int kind = Session().PortType();
    // selectingPort_ keeps SelectUSB and SelectEthernet out while the radios are set from the
    // session.
    selectingPort_ = true;
    if (kind == pk_serial) {
        SerialAORB->setChecked(true);
        ShowPortToolBar(false);
    } else {
        (kind == pk_ethernet ? EthernetAORB : USB_AORB)->setChecked(true);
        ShowPortToolBar(true);
    }
    selectingPort_ = false;
    // A non-serial port is scanned silently at start-up; serial needs no scan.
    if (kind != pk_serial)
        EnumDevices(false);
    // The session is marked ready only after the list and the serial settings are in place.
    Session().SetReady(true);
    // The selector was filled at the window's show; it shows the editor's
    // page from now on.
    TCommandEditors *editors = form_.CommandEditors();
    TEditFrame *frame = editors ? editors->Frame(em_commands) : nullptr;
    if (TCodePageSelectorRules *rules = form_.CodePageRules(); rules && frame)
        rules->ShowPage(TCodePageSelectorRules::csDevice, frame->EntryCodePage());
}

// ------------------------------------------------------------ test, read, write

void TDevicePage::TestExecute()
{
    // The progress display is switched on before the test. ShowTestState switches it off at state
    // 3 or 4.
    TProgressStatus *progress = form_.ProgressStatus();
    if (progress) {
        progress->SetBackgroundHint(false);
        progress->OnPanelClick = nullptr;
        progress->SetActive(true);
    }
    // A test that did not start (another conversation runs, or the panel
    // did not answer) has ended already.
    if (!Session().TestPanel() && progress)
        progress->SetActive(false);
}

void TDevicePage::ShowTestState(int state)
{
    // States 3 and 4 end the test: state 3 starts the success animation and state 4 shows the
    // failed image.
    if (state == 3 || state == 4)
        if (TProgressStatus *progress = form_.ProgressStatus())
            progress->SetActive(false);
    switch (state) {
    case 0:
    case 1:
    case 2:
        // States 0, 1 and 2 show images 1, 2 and 3.
        Test_VYLA_AGB->SetImageIndex(state + 1);
        break;
    case 3:
        Test_VYLA_AGB->SetImageIndex(5);
        // Mode 2 animates, with each 50 ms tick advancing one success frame. Mode 3 holds the
        // current image until the next tick resets it.
        testMode_ = 2;
        Test_Vyla_Timer->start(50);
        break;
    case 4:
        Test_VYLA_AGB->SetImageIndex(4);
        testMode_ = 3;
        Test_Vyla_Timer->start(1500);
        break;
    default:
        break;
    }
}

void TDevicePage::TestTimerTick()
{
    // Any mode other than 2 means the hold is over: the idle image returns and the timer stops.
    if (testMode_ != 2) {
        Test_VYLA_AGB->SetImageIndex(0);
        Test_Vyla_Timer->stop();
        testMode_ = 0;
        return;
    }
    const int next = Test_VYLA_AGB->ImageIndex() + 1;
    // Frames 5 to 10 show at 50 ms each. After frame 10 the timer switches to a 1.5-second hold,
    // and the tick after that resets to idle.
    if (next < int(testImages_.size())) {
        Test_VYLA_AGB->SetImageIndex(next);
        return;
    }
    Test_Vyla_Timer->setInterval(1500);
    testMode_ = 3;
    // The firmware-update question comes once the animation has finished.
    if (AskForFirmwareUpdate)
        AskForFirmwareUpdate();
}

void TDevicePage::ReadProjectExecute() { Session().ReadProjectBack(); }

void TDevicePage::WriteProjectExecute()
{
    // A key can reach an action whose state the last update pass did not
    // see (its button hidden): the rule is asked again here.
    if (!CanWrite())
        return;
    // The Java page's run, start and deploy wait for the write as well.
    TActionLock lock(form_, QStringList{QStringLiteral("RunA"), QStringLiteral("DeployA"), QStringLiteral("StartA"),
                                        QStringLiteral("RunSimulatorA")});
    try {
        if (!Session().Connect(1, false))
            return;
        if (Java().AskBuildBeforeProjectWrite) {
            const int build = Java().AskBuildBeforeProjectWrite();
            // Build results 1 and 5 end the function without writing.
            if (build == 1 || build == 5)
                return;
        }
        // Any job-done handler left on the flash jobs is cleared before this write starts.
        if (TFlashIO *jobs = form_.FlashIO())
            jobs->OnJobDone = nullptr;
        Session().WriteProject(false, false);
    } catch (...) {
        // The lock is released before the message box shows, so the greyed actions are usable
        // again while the error is shown.
        lock.Release();
        TMainApplication::ShowException(std::current_exception());
    }
}

// ------------------------------------------------------------ simulator

void TDevicePage::SetSimulatorActive(bool on)
{
    TKitAction *run = form_.FindAction(QStringLiteral("RunSimulatorA"));
    // Asking for the state already in effect only brings the action's check mark in line.
    if (on == g_simulatorState) {
        if (run)
            run->setChecked(on);
        return;
    }
    if (on) {
        PortATB->hide();
        USB_ATB->hide();
        SerialATB->hide();
        // Any simulator left over is deleted before a new one is made.
        delete TSimulator::Current();
        try {
            const TPanelsAndControllers *catalogue = PanelsAndControllers;
            if (!catalogue) {
                // Until the program keeps the catalogue, the switch reads the
                // shipped one for as long as simulators run.
                if (!ownCatalogue_)
                    ownCatalogue_ = std::make_unique<TPanelsAndControllers>();
                catalogue = ownCatalogue_.get();
            }
            // The simulator is given a pointer to simPanels_, which the page keeps as a member.
            simPanels_ = std::make_unique<TCatalogueSimPanels>(*catalogue);
            // An empty SimulatorFolder means the SimDLLs folder beside the program.
            const QString folder = SimulatorFolder.isEmpty() ? GetProgramFolder() + QStringLiteral("/SimDLLs")
                                                             : SimulatorFolder;
            auto *simulator = new TSimulator(folder, simPanels_.get());
            // When the simulator closes by itself, the page switches off with it, unless the page
            // is already gone.
            simulator->OnClosed = [self = QPointer<TDevicePage>(this)] {
                if (self)
                    self->SetSimulatorActive(false);
            };
        } catch (...) {
            // No simulator: the user hears why, and the page is as before.
            delete TSimulator::Current();
            // The toolbars hidden above come back according to the radio buttons.
            g_simulatorState = false;
            PortATB->show();
            ShowPortToolBar(!SerialAORB->isChecked());
            if (run)
                run->setChecked(false);
            ShowMsgBox(TMainApplication::ExceptionText(std::current_exception()), MB_OK | MB_ICONHAND);
            return;
        }
        // The session's link moves from the hardware port to the simulator.
        Session().Comm().Close();
        Session().Comm().OpenSimulator();
        Session().SetBusy(false);
        TSimulator *simulator = TSimulator::Current();
        simulator->SetActive(true);
        simulator->StartFirmware();
        g_simulatorState = true;
        // The firmware takes a moment to come up; a write started at once
        // would find it silent. Timers and repaints go on meanwhile, user
        // input waits.
        QElapsedTimer wait;
        wait.start();
        // Sends NOPs for up to 3 seconds until one is acknowledged. A firmware that stays silent
        // still lets the switch finish once the time is up.
        while (wait.elapsed() < 3000 && Session().Commands().SendNop() != go_ack)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    } else {
        // Switching off closes the simulator link first.
        Session().CloseAll();
        if (TSimulator *simulator = TSimulator::Current()) {
            simulator->SetActive(false);
            simulator->StopFirmware();
        }
        PortATB->show();
        Session().SetBusy(false);
        g_simulatorState = false;
        if (SerialAORB->isChecked()) {
            ShowPortToolBar(false);
        } else {
            ShowPortToolBar(true);
            // Going back to USB or Ethernet refills the device list with a silent scan; serial
            // needs none.
            if (EthernetAORB->isChecked())
                ScanEthernet(true);
            else
                ScanUsb(true);
            FillDeviceList(false);
        }
    }
    if (run)
        run->setChecked(on);
}

void TDevicePage::OnTransferFinished()
{
    // After a transfer, listening resumes only while the Device page is shown.
    if (form_.GetRibbonPageIndex() == RibbonPage::Device)
        Session().SetListenMode(true);
}
