/*
 * Widget-level checks for the kit controls. Cases cover glow buttons with drop-downs, checks,
 * mnemonics and actions, the form popup, the office and colour selectors, the HTML list box, the
 * screen colour picker, tree edit cancelling, label image layout and disabled look, DPI fixes and
 * style helpers, and spin edits. Each case builds real widgets and shows them through ShowActive
 * where focus or input matters. It drives them with QTest key and mouse events and polls with
 * PumpUntil wherever a result arrives through the event loop.
 */
#include "foundation/widgets/WindowHelpers.h"
#include "tests/ui/kit/KitTestHelpers.h"
#include "ui/HighDPI.h"
#include "ui/Styles.h"
#include "ui/kit/Actions.h"
#include "ui/kit/FormPopup.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/HtmlListBox.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/KitStyles.h"
#include "ui/kit/OfficeControls.h"
#include "ui/kit/OfficeSelector.h"
#include "ui/kit/PickerControls.h"
#include "ui/kit/SpinEdit.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using kittest::PumpUntil;
using kittest::ShowActive;

// A square pixmap of one colour. It serves as a button picture whose width the DPI case can check.
QPixmap Solid(int size, QColor c)
{
    QPixmap p(size, size);
    p.fill(c);
    return p;
}

TEST(GlowButton, SplitDropDownCheckAndMnemonic)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new TGlowButton("&Write", &window);
    auto *popup = new TFormPopup(&window);
    popup->SetContent(new QLineEdit);
    button->SetDropDownPopup(popup);
    // Split mode: the arrow rectangle drops the popup, and the rest of the face clicks.
    button->SetDropDownSplit(true);
    button->SetPicture(Solid(16, Qt::green));
    layout->addWidget(button);
    ASSERT_TRUE(ShowActive(window));
    QStringList log;
    button->OnClick = [&](QObject *) { log << "click"; };
    button->OnDropDown = [&](QObject *) { log << "drop"; };
    button->OnDropDownClose = [&](QObject *) { log << "close"; };

    // The arrow drops, the face clicks.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->ArrowRect().center());
    EXPECT_TRUE(button->IsDroppedDown());
    EXPECT_TRUE(popup->IsOpen());
    // Closing without a choice fires OnDropDownClose, which gives the "close" entry in the
    // expected log.
    popup->ClosePopup(false);
    EXPECT_FALSE(button->IsDroppedDown());
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, button->height() / 2));
    EXPECT_EQ(log, (QStringList{"drop", "close", "click"}));
    // By keyboard: Alt+Down drops, Space clicks.
    log.clear();
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(popup->IsOpen());
    popup->ClosePopup(false);
    // The popup took activation away, so the window is activated again before the button is
    // focused.
    ASSERT_TRUE(ShowActive(window));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(log, (QStringList{"drop", "close", "click"}));
    // Alt+mnemonic clicks.
    log.clear();
    QTest::keyClick(&window, Qt::Key_W, Qt::AltModifier);
    // The mnemonic comes from "&Write". The click arrives through the event loop, so the check
    // polls for it.
    EXPECT_TRUE(PumpUntil([&] { return log.contains("click"); }));
    // A check button shows Down.
    auto *check = new TGlowButton("Bold", &window);
    check->SetCheckStyle(true);
    check->click();
    EXPECT_TRUE(check->Down());
    check->click();
    EXPECT_FALSE(check->Down());
    // A whole drop-down button drops wherever it is pressed.
    button->SetDropDownSplit(false);
    log.clear();
    // In whole mode the same face position now drops the popup instead of clicking.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, button->height() / 2));
    EXPECT_EQ(log, QStringList{"drop"});
    popup->ClosePopup(true);
}

