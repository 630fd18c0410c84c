/*
 * Tests the ribbon widgets: TRibbonPager with its tabs, pages and quick access tool bar, tool bars
 * that fold into compact buttons, and the letters shown for key access. Bar and PagerFixture build
 * the widgets. Bar gives a tool bar an exact full width through one sized button, and PagerFixture
 * shows a pager of five such pages whose change requests and changes are logged and can be
 * refused. TypeKeys turns short key words into QTest events at whatever widget has focus, so
 * table-driven cases can replay key sequences and compare the letters, active page and click
 * counts that result. DecideCompactBars is checked on its own, then through resized pages, and
 * again at 1.5 times scale.
 */
#include "foundation/widgets/WindowHelpers.h"
#include "tests/ui/kit/KitTestHelpers.h"
#include "ui/HighDPI.h"
#include "ui/kit/Actions.h"
#include "ui/kit/FormPopup.h"
#include "ui/kit/Ribbon.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

using kittest::PumpUntil;
using kittest::ShowActive;

// A tool bar whose full width is the given one (96 dpi): one large control
// fills it.
TRibbonToolBar *Bar(const QString &caption, int fullWidth, TGlowButton **button = nullptr)
{
    // The button's width is first fixed at 100 to measure what the bar adds around it. It is then
    // set so that the bar's full width hits the target scaled to the form's DPI. At 96 dpi, a
    // target of 300 with, say, 12 pixels of overhead gives a 288-pixel button; at 144 dpi the same
    // target becomes 450, as ScaledAtOneAndAHalf expects. This relies on the full width growing
    // one for one with the button's width.
    auto *bar = new TRibbonToolBar(caption);
    // The leading ampersand makes the caption's first letter its mnemonic.
    auto *b = new TGlowButton("&" + caption);
    // Tests find this button through the object name "command".
    b->setObjectName("command");
    b->SetLayoutStyle(glLarge);
    b->setFixedWidth(100);
    bar->AddControl(b, true);
    const int overhead = bar->FullWidth() - 100;
    b->setFixedWidth(ScaleToFormDpi(bar, fullWidth) - overhead);
    if (button)
        *button = b;
    return bar;
}

// The pager sits on top with a stretch below it, so it keeps its own height while the rest of the
// 700 x 200 window stays empty. Each of the five pages holds one tool bar that is 200 pixels wide
// at 96 dpi.
struct PagerFixture {
    PagerFixture()
    {
        window.resize(700, 200);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        pager = new TRibbonPager(&window);
        layout->addWidget(pager);
        layout->addStretch();
        for (const char *name : {"Project", "Graphics", "Fonts", "Macros", "Messages"}) {
            auto *page = new TRibbonPage(name);
            page->AddToolBar(Bar(QString(name) + "Bar", 200));
            pager->AddPage(page);
        }
        // Every request is logged as "from>to" before it is answered. While refuse is set the
        // change is refused and no "changed" entry follows.
        pager->OnPageChanging = [this](QObject *, int from, int to, bool &allow) {
            log << QStringLiteral("%1>%2").arg(from).arg(to);
            allow = !refuse;
        };
        pager->OnPageChanged = [this](QObject *, int index) { log << QStringLiteral("changed %1").arg(index); };
        EXPECT_TRUE(ShowActive(window));
    }
    void ClickTab(int index) { QTest::mouseClick(pager->TabRow(), Qt::LeftButton, {}, TabCenter(index)); }
    // TabRect is in the pager's coordinates, so the tab row's position is subtracted to click the
    // tab inside the tab row.
    QPoint TabCenter(int index) const { return pager->TabRect(index).translated(-pager->TabRow()->pos()).center(); }
    QWidget window;
    TRibbonPager *pager;
    QStringList log;
    bool refuse = false;
};

