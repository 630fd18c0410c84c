/*
 * Tests the port pin settings frame, which shows a device's pin table in a grid. Each fixture test
 * hosts the frame as a child of a shown widget, counts its OnChange calls and loads the default
 * pin table first; helpers read the table back, find the open cell editor's list and wait for the
 * editor to close. The tests drive the grid with the mouse and keys, check change markers and the
 * disabled look, and test the fitting and paging arithmetic both as static functions and on the
 * real grid. They also cover saving and loading through the settings file dialog hooks, DPI
 * scaling, and the program's own file dialog.
 */
#include "settings/core/SettingsFiles.h"
#include "settings/pages/PortsFrame.h"
#include "settings/pages/SettingsFileDialogs.h"
#include "tests/mainwindow/DialogTestSupport.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/WaitUntil.h"

#include "foundation/widgets/WindowHelpers.h"
#include "mainwindow/dialogs/FileIO.h"
#include "ui/kit/GlowButton.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace vylatest;

namespace {

// Grid rows of three pins the tests use: row 0 shows pin GP0, and row 7 starts out holding
// "KeybCol #3".
constexpr int GP0 = 0, KBC3 = 7, RX1 = 20;

class PortsFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With this model the grid has 24 pin rows; GridShowsTheAssignment checks that model 10
        // gives 22.
        device_.SetProjectModel(38);
        // A child frame, as on the settings page: its resizes arrive at once.
        host_ = std::make_unique<QWidget>();
        host_->resize(700, 1100);
        frame_ = new TPortsFrame(device_, host_.get());
        // Every reported change must come from the frame itself; the tests compare changes_ to the
        // number of edits they make.
        frame_->OnChange = [this](QObject *sender) {
            ++changes_;
            EXPECT_EQ(sender, frame_);
        };
        frame_->resize(640, 400);
        host_->show();
        // The host must be exposed before the frame is used, because clicks aim at visual
        // rectangles and the paging tests read row positions.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
        pins_ = TDevice::DefaultPins;
        // Loading a table through SetPortAssignment does not count as a change, so changes_ is
        // still 0 when each test starts.
        Assign(pins_);
    }
    void TearDown() override
    {
        // The hooks set in SavesAndLoadsThroughTheProgramDialogs capture that test's locals by
        // reference, so they are unbound before the next test runs.
        SetSettingsFileDialogs({});
        host_.reset();
    }
    bool Assign(const TDevice::PinTable &pins, bool serial1 = false)
    {
        // Passes zero high and pulse masks; of the flags, only serial1 can be set by the caller.
        return frame_->SetPortAssignment(pins, 0, 0, false, serial1, false, false, false, false);
    }
    TDevice::PinTable Pins() const
    {
        TDevice::PinTable pins;
        uint32_t high, pulse;
        // Only the pin table is returned; the high and pulse masks are read and dropped.
        frame_->GetPortAssignment(pins, high, pulse);
        return pins;
    }
    QTableWidget *Grid() const { return frame_->PortMappingASG; }
    QString Cell(int pin, int column) const { return Grid()->item(pin, column)->text(); }
    // The open cell editor and its list, once the list shows.
    QComboBox *OpenList() const
    {
        QComboBox *combo = nullptr;
        // The list pops up some time after the click or key, so the grid is polled until its combo
        // editor exists and its view is shown.
        WaitUntil([&] {
            combo = Grid()->findChild<QComboBox *>();
            return combo != nullptr && combo->view()->isVisible();
        });
        // WaitUntil may time out, so the state is checked again and nullptr is returned, which
        // lets callers stop with ASSERT_NE.
        return combo != nullptr && combo->view()->isVisible() ? combo : nullptr;
    }
    bool EditorClosed() const
    {
        return WaitUntil([&] { return !frame_->PortMappingASG->IsEditing(); });
    }

    TDevice device_;
    std::unique_ptr<QWidget> host_;
    TPortsFrame *frame_ = nullptr;
    TDevice::PinTable pins_{};
    int changes_ = 0;
    // Answers the frame's messages and records their texts; the load test reads the last one.
    AnsweringUserInteraction ui_;
};

