// The inputs and keyboard tool windows over the state the firmware reads
// through TSimAppInterface.
#include "device/sim/SimAppInterface.h"
#include "device/sim/windows/SimInputForm.h"
#include "device/sim/windows/SimKeyboardForm.h"
#include "foundation/Characters.h"
#include "tests/device/sim/windows/SimWindowsFixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>

using simwin::FormRig;

TEST(SimInputForm, EnableMasksDecideWhatTheFirmwareReads)
{
    FormRig rig;
    TSimAppInterface app(rig.state);
    TSimInputForm *inputs = rig.form->Inputs();
    rig.state.SetPortConfig(0x0001, 0x0A, 4095);
    rig.form->ApplyState();
    // Input 0 enabled, input 3 not: both switched on, only 0 reads on.
    EXPECT_TRUE(inputs->DigitalButton(0)->isEnabled());
    EXPECT_FALSE(inputs->DigitalButton(3)->isEnabled());
    inputs->DigitalButton(0)->click();
    rig.state.SetDigitalInput(3, true);
    EXPECT_TRUE(app.GetDigitalInput(0));
    EXPECT_FALSE(app.GetDigitalInput(3));
    EXPECT_FALSE(app.GetDigitalInput(32));
    EXPECT_EQ(inputs->InputValueText(), "Input Value: 0x0001");
    // Analog inputs 1 and 3 enabled: 1 reads its value, 0 reads 0.
    rig.state.SetAnalogInput(0, 77);
    inputs->AnalogEdit(1)->setText("1234");
    EXPECT_EQ(rig.state.AnalogInput(1), 1234);
    EXPECT_EQ(inputs->AnalogSlider(1)->value(), 1234);
    EXPECT_EQ(app.GetAnalogInput(1), 1234);
    EXPECT_EQ(app.GetAnalogInput(0), 0);
    EXPECT_EQ(app.GetAnalogInput(4), 0);
    // A pasted non-number gives the minimum; above the maximum the maximum.
    inputs->AnalogEdit(1)->setText("12ab");
    EXPECT_EQ(inputs->AnalogEdit(1)->text(), "0");
    EXPECT_EQ(rig.state.AnalogInput(1), 0);
    inputs->AnalogEdit(1)->setText("99999");
    EXPECT_EQ(inputs->AnalogEdit(1)->text(), "4095");
    EXPECT_EQ(rig.state.AnalogInput(1), 4095);
    // "-" is refused as a key, digits and control characters pass.
    EXPECT_FALSE(TAnalogValueEdit::AcceptsKey('-'));
    EXPECT_FALSE(TAnalogValueEdit::AcceptsKey('a'));
    EXPECT_TRUE(TAnalogValueEdit::AcceptsKey('7'));
    EXPECT_TRUE(TAnalogValueEdit::AcceptsKey('\b'));
    inputs->AnalogEdit(3)->setText("");
    QTest::keyClicks(inputs->AnalogEdit(3), "-5");
    EXPECT_EQ(inputs->AnalogEdit(3)->text(), "5");
    // An unchanged port configuration causes no redraw.
    const int refreshes = inputs->RefreshCount();
    rig.state.SetPortConfig(0x0001, 0x0A, 4095);
    rig.form->ApplyState();
    EXPECT_EQ(inputs->RefreshCount(), refreshes);
    rig.state.SetPortConfig(0x0003, 0x0A, 1023);
    rig.form->ApplyState();
    EXPECT_EQ(inputs->RefreshCount(), refreshes + 1);
    EXPECT_EQ(inputs->AnalogEdit(1)->Maximum(), 1023);
    // Activate all: every enabled input is on.
    inputs->ActivateAllButton()->click();
    EXPECT_EQ(inputs->InputValueText(), "Input Value: 0x0003");
    // A firmware restart resets masks and analog values; the switches stay.
    rig.state.Reset();
    rig.form->ApplyState();
    EXPECT_FALSE(inputs->DigitalButton(0)->isEnabled());
    EXPECT_FALSE(app.GetDigitalInput(0));
    EXPECT_TRUE(rig.state.DigitalInput(0));
    EXPECT_EQ(rig.state.AnalogMaximum(), 4095u);
    EXPECT_EQ(rig.state.AnalogInput(1), 0);
}