// The face of a split button runs its default command; a button whose face
// has none drops its menu wherever it is pressed and shows no split.
TEST(GlowButton, AFaceWithoutACommandDropsTheMenu)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *colours = new TGlowButton("Colors", &window);
    auto *menu = new QMenu(colours);
    menu->addAction("&Monochrome");
    colours->SetDropDownMenu(menu);
    layout->addWidget(colours);
    auto *add = new TGlowButton("Add", &window);
    auto *addMenu = new QMenu(add);
    addMenu->addAction("From &File");
    add->SetDropDownMenu(addMenu);
    auto *addAction = new TKitAction("Add", &window);
    int added = 0;
    addAction->OnExecute = [&](QObject *) { ++added; };
    add->SetAction(addAction);
    layout->addWidget(add);
    ASSERT_TRUE(ShowActive(window));

    // colours has a menu but no command. Although DropDownSplit is set, its face runs nothing and
    // no split is drawn.
    EXPECT_TRUE(colours->DropDownSplit());
    EXPECT_FALSE(colours->FaceRunsCommand());
    EXPECT_FALSE(colours->ShowsSplit());
    QTest::mouseClick(colours, Qt::LeftButton, Qt::NoModifier, QPoint(4, colours->height() / 2));
    EXPECT_TRUE(colours->IsDroppedDown());
    ASSERT_TRUE(PumpUntil([&] { return menu->isVisible(); }));
    menu->hide();
    // The dropped state ends only after the event loop has seen the menu hide.
    EXPECT_TRUE(PumpUntil([&] { return !colours->IsDroppedDown(); }));

    // The label part of "Add" runs its action; the arrow drops.
    EXPECT_TRUE(add->ShowsSplit());
    QTest::mouseClick(add, Qt::LeftButton, Qt::NoModifier, QPoint(4, add->height() / 2));
    EXPECT_EQ(added, 1);
    EXPECT_FALSE(add->IsDroppedDown());
    QTest::mouseClick(add, Qt::LeftButton, Qt::NoModifier, add->ArrowRect().center());
    EXPECT_TRUE(add->IsDroppedDown());
    EXPECT_EQ(added, 1);
    addMenu->hide();
    EXPECT_TRUE(PumpUntil([&] { return !add->IsDroppedDown(); }));

    // A click handler connected from outside counts as the face's command.
    QObject::connect(colours, &QAbstractButton::clicked, &window, [] {});
    EXPECT_TRUE(colours->ShowsSplit());
}

TEST(GlowButton, FollowsItsAction)
{
    QWidget window;
    auto *button = new TGlowButton(&window);
    QAction action("Save Project");
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
    button->SetAction(&action);
    window.show();
    EXPECT_EQ(button->Caption(), "Save Project");
    // The button is registered as one of the action's associated objects.
    EXPECT_TRUE(action.associatedObjects().contains(button));
    action.setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    action.setEnabled(true);
    action.setCheckable(true);
    action.setChecked(true);
    EXPECT_TRUE(button->Down());
    action.setText("Other");
    EXPECT_EQ(button->Caption(), "Other");
    // Clicking the button of a checkable action triggers it and toggles its check, from true to
    // false here.
    button->click();
    EXPECT_EQ(triggered, 1);
    EXPECT_FALSE(action.isChecked());
    EXPECT_FALSE(button->Down());
    // A button of no width stays a client of the action.
    button->setFixedWidth(0);
    EXPECT_TRUE(action.associatedObjects().contains(button));
    action.setVisible(false);
    EXPECT_TRUE(button->isHidden());
    action.setVisible(true);
    EXPECT_FALSE(button->isHidden());
    // With no toolbar host among its ancestors the button reports null.
    EXPECT_EQ(button->RibbonToolBar(), nullptr);
}

// While the ribbon around it is off (a save, a transfer), the button still
// takes its action's changes: when the ribbon comes back each button is as
// its action is now, not as it was when the ribbon went off.
TEST(GlowButton, FollowsItsActionWhileItsParentIsDisabled)
{
    QWidget window;
    auto *bar = new QWidget(&window);
    auto *stop = new TGlowButton(bar);
    auto *run = new TGlowButton(bar);
    QAction stopAction("Stop"), runAction("Run");
    runAction.setEnabled(false);
    stop->SetAction(&stopAction);
    run->SetAction(&runAction);
    window.show();
    ASSERT_TRUE(stop->isEnabled());
    ASSERT_FALSE(run->isEnabled());

    // Disabling the parent disables both buttons. Action changes made meanwhile decide each
    // button's state when the parent comes back: stop ends disabled and run enabled, the reverse
    // of how they started.
    bar->setEnabled(false);
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(run->isEnabled());
    stopAction.setEnabled(false);
    runAction.setEnabled(true);
    bar->setEnabled(true);
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(run->isEnabled());

    // Changed and changed back while off: as the action stands.
    bar->setEnabled(false);
    stopAction.setEnabled(true);
    stopAction.setEnabled(false);
    bar->setEnabled(true);
    EXPECT_FALSE(stop->isEnabled());
}

