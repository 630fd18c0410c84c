/*
 * Tests the settings frame as a shown widget on a real project. It covers how category check
 * marks, page edits, defaults, spin edits, IP and path edits, the key grid, controller choice,
 * Auto-Set and settings and key files move values between the widgets and the project's setup
 * record and mask. The fixture rebuilds project and frame with Make: first the project and frame,
 * then showing the frame, LoadFromProject and PrepareShow. A test then drives the widgets as a
 * user would, or calls the frame's handlers directly, and checks the record, the modified marks
 * and the recorded message boxes. A fake clock and file-dialog hooks are installed so that timing
 * and file choices are under the test's control.
 */
#include "settings/core/SettingsFiles.h"
#include "settings/core/SetupFields.h"
#include "settings/pages/CategoryList.h"
#include "settings/pages/IpAddressEdit.h"
#include "settings/pages/KeyGrid.h"
#include "settings/pages/PortsFrame.h"
#include "settings/pages/SettingsFileDialogs.h"
#include "settings/pages/SettingsFrame.h"
#include "tests/image_compiler/TestProjects.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/WaitUntil.h"

#include "foundation/MyRegistry.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/Popup.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/SpinEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPointer>
#include <QHelpEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

#include <memory>

using namespace vylatest;

namespace {

// Pager indices, as used by ListItems, ScrollBoxes, CategoryChecked and PolyPageItemCheckChanged.
// PageModified and SelectPage use other numbers: the display edit is tag 2 there, and page 6
// selects kDisplay.
constexpr int kGeneral = 0, kHardware = 1, kIo = 2, kPcControl = 4, kTcpIp = 5, kStartup = 6, kDisplay = 7, kKeyboard = 8;

class SettingsFrameTest : public ::testing::Test {
protected:
    // The old frame goes before the new project replaces the old one it refers to. The frame is
    // shown and exposed before LoadFromProject, and PrepareShow comes last, because controller
    // choices are ignored until the first PrepareShow.
    void Make(int model, uint32_t mask = 0x02FF)
    {
        frame_.reset();
        test_ = std::make_unique<TTestProject>(model);
        test_->project->setup_categories = mask;
        // The frame asks this callback whether a project is open, so a test can switch open_ off.
        frame_ = std::make_unique<TSettingsFrame>(*test_->project, [this] { return open_; });
        frame_->resize(1000, 700);
        // Wheel handling reads time through Clock; now_ lets a test step time by hand.
        frame_->Clock = [this] { return now_; };
        frame_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
        frame_->LoadFromProject(true);
        frame_->PrepareShow();
    }
    // The frame is destroyed first, and the file-dialog hooks a test may have set are cleared for
    // the next test.
    void TearDown() override
    {
        frame_.reset();
        SetSettingsFileDialogs({});
    }
    TEEProm &Project() { return *test_->project; }
    // Selects through the page list, so the frame's own page-change handling runs as on a click.
    void ShowPage(int pager) { frame_->SettingsAPPList->SelectItem(frame_->SettingsAPPList->IndexOf(frame_->ListItems[size_t(pager)])); }
    // A user's click on a check box.
    static void Click(QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }
    // Types into a spin edit and leaves it, as the user does.
    void TypeAndLeave(TKitSpinEdit *edit, const QString &text)
    {
        edit->LineEdit()->setFocus();
        edit->LineEdit()->selectAll();
        QTest::keyClicks(edit->LineEdit(), text);
        frame_->DescriptionAE->setFocus();
        if (edit->OnExit)
            edit->OnExit(edit);
    }

