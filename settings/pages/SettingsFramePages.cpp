// The settings frame's category list and its nine pages: which control
// edits which field, with its captions, limits and handlers.
#include "settings/pages/SettingsFrame.h"

#include "project/EEProm.h"
#include "settings/pages/CategoryList.h"

#include "settings/core/LcdTypes.h"
#include "settings/core/SetupFields.h"
#include "settings/pages/IpAddressEdit.h"
#include "settings/pages/KeyGrid.h"
#include "settings/pages/PortsFrame.h"

#include "foundation/SdNames.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/OfficeControls.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/SpinEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Builds the bold caption strip that heads each section of a page. Its fixed height is the bold
// font's line height plus 6 scaled pixels, so a 16 px line gives a 22 px strip at unit scale. The
// minimum width is the caption's advance plus 16 scaled pixels, so the text is never clipped. It
// expands sideways to fill the page but never grows taller.
TOfficeLabelImage *MakeSection(QWidget *parent, const QString &name, const QString &caption)
{
    auto *label = new TOfficeLabelImage(parent);
    label->setObjectName(name);
    label->SetCaption(caption);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->BackgroundColor = QColor(0xDD, 0xE7, 0xF4);
    label->FontColor = QColor(0x15, 0x42, 0x8B);
    // The caption offsets go through ScaleToFormDpi like every pixel measure in this file, so they
    // keep their proportion to the strip at any DPI.
    label->XCaption = ScaleToFormDpi(parent, 6);
    label->YCaption = ScaleToFormDpi(parent, 3);
    // The metrics come from the bolded copy of the font, because bold text is wider than the
    // label's plain face and measuring the plain one would undersize the strip.
    const QFontMetrics fm(font);
    label->setFixedHeight(fm.height() + ScaleToFormDpi(parent, 6));
    label->setMinimumWidth(fm.horizontalAdvance(caption) + ScaleToFormDpi(parent, 16));
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return label;
}

// Makes a plain named container. Page builders pass a null parent, and the page stays unowned
// until BuildPages hands it to a scroll area with setWidget.
QWidget *MakePanel(QWidget *parent, const char *name)
{
    auto *panel = new QWidget(parent);
    // QString::fromLatin1 copies the characters, so the caller's char buffer only has to live for
    // the length of this call.
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

// Installs the form layout on the panel itself. The 16 px left margin indents the rows under their
// section strip.
QFormLayout *MakeForm(QWidget *panel)
{
    auto *form = new QFormLayout(panel);
    form->setContentsMargins(ScaleToFormDpi(panel, 16), ScaleToFormDpi(panel, 2), ScaleToFormDpi(panel, 8),
                             ScaleToFormDpi(panel, 4));
    // FieldsStayAtSizeHint keeps each field at its own hint, together with the minimum widths the
    // Make* helpers set, instead of stretching every row to the form's width.
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return form;
}

// Single-line text field whose maxLength caps what the user can type or paste; for example, the
// project description stops at 31 characters.
QLineEdit *MakeText(QWidget *parent, const char *name, int maxLength)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    edit->setMinimumWidth(ScaleToFormDpi(parent, 200));
    return edit;
}

} // namespace

// ------------------------------------------------------------ helpers

TKitSpinEdit *TSettingsFrame::MakeSpin(QWidget *parent, const char *name, int minimum, int maximum)
{
    // The concrete TAdvOfficeSpinEdit is handed back through its TKitSpinEdit base, which is all
    // the handlers below use.
    auto *spin = new TAdvOfficeSpinEdit(parent);
    spin->setObjectName(QString::fromLatin1(name));
    // These limits are what BoundedValue, MinValue and MaxValue later read when the value is
    // clamped or rounded on exit.
    spin->SetRange(minimum, maximum);
    spin->setMinimumWidth(ScaleToFormDpi(parent, 90));
    return spin;
}

// Items are added in the given order, so an index in the combo is the position in the items list.
// Lists built with no items (display type, start-up port) stay empty here.
QComboBox *TSettingsFrame::MakeList(QWidget *parent, const char *name, const QStringList &items)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->addItems(items);
    list->setMinimumWidth(ScaleToFormDpi(parent, 120));
    return list;
}

// Named checkbox with its caption. It has no handler until a ConnectModified or explicit connect
// call adds one.
QCheckBox *TSettingsFrame::MakeCheck(QWidget *parent, const char *name, const QString &caption)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Hooks a control so user changes mark the frame dirty. With general set, a change goes to
// GlobalModified, otherwise to Modified. The first matching type wins, and a control of any other
// type gets no connection at all.
void TSettingsFrame::ConnectModified(QWidget *control, bool general)
{
    // The lambda captures general by value, so each control keeps the choice made at hook-up time.
    auto mark = [this, general] {
        if (general)
            GlobalModified();
        else
            Modified();
    };
    // Checkboxes, radio buttons and line edits use signals that fire only on user action (clicked,
    // textEdited). currentIndexChanged on a combo box also fires when code sets the index.
    if (auto *box = qobject_cast<QCheckBox *>(control))
        connect(box, &QCheckBox::clicked, this, mark);
    else if (auto *list = qobject_cast<QComboBox *>(control))
        connect(list, &QComboBox::currentIndexChanged, this, mark);
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        connect(edit, &QLineEdit::textEdited, this, mark);
    else if (auto *radio = qobject_cast<QRadioButton *>(control))
        connect(radio, &QRadioButton::clicked, this, mark);
    else if (auto *spin = dynamic_cast<TKitSpinEdit *>(control)) {
        // Assigning OnChange and OnExit replaces whatever handlers the spin edit had. A later
        // assignment, such as the LCD width and height exit handlers, in turn replaces these two.
        spin->OnChange = TNotifyEvent([mark](QObject *) { mark(); });
        // Leaving the edit clamps its text; see ClampOnExit.
        spin->OnExit = TNotifyEvent([this, spin](QObject *) { ClampOnExit(spin); });
    }
}

// Clamps a spin edit's text to its limits when focus leaves it. It writes back only when the text
// differs from the bounded number, so a valid entry is left alone.
void TSettingsFrame::ClampOnExit(TKitSpinEdit *edit)
{
    // The edit takes any digits while the user types; what it holds when it
    // is left lies within its limits, as the record needs it.
    const int bounded = edit->BoundedValue();
    // Comparing text and not value also rewrites non-canonical input. With limits 1..255, "300"
    // becomes "255" and "007" becomes "7", while "42" is untouched.
    if (edit->Text() != QString::number(bounded)) {
        // The write-back is made under the frame's update bracket, not as a plain edit.
        TUpdateBracket bracket(*this);
        edit->SetValue(bounded);
    }
}