// A minimal toolbar host: a QWidget that also implements TToolBarHost. A button two levels below
// it must still find it.
class TTestToolBar : public QWidget, public TToolBarHost {
public:
    bool IsCompact() const override { return false; }
};

TEST(GlowButton, FindsItsToolBar)
{
    TTestToolBar bar;
    auto *inner = new QWidget(&bar);
    auto *button = new TGlowButton(inner);
    EXPECT_EQ(button->RibbonToolBar(), &bar);
}

TEST(FormPopup, PlacesFocusesAndCloses)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    QWidget window;
    // The window is placed 50 in from the available area's corner so the popup has room below the
    // anchor.
    window.setGeometry(area.left() + 50, area.top() + 50, 200, 100);
    auto *anchor = new QLabel("anchor", &window);
    anchor->setGeometry(10, 10, 80, 20);
    auto *other = new QLineEdit(&window);
    other->setGeometry(10, 60, 80, 20);
    ASSERT_TRUE(ShowActive(window));
    TFormPopup popup;
    auto *content = new QLineEdit;
    content->setFixedSize(120, 60);
    popup.SetContent(content);
    std::vector<bool> closes;
    int opens = 0;
    popup.OnPopup = [&](QObject *) { ++opens; };
    popup.OnClosePopup = [&](QObject *, bool chosen) { closes.push_back(chosen); };

    popup.Popup(anchor);
    EXPECT_EQ(opens, 1);
    // Opened below the anchor: the popup's top equals the anchor's bottom edge in global
    // coordinates.
    EXPECT_EQ(popup.PopupWindow()->pos().y(), anchor->mapToGlobal(QPoint(0, anchor->height())).y());
    EXPECT_TRUE(PumpUntil([&] { return content->hasFocus(); }));
    // Escape and a click elsewhere both close without a choice. ClosePopup(true) closes with one,
    // giving the recorded sequence false, false, true.
    QTest::keyClick(content, Qt::Key_Escape);
    EXPECT_FALSE(popup.IsOpen());
    popup.Popup(anchor);
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([&] { return !popup.IsOpen(); }));
    popup.Popup(anchor);
    // It may be moved while open.
    popup.PopupWindow()->move(popup.PopupWindow()->pos() + QPoint(5, 0));
    popup.ClosePopup(true);
    EXPECT_EQ(closes, (std::vector<bool>{false, false, true}));
    EXPECT_FALSE(popup.PopupWindow()->isVisible());

    // At the screen's bottom it opens above the anchor.
    window.move(area.left() + 50, area.bottom() - 60);
    // The window manager may apply the move late. The wait is bounded and its result is not
    // asserted.
    PumpUntil([&] { return window.pos().y() == area.bottom() - 60; }, 20000);
    popup.Popup(anchor);
    const int anchorTop = anchor->mapToGlobal(QPoint(0, 0)).y();
    EXPECT_LE(popup.PopupWindow()->geometry().bottom(), anchorTop);
    EXPECT_GE(popup.PopupWindow()->geometry().top(), area.top());
    popup.ClosePopup(false);
}

