/*
 * Builds and runs a modal options dialog whose six pages sit in a stacked widget driven by a side
 * list, and moves program options between the registry, the dialog's controls and the program.
 * ShowPage is the entry point: it reloads the stored options into the controls, pulls the Java
 * flags, hides pages that lack their callback or interface, snapshots the simulator and runs exec.
 * Simulator controls act on sim_ at once, and a timer pulls its state back while the dialog is
 * open; done restores the snapshot unless the dialog was accepted. Ok and CheckUpdateNow collect
 * the controls through TakeValues and save them with Write.
 */
#include "mainwindow/dialogs/MyOptions.h"

#include "foundation/Dump.h"
#include "foundation/ProgramOptions.h"
#include "foundation/MyRegistry.h"
#include "foundation/GuiThread.h"
#include "foundation/SystemErrorText.h"
#include "foundation/UserInteraction.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/dialogs/DirectoryDialog.h"
#include "ui/html/HtmlLayout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

// Points at the most recently constructed dialog. The destructor clears it only while it still
// points at that dialog, so Instance and MyOptions may return null.
TMyOptions *g_options = nullptr;

// The position of each name is also its page number. The list row, the stack index and the pg
// constants are used as the same number, so this order must match the order of the addWidget calls
// in the constructor.
const QStringList kPageNames{"General Settings", "Files & Places",     "Software Update",
                             "Graphic Settings", "Simulator Settings", "Java Settings"};

// The stored colour mode is the index into this list. ApplyColorRules relies on index 0 being
// monochrome and index 2 being 16-bit colour.
const QStringList kColorModes{"Monochrome (black + white)", "8 Bit Color with Palette", "16 Bit Color"};
// Values 3 and 4 select the Sierra and Jarvis kernels of the image import.
const QStringList kDitherModes{"Nearest Color Matching (No Dithering)", "Dithering Method 1: Floyd Steinberg",
                               "Dithering Method 2: Stucki", "Dithering Method 3: Sierra",
                               "Dithering Method 4: Jarvis, Judice + Ninke"};

// The title is HTML-escaped and underlined, and it also becomes the object name. The hint is shown
// as the tooltip. The filter object receives the label's Enter and Leave events, and
// TMyOptions::eventFilter widens the hint while the pointer is over the label.
QLabel *MakeInfoLabel(const QString &title, const QString &hint, QWidget *parent, QObject *filter)
{
    auto *label = new QLabel(QStringLiteral("<u>%1</u>").arg(title.toHtmlEscaped()), parent);
    label->setObjectName(title);
    label->setToolTip(hint);
    label->setCursor(Qt::WhatsThisCursor);
    label->installEventFilter(filter);
    return label;
}

// The mnemonic in text moves focus to buddy, so the labelled control can be reached with Alt plus
// that letter.
QLabel *MakeBuddy(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// Every page is built before Reload runs, because Reload writes straight into the page controls.
TMyOptions::TMyOptions(QWidget *parent) : QDialog(parent)
{
    g_options = this;
    setObjectName(QStringLiteral("MyOptions"));
    setWindowTitle(QStringLiteral("Program Options"));

    pageList_ = new QListWidget(this);
    pageList_->addItems(kPageNames);
    pageList_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    pageList_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    stack_ = new QStackedWidget(this);
    stack_->addWidget(MakeGeneralPage());
    stack_->addWidget(MakeFilesPage());
    stack_->addWidget(MakeUpdatePage());
    stack_->addWidget(MakeGraphicsPage());
    stack_->addWidget(MakeSimulatorPage());
    stack_->addWidget(MakeJavaPage());
    // A row change switches the stack to the same index. This works only because the list and the
    // stack hold the pages in the same order.
    connect(pageList_, &QListWidget::currentRowChanged, stack_, &QStackedWidget::setCurrentIndex);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &TMyOptions::Ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *columns = new QHBoxLayout;
    columns->addWidget(pageList_);
    columns->addWidget(stack_, 1);
    auto *top = new QVBoxLayout(this);
    top->addLayout(columns, 1);
    top->addWidget(buttons);

    // Ctrl+Tab steps forward through the listed pages, and Ctrl+Shift+Tab steps back. Qt can
    // report Shift+Tab as Backtab, so both key forms are bound to the backward step.
    auto *next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(next, &QShortcut::activated, this, [this] { StepPage(1); });
    auto *previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), this);
    connect(previous, &QShortcut::activated, this, [this] { StepPage(-1); });
    auto *previousBacktab = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this);
    connect(previousBacktab, &QShortcut::activated, this, [this] { StepPage(-1); });

    // Pulls the simulator state into its page every 500 ms while the dialog is shown. ShowPage
    // starts this timer and done stops it.
    toneTimer_ = new QTimer(this);
    toneTimer_->setInterval(500);
    connect(toneTimer_, &QTimer::timeout, this, [this] {
        // A held slider or button is the user's; the sync waits for it.
        if (!volume_->isSliderDown() && !mute_->isDown())
            SyncSimulatorPage();
    });

    // Fills the controls, then hides the pages that have no backing and opens on the General page.
    Reload();
    UpdateListedPages();
    SelectPage(pgGeneral);
}