// Gives a spin edit step rounding. The change handler defers to RoundUpDownChange. For the two
// blink-period edits it also restarts the live blink test, blinkTest 0 being the LED test and
// anything else the backlight test.
void TSettingsFrame::ConnectRounded(TKitSpinEdit *edit, int step, bool restartBlink, int blinkTest)
{
    edit->OnChange = TNotifyEvent([this, edit, step, restartBlink, blinkTest](QObject *) {
        // Rounding runs on every change, before the blink-test check, so the test restarts with
        // the value the edit now holds.
        RoundUpDownChange(edit, step);
        // Rounded edits that are not blink periods stop here. So does any change made while the
        // frame is updating, which keeps loading values from starting a test.
        if (!restartBlink || IsUpdating())
            return;
        // The checkbox is looked up at call time, so the lambda is valid as long as the matching
        // Test checkbox exists by the time the edit changes.
        QCheckBox *test = blinkTest == 0 ? TestBlinkPeriodCB : TestBacklightBlinkPeriodCB;
        const int v = edit->Value();
        // A half-typed value outside the limits never restarts the test. It also only restarts
        // while the Test box is both enabled and checked.
        if (v >= edit->MinValue() && v <= edit->MaxValue() && test->isEnabled() && test->isChecked())
            StartBlinkTest(blinkTest, true);
    });
    // Filters are put on both the spin edit and its inner line edit, because key events reach the
    // line edit and not the outer widget.
    edit->installEventFilter(this);
    edit->LineEdit()->installEventFilter(this);
    // The step is stored as a dynamic property so the event filter can read it back from the
    // widget alone.
    edit->setProperty("roundStep", step);
    // This exit handler replaces any earlier OnExit, so a rounded edit must not also go through
    // ConnectModified.
    edit->OnExit = TNotifyEvent([this, edit, step](QObject *) {
        // Leaving rounds a value within the limits to the step and brings one
        // outside them (or a text that is no number) to the nearer limit:
        // nothing else would clamp it before it reaches the record.
        const int v = edit->Value();
        // Leaving the field ends the typing state the key filter tracks, whether or not the value
        // changes.
        typing_ = false;
        // RoundToStep is given the edit's current limits, so it always rounds against the range
        // the edit has at that moment.
        const int rounded = RoundToStep(v, edit->MinValue(), edit->MaxValue(), step);
        // As in ClampOnExit, a non-canonical text is rewritten even when the rounded number equals
        // the value.
        if (rounded != v || edit->Text() != QString::number(rounded))
            edit->SetValue(rounded);
    });
}

// Creates the timer for one blink test and ties it to that test's checkbox. Test 0 is the LED
// blink period and 1 the backlight blink period. The checkbox must already exist, which is why
// each page builder calls this after making its Test box.
QTimer *TSettingsFrame::MakeBlinkTest(int test)
{
    // The timer is owned by the frame, not by a page, and neither its interval nor a start is set
    // here.
    auto *timer = new QTimer(this);
    timer->setObjectName(QString::fromLatin1(test == 0 ? "BlinkTimer" : "BacklightBlinkTimer"));
    // Each timeout toggles the indicator for this test only; the index is captured by value.
    connect(timer, &QTimer::timeout, this, [this, test] { ToggleBlink(test); });
    QCheckBox *box = test == 0 ? TestBlinkPeriodCB : TestBacklightBlinkPeriodCB;
    // Checking or unchecking the box starts or stops the test with that state.
    connect(box, &QCheckBox::clicked, this, [this, test](bool on) { StartBlinkTest(test, on); });
    // One toggle at creation puts the indicator into a defined first state before any timer runs.
    ToggleBlink(test);
    return timer;
}

// ------------------------------------------------------------ list and pager

void TSettingsFrame::BuildList()
{
    // Fills the category list from SettingsPages. Pages marked as a category get a checkbox item
    // that starts checked; all others get a plain text item.
    SettingsAPPList = new TCategoryList(*this, this);
    SettingsAPPList->setMinimumWidth(ScaleToFormDpi(this, 190));
    SettingsAPPList->setMaximumWidth(ScaleToFormDpi(this, 230));
    const auto &pages = SettingsPages();
    // The list follows PagesInListOrder, which can differ from the page order. So each item
    // carries its page number in Tag, and ListItems is indexed by page number, not by list row.
    for (int pager : PagesInListOrder()) {
        const TSettingsPageInfo &info = pages[size_t(pager)];
        TPolyItem *item = nullptr;
        if (info.category) {
            auto *check = SettingsAPPList->AddItem<TCheckItem>();
            check->Checked = true;
            item = check;
        } else {
            item = SettingsAPPList->AddItem<TTextItem>();
        }
        item->Caption = QString::fromLatin1(info.caption);
        item->Tag = pager;
        // Each row is 26 scaled pixels high.
        item->Height = ScaleToFormDpi(this, 26);
        // ListItems[pager] lets code go from a page number straight to its list item without
        // searching the list.
        ListItems[size_t(pager)] = item;
    }
}

void TSettingsFrame::BuildPages()
{
    // Builds the stacked pager. Page i lands at stack index i, the same number the list items
    // carry in Tag.
    SettingsAPP = new QStackedWidget(this);
    SettingsAPP->setObjectName(QStringLiteral("SettingsAPP"));
    // The names and the builders below must stay in the same order and count as SettingsPageCount,
    // or a scroll box gets another page's name.
    static const char *names[SettingsPageCount] = {"GeneralAPP",  "HardwareAPP", "IO_APP",
                                                   "MessagesAPP", "PC_ControlAPP", "TCP_IP_APP",
                                                   "StartupAPP",  "AppearanceAPP", "KeyboardAPP"};
    // A braced initializer list runs its elements left to right, so the pages are always built
    // General first and Keyboard last.
    QWidget *contents[SettingsPageCount] = {BuildGeneralPage(),  BuildHardwarePage(), BuildIoPage(),
                                            BuildMessagesPage(), BuildPcControlPage(), BuildTcpIpPage(),
                                            BuildStartupPage(),  BuildDisplayPage(),  BuildKeyboardPage()};
    for (int i = 0; i < SettingsPageCount; ++i) {
        auto *scroll = new QScrollArea(SettingsAPP);
        scroll->setObjectName(QString::fromLatin1(names[i]));
        // setWidgetResizable lets a short page fill the viewport while a long one scrolls.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // setWidget reparents the parentless page into the scroll area, which then owns it.
        scroll->setWidget(contents[i]);
        // The viewport filter lets the frame see mouse and wheel events on the page background.
        scroll->viewport()->installEventFilter(this);
        // ScrollBoxes keeps each page's scroll area by page index.
        ScrollBoxes[size_t(i)] = scroll;
        SettingsAPP->addWidget(scroll);
    }
}

// ------------------------------------------------------------ General

