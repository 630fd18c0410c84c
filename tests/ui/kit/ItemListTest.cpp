/*
 * Exercises the item list menu, TCommonAdvPolyMenu, together with the TPolyList it shows. The
 * tests drive real mouse, key and wheel events at a shown window and read the results back through
 * both the menu and the list. MenuFixture is the shared setup: it builds an active panel holding a
 * menu of a given kind, fills it with numbered items, routes the menu's selection and tag events
 * into a text log and focuses the list. Each test then compares that log, and the menu's indices,
 * captions and status numbers, with what it expects. Gradient and Digest turn thumbnails into
 * short hashes so that scaling and placing can be checked to the byte, and free functions such as
 * NumberWidthExtra and FitItemThumbnail are checked directly by table.
 */
#include "tests/support/PaintCounter.h"
#include "foundation/Error.h"
#include "foundation/GuiThread.h"
#include "tests/ui/kit/KitTestHelpers.h"
#include "ui/kit/ItemListMenu.h"

#include <QCryptographicHash>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Solid pictures serve as item sources where only colour and size matter, such as the red and blue
// probes in the thumbnail tests.
QImage Filled(int w, int h, QColor c)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

// A dock panel holding a menu of the kind, shown and active.
struct MenuFixture {
    // The panel is shown and activated before any item is added, so the items go into a visible
    // list. The handlers are attached only after the adds, so whatever those adds report never
    // reaches the log and each test starts with an empty one. Items get the captions "Item 0",
    // "Item 1", ... and the graphic numbers 100, 101, ...
    explicit MenuFixture(int kind, int items = 0, QSize size = QSize(200, 400))
    {
        panel.resize(size);
        auto *layout = new QVBoxLayout(&panel);
        layout->setContentsMargins(0, 0, 0, 0);
        menu = std::make_unique<TCommonAdvPolyMenu>(&panel, nullptr, kind);
        EXPECT_TRUE(kittest::ShowActive(panel));
        const QImage picture = Filled(20, 20, Qt::blue);
        for (int i = 0; i < items; ++i)
            menu->AddItem(&picture, QStringLiteral("Item %1").arg(i), QStringLiteral("d"), 100 + i);
        menu->OnItemSelected = [this](TCommonAdvPolyMenu *, int index) { log << QStringLiteral("select %1").arg(index); };
        menu->OnTagsChanged = [this](TCommonAdvPolyMenu *, int index) { log << QStringLiteral("tags %1").arg(index); };
        // Focus goes to the list so that it is the focused widget when a test's keys and clicks
        // arrive, as it would be for a user working in it.
        list()->setFocus();
    }
    TPolyList *list() const { return menu->List(); }
    // Clicks and drags aim at this point on the list's viewport, so ItemRect is used here in
    // viewport coordinates.
    QPoint Center(int index) const { return list()->ItemRect(index).center(); }
    void Click(int index, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, mods, Center(index));
    }
    // Only items that are TWedgeItem contribute, so an item of another type is skipped and the
    // result can be shorter than Count(). The tests use it to see that the status numbers run 0,
    // 1, 2, ... after every change.
    QStringList Statuses() const
    {
        QStringList s;
        for (int i = 0; i < list()->Count(); ++i)
            if (auto *w = dynamic_cast<TWedgeItem *>(list()->Item(i)))
                s << w->StatusCaption;
        return s;
    }
    // Reads the menu's own captions by menu index, unlike Statuses, which walks the list. The two
    // differ when the list holds only the "No items to display" placeholder, which the menu does
    // not count.
    QStringList Captions() const
    {
        QStringList s;
        for (int i = 0; i < menu->GetCount(); ++i)
            s << menu->GetItemCaption(i);
        return s;
    }
    // The panel is declared before the menu, so members are destroyed in reverse order and the
    // menu goes first, before the panel it was built with as parent.
    QWidget panel;
    std::unique_ptr<TCommonAdvPolyMenu> menu;
    QStringList log;
};

