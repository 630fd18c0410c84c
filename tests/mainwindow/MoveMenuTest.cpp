// The Move drop-down: its caption, the range checks of Enter and of a
// click, the keys that close it, and the move it makes on a real list.
#include "mainwindow/ribbon/MoveMenu.h"
#include "ui/kit/FormPopup.h"
#include "ui/kit/SpinEdit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Five passes deliver the events that handling earlier ones posts, such as a close queued by a
// key, before the caller checks the menu.
void RunEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A small list of named items.
class TNamesTarget : public TItemMoveTarget {
public:
    // The names are "0" up to count-1, so the text found at an index after a move tells which item
    // landed there; for example, names.value(325) == "4" means item 4 went to 325.
    TNamesTarget(int kind, int count, int current) : kind_(kind), current_(current)
    {
        for (int i = 0; i < count; ++i)
            names.push_back(QString::number(i));
    }
    int MoveKind() const override { return kind_; }
    int Count() const override { return int(names.size()); }
    int CurrentIndex() const override { return current_; }
    // QStringList::move shifts the items in between; the current index follows the moved item, and
    // moves counts calls so a test can tell that a choice moved nothing.
    void Move(int from, int to) override
    {
        names.move(from, to);
        current_ = to;
        ++moves;
    }
    QStringList names;
    int moves = 0;

private:
    int kind_;
    int current_;
};

TEST(MoveMenuTest, CaptionAndRules)
{
    // The last argument is the highest index shown; a list of 326 items gives 325.
    EXPECT_EQ(MoveCaption(mkGraphic, 4, 325), "Move Current Graphic Item # 4\nto New Index Position (0 ... 325)");
    EXPECT_EQ(MoveCaption(mkFont, 0, 1), "Move Current Font Item # 0\nto New Index Position (0 ... 1)");
    struct Case {
        QString text;
        int click;
        std::optional<int> enter;
    };
    // Empty, out-of-range, negative and non-numeric text give -1 from a click and no value from
    // Enter; both bounds are accepted: 0 and 325 pass, 326 does not.
    const std::vector<Case> cases{{"", -1, std::nullopt},  {"12", 12, 12},  {"900", -1, std::nullopt},
                                  {"325", 325, 325},       {"326", -1, std::nullopt}, {"-1", -1, std::nullopt},
                                  {"abc", -1, std::nullopt}, {"0", 0, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(MoveChoiceFromClick(c.text, 325), c.click) << c.text.toStdString();
        EXPECT_EQ(MoveChoiceFromEnter(c.text, 325), c.enter) << c.text.toStdString();
    }
    // The shown cases: a graphic list of one item is disabled and one of two is enabled; a font
    // list of five follows the third argument.
    EXPECT_FALSE(MoveEnabled(mkGraphic, 1, true));
    EXPECT_TRUE(MoveEnabled(mkGraphic, 2, false));
    EXPECT_FALSE(MoveEnabled(mkFont, 5, false));
    EXPECT_TRUE(MoveEnabled(mkFont, 5, true));
}

class MoveMenuWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        anchor_.resize(80, 30);
        anchor_.show();
        // Each close appends its result, so a test sees both how often the menu closed and with
        // what.
        menu_.OnClosed = [this](int r) { results.push_back(r); };
    }
    void Type(const QString &text)
    {
        // The text is set directly, not typed, so only Enter, Escape, Alt+M and the click go
        // through the menu's own handling.
        menu_.Form()->SpinEdit()->SetText(text);
    }
    void Key(int key, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(menu_.Form()->SpinEdit()->LineEdit(), Qt::Key(key), mods);
        RunEvents();
    }
    QWidget anchor_;
    TMoveMenu menu_;
    std::vector<int> results;
};

TEST_F(MoveMenuWidgetTest, EnterTakesOnlyAValueInRange)
{
    TNamesTarget target(mkGraphic, 326, 4);
    ASSERT_TRUE(menu_.Open(&anchor_, &target));
    EXPECT_EQ(menu_.Form()->Caption(), "Move Current Graphic Item # 4\nto New Index Position (0 ... 325)");
    EXPECT_EQ(menu_.Form()->SpinEdit()->Text(), "");
    // Enter on empty text, and then on 326, leaves the popup open and records nothing; only 325
    // closes it.
    Key(Qt::Key_Return);
    EXPECT_TRUE(menu_.Popup()->IsOpen());
    Type("326");
    Key(Qt::Key_Return);
    EXPECT_TRUE(menu_.Popup()->IsOpen());
    Type("325");
    Key(Qt::Key_Return);
    EXPECT_FALSE(menu_.Popup()->IsOpen());
    EXPECT_EQ(results, std::vector<int>{325});
    EXPECT_EQ(target.names.value(325), "4");
    EXPECT_EQ(target.moves, 1);
}

TEST_F(MoveMenuWidgetTest, EscapeAltAndClicks)
{
    TNamesTarget target(mkMacro, 326, 4);
    struct Case {
        QString text;
        int action; // 0 Escape, 1 Alt+M, 2 click
        int result;
    };
    // Escape and Alt+M close with -1 even with a valid 12; a click closes with -1 on empty or 900
    // and moves only on 12.
    const std::vector<Case> cases{{"12", 0, -1}, {"12", 1, -1}, {"", 2, -1}, {"900", 2, -1}, {"12", 2, 12}};
    for (const Case &c : cases) {
        results.clear();
        ASSERT_TRUE(menu_.Open(&anchor_, &target));
        Type(c.text);
        if (c.action == 0)
            Key(Qt::Key_Escape);
        else if (c.action == 1)
            Key(Qt::Key_M, Qt::AltModifier);
        else
            menu_.Form()->ClickItem();
        RunEvents();
        EXPECT_FALSE(menu_.Popup()->IsOpen()) << c.text.toStdString() << " " << c.action;
        EXPECT_EQ(results, std::vector<int>{c.result}) << c.text.toStdString() << " " << c.action;
    }
    // Only the last case moved: the current item 4 now sits at 12, and the target's current index
    // became 12.
    EXPECT_EQ(target.moves, 1);
    EXPECT_EQ(target.names.value(12), "4");
    // The same index moves nothing.
    results.clear();
    ASSERT_TRUE(menu_.Open(&anchor_, &target));
    Type("12");
    // Choosing the current index again calls no Move, so moves stays 1.
    menu_.Form()->ClickItem();
    EXPECT_EQ(target.moves, 1);
    // One item: nothing to open.
    TNamesTarget single(mkGraphic, 1, 0);
    // With a single item Open returns false.
    EXPECT_FALSE(menu_.Open(&anchor_, &single));
}

} // namespace
