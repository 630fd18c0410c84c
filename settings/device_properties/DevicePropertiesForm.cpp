/*
 * Builds and runs the modal dialog that shows a connected panel's properties. A scroll area holds,
 * from top to bottom, the picture and name labels, the display settings group (intensity,
 * backlight state, contrast, gamma), four touch-tuning groups, and the project, controller and
 * firmware-update panels, with an OK row below. ShowDeviceProperties stores the busy callback and
 * goes through ShowProperties, which connects, reads the panel information on a worker thread
 * while a local event loop waits, fills the page and finally calls RunModal. The form registers
 * itself in g_instance so that the busy test installed with SetPanelPropertiesBusyTest can ask
 * whether a read is running. The destructor stops the worker and clears the registration.
 */
#include "settings/device_properties/DevicePropertiesForm.h"

#include "device/link/Commands.h"
#include "device/link/LinkHooks.h"
#include "device/session/DeviceComm.h"
#include "foundation/GuiThread.h"
#include "foundation/UserInteraction.h"
#include "foundation/widgets/WindowHelpers.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "settings/device_properties/FirmwareUpdateHooks.h"
#include "ui/HighDPI.h"
#include "ui/Popup.h"
#include "ui/ProcessThread.h"
#include "ui/Styles.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/KitStyles.h"
#include "ui/kit/SpinEdit.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Holds the most recently constructed form. Only that same form's destructor clears it, so
// Instance returns null once that form is gone.
TDevicePropertiesForm *g_instance = nullptr;

// The client size in unscaled units; the constructor scales it with ScaleToFormDpi.
constexpr int kDesignClientWidth = 536;
constexpr int kDesignClientHeight = 830;

QLabel *MakeLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Texts from the controller are shown as they came, never as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QGroupBox *MakeGroup(QWidget *parent, const char *name, const QString &caption)
{
    auto *box = new QGroupBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// The three backlight pictures: a lamp dark, lit, and half lit.
QPixmap BacklightPicture(int state, qreal ratio)
{
    const int size = 24;
    // The pixmap is sized in device pixels and tagged with the ratio, so the drawing below stays
    // in 24-unit logical coordinates. Ratio 2, for example, gives a 48x48 pixmap.
    QPixmap p(QSize(size, size) * ratio);
    p.setDevicePixelRatio(ratio);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.2));
    // Every state other than 0 gets the lit fill; state 2 then darkens half of it below.
    const QColor fill = state == 0 ? QColor(0x50, 0x50, 0x50) : QColor(0xFF, 0xD8, 0x30);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(5, 3, 14, 14));
    if (state == 2) {
        painter.setBrush(QColor(0x50, 0x50, 0x50));
        // Qt measures angles in sixteenths of a degree and turns counter-clockwise from three
        // o'clock. Starting at 90 and sweeping 180 therefore darkens the left half of the lamp.
        painter.drawPie(QRectF(5, 3, 14, 14), 90 * 16, 180 * 16);
    }
    painter.setBrush(QColor(0xA0, 0xA0, 0xA0));
    painter.drawRect(QRectF(9, 17, 6, 4));
    return p;
}

TGlowButton *MakeButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new TGlowButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // StrongFocus lets the Tab key reach the button, which the constructor's tab order needs.
    b->setFocusPolicy(Qt::StrongFocus);
    ApplyGlowButtonStyle(b, false);
    return b;
}

} // namespace

TDevicePropertiesForm *TDevicePropertiesForm::Instance() { return g_instance; }