// Clears the global only if no later dialog has replaced it.
TMyOptions::~TMyOptions()
{
    if (g_options == this)
        g_options = nullptr;
}

TMyOptions *TMyOptions::Instance() { return g_options; }

// Free accessor for the same global as Instance; it returns null when no dialog exists.
TMyOptions *MyOptions() { return g_options; }

QWidget *TMyOptions::MakeGeneralPage()
{
    auto *page = new QWidget;
    auto *messages = new QGroupBox(QStringLiteral("Warnings, Hints and Messages"), page);
    auto *messagesText = new QLabel(QStringLiteral("Message boxes that you switched off with \"Don't show this "
                                                   "message again\"\nare shown again after this."),
                                    messages);
    showMessages_ = new QPushButton(QStringLiteral("&Show All Warnings, Hints and Messages Again"), messages);
    connect(showMessages_, &QPushButton::clicked, this, &TMyOptions::ShowAllMessagesAgain);
    auto *ml = new QVBoxLayout(messages);
    ml->addWidget(messagesText);
    ml->addWidget(showMessages_, 0, Qt::AlignLeft);

    auto *layout = new QGroupBox(QStringLiteral("Program Window && Docking Windows Layout"), page);
    auto *layoutText = new QLabel(QStringLiteral("Puts the program window and every docking window back to\n"
                                                 "its default position and size."),
                                  layout);
    resetLayout_ = new QPushButton(QStringLiteral("&Reset All Window Positions and Sizes to Default"), layout);
    connect(resetLayout_, &QPushButton::clicked, this, &TMyOptions::ResetLayout);
    auto *ll = new QVBoxLayout(layout);
    ll->addWidget(layoutText);
    ll->addWidget(resetLayout_, 0, Qt::AlignLeft);

    // The log is written only for the areas a start switch names: without
    // this note its file stays empty and nothing tells why.
    auto *debugLog = new QGroupBox(QStringLiteral("Debug Log"), page);
    // The note is selectable so that the log path can be copied.
    debugLogNote_ = new QLabel(DebugLogNote(), debugLog);
    debugLogNote_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *dl = new QVBoxLayout(debugLog);
    dl->addWidget(debugLogNote_);

    auto *v = new QVBoxLayout(page);
    v->addWidget(messages);
    v->addWidget(layout);
    v->addWidget(debugLog);
    v->addStretch();
    return page;
}

// Takes the path from the active debug dump when there is one. Otherwise it builds the default log
// file name inside the settings folder, so a path is shown even before any logging has started.
QString TMyOptions::DebugLogNote()
{
    const TDump *dump = GetDebugDump();
    const QString file = dump ? QDir::toNativeSeparators(dump->FilePath())
                              : TMyRegistry::SettingsFolder() + TDump::DebugLogFileName(QStringLiteral("VylaStudio"));
    return QStringLiteral("The debug log is written only when the program is started\nwith a /debug= switch "
                          "naming what to log, for example:\n    VylaStudio /debug=usb /debug=cmd-tx\n"
                          "Areas: usb, serial, serial-rx, serial-tx, cmd-rx, cmd-tx, eth, readback.\n"
                          "Log file: %1")
        .arg(file);
}

QWidget *TMyOptions::MakeFilesPage()
{
    auto *page = new QWidget;
    recentProjects_ = new QSpinBox(page);
    recentPlaces_ = new QSpinBox(page);
    // Both spin boxes share the program's limits for recent entries; TakeValues clamps to the same
    // range again.
    for (QSpinBox *s : {recentProjects_, recentPlaces_})
        s->setRange(TProgramOptions::kRecentMin, TProgramOptions::kRecentMax);
    autoLoad_ = new QCheckBox(QStringLiteral("&Open most recently loaded project on startup automatically"), page);
    auto *grid = new QGridLayout;
    grid->addWidget(MakeBuddy(QStringLiteral("&Limit recently used projects to: "), recentProjects_, page), 0, 0);
    grid->addWidget(recentProjects_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("entries"), page), 0, 2);
    grid->addWidget(MakeBuddy(QStringLiteral("L&imit recently used places to: "), recentPlaces_, page), 1, 0);
    grid->addWidget(recentPlaces_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("entries"), page), 1, 2);
    grid->setColumnStretch(3, 1);
    auto *v = new QVBoxLayout(page);
    v->addLayout(grid);
    v->addWidget(autoLoad_);
    v->addStretch();
    return page;
}