// Clicking tab 2 logs the request and then the change. With refuse set, both SetActivePageIndex(3)
// and a click on tab 1 are asked and refused, leaving page 2 active.
TEST(Ribbon, PageChangesAskFirst)
{
    PagerFixture f;
    EXPECT_EQ(f.pager->ActivePageIndex(), 0);
    f.ClickTab(2);
    EXPECT_EQ(f.log, (QStringList{"0>2", "changed 2"}));
    f.log.clear();
    f.refuse = true;
    EXPECT_FALSE(f.pager->SetActivePageIndex(3));
    f.ClickTab(1);
    EXPECT_EQ(f.pager->ActivePageIndex(), 2);
    EXPECT_EQ(f.log, (QStringList{"2>3", "2>1"}));
    f.refuse = false;
    f.log.clear();
    // Keys on the focused tab row skip hidden and disabled tabs.
    f.pager->SetTabVisible(3, false);
    f.pager->SetTabEnabled(1, false);
    f.pager->TabRow()->setFocus();
    // From page 2, Right skips hidden tab 3 and lands on 4. Left goes back to 2, and the next Left
    // skips disabled tab 1 to reach 0; each change is asked for and then made.
    QTest::keyClick(f.pager->TabRow(), Qt::Key_Right);
    EXPECT_EQ(f.pager->ActivePageIndex(), 4);
    QTest::keyClick(f.pager->TabRow(), Qt::Key_Left);
    QTest::keyClick(f.pager->TabRow(), Qt::Key_Left);
    EXPECT_EQ(f.pager->ActivePageIndex(), 0);
    EXPECT_EQ(f.log, (QStringList{"2>4", "changed 4", "4>2", "changed 2", "2>0", "changed 0"}));
    // A hidden tab has an empty rectangle, and a click on the disabled tab 1 asks nothing.
    EXPECT_TRUE(f.pager->TabRect(3).isEmpty());
    f.log.clear();
    QTest::mouseClick(f.pager->TabRow(), Qt::LeftButton, {}, f.TabCenter(1));
    EXPECT_TRUE(f.log.isEmpty());
    // Inserting shifts the later pages.
    TRibbonPage *fifth = f.pager->Page(4);
    auto *inserted = new TRibbonPage("Java");
    // Inserting at 4 returns that index and moves the former fifth page to index 5.
    EXPECT_EQ(f.pager->InsertPage(4, inserted), 4);
    EXPECT_EQ(f.pager->Page(4), inserted);
    EXPECT_EQ(f.pager->Page(5), fifth);
    EXPECT_EQ(f.pager->PageCount(), 6);
}

// With the pager disabled, clicks on the help button, the attached quick access button and tab 2
// have no effect. The page's command and the File button also report disabled. Once the pager is
// enabled again, the quick access button works.
TEST(Ribbon, HelpButtonAndDisabledPager)
{
    PagerFixture f;
    int help = 0;
    f.pager->OnHelpClick = [&](QObject *) { ++help; };
    QTest::mouseClick(f.pager->HelpButton(), Qt::LeftButton);
    EXPECT_EQ(help, 1);
    auto *qat = new TQuickAccessToolBar;
    auto *save = new TGlowButton("S");
    int saves = 0;
    save->OnClick = [&](QObject *) { ++saves; };
    qat->AddButton(save);
    f.pager->AttachQuickAccessToolBar(qat);
    qat->Arrange();
    f.pager->setEnabled(false);
    QTest::mouseClick(f.pager->HelpButton(), Qt::LeftButton);
    QTest::mouseClick(save, Qt::LeftButton);
    f.ClickTab(2);
    TGlowButton *pageButton = f.pager->Page(0)->findChild<TGlowButton *>("command");
    ASSERT_NE(pageButton, nullptr);
    EXPECT_FALSE(pageButton->isEnabled());
    EXPECT_FALSE(f.pager->FileButton()->isEnabled());
    EXPECT_EQ(help, 1);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(f.pager->ActivePageIndex(), 0);
    EXPECT_TRUE(f.log.isEmpty());
    f.pager->setEnabled(true);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(saves, 1);
    // The pager's caption becomes the title of the window it sits in.
    f.pager->SetCaption("Panelsmith - demo");
    EXPECT_EQ(f.window.windowTitle(), "Panelsmith - demo");
}

// Keys typed into the window's focused widget: "Alt" is Alt pressed and
// released alone, "Alt+x" a letter typed with Alt held, "Ctrl+Alt" Alt
// pressed and released with Ctrl held, "Esc" Escape, "Tab" Tab, "click" a
// mouse click on the page area, and any other word its letters.
void TypeKeys(QWidget &window, const QStringList &keys)
{
    // The target is looked up again for each word, because an earlier word can move focus.
    for (const QString &k : keys) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        if (k == "Alt") {
            QTest::keyPress(target, Qt::Key_Alt);
            // The release carries AltModifier because Alt is still held when its own release is
            // reported.
            QTest::keyRelease(target, Qt::Key_Alt, Qt::AltModifier);
        } else if (k == "Ctrl+Alt") {
            QTest::keyPress(target, Qt::Key_Alt, Qt::ControlModifier);
            QTest::keyRelease(target, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
        } else if (k.startsWith("Alt+")) {
            QTest::keyPress(target, Qt::Key_Alt);
            // k.at(4) is the letter after "Alt+", typed between a press and a release of Alt.
            QTest::keyClick(target, k.at(4).toLatin1(), Qt::AltModifier);
            QTest::keyRelease(target, Qt::Key_Alt, Qt::AltModifier);
        } else if (k == "Esc") {
            QTest::keyClick(target, Qt::Key_Escape);
        } else if (k == "Tab") {
            QTest::keyClick(target, Qt::Key_Tab);
        } else if (k == "click") {
            // The click goes 5 pixels in from the window's bottom-left corner.
            QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(5, window.height() - 5));
        } else {
            for (QChar c : k)
                QTest::keyClick(target, c.toLatin1());
        }
    }
}