TDevicePropertiesForm::TDevicePropertiesForm(TDeviceComm &session, TEEProm *project, QWidget *parent)
    : QDialog(parent), session_(session), project_(project)
{
    setObjectName(QStringLiteral("DevicePropertiesForm"));
    setWindowTitle(QStringLiteral("Vyla Panel Properties"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Registers this form for Instance and for the busy test installed at the end of the
    // constructor.
    g_instance = this;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setWidgetResizable(true);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(ScrollBox);
    content->setObjectName(QStringLiteral("PropertiesContent"));
    auto *column = new QVBoxLayout(content);
    // One scaled gap of 4 units sets the content margins. The OK row below uses the same gap,
    // doubled on the right and bottom.
    const int gap = ScaleToFormDpi(this, 4);
    column->setContentsMargins(gap, gap, gap, gap);
    column->setSpacing(ScaleToFormDpi(this, 1));
    // The Build calls create the panel pointers that the loop below adds, so they must run first.
    // The loop's order sets the panels' order from top to bottom.
    BuildTopPanel(content);
    BuildSettingsPanel(content);
    BuildPcapPanel(content);
    BuildInformationPanels(content);
    for (QWidget *panel : {TopPanel, static_cast<QWidget *>(SettingsPanel), static_cast<QWidget *>(PCAPPanel),
                           static_cast<QWidget *>(ProjectDataPanel), static_cast<QWidget *>(Panel6),
                           static_cast<QWidget *>(Panel8)})
        column->addWidget(panel);
    column->addStretch(1);
    ScrollBox->setWidget(content);
    outer->addWidget(ScrollBox, 1);

    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    auto *buttons = new QHBoxLayout(ButtonPanel);
    buttons->setContentsMargins(gap, gap, gap * 2, gap * 2);
    buttons->addStretch(1);
    OkButton = new QPushButton(QStringLiteral("OK"), ButtonPanel);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    OkButton->setMinimumWidth(ScaleToFormDpi(this, 90));
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(OkButton);
    outer->addWidget(ButtonPanel);

    // The DPI fixes of the settings and touch panels.
    if (THighDPI *dpi = THighDPI::Instance()) {
        // THighDPI::Instance may be null, and then no fix-up runs. It runs after the panels are
        // built so their children exist.
        dpi->FixChildControls(SettingsPanel);
        dpi->FixChildControls(PCAPPanel);
    }

    designClientWidth_ = ScaleToFormDpi(this, kDesignClientWidth);
    // The panels must fit the design height; a font larger than designed
    // makes the dialog taller rather than clip them.
    designClientHeight_ = std::max(ScaleToFormDpi(this, kDesignClientHeight), sizeHint().height());
    // clientHeight_ is the height FitToMonitor later fits to the screen.
    clientHeight_ = designClientHeight_;
    setMinimumSize(designClientWidth_, ScaleToFormDpi(this, 170));
    // The maximum height never falls below the design height, so the resize on the next line is
    // not cut short.
    setMaximumSize(ScaleToFormDpi(this, 694), std::max(ScaleToFormDpi(this, 870), designClientHeight_));
    resize(designClientWidth_, designClientHeight_);

    // Keyboard order: top to bottom, as the panels sit.
    QList<QWidget *> order = {IntensityATB, BL_Off_RB, BL_On_RB, BL_Blink_RB, BL_Off_AGB, BL_On_AGB,
                              BL_Blink_AGB, ContrastATB, GammaATB, SaveSettingsAGB, RestoreSettingsAGB,
                              OffsetATB, OffsetSSE->LineEdit(), FingersATB, FingersSSE->LineEdit(),
                              ThresholdATB, ThresholdSSE->LineEdit(), GainATB, GainSSE->LineEdit(),
                              SavePCAP_AGB, RestorePCAP_AGB, DefaultPCAP_AGB, OkButton};
    // Each widget is chained to the next. The spin edits join through their line edits, the
    // widgets that take the typed value.
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);

    // The test captures nothing and reads g_instance on every call, so it always asks the
    // currently registered form.
    SetPanelPropertiesBusyTest([] { return g_instance && g_instance->JobRunning(); });
    // ShowProperties calls RunModal instead of exec, so replacing it changes how the dialog is run
    // without touching the reading. By default it blocks in exec.
    RunModal = [](TDevicePropertiesForm &form) { form.exec(); };
}

TDevicePropertiesForm::~TDevicePropertiesForm()
{
    if (worker_) {
        // The worker's job and done callbacks capture this, so the worker is stopped while the
        // form's members still exist.
        worker_->Stop();
        worker_ = nullptr;
    }
    // Only the registered form clears the global and the busy test, so destroying an older form
    // leaves a newer one registered.
    if (g_instance == this) {
        g_instance = nullptr;
        SetPanelPropertiesBusyTest(nullptr);
    }
}

// ---------------------------------------------------------------- panels

void TDevicePropertiesForm::BuildTopPanel(QWidget *content)
{
    TopPanel = new QWidget(content);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    auto *row = new QHBoxLayout(TopPanel);
    row->setContentsMargins(0, 0, 0, 0);
    PicturePanel = new QWidget(TopPanel);
    PicturePanel->setObjectName(QStringLiteral("PicturePanel"));
    PicturePanel->setMinimumHeight(ScaleToFormDpi(this, 120));
    PanelImage = new QLabel(PicturePanel);
    PanelImage->setObjectName(QStringLiteral("PanelImage"));
    // With this filter and the one on the name label, a mouse release on either one reaches
    // PanelNameLabelClick through eventFilter.
    PanelImage->installEventFilter(this);
    row->addWidget(PicturePanel);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(ScaleToFormDpi(this, 3));
    PanelNameLabel = MakeLabel(TopPanel, "PanelNameLabel");
    PanelNameLabel->setWordWrap(true);
    QFont bold = PanelNameLabel->font();
    bold.setBold(true);
    PanelNameLabel->setFont(bold);
    PanelNameLabel->installEventFilter(this);
    ResolutionLabel = MakeLabel(TopPanel, "ResolutionLabel");
    ControllerLabel = MakeLabel(TopPanel, "ControllerLabel");
    SizeLabel = MakeLabel(TopPanel, "SizeLabel");
    NameLabel = MakeLabel(TopPanel, "NameLabel");
    SerNoLabel = MakeLabel(TopPanel, "SerNoLabel");
    for (QLabel *l : {PanelNameLabel, ResolutionLabel, ControllerLabel, SizeLabel, NameLabel, SerNoLabel})
        texts->addWidget(l);
    texts->addStretch(1);
    row->addLayout(texts, 1);
}

QSlider *TDevicePropertiesForm::MakeTrackBar(QWidget *parent, const char *name, int maximum, int position)
{
    auto *track = new QSlider(Qt::Horizontal, parent);
    track->setObjectName(QString::fromLatin1(name));
    track->setRange(0, maximum);
    track->setValue(position);
    track->setTickPosition(QSlider::TicksBelow);
    // A range above 15 gets ticks and page steps of 16, otherwise 1. Intensity (0..15) therefore
    // steps by 1, while contrast and gamma (0..255) step by 16.
    track->setTickInterval(maximum > 15 ? 16 : 1);
    track->setPageStep(maximum > 15 ? 16 : 1);
    track->setFocusPolicy(Qt::StrongFocus);
    ApplyTrackBarStyle(track);
    return track;
}

void TDevicePropertiesForm::BuildSettingsPanel(QWidget *content)
{
    SettingsPanel = MakeGroup(content, "SettingsPanel", QStringLiteral("Display Settings "));
    auto *grid = new QVBoxLayout(SettingsPanel);

    auto *top = new QHBoxLayout();
    IntensityAGB = MakeGroup(SettingsPanel, "IntensityAGB", QStringLiteral("Backlight Intensity"));
    IntensityATB = MakeTrackBar(IntensityAGB, "IntensityATB", 15, 5);
    (new QVBoxLayout(IntensityAGB))->addWidget(IntensityATB);
    top->addWidget(IntensityAGB, 3);

    BacklightAGB = MakeGroup(SettingsPanel, "BacklightAGB", QStringLiteral("Backlight State"));
    auto *states = new QGridLayout(BacklightAGB);
    // The pictures are drawn at the form's current device pixel ratio.
    const qreal ratio = devicePixelRatioF();
    const char *buttonNames[] = {"BL_Off_AGB", "BL_On_AGB", "BL_Blink_AGB"};
    const char *radioNames[] = {"BL_Off_RB", "BL_On_RB", "BL_Blink_RB"};
    const QString captions[] = {QStringLiteral("Off"), QStringLiteral("On"), QStringLiteral("Blink")};
    const QString hints[] = {QStringLiteral("Switch the backlight off"), QStringLiteral("Switch the backlight on"),
                             QStringLiteral("Set the backlight to blink state")};
    // These are pointers to the members, so the loop can store each state's widgets by index: 0
    // off, 1 on, 2 blink, the same index that BacklightPicture takes and BacklightClick receives.
    TGlowButton **buttons[] = {&BL_Off_AGB, &BL_On_AGB, &BL_Blink_AGB};
    QRadioButton **radios[] = {&BL_Off_RB, &BL_On_RB, &BL_Blink_RB};
    for (int state = 0; state < 3; ++state) {
        TGlowButton *b = MakeButton(BacklightAGB, buttonNames[state], QString());
        b->SetPicture(BacklightPicture(state, ratio));
        b->setToolTip(hints[state]);
        auto *r = new QRadioButton(captions[state], BacklightAGB);
        r->setObjectName(QString::fromLatin1(radioNames[state]));
        r->setToolTip(hints[state]);
        states->addWidget(b, 0, state, Qt::AlignHCenter);
        states->addWidget(r, 1, state, Qt::AlignHCenter);
        // The button and the radio button of a state share one handler.
        connect(b, &QAbstractButton::clicked, this, [this, state] { BacklightClick(state); });
        connect(r, &QRadioButton::clicked, this, [this, state] { BacklightClick(state); });
        *buttons[state] = b;
        *radios[state] = r;
    }
    top->addWidget(BacklightAGB, 2);
    grid->addLayout(top);

    ContrastAGB = MakeGroup(SettingsPanel, "ContrastAGB", QStringLiteral("Display Contrast"));
    ContrastATB = MakeTrackBar(ContrastAGB, "ContrastATB", 255, 50);
    (new QVBoxLayout(ContrastAGB))->addWidget(ContrastATB);
    grid->addWidget(ContrastAGB);
    GammaAGB = MakeGroup(SettingsPanel, "GammaAGB", QStringLiteral("Display Gamma Value"));
    GammaATB = MakeTrackBar(GammaAGB, "GammaATB", 255, 120);
    (new QVBoxLayout(GammaAGB))->addWidget(GammaATB);
    grid->addWidget(GammaAGB);

    auto *row = new QHBoxLayout();
    row->addStretch(1);
    SaveSettingsAGB = MakeButton(SettingsPanel, "SaveSettingsAGB", QStringLiteral("Save"));
    SaveSettingsAGB->SetOfficeHint({QStringLiteral("Save"),
                                    {QStringLiteral("Save current display setting to the Vyla controller's EEPROM."),
                                     QStringLiteral("These values will be used at power up by default then.")},
                                    QPixmap()});
    RestoreSettingsAGB = MakeButton(SettingsPanel, "RestoreSettingsAGB", QStringLiteral("Restore"));
    RestoreSettingsAGB->SetOfficeHint(
        {QStringLiteral("Restore"),
         {QStringLiteral("Restore display settings by reading default values from the Vyla controller's EEPROM.")},
         QPixmap()});
    for (TGlowButton *b : {SaveSettingsAGB, RestoreSettingsAGB}) {
        b->setMinimumWidth(ScaleToFormDpi(this, 80));
        row->addWidget(b);
    }
    grid->addLayout(row);

    // valueChanged also fires when code sets a new value, so setting a track bar from code also
    // runs its change handler.
    connect(IntensityATB, &QSlider::valueChanged, this, [this] { IntensityATBChange(); });
    connect(ContrastATB, &QSlider::valueChanged, this, [this] { ContrastATBChange(); });
    connect(GammaATB, &QSlider::valueChanged, this, [this] { GammaATBChange(); });
    connect(SaveSettingsAGB, &QAbstractButton::clicked, this, [this] { SaveSettingsAGBClick(); });
    connect(RestoreSettingsAGB, &QAbstractButton::clicked, this, [this] { RestoreSettingsAGBClick(); });
}

void TDevicePropertiesForm::MakePcapGroup(QWidget *parent, const char *group, const char *slider, const char *edit,
                                          const char *info, const QString &caption, int minimum, int maximum,
                                          int value, const QString &note, QGroupBox *&box, QSlider *&track,
                                          TKitSpinEdit *&spin, QLabel *&image)
{
    // The new widgets go back to the caller through the reference parameters, so each call fills
    // its own group's members.
    box = MakeGroup(parent, group, caption);
    auto *row = new QHBoxLayout(box);
    image = new QLabel(box);
    image->setObjectName(QString::fromLatin1(info));
    const int icon = ScaleToFormDpi(this, 16);
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(icon, icon));
    image->setToolTip(note);
    image->installEventFilter(this);
    track = MakeTrackBar(box, slider, maximum, value);
    // MakeTrackBar starts every range at 0, so the minimum is set here; for the number of fingers
    // it becomes 1..5.
    track->setMinimum(minimum);
    track->setTickInterval(maximum > 15 ? 16 : 1);
    spin = new TKitSpinEdit(box);
    spin->setObjectName(QString::fromLatin1(edit));
    spin->SetRange(minimum, maximum);
    spin->SetValue(value);
    // With the arrows hidden, the value changes only by the track bar or by typing.
    spin->UpButton()->hide();
    spin->DownButton()->hide();
    spin->setFixedWidth(ScaleToFormDpi(this, 48));
    row->addWidget(image);
    row->addWidget(track, 1);
    row->addWidget(spin);
    QSlider *t = track;
    TKitSpinEdit *s = spin;
    // t and s are copies of the new pointers, so each handler always receives its own group's
    // pair.
    connect(track, &QSlider::valueChanged, this, [this, t, s] { PcapTrackChanged(t, s); });
    spin->OnChange = [this, t, s](QObject *) { PcapTextChanged(t, s); };
    // Esc and "-" never reach the field, nor anything above "9"; the text
    // check settles the rest.
    spin->OnKeyPress = [](QObject *, QChar &key) {
        // Code 27 is Esc. The test compares code points, so 'a' (97) is dropped while '.' (46) or
        // '+' (43) passes on to the text check.
        if (key.unicode() == 27 || key == QLatin1Char('-') || key.unicode() > '9')
            key = QChar();
    };
}