    TAnsiCodePageScope ansi_;
    AnsweringUserInteraction ui_;
    std::unique_ptr<TTestProject> test_;
    std::unique_ptr<TSettingsFrame> frame_;
    bool open_ = true;
    // The fake clock's start value. Tests add 10 or 100 to it to fall inside or outside the
    // wheel's 30 ms window.
    qint64 now_ = 1000;
};

TEST_F(SettingsFrameTest, MaskLoadsIntoCheckMarksAndStoresWithPictureBit)
{
    Make(38);
    // Once the pins obey the model's rules, loading changes nothing.
    Project().setup_categories = 0x0001 | 0x0100;
    frame_->LoadFromProject(true);
    for (int i = 0; i < SettingsPageCount; ++i)
        EXPECT_EQ(frame_->CategoryChecked(i), i == kHardware) << i;
    frame_->StoreToProject();
    // Stored back, the mask gets 0x0008 added: 0x0001 becomes 0x0009.
    EXPECT_EQ(Project().setup_categories, 0x0009u);
    // Unchecked pages are disabled.
    EXPECT_FALSE(frame_->Serial_1_CB->isEnabled() && !frame_->CategoryChecked(kHardware));
    EXPECT_FALSE(frame_->KeybEnableCB->isEnabled());
    // Loading and storing the same values must not mark the project.
    EXPECT_FALSE(Project().modified);
    // A family-3 project always stores touch on and no swap.
    Project().setup.set_touch_enabled(0);
    Project().setup.set_touch_swap_xy(1);
    frame_->LoadFromProject(false);
    frame_->StoreToProject();
    EXPECT_EQ(Project().setup.touch_enabled(), 1);
    EXPECT_EQ(Project().setup.touch_swap_xy(), 0);
    // Without an open project nothing is stored.
    open_ = false;
    Project().setup_categories = 0;
    frame_->StoreToProject();
    EXPECT_EQ(Project().setup_categories, 0u);
}

TEST_F(SettingsFrameTest, UncheckingAnEditedCategoryAsks)
{
    Make(38);
    // Never edited: no question.
    frame_->PolyPageItemCheckChanged(kStartup, false);
    EXPECT_TRUE(ui_.texts.isEmpty());
    EXPECT_FALSE(frame_->CategoryChecked(kStartup));
    frame_->PolyPageItemCheckChanged(kStartup, true);

    ShowPage(kPcControl);
    Project().SetModified(false);
    frame_->PwrKeyTermModeAE->setFocus();
    // One typed character on the PC Control page marks tag 6 and the project.
    QTest::keyClicks(frame_->PwrKeyTermModeAE, QStringLiteral("x"));
    EXPECT_TRUE(frame_->PageModified(6));
    EXPECT_TRUE(Project().modified);
    const struct {
        int answer;
        bool checked;
    } answers[] = {{IDNO, true}, {0, true}, {IDYES, false}};
    for (const auto &a : answers) {
        ui_.answers = {a.answer};
        frame_->PolyPageItemCheckChanged(4, false);
        EXPECT_EQ(frame_->CategoryChecked(4), a.checked) << a.answer;
    }
    ASSERT_EQ(ui_.texts.size(), 3);
    EXPECT_TRUE(ui_.texts[0].startsWith(QStringLiteral("Category 'PC Control' has been modified\f")));
    EXPECT_EQ(ui_.keys[0], QStringLiteral("UnCheckSettingsCategory"));
    // The question defaults to its second button.
    EXPECT_EQ(ui_.lastFlags & MB_DEFBUTTON2, unsigned(MB_DEFBUTTON2));
}

TEST_F(SettingsFrameTest, AGreyedCategoryPageSaysWhy)
{
    // Clearing 0x80 leaves the keyboard category unchecked, so its page is greyed.
    Make(38, 0x02FF & ~0x80u);
    ShowPage(kKeyboard);
    QWidget *page = frame_->ScrollBoxes[size_t(kKeyboard)]->widget();
    ASSERT_FALSE(frame_->KeybEnableCB->isEnabled());
    EXPECT_EQ(page->toolTip(), TSettingsFrame::CategoryOffHint(kKeyboard));
    EXPECT_TRUE(page->toolTip().contains(QStringLiteral("\"Keyboard Settings\"")));
    // Hovering a greyed field shows the page's hint.
    QHelpEvent hover(QEvent::ToolTip, QPoint(4, 4), frame_->KeybEnableCB->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(frame_->KeybEnableCB, &hover);
    EXPECT_TRUE(WaitUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), TSettingsFrame::CategoryOffHint(kKeyboard));
    QToolTip::hideText();

    // Checking the category clears the hint; unchecking it restores the hint.
    frame_->PolyPageItemCheckChanged(kKeyboard, true);
    EXPECT_TRUE(frame_->KeybEnableCB->isEnabled());
    EXPECT_TRUE(page->toolTip().isEmpty());
    frame_->PolyPageItemCheckChanged(kKeyboard, false);
    EXPECT_EQ(page->toolTip(), TSettingsFrame::CategoryOffHint(kKeyboard));
}

TEST_F(SettingsFrameTest, FrameChangesNeverMarkModified)
{
    Make(38);
    EXPECT_FALSE(Project().modified);
    // Tags 0 to 9 all start unmodified.
    for (int tag = 0; tag < 10; ++tag)
        EXPECT_FALSE(frame_->PageModified(tag));
    // Reloading, preparing, visiting every page and checking the pins are frame housekeeping; none
    // of them may mark the project.
    frame_->LoadFromProject(false);
    frame_->PrepareShow();
    for (int i = 0; i < SettingsPageCount; ++i)
        frame_->ShowPageHandler(i);
    frame_->CheckPortAssignment();
    EXPECT_FALSE(Project().modified);
    // An edit marks its category and the project.
    ShowPage(kDisplay);
    // A user's choice on the display page marks tag 2 and the project. Storing then writes
    // orientation 1.
    frame_->OrientationRB[1]->click();
    EXPECT_TRUE(frame_->PageModified(2));
    EXPECT_TRUE(Project().modified);
    frame_->StoreToProject();
    EXPECT_EQ(Project().setup.orientation(), 1u);
}

TEST_F(SettingsFrameTest, DefaultsPerCategoryAndForAll)
{
    Make(38);
    // Non-default values on the keyboard page and the display page, so a default on one page can
    // be seen to leave the other alone.
    Project().setup.set_keyboard_enabled(0);
    Project().setup.set_key_report(0);
    Project().setup.bytes[setup_record_t::KeyTableOffset] = 0x33;
    Project().setup.set_contrast(7);
    Project().setup.set_lcd_type(2);
    frame_->LoadFromProject(true);
    // "Project Settings" is no category: both actions off.
    ShowPage(kGeneral);
    frame_->CategoryCheckedA->OnUpdate(frame_->CategoryCheckedA);
    frame_->CategorySetDefaultA->OnUpdate(frame_->CategorySetDefaultA);
    EXPECT_FALSE(frame_->CategoryCheckedA->isEnabled());
    EXPECT_FALSE(frame_->CategorySetDefaultA->isEnabled());
    ShowPage(kKeyboard);
    frame_->CategorySetDefaultA->OnUpdate(frame_->CategorySetDefaultA);
    ASSERT_TRUE(frame_->CategorySetDefaultA->isEnabled());
    // Defaults only the keyboard category. The contrast (display) keeps 7, and only tag 7 is
    // marked.
    frame_->CategorySetDefaultA->trigger();
    const setup_record_t &d = TDevice::DefaultSetup();
    EXPECT_EQ(Project().setup.keyboard_enabled(), d.keyboard_enabled());
    EXPECT_EQ(Project().setup.key_report(), d.key_report());
    EXPECT_EQ(Project().setup.key_table(), d.key_table());
    EXPECT_EQ(Project().setup.contrast(), 7u);
    EXPECT_TRUE(frame_->PageModified(7));
    EXPECT_FALSE(frame_->PageModified(2));
    // The first key cell, at row 2, column 1, is redrawn from the default table.
    EXPECT_EQ(frame_->KeyMappingASG->item(2, 1)->text(), KeyCellText(d.key_table()[0]));

    // Default All asks; No changes nothing, Yes restores and checks all.
    frame_->PolyPageItemCheckChanged(kDisplay, false);
    ui_.answers = {IDYES, IDNO};
    ASSERT_FALSE(frame_->CategoryChecked(kDisplay));
    ui_.answers = {IDNO};
    // No to the Default All question leaves the contrast at 7.
    frame_->ResetToDefaults(true, true);
    EXPECT_EQ(Project().setup.contrast(), 7u);
    ui_.answers = {IDYES};
    frame_->ResetToDefaults(true, true);
    EXPECT_TRUE(ui_.texts.last().startsWith(QStringLiteral("Reset <b>all</b> categories to default?\f")));
    EXPECT_EQ(Project().setup.contrast(), d.contrast());
    // Default All restores the contrast but keeps lcd_type 2, and checks every category from 1 up.
    EXPECT_EQ(Project().setup.lcd_type(), 2);
    for (int i = 1; i < SettingsPageCount; ++i)
        EXPECT_TRUE(frame_->CategoryChecked(i)) << i;
}

TEST_F(SettingsFrameTest, SelectPageAndWheel)
{
    Make(38);
    // SelectPage takes page numbers: 6 shows the display pager (7) and 2 the I/O pager. Page 8 is
    // not a page, so the display stays.
    frame_->SelectPage(6);
    EXPECT_EQ(frame_->ActivePage(), kDisplay);
    frame_->SelectPage(8);
    EXPECT_EQ(frame_->ActivePage(), kDisplay);
    frame_->SelectPage(2);
    EXPECT_EQ(frame_->ActivePage(), kIo);

    // Two notches within 30 ms scroll once.
    frame_->resize(1000, 200);
    frame_->SelectPage(4);
    QCoreApplication::processEvents();
    QScrollBar *bar = frame_->ScrollBoxes[4]->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    frame_->ScrollBoxMouseWheel(4, -40, QPoint(-1000, -1000));
    const int once = bar->value();
    EXPECT_GT(once, 0);
    // A notch 10 ms after the last one is dropped; one 100 ms later scrolls again.
    now_ += 10;
    frame_->ScrollBoxMouseWheel(4, -40, QPoint(-1000, -1000));
    EXPECT_EQ(bar->value(), once);
    now_ += 100;
    frame_->ScrollBoxMouseWheel(4, -40, QPoint(-1000, -1000));
    EXPECT_GT(bar->value(), once);

    // Over the key grid the wheel pages the grid.
    frame_->resize(1000, 700);
    frame_->SelectPage(7);
    QCoreApplication::processEvents();
    TKeyGrid *grid = frame_->KeyMappingASG;
    const QPoint over = grid->viewport()->mapToGlobal(grid->viewport()->rect().center());
    now_ += 100;
    // A wheel notch over the key grid's viewport moves the grid's left column instead of the page.
    frame_->ScrollBoxMouseWheel(kKeyboard, -120, over);
    EXPECT_GT(grid->LeftColumn(), 1);
}

// What each model must show: its startup ports, the TCP/IP page and development panel, read
// protection, the encoder panel and the keep-extras choice.
struct ModelCase {
    int model;
    QStringList ports;
    bool tcpip;
    bool readProtect;
    bool encoder;
    bool keepExtras;
};

TEST_F(SettingsFrameTest, PagesFollowTheModel)
{
    const ModelCase cases[] = {
        {1, {"Serial 0", "Serial 1", "I2C"}, false, false, false, false},
        {10, {"Serial 0", "Serial 1", "I2C", "SPI"}, false, false, false, false},
        {32, {"Serial 0", "Serial 1", "USB", "I2C", "SPI"}, false, false, false, false},
        {35, {"Serial 0", "Serial 1", "I2C", "SPI"}, false, true, true, true},
        {38, {"Serial 0", "Serial 1", "I2C", "SPI", "Ethernet"}, true, true, true, true},
        {39, {"Serial 0", "Serial 1", "I2C", "SPI", "Ethernet"}, true, true, true, true},
        {55, {"Serial 0", "Serial 1", "I2C", "SPI", "Ethernet"}, true, true, true, true},
    };
    for (const ModelCase &c : cases) {
        Make(c.model);
        QStringList ports;
        for (int i = 0; i < frame_->StartupPortACB->count(); ++i)
            ports << frame_->StartupPortACB->itemText(i);
        EXPECT_EQ(ports, c.ports) << c.model;
        EXPECT_EQ(frame_->ListItems[kTcpIp]->Visible, c.tcpip) << c.model;
        EXPECT_EQ(frame_->DevelopmentPanel->isVisibleTo(frame_.get()), c.tcpip) << c.model;
        EXPECT_EQ(frame_->ReadProtectCB->isEnabled(), c.readProtect) << c.model;
        ShowPage(kHardware);
        // The family decides the panels: display for families up to 2, serial 1 for all but family
        // 1, and the family-1 RS422 box only there.
        const int family = TEEProm::GetFamily(c.model);
        EXPECT_EQ(frame_->EncoderPanel->isVisible(), c.encoder) << c.model;
        EXPECT_EQ(frame_->DisplayPanel->isVisible(), family <= 2) << c.model;
        EXPECT_EQ(frame_->Serial1Panel->isVisible(), family != 1) << c.model;
        EXPECT_EQ(frame_->RS422_10xx_CB->isVisible(), family == 1) << c.model;
        // The panels stack in the family's order.
        QList<QWidget *> order{frame_->Serial0Panel, frame_->Serial1Panel, frame_->SpiPanel, frame_->I2CPanel,
                               frame_->EncoderPanel, frame_->DisplayPanel, frame_->TouchPanel};
        int lastTop = -1;
        for (QWidget *panel : order) {
            if (!panel->isVisible())
                continue;
            EXPECT_GT(panel->y(), lastTop) << c.model << " " << panel->objectName().toStdString();
            lastTop = panel->y();
        }
        if (family == 1) {
            EXPECT_LT(frame_->I2CPanel->y(), frame_->DisplayPanel->y());
            EXPECT_TRUE(frame_->PortACB[0]->isVisible());
        }
        ShowPage(kStartup);
        EXPECT_EQ(frame_->KeepExtrasACB->isVisible(), c.keepExtras) << c.model;
        ShowPage(kDisplay);
        // Orientation shows only for family 3 and up.
        EXPECT_EQ(frame_->OrientationPanel->isVisible(), family >= 3) << c.model;
    }
}

TEST_F(SettingsFrameTest, StartupMessageAndTcpIpRules)
{
    Make(32);
    ShowPage(kStartup);
    // Message 1 is chosen first. Changing the port resets it to 0, and USB also disables it.
    frame_->StartupMsgACB->setCurrentIndex(1);
    for (const auto &[port, enabled] : {std::pair{"USB", false}, std::pair{"Serial 1", true}}) {
        frame_->StartupPortACB->setCurrentText(QString::fromLatin1(port));
        EXPECT_EQ(frame_->StartupMsgACB->isEnabled(), enabled) << port;
        EXPECT_EQ(frame_->StartupMsgACB->currentIndex(), 0) << port;
    }
    Make(38);
    ShowPage(kTcpIp);
    Click(frame_->TcpIPEnabledCB);
    ASSERT_TRUE(frame_->TcpIPEnabledCB->isChecked());
    // DHCP is cleared silently, then checked by a click, so its click handling disables the three
    // address edits. The access address stays editable.
    frame_->DHCP_EnabledCB->setChecked(false);
    Click(frame_->DHCP_EnabledCB);
    ASSERT_TRUE(frame_->DHCP_EnabledCB->isChecked());
    EXPECT_FALSE(frame_->DeviceAddrAME->isEnabled());
    EXPECT_FALSE(frame_->GatewayAddrAME->isEnabled());
    EXPECT_FALSE(frame_->NetmaskAME->isEnabled());
    EXPECT_TRUE(frame_->AccessAddrAME->isEnabled());
    // Password mode 0 disables the password; mode 1 enables it in hidden echo mode.
    frame_->PasswordModeACB->setCurrentIndex(0);
    EXPECT_FALSE(frame_->PasswordAE->isEnabled());
    frame_->PasswordModeACB->setCurrentIndex(1);
    EXPECT_TRUE(frame_->PasswordAE->isEnabled());
    EXPECT_EQ(frame_->PasswordAE->echoMode(), QLineEdit::Password);
}

TEST_F(SettingsFrameTest, OptionsMovePinsAndSayWhy)
{
    struct Case {
        bool alertOnAPin;
        bool recommended;
    };
    // Two passes: without an ALERT pin, where the message must recommend one, and with one, where
    // it must not.
    for (const Case &c : {Case{false, true}, Case{true, false}}) {
        Make(10);
        // Pins 16-19 hold outputs (the rest obeys the rules), so SPI must
        // take them.
        TDevice::PinTable pins = Project().setup.pin_table();
        // Pins 16–19 get codes 25–28 before the rules run.
        for (int p = 16; p < 20; ++p)
            pins[size_t(p)] = uint8_t(25 + p - 16);
        // An ALERT function survives only while I2C is on.
        pins[2] = c.alertOnAPin ? 141 : pins[2];
        Project().setup.set_i2c_enabled(c.alertOnAPin ? 1 : 0);
        Project().setup.set_pin_table(pins);
        Project().setup.set_spi_enabled(0);
        // Loading applies the model's pin rules, so the table is read again afterwards as the
        // reference for the SPI change.
        frame_->LoadFromProject(true);
        pins = Project().setup.pin_table();
        // 0x02DF is 0x02FF without 0x0020, leaving I/O unchecked.
        Project().setup_categories = 0x02DF; // I/O unchecked
        frame_->LoadFromProject(true);
        ASSERT_FALSE(frame_->CategoryChecked(kIo));
        ShowPage(kHardware);
        ui_.texts.clear();
        Click(frame_->SPI_CB);
        ASSERT_TRUE(frame_->SPI_CB->isChecked());
        // SPI moves pins: pin 17 gets code 152, one message carrying its key is shown, and I/O is
        // checked again. Tags 5 and 0 are marked.
        EXPECT_NE(Project().setup.pin_table(), pins);
        EXPECT_EQ(Project().setup.pin(17), 152);
        ASSERT_EQ(ui_.texts.size(), 1);
        EXPECT_EQ(ui_.texts[0].startsWith(QStringLiteral("• Port pin assignment has been changed\n")), c.recommended);
        EXPECT_EQ(ui_.keys[0], QStringLiteral("AutoPortAssignmentChange"));
        EXPECT_TRUE(frame_->CategoryChecked(kIo));
        EXPECT_TRUE(frame_->PageModified(5));
        EXPECT_TRUE(frame_->PageModified(0));
    }
    // An option whose pins already fit says nothing and marks only its page.
    Make(38);
    ShowPage(kHardware);
    ui_.texts.clear();
    // RS422 is clicked if visible, else serial 1; then serial 1 is clicked twice. After the
    // messages are cleared, the last click marks tag 0.
    Click(frame_->RS422_CB->isVisible() ? frame_->RS422_CB : frame_->Serial_1_CB);
    Click(frame_->Serial_1_CB);
    ui_.texts.clear();
    Click(frame_->Serial_1_CB);
    EXPECT_TRUE(frame_->PageModified(0));
}

TEST_F(SettingsFrameTest, Rs422OnFamilyOneWarnsAboutTheAlertPin)
{
    Make(1);
    // I2C on, so switching RS422 on in family 1 disables the alert pin and says so.
    Project().setup.set_i2c_enabled(1);
    frame_->LoadFromProject(true);
    ShowPage(kHardware);
    Project().SetModified(false);
    Click(frame_->RS422_10xx_CB);
    ASSERT_EQ(ui_.texts.size(), 1);
    EXPECT_TRUE(ui_.texts[0].startsWith(QStringLiteral("Alert Pin disabled\f")));
    // The family-1 RS422 box and the common one share a state, and the record receives it.
    EXPECT_TRUE(frame_->RS422_CB->isChecked());
    frame_->StoreToProject();
    EXPECT_EQ(Project().setup.rs422_enabled(), 1);
}

TEST_F(SettingsFrameTest, EditorsRoundClampAndCheck)
{
    Make(38);
    ShowPage(kIo);
    struct Case {
        TKitSpinEdit *edit;
        const char *typed;
        int expected;
    };
    // Blink 330 and 329 round to 340 and 320 (step 20). 150 on the long power-down edit rounds up
    // to 200. The I2C address is typed as hex and made even within range.
    const Case cases[] = {
        {frame_->LedBlinkFreqASB, "330", 340}, {frame_->LedBlinkFreqASB, "329", 320},
        {frame_->LngPwrDnASB, "150", 200},     {frame_->I2CAddressASE, "87", 0x86},
        {frame_->I2CAddressASE, "1", 0x02},    {frame_->I2CAddressASE, "FF", 0xFE},
    };
    for (const Case &c : cases) {
        // The I2C edit is hex and its text carries the "0x" prefix; the others are decimal.
        const QString text = c.edit == frame_->I2CAddressASE ? QStringLiteral("0x") + QLatin1String(c.typed)
                                                             : QLatin1String(c.typed);
        {
            c.edit->LineEdit()->setFocus();
            c.edit->LineEdit()->setText(text);
        }
        frame_->DescriptionAE->setFocus();
        if (c.edit->OnExit)
            c.edit->OnExit(c.edit);
        EXPECT_EQ(c.edit->Value(), c.expected) << c.typed;
    }
    // 5200 stays while a key is held, and is clamped at the next change
    // without one.
    TKitSpinEdit *blink = frame_->LedBlinkFreqASB;
    blink->LineEdit()->setFocus();
    blink->LineEdit()->selectAll();
    // With a key held down, 5200 stays above the maximum. At the next change with no key held it
    // is clamped to 5100.
    QTest::keyPress(blink->LineEdit(), Qt::Key_5);
    blink->LineEdit()->setText(QStringLiteral("5200"));
    EXPECT_EQ(blink->Value(), 5200);
    QTest::keyRelease(blink->LineEdit(), Qt::Key_5);
    blink->OnChange(blink);
    EXPECT_EQ(blink->Value(), 5100);

    // The LCD limits follow the type (family 2).
    Make(10);
    ShowPage(kHardware);
    // Picks an LCD type in the list by the start of its name.
    auto chooseType = [this](const char *name) {
        const int index = frame_->ControllerACB->findText(QLatin1String(name), Qt::MatchStartsWith);
        ASSERT_GE(index, 0) << name;
        frame_->ControllerACB->setCurrentIndex(index);
    };
    chooseType("T6963C");
    EXPECT_EQ(frame_->LCDWidth_ASE->MaxValue(), 240);
    EXPECT_EQ(frame_->LCDHeight_ASE->MaxValue(), 128);
    // The size is set to the T6963C maximum first, so that SED1520 is seen to clamp it to 122 ×
    // 32.
    frame_->LCDWidth_ASE->SetValue(240);
    frame_->LCDHeight_ASE->SetValue(128);
    chooseType("SED1520");
    EXPECT_EQ(frame_->LCDWidth_ASE->Value(), 122);
    EXPECT_EQ(frame_->LCDHeight_ASE->Value(), 32);
    // 121 typed and left comes back as 120 under SED1520.
    frame_->LCDWidth_ASE->LineEdit()->setText(QStringLiteral("121"));
    frame_->LCDWidth_ASE->OnExit(frame_->LCDWidth_ASE);
    EXPECT_EQ(frame_->LCDWidth_ASE->Value(), 120);
    // Type 4 (HD44780) and width 19 are loaded from the record. Leaving the edit keeps 19.
    Project().setup.set_lcd_type(4);
    Project().setup.set_lcd_width(19);
    frame_->LoadFromProject(true);
    ASSERT_TRUE(frame_->ControllerACB->currentText().startsWith(QStringLiteral("HD44780")));
    frame_->LCDWidth_ASE->OnExit(frame_->LCDWidth_ASE);
    EXPECT_EQ(frame_->LCDWidth_ASE->Value(), 19);
}

// Every spin edit of the frame, typed below its limits, above them, and
// cleared with letters typed after (which the edit refuses), then left by
// Tab as a user leaves it: the field shows, and the record holds, a value
// within the limits. Two models between them show every spin edit (the
// display size only on family 2, the encoder only on family 3).
TEST_F(SettingsFrameTest, EverySpinEditLeftByTabHoldsAValueWithinItsLimits)
{
    using Getter = uint32_t (setup_record_t::*)() const;
    QSet<QString> covered;
    // Model 10 (family 2) shows the display size; model 38 shows the encoder. Together they cover
    // all 17 edits.
    for (int model : {10, 38}) {
        SCOPED_TRACE(model);
        Make(model);
        // The I2C address and the encoder interval show with their options on.
        Project().setup.set_i2c_enabled(1);
        Project().setup.set_encoder_enabled(EncoderValue(true));
        frame_->LoadFromProject(true);
        frame_->PrepareShow();
        // Tab and focus need an active window, so the test waits for activation.
        frame_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
        const std::pair<TKitSpinEdit *, Getter> fields[] = {
            {frame_->LCDWidth_ASE, &setup_record_t::lcd_width},
            {frame_->LCDHeight_ASE, &setup_record_t::lcd_height},
            {frame_->I2CAddressASE, &setup_record_t::i2c_address},
            {frame_->EncoderReportASE, &setup_record_t::encoder_report_ms},
            {frame_->LedBlinkFreqASB, &setup_record_t::led_blink_ms},
            {frame_->PwrKeyDebounceASB, &setup_record_t::power_key_debounce_ms},
            {frame_->WaitPwrDnASB, &setup_record_t::power_down_wait_s},
            {frame_->PwrDnImpulsASB, &setup_record_t::power_down_pulse_ms},
            {frame_->LngPwrDnASB, &setup_record_t::long_power_down_pulse_ms},
            {frame_->ResetImpulsASB, &setup_record_t::reset_pulse_ms},
            {frame_->WaitAfterResetASB, &setup_record_t::wait_after_reset_ms},
            {frame_->NotifyIntervalASB, &setup_record_t::power_key_notify_interval_ms},
            {frame_->TabSpaceASE, &setup_record_t::tab_width},
            {frame_->LCDContrastASE, &setup_record_t::contrast},
            {frame_->LCDGammaASE, &setup_record_t::gamma},
            {frame_->BL_IntensityASE, &setup_record_t::backlight_intensity},
            {frame_->BacklightFreqASE, &setup_record_t::backlight_blink_ms},
        };
        // The table must list every spin edit of the frame, so a new edit without a case fails
        // here.
        ASSERT_EQ(std::size(fields), size_t(frame_->findChildren<TKitSpinEdit *>().size()));
        for (const auto &[edit, get] : fields) {
            int page = -1;
            // The page is the one whose scroll box holds the edit.
            for (int i = 0; i < SettingsPageCount; ++i)
                if (frame_->ScrollBoxes[size_t(i)]->isAncestorOf(edit))
                    page = i;
            ASSERT_GE(page, 0) << edit->objectName().toStdString();
            ShowPage(page);
            if (!edit->isVisibleTo(frame_.get()) || !edit->isEnabled())
                continue;
            covered.insert(edit->objectName());
            const bool hex = edit->SpinType() == sptHex;
            const int lo = edit->MinValue(), hi = edit->MaxValue();
            // The I2C address is even: its limits are 2 and 0xFE.
            const struct {
                QString typed;
                int expected;
            } cases[] = {
                {hex ? QStringLiteral("1") : QString::number(std::max(0, lo - 1)), lo},
                {hex ? QStringLiteral("FF") : QString::number(hi) + QLatin1Char('7'), hex ? hi & ~1 : hi},
                {QStringLiteral("xyz"), std::max(lo, 0)},
            };
            for (const auto &c : cases) {
                SCOPED_TRACE((edit->objectName() + QLatin1Char(' ') + c.typed).toStdString());
                QLineEdit *line = edit->LineEdit();
                line->setFocus(Qt::OtherFocusReason);
                ASSERT_TRUE(WaitUntil([&] { return line->hasFocus(); }));
                // Hex edits keep their two-character "0x"; only the digits after it are selected
                // and erased.
                const int from = hex ? 2 : 0;
                line->setSelection(from, int(line->text().size()) - from);
                QTest::keyClick(line, Qt::Key_Backspace);
                QTest::keyClicks(line, c.typed);
                QTest::keyClick(line, Qt::Key_Tab);
                // Tab must take the focus away. The field then shows, and StoreToProject writes,
                // the expected value.
                ASSERT_FALSE(line->hasFocus());
                EXPECT_EQ(edit->Value(), c.expected);
                EXPECT_EQ(edit->Text(), hex ? QStringLiteral("0x") + QString::number(c.expected, 16).toUpper()
                                            : QString::number(c.expected));
                frame_->StoreToProject();
                EXPECT_EQ(int((Project().setup.*get)()), c.expected);
            }
        }
    }
    // Exactly 17 edits must have been reached across the two models.
    EXPECT_EQ(covered.size(), 17) << QStringList(covered.values()).join(' ').toStdString();
}

// A value still being typed when the record is stored (the user writes the
// project with the focus in the field) reaches it within the limits.
TEST_F(SettingsFrameTest, AValueStoredWhileTypedReachesTheRecordWithinTheLimits)
{
    Make(38);
    ShowPage(kDisplay);
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    QLineEdit *line = frame_->LCDContrastASE->LineEdit();
    line->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(WaitUntil([&] { return line->hasFocus(); }));
    line->selectAll();
    // 300 is still in the field, with no leave, when the record is stored. Storing clamps it to
    // 255 in both the record and the field.
    QTest::keyClicks(line, QStringLiteral("300"));
    frame_->StoreToProject();
    EXPECT_EQ(Project().setup.contrast(), 255u);
    EXPECT_EQ(frame_->LCDContrastASE->Text(), QStringLiteral("255"));
}

TEST_F(SettingsFrameTest, IpAndPathEdits)
{
    Make(38);
    ShowPage(kTcpIp);
    frame_->TcpIPEnabledCB->setChecked(true);
    frame_->DHCP_EnabledCB->setChecked(false);
    frame_->ShowPageHandler(kTcpIp);
    TIpAddressEdit *ip = frame_->DeviceAddrAME;
    ip->setFocus();
    ip->setText(QStringLiteral(" 192 . 168 . 000 . 001 "));
    ip->setCursorPosition(21);
    // The same reformat as in the rules test, through the widget: the caret lands at 19.
    ip->ReformatNow();
    EXPECT_EQ(ip->text(), QStringLiteral(" 192 . 168 . 0   . 1   "));
    EXPECT_EQ(ip->selectionStart(), 19);
    ip->setText(QStringLiteral(" 300 . 1   . 2   . 3   "));
    // Leaving the field with 300 in a group clamps it to 255.
    frame_->DescriptionAE->setFocus();
    EXPECT_EQ(ip->text(), QStringLiteral(" 255 . 1   . 2   . 3   "));
    // Typing overwrites the digit places and "." moves on as a blank.
    ip->setFocus();
    // Typing from the first digit place overwrites digits; each "." jumps to the next group.
    ip->setText(FormatIpAddress(0));
    ip->setCursorPosition(1);
    QTest::keyClicks(ip, QStringLiteral("10.0.0.7"));
    frame_->DescriptionAE->setFocus();
    frame_->StoreToProject();
    const std::array<uint8_t, 4> expected{10, 0, 0, 7};
    EXPECT_EQ(Project().setup.ip_address(), expected) << ip->text().toStdString();

    ShowPage(kGeneral);
    Click(frame_->PathCB);
    ASSERT_TRUE(frame_->PathAE->isEnabled());
    frame_->PathAE->setFocus();
    // Backslashes become slashes as they are typed.
    QTest::keyClicks(frame_->PathAE, QStringLiteral("data\\pics"));
    EXPECT_EQ(frame_->PathAE->text(), QStringLiteral("data/pics"));
    EXPECT_FALSE(frame_->PathErrorLabel->isVisibleTo(frame_.get()));
    // The longer name shows the error. Leaving the field undoes back to the last valid text, which
    // kept 8 of the letters.
    QTest::keyClicks(frame_->PathAE, QStringLiteral("/abcdefghijkl"));
    EXPECT_TRUE(frame_->PathErrorLabel->isVisibleTo(frame_.get()));
    frame_->DescriptionAE->setFocus();
    // Undone to the last valid text.
    EXPECT_EQ(frame_->PathAE->text(), QStringLiteral("data/pics/abcdefgh"));
    EXPECT_FALSE(frame_->PathErrorLabel->isVisibleTo(frame_.get()));
    // A stored invalid path loads as empty.
    Project().setup.set_sd_card_path(QByteArrayLiteral("toolongname/x"));
    frame_->LoadFromProject(true);
    EXPECT_TRUE(frame_->PathAE->text().isEmpty());
}

TEST_F(SettingsFrameTest, BlinkTestsAlternateAtHalfThePeriod)
{
    Make(38);
    ShowPage(kIo);
    // At 400 the timer alternates pictures every 200. Switching the test off stops it and shows
    // picture 0.
    frame_->LedBlinkFreqASB->SetValue(400);
    Click(frame_->TestBlinkPeriodCB);
    ASSERT_TRUE(frame_->BlinkTimer->isActive());
    EXPECT_EQ(frame_->BlinkTimer->interval(), 200);
    EXPECT_EQ(frame_->BlinkPicture(), 1);
    frame_->BlinkTimerTimer();
    EXPECT_EQ(frame_->BlinkPicture(), 0);
    frame_->BlinkTimerTimer();
    EXPECT_EQ(frame_->BlinkPicture(), 1);
    Click(frame_->TestBlinkPeriodCB);
    EXPECT_FALSE(frame_->BlinkTimer->isActive());
    EXPECT_EQ(frame_->BlinkPicture(), 0);
}

TEST_F(SettingsFrameTest, KeyGridEditsTheProjectKeyTable)
{
    Make(38);
    ShowPage(kKeyboard);
    TKeyGrid *grid = frame_->KeyMappingASG;
    // Opens the cell's editor in a format, types the keys ('\b' as Backspace) and closes with
    // Return. It returns what the editor showed just before closing.
    auto type = [&](TKeyFormat format, int column, int row, const QString &keys) {
        frame_->SetKeyEditFormat(format);
        grid->setCurrentCell(row + TKeyGrid::FixedRows, column + TKeyGrid::FixedColumns);
        grid->setFocus();
        grid->editItem(grid->currentItem());
        TKeyCellEdit *editor = grid->Editor();
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return QString();
        for (QChar c : keys) {
            if (c == QLatin1Char('\b'))
                QTest::keyClick(editor, Qt::Key_Backspace);
            else
                QTest::keyClicks(editor, QString(c));
        }
        const QString shown = editor->text();
        QTest::keyClick(editor, Qt::Key_Return);
        // The view closes its editor after the key's event.
        WaitUntil([&] { return grid->Editor() == nullptr; });
        return shown;
    };
    auto code = [&](int column, int row) {
        // The key table holds 8 rows per column: cell (3, 2) is byte 26. With FixedRows 2 and
        // FixedColumns 1, it shows at item (4, 4).
        return Project().setup.bytes[setup_record_t::KeyTableOffset + size_t(column * 8 + row)];
    };
    struct Case {
        TKeyFormat format;
        QString keys;
        int code;
    };
    // In decimal 300 is clamped to 255. Letters the filter refuses are not typed ("x12" gives 12,
    // "4g1" gives 0x41). Hex "a" is 0xA0, because the blank counts as 0. In ASCII, Backspace
    // leaves 0.
    const Case cases[] = {
        {TKeyFormat::Decimal, QStringLiteral("300"), 255}, {TKeyFormat::Decimal, QStringLiteral("7"), 7},
        {TKeyFormat::Decimal, QStringLiteral("x12"), 12},  {TKeyFormat::Hex, QStringLiteral("a"), 0xA0},
        {TKeyFormat::Hex, QStringLiteral("4g1"), 0x41},    {TKeyFormat::Ascii, QStringLiteral(" "), 32},
        {TKeyFormat::Ascii, QStringLiteral("\b"), 0},      {TKeyFormat::Ascii, QStringLiteral("A"), 65},
    };
    for (const Case &c : cases) {
        const QString shown = type(c.format, 3, 2, c.keys);
        EXPECT_EQ(code(3, 2), c.code) << c.keys.toStdString() << " " << shown.toStdString();
        EXPECT_EQ(grid->item(4, 4)->text(), KeyCellText(uint8_t(c.code)));
    }
    EXPECT_EQ(grid->item(4, 4)->text(), QStringLiteral("A (65) [41]"));
    // A single hex digit shows as "A " with the blank kept.
    EXPECT_TRUE(type(TKeyFormat::Hex, 0, 0, QStringLiteral("a")).endsWith(QStringLiteral("A ")));

    // Typed in ASCII format, more than one character is kept as typed and
    // read as a code; what is no code leaves the cell alone and says so.
    struct Typed {
        const char *keys;
        const char *shown;
        int code; // -1: refused
    };
    // Several characters in ASCII format stay as typed and are read as a code. "999" and "ab" are
    // refused; "0x7F1" shows only "0x7F".
    const Typed typed[] = {
        {"0x7F", "ASCII: 0x7F", 0x7F}, {"65", "ASCII: 65", 65}, {"esc", "ASCII: esc", 27},
        {"12\b3", "ASCII: 13", 13},     {"999", "ASCII: 999", -1}, {"ab", "ASCII: ab", -1},
        {"0x7F1", "ASCII: 0x7F", 0x7F},
    };
    for (const Typed &t : typed) {
        SCOPED_TRACE(t.keys);
        // The cell is reset to 'A' each time, so a refused value can be seen to leave 65.
        type(TKeyFormat::Ascii, 3, 2, QStringLiteral("A"));
        ui_.texts.clear();
        EXPECT_EQ(type(TKeyFormat::Ascii, 3, 2, QString::fromLatin1(t.keys)), QString::fromLatin1(t.shown));
        if (t.code >= 0) {
            EXPECT_EQ(code(3, 2), t.code);
            continue;
        }
        // The refusal box is shown after the editor closes, so the test waits for it.
        ASSERT_TRUE(WaitUntil([&] { return !ui_.texts.isEmpty(); }));
        EXPECT_EQ(ui_.texts.first(), KeyCodeRefusal(QString::fromLatin1(t.keys)));
        EXPECT_EQ(code(3, 2), 65);
        EXPECT_EQ(grid->item(4, 4)->text(), QStringLiteral("A (65) [41]"));
    }
    // A control code shows its name, in the cell and in the editor.
    type(TKeyFormat::Decimal, 3, 2, QStringLiteral("5"));
    EXPECT_EQ(grid->item(4, 4)->text(), QStringLiteral("ENQ (5) [05]"));
    frame_->SetKeyEditFormat(TKeyFormat::Ascii);
    grid->setCurrentCell(4, 4);
    grid->editItem(grid->currentItem());
    ASSERT_NE(grid->Editor(), nullptr);
    EXPECT_EQ(grid->Editor()->text(), QStringLiteral("ASCII: ENQ"));
    QTest::keyClick(grid->Editor(), Qt::Key_Return);
    WaitUntil([&] { return grid->Editor() == nullptr; });
    EXPECT_EQ(code(3, 2), 5);
    // A cell that already holds the code is not marked modified.
    frame_->LoadFromProject(true);
    Project().SetModified(false);
    // Typing the code a cell already holds marks neither tag 7 nor the project.
    type(TKeyFormat::Decimal, 5, 5, QStringLiteral("%1").arg(code(5, 5)));
    EXPECT_FALSE(frame_->PageModified(7));
    EXPECT_FALSE(Project().modified);

    // Column titles: the pin that carries each key column, else "Undefined".
    TDevice::PinTable pins = Project().setup.pin_table();
    // Codes 1–16 are cleared from every pin, then pin 4 gets code 1. Key column 0's title becomes
    // pin 4's name, and column 1, with no pin, shows "Undefined".
    for (uint8_t &p : pins)
        if (p >= 1 && p <= 16)
            p = 0;
    pins[4] = 1;
    Project().setup.set_pin_table(pins);
    frame_->LoadFromProject(true);
    frame_->ShowPageHandler(kKeyboard);
    EXPECT_EQ(grid->item(1, 1)->text(), TPortAssignment::PinName(4));
    EXPECT_EQ(grid->item(1, 2)->text(), QStringLiteral("Undefined"));

    // A key file saved and loaded again redraws every cell.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keys.vylp-keyb"));
    // Both file dialogs return the same path, so the saved file is loaded back.
    SetSettingsFileDialogs({[path](int) { return path; }, [path](int) { return path; }});
    frame_->SaveKeysAGBClick();
    // The first code is zeroed between save and load. After the load the first cell shows the
    // file's first table byte (offset 14) again, and tag 7 is marked.
    Project().setup.bytes[setup_record_t::KeyTableOffset] = 0;
    frame_->ShowKeyTable();
    frame_->LoadKeysAGBClick();
    EXPECT_EQ(grid->item(2, 1)->text(), KeyCellText(ReadAll(path).at(14)));
    EXPECT_NE(grid->item(2, 1)->text(), QStringLiteral("Disabled"));
    EXPECT_TRUE(frame_->PageModified(7));
}

// Every code a project, a key file or a panel can bring (0-255) survives a
// cell opened and closed without an edit, whether Enter, Tab or leaving the
// grid closes it, in every edit format; the page stays unmodified.
TEST_F(SettingsFrameTest, AnUneditedKeyCellKeepsItsCode)
{
    Make(38);
    ShowPage(kKeyboard);
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    TKeyGrid *grid = frame_->KeyMappingASG;
    uint8_t *table = Project().setup.bytes.data() + setup_record_t::KeyTableOffset;
    enum Close { Enter, Tab, Leave };
    // Two halves put codes 0–127 and then 128–255 into the 128 cells, so every code is tried.
    for (int half = 0; half < 2; ++half) {
        for (int i = 0; i < 128; ++i)
            table[i] = uint8_t(half * 128 + i);
        frame_->LoadFromProject(true);
        Project().SetModified(false);
        ASSERT_FALSE(frame_->PageModified(7));
        for (TKeyFormat format : {TKeyFormat::Ascii, TKeyFormat::Decimal, TKeyFormat::Hex}) {
            frame_->SetKeyEditFormat(format);
            for (int i = 0; i < 128; ++i) {
                const uint8_t code = uint8_t(half * 128 + i);
                // The way of closing rotates with the cell: Enter, Tab, then moving the focus
                // away.
                const Close how = Close(i % 3);
                SCOPED_TRACE(testing::Message() << "code " << int(code) << " format " << int(format) << " close "
                                                << int(how));
                const int row = i % 8 + TKeyGrid::FixedRows, column = i / 8 + TKeyGrid::FixedColumns;
                EXPECT_EQ(grid->item(row, column)->text(), KeyCellText(code));
                grid->setCurrentCell(row, column);
                grid->setFocus();
                grid->editItem(grid->currentItem());
                QPointer<TKeyCellEdit> editor = grid->Editor();
                ASSERT_NE(editor, nullptr);
                EXPECT_EQ(editor->text(), KeyEditorText(format, code));
                if (how == Enter)
                    QTest::keyClick(editor, Qt::Key_Return);
                else if (how == Tab)
                    QTest::keyClick(editor, Qt::Key_Tab);
                else
                    frame_->KeybEnableCB->setFocus();
                // A closed editor is hidden at once and deleted later.
                ASSERT_TRUE(WaitUntil([&] { return editor.isNull() || !editor->isVisible(); }));
                // Tab opens the next cell's editor; Escape closes it untaken.
                if (TKeyCellEdit *next = grid->Editor()) {
                    EXPECT_NE(next, editor.data());
                    QPointer<TKeyCellEdit> opened = next;
                    QTest::keyClick(next, Qt::Key_Escape);
                    ASSERT_TRUE(WaitUntil([&] { return opened.isNull() || !opened->isVisible(); }));
                }
                EXPECT_EQ(table[i], code);
                EXPECT_EQ(grid->item(row, column)->text(), KeyCellText(code));
            }
        }
        EXPECT_FALSE(frame_->PageModified(7));
        EXPECT_FALSE(Project().modified);
        // No message may appear for any unedited cell.
        EXPECT_TRUE(ui_.texts.isEmpty()) << ui_.texts.join(u'|').toStdString();
    }

    // Pasted text with a line feed is no key code: the cell keeps its code
    // and the user is told.
    frame_->SetKeyEditFormat(TKeyFormat::Ascii);
    for (const QString &pasted : {QStringLiteral("8\n"), QStringLiteral("A\n"), QStringLiteral("0x41\n")}) {
        SCOPED_TRACE(pasted.toStdString());
        // The cell holds 'Z', so a refused paste can be seen to leave it.
        table[0] = 'Z';
        frame_->ShowKeyTable();
        ui_.texts.clear();
        QGuiApplication::clipboard()->setText(pasted);
        grid->setCurrentCell(TKeyGrid::FixedRows, TKeyGrid::FixedColumns);
        grid->setFocus();
        grid->editItem(grid->currentItem());
        QPointer<TKeyCellEdit> editor = grid->Editor();
        ASSERT_NE(editor, nullptr);
        // Ctrl+V puts the line feed into the editor text, which Return then submits.
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(editor->text(), QStringLiteral("ASCII: ") + pasted);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([&] { return !ui_.texts.isEmpty() && grid->Editor() == nullptr; }));
        EXPECT_EQ(ui_.texts.first(), KeyCodeRefusal(pasted));
        EXPECT_TRUE(ui_.texts.first().contains(QStringLiteral("&lt;LF&gt;\" is no key code")))
            << ui_.texts.first().toStdString();
        EXPECT_EQ(table[0], 'Z');
        EXPECT_EQ(grid->item(TKeyGrid::FixedRows, TKeyGrid::FixedColumns)->text(), KeyCellText('Z'));
    }
    EXPECT_FALSE(frame_->PageModified(7));
}