TEST_F(PortsFrameTest, GridShowsTheAssignment)
{
    EXPECT_EQ(Grid()->rowCount(), 24);
    EXPECT_EQ(Grid()->columnCount(), 6);
    QStringList headers;
    for (int c = 0; c < 6; ++c)
        headers << Grid()->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{"Pin ", "Function", "Polarity", "Output Type", "Startup", "Description"}));
    EXPECT_EQ(Cell(GP0, pc_pin), QStringLiteral("GP0"));
    EXPECT_EQ(Cell(GP0, pc_function), QStringLiteral("Output #0"));
    EXPECT_EQ(Cell(GP0, pc_description), QStringLiteral("Output #0, pull-down port: H=pin pulled to ground"));
    EXPECT_EQ(frame_->PortsAssignmentsOLI->text(), QStringLiteral("Port Pin Assignment"));
    EXPECT_EQ(frame_->SaveAssignmentsAGB->Caption(), QStringLiteral("&Save"));
    EXPECT_EQ(frame_->LoadAssignmentsAGB->Caption(), QStringLiteral("&Load"));
    EXPECT_EQ(frame_->SaveAssignmentsAGB->OfficeHint().Title, QStringLiteral("Save Port Pin Assignments"));
    EXPECT_EQ(frame_->LoadAssignmentsAGB->OfficeHint().Notes, QStringList{"Load port pin assignments from a file."});
    // Pin names and descriptions are neither selectable nor editable.
    for (int column : {pc_pin, pc_description}) {
        EXPECT_FALSE(Grid()->item(3, column)->flags().testFlag(Qt::ItemIsSelectable)) << column;
        EXPECT_FALSE(Grid()->item(3, column)->flags().testFlag(Qt::ItemIsEditable)) << column;
    }
    EXPECT_TRUE(Grid()->item(3, pc_polarity)->flags().testFlag(Qt::ItemIsEditable));
    // Header clicks are turned off on the grid.
    EXPECT_FALSE(Grid()->horizontalHeader()->sectionsClickable());

    // Family 2 has 22 rows.
    TDevice family2;
    family2.SetProjectModel(10);
    // Has no parent and no OnChange, so it adds nothing to changes_.
    TPortsFrame small(family2);
    small.SetPortAssignment(pins_, 0, 0, false, false, false, false, false, false);
    EXPECT_EQ(small.PortMappingASG->rowCount(), 22);
    EXPECT_EQ(changes_, 0); // taking an assignment is no change
}

TEST_F(PortsFrameTest, ChoosingWithTheMouse)
{
    const QModelIndex index = Grid()->model()->index(KBC3, pc_function);
    // Row 7 may be outside the 400-pixel frame's view, and a cell has a usable visual rect only
    // once it has been scrolled into view.
    Grid()->scrollTo(index);
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, Grid()->visualRect(index).center());
    QComboBox *list = OpenList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->maxVisibleItems(), 30);
    EXPECT_EQ(list->currentText(), QStringLiteral("KeybCol #3"));
    const int item = list->findText(QStringLiteral("Input #5"));
    ASSERT_GE(item, 0);
    const QModelIndex entry = list->view()->model()->index(item, 0);
    list->view()->scrollTo(entry);
    QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {}, list->view()->visualRect(entry).center());
    ASSERT_TRUE(EditorClosed());
    // The table stores the chosen function's code, 94 for "Input #5", not its text.
    EXPECT_EQ(Pins()[KBC3], 94);
    EXPECT_EQ(Cell(KBC3, pc_function), QStringLiteral("Input #5"));
    // Choosing a new function also sets the polarity cell to "Normal".
    EXPECT_EQ(Cell(KBC3, pc_polarity), QStringLiteral("Normal"));
    EXPECT_EQ(changes_, 1);
}