void TDevicePropertiesForm::BuildPcapPanel(QWidget *content)
{
    PCAPPanel = MakeGroup(content, "PCAPPanel", QStringLiteral("PCAP Touch Screen Configuration "));
    auto *column = new QVBoxLayout(PCAPPanel);
    PCAP_OLI = new QLabel(PCAPPanel);
    PCAP_OLI->setObjectName(QStringLiteral("PCAP_OLI"));
    PCAP_OLI->setText(QStringLiteral("Touch sensor parameters kept in the controller's EEPROM"));
    PCAP_OLI->setToolTip(QStringLiteral("The projected-capacitive touch controller's tuning. Save/Test stores "
                                        "the values and starts the touch test on the panel; Default sets the "
                                        "factory values."));
    PCAP_OLI->installEventFilter(this);
    column->addWidget(PCAP_OLI);
    auto *grid = new QGridLayout();
    MakePcapGroup(PCAPPanel, "OffsetAOGB", "OffsetATB", "OffsetSSE", "OffsetOI", QStringLiteral("     Offset"), 0, 255,
                  20, QStringLiteral("The touch sensor's base line offset."), OffsetAOGB, OffsetATB, OffsetSSE,
                  OffsetOI);
    MakePcapGroup(PCAPPanel, "FingersAOGB", "FingersATB", "FingersSSE", "FingersOI",
                  QStringLiteral("     Number of Fingers"), 1, 5, 1,
                  QStringLiteral("How many touches at once the controller reports."), FingersAOGB, FingersATB,
                  FingersSSE, FingersOI);
    MakePcapGroup(PCAPPanel, "ThresholdAOGB", "ThresholdATB", "ThresholdSSE", "ThresholdOI",
                  QStringLiteral("     Threshold"), 0, 255, 30,
                  QStringLiteral("The signal a touch must exceed to count."), ThresholdAOGB, ThresholdATB,
                  ThresholdSSE, ThresholdOI);
    MakePcapGroup(PCAPPanel, "GainAOGB", "GainATB", "GainSSE", "GainOI", QStringLiteral("     Gain"), 0, 255, 25,
                  QStringLiteral("The amplification of the sensor signal."), GainAOGB, GainATB, GainSSE, GainOI);
    grid->addWidget(OffsetAOGB, 0, 0);
    grid->addWidget(FingersAOGB, 0, 1);
    grid->addWidget(ThresholdAOGB, 1, 0);
    grid->addWidget(GainAOGB, 1, 1);
    column->addLayout(grid);
    auto *row = new QHBoxLayout();
    row->addStretch(1);
    SavePCAP_AGB = MakeButton(PCAPPanel, "SavePCAP_AGB", QStringLiteral("Save/Test"));
    SavePCAP_AGB->SetOfficeHint({QStringLiteral("Save/Test"),
                                 {QStringLiteral("Save current PCAP setting to the Vyla controller's EEPROM and "
                                                 "start a configuration test on the Vyla.")},
                                 QPixmap()});
    RestorePCAP_AGB = MakeButton(PCAPPanel, "RestorePCAP_AGB", QStringLiteral("Restore"));
    RestorePCAP_AGB->SetOfficeHint(
        {QStringLiteral("Restore"),
         {QStringLiteral("Restore PCAP settings by reading back current values from the Vyla controller's EEPROM.")},
         QPixmap()});
    DefaultPCAP_AGB = MakeButton(PCAPPanel, "DefaultPCAP_AGB", QStringLiteral("Default"));
    DefaultPCAP_AGB->SetOfficeHint({QStringLiteral("Default"),
                                    {QStringLiteral("Set PCAP settings to default, store it into the Vyla "
                                                    "controller's EEPROM and start a configuration test on the "
                                                    "Vyla.")},
                                    QPixmap()});
    for (TGlowButton *b : {SavePCAP_AGB, RestorePCAP_AGB, DefaultPCAP_AGB}) {
        b->setMinimumWidth(ScaleToFormDpi(this, 80));
        row->addWidget(b);
    }
    column->addLayout(row);
    connect(SavePCAP_AGB, &QAbstractButton::clicked, this, [this] { SavePCAP_AGBClick(); });
    // The button passes true; the restore step of a read, set up in ReadPanelInformation, passes
    // false.
    connect(RestorePCAP_AGB, &QAbstractButton::clicked, this, [this] { RestorePCAP(true); });
    connect(DefaultPCAP_AGB, &QAbstractButton::clicked, this, [this] { DefaultPCAP_AGBClick(); });
    // Releasing the offset track bar ends any hint it raised.
    connect(OffsetATB, &QSlider::sliderReleased, this, [] { HideRibbonHint(); });
}