TEST(OfficeSelector, UsableFromTheKeyboard)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *selector = new TOfficeSelector(&window);
    layout->addWidget(selector);
    selector->SetItems({"8", "9", "10", "12"});
    selector->SetItemIndex(0);
    ASSERT_TRUE(ShowActive(window));
    selector->setFocus();
    std::vector<int> selected;
    int closes = 0;
    selector->OnSelect = [&](QObject *, int index) { selected.push_back(index); };
    selector->OnDropDownClose = [&](QObject *) { ++closes; };
    // Alt+Down opens the list and focuses it. Two Downs from index 0 reach index 2, "10", and
    // Return picks it.
    QTest::keyClick(selector, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(selector->IsDroppedDown());
    QListWidget *list = selector->DropDownList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return list->hasFocus(); }));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(selector->IsDroppedDown());
    EXPECT_EQ(selected, std::vector<int>{2});
    EXPECT_EQ(selector->Text(), "10");
    // Escape cancels.
    QTest::keyClick(selector, Qt::Key_F4);
    ASSERT_TRUE(selector->IsDroppedDown());
    QTest::keyClick(selector->DropDownList(), Qt::Key_Down);
    QTest::keyClick(selector->DropDownList(), Qt::Key_Escape);
    EXPECT_FALSE(selector->IsDroppedDown());
    EXPECT_EQ(selector->Text(), "10");
    EXPECT_EQ(closes, 2);
    // Closed, the arrows move the choice.
    ASSERT_TRUE(ShowActive(window));
    selector->setFocus();
    QTest::keyClick(selector, Qt::Key_Down);
    EXPECT_EQ(selector->Text(), "12");
    // Lookup is by exact text, so "TEN" matches nothing. A text not in the list leaves the index
    // at -1.
    EXPECT_EQ(selector->IndexOfText("TEN"), -1);
    selector->SetText("Ten (\?\?\?)");
    EXPECT_EQ(selector->ItemIndex(), -1);
    // Recents: newest last, at most half the drop-down count.
    selector->ShowRecent = true;
    selector->DropDownCount = 4;
    selector->ClearRecent();
    for (int i : {0, 1, 2, 1})
        selector->SetItemIndex(i);
    EXPECT_EQ(selector->Recent(), (QStringList{"10", "9"}));
}

TEST(OfficeColorSelector, ToolsAndKeyboard)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *selector = new TOfficeColorSelector(&window);
    layout->addWidget(selector);
    const auto &tools = selector->Tools();
    // Fifty tools. Entry 40 is the custom colours caption, 41 to 48 are the eight custom slots
    // with 48 white, and 49 is More Colors with tag 999.
    ASSERT_EQ(tools.size(), 50u);
    EXPECT_EQ(tools[40].Kind, TColorTool::tkCaption);
    EXPECT_EQ(tools[40].Caption, "Custom Colors");
    EXPECT_EQ(tools[41].Caption, "Custom Color 0");
    EXPECT_EQ(tools[48].Caption, "Custom Color 7");
    EXPECT_EQ(tools[48].Value, QColor(Qt::white));
    EXPECT_EQ(tools[49].Tag, 999);
    EXPECT_EQ(tools[49].Caption, "More Colors...");
    ASSERT_TRUE(ShowActive(window));
    selector->setFocus();
    std::vector<QColor> colours;
    std::vector<int> chosen;
    selector->OnSelectColor = [&](QObject *, QColor c) { colours.push_back(c); };
    selector->OnSelect = [&](QObject *, int index) { chosen.push_back(index); };
    selector->SetSelectedColor(TOfficeColorSelector::StandardColors()[0]);
    QTest::keyClick(selector, Qt::Key_F4);
    ASSERT_TRUE(selector->IsDroppedDown());
    QWidget *grid = selector->DropDownGrid();
    EXPECT_TRUE(PumpUntil([&] { return grid->hasFocus(); }));
    // The hot tool starts on the selected colour, index 0. Right then Down reaches 9, so one grid
    // row holds 8 tools.
    EXPECT_EQ(selector->HotTool(), 0);
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(selector->HotTool(), 9);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_FALSE(selector->IsDroppedDown());
    EXPECT_EQ(chosen, std::vector<int>{9});
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_EQ(colours[0], TOfficeColorSelector::StandardColors()[9]);
    EXPECT_EQ(selector->SelectedColor(), colours[0]);
    // Down to the custom colours and the More Colors button.
    ASSERT_TRUE(ShowActive(window));
    selector->setFocus();
    QTest::keyClick(selector, Qt::Key_Down, Qt::AltModifier);
    grid = selector->DropDownGrid();
    PumpUntil([&] { return grid->hasFocus(); });
    // More Downs than the grid has rows, so the hot tool stops on the last tool, 49.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(selector->HotTool(), 49);
    // Escape closes without choosing, so the choice count stays at 1.
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_FALSE(selector->IsDroppedDown());
    EXPECT_EQ(chosen.size(), 1u);
}