QWidget *TSettingsFrame::BuildGeneralPage()
{
    // The General page: project description, read-back protection, the controller list with
    // Auto-Set, and the development panel for storing graphics on the SD card.
    auto *page = MakePanel(nullptr, "GeneralPage");
    auto *v = new QVBoxLayout(page);
    v->addWidget(MakeSection(page, QStringLiteral("ProjectOLI"), QStringLiteral("Project")));
    auto *projectPanel = MakePanel(page, "ProjectPanel");
    auto *form = MakeForm(projectPanel);
    // The description is capped at 31 characters by the line edit itself.
    DescriptionAE = MakeText(projectPanel, "DescriptionAE", 31);
    DescriptionAE->setMinimumWidth(ScaleToFormDpi(this, 280));
    form->addRow(QStringLiteral("&Description: "), DescriptionAE);
    ReadProtectCB = MakeCheck(projectPanel, "ReadProtectCB", QStringLiteral("Disable &read back"));
    form->addRow(ReadProtectCB);
    v->addWidget(projectPanel);

    v->addWidget(MakeSection(page, QStringLiteral("ControllerOLI"), QStringLiteral("Vyla Controller")));
    auto *controllerPanel = MakePanel(page, "ControllerPanel");
    auto *ch = new QHBoxLayout(controllerPanel);
    ch->setContentsMargins(ScaleToFormDpi(this, 16), 0, ScaleToFormDpi(this, 8), 0);
    ControllerAVPL = new TPolyList(controllerPanel);
    ControllerAVPL->setObjectName(QStringLiteral("ControllerAVPL"));
    // With reordering off, an item's position always equals its Tag, which is the index
    // ChooseControllerIndex receives.
    ControllerAVPL->SetReorder(false);
    for (int i = 0; i < ControllerItemCount; ++i) {
        auto *item = ControllerAVPL->AddItem<TTextItem>();
        // One item per ControllerItemCount entry, captioned by ControllerCaption(i).
        item->Caption = ControllerCaption(i);
        item->Tag = i;
        item->Height = ScaleToFormDpi(this, 24);
    }
    // The height leaves room for seven 26 px rows plus 6 px, 188 px before scaling.
    ControllerAVPL->setMinimumSize(ScaleToFormDpi(this, 380), ScaleToFormDpi(this, 7 * 26 + 6));
    ControllerAVPL->setMaximumWidth(ScaleToFormDpi(this, 460));
    // A selection change made while the frame is updating is ignored, and so is an index of -1,
    // which means nothing is selected.
    connect(ControllerAVPL, &TPolyList::selectionChanged, this, [this](int index) {
        if (!IsUpdating() && index >= 0)
            ChooseControllerIndex(index);
    });
    ch->addWidget(ControllerAVPL);
    AutoSetButton = new TGlowButton(controllerPanel);
    AutoSetButton->setObjectName(QStringLiteral("AutoSetButton"));
    AutoSetButton->SetCaption(QStringLiteral("&Auto-Set"));
    AutoSetButton->setMinimumSize(ScaleToFormDpi(this, 90), ScaleToFormDpi(this, 28));
    // Auto-Set is wired through the button's OnClick event rather than a Qt signal.
    AutoSetButton->OnClick = TNotifyEvent([this](QObject *) { AutoSetButtonClick(); });
    // AlignTop keeps the button level with the first row of the list and keeps it from stretching.
    ch->addWidget(AutoSetButton, 0, Qt::AlignTop);
    ch->addStretch(1);
    v->addWidget(controllerPanel);

    DevelopmentPanel = MakePanel(page, "DevelopmentPanel");
    auto *dv = new QVBoxLayout(DevelopmentPanel);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->addWidget(MakeSection(DevelopmentPanel, QStringLiteral("DevelopmentOLI"),
                              QStringLiteral("Development Settings")));
    auto *sdPanel = MakePanel(DevelopmentPanel, "SdCardPanel");
    auto *sdForm = MakeForm(sdPanel);
    PathCB = MakeCheck(sdPanel, "PathCB", QStringLiteral("Store graphics on micro &SD card"));
    sdForm->addRow(PathCB);
    PathAE = MakeText(sdPanel, "PathAE", 40);
    // The path field starts disabled and follows the PathCB checkbox's state from the click
    // handler below.
    PathAE->setEnabled(false);
    // The filter lets the frame see keys typed into the path field.
    PathAE->installEventFilter(this);
    sdForm->addRow(QStringLiteral("&Path: "), PathAE);
    PathErrorLabel = new QLabel(QStringLiteral("Error in path name"), sdPanel);
    PathErrorLabel->setObjectName(QStringLiteral("PathErrorLabel"));
    PathErrorLabel->setStyleSheet(QStringLiteral("color: #D20000"));
    // The error label starts hidden; an empty label cell keeps it aligned under the field.
    PathErrorLabel->hide();
    sdForm->addRow(QString(), PathErrorLabel);
    dv->addWidget(sdPanel);
    v->addWidget(DevelopmentPanel);
    v->addStretch(1);

    // Description and read protection are project-wide settings, so they report through
    // GlobalModified.
    ConnectModified(DescriptionAE, true);
    ConnectModified(ReadProtectCB, true);
    // Unlike other controls, a user click here also writes the settings into the project at once
    // and then signals DataChanged. Storing first means listeners read the new value.
    connect(PathCB, &QCheckBox::clicked, this, [this](bool checked) {
        // The field is enabled before the updating check, so loading values also sets its enabled
        // state.
        PathAE->setEnabled(checked);
        GlobalModified();
        if (IsUpdating())
            return;
        StoreToProject();
        project_.DataChanged();
    });
    // textEdited fires only on typing, not when code sets the text, so loading a path never runs
    // PathAEKeyUp.
    connect(PathAE, &QLineEdit::textEdited, this, [this] {
        PathAEKeyUp();
        GlobalModified();
    });
    return page;
}

// ------------------------------------------------------------ Hardware