QWidget *TMyOptions::MakeUpdatePage()
{
    auto *page = new QWidget;
    autoCheck_ = new QCheckBox(QStringLiteral("&Automatically check for updates when program is started"), page);
    auto *found = new QLabel(QStringLiteral("When an update has been found:"), page);
    installAuto_ = new QRadioButton(QStringLiteral("Automatically &download and install the update"), page);
    installAsk_ = new QRadioButton(QStringLiteral("Ask &me what I want to do"), page);
    checkUpdate_ = new QPushButton(QStringLiteral("Check for Update &Now"), page);
    connect(checkUpdate_, &QPushButton::clicked, this, &TMyOptions::CheckUpdateNow);
    // Shown only through SetUpdateConfigured(false); it starts out hidden.
    updateNotConfigured_ = new QLabel(QStringLiteral("Program update is not configured for this installation."), page);
    updateNotConfigured_->setWordWrap(true);
    updateNotConfigured_->hide();
    updateControls_ = new QWidget(page);
    auto *controls = new QVBoxLayout(updateControls_);
    controls->setContentsMargins(0, 0, 0, 0);
    // The update controls are reparented into one container so that SetUpdateConfigured can enable
    // or disable all of them in a single call.
    for (QWidget *w : {static_cast<QWidget *>(autoCheck_), static_cast<QWidget *>(found),
                       static_cast<QWidget *>(installAuto_), static_cast<QWidget *>(installAsk_)}) {
        w->setParent(updateControls_);
        controls->addWidget(w);
    }
    checkUpdate_->setParent(updateControls_);
    controls->addWidget(checkUpdate_, 0, Qt::AlignLeft);
    auto *v = new QVBoxLayout(page);
    v->addWidget(updateNotConfigured_);
    v->addWidget(updateControls_);
    v->addStretch();
    return page;
}

QWidget *TMyOptions::MakeGraphicsPage()
{
    auto *page = new QWidget;
    auto *defaults = new QGroupBox(QStringLiteral("Default Graphic Settings"), page);
    color8_ = new QComboBox(defaults);
    dither8_ = new QComboBox(defaults);
    color16_ = new QComboBox(defaults);
    dither16_ = new QComboBox(defaults);
    for (QComboBox *c : {color8_, color16_})
        c->addItems(kColorModes);
    for (QComboBox *c : {dither8_, dither16_})
        c->addItems(kDitherModes);
    // Changing either colour mode immediately re-checks which dithering choices are allowed.
    connect(color8_, &QComboBox::currentIndexChanged, this, &TMyOptions::ApplyColorRules);
    connect(color16_, &QComboBox::currentIndexChanged, this, &TMyOptions::ApplyColorRules);
    auto *form = new QFormLayout(defaults);
    form->addRow(MakeBuddy(QStringLiteral("&Color mode for sources with up to 256 colors:"), color8_, defaults),
                 color8_);
    form->addRow(MakeBuddy(QStringLiteral("D&ithering for these sources:"), dither8_, defaults), dither8_);
    form->addRow(MakeBuddy(QStringLiteral("Colo&r mode for sources with more colors:"), color16_, defaults),
                 color16_);
    form->addRow(MakeBuddy(QStringLiteral("Di&thering for these sources:"), dither16_, defaults), dither16_);
    graphicsInfo_ = MakeInfoLabel(QStringLiteral("Info about Default Graphic Settings"),
                                  QStringLiteral("New graphics take these colour modes unless you choose\n"
                                                 "another one when you add them. Dithering spreads the\n"
                                                 "colour error of each pixel over its neighbours."),
                                  defaults, this);
    form->addRow(graphicsInfo_);

    auto *temp = new QGroupBox(QStringLiteral("Temporary Graphic Files"), page);
    // Each button's id is its position in choices (0, 1 or 2), and that id is the stored
    // TempGraphFiles value.
    tempFiles_ = new QButtonGroup(this);
    const QStringList choices{"&Ask me every time for deleting", "&Delete always when project is closed",
                              "&Keep always"};
    auto *tv = new QVBoxLayout(temp);
    for (int i = 0; i < choices.size(); ++i) {
        auto *radio = new QRadioButton(choices[i], temp);
        tempFiles_->addButton(radio, i);
        tv->addWidget(radio);
    }
    pathEdit_ = new QLineEdit(temp);
    // The edit shows a shortened path while it does not have focus. The dialog's eventFilter swaps
    // the full path in and out on focus and resize events.
    pathEdit_->installEventFilter(this);
    pathEdit_->setMinimumWidth(pathEdit_->fontMetrics().averageCharWidth() * 40);
    browse_ = new QPushButton(QStringLiteral("&Browse..."), temp);
    connect(browse_, &QPushButton::clicked, this, &TMyOptions::Browse);
    tv->addWidget(MakeBuddy(QStringLiteral("&Path for temporary graphic files:"), pathEdit_, temp));
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(pathEdit_, 1);
    pathRow->addWidget(browse_);
    tv->addLayout(pathRow);
    tempInfo_ = MakeInfoLabel(QStringLiteral("Info about Temporary Graphic Files"),
                              QStringLiteral("Pictures pasted from the clipboard or taken as screenshots are\n"
                                             "kept as files in this folder, so that the project can refer to\n"
                                             "them. Choose here what happens to them when a project closes."),
                              temp, this);
    tv->addWidget(tempInfo_);

    auto *v = new QVBoxLayout(page);
    v->addWidget(defaults);
    v->addWidget(temp);
    v->addStretch();
    return page;
}