TEST(SimKeyboardForm, KeysColumnsCaptionsAndModes)
{
    FormRig rig;
    TSimAppInterface app(rig.state);
    TSimKeyboardForm *keyboard = rig.form->Keyboard();
    // The start mask until the firmware sends its own.
    EXPECT_EQ(rig.state.KeyboardColumns(), 0x05AAu);
    EXPECT_EQ(keyboard->ColumnMask(), 0x05AAu);
    EXPECT_FALSE(keyboard->Key(0, 0)->isEnabled());
    EXPECT_TRUE(keyboard->Key(1, 0)->isEnabled());
    EXPECT_EQ(keyboard->Key(0, 0)->text(), "A");

    // Layout byte 9 is column 1, row 1.
    std::array<uint8_t, 128> layout{};
    for (int i = 0; i < 128; ++i)
        layout[size_t(i)] = uint8_t(0x30 + i % 10);
    layout[9] = 65;
    layout[17] = 0;
    layout[25] = 0xE4;
    layout[33] = 0x81;
    rig.state.SetKeyboardLayout(layout.data());
    rig.form->ApplyState();
    EXPECT_EQ(keyboard->KeyCode(1, 1), 65);
    EXPECT_EQ(keyboard->Key(1, 1)->text(), "A");
    // Code 0: disabled "x00".
    EXPECT_EQ(keyboard->Key(2, 1)->text(), "x00");
    EXPECT_FALSE(keyboard->Key(2, 1)->isEnabled());
    SetAnsiCodePage(1252);
    EXPECT_EQ(TSimKeyboardForm::KeyCaption(0xE4, TSimKeyboardForm::fmtAscii, keyboard->font()), QString("ä"));
    EXPECT_EQ(TSimKeyboardForm::KeyCaption(0x81, TSimKeyboardForm::fmtAscii, keyboard->font()), "x81");
    EXPECT_EQ(TSimKeyboardForm::KeyCaption(0, TSimKeyboardForm::fmtHex, keyboard->font()), "x00");
    keyboard->SetFormat(TSimKeyboardForm::fmtDecimal);
    EXPECT_EQ(keyboard->Key(1, 1)->text(), "65");
    keyboard->SetFormat(TSimKeyboardForm::fmtHex);
    EXPECT_EQ(keyboard->Key(1, 1)->text(), "x41");

    // A key pressed in an unused column changes its bit, but the firmware
    // reads 0 there.
    keyboard->SetKeyDown(0, 2, true);
    EXPECT_EQ(keyboard->PressedRows(0), 0x04);
    EXPECT_EQ(app.GetKeyColumn(0), 0);
    keyboard->SetKeyDown(1, 2, true);
    EXPECT_EQ(app.GetKeyColumn(1), 0x04);
    EXPECT_EQ(app.GetKeyColumn(16), 0);
    // Push mode: a mouse press holds the key until released.
    keyboard->SetKeyDown(1, 2, false);
    keyboard->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(keyboard));
    QTest::mousePress(keyboard->Key(3, 4), Qt::LeftButton);
    EXPECT_EQ(app.GetKeyColumn(3), 0x10);
    // Held: drawn down with its switch lit for as long as the firmware
    // reads it pressed.
    EXPECT_TRUE(keyboard->KeyShownDown(3, 4));
    QCoreApplication::processEvents();
    EXPECT_TRUE(keyboard->KeyShownDown(3, 4));
    const QImage held = keyboard->Key(3, 4)->grab().toImage();
    QTest::mouseRelease(keyboard->Key(3, 4), Qt::LeftButton);
    EXPECT_EQ(app.GetKeyColumn(3), 0x00);
    EXPECT_FALSE(keyboard->KeyShownDown(3, 4));
    EXPECT_NE(keyboard->Key(3, 4)->grab().toImage(), held);

    // "&All Up" only in toggle mode with a key down; a mode switch releases
    // every key.
    keyboard->SetKeyDown(3, 1, true);
    EXPECT_FALSE(keyboard->AllUpAction()->isEnabled());
    keyboard->SetMode(TSimKeyboardForm::modeToggle);
    EXPECT_EQ(keyboard->PressedRows(3), 0);
    EXPECT_EQ(keyboard->PressedRows(0), 0);
    EXPECT_FALSE(keyboard->AllUpAction()->isEnabled());
    keyboard->Key(5, 0)->click();
    EXPECT_EQ(app.GetKeyColumn(5), 0x01);
    EXPECT_TRUE(keyboard->KeyShownDown(5, 0));
    EXPECT_TRUE(keyboard->AllUpAction()->isEnabled());
    keyboard->Key(5, 0)->setFocus();
    QTest::keyClick(keyboard->Key(5, 0), Qt::Key_Space);
    EXPECT_EQ(app.GetKeyColumn(5), 0x00);
    EXPECT_FALSE(keyboard->KeyShownDown(5, 0));
    keyboard->Key(7, 3)->click();
    keyboard->AllUpAction()->trigger();
    EXPECT_EQ(app.GetKeyColumn(7), 0);
    EXPECT_FALSE(keyboard->Key(7, 3)->isChecked());

    // The check boxes ask the device session; the firmware's state ticks
    // them without asking.
    std::vector<std::pair<int, int>> sent;
    rig.form->SetKeyboardScanHandler([&sent](int enable, int report) {
        sent.emplace_back(enable, report);
        return true;
    });
    rig.state.SetKeyboardState(true, false);
    rig.form->ApplyState();
    EXPECT_TRUE(keyboard->KeybEnableCB()->isChecked());
    EXPECT_FALSE(keyboard->KeyReportCB()->isChecked());
    EXPECT_TRUE(sent.empty());
    keyboard->KeybEnableCB()->click();
    keyboard->KeyReportCB()->click();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], std::make_pair(0, 0));
    EXPECT_EQ(sent[1], std::make_pair(0, 1));
}