QWidget *TSettingsFrame::BuildHardwarePage()
{
    // The Hardware page: serial ports 0 and 1, SPI, I2C, rotary encoder, display type and size,
    // and touch panel with general-purpose pins.
    auto *page = MakePanel(nullptr, "HardwarePage");
    auto *v = new QVBoxLayout(page);
    // One-pixel spacing keeps the many stacked sections tight.
    v->setSpacing(ScaleToFormDpi(this, 1));

    // Serial port 0
    Serial0Panel = MakePanel(page, "Serial0Panel");
    {
        auto *pv = new QVBoxLayout(Serial0Panel);
        pv->setContentsMargins(0, 0, 0, 0);
        pv->addWidget(MakeSection(Serial0Panel, QStringLiteral("Serial0OLI"), QStringLiteral("Serial Port 0")));
        auto *panel = MakePanel(Serial0Panel, "Serial0ValuePanel");
        auto *form = MakeForm(panel);
        BaudRate_0_ACB = MakeList(panel, "BaudRate_0_ACB", BaudRateItems());
        // The baud list is editable so a rate outside the preset list can be typed; see the
        // editTextChanged hooks below.
        BaudRate_0_ACB->setEditable(true);
        form->addRow(QStringLiteral("&Baud rate: "), BaudRate_0_ACB);
        RS422_10xx_CB = MakeCheck(panel, "RS422_10xx_CB", QStringLiteral("E&nable RS422 / RS485"));
        form->addRow(RS422_10xx_CB);
        // Port 0 has no enable checkbox, only this note under its settings.
        Serial0NoteLabel =
            new QLabel(QStringLiteral("Serial port 0 is enabled in any case, but normally not connected "), panel);
        Serial0NoteLabel->setObjectName(QStringLiteral("Serial0NoteLabel"));
        form->addRow(Serial0NoteLabel);
        pv->addWidget(panel);
    }
    v->addWidget(Serial0Panel);

    // Serial port 1
    Serial1Panel = MakePanel(page, "Serial1Panel");
    {
        auto *pv = new QVBoxLayout(Serial1Panel);
        pv->setContentsMargins(0, 0, 0, 0);
        pv->addWidget(MakeSection(Serial1Panel, QStringLiteral("Serial1OLI"), QStringLiteral("Serial Port 1")));
        // The enable checkbox sits outside Serial_1_ValuePanel, so the port's values can be hidden
        // or shown while the switch stays visible. SPI, I2C and the encoder follow the same
        // layout.
        Serial_1_CB = MakeCheck(Serial1Panel, "Serial_1_CB", QStringLiteral("Serial Port &1"));
        // The 16 px left margin lines the checkbox up with form rows indented by MakeForm.
        Serial_1_CB->setContentsMargins(ScaleToFormDpi(this, 16), 0, 0, 0);
        pv->addWidget(Serial_1_CB);
        Serial_1_ValuePanel = MakePanel(Serial1Panel, "Serial_1_ValuePanel");
        auto *form = MakeForm(Serial_1_ValuePanel);
        BaudRate_1_ACB = MakeList(Serial_1_ValuePanel, "BaudRate_1_ACB", BaudRateItems());
        BaudRate_1_ACB->setEditable(true);
        form->addRow(QStringLiteral("B&aud rate: "), BaudRate_1_ACB);
        RS422_CB = MakeCheck(Serial_1_ValuePanel, "RS422_CB", QStringLiteral("E&nable RS422 / RS485"));
        form->addRow(RS422_CB);
        pv->addWidget(Serial_1_ValuePanel);
    }
    v->addWidget(Serial1Panel);

    // SPI
    SpiPanel = MakePanel(page, "SpiPanel");
    {
        auto *pv = new QVBoxLayout(SpiPanel);
        pv->setContentsMargins(0, 0, 0, 0);
        pv->addWidget(MakeSection(SpiPanel, QStringLiteral("SpiOLI"), QStringLiteral("SPI Port")));
        SPI_CB = MakeCheck(SpiPanel, "SPI_CB", QStringLiteral("&SPI"));
        SPI_CB->setContentsMargins(ScaleToFormDpi(this, 16), 0, 0, 0);
        pv->addWidget(SPI_CB);
        SPI_ValuePanel = MakePanel(SpiPanel, "SPI_ValuePanel");
        auto *form = MakeForm(SPI_ValuePanel);
        SpiModeACB = MakeList(SPI_ValuePanel, "SpiModeACB",
                              {QStringLiteral("Mode 0"), QStringLiteral("Mode 1"), QStringLiteral("Mode 2"),
                               QStringLiteral("Mode 3")});
        form->addRow(QStringLiteral("SPI &mode: "), SpiModeACB);
        BitOrderACB =
            MakeList(SPI_ValuePanel, "BitOrderACB", {QStringLiteral("MSB first"), QStringLiteral("LSB first")});
        form->addRow(QStringLiteral("Bit &order: "), BitOrderACB);
        pv->addWidget(SPI_ValuePanel);
    }
    v->addWidget(SpiPanel);

    // I2C
    I2CPanel = MakePanel(page, "I2CPanel");
    {
        auto *pv = new QVBoxLayout(I2CPanel);
        pv->setContentsMargins(0, 0, 0, 0);
        pv->addWidget(MakeSection(I2CPanel, QStringLiteral("I2COLI"), QStringLiteral("I2C Port")));
        Enable_I2C_CB = MakeCheck(I2CPanel, "Enable_I2C_CB", QStringLiteral("&I2C"));
        Enable_I2C_CB->setContentsMargins(ScaleToFormDpi(this, 16), 0, 0, 0);
        pv->addWidget(Enable_I2C_CB);
        I2C_ValuePanel = MakePanel(I2CPanel, "I2C_ValuePanel");
        auto *form = MakeForm(I2C_ValuePanel);
        // The address is limited to I2CAddressMin..I2CAddressMax and shown in hexadecimal with a
        // prefix.
        I2CAddressASE = MakeSpin(I2C_ValuePanel, "I2CAddressASE", I2CAddressMin, I2CAddressMax);
        I2CAddressASE->SetSpinType(sptHex);
        I2CAddressASE->SetHexPrefix(true);
        // The four-character cap counts the prefix too.
        I2CAddressASE->SetMaxLength(4);
        form->addRow(QStringLiteral("Slave a&ddress: "), I2CAddressASE);
        pv->addWidget(I2C_ValuePanel);
    }
    v->addWidget(I2CPanel);

    // Rotary encoder
    EncoderPanel = MakePanel(page, "EncoderPanel");
    {
        auto *pv = new QVBoxLayout(EncoderPanel);
        pv->setContentsMargins(0, 0, 0, 0);
        auto *caption = MakeSection(EncoderPanel, QStringLiteral("EncoderOLI"), QStringLiteral("Rotary Encoder"));
        // The caption strip gets an event filter and a tooltip on how the report interval works.
        caption->installEventFilter(this);
        caption->setToolTip(QStringLiteral("The panel sums the encoder's increments over the report interval and "
                                           "sends the sum at its end."));
        pv->addWidget(caption);
        EncoderCB = MakeCheck(EncoderPanel, "EncoderCB", QStringLiteral("R&otary Encoder"));
        EncoderCB->setContentsMargins(ScaleToFormDpi(this, 16), 0, 0, 0);
        pv->addWidget(EncoderCB);
        EncoderValuePanel = MakePanel(EncoderPanel, "EncoderValuePanel");
        auto *form = MakeForm(EncoderValuePanel);
        // The report interval is rounded to steps of 10 within 20..250 by ConnectRounded below.
        EncoderReportASE = MakeSpin(EncoderValuePanel, "EncoderReportASE", 20, 250);
        form->addRow(QStringLiteral("Report &interval (ms): "), EncoderReportASE);
        pv->addWidget(EncoderValuePanel);
    }
    v->addWidget(EncoderPanel);

    // Display
    DisplayPanel = MakePanel(page, "DisplayPanel");
    {
        auto *pv = new QVBoxLayout(DisplayPanel);
        pv->setContentsMargins(0, 0, 0, 0);
        pv->addWidget(MakeSection(DisplayPanel, QStringLiteral("DisplayOLI"), QStringLiteral("Display")));
        auto *panel = MakePanel(DisplayPanel, "DisplayValuePanel");
        auto *form = MakeForm(panel);
        // The display-type list starts empty.
        ControllerACB = MakeList(panel, "ControllerACB", {});
        ControllerACB->setMinimumWidth(ScaleToFormDpi(this, 220));
        form->addRow(QStringLiteral("Display &type: "), ControllerACB);
        // 64..320 wide and 32..240 high are only the limits set at build time; choosing a display
        // type calls ApplyLcdSizeLimits.
        LCDWidth_ASE = MakeSpin(panel, "LCDWidth_ASE", 64, 320);
        form->addRow(QStringLiteral("&Width: "), LCDWidth_ASE);
        LCDHeight_ASE = MakeSpin(panel, "LCDHeight_ASE", 32, 240);
        form->addRow(QStringLiteral("&Height: "), LCDHeight_ASE);
        pv->addWidget(panel);
    }
    v->addWidget(DisplayPanel);

    // Touch panel and general-purpose pins
    TouchPanel = MakePanel(page, "TouchPanel");
    {
        auto *pv = new QVBoxLayout(TouchPanel);
        pv->setContentsMargins(0, 0, 0, 0);
        auto *caption = MakeSection(TouchPanel, QStringLiteral("TouchOLI"),
                                    QStringLiteral("Touch Panel Control and General Purpose Pins"));
        pv->addWidget(caption);
        auto *panel = MakePanel(TouchPanel, "TouchValuePanel");
        auto *form = MakeForm(panel);
        Enable_Touch_CB = MakeCheck(panel, "Enable_Touch_CB", QStringLiteral("Control &touch panel"));
        form->addRow(Enable_Touch_CB);
        Swap_Touch_CB = MakeCheck(panel, "Swap_Touch_CB", QStringLiteral("Swap &X/Y coordinates"));
        form->addRow(Swap_Touch_CB);
        // Four general-purpose pin lists, Port0_ACB to Port3_ACB, each with the PortKindItems
        // choices.
        for (int n = 0; n < 4; ++n) {
            // The name is built as a byte array because MakeList takes a char pointer. The buffer
            // only has to outlive the call, since the name is copied inside it.
            const QByteArray name = QByteArrayLiteral("Port") + QByteArray::number(n) + QByteArrayLiteral("_ACB");
            PortACB[size_t(n)] = MakeList(panel, name.constData(), PortKindItems());
            form->addRow(QStringLiteral("GP%1: ").arg(n), PortACB[size_t(n)]);
            ConnectModified(PortACB[size_t(n)]);
        }
        pv->addWidget(panel);
    }
    v->addWidget(TouchPanel);
    v->addStretch(1);

    // Handlers
    for (QCheckBox *box : {Serial_1_CB, SPI_CB, Enable_I2C_CB, EncoderCB, RS422_CB, RS422_10xx_CB, Enable_Touch_CB,
                           Swap_Touch_CB})
        connect(box, &QCheckBox::clicked, this, [this, box] { OptionSwitched(box); });
    ConnectModified(BaudRate_0_ACB);
    ConnectModified(BaudRate_1_ACB);
    // Typing in an editable combo changes its edit text without changing the current index, so
    // this second hook is what marks a typed baud rate as a change.
    connect(BaudRate_0_ACB, &QComboBox::editTextChanged, this, [this] { Modified(); });
    connect(BaudRate_1_ACB, &QComboBox::editTextChanged, this, [this] { Modified(); });
    ConnectModified(SpiModeACB);
    ConnectModified(BitOrderACB);
    // The size limits follow the display type only on a user change. While values load, the
    // handler returns at once, so the loaded width and height keep the limits the loader sets.
    connect(ControllerACB, &QComboBox::currentIndexChanged, this, [this] {
        if (IsUpdating())
            return;
        ApplyLcdSizeLimits();
        Modified();
    });
    // ConnectModified sets an OnExit clamp that the next two lines replace with the width and
    // height exit handlers, so the order of these lines matters.
    ConnectModified(LCDWidth_ASE);
    ConnectModified(LCDHeight_ASE);
    LCDWidth_ASE->OnExit = TNotifyEvent([this](QObject *) { LCDWidthExit(); });
    LCDHeight_ASE->OnExit = TNotifyEvent([this](QObject *) { LCDHeightExit(); });
    // With no blink arguments, the encoder edit only rounds to 10 and never touches a blink test.
    ConnectRounded(EncoderReportASE, 10);
    I2CAddressASE->OnChange = TNotifyEvent([this](QObject *) { I2CAddressASEChange(); });
    // Leaving the address edit ends typing and always writes back the result of CheckI2CAddress
    // under the update bracket, even when it is unchanged.
    I2CAddressASE->OnExit = TNotifyEvent([this](QObject *) {
        typing_ = false;
        TUpdateBracket bracket(*this);
        I2CAddressASE->SetValue(CheckI2CAddress(I2CAddressASE->Value()));
    });
    // Only the inner line edit is filtered here; ConnectRounded is not used for this edit.
    I2CAddressASE->LineEdit()->installEventFilter(this);
    return page;
}