QWidget *TMyOptions::MakeSimulatorPage()
{
    auto *page = new QWidget;
    // Checked means anti-aliasing is off, so the handler below passes the inverted value to the
    // simulator.
    noAntiAliasing_ =
        new QCheckBox(QStringLiteral("Disable &anti-aliasing when zoom factor is a multiple of 100%"), page);
    backlight_ = new QCheckBox(QStringLiteral("Simulate &backlight intensity by reducing brightness of preview"), page);
    volume_ = new QSlider(Qt::Horizontal, page);
    volume_->setRange(0, 100);
    volume_->setPageStep(10);
    mute_ = new QToolButton(page);
    mute_->setCheckable(true);
    mute_->setText(QStringLiteral("&Mute"));
    sineWave_ =
        new QCheckBox(QStringLiteral("Play &sine-wave instead of rectangle signal causing a more pleasant sound"), page);
    toneInfo_ = MakeInfoLabel(QStringLiteral("Info about Tone Generation"),
                              QStringLiteral("The simulator plays the tones of the controller's beeper\n"
                                             "through the sound output of this computer."),
                              page, this);
    // These handlers change the running simulator at once, not at Ok. Cancelling undoes them
    // through the snapshot restored in done.
    connect(noAntiAliasing_, &QCheckBox::toggled, this, [this](bool off) {
        if (sim_)
            sim_->SetAntiAliasing(!off);
    });
    connect(backlight_, &QCheckBox::toggled, this, [this](bool on) {
        if (sim_)
            sim_->SetBacklightSimulation(on);
    });
    connect(sineWave_, &QCheckBox::toggled, this, [this](bool on) {
        if (sim_)
            sim_->SetSineWave(on);
    });
    connect(volume_, &QSlider::valueChanged, this, &TMyOptions::VolumeMoved);
    // Plays a test tone only when a drag ends, not on every step of the value, so the user hears
    // the new volume once.
    connect(volume_, &QSlider::sliderReleased, this, [this] {
        if (sim_)
            sim_->TestTone();
    });
    connect(mute_, &QToolButton::toggled, this, &TMyOptions::MuteToggled);
    auto *row = new QHBoxLayout;
    row->addWidget(MakeBuddy(QStringLiteral("&Volume"), volume_, page));
    row->addWidget(volume_, 1);
    row->addWidget(mute_);
    auto *v = new QVBoxLayout(page);
    v->addWidget(noAntiAliasing_);
    v->addWidget(backlight_);
    v->addLayout(row);
    v->addWidget(sineWave_);
    v->addWidget(toneInfo_);
    v->addStretch();
    return page;
}

namespace {

// The Java page's keys: section, key and default, in page order. The
// "JavaOptions" keys take theirs from the program's option table, which the
// IDE reads too.
struct TJavaKey {
    // Settings section the key is stored under.
    const char *section;
    const char *key;
    // -1 means the value comes from ReadJavaOption, the program's option table. Any other value is
    // the registry default for keys that are read directly.
    int fallback;
    const char *caption;
};
// The index of each entry is the index of its box in javaBoxes_. Entries 0 to 4 map in order to
// the TJavaOptionFlags fields; entry 5 is kept only in the registry.
const TJavaKey kJavaKeys[] = {
    {"JavaOptions", "AutoLoadFilesOnGetFocus", -1, "Automatically reload externally modified files"},
    {"JavaOptions", "AutoSaveFilesOnLooseFocus", -1, "Automatically save files when loosing focus"},
    {"JavaOptions", "AutoSaveFilesOnExit", -1, "Automatically save files when closing application"},
    {"Messages", "StopDebugOnModify", 0, "Automatically stop debugging when modifying files"},
    {"Messages", "AutoWriteProject", 0, "Automatically write Vyla project on mismatch"},
    {"Messages", "AskForCompilationOnProjectWrite", 0,
     "Automatically build Java Binary on Vyla project write if not up to date"},
};

// A remembered answer of a question counts as ticked only when it was Yes;
// a remembered No stays what it is.
bool ReadJavaKey(const TMyRegistry &reg, const TJavaKey &k)
{
    // For example, StopDebugOnModify stored as 1 ticks the box. Stored as 7, or missing so that
    // the fallback 0 applies, it leaves the box clear.
    if (k.fallback < 0)
        return ReadJavaOption(reg, QString::fromLatin1(k.key));
    return reg.ReadInteger(QString::fromLatin1(k.key), k.fallback, QString::fromLatin1(k.section)) == 1;
}

} // namespace

QWidget *TMyOptions::MakeJavaPage()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    // Indexes kJavaKeys by the same index, so javaBoxes_ must not hold more entries than
    // kJavaKeys.
    for (size_t i = 0; i < javaBoxes_.size(); ++i) {
        javaBoxes_[i] = new QCheckBox(QString::fromLatin1(kJavaKeys[i].caption), page);
        javaBoxes_[i]->setObjectName(QString::fromLatin1(kJavaKeys[i].key) + QStringLiteral("CB"));
        v->addWidget(javaBoxes_[i]);
    }
    // The project write on a mismatch is asked each time; the box stays out
    // of reach.
    javaBoxes_[4]->setVisible(false);
    javaBoxes_[4]->setEnabled(false);
    v->addStretch();
    return page;
}