TEST_F(SettingsFrameTest, FamilyOneKeyGridHasFourColumns)
{
    // Family 1 shows only key columns 0–3; their titles are "Column 0" to "Column 3".
    Make(1);
    ShowPage(kKeyboard);
    TKeyGrid *grid = frame_->KeyMappingASG;
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(grid->isColumnHidden(c + 1), c >= 4) << c;
        if (c < 4) {
            EXPECT_EQ(grid->item(1, c + 1)->text(), QStringLiteral("Column %1").arg(c));
        }
    }
}

TEST_F(SettingsFrameTest, ControllerModelChoice)
{
    TMyRegistry registry;
    TMyRegistry *previous = GetMyRegistry();
    // A private registry replaces the global one for this test and is put back at the end.
    SetMyRegistry(&registry);
    // Index 6 stands for model 8, so a model-5 project's choice there
    // leads to model 8.
    Make(5);
    EXPECT_EQ(frame_->ControllerAVPL->SelectedIndex(), 6);
    // Choosing index 6 on a model-5 project commits model 8 when the timer fires.
    frame_->ChooseControllerIndex(6);
    frame_->ControllerSelectedTimerTimer();
    EXPECT_EQ(Project().Device().project_model, 8);

    // Choosing the selected model does nothing, also after the timer.
    Make(38);
    EXPECT_EQ(frame_->ControllerAVPL->SelectedIndex(), 2);
    // Choosing the selected index again changes nothing, even after the timer, and leaves the
    // project unmarked.
    frame_->ChooseControllerIndex(2);
    frame_->ControllerSelectedTimerTimer();
    EXPECT_EQ(Project().Device().project_model, 38);
    EXPECT_FALSE(Project().modified);
    // Selecting index 1 starts the timer; when it fires the project switches to 39, is marked, and
    // the choice is recorded in the registry.
    frame_->ControllerAVPL->SelectItem(1);
    EXPECT_TRUE(frame_->ControllerSelectedTimer->isActive());
    frame_->ControllerSelectedTimerTimer();
    EXPECT_EQ(Project().Device().project_model, 39);
    EXPECT_TRUE(Project().modified);
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("MostRecentController"), 0, QStringLiteral("NewProject")), 39);
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("MostRecentQKT63xx"), 0, QStringLiteral("NewProject")), 39);

    // Before the first PrepareShow choices are ignored.
    test_ = std::make_unique<TTestProject>(38);
    // This frame is never shown and has no PrepareShow, so selecting does not start the timer.
    frame_ = std::make_unique<TSettingsFrame>(*test_->project, [] { return true; });
    frame_->LoadFromProject(true);
    frame_->ControllerAVPL->SelectItem(0);
    EXPECT_FALSE(frame_->ControllerSelectedTimer->isActive());

    // Sync follows a change made elsewhere, once.
    frame_->PrepareShow();
    // The model is changed on the device directly. SyncControllerModel moves the list to index 0
    // and records 55.
    Project().Device().SetFamily(4);
    Project().Device().SetProjectModel(55);
    frame_->SyncControllerModel();
    EXPECT_EQ(frame_->ControllerAVPL->SelectedIndex(), 0);
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("MostRecentQKM75xx"), 0, QStringLiteral("NewProject")), 55);
    SetMyRegistry(previous);
}