// A TMyHTMListBox must paint exactly like a THtmlListBox until an after-draw handler is set. The
// handler then runs once per row, with the row's state, and paints over the base drawing.
TEST(HtmlListBox, AfterDrawRunsOverIdenticalRows)
{
    const QStringList rows{"<b>int</b> value", "void <i>run</i>()", "line &amp; more", "plain"};
    THtmlListBox plain;
    TMyHTMListBox derived;
    for (THtmlListBox *box : {static_cast<THtmlListBox *>(&plain), static_cast<THtmlListBox *>(&derived)}) {
        box->resize(200, 100);
        box->SetItems(rows);
        box->SetSelectedRow(1);
    }
    QImage a(200, 100, QImage::Format_RGB32), b(200, 100, QImage::Format_RGB32);
    {
        QPainter p(&a);
        plain.PaintRows(p, QRect(0, 0, 200, 100));
    }
    {
        QPainter p(&b);
        derived.PaintRows(p, QRect(0, 0, 200, 100));
    }
    EXPECT_EQ(a, b);
    std::vector<std::pair<int, int>> calls;
    derived.OnAfterDrawItem = [&](QObject *, int row, const QRect &rect, int state, QPainter &painter) {
        calls.emplace_back(row, state);
        // Fills a 10-pixel strip at each row's left edge, 200 minus 190. Pixel (2, inside row 1)
        // turns red only in the derived image.
        painter.fillRect(rect.adjusted(0, 0, -190, 0), Qt::red);
    };
    {
        QPainter p(&b);
        derived.PaintRows(p, QRect(0, 0, 200, 100));
    }
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 0}, {1, odSelected}, {2, 0}, {3, 0}}));
    EXPECT_EQ(b.pixelColor(2, derived.RowHeight() + 2), QColor(Qt::red));
    EXPECT_NE(a.pixelColor(2, derived.RowHeight() + 2), QColor(Qt::red));
    // An out-of-range row is clamped to the last row, 3.
    derived.SetSelectedRow(10);
    EXPECT_EQ(derived.SelectedRow(), 3);
}

TEST(ScreenPicker, PicksAWindowsColourAndEndsOnce)
{
    QWidget red;
    red.setAutoFillBackground(true);
    QPalette pal = red.palette();
    pal.setColor(QPalette::Window, Qt::red);
    red.setPalette(pal);
    red.setGeometry(300, 300, 100, 100);
    red.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&red));
    QWidget window;
    window.setGeometry(50, 50, 120, 60);
    auto *button = new TMyDeskPickerButton(&window);
    button->setGeometry(5, 5, 100, 30);
    ASSERT_TRUE(ShowActive(window));
    ASSERT_TRUE(button->isEnabled());
    QStringList log;
    QColor last;
    button->OnSelColorChange = [&](QObject *, QColor c) { last = c; };
    button->OnPickingDone = [&](QObject *) { log << "done"; };
    button->AfterPickingDone = [&](QObject *) { log << "after"; };
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(button->IsPicking());
    const QPoint centre = red.mapToGlobal(QPoint(50, 50));
    const QPoint local = button->mapFromGlobal(centre);
    // The events go straight to the button with global positions over the red window, and the
    // picked colour is expected to be red.
    QMouseEvent move(QEvent::MouseMove, local, centre, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &move);
    EXPECT_EQ(last, QColor(Qt::red));
    QMouseEvent release(QEvent::MouseButtonRelease, local, centre, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
    EXPECT_FALSE(button->IsPicking());
    EXPECT_FALSE(button->Cancelled());
    EXPECT_EQ(log, (QStringList{"done", "after"}));
    // Escape cancels.
    log.clear();
    // Escape also ends the pick, marked as cancelled, and fires both callbacks once in the same
    // order.
    button->StartPick();
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_TRUE(button->Cancelled());
    EXPECT_EQ(log, (QStringList{"done", "after"}));
}