// Pushes the stored flags into the new interface right away, then updates the page list so that
// the Java page appears or disappears to match.
void TMyOptions::SetJavaOptions(IJavaOptions *java)
{
    java_ = java;
    LoadJavaFlags();
    UpdateListedPages();
}

// Does nothing without both an interface and a registry. AskForCompilationOnProjectWrite has no
// flag field and is not passed to the interface here.
void TMyOptions::LoadJavaFlags()
{
    const TMyRegistry *reg = GetMyRegistry();
    if (!java_ || !reg)
        return;
    TJavaOptionFlags f;
    f.autoLoadFilesOnGetFocus = ReadJavaKey(*reg, kJavaKeys[0]);
    f.autoSaveFilesOnLooseFocus = ReadJavaKey(*reg, kJavaKeys[1]);
    f.autoSaveFilesOnExit = ReadJavaKey(*reg, kJavaKeys[2]);
    f.stopDebugOnModify = ReadJavaKey(*reg, kJavaKeys[3]);
    f.autoWriteProject = ReadJavaKey(*reg, kJavaKeys[4]);
    java_->SetJavaFlags(f);
}

// Shows the interface's current flags rather than the registry values. ShowPage calls
// LoadJavaFlags first, so the two agree when the dialog opens.
void TMyOptions::ShowJavaFlags()
{
    if (!java_)
        return;
    const TJavaOptionFlags f = java_->JavaFlags();
    const bool values[] = {f.autoLoadFilesOnGetFocus, f.autoSaveFilesOnLooseFocus, f.autoSaveFilesOnExit,
                           f.stopDebugOnModify, f.autoWriteProject};
    // Only the first five boxes have flag fields. The sixth is read straight from the registry,
    // and it stays clear when there is no registry.
    for (size_t i = 0; i < 5; ++i)
        javaBoxes_[i]->setChecked(values[i]);
    const TMyRegistry *reg = GetMyRegistry();
    javaBoxes_[5]->setChecked(reg && ReadJavaKey(*reg, kJavaKeys[5]));
}

// Gives the flags to the interface first, then also saves all six boxes, so the settings outlast
// the interface.
void TMyOptions::WriteJavaFlags()
{
    if (!java_)
        return;
    TJavaOptionFlags f;
    f.autoLoadFilesOnGetFocus = javaBoxes_[0]->isChecked();
    f.autoSaveFilesOnLooseFocus = javaBoxes_[1]->isChecked();
    f.autoSaveFilesOnExit = javaBoxes_[2]->isChecked();
    f.stopDebugOnModify = javaBoxes_[3]->isChecked();
    f.autoWriteProject = javaBoxes_[4]->isChecked();
    java_->SetJavaFlags(f);
    TMyRegistry *reg = GetMyRegistry();
    if (!reg)
        return;
    for (size_t i = 0; i < javaBoxes_.size(); ++i) {
        const TJavaKey &k = kJavaKeys[i];
        const QString key = QString::fromLatin1(k.key), section = QString::fromLatin1(k.section);
        const bool on = javaBoxes_[i]->isChecked();
        // A question answered No for good keeps that answer while unticked.
        if (!on && section == QLatin1String("Messages") && reg->ReadInteger(key, 0, section) == 7)
            continue;
        // Writes 1 for ticked and 0 for unticked. For example, StopDebugOnModify stored as 7 with
        // its box clear is skipped and stays 7; the same key with its box ticked becomes 1.
        reg->WriteInteger(key, on ? 1 : 0, section);
    }
}

// Returns null for an index outside the stack.
QWidget *TMyOptions::Page(int page) const { return stack_->widget(page); }

QRadioButton *TMyOptions::TempFilesRadio(int value) const
{
    // Returns null when no button has that id.
    return qobject_cast<QRadioButton *>(tempFiles_->button(value));
}

bool TMyOptions::IsPageListed(int page) const
{
    // The General, Files and Graphics pages are always listed. The others depend on a callback or
    // interface being set, and an unknown page number counts as not listed.
    switch (page) {
    case pgGeneral:
    case pgFiles:
    case pgGraphics:
        return true;
    case pgUpdate:
        return bool(OnCheckUpdateNow);
    case pgSimulator:
        return sim_ != nullptr;
    case pgJava:
        return java_ != nullptr;
    default:
        return false;
    }
}

void TMyOptions::SetUpdateConfigured(bool configured)
{
    // Disabling the container greys out every update control at once, including Check for Update
    // Now.
    updateNotConfigured_->setVisible(!configured);
    updateControls_->setEnabled(configured);
}

void TMyOptions::UpdateListedPages()
{
    // Uses the row index as the page number. A hidden row stays in the list, so the row numbers do
    // not shift.
    for (int i = 0; i < pageList_->count(); ++i)
        pageList_->item(i)->setHidden(!IsPageListed(i));
    // The reset button works only when a window-layout callback has been set.
    resetLayout_->setEnabled(bool(OnResetWindowLayout));
}