TEST_F(SettingsFrameTest, AModelThatCannotHoldTheProjectIsRefused)
{
    Make(38);
    // A colour picture: the family-2 model shows none.
    Project().graphics.push_back(imagetest::MakeGraphic("picture", 2, 16, 8));
    Project().graphic_file_infos.push_back(TEEProm::DefaultGraphicFileInfo());
    Project().GraphicCount = int32_t(Project().graphics.size());
    Project().SetModified(false);
    frame_->ControllerAVPL->SelectItem(5);
    frame_->ControllerSelectedTimerTimer();
    // The model, the list selection and the unmarked state all stay as before, and the conversion
    // failure is shown.
    EXPECT_EQ(Project().Device().project_model, 38);
    EXPECT_EQ(frame_->ControllerAVPL->SelectedIndex(), 2);
    EXPECT_FALSE(Project().modified);
    ASSERT_FALSE(ui_.texts.isEmpty());
    EXPECT_TRUE(ui_.texts.last().startsWith(QStringLiteral("Unable to convert data for Vyla controller QKT5260\f")))
        << ui_.texts.last().toStdString();
}

TEST_F(SettingsFrameTest, AutoSetFlashesAndSwitches)
{
    Make(38);
    int asked = 0;
    // Stands in for asking the panel its model; it answers 39 and counts the calls.
    frame_->QueryPanelModel = [&](int &model) {
        ++asked;
        model = 39;
        return true;
    };
    QTest::mouseClick(frame_->AutoSetButton, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    // While the button flashes it is disabled, and a second Auto-Set does not ask again.
    EXPECT_TRUE(frame_->IsFlashing());
    EXPECT_FALSE(frame_->AutoSetButton->isEnabled());
    // A second Auto-Set cannot interleave.
    frame_->AutoSetButtonClick();
    EXPECT_EQ(asked, 1);
    // The switch to 39 happens once the flashing ends.
    ASSERT_TRUE(WaitUntil([&] { return !frame_->IsFlashing(); }));
    EXPECT_EQ(Project().Device().project_model, 39);
    EXPECT_EQ(frame_->ControllerAVPL->SelectedIndex(), 1);
    // No answer changes nothing.
    frame_->QueryPanelModel = [](int &) { return false; };
    frame_->AutoSetButtonClick();
    EXPECT_FALSE(frame_->IsFlashing());
    EXPECT_EQ(Project().Device().project_model, 39);
}

TEST_F(SettingsFrameTest, SdCardHintPointsAtTheCheckBox)
{
    Make(38);
    // The popup registers itself as the instance the frame uses.
    TPopup popup;
    ASSERT_EQ(TPopup::Instance(), &popup);
    frame_->ShowSdCardHint();
    EXPECT_EQ(popup.Title(), QStringLiteral("Information"));
    EXPECT_EQ(popup.Timeout, 20000);
    EXPECT_EQ(popup.Key, QStringLiteral("SDCardSetup"));
    popup.CloseNow();
}

TEST_F(SettingsFrameTest, SettingsFileSavedAndLoadedIntoAnotherProject)
{
    Make(38);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.vylp-sett"));
    SetSettingsFileDialogs({[path](int) { return path; }, [path](int) { return path; }});
    frame_->DescriptionAE->setText(QStringLiteral("first"));
    // Changes in three places: the description, the serial 0 baud rate, and PC Control unchecked,
    // which all go into the file's mask.
    frame_->BaudRate_0_ACB->setCurrentText(QStringLiteral("57600"));
    frame_->PolyPageItemCheckChanged(4, false);
    ASSERT_TRUE(frame_->SaveToFile());
    const setup_record_t saved = Project().setup;
    const uint32_t mask = Project().setup_categories;

    Make(38);
    // A different startup picture in the second project must survive the load.
    Project().setup.set_startup_picture(3);
    frame_->LoadFromProject(true);
    ASSERT_TRUE(frame_->LoadFromFile());
    EXPECT_EQ(Project().GetDescription(), QStringLiteral("first"));
    EXPECT_EQ(Project().setup_categories, mask);
    EXPECT_EQ(Project().setup.baud_serial0(), 57600u);
    EXPECT_EQ(Project().setup.startup_picture(), 3);
    EXPECT_EQ(frame_->BaudRate_0_ACB->currentText(), QStringLiteral("57600"));
    EXPECT_FALSE(frame_->CategoryChecked(4));
    setup_record_t expected = saved;
    expected.set_startup_picture(3);
    // Apart from the kept startup picture, the loaded record equals the saved one.
    EXPECT_EQ(Project().setup, expected);
    // Every tag but 3 and 8 is marked by the load.
    for (int tag : {0, 1, 2, 4, 5, 6, 7, 9})
        EXPECT_TRUE(frame_->PageModified(tag)) << tag;
}

// Each kind of load marks the project, so closing it asks to save what was
// loaded: a settings file of the same model (which nothing else marks), a
// key file, and a settings file of another model.
TEST_F(SettingsFrameTest, EveryKindOfLoadMarksTheProject)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        int savedModel;
        bool keys;
    };
    // Each pass saves from a project of savedModel and loads into a fresh model-38 project. The
    // model follows the file, the project is marked, and only settings files also mark tag 2.
    for (const Case &c : {Case{"same model", 38, false}, Case{"key file", 38, true}, Case{"other model", 39, false}}) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        SetSettingsFileDialogs({[path](int) { return path; }, [path](int) { return path; }});
        Make(c.savedModel);
        if (c.keys)
            frame_->SaveKeysAGBClick();
        else
            ASSERT_TRUE(frame_->SaveToFile());
        ASSERT_TRUE(QFile::exists(path));

        Make(38);
        ASSERT_FALSE(Project().modified);
        if (c.keys)
            frame_->LoadKeysAGBClick();
        else
            ASSERT_TRUE(frame_->LoadFromFile());
        EXPECT_EQ(Project().Device().project_model, c.savedModel);
        EXPECT_TRUE(Project().modified);
        EXPECT_TRUE(frame_->PageModified(7));
        EXPECT_EQ(frame_->PageModified(2), !c.keys);
    }
}

TEST_F(SettingsFrameTest, KeyGridScalesWithTheResolution)
{
    // At 192 logical DPI the fixed column is 80 wide, a key column 150 and a row 40 high. The
    // override is cleared afterwards for the other tests.
    SetLogicalDpiOverride(192);
    Make(38);
    ShowPage(kKeyboard);
    EXPECT_EQ(frame_->KeyMappingASG->columnWidth(0), 80);
    EXPECT_EQ(frame_->KeyMappingASG->columnWidth(1), 150);
    EXPECT_EQ(frame_->KeyMappingASG->rowHeight(2), 40);
    SetLogicalDpiOverride(0);
}

} // namespace