// With kind 0 and no items, the list still holds one disabled placeholder while the menu counts
// zero. The first add returns index 0 and takes the placeholder's place, so the list count stays
// at 1. Removing that item brings the placeholder back.
TEST(ItemListMenu, EmptyTextComesAndGoes)
{
    MenuFixture f(0);
    ASSERT_EQ(f.list()->Count(), 1);
    EXPECT_EQ(f.list()->Item(0)->Caption, "No items to display");
    EXPECT_FALSE(f.list()->Item(0)->Enabled);
    EXPECT_EQ(f.menu->GetCount(), 0);
    EXPECT_TRUE(f.menu->EmptyTextShown);
    const QImage picture = Filled(10, 10, Qt::red);
    EXPECT_EQ(f.menu->AddItem(&picture, "A&B", "", 7), 0);
    EXPECT_EQ(f.list()->Count(), 1);
    // The menu stores an ampersand doubled, "A&B" as "A&&B", so it is not taken as a mnemonic; the
    // list's ShownCaption gives the single ampersand back.
    EXPECT_EQ(f.menu->GetItemCaption(0), "A&&B");
    EXPECT_EQ(f.list()->Item(0)->ShownCaption(), "A&B");
    EXPECT_FALSE(f.menu->EmptyTextShown);
    f.menu->RemoveItem(0);
    ASSERT_EQ(f.list()->Count(), 1);
    EXPECT_EQ(f.list()->Item(0)->Caption, "No items to display");
}

// Worked through, starting from six items, Item 0 to Item 5. Removing the selected index 3 selects
// index 2 and renumbers the rest 0 to 4. Removing the selected index 0 leaves index 0 selected,
// now "Item 1". The list is then Item 1, 2, 4, 5.
TEST(ItemListMenu, RemovingReselectsAndRenumbers)
{
    MenuFixture f(1, 6);
    f.menu->SelectItem(3, false);
    f.menu->RemoveItem(3);
    EXPECT_EQ(f.menu->GetSelectedIndex(), 2);
    EXPECT_EQ(f.Statuses(), (QStringList{"0", "1", "2", "3", "4"}));
    f.menu->SelectItem(0, false);
    f.menu->RemoveItem(0);
    EXPECT_EQ(f.menu->GetSelectedIndex(), 0);
    EXPECT_EQ(f.menu->GetItemCaption(0), "Item 1");
    EXPECT_EQ(f.Statuses(), (QStringList{"0", "1", "2", "3"}));
    // Removing another item keeps the selection.
    f.menu->SelectItem(2, false);
    // Index 2 is "Item 4". After index 0 is removed the list is Item 2, 4, 5, and the selection
    // has followed its item to index 1, so it still reads "Item 4".
    f.menu->RemoveItem(0);
    EXPECT_EQ(f.menu->GetItemCaption(f.menu->GetSelectedIndex()), "Item 4");
}