void TMyOptions::SetSimulatorOptions(ISimulatorOptions *sim)
{
    sim_ = sim;
    UpdateListedPages();
}

int TMyOptions::CurrentPage() const { return stack_->currentIndex(); }

// Unlisted pages fall back to General. The stack is also set directly because setCurrentRow sends
// no signal when the row does not change.
void TMyOptions::SelectPage(int page)
{
    if (!IsPageListed(page))
        page = pgGeneral;
    pageList_->setCurrentRow(page);
    stack_->setCurrentIndex(page);
}

// Adding n keeps the sum non-negative for a backward step. For example, with n = 6, current page 0
// and delta -1, the next page is (0 - 1 + 6) % 6 = 5; if Java is not listed, the next step gives
// 4. The loop runs at most n times, and General is always listed, so it stops on a listed page.
void TMyOptions::StepPage(int delta)
{
    const int n = pageList_->count();
    int page = CurrentPage();
    for (int i = 0; i < n; ++i) {
        page = (page + delta + n) % n;
        if (IsPageListed(page))
            break;
    }
    SelectPage(page);
    FocusFirstControl();
}

// Walks the focus chain starting after the page, stops when it wraps back to the page or reaches
// null, and focuses the first descendant that is enabled, visible within the page and reachable by
// Tab. If none qualifies, focus is left where it was.
void TMyOptions::FocusFirstControl()
{
    QWidget *page = stack_->currentWidget();
    const QList<QWidget *> children = page->findChildren<QWidget *>();
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (children.contains(w) && w->isEnabled() && w->isVisibleTo(page) && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// Starts from defaults and the default temporary path, then overlays whatever the registry holds.
// Without a registry the controls show the defaults.
void TMyOptions::Reload()
{
    options_ = TProgramOptions();
    options_.TempGraphPath = TProgramOptions::DefaultTempGraphPath();
    if (const TMyRegistry *reg = GetMyRegistry())
        options_.Load(*reg);
    recentProjects_->setValue(options_.RecentProjects);
    recentPlaces_->setValue(options_.RecentPlaces);
    autoLoad_->setChecked(options_.AutoLoadProject);
    autoCheck_->setChecked(options_.AutoCheckUpdate);
    (options_.AutoInstallUpdate ? installAuto_ : installAsk_)->setChecked(true);
    // The stored value is used as an index into the combo box.
    color8_->setCurrentIndex(options_.Color8Bit);
    dither8_->setCurrentIndex(options_.Dither8Bit);
    color16_->setCurrentIndex(options_.Color16Bit);
    dither16_->setCurrentIndex(options_.Dither16Bit);
    // A stored choice the dialog does not know leaves every button clear.
    tempFiles_->setExclusive(false);
    for (QAbstractButton *b : tempFiles_->buttons())
        b->setChecked(false);
    tempFiles_->setExclusive(true);
    if (TProgramOptions::IsTempGraphFilesValid(options_.TempGraphFiles))
        tempFiles_->button(options_.TempGraphFiles)->setChecked(true);
    fullPath_ = options_.TempGraphPath;
    ShowElidedPath();
    // Needed last. Setting the colour combos above runs the rules while the dither combos still
    // hold older values, and the stored dither values set afterwards may be ones the chosen colour
    // mode does not allow.
    ApplyColorRules();
}

void TMyOptions::ApplyColorRules()
{
    // 8-bit sources: dithering only for monochrome; 16-bit: not for 16-bit colour.
    const bool dither8 = color8_->currentIndex() == 0;
    if (!dither8)
        dither8_->setCurrentIndex(0);
    dither8_->setEnabled(dither8);
    const bool dither16 = color16_->currentIndex() != 2;
    if (!dither16)
        dither16_->setCurrentIndex(0);
    dither16_->setEnabled(dither16);
}

// While the user is editing, the live text is the path. Otherwise the edit shows a shortened path,
// so the full value comes from fullPath_.
QString TMyOptions::TempPathText() const { return pathEdit_->hasFocus() ? pathEdit_->text() : fullPath_; }

// The space reserved for the Browse button plus 10 pixels is taken off the width, clamped at 0.
// The middle of the path is elided so both ends stay readable, and the cursor moves to 0 so the
// start is shown.
void TMyOptions::ShowElidedPath()
{
    if (pathEdit_->hasFocus()) {
        pathEdit_->setText(fullPath_);
        return;
    }
    const int width = std::max(0, pathEdit_->width() - browse_->width() - 10);
    pathEdit_->setText(pathEdit_->fontMetrics().elidedText(fullPath_, Qt::ElideMiddle, width));
    pathEdit_->setCursorPosition(0);
}

// Focus in shows the full path for editing. Focus out keeps what was typed as the new full path
// and shortens the display again, and a resize re-shortens it for the new width. Every event is
// passed on to the base class, so none are consumed here.
bool TMyOptions::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pathEdit_) {
        if (event->type() == QEvent::FocusIn) {
            pathEdit_->setText(fullPath_);
        } else if (event->type() == QEvent::FocusOut) {
            fullPath_ = pathEdit_->text();
            ShowElidedPath();
        } else if (event->type() == QEvent::Resize && !pathEdit_->hasFocus()) {
            ShowElidedPath();
        }
    } else if (watched == graphicsInfo_ || watched == tempInfo_ || watched == toneInfo_) {
        // The three info labels widen the hint to 480 while the pointer is over them. Leave resets
        // it with -1, and done resets it too in case the dialog closes while the pointer is still
        // over a label.
        if (event->type() == QEvent::Enter)
            SetRibbonHintWidth(480);
        else if (event->type() == QEvent::Leave)
            SetRibbonHintWidth(-1);
    }
    return QDialog::eventFilter(watched, event);
}

