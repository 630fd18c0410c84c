// The ribbon's field and item-list conventions on real kit widgets: the
// multi-select controls of an item list, batches over tagged items that
// Escape stops, twin glyphs, focus buttons and zero-width action clients.
#include "foundation/GuiThread.h"
#include "mainwindow/ribbon/FieldConventions.h"
#include "mainwindow/ribbon/MultiSelect.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/PolyList.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

void RunEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A shown panel with a graphic list of n items, its Select action and button.
struct TListFixture {
    explicit TListFixture(int n)
    {
        panel = std::make_unique<QWidget>();
        panel->resize(300, 400);
        new QVBoxLayout(panel.get());
        list = std::make_unique<TCommonAdvPolyMenu>(panel.get(), nullptr, 0);
        for (int i = 0; i < n; ++i)
            list->AddItem(nullptr, QStringLiteral("Item %1").arg(i), QString(), i);
        action = new TKitAction(QStringLiteral("Select"), panel.get());
        button = new TGlowButton(panel.get());
        panel->layout()->addWidget(button);
        control = std::make_unique<TMultiSelectControl>(0, list.get(), action, button);
        panel->show();
        RunEvents();
    }
    QList<int> Tagged() const
    {
        QList<int> tagged;
        for (int i = 0; i < list->GetCount(); ++i) {
            if (list->IsTagged(i))
                tagged << i;
        }
        return tagged;
    }
    std::unique_ptr<QWidget> panel;
    std::unique_ptr<TCommonAdvPolyMenu> list;
    TKitAction *action = nullptr;
    TGlowButton *button = nullptr;
    std::unique_ptr<TMultiSelectControl> control;
};

TEST(MultiSelectTest, ModeButtonAndMenu)
{
    TListFixture f(4);
    EXPECT_EQ(f.control->Menu()->objectName(), "SelectGraphicsAPM");
    EXPECT_EQ(f.action->objectName(), "SelectGraphicsA");
    EXPECT_EQ(f.control->ToggleItem()->text(), "&Toggle Selections");
    EXPECT_EQ(MultiSelectNames(3)->menu, std::string("SelectMessagesAPM"));
    EXPECT_EQ(MultiSelectNames(4), nullptr);

    // The Select button switches the mode; leaving it untags every item.
    f.action->trigger();
    EXPECT_TRUE(f.control->IsMultiSelect());
    EXPECT_TRUE(f.button->Down());
    f.list->SetTag(1, true);
    f.list->SetTag(2, true);
    f.action->trigger();
    EXPECT_FALSE(f.control->IsMultiSelect());
    EXPECT_FALSE(f.button->Down());
    EXPECT_EQ(f.Tagged(), QList<int>{});

    // Toggle with nothing tagged: all tagged, mode on; again: none, off.
    f.control->ToggleItem()->trigger();
    EXPECT_EQ(f.Tagged(), (QList<int>{0, 1, 2, 3}));
    EXPECT_TRUE(f.control->IsMultiSelect());
    EXPECT_TRUE(f.button->Down());
    f.control->ToggleItem()->trigger();
    EXPECT_EQ(f.Tagged(), QList<int>{});
    EXPECT_FALSE(f.control->IsMultiSelect());
    EXPECT_FALSE(f.button->Down());

    // Toggle inverts each tag.
    f.list->SetTag(0, true);
    f.control->Toggle();
    EXPECT_EQ(f.Tagged(), (QList<int>{1, 2, 3}));
    EXPECT_TRUE(f.control->IsMultiSelect());

    f.control->DeselectAllItem()->trigger();
    EXPECT_EQ(f.Tagged(), QList<int>{});
    EXPECT_FALSE(f.button->Down());
    f.control->SelectAllItem()->trigger();
    EXPECT_EQ(f.Tagged(), (QList<int>{0, 1, 2, 3}));
    EXPECT_TRUE(f.button->Down());
}