// Adding many files fills the list inside a batch: the list keeps its old
// picture until the batch ends and is then laid out and painted once, with
// the last added item selected and every item numbered.
TEST(ItemListMenu, ABatchPaintsTheListOnceAtItsEnd)
{
    // Two items come first, so the batch of five makes seven and the last added item sits at index
    // 6.
    MenuFixture f(0, 2);
    vylatest::TPaintCounter counter;
    QWidget *viewport = f.list()->viewport();
    // Paints still pending from showing the panel run before the counter is installed, so only
    // paints during and after the batch are counted.
    QCoreApplication::processEvents();
    viewport->installEventFilter(&counter);
    const QImage picture = Filled(20, 20, Qt::red);
    f.menu->SetUpdating(true);
    for (int i = 0; i < 5; ++i) {
        f.menu->AddItem(&picture, QStringLiteral("New %1").arg(i), QString(), 10 + i);
        // Events run after each add, giving the list every chance to paint; a count of zero
        // afterwards shows that the batch held all painting back.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(counter.paints, 0);
    // Ending the batch lays the list out and repaints it. The selection is then on the last added
    // item, and every item has a number and a valid rectangle.
    f.menu->SetUpdating(false);
    QCoreApplication::processEvents();
    EXPECT_GE(counter.paints, 1);
    EXPECT_EQ(f.menu->GetSelectedIndex(), 6);
    EXPECT_EQ(f.Statuses(), (QStringList{"0", "1", "2", "3", "4", "5", "6"}));
    EXPECT_TRUE(f.list()->ItemRect(6).isValid());
    viewport->removeEventFilter(&counter);
}

TEST(ItemListMenu, NumberedItemsMakeRoomForLongNumbers)
{
    // The extra width grows by 6 for each digit beyond two. Numbers 0 to 99 need none, 100 and 999
    // need 6, 1000 needs 12 and 10000 needs 18.
    const std::pair<int, int> table[] = {{0, 0}, {9, 0}, {99, 0}, {100, 6}, {999, 6}, {1000, 12}, {10000, 18}};
    for (auto [index, extra] : table)
        EXPECT_EQ(NumberWidthExtra(index), extra) << index;

    MenuFixture f(1);
    f.menu->SetUpdating(true);
    const QImage picture = Filled(8, 8, Qt::green);
    // 101 items numbered 0 to 100 are added in one batch, so the last one, index 100, ends up
    // selected.
    for (int i = 0; i < 101; ++i)
        f.menu->AddItem(&picture, QStringLiteral("M%1").arg(i), QString(), i);
    f.menu->SetUpdating(false);
    EXPECT_EQ(f.menu->GetSelectedIndex(), 100);
    for (int index : {99, 100}) {
        auto *item = f.menu->GetItem(index);
        ASSERT_NE(item, nullptr);
        // The draw-start handler is called by hand so that the item computes its margins without
        // waiting for a paint.
        item->OnItemStartDraw(item);
        // For index 99 the extra is 0 and for index 100 it is 6, so the caption margin grows by 6.
        // The status offset comes out as 25 plus the extra minus the item's width, so it is a
        // negative number that moves right by the same 6.
        EXPECT_EQ(item->CaptionMargin, f.menu->CaptionMarginBase + NumberWidthExtra(index));
        EXPECT_EQ(item->StatusLeftOffset, 25 + NumberWidthExtra(index) - f.list()->ItemRect(index).width());
    }
    EXPECT_EQ(f.Statuses().last(), "100");
}

// Only plain clicks move the selected index. Ctrl and Shift clicks change tags, and tagging mode
// decides whether a plain click also toggles a tag.
TEST(ItemListMenu, ClicksTagAndSelect)
{
    MenuFixture f(0, 6);
    f.menu->SelectItem(1, false);
    f.log.clear();
    // A plain click outside tagging mode selects and reports no tags.
    f.Click(2);
    EXPECT_EQ(f.menu->GetSelectedIndex(), 2);
    EXPECT_TRUE(f.menu->SelectedByUser);
    EXPECT_EQ(f.log, QStringList{"select 2"});
    // Clicking the selected item keeps it.
    f.Click(2);
    EXPECT_EQ(f.menu->GetSelectedIndex(), 2);
    // Ctrl+click tags without changing the selection.
    f.log.clear();
    f.Click(4, Qt::ControlModifier);
    EXPECT_TRUE(f.menu->IsTagged(4));
    EXPECT_EQ(f.menu->GetSelectedIndex(), 2);
    EXPECT_TRUE(f.menu->TagMode);
    EXPECT_EQ(f.log, QStringList{"tags 4"});
    // Shift+click tags the range from the anchor.
    f.Click(1, Qt::ShiftModifier);
    // The Shift range runs from the last Ctrl-clicked item, 4. Had it run from the selection, 2,
    // the range 1 to 2 would have left item 3 untagged. So items 1 to 4 are tagged and 0 is not,
    // while the selection stays on 2.
    for (int i : {1, 2, 3, 4})
        EXPECT_TRUE(f.menu->IsTagged(i)) << i;
    EXPECT_FALSE(f.menu->IsTagged(0));
    EXPECT_EQ(f.menu->GetSelectedIndex(), 2);
    EXPECT_EQ(f.menu->GetTaggedCount(), 4);
    // In tagging mode a plain click selects and toggles.
    f.log.clear();
    // In tagging mode, a plain click on the tagged item 3 selects it and untags it, and the log
    // shows the selection before the tag change.
    f.Click(3);
    EXPECT_EQ(f.menu->GetSelectedIndex(), 3);
    EXPECT_FALSE(f.menu->IsTagged(3));
    EXPECT_EQ(f.log, (QStringList{"select 3", "tags 3"}));
    // Untagging the last tag ends tagging mode.
    for (int i : {1, 2, 4})
        f.Click(i);
    // Clicking 1, 2 and 4 untags the rest. With no tag left the menu leaves tagging mode, so the
    // next plain click, at 0, logs only a selection.
    EXPECT_EQ(f.menu->GetTaggedCount(), 0);
    EXPECT_FALSE(f.menu->TagMode);
    f.log.clear();
    f.Click(0);
    EXPECT_EQ(f.log, QStringList{"select 0"});
    // A tagged item looks tagged and keeps its caption colour.
    f.menu->SetItemColor(5, Qt::red);
    // The colour is set before the tag, so the checks show that tagging changes the background but
    // leaves the caption colour set by SetItemColor.
    f.menu->SetTag(5, true);
    EXPECT_EQ(f.menu->GetItem(5)->CaptionColor, QColor(Qt::red));
    EXPECT_NE(f.menu->GetItem(5)->Background, f.menu->GetItem(0)->Background);
}

// Drags an item with the mouse from one index to another.
void Drag(MenuFixture &f, int from, int to, bool release = true, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // The press is at the centre of item from. The moves are built by hand so that each carries
    // the held left button and the modifiers. They go in eight equal steps, p = start + (end -
    // start) * step / 8, so the last one lands exactly on the centre of item to. With release
    // false the button stays down, leaving the drag open for the caller.
    QWidget *vp = f.list()->viewport();
    const QPoint start = f.Center(from);
    QTest::mousePress(vp, Qt::LeftButton, mods, start);
    const QPoint end = f.Center(to);
    for (int step = 1; step <= 8; ++step) {
        const QPoint p = start + (end - start) * step / 8;
        QMouseEvent move(QEvent::MouseMove, p, vp->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, mods);
        QApplication::sendEvent(vp, &move);
    }
    if (release)
        QTest::mouseRelease(vp, Qt::LeftButton, mods, end);
}

// Four fresh menus of four items each, with item 0 selected and dragged elsewhere: moved with no
// handler, refused by the handler, cancelled by Escape, and ended on its own after a Ctrl drag.
TEST(ItemListMenu, DragsMoveItemsWithTheOwnersConsent)
{
    {
        MenuFixture f(0, 4);
        f.menu->SelectItem(0, false);
        Drag(f, 0, 2);
        // Dragging item 0 onto index 2 puts it after Item 1 and Item 2, and the status numbers are
        // renumbered to match the new order.
        EXPECT_EQ(f.Captions(), (QStringList{"Item 1", "Item 2", "Item 0", "Item 3"}));
        EXPECT_EQ(f.Statuses(), (QStringList{"0", "1", "2", "3"}));
    }
    {
        MenuFixture f(0, 4);
        f.menu->SelectItem(0, false);
        std::vector<std::pair<int, int>> moves;
        // The handler sees the move from 0 to 2 once, before it is made, and setting allow to
        // false leaves the order as it was.
        f.menu->OnItemMoved = [&](TCommonAdvPolyMenu *, int from, int to, bool &allow) {
            moves.emplace_back(from, to);
            allow = false;
        };
        Drag(f, 0, 2);
        EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{0, 2}}));
        EXPECT_EQ(f.Captions(), (QStringList{"Item 0", "Item 1", "Item 2", "Item 3"}));
    }
    {
        // Escape mid-drag puts the item back.
        MenuFixture f(0, 4);
        f.menu->SelectItem(0, false);
        bool moved = false;
        f.menu->OnItemMoved = [&](TCommonAdvPolyMenu *, int, int, bool &) { moved = true; };
        // The button stays down so that the drag is still open when Escape arrives. The later
        // release at item 3 neither moves the item nor calls the handler.
        Drag(f, 0, 3, false);
        EXPECT_TRUE(f.list()->IsDragging());
        QTest::keyClick(f.list(), Qt::Key_Escape);
        EXPECT_FALSE(f.list()->IsDragging());
        QTest::mouseRelease(f.list()->viewport(), Qt::LeftButton, Qt::NoModifier, f.Center(3));
        EXPECT_EQ(f.Captions(), (QStringList{"Item 0", "Item 1", "Item 2", "Item 3"}));
        EXPECT_FALSE(moved);
    }
    {
        // A Ctrl drag is ended by a posted call.
        MenuFixture f(0, 4);
        f.menu->SelectItem(0, false);
        Drag(f, 0, 1, false, Qt::ControlModifier);
        // The drag must end while events run, before any release is sent, and within PumpUntil's
        // default timeout. Item 0 is still first afterwards.
        EXPECT_TRUE(kittest::PumpUntil([&] { return !f.list()->IsDragging(); }));
        QTest::mouseRelease(f.list()->viewport(), Qt::LeftButton, Qt::ControlModifier, f.Center(1));
        EXPECT_EQ(f.menu->GetItemCaption(0), "Item 0");
    }
}