void TMyOptions::Browse()
{
    TDirDialog dialog;
    dialog.SetPrompt(QStringLiteral("Directory for temporary graphic files"));
    // Starts from what the user is editing, or from the full path when the edit does not have
    // focus.
    dialog.SetDirectory(pathEdit_->hasFocus() ? pathEdit_->text() : fullPath_);
    if (!dialog.Execute())
        return;
    fullPath_ = dialog.GetDirectory();
    // A non-empty path gets a trailing slash, matching the form that TakeValues produces.
    if (!fullPath_.isEmpty() && !fullPath_.endsWith(u'/'))
        fullPath_ += u'/';
    // Focusing first runs the FocusIn handler, which puts the old full path into the edit; the new
    // path is written over it afterwards. Focus stays in the edit, so TakeValues reads this text.
    pathEdit_->setFocus();
    pathEdit_->setText(fullPath_);
    pathEdit_->end(false);
}

// Starts from the loaded options, so fields the dialog does not show keep their stored values.
TProgramOptions TMyOptions::TakeValues()
{
    // The held values change only when they are written.
    TProgramOptions o = options_;
    o.RecentProjects = std::clamp(recentProjects_->value(), TProgramOptions::kRecentMin, TProgramOptions::kRecentMax);
    o.RecentPlaces = std::clamp(recentPlaces_->value(), TProgramOptions::kRecentMin, TProgramOptions::kRecentMax);
    o.AutoLoadProject = autoLoad_->isChecked();
    o.AutoCheckUpdate = autoCheck_->isChecked();
    o.AutoInstallUpdate = installAuto_->isChecked();
    o.Color8Bit = color8_->currentIndex();
    o.Dither8Bit = dither8_->currentIndex();
    o.Color16Bit = color16_->currentIndex();
    o.Dither16Bit = dither16_->currentIndex();
    // checkedId is -1 when no button is checked, and in that case the stored choice is kept.
    if (tempFiles_->checkedId() >= 0)
        o.TempGraphFiles = tempFiles_->checkedId();
    if (pathEdit_->hasFocus())
        fullPath_ = pathEdit_->text();
    // For example, " C:/Temp " becomes "C:/Temp/". An empty path stays empty. fullPath_ is updated
    // to match, so calling this has a side effect on the displayed value.
    o.TempGraphPath = fullPath_.trimmed();
    if (!o.TempGraphPath.isEmpty() && !o.TempGraphPath.endsWith(u'/'))
        o.TempGraphPath += u'/';
    fullPath_ = o.TempGraphPath;
    return o;
}

// options_ takes the new values even when nothing can be saved. A missing registry counts as
// success; a save error shows a message box and returns false.
bool TMyOptions::Write(const TProgramOptions &values)
{
    options_ = values;
    TMyRegistry *reg = GetMyRegistry();
    if (!reg)
        return true;
    try {
        options_.Save(*reg);
    } catch (const std::exception &e) {
        ShowMsgBox(QStringLiteral("Unable to save the program options\f%1").arg(EscapeHtml(QString::fromUtf8(e.what()))),
                   MB_OK | MB_ICONHAND);
        return false;
    }
    return true;
}

void TMyOptions::Ok()
{
    const TProgramOptions values = TakeValues();
    const QString path = values.TempGraphPath;
    // An empty path skips the check. A path that is not an existing folder brings up the Graphics
    // page with the edit focused, so the user sees what the question is about.
    if (!path.isEmpty() && !QFileInfo(path).isDir()) {
        SelectPage(pgGraphics);
        pathEdit_->setFocus();
        const int answer =
            ShowMsgBox(QStringLiteral("The selected path for temporary graphic files does not exist\fCreate the path now?"),
                       MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDYES) {
            // If creating the folder fails, the user is told and the options are still saved with
            // that path. Answering No saves the path without creating it.
            if (!QDir().mkpath(path)) {
                // QDir gives no reason; the system's answer for the path itself does.
                errno = 0;
                ::mkdir(QFile::encodeName(path).constData(), 0777);
                ShowMsgBox(QStringLiteral("Error on creating path for temporary graphic files\fError: '%1'")
                               .arg(EscapeHtml(GetLastErrorText())),
                           MB_OK | MB_ICONHAND);
            }
        } else if (answer != IDNO) {
            return; // stays open, nothing written
        }
    }
    Write(values);
    try {
        // Java flags are saved after the other options. A failure here is reported but does not
        // stop the dialog from closing.
        WriteJavaFlags();
    } catch (const std::exception &e) {
        ShowMsgBox(QStringLiteral("Unable to save the program options\f%1").arg(EscapeHtml(QString::fromUtf8(e.what()))),
                   MB_OK | MB_ICONHAND);
    }
    accept();
}