TEST(JavaProjectTreeview, CancelledEditsOnly)
{
    TJavaProjectTreeview tree;
    auto *node = new QTreeWidgetItem(&tree, QStringList{"Main.java"});
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    ASSERT_TRUE(ShowActive(tree));
    std::vector<QTreeWidgetItem *> cancelled;
    tree.OnCancelEdit = [&](QObject *, QTreeWidgetItem *n) { cancelled.push_back(n); };
    tree.setCurrentItem(node);
    tree.editItem(node);
    auto editors = tree.findChildren<QLineEdit *>();
    ASSERT_FALSE(editors.isEmpty());
    QWidget *editor = editors.last();
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(cancelled, std::vector<QTreeWidgetItem *>{node});
    // Deletes the closed editor so that only the new one is found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tree.editItem(node);
    editors = tree.findChildren<QLineEdit *>();
    ASSERT_EQ(editors.size(), 1);
    editor = editors.last();
    // Replaces the whole name. Committing with Return must not count as a cancel, so the list
    // stays at one entry.
    static_cast<QLineEdit *>(editor)->selectAll();
    QTest::keyClicks(editor, "App.java");
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits through a queued call.
    EXPECT_TRUE(PumpUntil([&] { return node->text(0) == "App.java"; }));
    EXPECT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(node->text(0), "App.java");
}

TEST(OfficeLabelImage, AlignmentsAndDisabledLook)
{
    // A 20x15 picture in 100x30. Right and bottom with offset 2 give 100-20-2 = 78 and 30-15-2 =
    // 13. Centre gives 40 plus the x offset (42, 40, 39), and the vertical centre is expected at
    // 8.
    struct {
        TXAlign xa;
        TYAlign ya;
        int xo, yo;
        QPoint expected;
    } table[] = {
        {alXNone, alYNone, 2, 2, QPoint(2, 2)},     {alXLeft, alYTop, 3, 1, QPoint(3, 1)},
        {alXRight, alYBottom, 2, 2, QPoint(78, 13)}, {alXCenter, alYCenter, 2, 0, QPoint(42, 8)},
        {alXCenter, alYCenter, 0, 0, QPoint(40, 8)}, {alXCenter, alYCenter, -1, 0, QPoint(39, 8)},
    };
    for (const auto &c : table)
        EXPECT_EQ(AlignedPosition(QSize(100, 30), QSize(20, 15), c.xa, c.ya, c.xo, c.yo), c.expected);

    TOfficeLabelImage label;
    // These checks read the defaults of a freshly made label.
    EXPECT_EQ(label.height(), 17);
    EXPECT_EQ(label.Caption(), "OfficeLabelImage");
    EXPECT_EQ(label.XPicture, 2);
    EXPECT_EQ(label.DisabledFontColor, TOfficeLabelImage::clNone);
    label.resize(120, 30);
    label.SetCaption("I");
    QFont f("DejaVu Sans");
    f.setPixelSize(20);
    label.setFont(f);
    label.XCaption = 10;
    label.YCaption = 2;
    QImage normal(8, 8, QImage::Format_RGB32), disabled(8, 8, QImage::Format_RGB32);
    normal.fill(Qt::green);
    disabled.fill(Qt::gray);
    label.SetPicture(normal);
    label.SetDisabledPicture(disabled);
    label.PictureXAlignment = alXRight;
    label.setEnabled(false);
    label.DisabledFontColor = 0x0000FF;       // red as 0x00BBGGRR
    label.DisabledShadowFontColor = 0xFF0000; // blue
    QImage shot(label.size(), QImage::Format_RGB32);
    label.render(&shot);
    auto count = [&](QColor c) {
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < 40; ++x)
                n += shot.pixelColor(x, y) == c;
        return n;
    };
    EXPECT_GT(count(Qt::red), 0);
    EXPECT_GT(count(Qt::blue), 0);
    // The shadow lies one pixel right and down of the caption.
    bool shifted = false;
    for (int y = 0; y + 1 < shot.height() && !shifted; ++y)
        for (int x = 0; x + 1 < 40 && !shifted; ++x)
            shifted = shot.pixelColor(x, y) == QColor(Qt::red) && shot.pixelColor(x + 1, y + 1) == QColor(Qt::blue);
    EXPECT_TRUE(shifted);
    // The right-aligned 8-pixel picture with XPicture 2 covers columns 110 to 117, so x 114 lies
    // in the grey disabled picture.
    EXPECT_EQ(shot.pixelColor(120 - 2 - 4, 5), QColor(Qt::gray));
    // Unset colours: the font colour and no shadow.
    label.DisabledFontColor = TOfficeLabelImage::clNone;
    label.DisabledShadowFontColor = TOfficeLabelImage::clNone;
    label.render(&shot);
    EXPECT_EQ(count(Qt::red), 0);
    EXPECT_EQ(count(Qt::blue), 0);
    EXPECT_GT(count(Qt::black), 0);

    // Hint assignment copies.
    TRichHintInfo hint{"Title", {"note"}, QPixmap()};
    // SetOfficeHint copies. Changing the source afterwards, or the label's hint later, leaves the
    // stored copies as they were.
    label.SetOfficeHint(hint);
    hint.Title = "changed";
    EXPECT_EQ(label.OfficeHint().Title, "Title");
    TOfficeImage image;
    image.SetOfficeHint(label.OfficeHint());
    label.SetOfficeHint({"Other", {}, QPixmap()});
    EXPECT_EQ(image.OfficeHint().Title, "Title");
    EXPECT_EQ(OfficeHint(&image).Title, "Title");
}