TEST_F(PortsFrameTest, ChoosingWithTheKeys)
{
    Grid()->setFocus();
    // GP0 starts with a low startup level, so choosing the next item makes it high.
    Grid()->setCurrentCell(GP0, pc_startup);
    // F2 opens the list; Down and Enter take the next item.
    QTest::keyClick(Grid(), Qt::Key_F2);
    QComboBox *list = OpenList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentText(), QStringLiteral("Low (L)"));
    QTest::keyClick(list->view(), Qt::Key_Down);
    QTest::keyClick(list->view(), Qt::Key_Return);
    ASSERT_TRUE(EditorClosed());
    EXPECT_EQ(Cell(GP0, pc_startup), QStringLiteral("High (H)"));
    uint32_t high = 0, pulse = 0;
    TDevice::PinTable pins;
    frame_->GetPortAssignment(pins, high, pulse);
    // GP0 is row 0, so its high startup sets bit 0 of the high mask, which gives 0x1.
    EXPECT_EQ(high, 0x1u);
    EXPECT_EQ(changes_, 1);

    // Alt+Down opens it too; Esc drops the choice.
    QTest::keyClick(Grid(), Qt::Key_Down, Qt::AltModifier);
    list = OpenList();
    ASSERT_NE(list, nullptr);
    QTest::keyClick(list->view(), Qt::Key_Down);
    QTest::keyClick(list->view(), Qt::Key_Escape);
    ASSERT_TRUE(EditorClosed());
    EXPECT_EQ(Cell(GP0, pc_startup), QStringLiteral("High (H)"));
    // Escape closes the editor without a choice, so there is still only one change.
    EXPECT_EQ(changes_, 1);

    // Arrows pass the pin names and descriptions by.
    Grid()->setCurrentCell(GP0, pc_function);
    // The pin column can't be selected, so Left from the function column stays where it is.
    QTest::keyClick(Grid(), Qt::Key_Left);
    EXPECT_EQ(Grid()->currentColumn(), pc_function);
    Grid()->setCurrentCell(GP0, pc_startup);
    QTest::keyClick(Grid(), Qt::Key_Right);
    EXPECT_EQ(Grid()->currentColumn(), pc_startup);
}

TEST_F(PortsFrameTest, ChangedPinsAreRedUntilTheMarkersAreCleared)
{
    // With these rule flags the frame changes pin RX1, marks its name red and leaves unchanged GP0
    // black; clearing the markers turns the name black again.
    EXPECT_TRUE(frame_->ApplyPinRules(false, true, false, false, false, false, true));
    EXPECT_EQ(Grid()->item(RX1, pc_pin)->foreground().color(), QColor(Qt::red));
    EXPECT_EQ(Grid()->item(GP0, pc_pin)->foreground().color(), QColor(Qt::black));
    frame_->ClearChangedMarkers();
    EXPECT_EQ(Grid()->item(RX1, pc_pin)->foreground().color(), QColor(Qt::black));

    // An unknown code from a project shows "[None]" and is marked.
    TDevice::PinTable damaged = pins_;
    // 222 is a code no function has. Assign still succeeds, stores 0 and shows "[None]", and it
    // counts as no change.
    damaged[5] = 222;
    EXPECT_TRUE(Assign(damaged));
    EXPECT_EQ(Pins()[5], 0);
    EXPECT_EQ(Cell(5, pc_function), QStringLiteral("[None]"));
    EXPECT_EQ(Grid()->item(5, pc_pin)->foreground().color(), QColor(Qt::red));
    EXPECT_EQ(changes_, 0);
}