void TDevicePropertiesForm::BuildInformationPanels(QWidget *content)
{
    ProjectDataPanel = MakeGroup(content, "ProjectDataPanel", QStringLiteral("Project Data Loaded "));
    auto *project = new QVBoxLayout(ProjectDataPanel);
    DescriptionLabel = MakeLabel(ProjectDataPanel, "DescriptionLabel");
    FilenameLabel = MakeLabel(ProjectDataPanel, "FilenameLabel");
    DateTimeLabel = MakeLabel(ProjectDataPanel, "DateTimeLabel");
    ProjectSizeLabel = MakeLabel(ProjectDataPanel, "ProjectSizeLabel");
    DisplayOrientationLabel = MakeLabel(ProjectDataPanel, "DisplayOrientationLabel");
    ReadProtectLabel = MakeLabel(ProjectDataPanel, "ReadProtectLabel");
    for (QLabel *l : {DescriptionLabel, FilenameLabel, DateTimeLabel, ProjectSizeLabel, DisplayOrientationLabel,
                      ReadProtectLabel})
        project->addWidget(l);

    Panel6 = MakeGroup(content, "Panel6", QStringLiteral("Vyla Controller "));
    auto *controller = new QVBoxLayout(Panel6);
    ControllerModelLabel = MakeLabel(Panel6, "ControllerModelLabel");
    BootLoaderVersionLabel = MakeLabel(Panel6, "BootLoaderVersionLabel");
    HardwareReleaseLabel = MakeLabel(Panel6, "HardwareReleaseLabel");
    FirmwareVersionLabel = MakeLabel(Panel6, "FirmwareVersionLabel");
    for (QLabel *l : {ControllerModelLabel, BootLoaderVersionLabel, HardwareReleaseLabel, FirmwareVersionLabel})
        controller->addWidget(l);

    Panel8 = MakeGroup(content, "Panel8", QStringLiteral("Firmware Updates Available "));
    auto *updates = new QVBoxLayout(Panel8);
    updates->setContentsMargins(ScaleToFormDpi(this, 4), ScaleToFormDpi(this, 4), ScaleToFormDpi(this, 4),
                                ScaleToFormDpi(this, 4));
    // Panel8 gets margins and a minimum height but no child widgets here.
    Panel8->setMinimumHeight(ScaleToFormDpi(this, 150));
}