TEST(MultiSelectTest, ClicksTagAndTheLastUntagLeavesTheMode)
{
    TListFixture f(3);
    int ended = 0;
    f.control->OnSelectionEnded = [&] { ++ended; };
    f.control->SelectButtonClick();
    TPolyList *view = f.list->List();
    const QPoint second = view->ItemRect(1).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, second);
    RunEvents();
    EXPECT_EQ(f.Tagged(), QList<int>{1});
    EXPECT_TRUE(f.button->Down());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, second);
    RunEvents();
    EXPECT_EQ(f.Tagged(), QList<int>{});
    EXPECT_FALSE(f.control->IsMultiSelect());
    EXPECT_FALSE(f.button->Down());
    EXPECT_EQ(ended, 1);
}

TEST(MultiSelectTest, ADisabledSelectActionReleasesItsButton)
{
    TListFixture f(2);
    bool hasItems = true;
    f.control->CanSelect = [&] { return hasItems; };
    f.control->SelectAll();
    ASSERT_TRUE(f.button->Down());
    TActionUpdater updater;
    updater.UpdateActionsNow();
    EXPECT_TRUE(f.action->isEnabled());
    EXPECT_TRUE(f.button->Down());
    hasItems = false;
    updater.UpdateActionsNow();
    EXPECT_FALSE(f.action->isEnabled());
    EXPECT_FALSE(f.button->Down());
}