TEST_F(PortsFrameTest, DisabledGrid)
{
    // Shrinking the frame leaves fewer visible rows than pins; the scroll at 5 shows whether
    // disabling resets it.
    frame_->resize(640, 300); // fewer rows than pins
    Grid()->verticalScrollBar()->setValue(5);
    frame_->SetGridEnabled(false);
    EXPECT_FALSE(Grid()->isEnabled());
    EXPECT_FALSE(frame_->PortsAssignmentsOLI->isEnabled());
    EXPECT_FALSE(frame_->SaveAssignmentsAGB->isEnabled());
    EXPECT_FALSE(frame_->LoadAssignmentsAGB->isEnabled());
    EXPECT_EQ(Grid()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(Grid()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(Grid()->palette().color(QPalette::Text), QColor(0x80, 0x80, 0x80));
    // The grid height in whole rows, minus the header row. For example, a 244-pixel grid with
    // 20-pixel rows holds 12 rows, and 11 of them are pins.
    const int visiblePins = Grid()->height() / frame_->RowHeight() - 1;
    ASSERT_GT(visiblePins, 0);
    ASSERT_LT(visiblePins, 24);
    // While disabled, rows past the visible ones are hidden, and with no scroll bar the grid shows
    // only the first page.
    for (int row = 0; row < 24; ++row)
        EXPECT_EQ(Grid()->isRowHidden(row), row >= visiblePins) << row;
    // Paging does nothing while disabled.
    frame_->ScrollGridPage(-1);
    EXPECT_EQ(Grid()->verticalScrollBar()->value(), 0);

    frame_->SetGridEnabled(true);
    EXPECT_TRUE(Grid()->isEnabled());
    EXPECT_TRUE(frame_->LoadAssignmentsAGB->isEnabled());
    EXPECT_EQ(Grid()->palette().color(QPalette::Text), QColor(Qt::black));
    // Enabling shows every row again.
    for (int row = 0; row < 24; ++row)
        EXPECT_FALSE(Grid()->isRowHidden(row)) << row;
}

TEST(PortsFrameGeometry, GridLookColours)
{
    const TGridLook on = GridLookColors(true);
    EXPECT_EQ(on.activeRow, QColor(0xFF, 0xFF, 0xE1)); // blue was the high byte
    EXPECT_EQ(on.selection, QColor(0xB6, 0xCA, 0xEA));
    EXPECT_EQ(on.border, QColor(0x7F, 0x9D, 0xB9));
    EXPECT_EQ(on.font, QColor(Qt::black));
    const TGridLook off = GridLookColors(false);
    EXPECT_EQ(off.font, QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(off.selection, QColor(0xF5, 0xF5, 0xF5));
    EXPECT_EQ(off.border, QColor(0xC0, 0xC0, 0xC0));

    QTableWidget grid(3, 3);
    // The static SetGridLook works on any table: it sets the enabled state and the palette's
    // highlight to the look's selection colour.
    TPortsFrame::SetGridLook(&grid, false);
    EXPECT_FALSE(grid.isEnabled());
    EXPECT_EQ(grid.palette().color(QPalette::Highlight), off.selection);
    TPortsFrame::SetGridLook(&grid, true);
    EXPECT_TRUE(grid.isEnabled());
    EXPECT_EQ(grid.palette().color(QPalette::Highlight), on.selection);
}

TEST(PortsFrameGeometry, FittedGridHeights)
{
    // Row height 20 and 24 pins: 25 rows with the header, 504 pixels in full.
    const struct {
        int current;
        int frameHeight;
        int expected;
    } cases[] = {
        {100, 600, 504}, // room for all: the full height
        {504, 300, 244}, // too tall: what fits (12 rows)
        {244, 300, 244},
        {520, 600, 520}, // taller than full but fitting: left alone
        {100, 259, 204}, // 218 available: 10 rows
        {100, 20, 4},    // no room at all
    };
    // Grid top 31, rows of 20 pixels and 25 rows with the header give a full height of 25*20+4 =
    // 504. The cases leave frameHeight-41 for the grid: 300 gives 259, which holds 12 rows, so
    // 12*20+4 = 244. A height of 20 leaves nothing, so only the 4 extra pixels remain.
    for (const auto &c : cases)
        EXPECT_EQ(TPortsFrame::FittedGridHeight(c.current, c.frameHeight, 31, 20, 25), c.expected)
            << c.current << " in " << c.frameHeight;
}

TEST(PortsFrameGeometry, PagedTopRows)
{
    const struct {
        int top;
        int visible;
        bool down;
        int expected;
    } cases[] = {
        {1, 10, true, 9},   {9, 10, true, 16}, {16, 10, true, 16}, // the last page: nothing
        {16, 10, false, 8}, {8, 10, false, 1}, {1, 10, false, 1},  // the first page: nothing
        // Grids shorter than three rows never page against the direction
        // or onto the header row.
        {1, 1, true, 2},    {5, 0, true, 6},   {5, 2, false, 4},  {2, 1, false, 1}, {24, 1, true, 24},
    };
    // 25 rows and first pin row 1. Paging down moves by visible-2 rows: from 1 with 10 visible
    // gives 9. From 9 it would give 17, but 16 is the top of the last page (25-10+1). Paging up
    // from 16 gives 8, and from 8 it is clamped to row 1.
    for (const auto &c : cases)
        EXPECT_EQ(TPortsFrame::PagedTopRow(c.top, c.visible, 25, 1, c.down), c.expected)
            << c.top << " " << c.visible << " " << c.down;
}

TEST_F(PortsFrameTest, FitsAndPagesTheRealGrid)
{
    const int row = frame_->RowHeight();
    frame_->resize(640, 1000);
    // With room for all rows, the grid takes the full height: 25 rows plus 4 pixels.
    EXPECT_EQ(Grid()->height(), row * 25 + 4);
    frame_->resize(640, 300);
    const int visible = Grid()->height() / row;
    // The real grid's height matches the static function when given its actual y position.
    EXPECT_EQ(Grid()->height(), TPortsFrame::FittedGridHeight(row * 25 + 4, 300, Grid()->y(), row, 25));
    ASSERT_LT(visible, 25);

    // The first pin row wholly in view (the last page aligns the grid's
    // bottom), counted with the header row.
    auto top = [&] {
        const int first = Grid()->rowAt(0);
        // rowAt(0) may be only partly in view; if its top is above the viewport, the next row is
        // the first whole one. The final +1 counts the header row, as PagedTopRow does.
        return first + (Grid()->rowViewportPosition(first) < 0 ? 1 : 0) + 1;
    };
    ASSERT_EQ(top(), 1);
    // +1 pages up; the grid is already at the top, so nothing moves.
    frame_->ScrollGridPage(1); // up at the top: nothing
    EXPECT_EQ(top(), 1);
    int pages = 0;
    // Each page down must land where PagedTopRow predicts, until a page no longer moves. The
    // 30-page cap makes a grid that never stops fail instead of looping.
    for (int expected = 1; pages < 30; ++pages) {
        const int next = TPortsFrame::PagedTopRow(expected, visible, 25, 1, true);
        frame_->ScrollGridPage(-1);
        EXPECT_EQ(top(), next);
        if (next == expected)
            break;
        expected = next;
    }
    EXPECT_LT(pages, 30);
    EXPECT_GT(top(), 1);
    const int last = top();
    frame_->ScrollGridPage(1);
    // One page up from the last page follows the same arithmetic upward.
    EXPECT_EQ(top(), TPortsFrame::PagedTopRow(last, visible, 25, 1, false));
}

TEST_F(PortsFrameTest, SavesAndLoadsThroughTheProgramDialogs)
{
    const QString dir = MakeScratchDir(QStringLiteral("ports-frame"));
    const QString path = dir + QStringLiteral("/pins.vylp-ports");
    QList<int> asked;
    // The first hook serves loading and the second saving; saving records the kind negated, so the
    // list shows which dialog was asked and with which kind.
    SetSettingsFileDialogs({[&](int kind) {
                                asked << kind;
                                return path;
                            },
                            [&](int kind) {
                                asked << -kind;
                                return path;
                            }});
    TDevice::PinTable pins = pins_;
    // Entry 30 lies past the 24 pins; reloading must still bring it back.
    pins[30] = 99; // entries beyond the pins travel too
    frame_->SetPortAssignment(pins, 0x5, 0x4, false, false, false, false, false, false);
    QTest::mouseClick(frame_->SaveAssignmentsAGB, Qt::LeftButton);
    // The saved file is 54 bytes, and only the save dialog has been asked.
    ASSERT_EQ(ReadAll(path).size(), 54);
    EXPECT_EQ(asked, QList<int>{-fio_ports});

    // Choosing through the editor path counts as one change; loading adds another and restores the
    // whole saved table and both masks.
    frame_->ChooseFromEditor(pc_function, QStringLiteral("[None]"), GP0);
    EXPECT_EQ(changes_, 1);
    QTest::mouseClick(frame_->LoadAssignmentsAGB, Qt::LeftButton);
    EXPECT_EQ(changes_, 2);
    EXPECT_EQ(Pins(), pins);
    EXPECT_EQ(Cell(GP0, pc_function), QStringLiteral("Output #0"));
    uint32_t high = 0, pulse = 0;
    frame_->GetPortAssignment(pins, high, pulse);
    EXPECT_EQ(high, 0x5u);
    EXPECT_EQ(pulse, 0x4u);

    // A file with a code nobody knows is refused: the grid keeps its table.
    QByteArray bad = ReadAll(path);
    // Puts code 200 into the saved bytes; loading this file must then fail.
    bad[14 + 3] = char(200);
    WriteAll(path, bad);
    // Moves the table away from the file's contents, so an accidental load would show.
    frame_->ChooseFromEditor(pc_function, QStringLiteral("[None]"), GP0);
    const TDevice::PinTable before = Pins();
    changes_ = 0;
    frame_->LoadFromFile();
    EXPECT_EQ(Pins(), before);
    EXPECT_EQ(changes_, 0);
    EXPECT_EQ(ui_.texts.last(), QStringLiteral("Unable to read port assignments from file\fFile: %1\n\nFile contains "
                                               "invalid data.")
                                    .arg(path));

    // Unbound dialogs ask nothing and change nothing.
    SetSettingsFileDialogs({});
    QFile::remove(path);
    // Without hooks there is no path: writing returns false and creates no file, and reading
    // leaves the table as it was.
    EXPECT_FALSE(frame_->WritePortFile());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(frame_->ReadPortFile());
    EXPECT_EQ(Pins(), before);
}

TEST_F(PortsFrameTest, ColumnsAtTwiceTheDpi)
{
    const int normal = frame_->PortMappingASG->columnWidth(pc_function);
    // Only frames built after the override use the doubled DPI; the fixture frame keeps the normal
    // sizes.
    SetLogicalDpiOverride(192);
    {
        TPortsFrame big(device_);
        big.SetPortAssignment(pins_, 0, 0, false, false, false, false, false, false);
        EXPECT_EQ(big.RowHeight(), 40);
        // Each width is twice its base; the function column's 94 becomes 188.
        const int widths[5] = {80, 188, 134, 154, 136};
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(big.PortMappingASG->columnWidth(c), widths[c]) << c;
        EXPECT_EQ(big.PortMappingASG->rowHeight(3), 40);
        EXPECT_EQ(big.PortMappingASG->horizontalHeader()->height(), 40);
    }
    // Resets the override so that later tests and the last check use the normal DPI.
    SetLogicalDpiOverride(0);
    EXPECT_EQ(normal, ScaleToFormDpi(frame_, 94));
}

// ---------------------------------------------------------------- the program's own file dialog

class PortsFrameFileIOTest : public DialogFixture {};

TEST_F(PortsFrameFileIOTest, TheKindsTitleAndFilterAreUsed)
{
    TFileIO io;
    // A Qt-drawn file dialog has child widgets the test can fill in, which a native dialog would
    // not.
    io.UseNativeDialog = false;
    SetSettingsFileDialogs({[](int kind) {
                                TFileIO *fio = FileIO();
                                // The load hook turns off multi-select before it opens the dialog.
                                fio->MultiSelect = false;
                                return fio->OpenDialog(kind);
                            },
                            [](int kind) { return FileIO()->SaveDialog(kind); }});
    TDevice device;
    device.SetProjectModel(55);
    TPortsFrame frame(device);
    frame.SetPortAssignment(TDevice::DefaultPins, 0x3, 0, false, false, false, false, false, false);
    const QString folder = MakeScratchDir(QStringLiteral("ports-fileio"));

    QStringList titles, filters;
    // The driver answers whatever dialog the file I/O object currently shows.
    DialogDriver driver([&io] { return static_cast<QDialog *>(io.CurrentDialog()); });
    // Records the dialog's title and filters, then picks a file name in the scratch folder.
    auto answer = [&](QDialog &d) {
        auto &dialog = static_cast<QFileDialog &>(d);
        titles << dialog.windowTitle();
        filters << dialog.nameFilters();
        dialog.setDirectory(folder);
        auto *name = d.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("chosen.vylp-ports"));
        d.accept(); // the file dialog's own accept, with its checks
    };
    // Two answers in order: the first for the save dialog, the second for the load dialog.
    driver.Then(answer).Then(answer);
    EXPECT_TRUE(frame.WritePortFile());
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/chosen.vylp-ports")));
    EXPECT_TRUE(frame.ReadPortFile());
    // The titles come in call order, save and then load, and both dialogs use the same ports
    // filter.
    EXPECT_EQ(titles, (QStringList{"Save Port Pin Assignment to File", "Load Port Pin Assignment from File"}));
    EXPECT_EQ(filters, (QStringList{"Port Pin Assignment (*.vylp-ports)", "Port Pin Assignment (*.vylp-ports)"}));
    SetSettingsFileDialogs({});
}

} // namespace