// The track bars' ticks and tops follow the screen: the tick font is the
// small style font, the ticks are 4 (display) or 2 (touch) pixels scaled,
// and above 96 dpi the bar sits 18 or 20 pixels scaled below its caption.
void TDevicePropertiesForm::FixTrackBars()
{
    QFont small = font();
    small.setPointSize(GetSmallStyleFontSize());
    // Any scale above 1.0 counts as high DPI, not just whole steps.
    const bool highDpi = GetDpiScale(this) > 1.0;
    for (QSlider *t : {IntensityATB, ContrastATB, GammaATB}) {
        t->setFont(small);
        // The sizes are stored as dynamic properties so the loop below can read each bar's own
        // values back.
        t->setProperty("TickSize", ScaleToFormDpi(this, 4));
        t->setProperty("TrackTop", highDpi ? ScaleToFormDpi(this, 18) : 0);
    }
    for (QSlider *t : {FingersATB, ThresholdATB, GainATB, OffsetATB}) {
        t->setFont(small);
        t->setProperty("TickSize", ScaleToFormDpi(this, 2));
        t->setProperty("TrackTop", highDpi ? ScaleToFormDpi(this, 20) : 0);
    }
    for (QSlider *t : {IntensityATB, ContrastATB, GammaATB, FingersATB, ThresholdATB, GainATB, OffsetATB}) {
        const int tick = t->property("TickSize").toInt();
        // The minimum height is the groove thickness plus twice the tick size. A thickness of 20
        // with tick 4 gives 28.
        t->setMinimumHeight(t->style()->pixelMetric(QStyle::PM_SliderThickness, nullptr, t) + 2 * tick);
        if (QWidget *box = t->parentWidget(); box && box->layout()) {
            QMargins m = box->layout()->contentsMargins();
            // The top margin only grows, so a group margin already larger than TrackTop is kept.
            m.setTop(std::max(m.top(), t->property("TrackTop").toInt()));
            box->layout()->setContentsMargins(m);
        }
    }
    for (TGlowButton *b : {BL_Off_AGB, BL_On_AGB, BL_Blink_AGB})
        ScaleGlowButtonPictures(this, b);
}