// ------------------------------------------------------------ I/O

QWidget *TSettingsFrame::BuildIoPage()
{
    // The I/O page: start-up states of six LEDs, the port assignment frame, and the LED blink
    // period with its live test and the two relays.
    auto *page = MakePanel(nullptr, "IoPage");
    auto *v = new QVBoxLayout(page);

    LEDPanel = MakePanel(page, "LEDPanel");
    {
        auto *pv = new QVBoxLayout(LEDPanel);
        pv->setContentsMargins(0, 0, 0, 0);
        pv->addWidget(MakeSection(LEDPanel, QStringLiteral("LedOLI"), QStringLiteral("LED Start-up States")));
        auto *panel = MakePanel(LEDPanel, "LedValuePanel");
        auto *form = MakeForm(panel);
        // Six lists, LED_0_ACB to LED_5_ACB, each showing LedStateItems.
        for (int n = 0; n < 6; ++n) {
            const QByteArray name = QByteArrayLiteral("LED_") + QByteArray::number(n) + QByteArrayLiteral("_ACB");
            LedACB[size_t(n)] = MakeList(panel, name.constData(), LedStateItems());
            form->addRow(QStringLiteral("LED %1: ").arg(n), LedACB[size_t(n)]);
            ConnectModified(LedACB[size_t(n)]);
        }
        pv->addWidget(panel);
    }
    v->addWidget(LEDPanel);

    AssignmentPanel = MakePanel(page, "AssignmentPanel");
    {
        auto *pv = new QVBoxLayout(AssignmentPanel);
        pv->setContentsMargins(0, 0, 0, 0);
        // The ports frame is built on the project's device and reports its changes through
        // PortsChanged.
        PortsFrame = new TPortsFrame(project_.Device(), AssignmentPanel);
        PortsFrame->setObjectName(QStringLiteral("PortsFrame"));
        PortsFrame->setMinimumHeight(ScaleToFormDpi(this, 260));
        PortsFrame->OnChange = [this](QObject *) { PortsChanged(); };
        // Stretch factor 1 here and on the panel below gives the assignment frame all spare page
        // height.
        pv->addWidget(PortsFrame, 1);
    }
    v->addWidget(AssignmentPanel, 1);

    v->addWidget(MakeSection(page, QStringLiteral("OutputsOLI"), QStringLiteral("Outputs and Relays")));
    auto *panel = MakePanel(page, "IoFooterPanel");
    auto *form = MakeForm(panel);
    auto *blinkRow = new QWidget(panel);
    auto *bh = new QHBoxLayout(blinkRow);
    bh->setContentsMargins(0, 0, 0, 0);
    // The blink period runs 20..5100 ms and is rounded to steps of 20 on exit.
    LedBlinkFreqASB = MakeSpin(blinkRow, "LedBlinkFreqASB", 20, 5100);
    bh->addWidget(LedBlinkFreqASB);
    TestBlinkPeriodCB = MakeCheck(blinkRow, "TestBlinkPeriodCB", QStringLiteral("T&est"));
    bh->addWidget(TestBlinkPeriodCB);
    // The label beside the Test box is the blink indicator the test toggles.
    BlinkPeriodAGB = new QLabel(blinkRow);
    BlinkPeriodAGB->setObjectName(QStringLiteral("BlinkPeriodAGB"));
    bh->addWidget(BlinkPeriodAGB);
    bh->addStretch(1);
    form->addRow(QStringLiteral("&Blink period (ms): "), blinkRow);
    Relais0_CB = MakeCheck(panel, "Relais0_CB", QStringLiteral("Relay &0 on at start-up"));
    form->addRow(Relais0_CB);
    Relais1_CB = MakeCheck(panel, "Relais1_CB", QStringLiteral("Relay &1 on at start-up"));
    form->addRow(Relais1_CB);
    v->addWidget(panel);

    // restartBlink with test 0 ties this edit to TestBlinkPeriodCB, which must exist, as it does
    // from the lines above.
    ConnectRounded(LedBlinkFreqASB, 20, true, 0);
    ConnectModified(Relais0_CB);
    ConnectModified(Relais1_CB);
    // The LED timer is created last, after its Test checkbox.
    BlinkTimer = MakeBlinkTest(0);
    return page;
}

// ------------------------------------------------------------ Messages

QWidget *TSettingsFrame::BuildMessagesPage()
{
    // The Messages page: the inverted-display switch and four system-message texts of at most 15
    // characters each.
    auto *page = MakePanel(nullptr, "MessagesPage");
    auto *v = new QVBoxLayout(page);
    v->addWidget(MakeSection(page, QStringLiteral("SysMsgOLI"), QStringLiteral("System Messages")));
    auto *panel = MakePanel(page, "SysMsgPanel");
    auto *form = MakeForm(panel);
    InvSysMsgCB = MakeCheck(panel, "InvSysMsgCB", QStringLiteral("Show system messages &inverted"));
    form->addRow(InvSysMsgCB);
    SysMsgPwrDwnAE = MakeText(panel, "SysMsgPwrDwnAE", 15);
    form->addRow(QStringLiteral("&Powering down: "), SysMsgPwrDwnAE);
    SysMsgWDResAE = MakeText(panel, "SysMsgWDResAE", 15);
    form->addRow(QStringLiteral("&Watchdog reset: "), SysMsgWDResAE);
    SysMsgShutdownAE = MakeText(panel, "SysMsgShutdownAE", 15);
    form->addRow(QStringLiteral("&Shutting down: "), SysMsgShutdownAE);
    SysMsgHardDownAE = MakeText(panel, "SysMsgHardDownAE", 15);
    form->addRow(QStringLiteral("&Hard shutdown: "), SysMsgHardDownAE);
    v->addWidget(panel);
    v->addStretch(1);
    // Each pointer is cast to QWidget because one braced list needs a single element type.
    // ConnectModified then picks the signal by the control's real type.
    for (QWidget *w : {static_cast<QWidget *>(InvSysMsgCB), static_cast<QWidget *>(SysMsgPwrDwnAE),
                       static_cast<QWidget *>(SysMsgWDResAE), static_cast<QWidget *>(SysMsgShutdownAE),
                       static_cast<QWidget *>(SysMsgHardDownAE)})
        ConnectModified(w);
    return page;
}