TEST(KitStyles, DpiFixesAndListStyles)
{
    TStylesForm styles;
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *spin = new TKitSpinEdit(&form);
    spin->SetLabelCaption("&Index");
    QFont big = spin->font();
    big.setPointSize(14);
    spin->setFont(big);
    QFont small = spin->LabelFont();
    small.setPointSize(6);
    spin->SetLabelFont(small);
    auto *edit = new TKitEdit(&form);
    layout->addWidget(spin);
    layout->addWidget(edit);
    auto *button = new TGlowButton("Fixed", &form);
    button->SetPicture(Solid(16, Qt::blue));
    layout->addWidget(button);
    // A counting fix for labels shows whether the walk looked inside.
    static int labelsVisited = 0;
    THighDPI::RegisterFix("QLabel", [](THighDPI &, QWidget *) {
        ++labelsVisited;
        return false;
    });
    auto *looseLabel = new QLabel("loose", &form);
    layout->addWidget(looseLabel);

    // Forces logical DPI 144, 1.5 times 96. The 16-pixel picture becomes 24, and the menu item
    // images come out at 72.
    SetLogicalDpiOverride(144);
    THighDPI dpi;
    dpi.Form = &form;
    dpi.FixButtonFonts = true;
    labelsVisited = 0;
    dpi.FixChildControls(&form);
    // The label font ends at 14, the spin edit's font size, not the 6 set on it.
    EXPECT_EQ(spin->LabelFont().pointSize(), 14);
    EXPECT_EQ(labelsVisited, 1); // the loose one, not the spin edit's own
    EXPECT_EQ(edit->LineEdit()->height(), ScaleToFormDpi(&form, dpi.EditHeight));
    EXPECT_EQ(edit->LineEdit()->height(), 32);
    EXPECT_EQ(button->Picture().width(), 24);
    dpi.FixChildControls(&form); // never scaled twice
    EXPECT_EQ(button->Picture().width(), 24);
    EXPECT_EQ(button->font().pointSize(), GetStyleFontSize());

    QWidget panel;
    panel.resize(200, 300);
    new QVBoxLayout(&panel);
    TCommonAdvPolyMenu menu(&panel, nullptr, 0);
    const QImage picture(10, 10, QImage::Format_RGB32);
    menu.AddItem(&picture, "a", "", 0);
    EXPECT_EQ(menu.GetItem(0)->ImageWidth, 72);
    EXPECT_EQ(menu.GetItem(0)->ImageHeight, 72);
    // Reset so that later cases see the real DPI.
    SetLogicalDpiOverride(0);

    TPolyList list;
    // ApplyPolyListStyle copies the selection colour from the styles form's sample.
    styles.PolySampleAPM.Selection = QColor(1, 2, 3);
    ApplyPolyListStyle(&list, true, false);
    EXPECT_EQ(list.SelectionColor, QColor(1, 2, 3));
    EXPECT_TRUE(list.TransparentItems);

    TOfficeSelector selector;
    ApplyComboButtonAppearance(&selector);
    EXPECT_EQ(selector.ButtonAppearance().Hot.ColorTo, QColor(0xE7, 0xEF, 0xFE));
    EXPECT_EQ(selector.ButtonAppearance().Disabled.Mirror, QColor(0xEF, 0xEF, 0xEF));
}