// ---------------------------------------------------------------- reading

void TDevicePropertiesForm::ShowDeviceProperties(TBusyCallback busy, void *context, bool afterBootLoaderUpdate)
{
    busy_ = std::move(busy);
    context_ = context;
    // The busy callback and context stay for ReadPanelInformation, which calls busy with true
    // before the read and false after it. Mode 1 follows a boot-loader update and mode 2 is the
    // plain call.
    ShowProperties(afterBootLoaderUpdate ? 1 : 2);
}

bool TDevicePropertiesForm::AskForFirmwareUpdate()
{
    const TFirmwareUpdateHooks &hooks = FirmwareUpdateHooks();
    // When no hook is installed the answer is false.
    return hooks.AskForFirmwareUpdate && hooks.AskForFirmwareUpdate();
}

void TDevicePropertiesForm::ShowProperties(int mode)
{
    // Holding Shift while the dialog opens sets showAll_ for this showing.
    showAll_ = (::KeyboardModifiers() & Qt::ShiftModifier) != 0;
    TCommands &commands = session_.Commands();
    // The previous receive-notify state is kept so that a failed connect can put it back.
    const bool notify = commands.ReceiveNotify();
    commands.SetReceiveNotify(false);
    // Runs on every showing, before connecting, so the bar sizes follow the scale at that moment.
    FixTrackBars();
    try {
        if (!session_.Connect(1, false)) {
            commands.SetReceiveNotify(notify);
            return;
        }
    } catch (const std::exception &e) {
        // When connect throws, the error is shown and the dialog does not open.
        session_.ShowCommError(e);
        return;
    }
    mode_ = mode;
    // Reset for each showing; it is checked after FillInformationPage to decide whether the
    // message below is posted.
    pcapDefaultsWhileReading_ = false;
    // A failed read has already shown its error inside ReadPanelInformation.
    if (!ReadPanelInformation())
        return;
    FillInformationPage();
    if (pcapDefaultsWhileReading_) {
        // The repair happened before the dialog was up: say so once it is.
        QPointer<TDevicePropertiesForm> self(this);
        PostMainThreadCall([self] {
            if (self)
                ShowMsgBox(QStringLiteral("PCAP Touch Screen Configuration Set to Default\fWhen reading back "
                                          "configuration data from EEPROM, an inconsistency was detected.\n"
                                          "Factory default values were set to the EEPROM now."),
                           MB_ICONEXCLAMATION);
        });
    }
    // Without RunModal the form is filled but not shown.
    if (RunModal)
        RunModal(*this);
}