// Saves the current values first, so the update check sees any settings just changed on the page.
void TMyOptions::CheckUpdateNow()
{
    Write(TakeValues());
    accept();
    // The check runs once the dialog is gone.
    if (OnCheckUpdateNow)
        PostMainThreadCall([callback = OnCheckUpdateNow] { callback(); });
}

void TMyOptions::ResetLayout()
{
    // Rejecting first runs done, which restores the simulator snapshot and closes the dialog
    // before the layout is reset.
    reject();
    if (OnResetWindowLayout)
        OnResetWindowLayout();
}

void TMyOptions::ShowAllMessagesAgain()
{
    // Removes the whole Messages section. The Java keys stored in that section (entries 3 to 5 of
    // kJavaKeys) are erased with it. Errors are ignored, and the confirmation is shown either way.
    if (TMyRegistry *reg = GetMyRegistry()) {
        try {
            reg->EraseSection(QStringLiteral("Messages"));
        } catch (...) {
        }
    }
    ShowMsgBox(QStringLiteral("All warnings, hints and messages are enabled now"), MB_OK | MB_ICONASTERISK);
}

void TMyOptions::SyncSimulatorPage()
{
    if (!sim_)
        return;
    // The blocker keeps MuteToggled from running, so the tooltip is set by hand here.
    const QSignalBlocker muteBlock(mute_);
    mute_->setChecked(sim_->GetMuted());
    mute_->setToolTip(sim_->GetMuted() ? QStringLiteral("Play Vyla tones") : QStringLiteral("Mute Vyla tone output"));
    // The flag makes VolumeMoved ignore this change, so it is not sent back to sim_ and does not
    // change mute_.
    sliderByProgram_ = true;
    volume_->setValue(sim_->GetVolume());
    sliderByProgram_ = false;
    // Blocking these signals keeps the toggle handlers from calling back into the simulator's
    // setters.
    const QSignalBlocker b1(sineWave_), b2(noAntiAliasing_), b3(backlight_);
    sineWave_->setChecked(sim_->GetSineWave());
    noAntiAliasing_->setChecked(!sim_->GetAntiAliasing());
    backlight_->setChecked(sim_->GetBacklightSimulation());
}

void TMyOptions::VolumeMoved(int value)
{
    // Ignores the change while SyncSimulatorPage sets the value and while no simulator is
    // attached.
    if (sliderByProgram_ || !sim_)
        return;
    sim_->SetVolume(value);
    // 0 mutes and any other position unmutes, as the mute button does.
    mute_->setChecked(value == 0);
}

void TMyOptions::MuteToggled(bool muted)
{
    // The tooltip describes what the button will do next: play the tones while muted, or mute them
    // while playing.
    mute_->setToolTip(muted ? QStringLiteral("Play Vyla tones") : QStringLiteral("Mute Vyla tone output"));
    if (sim_)
        sim_->SetMuted(muted);
}

// Reloading each time drops any edits from an earlier showing that were not saved.
int TMyOptions::ShowPage(int page)
{
    Reload();
    LoadJavaFlags();
    ShowJavaFlags();
    UpdateListedPages();
    // Only these pages are reached by number (message links, callers).
    SelectPage(page == pgUpdate || page == pgGraphics || page == pgSimulator ? page : pgGeneral);
    // The snapshot is taken only when a simulator is attached. The flag tells done whether there
    // is anything to restore.
    snapshotTaken_ = false;
    if (sim_) {
        snapshot_ = TSimulatorSnapshot::Take(*sim_);
        snapshotTaken_ = true;
        SyncSimulatorPage();
        toneTimer_->start();
    }
    adjustSize();
    // The current size becomes the minimum, so no page can be shrunk below its layout.
    setMinimumSize(sizeHint());
    CenterOnOwner(this);
    // Deferred until the event loop runs inside exec, after the dialog is shown, so that
    // visibility and focus work for the chosen page.
    QTimer::singleShot(0, this, [this] { FocusFirstControl(); });
    return exec();
}

// Every way of closing the dialog passes through here, including Ok, Cancel, the close button and
// ResetLayout. Any result other than Accepted undoes the live simulator changes by restoring the
// snapshot.
void TMyOptions::done(int result)
{
    SetRibbonHintWidth(-1);
    toneTimer_->stop();
    if (result != QDialog::Accepted && snapshotTaken_ && sim_)
        snapshot_.Restore(*sim_);
    snapshotTaken_ = false;
    QDialog::done(result);
}