// ------------------------------------------------------------ PC Control

QWidget *TSettingsFrame::BuildPcControlPage()
{
    // The PC Control page: power-key message, timing values for power-down, reset and message
    // repeat, and the terminal-mode text.
    auto *page = MakePanel(nullptr, "PcControlPage");
    auto *v = new QVBoxLayout(page);
    v->addWidget(MakeSection(page, QStringLiteral("PcControlOLI"), QStringLiteral("PC Power Control")));
    auto *panel = MakePanel(page, "PcControlPanel");
    auto *form = MakeForm(panel);
    // Off is index 0 and On index 1.
    NotifyPwrACB = MakeList(panel, "NotifyPwrACB", {QStringLiteral("Off"), QStringLiteral("On")});
    form->addRow(QStringLiteral("Power key &message: "), NotifyPwrACB);
    PwrKeyDebounceASB = MakeSpin(panel, "PwrKeyDebounceASB", 10, 2550);
    form->addRow(QStringLiteral("Power key &debounce (ms): "), PwrKeyDebounceASB);
    // The wait time in seconds, 1..255, is only clamped on exit, not rounded like the millisecond
    // values.
    WaitPwrDnASB = MakeSpin(panel, "WaitPwrDnASB", 1, 255);
    form->addRow(QStringLiteral("&Wait before power-down (s): "), WaitPwrDnASB);
    PwrDnImpulsASB = MakeSpin(panel, "PwrDnImpulsASB", 10, 2550);
    form->addRow(QStringLiteral("&Power-down impulse (ms): "), PwrDnImpulsASB);
    LngPwrDnASB = MakeSpin(panel, "LngPwrDnASB", 100, 25500);
    form->addRow(QStringLiteral("&Long power-down impulse (ms): "), LngPwrDnASB);
    ResetImpulsASB = MakeSpin(panel, "ResetImpulsASB", 10, 2550);
    form->addRow(QStringLiteral("&Reset impulse (ms): "), ResetImpulsASB);
    WaitAfterResetASB = MakeSpin(panel, "WaitAfterResetASB", 10, 2550);
    form->addRow(QStringLiteral("Wait &after reset (ms): "), WaitAfterResetASB);
    NotifyIntervalASB = MakeSpin(panel, "NotifyIntervalASB", 10, 2550);
    form->addRow(QStringLiteral("Message re&peat (ms): "), NotifyIntervalASB);
    PwrKeyTermModeAE = MakeText(panel, "PwrKeyTermModeAE", 15);
    form->addRow(QStringLiteral("&Terminal mode text: "), PwrKeyTermModeAE);
    v->addWidget(panel);
    v->addStretch(1);
    ConnectModified(NotifyPwrACB);
    ConnectModified(WaitPwrDnASB);
    ConnectModified(PwrKeyTermModeAE);
    // These five millisecond values are rounded to steps of 10. ConnectRounded sets both OnChange
    // and OnExit, so they are not also passed to ConnectModified.
    for (TKitSpinEdit *spin : {PwrKeyDebounceASB, PwrDnImpulsASB, ResetImpulsASB, WaitAfterResetASB, NotifyIntervalASB})
        ConnectRounded(spin, 10);
    // The long impulse, 100..25500 ms, is rounded to steps of 100.
    ConnectRounded(LngPwrDnASB, 100);
    return page;
}

// ------------------------------------------------------------ TCP/IP

QWidget *TSettingsFrame::BuildTcpIpPage()
{
    // The TCP/IP page: the master switch, DHCP, four IP address edits, and the password mode and
    // password.
    auto *page = MakePanel(nullptr, "TcpIpPage");
    auto *v = new QVBoxLayout(page);
    v->addWidget(MakeSection(page, QStringLiteral("TcpIpOLI"), QStringLiteral("TCP/IP")));
    // The master switch sits outside TCP_IP_ValuePanel so it stays visible while that panel
    // slides.
    TcpIPEnabledCB = MakeCheck(page, "TcpIPEnabledCB", QStringLiteral("&TCP/IP"));
    TcpIPEnabledCB->setContentsMargins(ScaleToFormDpi(this, 16), 0, 0, 0);
    v->addWidget(TcpIPEnabledCB);
    TCP_IP_ValuePanel = MakePanel(page, "TCP_IP_ValuePanel");
    auto *form = MakeForm(TCP_IP_ValuePanel);
    DHCP_EnabledCB = MakeCheck(TCP_IP_ValuePanel, "DHCP_EnabledCB", QStringLiteral("Use &DHCP"));
    form->addRow(DHCP_EnabledCB);
    // Shared setup for the four address edits: fixed-width font, minimum width, tracking of which
    // edit is active, and marking the frame modified on edit.
    auto makeIp = [this](const char *name) {
        auto *edit = new TIpAddressEdit(TCP_IP_ValuePanel);
        edit->setObjectName(QString::fromLatin1(name));
        // Fixed places: the octets line up as the form " 999 . 999 ..." shows them.
        edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        edit->setMinimumWidth(ScaleToFormDpi(this, 200));
        // activeIpEdit_ always holds the address edit that last reported itself active.
        edit->OnActive = [this](TIpAddressEdit *e) { activeIpEdit_ = e; };
        edit->OnEdited = [this] { Modified(); };
        return edit;
    };
    DeviceAddrAME = makeIp("DeviceAddrAME");
    form->addRow(QStringLiteral("&IP address: "), DeviceAddrAME);
    GatewayAddrAME = makeIp("GatewayAddrAME");
    GatewayLabel = new QLabel(QStringLiteral("Standard gate&way: "), TCP_IP_ValuePanel);
    // The buddy makes the label's mnemonic move focus to the address edit; the same is done for
    // the access address label.
    GatewayLabel->setBuddy(GatewayAddrAME);
    form->addRow(GatewayLabel, GatewayAddrAME);
    NetmaskAME = makeIp("NetmaskAME");
    form->addRow(QStringLiteral("&Netmask: "), NetmaskAME);
    AccessAddrAME = makeIp("AccessAddrAME");
    AccessLabel = new QLabel(QStringLiteral("&Access IP address: "), TCP_IP_ValuePanel);
    AccessLabel->setBuddy(AccessAddrAME);
    form->addRow(AccessLabel, AccessAddrAME);
    // A change of password mode first runs PasswordModeACBChange, then marks the frame modified.
    PasswordModeACB = MakeList(TCP_IP_ValuePanel, "PasswordModeACB", PasswordModeItems());
    form->addRow(QStringLiteral("Password &mode: "), PasswordModeACB);
    // The password is capped at 16 characters.
    PasswordAE = MakeText(TCP_IP_ValuePanel, "PasswordAE", 16);
    // The password never shows in clear.
    PasswordAE->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("&Password: "), PasswordAE);
    v->addWidget(TCP_IP_ValuePanel);
    v->addStretch(1);

    // The value panel slides open or shut to match the checkbox, which is read after the click has
    // toggled it.
    connect(TcpIPEnabledCB, &QCheckBox::clicked, this, [this] {
        SlidePanel(TCP_IP_ValuePanel, TcpIPEnabledCB->isChecked(), 2);
        Modified();
    });
    // The DHCP switch reruns TcpIpEnabling before marking the frame modified.
    connect(DHCP_EnabledCB, &QCheckBox::clicked, this, [this] {
        TcpIpEnabling();
        Modified();
    });
    connect(PasswordModeACB, &QComboBox::currentIndexChanged, this, [this] {
        PasswordModeACBChange();
        Modified();
    });
    ConnectModified(PasswordAE);
    return page;
}