bool TDevicePropertiesForm::ReadPanelInformation()
{
    // Listen mode is off for the read and is switched back on afterwards, whether the read
    // succeeds or fails.
    session_.SetListenMode(false);
    if (busy_)
        busy_(context_, true);

    jobError_.clear();
    jobSucceeded_ = true;
    // Only this reading's restore may show the touch panel.
    pcapLoaded_ = false;
    // The worker is created on the first read and reused after that; the destructor stops it.
    if (!worker_)
        worker_ = new TProcessThread();
    TPanelInformation read;
    TPanelReadSteps steps;
    // Quiet on the worker: the connect on the GUI thread just before has
    // asked the user what there was to ask; a failure here is the read
    // error the job reports.
    steps.Connect = [this] { return session_.Connect(2, true); };
    // The model and restore steps are called on the worker but change the project and the widgets,
    // so each one hands its work to the GUI thread. With no project the model step does nothing.
    steps.SetConnectedModel = [this](int model) {
        if (project_)
            RunOnGuiThread([this, model] { project_->Device().SetConnectedModel(model); });
    };
    steps.RestorePcap = [this] { RunOnGuiThread([this] { RestorePCAP(false); }); };
    // ProbeCeiling is copied only when the firmware-update hooks supply one; otherwise the step
    // stays as TPanelReadSteps made it.
    if (FirmwareUpdateHooks().ProbeCeiling)
        steps.ProbeCeiling = FirmwareUpdateHooks().ProbeCeiling;
    QEventLoop wait;
    // read is captured by reference, so this method must not return before the job ends; the wait
    // below keeps it here. steps is captured by copy.
    worker_->OnJob = [this, &read, steps] {
        QString error;
        const bool ok = ::ReadPanelInformation(session_.Commands(), steps, read, error);
        jobSucceeded_ = ok;
        jobError_ = error;
    };
    // If the job has already finished before the wait starts, quit would not stop a later exec.
    // That is why the check below skips the loop when jobRunning_ is already false.
    worker_->OnDone = [this, &wait](TProcessThread *) {
        jobRunning_ = false;
        wait.quit();
    };
    // Set before Run so the busy test sees the read from its start.
    jobRunning_ = true;
    if (OnReading)
        OnReading(true);
    worker_->Run();
    // The window keeps painting; the user's input waits for the answer.
    if (jobRunning_.load())
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    if (OnReading)
        OnReading(false);

    if (busy_)
        busy_(context_, false);
    session_.SetListenMode(true);
    // Only a successful read replaces info_; a failure leaves the previous data. A job error text
    // goes to ShowCommError, and a failure with no text gets the generic box.
    if (jobSucceeded_)
        info_ = read;
    else if (!jobError_.isEmpty())
        session_.ShowCommError(jobError_);
    else
        ShowMsgBox(QStringLiteral("Data read error\fEncountered an error while collecting data."), MB_ICONHAND);

    // The worker stays for the next reading: starting a thread each time
    // would cost more than the requests of a fast link.
    session_.RestartAutoCloseTimer();
    return jobSucceeded_;
}