TEST(ItemListMenu, KeysPassOnlyNavigationAndDeleteOnce)
{
    // Thirty items give End, PageDown and PageUp room to move.
    MenuFixture f(0, 30);
    f.menu->SelectItem(0, false);
    QStringList keys;
    auto forward = f.list()->OnKeyDown;
    // The wrapper captures the list's previous handler by value. It logs each key code that
    // reaches OnKeyDown and then passes the key on unchanged.
    f.list()->OnKeyDown = [&, forward](QObject *s, int &key, Qt::KeyboardModifiers m) {
        keys << QString::number(key);
        forward(s, key, m);
    };
    int deletes = 0;
    f.menu->OnDeleteKey = [&](TCommonAdvPolyMenu *) { ++deletes; };
    // A letter and a digit must never reach OnKeyDown.
    QTest::keyClick(f.list(), Qt::Key_A);
    QTest::keyClick(f.list(), Qt::Key_1);
    EXPECT_TRUE(keys.isEmpty());
    QTest::keyClick(f.list(), Qt::Key_Delete);
    // The second Delete is an auto-repeat press. Only the first press reaches OnDeleteKey, and
    // neither of them reaches OnKeyDown.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(f.list(), &repeat);
    EXPECT_EQ(deletes, 1);
    EXPECT_TRUE(keys.isEmpty());
    QTest::keyClick(f.list(), Qt::Key_End);
    EXPECT_EQ(f.menu->GetSelectedIndex(), 29);
    QTest::keyClick(f.list(), Qt::Key_Home);
    EXPECT_EQ(f.menu->GetSelectedIndex(), 0);
    // Page down moves by the rows that fit.
    const int rowHeight = f.list()->Item(0)->Height + f.list()->VerticalSpacing;
    const int step = std::max(1, f.list()->viewport()->height() / rowHeight / f.list()->Columns());
    QTest::keyClick(f.list(), Qt::Key_PageDown);
    EXPECT_EQ(f.menu->GetSelectedIndex(), step);
    QTest::keyClick(f.list(), Qt::Key_PageUp);
    // PageUp goes back from the page step to 0, and Down then moves one item.
    EXPECT_EQ(f.menu->GetSelectedIndex(), 0);
    QTest::keyClick(f.list(), Qt::Key_Down);
    EXPECT_EQ(f.menu->GetSelectedIndex(), 1);
}