TEST(KitStyles, NothingWithoutTheStylesHolder)
{
    // Without a TStylesForm instance the list keeps its colour and items; the button is still
    // expected to be transparent.
    ASSERT_EQ(TStylesForm::Instance(), nullptr);
    TPolyList list;
    const QColor before = list.SelectionColor;
    ApplyPolyListStyle(&list, true, true);
    EXPECT_EQ(list.SelectionColor, before);
    EXPECT_FALSE(list.TransparentItems);
    TGlowButton button;
    ApplyGlowButtonStyle(&button, false);
    EXPECT_TRUE(button.Transparent());
}

TEST(SpinEdit, LabelMnemonicFocusesTheField)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *first = new QLineEdit(&window);
    auto *spin = new TAdvOfficeSpinEdit(&window);
    spin->SetLabelCaption("&Repetitions");
    layout->addWidget(first);
    layout->addWidget(spin);
    ASSERT_TRUE(ShowActive(window));
    first->setFocus();
    QTest::keyClick(&window, Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(PumpUntil([&] { return spin->LineEdit()->hasFocus(); }));
    // Page keys step by ten within the range.
    spin->SetRange(0, 15);
    spin->SetValue(3);
    QTest::keyClick(spin->LineEdit(), Qt::Key_PageUp);
    EXPECT_EQ(spin->Value(), 13);
    QTest::keyClick(spin->LineEdit(), Qt::Key_PageUp);
    EXPECT_EQ(spin->Value(), 15);
    // A maximum length of 2 cuts the typed "123" to "12".
    spin->SetMaxLength(2);
    spin->SetText("");
    QTest::keyClicks(spin->LineEdit(), "123");
    EXPECT_EQ(spin->Text(), "12");
}

// What a spin edit's text reads as: 0 when empty, the minimum when it is no
// number, a number as it stands (beyond the int range saturated); and the
// bounded reading that a left field holds.
TEST(SpinEdit, ReadingAndBoundedReading)
{
    struct Case {
        TSpinType type;
        int minimum, maximum;
        const char *text;
        int value, bounded;
    };
    // Value is the raw reading and BoundedValue clamps it to the range. "7" with minimum 20 reads
    // 7 but bounds to 20; an empty text reads 0 but bounds to 20.
    const Case cases[] = {
        {sptNormal, 20, 5100, "", 0, 20},
        {sptNormal, 20, 5100, "7", 7, 20},
        {sptNormal, 20, 5100, "9999", 9999, 5100},
        {sptNormal, 0, 255, "300", 300, 255},
        {sptNormal, 0, 255, "99999999999999999999", 2147483647, 255},
        {sptNormal, -5, 5, "-", -5, -5},
        {sptNormal, -5, 5, "-99999999999999999999", -2147483647 - 1, -5},
        {sptNormal, -5, 5, "-3", -3, -3},
        {sptHex, 2, 254, "0x", 0, 2},
        {sptHex, 2, 254, "0xFFF", 0xFFF, 254},
        {sptHex, 2, 254, "AB", 0xAB, 0xAB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TKitSpinEdit spin;
        spin.SetSpinType(c.type);
        // The hex prefix is turned on only for texts that start with "0x".
        spin.SetHexPrefix(c.type == sptHex && QByteArray(c.text).startsWith("0x"));
        spin.SetRange(c.minimum, c.maximum);
        spin.LineEdit()->setValidator(nullptr); // texts no typing could make
        spin.SetText(QString::fromLatin1(c.text));
        EXPECT_EQ(spin.Value(), c.value);
        EXPECT_EQ(spin.BoundedValue(), c.bounded);
    }
}

} // namespace