// ---------------------------------------------------------------- the form

bool TDevicePropertiesForm::Scrolling() const
{
    // ScrollBarAlwaysOff is the constructor's setting and FitToMonitor's choice when everything
    // fits, so any other policy means the fit chose scrolling.
    return ScrollBox->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

void TDevicePropertiesForm::FitToMonitor(int monitorHeight)
{
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBox);
    // The scroll bar's width goes to the fit together with the current height and the design
    // width.
    const TDialogFit fit = FitDialogToMonitor(monitorHeight, clientHeight_, designClientWidth_, bar);
    if (fit.scrolling) {
        ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // A new scrolling layout starts at the top.
        ScrollBox->verticalScrollBar()->setValue(0);
    } else {
        ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // The maximum only grows, so the resize on the next line is never capped below the fitted
    // size.
    setMaximumSize(std::max(maximumWidth(), fit.clientWidth), std::max(maximumHeight(), fit.clientHeight));
    resize(fit.clientWidth, fit.clientHeight);
}

void TDevicePropertiesForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred before fitting so that, when there is no main form, screen() is the monitor the form
    // will sit on. It is centred again after the fit because the size has changed.
    CenterOnMainFormMonitor(this);
    QWidget *main = GetMainForm();
    QScreen *screen = main ? main->screen() : this->screen();
    if (screen)
        FitToMonitor(screen->availableGeometry().height());
    CenterOnMainFormMonitor(this);
}

void TDevicePropertiesForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Esc closes like "OK".
        event->accept();
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TDevicePropertiesForm::CloseNotes()
{
    // Closes the shared popup when it is showing, so a note does not stay on screen after the form
    // moves or hides.
    if (TPopup *popup = TPopup::Instance(); popup && popup->IsShowing())
        popup->CloseNow();
}

void TDevicePropertiesForm::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    CloseNotes();
}

void TDevicePropertiesForm::hideEvent(QHideEvent *event)
{
    CloseNotes();
    QDialog::hideEvent(event);
}

bool TDevicePropertiesForm::eventFilter(QObject *watched, QEvent *event)
{
    const bool note = watched == PCAP_OLI || watched == FingersOI || watched == ThresholdOI || watched == GainOI ||
                      watched == OffsetOI;
    // Entering any of the information notes hides a showing hint and sets the hint width to 400;
    // leaving passes -1.
    if (note && event->type() == QEvent::Enter) {
        HideRibbonHint();
        SetRibbonHintWidth(400);
    } else if (note && event->type() == QEvent::Leave) {
        SetRibbonHintWidth(-1);
    } else if ((watched == PanelNameLabel || watched == PanelImage) && event->type() == QEvent::MouseButtonRelease) {
        PanelNameLabelClick();
    }
    // The event is always passed on, so the watched widgets keep their normal handling, tool tips
    // included.
    return QDialog::eventFilter(watched, event);
}