// Each case starts from a fresh pager with the letters P, G, O and M on pages 0 to 3 and none on
// page 4; "F" belongs to the File button without being set here. The case runs its optional setup,
// types its keys at the focused tab row, and compares the letters still shown, the active page and
// the File clicks. For example, "Alt" then "g" opens page 1 and hides the letters, while "Alt",
// "Tab", "g" hides them on Tab, so "g" alone does nothing.
TEST(Ribbon, ShortCutHintsOpenWhatTheyName)
{
    struct Case {
        const char *name;
        std::function<void(TRibbonPager &)> setup;
        QStringList keys;
        QStringList shown; // letters standing after the keys
        int active;
        int fileClicks;
    };
    const QStringList all{"F", "P", "G", "O", "M"};
    const std::vector<Case> cases{
        {"Alt shows them", nullptr, {"Alt"}, all, 0, 0},
        {"Alt again hides them", nullptr, {"Alt", "Alt"}, {}, 0, 0},
        {"a letter opens its tab", nullptr, {"Alt", "g"}, {}, 1, 0},
        {"upper case too", nullptr, {"Alt", "M"}, {}, 3, 0},
        {"the File letter clicks the button", nullptr, {"Alt", "f"}, {}, 0, 1},
        {"Escape hides them", nullptr, {"Alt", "Esc"}, {}, 0, 0},
        {"a click hides them", nullptr, {"Alt", "click"}, {}, 0, 0},
        {"a key that is no letter hides them", nullptr, {"Alt", "Tab", "g"}, {}, 0, 0},
        {"a letter nobody has keeps them", nullptr, {"Alt", "z"}, all, 0, 0},
        {"Alt with a letter is no hint key", nullptr, {"Alt+g"}, {}, 0, 0},
        {"letters alone do nothing", nullptr, {"g"}, {}, 0, 0},
        {"Alt in a chord shows none", nullptr, {"Ctrl+Alt"}, {}, 0, 0},
        {"a disabled tab shows its letter but stays shut",
         [](TRibbonPager &p) { p.SetTabEnabled(1, false); }, {"Alt", "g"}, all, 0, 0},
        {"a hidden tab has none", [](TRibbonPager &p) { p.SetTabVisible(2, false); }, {"Alt", "o"},
         {"F", "P", "G", "M"}, 0, 0},
        {"an empty File hint shows nothing and opens nothing",
         [](TRibbonPager &p) { p.SetFileShortCutHint(QString()); }, {"Alt", "f"}, {"P", "G", "O", "M"}, 0, 0},
        {"a disabled pager shows none", [](TRibbonPager &p) { p.setEnabled(false); }, {"Alt"}, {}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PagerFixture f;
        // There are five entries for the five pages; the empty one gives page 4 no letter.
        const char *letters[] = {"P", "G", "O", "M", ""};
        for (int i = 0; i < f.pager->PageCount(); ++i)
            f.pager->Page(i)->SetShortCutHint(letters[i]);
        int fileClicks = 0;
        // File clicks are counted through the button's clicked signal, so key and mouse clicks
        // both count.
        QObject::connect(f.pager->FileButton(), &QAbstractButton::clicked, [&] { ++fileClicks; });
        if (c.setup)
            c.setup(*f.pager);
        f.pager->TabRow()->setFocus();
        TypeKeys(f.window, c.keys);
        EXPECT_EQ(f.pager->ShownShortCutHints(), c.shown);
        // The flag must agree with the list: hints count as shown exactly when some letter is
        // shown.
        EXPECT_EQ(f.pager->ShortCutHintsShown(), !c.shown.isEmpty());
        EXPECT_EQ(f.pager->ActivePageIndex(), c.active);
        EXPECT_EQ(fileClicks, c.fileClicks);
        // Each letter stands below its own tab.
        const auto labels = f.pager->findChildren<QLabel *>("ShortCutHint");
        // There must be one label per shown letter, and each must be visible.
        EXPECT_EQ(labels.size(), c.shown.size());
        for (QLabel *label : labels) {
            EXPECT_TRUE(label->isVisible());
            // P, G, O and M were given in page order, so a letter's place in "PGOM" is its page
            // index. "F" gives -1 and is not checked for position.
            const int index = QString("PGOM").indexOf(label->text());
            if (index >= 0) {
                EXPECT_NEAR(label->geometry().center().x(), f.pager->TabRect(index).center().x(), 1)
                    << label->text().toStdString();
            }
            // The letter of tab 1 must be shown disabled exactly when the tab is disabled.
            if (label->text() == "G") {
                EXPECT_EQ(label->isEnabled(), f.pager->TabEnabled(1));
            }
        }
    }
}

// Only page 0 has a letter, so Alt shows F and P. Clearing and then restoring the File hint while
// the letters are shown changes them at once.
TEST(Ribbon, ShortCutHintsFollowTheFileHint)
{
    PagerFixture f;
    f.pager->Page(0)->SetShortCutHint("P");
    f.pager->TabRow()->setFocus();
    TypeKeys(f.window, {"Alt"});
    EXPECT_EQ(f.pager->ShownShortCutHints(), (QStringList{"F", "P"}));
    // Changed while shown: the letters follow at once.
    f.pager->SetFileShortCutHint(QString());
    EXPECT_EQ(f.pager->ShownShortCutHints(), QStringList{"P"});
    f.pager->SetFileShortCutHint("F");
    EXPECT_EQ(f.pager->ShownShortCutHints(), (QStringList{"F", "P"}));
    // A page change by mouse takes them away.
    f.ClickTab(2);
    EXPECT_FALSE(f.pager->ShortCutHintsShown());
    // findChildren also finds hidden children, so an empty result means no hint label remains
    // under the pager at all, not merely that the labels are hidden.
    EXPECT_TRUE(f.pager->findChildren<QLabel *>("ShortCutHint").isEmpty());
}

// Buttons inside a page carry letters too: a tab's letter opens its page
// and shows them, a pager without tabs shows them at once; a letter clicks
// its button, or drops down a button that only drops down.
TEST(Ribbon, ButtonShortCutHintsClickOrDropDown)
{
    // Page 1 gets a tool bar with three buttons: Add, which only drops down (it has a menu and no
    // split) and carries V; Keep, which clicks and carries K; and Plain, with no letter. Only
    // pages 0 and 1 have letters, so going back from the page shows F, P and G.
    struct Case {
        const char *name;
        bool tabs;
        QStringList keys;
        QStringList shown;
        int clicks;
        int drops;
    };
    const std::vector<Case> cases{
        {"the tab letter shows the page's letters", true, {"Alt", "g"}, {"V", "K"}, 0, 0},
        {"a button letter clicks", true, {"Alt", "g", "k"}, {}, 1, 0},
        {"a drop-down letter drops down", true, {"Alt", "g", "v"}, {}, 0, 1},
        {"Escape goes back to the tabs", true, {"Alt", "g", "Esc"}, {"F", "P", "G"}, 0, 0},
        {"a letter nobody has keeps them", true, {"Alt", "g", "q"}, {"V", "K"}, 0, 0},
        {"without tabs Alt shows them at once", false, {"Alt"}, {"V", "K"}, 0, 0},
        {"without tabs a letter drops down", false, {"Alt", "V"}, {}, 0, 1},
        {"without tabs Escape hides them", false, {"Alt", "Esc"}, {}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PagerFixture f;
        f.pager->Page(0)->SetShortCutHint("P");
        f.pager->Page(1)->SetShortCutHint("G");
        auto *bar = new TRibbonToolBar("Filter");
        auto *add = new TGlowButton("Add");
        add->SetShortCutHint("V");
        auto *menu = new QMenu(add);
        menu->addAction("One");
        add->SetDropDownMenu(menu);
        add->SetDropDownSplit(false);
        int drops = 0;
        add->OnDropDown = [&](QObject *) { ++drops; };
        auto *keep = new TGlowButton("Keep");
        keep->SetShortCutHint("K");
        int clicks = 0;
        keep->OnClick = [&](QObject *) { ++clicks; };
        auto *plain = new TGlowButton("Plain");
        bar->AddControl(add, false);
        bar->AddControl(keep, false);
        bar->AddControl(plain, false);
        TRibbonPage *page = f.pager->Page(1);
        page->AddToolBar(bar);
        // Without tabs, page 1 is made active first and the tab row is hidden. Waiting for Add to
        // show makes sure the page is laid out before the keys arrive.
        if (!c.tabs) {
            f.pager->SetActivePageIndex(1);
            f.pager->SetTabRowVisible(false);
            ASSERT_TRUE(PumpUntil([&] { return add->isVisible(); }));
        }
        f.pager->setFocus();
        TypeKeys(f.window, c.keys);
        EXPECT_EQ(f.pager->ShownShortCutHints(), c.shown);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(drops, c.drops);
        // Any menu opened by the drop-down is closed before the label checks.
        menu->hide();
        // Each button's letter stands below its middle.
        for (QLabel *label : f.pager->findChildren<QLabel *>("ShortCutHint")) {
            TGlowButton *owner = label->text() == "V" ? add : label->text() == "K" ? keep : nullptr;
            if (owner) {
                // Each letter is compared, to within a pixel, with its button's centre mapped into
                // the pager's coordinates.
                EXPECT_NEAR(label->geometry().center().x(), owner->mapTo(f.pager, owner->rect().center()).x(), 1);
            }
        }
    }
}

// A double click on a tab minimises the pager to a page area of height 0, and a single click on
// tab 1 then shows that page floating. Running a command from it closes the floating page but
// keeps the pager minimised. Another double click restores the full height.
TEST(Ribbon, MinimiseFloatsAndRestores)
{
    PagerFixture f;
    const int fullHeight = f.pager->PageAreaRect().height();
    ASSERT_GT(fullHeight, 0);
    QTest::mouseDClick(f.pager->TabRow(), Qt::LeftButton, {}, f.TabCenter(0));
    EXPECT_TRUE(f.pager->IsMinimized());
    EXPECT_EQ(f.pager->PageAreaRect().height(), 0);
    f.ClickTab(1);
    EXPECT_TRUE(f.pager->IsPageFloating());
    EXPECT_EQ(f.pager->ActivePageIndex(), 1);
    // A command closes the floating page.
    TGlowButton *command = f.pager->Page(1)->findChild<TGlowButton *>("command");
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isVisible());
    command->click();
    EXPECT_FALSE(f.pager->IsPageFloating());
    EXPECT_TRUE(f.pager->IsMinimized());
    QTest::mouseDClick(f.pager->TabRow(), Qt::LeftButton, {}, f.TabCenter(1));
    EXPECT_FALSE(f.pager->IsMinimized());
    EXPECT_EQ(f.pager->PageAreaRect().height(), fullHeight);
    EXPECT_TRUE(f.pager->Page(1)->isVisible());
}

// DecideCompactBars takes the full widths, the compact widths, a spacing of 4, the available width
// and the previous state. In these cases bars fold from the right: at 600, folding the last gives
// 300 + 200 + 60 = 560 plus spacing, and at 450 the middle one folds too, giving 420 plus spacing.
// Widening unfolds them in reverse order. At 100 all three fold, although even then they do not
// fit.
TEST(Ribbon, CompactRule)
{
    const std::vector<int> full{300, 200, 250}, compact{60, 60, 60};
    auto decide = [&](int width, std::vector<bool> state) { return DecideCompactBars(full, compact, 4, width, state); };
    std::vector<bool> state = decide(800, {});
    EXPECT_EQ(state, (std::vector<bool>{false, false, false}));
    state = decide(600, state);
    EXPECT_EQ(state, (std::vector<bool>{false, false, true}));
    state = decide(450, state);
    EXPECT_EQ(state, (std::vector<bool>{false, true, true}));
    state = decide(600, state);
    EXPECT_EQ(state, (std::vector<bool>{false, false, true}));
    state = decide(800, state);
    EXPECT_EQ(state, (std::vector<bool>{false, false, false}));
    state = decide(100, state);
    EXPECT_EQ(state, (std::vector<bool>{true, true, true}));

    // A bar no wider than its folded button is never folded: the next one
    // to its left folds instead.
    const std::vector<int> full2{300, 200, 90}, compact2{60, 60, 100};
    // The last bar is 90 wide and its folded button 100, so folding it saves nothing. At 500 the
    // middle bar folds instead: 300 + 60 + 90 = 450 plus spacing fits, where 590 would not. At 100
    // the first two fold and the last stays full.
    EXPECT_EQ(DecideCompactBars(full2, compact2, 4, 500, {}), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(DecideCompactBars(full2, compact2, 4, 100, {}), (std::vector<bool>{true, true, false}));
}

// A control its owner hides (a button only some items have) leaves no gap
// in its group, stays hidden through the group's later layouts, and takes
// its place back once shown; the same in the folded group's drop-down.
TEST(Ribbon, AControlItsOwnerHidesLeavesNoGapAndStaysHidden)
{
    QWidget window;
    window.resize(600, 200);
    auto *bar = new TRibbonToolBar(QStringLiteral("G"), &window);
    std::vector<TGlowButton *> buttons;
    for (int i = 0; i < 3; ++i) {
        auto *b = new TGlowButton(QStringLiteral("B%1").arg(i));
        b->SetLayoutStyle(glLarge);
        b->setFixedWidth(ScaleToFormDpi(bar, 60));
        bar->AddControl(b, true);
        buttons.push_back(b);
    }
    bar->setGeometry(0, 0, bar->FullWidth(), bar->sizeHint().height());
    ASSERT_TRUE(ShowActive(window));
    const int full = bar->FullWidth();
    const int middle = buttons[1]->x(), last = buttons[2]->x();
    // step is the distance from one 60-pixel button to the next. Hiding the middle button must
    // therefore shrink the full width by step and move the last button into the middle one's
    // place.
    const int step = last - middle;

    buttons[1]->hide();
    EXPECT_EQ(bar->FullWidth(), full - step);
    // The button moves while events run, so the test pumps until the move is seen.
    EXPECT_TRUE(PumpUntil([&] { return buttons[2]->x() == middle; })) << buttons[2]->x();
    // Later layouts of the group (a new size) keep it hidden and placeless.
    bar->resize(bar->width() + 10, bar->height());
    // A resize makes the group lay itself out again, and the hidden button must not come back.
    QCoreApplication::processEvents();
    EXPECT_TRUE(buttons[1]->isHidden());
    EXPECT_EQ(buttons[2]->x(), middle);

    // Folded: the drop-down lays out the visible ones only.
    bar->SetCompact(true);
    // Folding and unfolding lay the controls out again. The hidden button stays hidden, and the
    // last button keeps the middle place.
    EXPECT_TRUE(buttons[1]->isHidden());
    EXPECT_EQ(buttons[2]->x(), middle);
    bar->SetCompact(false);
    EXPECT_TRUE(buttons[1]->isHidden());

    // Showing the button restores the full width and the positions, again once events have run.
    buttons[1]->show();
    EXPECT_EQ(bar->FullWidth(), full);
    EXPECT_TRUE(PumpUntil([&] { return buttons[2]->x() == last; })) << buttons[2]->x();
    EXPECT_FALSE(buttons[1]->isHidden());
    EXPECT_EQ(buttons[1]->x(), middle);
}

// The bars have the same widths as in CompactRule, built with Bar, so resizing the page gives the
// same fold states.
TEST(Ribbon, CompactBarsOnAPage)
{
    QWidget window;
    window.resize(800, 150);
    auto *page = new TRibbonPage("Page", &window);
    TGlowButton *inLast = nullptr;
    TRibbonToolBar *bars[3] = {Bar("One", 300), Bar("Two", 200), Bar("Three", 250, &inLast)};
    for (TRibbonToolBar *b : bars)
        page->AddToolBar(b);
    EXPECT_EQ(bars[0]->FullWidth(), 300);
    page->setGeometry(0, 0, 800, 120);
    ASSERT_TRUE(ShowActive(window));
    auto compactState = [&] {
        return std::vector<bool>{bars[0]->IsCompact(), bars[1]->IsCompact(), bars[2]->IsCompact()};
    };
    EXPECT_EQ(compactState(), (std::vector<bool>{false, false, false}));
    page->resize(600, 120);
    EXPECT_EQ(compactState(), (std::vector<bool>{false, false, true}));
    page->resize(450, 120);
    EXPECT_EQ(compactState(), (std::vector<bool>{false, true, true}));
    page->resize(600, 120);
    EXPECT_EQ(compactState(), (std::vector<bool>{false, false, true}));
    // A folded bar is as wide as its compact button, 60 at this scale.
    EXPECT_EQ(bars[2]->width(), 60);
    // A button in a compact bar knows it and works from the pop-up.
    ASSERT_NE(inLast->RibbonToolBar(), nullptr);
    EXPECT_TRUE(inLast->RibbonToolBar()->IsCompact());
    int clicks = 0;
    inLast->OnClick = [&](QObject *) { ++clicks; };
    bars[2]->CompactButton()->setFocus();
    // Return on the compact button opens its pop-up, and focus moves onto the only control, which
    // Space then clicks. A mouse click on the compact button also opens the pop-up, and a click on
    // the control counts a second time.
    QTest::keyClick(bars[2]->CompactButton(), Qt::Key_Return);
    ASSERT_TRUE(bars[2]->CompactPopup()->IsOpen());
    EXPECT_TRUE(PumpUntil([&] { return inLast->hasFocus(); }));
    QTest::keyClick(inLast, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    bars[2]->CompactPopup()->ClosePopup(false);
    QTest::mouseClick(bars[2]->CompactButton(), Qt::LeftButton);
    ASSERT_TRUE(bars[2]->CompactPopup()->IsOpen());
    QTest::mouseClick(inLast, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    bars[2]->CompactPopup()->ClosePopup(false);
    // Widening the page unfolds the last bar, and the button is again a child of its own bar.
    page->resize(800, 120);
    EXPECT_FALSE(inLast->RibbonToolBar()->IsCompact());
    EXPECT_EQ(inLast->parentWidget(), bars[2]);
}

// The caption's option button: only while a handler is set and the bar is
// full, at the caption's right end, clear of the caption.
TEST(Ribbon, TheCaptionsOptionButtonRunsItsHandlerWhileTheBarIsFull)
{
    QWidget window;
    window.resize(600, 150);
    auto *page = new TRibbonPage("Page", &window);
    auto *bar = new TRibbonToolBar("Documentation");
    auto *open = new TGlowButton("Open");
    open->setFixedWidth(30);
    bar->AddControl(open, false);
    page->AddToolBar(bar);
    page->setGeometry(0, 0, 600, 120);
    ASSERT_TRUE(ShowActive(window));
    // The bar holds one 30-pixel button and no handler yet, so this is the width an option button
    // must add to and later give back.
    const int plainWidth = bar->FullWidth();
    EXPECT_FALSE(bar->HasOptionButton());
    EXPECT_EQ(bar->OptionButton(), nullptr);

    int clicks = 0;
    // Setting a handler creates the button and widens the bar. After Arrange, the test waits until
    // the bar has taken its new full width.
    bar->SetOptionClick([&] { ++clicks; }, "Show or hide it.");
    ASSERT_NE(bar->OptionButton(), nullptr);
    EXPECT_GT(bar->FullWidth(), plainWidth);
    page->Arrange();
    ASSERT_TRUE(PumpUntil([&] { return bar->width() == bar->FullWidth(); }));
    QAbstractButton *option = bar->OptionButton();
    EXPECT_TRUE(option->isVisible());
    EXPECT_EQ(option->toolTip().toStdString(), "Show or hide it.");
    EXPECT_EQ(option->focusPolicy(), Qt::NoFocus) << "the ribbon's keys stay on its buttons";
    const QRect r = option->geometry();
    EXPECT_TRUE(bar->rect().contains(r));
    EXPECT_GE(r.top(), bar->height() - ScaleToFormDpi(bar, 16)) << "in the caption strip";
    // The caption is centred in the strip left of the button.
    const int captionRight =
        (bar->width() - ScaleToFormDpi(bar, 16) + bar->fontMetrics().horizontalAdvance(bar->Caption())) / 2;
    EXPECT_GT(r.left(), captionRight) << "clear of the caption";
    EXPECT_LT(bar->width() - r.right(), ScaleToFormDpi(bar, 8)) << "at the right end";

    QTest::mouseClick(option, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    // A compact bar shows no caption and so no option button.
    bar->SetCompact(true);
    // Folding hides the button together with the caption, and unfolding shows it again.
    EXPECT_FALSE(option->isVisible());
    bar->SetCompact(false);
    EXPECT_TRUE(option->isVisible());

    // Without a handler the button goes and the bar is as narrow as before.
    bar->SetOptionClick(nullptr);
    // Clearing the handler removes the button and the width it added, and the earlier click count
    // stays where it was.
    EXPECT_FALSE(bar->HasOptionButton());
    EXPECT_FALSE(option->isVisible());
    EXPECT_EQ(bar->FullWidth(), plainWidth);
    EXPECT_EQ(clicks, 1);
}

// A DPI override of 144 scales by 1.5. This gives three rows of 22 scaled, a compact width of 60 *
// 1.5 = 90, and a full width of 300 * 1.5 = 450 within 3 pixels.
TEST(Ribbon, ScaledAtOneAndAHalf)
{
    SetLogicalDpiOverride(144);
    QWidget window;
    auto *page = new TRibbonPage("Page", &window);
    TRibbonToolBar *bars[3] = {Bar("One", 300), Bar("Two", 200), Bar("Three", 250)};
    for (TRibbonToolBar *b : bars)
        page->AddToolBar(b);
    EXPECT_EQ(bars[0]->ColumnHeight(), 3 * ScaleByDpiFactor(1.5, 22));
    EXPECT_EQ(bars[0]->CompactWidth(), 90);
    EXPECT_NEAR(bars[0]->FullWidth(), 450, 3);
    window.resize(1000, 200);
    window.show();
    // Scaled: 450 + 300 + 375 and compact 90, spacing 6.
    page->setGeometry(0, 0, 900, 200);
    page->Arrange();
    EXPECT_EQ((std::vector<bool>{bars[0]->IsCompact(), bars[1]->IsCompact(), bars[2]->IsCompact()}),
              (std::vector<bool>{false, false, true}));
    page->resize(700, 200);
    page->Arrange();
    EXPECT_EQ((std::vector<bool>{bars[0]->IsCompact(), bars[1]->IsCompact(), bars[2]->IsCompact()}),
              (std::vector<bool>{false, true, true}));
    // The tool bar's fix scales its compact picture and looks inside.
    QPixmap picture(32, 32);
    picture.fill(Qt::red);
    bars[0]->SetCompactPicture(picture);
    THighDPI dpi;
    dpi.Form = &window;
    dpi.ScaleButtonPictures = false;
    bool lookInside = false;
    // FixControl scales the bar's compact picture from 32 to 48 even with ScaleButtonPictures off.
    // It also asks for the bar's children to be fixed.
    dpi.FixControl(bars[0], lookInside);
    EXPECT_TRUE(lookInside);
    EXPECT_EQ(bars[0]->CompactPicture().width(), 48);
    // The override is cleared for the tests that follow. No ASSERT stands between the set and
    // here, so a failing check does not skip this line.
    SetLogicalDpiOverride(0);
}

// Arrange orders the buttons by their current x. So b1 at 29, b2 at 53 and b0 at 75 end up in that
// order at 30, 52 and 74, 22 pixels apart, and the customize button follows at 96.
TEST(QuickAccessToolBar, ArrangesByPosition)
{
    QWidget window;
    auto *qat = new TQuickAccessToolBar(&window);
    qat->resize(300, 22);
    TGlowButton *b[3];
    for (int i = 0; i < 3; ++i) {
        b[i] = new TGlowButton(QString::number(i));
        qat->AddButton(b[i]);
    }
    window.show();
    b[0]->move(75, 0);
    b[1]->move(29, 0);
    b[2]->move(53, 0);
    qat->Arrange();
    EXPECT_EQ(b[1]->x(), 30);
    EXPECT_EQ(b[2]->x(), 52);
    EXPECT_EQ(b[0]->x(), 74);
    EXPECT_EQ(b[0]->width(), 22);
    EXPECT_EQ(qat->CustomizeButton()->x(), 96);
    // Hidden buttons take no space; the arrangement follows by itself.
    b[2]->hide();
    // Hiding a button makes the bar arrange itself again without another Arrange call: b0 moves up
    // to 52 and the customize button to 74. With every button hidden, the customize button stays
    // visible at 30.
    EXPECT_TRUE(PumpUntil([&] { return b[0]->x() == 52; }));
    EXPECT_EQ(qat->CustomizeButton()->x(), 74);
    b[0]->hide();
    b[1]->hide();
    EXPECT_TRUE(PumpUntil([&] { return qat->CustomizeButton()->x() == 30; }));
    EXPECT_TRUE(qat->CustomizeButton()->isVisible());

    // Above the tabs or below the page area.
    for (auto *button : b)
        button->show();
    // A separate pager shows where an attached bar sits: above the tab row at first, and below the
    // page area once SetBelow(true) is called.
    TRibbonPager pager;
    pager.resize(600, 150);
    pager.AddPage(new TRibbonPage("One"));
    auto *qat2 = new TQuickAccessToolBar;
    pager.AttachQuickAccessToolBar(qat2);
    pager.show();
    EXPECT_LT(qat2->y(), pager.TabRow()->y());
    qat2->SetBelow(true);
    EXPECT_GE(qat2->y(), pager.PageAreaRect().bottom());
}

} // namespace