// ------------------------------------------------------------ Startup

QWidget *TSettingsFrame::BuildStartupPage()
{
    // The Start-up page: start-up port, start-up message, tab width, terminal and XON/XOFF modes,
    // and the ANSI, line feed, wrap and offset switches.
    auto *page = MakePanel(nullptr, "StartupPage");
    auto *v = new QVBoxLayout(page);
    v->addWidget(MakeSection(page, QStringLiteral("StartupOLI"), QStringLiteral("Start-up Values")));
    auto *panel = MakePanel(page, "StartupPanel");
    auto *form = MakeForm(panel);
    // The start-up port list starts empty here.
    StartupPortACB = MakeList(panel, "StartupPortACB", {});
    form->addRow(QStringLiteral("Start-up &port: "), StartupPortACB);
    StartupMsgACB = MakeList(panel, "StartupMsgACB", NoYesItems());
    form->addRow(QStringLiteral("Start-up &message: "), StartupMsgACB);
    // Tab width 1..32 is only clamped when the edit is left.
    TabSpaceASE = MakeSpin(panel, "TabSpaceASE", 1, 32);
    form->addRow(QStringLiteral("&Tab width: "), TabSpaceASE);
    TerminalModeACB = MakeList(panel, "TerminalModeACB", NoYesItems());
    form->addRow(QStringLiteral("T&erminal mode: "), TerminalModeACB);
    XonXoffModeACB = MakeList(panel, "XonXoffModeACB", NoYesItems());
    form->addRow(QStringLiteral("&XON/XOFF: "), XonXoffModeACB);
    AnsiACB = MakeList(panel, "AnsiACB", {QStringLiteral("Off"), QStringLiteral("On")});
    form->addRow(QStringLiteral("&ANSI sequences: "), AnsiACB);
    AutoLinefeedACB = MakeList(panel, "AutoLinefeedACB", {QStringLiteral("Off"), QStringLiteral("On")});
    form->addRow(QStringLiteral("Auto &line feed: "), AutoLinefeedACB);
    HorzWrapACB = MakeList(panel, "HorzWrapACB", {QStringLiteral("Off"), QStringLiteral("On")});
    form->addRow(QStringLiteral("&Horizontal wrap: "), HorzWrapACB);
    VertWrapACB = MakeList(panel, "VertWrapACB", {QStringLiteral("Off"), QStringLiteral("On")});
    form->addRow(QStringLiteral("&Vertical wrap: "), VertWrapACB);
    // Clear is index 0 and Keep index 1.
    KeepExtrasACB = MakeList(panel, "KeepExtrasACB", {QStringLiteral("Clear"), QStringLiteral("Keep")});
    form->addRow(QStringLiteral("&Offsets on reset: "), KeepExtrasACB);
    v->addWidget(panel);
    v->addStretch(1);
    // A port change runs StartupPortACBChange before marking the frame modified.
    connect(StartupPortACB, &QComboBox::currentIndexChanged, this, [this] {
        StartupPortACBChange();
        Modified();
    });
    for (QComboBox *list : {StartupMsgACB, TerminalModeACB, XonXoffModeACB, AnsiACB, AutoLinefeedACB, HorzWrapACB,
                            VertWrapACB, KeepExtrasACB})
        ConnectModified(list);
    ConnectModified(TabSpaceASE);
    return page;
}

// ------------------------------------------------------------ Display

QWidget *TSettingsFrame::BuildDisplayPage()
{
    // The Display page: four EEProm default values, the backlight blink period with its live test,
    // and display orientation.
    auto *page = MakePanel(nullptr, "DisplayPage");
    auto *v = new QVBoxLayout(page);
    auto *eepromCaption = MakeSection(page, QStringLiteral("EepromOLI"), QStringLiteral("EEProm Default Values"));
    v->addWidget(eepromCaption);
    auto *eeprom = MakePanel(page, "EepromPanel");
    auto *form = MakeForm(eeprom);
    auto *note = new QLabel(QStringLiteral("The panel takes these values into its EEProm only when the EEProm is "
                                           "erased; its start-up display values come from the EEProm."),
                            eeprom);
    note->setWordWrap(true);
    note->setMinimumWidth(ScaleToFormDpi(this, 380));
    form->addRow(note);
    // The four EEProm defaults: contrast 0..255, backlight intensity 0..15, a backlight state list
    // and gamma 0..255. Their captions name indexes #0 to #3.
    LCDContrastASE = MakeSpin(eeprom, "LCDContrastASE", 0, 255);
    form->addRow(QStringLiteral("EEProm index #0 (&contrast): "), LCDContrastASE);
    BL_IntensityASE = MakeSpin(eeprom, "BL_IntensityASE", 0, 15);
    form->addRow(QStringLiteral("EEProm index #1 (backlight &intensity): "), BL_IntensityASE);
    BacklightStateACB = MakeList(eeprom, "BacklightStateACB", BacklightStateItems());
    form->addRow(QStringLiteral("EEProm index #2 (&backlight): "), BacklightStateACB);
    LCDGammaASE = MakeSpin(eeprom, "LCDGammaASE", 0, 255);
    form->addRow(QStringLiteral("EEProm index #3 (&gamma): "), LCDGammaASE);
    v->addWidget(eeprom);

    DisplayCaption =
        new QLabel(QString(), page); // carries the hint of the "General Display Settings" caption
    // This label is never shown; it is only created and hidden.
    DisplayCaption->hide();
    auto *general = MakeSection(page, QStringLiteral("GeneralDisplayOLI"), QStringLiteral("General Display Settings"));
    v->addWidget(general);
    auto *panel = MakePanel(page, "GeneralDisplayPanel");
    auto *gform = MakeForm(panel);
    auto *blinkRow = new QWidget(panel);
    auto *bh = new QHBoxLayout(blinkRow);
    bh->setContentsMargins(0, 0, 0, 0);
    // Like the LED blink period, 20..5100 ms rounded to steps of 20.
    BacklightFreqASE = MakeSpin(blinkRow, "BacklightFreqASE", 20, 5100);
    bh->addWidget(BacklightFreqASE);
    TestBacklightBlinkPeriodCB = MakeCheck(blinkRow, "TestBacklightBlinkPeriodCB", QStringLiteral("Te&st"));
    bh->addWidget(TestBacklightBlinkPeriodCB);
    // DisplayAGB is the backlight test's blink indicator.
    DisplayAGB = new QLabel(blinkRow);
    DisplayAGB->setObjectName(QStringLiteral("DisplayAGB"));
    bh->addWidget(DisplayAGB);
    bh->addStretch(1);
    gform->addRow(QStringLiteral("Backlight blink &period (ms): "), blinkRow);
    v->addWidget(panel);

    OrientationPanel = MakePanel(page, "OrientationPanel");
    auto *oh = new QHBoxLayout(OrientationPanel);
    oh->setContentsMargins(ScaleToFormDpi(this, 16), 0, 0, 0);
    oh->addWidget(new QLabel(QStringLiteral("Orientation: "), OrientationPanel));
    // The four orientation buttons share one parent panel.
    static const char *names[4] = {"DisplayOrientation_0_RB", "DisplayOrientation_90_RB", "DisplayOrientation_180_RB",
                                   "DisplayOrientation_270_RB"};
    // The captions are UTF-8 literals because of the degree sign, so they are read with fromUtf8
    // and not fromLatin1.
    static const char *captions[4] = {"&0°", "&90°", "&180°", "&270°"};
    for (int i = 0; i < 4; ++i) {
        OrientationRB[size_t(i)] = new TOfficeRadioButton(QString::fromUtf8(captions[i]), OrientationPanel);
        OrientationRB[size_t(i)]->setObjectName(QString::fromLatin1(names[i]));
        oh->addWidget(OrientationRB[size_t(i)]);
        ConnectModified(OrientationRB[size_t(i)]);
    }
    oh->addStretch(1);
    v->addWidget(OrientationPanel);
    v->addStretch(1);

    ConnectModified(LCDContrastASE);
    ConnectModified(LCDGammaASE);
    ConnectModified(BL_IntensityASE);
    ConnectModified(BacklightStateACB);
    // restartBlink with test 1 ties this edit to TestBacklightBlinkPeriodCB, which exists from the
    // lines above.
    ConnectRounded(BacklightFreqASE, 20, true, 1);
    // The backlight timer is created after its Test checkbox.
    BacklightBlinkTimer = MakeBlinkTest(1);
    return page;
}