// Sends a vertical wheel event of delta units at (10, 10) inside the target. By Qt's convention
// 120 is one notch, and a negative delta turns the wheel toward the user, which scrolls down.
void Wheel(QWidget *target, int delta)
{
    const QPoint p(10, 10);
    QWheelEvent wheel(p, target->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

// With two items everything fits, so the wheel delta is 0 and the scroll position stays at the
// top. With forty items in a 300-pixel panel, one notch scrolls by whole rows: the rows that fit
// below TopMargin, less one and at least one, times the row height, with the sign of the wheel.
TEST(ItemListMenu, WheelScrollsByRowsOnlyWhenNeeded)
{
    MenuFixture few(0, 2);
    EXPECT_EQ(few.menu->ScrollWheelDelta(120), 0);
    Wheel(few.list()->viewport(), -120);
    EXPECT_EQ(few.list()->ScrollPosition(), 0);

    MenuFixture many(0, 40, QSize(200, 300));
    const int h = many.list()->Item(0)->Height + many.list()->VerticalSpacing;
    const int rows = std::max(1, (many.list()->viewport()->height() - many.list()->TopMargin) / h - 1);
    EXPECT_EQ(many.menu->ScrollWheelDelta(120), rows * h);
    EXPECT_EQ(many.menu->ScrollWheelDelta(-120), -rows * h);
    // Scrolling far up first puts the list at the top, so one notch down from there must land
    // exactly on rows * h.
    many.list()->ScrollBy(-100000);
    Wheel(many.list()->viewport(), -120);
    EXPECT_EQ(many.list()->ScrollPosition(), rows * h);
}

// Each case fits a w x h picture into an m-pixel square and centres it in the 48-pixel frame. 100
// x 50 into 46 becomes 46 x 23 at ((48 - 46) / 2, (48 - 23) / 2) = (1, 12). 30 x 20 already fits
// and keeps its size at (9, 14). 100 x 50 into 44 becomes 44 x 22 at (2, 13).
TEST(ItemListMenu, ThumbnailsFitTheirFrame)
{
    struct {
        int w, h, m;
        QRect expected;
    } table[] = {
        {100, 50, 46, QRect(1, 12, 46, 23)}, {30, 20, 46, QRect(9, 14, 30, 20)}, {100, 50, 44, QRect(2, 13, 44, 22)},
        {50, 100, 46, QRect(12, 1, 23, 46)}, {46, 46, 46, QRect(1, 1, 46, 46)}, {200, 200, 44, QRect(2, 2, 44, 44)},
    };
    for (const auto &c : table)
        EXPECT_EQ(FitItemThumbnail(c.w, c.h, c.m), c.expected) << c.w << "x" << c.h << " in " << c.m;

    // The picture lands where the fit says inside the 48 x 48 frame.
    MenuFixture f(0);
    const QImage red = Filled(100, 50, Qt::red);
    f.menu->AddItem(&red, "wide", "", 3);
    const QImage &thumb = *f.menu->GetItemPicture(0);
    ASSERT_EQ(thumb.size(), QSize(48, 48));
    // The fitted rows of the wide picture are 12 to 34, so rows 12 and 24 are red and rows 10 and
    // 36 are not.
    EXPECT_EQ(thumb.pixelColor(24, 24), QColor(Qt::red));
    EXPECT_EQ(thumb.pixelColor(24, 12), QColor(Qt::red));
    EXPECT_NE(thumb.pixelColor(24, 10), QColor(Qt::red));
    EXPECT_NE(thumb.pixelColor(24, 36), QColor(Qt::red));
    // Replacing the picture keeps the graphic's number.
    EXPECT_EQ(f.menu->GetGraphicNumber(0), 3);
    const QImage blue = Filled(30, 20, Qt::blue);
    f.menu->UpdateItemImage(0, &blue);
    EXPECT_EQ(f.menu->GetGraphicNumber(0), 3);
    // The item's object keeps the new source picture at its own 30 x 20 size. The thumbnail holds
    // it fitted and starting at column 9, so column 8 is not blue.
    auto *object = dynamic_cast<TGraphicObject *>(f.list()->Item(0)->ItemObject());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->image.size(), QSize(30, 20));
    EXPECT_EQ(f.menu->GetItemPicture(0)->pixelColor(9, 14), QColor(Qt::blue));
    EXPECT_NE(f.menu->GetItemPicture(0)->pixelColor(8, 14), QColor(Qt::blue));
}

// A picture whose every pixel differs, so that any change in scaling or
// placing shows in the bytes.
QImage Gradient(int w, int h, QImage::Format format)
{
    // Red ramps across x and green down y, each reaching 255 at the far edge; blue is the low byte
    // of x * y, and alpha runs from 0x40 to 0xFF. std::max(1, ...) keeps a one-pixel side from
    // dividing by zero. The picture is built as ARGB32 and then converted, so every format gets
    // the same pattern.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba((x * 255) / std::max(1, w - 1), (y * 255) / std::max(1, h - 1), (x * y) & 0xFF,
                                       0x40 + (x + y) % 0xC0));
    return image.convertToFormat(format);
}