TEST(MultiSelectTest, BatchVisitsTaggedItemsInOrderAndUntagsThem)
{
    struct Case {
        QList<int> tagged;
        bool removeEach;    // the visit removes its item
        int escapeAtVisit;  // Escape is pressed during this visit (1-based; 0 none)
        int failAtVisit;    // this visit reports failure (1-based; 0 none)
        QList<QString> visited;
        QList<int> leftTagged;
        bool modeAfter;
    };
    const std::vector<Case> cases{
        {{0, 2, 3}, false, 0, 0, {"Item 0", "Item 2", "Item 3"}, {}, false},
        // Escape during the second item: it is finished, the rest stay tagged.
        {{0, 2, 3, 4}, false, 2, 0, {"Item 0", "Item 2"}, {3, 4}, true},
        // Removing the last tagged item leaves multi-select mode.
        {{1, 3}, true, 0, 0, {"Item 1", "Item 3"}, {}, false},
        {{1, 2, 4}, true, 1, 0, {"Item 1"}, {1, 3}, true},
        // A failed visit keeps its own tag and stops.
        {{0, 1}, false, 0, 1, {"Item 0"}, {0, 1}, true},
    };
    for (const Case &c : cases) {
        TListFixture f(5);
        f.control->SelectButtonClick();
        for (int i : c.tagged)
            f.list->SetTag(i, true);
        QList<QString> visited;
        int visits = 0;
        MarkEscapePressed(); // a stale mark from before the batch counts for nothing
        bool stopped = false;
        f.control->VisitTagged(
            [&](int index) {
                ++visits;
                visited << f.list->List()->Item(index)->Caption;
                // Queued as the window system delivers a key while the batch runs.
                if (c.escapeAtVisit == visits)
                    QCoreApplication::postEvent(f.panel.get(),
                                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                if (c.failAtVisit == visits)
                    return false;
                if (c.removeEach)
                    f.list->RemoveItem(index);
                return true;
            },
            &stopped);
        EXPECT_EQ(visited, c.visited) << c.tagged.size();
        EXPECT_EQ(f.Tagged(), c.leftTagged) << c.tagged.size();
        EXPECT_EQ(f.control->IsMultiSelect(), c.modeAfter) << c.tagged.size();
        EXPECT_EQ(f.button->Down(), c.modeAfter) << c.tagged.size();
        EXPECT_EQ(stopped, c.escapeAtVisit > 0);
        EXPECT_FALSE(EscapeMarked());
    }
}

TEST(MultiSelectTest, InputOtherThanEscapeIsHeldBackBetweenItems)
{
    for (bool hold : {true, false}) {
        TListFixture f(3);
        f.control->SelectAll();
        int clicks = 0;
        auto *other = new QPushButton(QStringLiteral("Other"), f.panel.get());
        f.panel->layout()->addWidget(other);
        other->show();
        RunEvents();
        QObject::connect(other, &QAbstractButton::clicked, [&] { ++clicks; });
        TBatchVisitor visitor(f.list.get());
        visitor.HoldInput = hold;
        visitor.Run(
            [&](int) {
                // A click queued as the window system would deliver it.
                for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                    QCoreApplication::postEvent(other, new QMouseEvent(type, QPointF(2, 2), QPointF(2, 2),
                                                                          Qt::LeftButton, type == QEvent::MouseButtonPress
                                                                                              ? Qt::LeftButton
                                                                                              : Qt::NoButton,
                                                                          Qt::NoModifier));
                return true;
            },
            f.control.get());
        EXPECT_EQ(f.Tagged(), QList<int>{});
        // Without the hold the clicks would reach the button inside the batch.
        EXPECT_EQ(clicks, hold ? 0 : 3);
    }
}

// ------------------------------------------------------------- fields

TEST(FieldConventionsTest, TwinGlyphsFollowTheField)
{
    QWidget bar;
    auto *field = new QLineEdit(&bar);
    auto *normal = new TGlowButton(&bar);
    auto *grey = new TGlowButton(&bar);
    new TTwinGlyph(field, normal, grey);
    bar.show();
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(grey->isVisible());
    field->setEnabled(false);
    EXPECT_FALSE(normal->isVisible());
    EXPECT_TRUE(grey->isVisible());
    // Disabling the whole bar counts too.
    field->setEnabled(true);
    bar.setEnabled(false);
    EXPECT_FALSE(normal->isVisible());
    EXPECT_TRUE(grey->isVisible());
}

TEST(FieldConventionsTest, FocusButtonsMoveTheFocusAfterTheirClick)
{
    // A main window of an earlier test may have left posted calls off.
    MainFormMessages::SetClosing(false);
    QWidget bar;
    new QVBoxLayout(&bar);
    auto *other = new QLineEdit(&bar);
    auto *field = new QLineEdit(&bar);
    auto *button = new TGlowButton(&bar);
    for (QWidget *w : {static_cast<QWidget *>(other), static_cast<QWidget *>(field), static_cast<QWidget *>(button)})
        bar.layout()->addWidget(w);
    BindFocusButton(button, field);
    bar.show();
    bar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bar));
    other->setFocus();
    button->click();
    // Posted: the click is handled completely before the focus moves.
    EXPECT_TRUE(other->hasFocus());
    RunEvents();
    EXPECT_TRUE(field->hasFocus());
    // A disabled field is left alone.
    other->setFocus();
    field->setEnabled(false);
    button->click();
    RunEvents();
    EXPECT_TRUE(other->hasFocus());
    // A field gone before the posted call runs is no error.
    field->setEnabled(true);
    button->click();
    delete field;
    RunEvents();
    EXPECT_TRUE(other->hasFocus());
}

TEST(FieldConventionsTest, AZeroWidthClientKeepsItsActionUpdating)
{
    QWidget bar;
    auto *action = new TKitAction(QStringLiteral("Repetitions"), &bar);
    int updates = 0;
    action->OnUpdate = [&](QObject *) { ++updates; };
    TGlowButton *client = MakeActionClient(action, &bar, QStringLiteral("DummyRepetitionsAGB"));
    bar.show();
    RunEvents();
    EXPECT_EQ(client->width(), 0);
    EXPECT_TRUE(action->HasVisibleClient());
    TActionUpdater updater;
    updater.UpdateActionsNow();
    EXPECT_GE(updates, 1);
}

} // namespace