// ------------------------------------------------------------ Keyboard

QWidget *TSettingsFrame::BuildKeyboardPage()
{
    // The Keyboard page: keyboard and key-report switches, save, load and format buttons, and the
    // 16-by-8 key assignment grid.
    auto *page = MakePanel(nullptr, "KeyboardPage");
    auto *v = new QVBoxLayout(page);
    v->addWidget(MakeSection(page, QStringLiteral("KeyboardOLI"), QStringLiteral("Keyboard")));
    auto *panel = MakePanel(page, "KeyboardSwitchPanel");
    auto *form = MakeForm(panel);
    KeybEnableCB = MakeCheck(panel, "KeybEnableCB", QStringLiteral("&Enable keyboard"));
    form->addRow(KeybEnableCB);
    KeyReportCB = MakeCheck(panel, "KeyReportCB", QStringLiteral("Enable key &report"));
    form->addRow(KeyReportCB);
    v->addWidget(panel);

    auto *captionRow = new QWidget(page);
    auto *ch = new QHBoxLayout(captionRow);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->addWidget(MakeSection(captionRow, QStringLiteral("KeyAssignmentOLI"), QStringLiteral("Key Assignment")), 1);
    SaveKeysAGB = new TGlowButton(captionRow);
    SaveKeysAGB->setObjectName(QStringLiteral("SaveKeysAGB"));
    SaveKeysAGB->SetCaption(QStringLiteral("&Save"));
    LoadKeysAGB = new TGlowButton(captionRow);
    LoadKeysAGB->setObjectName(QStringLiteral("LoadKeysAGB"));
    LoadKeysAGB->SetCaption(QStringLiteral("&Load"));
    EditFormatAGB = new TGlowButton(captionRow);
    EditFormatAGB->setObjectName(QStringLiteral("EditFormatAGB"));
    EditFormatAGB->SetCaption(QStringLiteral("&Format"));
    // The format menu is a child of its button, so it is deleted along with it.
    EditFormatMenu = new QMenu(EditFormatAGB);
    static const char *formats[3] = {"Edit Cells in &ASCII Format", "Edit Cells in &Decimal Format",
                                     "Edit Cells in &HEX Format"};
    // The action index is cast to TKeyFormat, so the menu order must match that enumeration's
    // order from 0 to 2.
    for (int i = 0; i < 3; ++i) {
        QAction *action = EditFormatMenu->addAction(QString::fromLatin1(formats[i]));
        action->setCheckable(true);
        // ASCII starts checked. The actions are not grouped here, so Qt does not uncheck the
        // others when one is chosen.
        action->setChecked(i == 0);
        connect(action, &QAction::triggered, this, [this, i] { SetKeyEditFormat(TKeyFormat(i)); });
    }
    EditFormatAGB->SetDropDownMenu(EditFormatMenu);
    for (TGlowButton *button : {SaveKeysAGB, LoadKeysAGB, EditFormatAGB}) {
        button->setMinimumSize(ScaleToFormDpi(this, 70), ScaleToFormDpi(this, 24));
        ch->addWidget(button);
    }
    SaveKeysAGB->OnClick = TNotifyEvent([this](QObject *) { SaveKeysAGBClick(); });
    LoadKeysAGB->OnClick = TNotifyEvent([this](QObject *) { LoadKeysAGBClick(); });
    v->addWidget(captionRow);

    // The grid has one label column plus 16 key columns, and two label rows plus 8 key rows.
    KeyMappingASG = new TKeyGrid(page);
    KeyMappingASG->setColumnCount(17);
    KeyMappingASG->setRowCount(10);
    // The grid asks for the display format through a callback, so changing keyFormat_ needs no
    // copy into the grid.
    KeyMappingASG->Format = [this] { return keyFormat_; };
    // Key codes are read straight from the setup record: each column takes 8 consecutive bytes,
    // one per row. Column 2, row 5 reads KeyTableOffset + 21.
    KeyMappingASG->CodeAt = [this](int column, int row) {
        return project_.setup.bytes[setup_record_t::KeyTableOffset + size_t(column * 8 + row)];
    };
    // Validating a cell's text is left to ValidateKeyCell with the cell's column and row.
    KeyMappingASG->OnValidate = [this](int column, int row, const QString &text) {
        ValidateKeyCell(column, row, text);
    };
    KeyMappingASG->viewport()->installEventFilter(this);
    // The cells keep their fixed widths; a smaller face lets "q (113) [71]"
    // fit them.
    QFont gridFont = KeyMappingASG->font();
    // Scaling the point size by 0.8 shrinks the whole grid face; a 10 pt font becomes 8 pt.
    gridFont.setPointSizeF(gridFont.pointSizeF() * 0.8);
    KeyMappingASG->setFont(gridFont);
    // Label cells are enabled but neither selectable nor editable, and are centred on a tinted
    // background.
    auto fixedItem = [](const QString &text) {
        auto *item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled);
        item->setTextAlignment(Qt::AlignCenter);
        item->setBackground(QColor(0xE8, 0xEE, 0xF7));
        return item;
    };
    // setItem takes row first, so these two calls fill column 0 of the two label rows.
    KeyMappingASG->setItem(0, 0, fixedItem(QStringLiteral(" ")));
    KeyMappingASG->setItem(1, 0, fixedItem(QStringLiteral("Pin") + QChar(0x2192)));
    for (int c = 0; c < 16; ++c) {
        // Row 0 labels the key columns KeybCol #0 to #15; row 1 under them stays an empty label
        // cell.
        KeyMappingASG->setItem(0, c + 1, fixedItem(QStringLiteral("KeybCol #%1").arg(c)));
        KeyMappingASG->setItem(1, c + 1, fixedItem(QString()));
    }
    for (int r = 0; r < 8; ++r) {
        // Rows 2 to 9 are labelled KBR0 to KBR7 in column 0.
        KeyMappingASG->setItem(r + 2, 0, fixedItem(QStringLiteral("KBR%1").arg(r)));
        for (int c = 0; c < 16; ++c) {
            // Key cells keep the default item flags, so unlike the label cells they can be
            // selected and edited.
            auto *item = new QTableWidgetItem();
            item->setTextAlignment(Qt::AlignCenter);
            KeyMappingASG->setItem(r + 2, c + 1, item);
        }
    }
    // Stretch factor 1 gives the grid all spare page height.
    v->addWidget(KeyMappingASG, 1);
    ConnectModified(KeybEnableCB);
    ConnectModified(KeyReportCB);
    return page;
}