// Size and format are hashed ahead of the pixels, so pictures with equal bytes but a different
// shape or format give different results. Each row is hashed over its whole bytesPerLine, and the
// MD5 result is cut to its first 12 hex digits.
std::string Digest(const QImage &image)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(QByteArray::number(image.width()) + "x" + QByteArray::number(image.height()) + "/" +
                 QByteArray::number(int(image.format())));
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(image.constScanLine(y)), image.bytesPerLine()));
    return hash.result().toHex().left(12).toStdString();
}

// Each case builds a fresh menu of its kind and adds the same picture four times: three times in a
// batch, and once alone from an untouched copy after the caller's picture has been blackened. All
// four thumbnails must hash to the case's digest. This shows that a batch and a single add produce
// the same bytes, and that no item depends on the caller's picture after the add.
TEST(ItemListMenu, ThumbnailBytesAndWhatTheListShows)
{
    struct Case {
        int kind;
        QSize size;
        QImage::Format format;
        const char *digest;
    };
    // Scaled down, kept, scaled up; wide and tall; with alpha, indexed and
    // one bit deep; a font item's smaller square.
    const Case cases[] = {
        {0, {100, 50}, QImage::Format_RGB32, "f323dd8f0729"},   {0, {46, 46}, QImage::Format_RGB32, "36f61b4bb23b"},
        {0, {30, 20}, QImage::Format_RGB32, "1298824b73ff"},    {0, {50, 100}, QImage::Format_ARGB32, "1205e7edabe6"},
        {0, {800, 480}, QImage::Format_RGB16, "fd1e0eb56a51"},  {0, {7, 3}, QImage::Format_Indexed8, "ecaaaac24cbe"},
        {0, {61, 61}, QImage::Format_Mono, "0a561d5865d4"},     {3, {100, 50}, QImage::Format_RGB32, "750b89d81716"},
        {3, {44, 44}, QImage::Format_ARGB32, "a6c95b0b09c6"},   {3, {1, 200}, QImage::Format_RGB32, "7c7d82c379bb"},
    };
    for (const Case &c : cases) {
        // The tall panel is for the viewport grab below, which compares every item's painted
        // pixels.
        MenuFixture f(c.kind, 0, QSize(220, 700));
        QImage picture = Gradient(c.size.width(), c.size.height(), c.format);
        const QImage untouched = picture.copy();
        f.menu->SetUpdating(true);
        for (int i = 0; i < 3; ++i)
            f.menu->AddItem(&picture, QStringLiteral("Item %1").arg(i), QStringLiteral("d"), i);
        f.menu->SetUpdating(false);
        // The caller's picture changes after the add: the items keep theirs.
        picture.fill(Qt::black);
        f.menu->AddItem(&untouched, QStringLiteral("Single"), QStringLiteral("d"), 3);
        const std::string where = std::to_string(c.kind) + ": " + std::to_string(c.size.width()) + "x" +
                                  std::to_string(c.size.height()) + " format " + std::to_string(int(c.format));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Digest(*f.menu->GetItemPicture(i)), std::string(c.digest)) << where << " item " << i;
        // What the list paints is the item's picture, unscaled at this DPI.
        const QImage shown = f.list()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int i = 0; i < 4; ++i) {
            auto *item = static_cast<TWedgeItem *>(f.list()->Item(i));
            const QRect r = f.list()->ItemRect(i);
            // The thumbnail is taken 3 pixels in from the item's left edge and centred vertically;
            // for a 56-pixel row and a 48-pixel picture it starts 4 pixels down. Both the grab and
            // the item picture are compared in RGB32, so alpha plays no part in the match.
            const QRect thumb(r.left() + 3, r.top() + (r.height() - item->ImageHeight) / 2, item->ImageWidth, item->ImageHeight);
            ASSERT_EQ(thumb.size(), QSize(48, 48)) << where;
            EXPECT_EQ(Digest(shown.copy(thumb)), Digest(f.menu->GetItemPicture(i)->convertToFormat(QImage::Format_RGB32)))
                << where << " item " << i;
        }
        // A new picture for one item changes that one alone.
        const QImage other = Filled(40, 30, Qt::green);
        // Only item 1 gets the green picture. Item 2's digest is unchanged, so the change does not
        // reach the other items.
        f.menu->UpdateItemImage(1, &other);
        EXPECT_NE(Digest(*f.menu->GetItemPicture(1)), std::string(c.digest)) << where;
        EXPECT_EQ(Digest(*f.menu->GetItemPicture(2)), std::string(c.digest)) << where;
    }
}

// Kind 5 must throw from the constructor. If it does not, ADD_FAILURE records it; if it does, the
// caught error's text is checked.
TEST(ItemListMenu, KindsAndControlSequenceItems)
{
    QWidget panel;
    try {
        TCommonAdvPolyMenu bad(&panel, nullptr, 5);
        ADD_FAILURE() << "kind 5 was taken";
    } catch (const EVylaError &e) {
        EXPECT_EQ(e.Text(), "Found undefined type in TCommonAdvPolyMenu()");
    }

    MenuFixture f(4);
    std::vector<TPolyItem *> clicked;
    f.menu->OnImageItemClick = [&](QObject *, TPolyItem *item) { clicked.push_back(item); };
    // The object of each item keeps the sequence text and number given last; in C++ "\\r" is the
    // two characters backslash and r, and the object holds them as they are.
    f.menu->AddImageTextItem("ESC", Qt::black, "Escape", "d", "\\e", 27);
    f.menu->AddImageTextItem("CR", Qt::black, "Return", "d", "\\r", 13);
    ASSERT_EQ(f.menu->GetCount(), 2);
    EXPECT_EQ(f.menu->GetItem(0), nullptr); // not a wedge item
    auto *object = dynamic_cast<TStringObject *>(f.list()->Item(1)->ItemObject());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Text, "\\r");
    EXPECT_EQ(object->Number, 13);
    // The thumbnail text is centred on the 48 x 36 picture.
    const QImage &thumb = *f.menu->GetItemPicture(0);
    ASSERT_EQ(thumb.size(), QSize(48, 36));
    // The search starts with an empty box, skips a 2-pixel border and collects every pixel darker
    // than grey 100. The centre of that box must lie near the picture's centre: (0 + 47) / 2 =
    // 23.5 across and (0 + 35) / 2 = 17.5 down. ASSERT_GE first makes sure that some dark pixel
    // was found.
    int left = 48, right = -1, top = 36, bottom = -1;
    for (int y = 2; y < 33; ++y)
        for (int x = 2; x < 45; ++x)
            if (qGray(thumb.pixel(x, y)) < 100) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0);
    EXPECT_NEAR((left + right) / 2.0, 23.5, 3.0);
    EXPECT_NEAR((top + bottom) / 2.0, 17.5, 4.0);
    // A click on item 1 reaches OnImageItemClick with that list item, and this kind's list does
    // not allow reordering.
    f.Click(1);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], f.list()->Item(1));
    EXPECT_FALSE(f.list()->Reorder());
}

// A posted call must not run while the menu with its 25 items is destroyed, but it must run inside
// Clear(false).
TEST(ItemListMenu, ClearDispatchesEventsOnlyWhenNotDestroying)
{
    bool ran = false;
    {
        MenuFixture f(0, 25);
        PostMainThreadCall([&] { ran = true; });
        // The posted call must still be waiting after the menu has been destroyed.
        f.menu.reset();
        EXPECT_FALSE(ran);
    }
    // The first block's call is pumped through before ran is reset, so it cannot fire later and
    // spoil the second block's check.
    kittest::PumpUntil([&] { return ran; });
    ran = false;
    MenuFixture f(0, 25);
    PostMainThreadCall([&] { ran = true; });
    // The call must have run by the time Clear(false) returns, and the placeholder must be back.
    f.menu->Clear(false);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(f.menu->EmptyTextShown);
    EXPECT_EQ(f.menu->GetCount(), 0);
}

// Checks the defaults of the item objects. A string object starts with number 0. A thumbnail
// object keeps the number it is given, while its flag, text and item start cleared; the caption
// passed in does not end up in Text.
TEST(ItemListMenu, ObjectsOfTheItems)
{
    TStringObject s("text");
    EXPECT_EQ(s.Number, 0);
    TThumbnailObject t(4, "cap", "desc");
    EXPECT_EQ(t.Number, 4);
    EXPECT_FALSE(t.Flag);
    EXPECT_TRUE(t.Text.isEmpty());
    EXPECT_EQ(t.Item, nullptr);
}

} // namespace
