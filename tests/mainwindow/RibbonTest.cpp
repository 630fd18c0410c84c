// The main window's ribbon: pages by fixed id, the page change and its
// hooks, links and page keys, and the quick-access toolbar with its menu.
#include "document/Project.h"
#include "foundation/MyRegistry.h"
#include "foundation/GuiThread.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/StepList.h"
#include "foundation/widgets/WindowHelpers.h"
#include "mainwindow/ribbon/DockLayouts.h"
#include "mainwindow/ribbon/MultiSelect.h"
#include "mainwindow/ribbon/QuickAccessMenu.h"
#include "mainwindow/ribbon/QuickAccessOrder.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "platform/SharedMailslot.h"
#include "foundation/Error.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "ui/MBWarnForm.h"
#include "ui/MsgBox.h"
#include "ui/MsgBoxHook.h"
#include "ui/kit/Actions.h"
#include "ui/kit/FormPopup.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/Ribbon.h"
#include "ui/pagequery/RibbonPageQuery.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDockWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes five passes of processEvents, so that events posted while earlier ones are handled, such
// as deferred layouts and queued calls, also run before the caller checks anything.
void RunEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// ---------------------------------------------------------------- the table

TEST(RibbonPageTableTest, IdsNamesAndHelpTopics)
{
    // Each name's index in this list is its page's id, so indexOf turns a component name back into
    // the id. That is why DeviceAP must sit at RibbonPage::Device.
    const QStringList names = RibbonPageComponentNames();
    ASSERT_EQ(names.size(), 8);
    EXPECT_EQ(names.indexOf("DeviceAP"), RibbonPage::Device);
    EXPECT_EQ(names.indexOf("MacrosAP"), RibbonPage::Macros);
    // layoutName is a C string. Wrapping it in QString lets a page without a layout name, as
    // Java's, compare equal to an empty QString.
    EXPECT_EQ(QString(RibbonPageInfo(RibbonPage::Java).layoutName), QString());
    EXPECT_EQ(QString(RibbonPageInfo(RibbonPage::File).layoutName), "Files");
    // With the second argument true the topic is "File" whatever the page. An id outside the
    // table, such as 42, gives an empty topic rather than failing.
    EXPECT_EQ(RibbonHelpTopic(RibbonPage::Fonts, false), "Fonts");
    EXPECT_EQ(RibbonHelpTopic(RibbonPage::Java, false), "JavaIDE");
    EXPECT_EQ(RibbonHelpTopic(RibbonPage::Fonts, true), "File");
    EXPECT_EQ(RibbonHelpTopic(42, false), "");
    // One letter each, none shared, so every shortcut hint names one place.
    QSet<QString> letters;
    // Every id from 0 to kCount-1 must carry exactly one letter. The set only grows on new
    // letters, so its size equalling kCount proves no two pages share one.
    for (int id = 0; id < RibbonPage::kCount; ++id) {
        const QString hint = QString::fromLatin1(RibbonPageInfo(id).shortCutHint);
        EXPECT_EQ(hint.size(), 1) << id;
        letters.insert(hint);
    }
    EXPECT_EQ(letters.size(), RibbonPage::kCount);
    EXPECT_EQ(QString(RibbonPageInfo(RibbonPage::File).shortCutHint), "F");
}

// Worked numbers for the vertical centring: (1024 - 770) / 2 = 127, and at 144 dpi the default
// 1070x770 grows by 1.5 to 1605x1155, placed at (1440 - 1155) / 2 = 142. A 1000x700 area, smaller
// than the window, leaves it at full default size at (10, 10).
TEST(RibbonPageTableTest, DefaultPlaceOnTheWorkArea)
{
    struct Case {
        QRect work;
        int dpi;
        QRect expected;
    };
    const std::vector<Case> cases{
        {QRect(0, 0, 1280, 1024), 96, QRect(10, 127, 1070, 770)},
        {QRect(0, 0, 1920, 1080), 96, QRect(170, 155, 1070, 770)},
        {QRect(0, 0, 1000, 700), 96, QRect(10, 10, 1070, 770)},
        {QRect(0, 0, 2560, 1440), 144, QRect(95, 142, 1605, 1155)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CenteredOnWorkArea(c.work, c.dpi, true, QSize()), c.expected) << c.work.width();
    // False as the third argument with an explicit 800x600 keeps that size instead of the default.
    // It is centred vertically again: (1080 - 600) / 2 = 240.
    EXPECT_EQ(CenteredOnWorkArea(QRect(0, 0, 1920, 1080), 96, false, QSize(800, 600)), QRect(305, 240, 800, 600));
}

// The first start centres the window with its frame on the work area, at
// the default size where it fits and no larger than the area otherwise.
TEST(RibbonPageTableTest, FirstStartPlaceIsCentredAndFits)
{
    struct Case {
        QRect work;
        int dpi;
        QMargins frame;
        QRect expected;
    };
    // The frame counts as part of the window. For the second case the framed size is 1072x795, so
    // x = (1600 - 1072) / 2 + 1 = 265 and y = (1000 - 795) / 2 + 24 = 126. An 800x500 area with a
    // 2,20,2,2 frame clamps the client to 796x478 at (102, 20). At 192 dpi the size doubles to
    // 2140x1540, centred at (850, 310).
    const std::vector<Case> cases{
        {QRect(0, 0, 1600, 1000), 96, QMargins(), QRect(265, 115, 1070, 770)},
        {QRect(0, 0, 1600, 1000), 96, QMargins(1, 24, 1, 1), QRect(265, 126, 1070, 770)},
        {QRect(0, 30, 1920, 1050), 96, QMargins(), QRect(425, 170, 1070, 770)},
        {QRect(100, 0, 800, 500), 96, QMargins(2, 20, 2, 2), QRect(102, 20, 796, 478)},
        {QRect(0, 0, 3840, 2160), 192, QMargins(), QRect(850, 310, 2140, 1540)},
    };
    // The failure message names the work area's size, because that is the only thing that differs
    // between the cases.
    for (const Case &c : cases)
        EXPECT_EQ(FirstStartPlace(c.work, c.dpi, c.frame), c.expected) << c.work.width() << "x" << c.work.height();
}

// ------------------------------------------------------ quick-access order

std::vector<TQuickAccessEntry> DefaultEntries()
{
    // Builds the entries from each slot's hint, tag and default shown flag, in the table's order.
    // This is the state that ApplyStoredQuickAccess starts from before it applies stored values.
    std::vector<TQuickAccessEntry> entries;
    for (const TQuickAccessSlot &slot : QuickAccessSlots())
        entries.push_back({slot.hint, slot.tag, slot.shownByDefault});
    return entries;
}

// Lists the keys in entry order, so a whole arrangement can be compared with one expected list.
QStringList Keys(const std::vector<TQuickAccessEntry> &entries)
{
    QStringList keys;
    for (const auto &e : entries)
        keys << e.key;
    return keys;
}

TEST(QuickAccessOrderTest, StoredValuesOrderAndHide)
{
    // stored maps a key to its stored integer, and a key absent from it counts as never stored.
    // checked lists only the entries a case looks at, not all of them.
    struct Case {
        std::map<QString, int> stored;
        QStringList order;
        std::map<QString, bool> checked;
    };
    const QStringList defaults{"&Save Project",    "Save Project &As",           "&Open Project",
                               "&Program Options", "&Write Project",             "&Read Project",
                               "&Get Vyla Panel Properties", "&Test Vyla Panel", "R&un Vyla Simulator"};
    // In the cases below a positive stored value is a 1-based position with the item shown, for
    // example Write at 1 and Save at 5. A negative value hides the item, as Open's -3 does, which
    // also keeps its default place. Nothing stored keeps the table's default order and flags.
    const std::vector<Case> cases{
        {{}, defaults, {{"&Save Project", true}, {"&Test Vyla Panel", false}, {"R&un Vyla Simulator", true}}},
        {{{"&Open Project", -3}}, defaults, {{"&Open Project", false}}},
        {{{"&Write Project", 1}, {"&Save Project", 5}},
         {"&Write Project", "Save Project &As", "&Open Project", "&Program Options", "&Save Project",
          "&Read Project", "&Get Vyla Panel Properties", "&Test Vyla Panel", "R&un Vyla Simulator"},
         {{"&Write Project", true}, {"&Save Project", true}}},
        // Values that name no position only move their item to an end.
        {{{"&Read Project", 0}, {"&Test Vyla Panel", 50}, {"&Save Project", -50}},
         {"&Read Project", "Save Project &As", "&Open Project", "&Program Options", "&Write Project",
          "&Get Vyla Panel Properties", "R&un Vyla Simulator", "&Save Project", "&Test Vyla Panel"},
         {{"&Read Project", true}, {"&Save Project", false}, {"&Test Vyla Panel", true}}},
        // Out of bounds counts as not stored.
        {{{"&Save Project", 1000}, {"&Open Project", -70000}}, defaults, {{"&Open Project", true}}},
    };
    for (const Case &c : cases) {
        auto entries = DefaultEntries();
        // Returns std::nullopt for any key the case does not store, so that key is treated the
        // same as a missing registry value.
        ApplyStoredQuickAccess(entries, [&](const QString &key) -> std::optional<int> {
            auto it = c.stored.find(key);
            return it == c.stored.end() ? std::nullopt : std::optional<int>(it->second);
        });
        // On failure the message prints the order that was actually produced, joined with commas.
        EXPECT_EQ(Keys(entries), c.order) << Keys(entries).join(", ").toStdString();
        for (const auto &[name, checked] : c.checked) {
            const QString key = name;
            // The ASSERT stops the loop on a key that is not among the entries, before the end
            // iterator could be dereferenced.
            auto it = std::find_if(entries.begin(), entries.end(), [&](const auto &e) { return e.key == key; });
            ASSERT_NE(it, entries.end());
            EXPECT_EQ(it->checked, checked) << key.toStdString();
        }
    }
}

// ------------------------------------------------------------ main window

class RibbonTest : public ::testing::Test {
protected:
    // Gives the mailslot scope a value made from "rb" and the process id. Concurrent runs of this
    // suite then never share a value.
    static void SetUpTestSuite()
    {
        qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("rb") + QByteArray::number(::getpid()));
    }
    // Each test starts with no registered steps, a fresh registry installed as the global one, and
    // no stored quick-access positions. Otherwise steps, values or panel layouts left by an
    // earlier test would shape this test's window.
    void SetUp() override
    {
        TMForm::ClearRegisteredSteps();
        registry_ = std::make_unique<TMyRegistry>();
        SetMyRegistry(registry_.get());
        registry_->EraseSection("QAT_Menu");
        // Layouts of earlier tests would decide this one's panels.
        DockLayouts::DeleteAll(TMyRegistry::SettingsFolder());
        // The action updater is a single instance. updater_ owns one only when no instance existed
        // yet, so an instance made elsewhere is left alone.
        if (!TActionUpdater::Instance())
            updater_ = std::make_unique<TActionUpdater>();
    }
    // Undoes the global changes in turn: the dpi override that the layout test sets, the
    // registered steps, and the mailslot group table. It also unsets the global registry before
    // registry_ is destroyed with the fixture, so nothing keeps pointing at it.
    void TearDown() override
    {
        SetLogicalDpiOverride(0);
        TMForm::ClearRegisteredSteps();
        TSharedMailslot::RemoveGroupTable("VylaStudio");
        SetMyRegistry(nullptr);
    }

    struct TPageProbe {
        QStringList journal;
    };

    // Registers test pages with small real contents and recording hooks.
    void RegisterPages(const QList<int> &ids, bool throwOnEnterFonts = false)
    {
        // The step runs when a TMForm is created, that is inside ShownForm, so it must be
        // registered before that call. It captures ids and the throwing flag by value, and the
        // fixture by pointer for the journal and the flags.
        TMForm::RegisterStep("FormCreate", "edit fields", [this, ids, throwOnEnterFonts](TMForm &form) {
            // Only these pages get dock panels. Entering any other registered page shows none.
            const std::map<int, QStringList> panels{{RibbonPage::Graphics, {"PreviewLDP", "GraphicListLDP"}},
                                                    {RibbonPage::Fonts, {"FontPreviewLDP", "FontEditLDP", "FontListLDP"}},
                                                    {RibbonPage::Macros, {"MacroLDP", "MacroListLDP"}},
                                                    {RibbonPage::Messages, {"MessageLDP", "MessageListLDP"}},
                                                    {RibbonPage::Device, {"CommandLDP"}}};
            // Each page gets one toolbar captioned "Bar <id>", which the drop-down test later
            // fetches as the page's first bar.
            for (int id : ids) {
                auto *page = new TRibbonPage();
                auto *bar = new TRibbonToolBar(QStringLiteral("Bar %1").arg(id));
                page->AddToolBar(bar);
                TRibbonPageHooks hooks;
                // Panels that the window already made are reused and not added a second time.
                // AddDockPanel is only called for names DockPanel does not find.
                if (panels.count(id)) {
                    hooks.panels = panels.at(id);
                    // The window makes some panels itself (the command panel).
                    for (const QString &p : hooks.panels)
                        if (!form.DockPanel(p))
                            form.AddDockPanel(p, new QLabel(p));
                }
                // Logs "leave <from>-><to>", so the journal shows which page was left and for
                // which target, and that leaving runs before entering.
                hooks.leave = [this, id](int to, bool) { journal << QString("leave %1->%2").arg(id).arg(to); };
                // While failures is above zero, Fonts' enter hook throws and counts down. failures
                // = 1 therefore throws exactly once. With nested set, any entered page asks for
                // Fonts from inside its own hook and keeps the answer in nestedResult.
                hooks.enter = [this, id, throwOnEnterFonts](bool) {
                    journal << QString("enter %1").arg(id);
                    if (throwOnEnterFonts && id == RibbonPage::Fonts && failures-- > 0)
                        throw EVylaError("TTestPage::Enter() - damaged");
                    if (nested)
                        nestedResult = TMForm::Instance()->SetActiveRibbonPage(RibbonPage::Fonts);
                };
                // Device gets no add action and no name field. Ctrl+A on the Device page must then
                // run nothing.
                if (id != RibbonPage::Device) {
                    // hooks.addAction binds this action to the page. The key tests show Ctrl+A
                    // reaching it only while its page is active, logging "add <id>".
                    auto *add = new TKitAction(QStringLiteral("Add %1").arg(id), &form);
                    add->setObjectName(QStringLiteral("Add%1A").arg(id));
                    add->OnExecute = [this, id](QObject *) { journal << QString("add %1").arg(id); };
                    form.AddAction(add);
                    hooks.addAction = add;
                    // The field sits on the page's bar and is remembered by page id, so a test can
                    // check that Ctrl+N focuses exactly this widget.
                    auto *field = new QLineEdit(bar);
                    field->setObjectName(QStringLiteral("Name%1").arg(id));
                    bar->AddControl(field, false);
                    nameFields[id] = field;
                    hooks.nameField = [field] { return field; };
                }
                if (id == RibbonPage::Graphics) {
                    auto *animate = new TKitAction(QStringLiteral("Animate"), &form);
                    animate->setObjectName("AnimateA");
                    animate->OnExecute = [this](QObject *) { journal << "animate"; };
                    form.AddAction(animate);
                    hooks.pageShortcuts.push_back({animate, QKeySequence(Qt::CTRL | Qt::Key_I)});
                }
                // A page the form refuses fails the test here, but the step still returns true so
                // the window goes on starting.
                EXPECT_TRUE(form.AddRibbonPage(id, page, std::move(hooks)));
            }
            return true;
        });
    }

    // Creates the form, which runs the registered steps, and shows it. It waits for activation,
    // then pumps events for up to five seconds until the form reports it has started. If it never
    // starts the loop just ends, and later checks fail.
    std::unique_ptr<TMForm> ShownForm(QSize size = QSize())
    {
        auto form = std::make_unique<TMForm>(QStringList{});
        if (!configFolder.isEmpty())
            form->SetLayoutConfigFolder(configFolder);
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QElapsedTimer t;
        t.start();
        while (!form->IsStarted() && t.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        // After the first show, whose placement gives a window without
        // stored values the default size.
        if (size.isValid()) {
            form->resize(size);
            RunEvents();
        }
        // Clears the journal, so the hooks run while starting up and entering the first page do
        // not count in a test's expected journal.
        journal.clear();
        return form;
    }

    // isHidden is true only for widgets hidden on their own. Panels therefore still count while
    // the dock site itself is hidden. Sorting makes the result independent of the order the panels
    // were made in.
    static QStringList VisiblePanels(TMForm &form)
    {
        QStringList names;
        for (QDockWidget *d : form.DockSite()->findChildren<QDockWidget *>()) {
            if (!d->isHidden())
                names << d->objectName();
        }
        names.sort();
        return names;
    }

    // Runs events after the click, so that actions and page changes the key posts have happened
    // before the caller checks them.
    static void SendKey(QWidget *w, int key, Qt::KeyboardModifiers mods)
    {
        QTest::keyClick(w, Qt::Key(key), mods);
        RunEvents();
    }

    std::unique_ptr<TMyRegistry> registry_;
    std::unique_ptr<TActionUpdater> updater_;
    // The shipped layouts' folder for the next form (empty: the program's).
    QString configFolder;
    // An empty temporary folder. Used as the config folder, it gives no page a shipped layout.
    QTemporaryDir emptyConfig;
    QStringList journal;
    std::map<int, QLineEdit *> nameFields;
    // How many more times Fonts' enter hook may throw. It is only read when RegisterPages was
    // asked to throw.
    int failures = 0;
    bool nested = false;
    // Starts true, so a false after a nested change can only come from the refused inner call.
    bool nestedResult = true;
};

// Pages are registered out of order. They must still take tabs by ascending id, and Graphics, the
// lowest here, becomes the first active page.
TEST_F(RibbonTest, PagesTakeTabsInIdOrderAndTheFirstPageIsGraphics)
{
    RegisterPages({RibbonPage::Device, RibbonPage::Macros, RibbonPage::Graphics, RibbonPage::Fonts});
    auto form = ShownForm();
    TRibbonPager *pager = form->Pager();
    ASSERT_EQ(pager->PageCount(), 4);
    EXPECT_EQ(form->PageIdAt(0), RibbonPage::Graphics);
    EXPECT_EQ(form->PageIdAt(1), RibbonPage::Fonts);
    EXPECT_EQ(form->PageIdAt(2), RibbonPage::Macros);
    EXPECT_EQ(form->PageIdAt(3), RibbonPage::Device);
    EXPECT_EQ(pager->Page(3)->Caption(), "Device");
    EXPECT_EQ(form->GetRibbonPageIndex(), RibbonPage::Graphics);
    EXPECT_EQ(GetActiveRibbonPage(), RibbonPage::Graphics);
    // Only the active page's panels are shown. Fonts' and Macros' panels are not part of the
    // ribbon's first page.
    EXPECT_EQ(VisiblePanels(*form), (QStringList{"GraphicListLDP", "PreviewLDP"}));
    // A refused page stays the caller's (7 is the File view's placeholder,
    // which the File view adds).
    for (int id : {int(RibbonPage::Fonts), int(RibbonPage::File) + 1, -1}) {
        // If AddRibbonPage refused the page but still gave it a parent, the parent would delete
        // it. Releasing the unique_ptr then avoids deleting it twice.
        auto refused = std::make_unique<TRibbonPage>();
        EXPECT_FALSE(form->AddRibbonPage(id, refused.get()));
        if (refused->parent())
            refused.release();
    }
    EXPECT_FALSE(form->findChild<QLabel *>("PageArea"));
    ASSERT_TRUE(TMsgBoxHook::Instance());
    // The message box hook lists the page names in id order too, so DeviceAP sits at
    // RibbonPage::Device's value.
    EXPECT_EQ(TMsgBoxHook::Instance()->PageNames().indexOf("DeviceAP"), 6);
}

// Without Graphics, the lowest registered id becomes active. Messages is both the active page and
// the first tab.
TEST_F(RibbonTest, WithoutGraphicsTheLowestPageComesFirst)
{
    RegisterPages({RibbonPage::Device, RibbonPage::Messages});
    auto form = ShownForm();
    EXPECT_EQ(form->GetRibbonPageIndex(), RibbonPage::Messages);
    EXPECT_EQ(form->Pager()->ActivePageIndex(), 0);
}

TEST_F(RibbonTest, PageChangeSwapsPanelsAndRunsHooksInOrder)
{
    RegisterPages({RibbonPage::Graphics, RibbonPage::Fonts, RibbonPage::Device});
    // An empty config folder means no shipped layout decides which panels show after the change.
    configFolder = emptyConfig.path(); // no page has a layout
    auto form = ShownForm();
    bool siteHidden = false;
    // siteHidden becomes true if the dock site is hidden whenever PreviewLDP's visibility changes.
    // The event filter below sets the same flag on any Hide event of the site.
    QObject::connect(form->DockPanel("PreviewLDP"), &QDockWidget::visibilityChanged, form.get(), [&](bool) {
        siteHidden = siteHidden || form->DockSite()->isHidden();
    });
    // Records a Hide event on the watched object. It returns false so the event still reaches the
    // widget.
    class THideProbe : public QObject {
    public:
        explicit THideProbe(bool &hidden) : hidden_(hidden) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Hide)
                hidden_ = true;
            return false;
        }
        bool &hidden_;
    } probe(siteHidden);
    form->DockSite()->installEventFilter(&probe);
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Fonts));
    EXPECT_EQ(form->GetRibbonPageIndex(), RibbonPage::Fonts);
    EXPECT_EQ(VisiblePanels(*form), (QStringList{"FontEditLDP", "FontListLDP", "FontPreviewLDP"}));
    EXPECT_TRUE(siteHidden) << "the dock site is hidden while the old panels go";
    EXPECT_FALSE(form->DockSite()->isHidden());
    // Graphics (0) is left for Fonts (1) before Fonts is entered, and each hook runs once.
    EXPECT_EQ(journal, (QStringList{"leave 0->1", "enter 1"}));
    EXPECT_FALSE(form->IsPageChangeRunning());

    // A tab click and the keyboard on the tab row go the same way.
    journal.clear();
    // TabRect is given in the pager's coordinates. Subtracting the tab row's position turns it
    // into the row's own coordinates, which mouseClick needs. Tab 2 is Device here.
    QTest::mouseClick(form->Pager()->TabRow(), Qt::LeftButton, {},
                      form->Pager()->TabRect(2).center() - form->Pager()->TabRow()->pos());
    RunEvents();
    EXPECT_EQ(form->GetRibbonPageIndex(), RibbonPage::Device);
    EXPECT_EQ(VisiblePanels(*form), (QStringList{"CommandLDP"}));
    form->Pager()->TabRow()->setFocus();
    SendKey(form->Pager()->TabRow(), Qt::Key_Left, {});
    EXPECT_EQ(form->GetRibbonPageIndex(), RibbonPage::Fonts);
    // Device's id is 6, so the click logs "leave 1->6". The Left key then goes one tab back, from
    // Device to Fonts.
    EXPECT_EQ(journal, (QStringList{"leave 1->6", "enter 6", "leave 6->1", "enter 1"}));
}

// A form that was never shown refuses any change and keeps its first page. The inner braces
// destroy it before the shown form is made.
TEST_F(RibbonTest, RefusedChanges)
{
    RegisterPages({RibbonPage::Graphics, RibbonPage::Fonts});
    {
        // Before the first show.
        auto form = std::make_unique<TMForm>(QStringList{});
        EXPECT_FALSE(form->SetActiveRibbonPage(RibbonPage::Fonts));
        EXPECT_EQ(form->GetRibbonPageIndex(), RibbonPage::Graphics);
    }
    auto form = ShownForm();
    bool javaAllows = false;
    TJavaIdeHooks hooks;
    // The Java hook refuses, so the change is refused before any leave or enter hook runs.
    hooks.CanChangeRibbonPage = [&](int) { return javaAllows; };
    form->SetJavaIdeHooks(hooks);
    EXPECT_FALSE(form->SetActiveRibbonPage(RibbonPage::Fonts));
    EXPECT_TRUE(journal.isEmpty());
    javaAllows = true;

    // While an update is installing every change is refused. The flag is cleared again so the next
    // change can go ahead.
    form->SetUpdateInstalling(true);
    EXPECT_FALSE(form->SetActiveRibbonPage(RibbonPage::Fonts));
    form->SetUpdateInstalling(false);

    // A change asked from inside a hook.
    nested = true;
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Fonts));
    nested = false;
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(form->GetRibbonPageIndex(), RibbonPage::Fonts);
    EXPECT_EQ(form->Pager()->ActivePageIndex(), 1);
}

TEST_F(RibbonTest, AnErrorInAHookShowsOneBoxAndTheChangeCompletes)
{
    RegisterPages({RibbonPage::Graphics, RibbonPage::Fonts}, true);
    auto form = ShownForm();
    // Answers the real message boxes as they open.
    QStringList shown;
    // Polls every 5 ms and rejects each visible message box after recording its HTML. A box's own
    // event loop keeps this timer firing, so the page change can run to its end.
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (TMBWarnForm *box : OpenMsgBoxes()) {
            if (box->isVisible()) {
                shown << box->Html();
                box->reject();
            }
        }
    });
    answer.start();
    // Only Fonts' enter hook throws, and only once. The later change back to Graphics must show no
    // second box.
    failures = 1;
    EXPECT_TRUE(form->SetActiveRibbonPage(RibbonPage::Fonts));
    EXPECT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.value(0).contains("damaged"));
    EXPECT_EQ(form->GetRibbonPageIndex(), RibbonPage::Fonts);
    EXPECT_FALSE(form->IsPageChangeRunning());
    EXPECT_TRUE(form->SetActiveRibbonPage(RibbonPage::Graphics));
    EXPECT_EQ(shown.size(), 1);
}

// Each page keeps its panels' arrangement: the shipped default at first, fitted
// to the screen, then the user's own, also in a new window.
TEST_F(RibbonTest, LayoutsFollowThePageAndSurviveTheWindow)
{
    // A logical dpi of 144 scales sizes by 1.5. Leaving Graphics writes its layout file, and Fonts
    // comes up in its default arrangement with the list panel near 270 wide.
    SetLogicalDpiOverride(144);
    RegisterPages({RibbonPage::Graphics, RibbonPage::Fonts});
    auto form = ShownForm(QSize(1400, 900));
    const QString settings = TMyRegistry::SettingsFolder();
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Fonts));
    RunEvents();
    EXPECT_TRUE(QFileInfo::exists(settings + "Graphics_Docks.xml"));
    EXPECT_EQ(VisiblePanels(*form), (QStringList{"FontEditLDP", "FontListLDP", "FontPreviewLDP"}));
    EXPECT_NEAR(form->DockPanel("FontListLDP")->width(), 270, 2);

    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Graphics));
    RunEvents();
    QDockWidget *items = form->DockPanel("GraphicListLDP");
    EXPECT_GT(form->DockSite()->width(), 1300) << "the dock site fills the window";
    // A width the user set survives a round trip through another page, because leaving Graphics
    // saves it and entering Graphics reads it back.
    DockLayouts::SetDockWidth(form->DockSite(), items, 250);
    RunEvents();
    ASSERT_NEAR(items->width(), 250, 2);
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Fonts));
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Graphics));
    RunEvents();
    EXPECT_NEAR(form->DockPanel("GraphicListLDP")->width(), 250, 2);
    EXPECT_EQ(VisiblePanels(*form), (QStringList{"GraphicListLDP", "PreviewLDP"}));
    // Closing and destroying the window leaves only the saved files for the next window to read.
    EXPECT_TRUE(form->close());
    form.reset();

    // A new window reads the layout at its first show. The test screen is
    // smaller than the window, so the stored placement comes back clamped;
    // at the size the layout was saved at it is read again.
    auto again = ShownForm();
    again->resize(1400, 900);
    RunEvents();
    // Starts true, so only the call can clear it. False shows the user's file was read and not the
    // shipped default.
    bool defaultUsed = true;
    EXPECT_TRUE(again->LoadPageLayout(RibbonPage::Graphics, false, &defaultUsed));
    EXPECT_FALSE(defaultUsed);
    RunEvents();
    EXPECT_NEAR(again->DockPanel("GraphicListLDP")->width(), 250, 2);

    // The reset: layouts gone, the default back and fitted.
    QFile other(settings + "Other.xml");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    again->ResetWindowLayout();
    RunEvents();
    EXPECT_FALSE(QFileInfo::exists(settings + "Graphics_Docks.xml"));
    EXPECT_FALSE(QFileInfo::exists(settings + "Fonts_Docks.xml"));
    EXPECT_TRUE(QFileInfo::exists(settings + "Other.xml"));
    QFile::remove(settings + "Other.xml");
    EXPECT_NEAR(again->DockPanel("GraphicListLDP")->width(), 270, 2);
}

// A layout read into a window of another size keeps the panels' shares of
// it, not their pixel sizes.
TEST_F(RibbonTest, DockSplitsComeBackInProportion)
{
    // Saving at one dock-site width and loading at another scales the panel's width by the ratio
    // of the two. Were the site 1400 wide at saving and 2100 after, 280 * 2100 / 1400 = 420.
    RegisterPages({RibbonPage::Graphics, RibbonPage::Fonts});
    auto form = ShownForm(QSize(1400, 900));
    QDockWidget *items = form->DockPanel("GraphicListLDP");
    DockLayouts::SetDockWidth(form->DockSite(), items, 280);
    RunEvents();
    ASSERT_NEAR(items->width(), 280, 2);
    const int savedSite = form->DockSite()->width();
    // Leaving Graphics saves its layout at the current size. The window is resized while Fonts is
    // active, so entering Graphics again has to read the layout at the new size.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Fonts));
    RunEvents();

    form->resize(2100, 900);
    RunEvents();
    const int site = form->DockSite()->width();
    ASSERT_GT(site, savedSite + 500);
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Graphics));
    RunEvents();
    EXPECT_NEAR(items->width(), 280 * site / savedSite, 4);

    // Back in the smaller window the share is the same again.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Fonts));
    form->resize(1400, 900);
    RunEvents();
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Graphics));
    RunEvents();
    // The wider tolerance allows for rounding in two scalings, up and back down.
    EXPECT_NEAR(items->width(), 280, 6);
}

// A page change that moved nothing leaves the layout file as it is (no
// replace, no flush); a moved panel is written at the next change, and a
// file changed behind the program's back is replaced.
TEST_F(RibbonTest, LayoutFilesAreReplacedOnlyWhenTheArrangementChanged)
{
    RegisterPages({RibbonPage::Graphics, RibbonPage::Fonts});
    auto form = ShownForm(QSize(1400, 900));
    const QString path = TMyRegistry::SettingsFolder() + "Graphics_Docks.xml";
    // Returns the file's inode number, or 0 when stat fails. An unchanged number shows the file
    // was not swapped for a new one.
    const auto inode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const auto contents = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto roundTrip = [&] {
        EXPECT_TRUE(form->SetActiveRibbonPage(RibbonPage::Fonts));
        EXPECT_TRUE(form->SetActiveRibbonPage(RibbonPage::Graphics));
        RunEvents();
    };
    // The first two round trips let the layout be written and settle before the reference inode
    // and bytes are taken.
    roundTrip();
    roundTrip();
    const ino_t first = inode();
    const QByteArray written = contents();
    ASSERT_NE(first, ino_t(0));
    roundTrip();
    EXPECT_EQ(inode(), first);
    EXPECT_EQ(contents(), written);

    // A moved panel must change the file at the very next round trip.
    DockLayouts::SetDockWidth(form->DockSite(), form->DockPanel("GraphicListLDP"), 300);
    RunEvents();
    roundTrip();
    EXPECT_NE(contents(), written);
    EXPECT_NEAR(form->DockPanel("GraphicListLDP")->width(), 300, 2);

    // Someone else's bytes in the file: the next change writes ours again.
    const QByteArray ours = contents();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<DockLayout/>");
    }
    // The arrangement in memory is unchanged, but leaving Graphics still writes, because the
    // file's contents no longer match.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Fonts));
    EXPECT_EQ(contents(), ours);
}

// Files that cannot be used are passed over and the page still changes.
TEST_F(RibbonTest, UnusableLayoutFiles)
{
    // The empty config folder has no DockStyle.xml, so loading the style fails. After copying the
    // program's own style in, it loads and sets a style sheet for the dock titles.
    RegisterPages({RibbonPage::Graphics, RibbonPage::Fonts});
    QTemporaryDir config;
    configFolder = config.path();
    auto form = ShownForm();
    EXPECT_FALSE(form->LoadDockStyle());
    QFile::copy(QCoreApplication::applicationDirPath() + "/Config/DockStyle.xml", config.filePath("DockStyle.xml"));
    EXPECT_TRUE(form->LoadDockStyle());
    EXPECT_TRUE(form->DockSite()->styleSheet().contains("QDockWidget::title"));

    const QString settings = TMyRegistry::SettingsFolder();
    // Too large: refused unread, and without a default there is no layout.
    {
        // A 2 MiB file of spaces, larger than the size the loader reads.
        QFile big(settings + "Fonts_Docks.xml");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(2 * 1024 * 1024, ' '));
    }
    EXPECT_TRUE(form->LoadPageLayout(RibbonPage::Fonts, true));
    EXPECT_FALSE(form->LoadPageLayout(RibbonPage::Fonts, false));
    // Another version, a missing panel, an entity declaration: not loadable.
    const QByteArray state = form->DockSite()->saveState().toBase64();
    const QByteArray bad[] = {
        "<DockLayout version=\"2\"><Panel id=\"FontListLDP\"/><Panel id=\"FontEditLDP\"/>"
        "<Panel id=\"FontPreviewLDP\"/><State>" + state + "</State></DockLayout>",
        "<DockLayout version=\"1\"><Panel id=\"FontListLDP\"/><State>" + state + "</State></DockLayout>",
        "<!DOCTYPE d [<!ENTITY e \"x\">]><DockLayout version=\"1\"><Panel id=\"FontListLDP\"/>"
        "<Panel id=\"FontEditLDP\"/><Panel id=\"FontPreviewLDP\"/><State>" + state + "</State></DockLayout>",
    };
    for (const QByteArray &text : bad) {
        QFile f(settings + "Fonts_Docks.xml");
        // Truncate keeps a shorter text from leaving the tail of the previous one. The file is
        // closed before LoadUser so the bytes are on disk.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        EXPECT_FALSE(DockLayouts::LoadUser(form->DockSite(), f.fileName(), {"FontListLDP", "FontEditLDP"}))
            << text.left(40).toStdString();
    }

    // A broken shipped layout: one box, and the change completes as if the
    // page had none.
    QFile::remove(settings + "Fonts_Docks.xml");
    {
        // An unfinished document with an unknown area. Reading it is what raises the single
        // message box expected below.
        QFile broken(config.filePath("Fonts_Docks.xml"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("<DockLayout version=\"1\"><Arrangement><Panel id=\"FontListLDP\" area=\"sideways\"/>");
    }
    QStringList shown;
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (TMBWarnForm *box : OpenMsgBoxes()) {
            if (box->isVisible()) {
                shown << box->Html();
                box->reject();
            }
        }
    });
    answer.start();
    // A layout that cannot be written (a folder in its place) is passed over.
    QDir(settings).mkdir("Graphics_Docks.xml");
    EXPECT_TRUE(form->SetActiveRibbonPage(RibbonPage::Fonts));
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(VisiblePanels(*form), (QStringList{"FontEditLDP", "FontListLDP", "FontPreviewLDP"}));
    EXPECT_FALSE(form->IsPageChangeRunning());
    EXPECT_TRUE(form->SetActiveRibbonPage(RibbonPage::Graphics));
    QDir(settings).rmdir("Graphics_Docks.xml");

    // Deleting takes only the layouts.
    QFile keep(settings + "Keep.xml");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    // The layout is made read-only for its owner, and DeleteAllPageLayouts must still report
    // success and remove it. Keep.xml must stay.
    QFile layout(settings + "Macros_Docks.xml");
    ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
    layout.close();
    QFile::setPermissions(layout.fileName(), QFileDevice::ReadOwner);
    EXPECT_TRUE(form->DeleteAllPageLayouts());
    EXPECT_FALSE(QFileInfo::exists(layout.fileName()));
    EXPECT_TRUE(QFileInfo::exists(keep.fileName()));
    QFile::remove(keep.fileName());
}

TEST_F(RibbonTest, QueryAnswersFromAWorker)
{
    RegisterPages({RibbonPage::Graphics, RibbonPage::Messages});
    auto form = ShownForm();
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Messages));
    // std::async runs GetActiveRibbonPage on another thread. It must still report the page set on
    // the GUI thread.
    auto answer = std::async(std::launch::async, [] { return GetActiveRibbonPage(); });
    EXPECT_EQ(answer.get(), RibbonPage::Messages);
    EXPECT_EQ(form->HelpTopic(), "Messages");
}

TEST_F(RibbonTest, LinksGoToPages)
{
    RegisterPages({RibbonPage::Graphics, RibbonPage::Macros, RibbonPage::Device});
    auto form = ShownForm();
    struct Case {
        QString name;
        int number;
        int expected;
    };
    // Pages here are Graphics 0, Macros 2 and Device 6. GoRibbon 2 and 6 switch pages. 7, 5 and -1
    // leave the page as it was, and GoSettings with no Settings page changes nothing.
    const std::vector<Case> cases{{"GoRibbon", 7, 0}, {"GoRibbon", 0, 0}, {"GoRibbon", 2, 2},
                                  {"GoRibbon", 5, 2}, {"GoRibbon", -1, 2}, {"GoSettings", 3, 2},
                                  {"GoRibbon", 6, 6}};
    for (const Case &c : cases) {
        journal.clear();
        form->OnMsgBoxLink(c.name, c.number);
        EXPECT_EQ(form->GetRibbonPageIndex(), c.expected) << c.name.toStdString() << ":" << c.number;
    }
    // The active page: nothing runs.
    journal.clear();
    form->OnMsgBoxLink("GoRibbon", 6);
    EXPECT_TRUE(journal.isEmpty());
    // Through the message box hook's link text.
    ASSERT_TRUE(TMsgBoxHook::Instance());
    // The hook parses the "GoRibbon:0" link text into the same name and number that OnMsgBoxLink
    // takes.
    EXPECT_TRUE(TMsgBoxHook::Instance()->HandleLink("GoRibbon:0"));
    EXPECT_EQ(form->GetRibbonPageIndex(), 0);
}

TEST_F(RibbonTest, PageKeysBelongToTheActivePage)
{
    RegisterPages({RibbonPage::Graphics, RibbonPage::Fonts, RibbonPage::Device});
    auto form = ShownForm();
    QWidget *target = form->DockPanel("PreviewLDP")->widget();
    target->setFocus();
    SendKey(target, Qt::Key_A, Qt::ControlModifier);
    SendKey(target, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(journal, (QStringList{"add 0", "animate"}));

    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Fonts));
    journal.clear();
    form->DockPanel("FontPreviewLDP")->widget()->setFocus();
    SendKey(form->DockPanel("FontPreviewLDP")->widget(), Qt::Key_A, Qt::ControlModifier);
    SendKey(form->DockPanel("FontPreviewLDP")->widget(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(journal, (QStringList{"add 1"}));

    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    journal.clear();
    SendKey(form->DockPanel("CommandLDP")->widget(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(journal.isEmpty());

    // Ctrl+N focuses the page's name field after events ran, never a disabled one.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Fonts));
    QLineEdit *name = nameFields[RibbonPage::Fonts];
    QWidget *panel = form->DockPanel("FontPreviewLDP")->widget();
    panel->setFocus();
    // Focus does not move during the key itself but only after events run. A disabled name field
    // never takes it.
    QTest::keyClick(panel, Qt::Key_N, Qt::ControlModifier);
    EXPECT_NE(form->focusWidget(), name);
    RunEvents();
    EXPECT_EQ(form->focusWidget(), name);
    name->setEnabled(false);
    panel->setFocus();
    SendKey(panel, Qt::Key_N, Qt::ControlModifier);
    EXPECT_NE(form->focusWidget(), name);
}

TEST_F(RibbonTest, ActionShortcutsReachAFloatingPanel)
{
    RegisterPages({RibbonPage::Graphics});
    // A second FormCreate step adds a window-wide Ctrl+W action that belongs to no page.
    TMForm::RegisterStep("FormCreate", "TTextFind", [this](TMForm &form) {
        auto *write = new TKitAction("Write", &form);
        write->setObjectName("WriteProjectQAMAction");
        write->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
        write->OnExecute = [this](QObject *) { journal << "write"; };
        form.AddAction(write);
        return true;
    });
    auto form = ShownForm();
    QDockWidget *dock = form->DockPanel("PreviewLDP");
    // The floating panel is a window of its own. Ctrl+W typed there must still reach the main
    // window's action.
    dock->setFloating(true);
    dock->show();
    dock->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dock));
    RunEvents();
    EXPECT_GE(dock->minimumWidth(), 200);
    dock->widget()->setFocus();
    SendKey(dock->widget(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(journal, QStringList{"write"});
}

// The start-up benchmark's peer run: the window starts, answers and closes
// with the ribbon and the dock site made but never shown.
TEST_F(RibbonTest, TheBenchmarkSwitchStartsTheWindowWithoutRibbonAndDockSite)
{
    // The variable is read while the window starts. It is unset right after ShownForm, so the
    // second window starts with the ribbon and dock site shown.
    qputenv("VYLA_BENCH_NO_RIBBON", "1");
    RegisterPages({RibbonPage::Graphics, RibbonPage::Fonts});
    auto form = ShownForm();
    qunsetenv("VYLA_BENCH_NO_RIBBON");
    EXPECT_TRUE(form->IsStarted());
    EXPECT_FALSE(form->Pager()->isVisible());
    EXPECT_FALSE(form->DockSite()->isVisible());
    EXPECT_EQ(form->GetRibbonPageIndex(), RibbonPage::Graphics);
    EXPECT_TRUE(form->close());
    form.reset();
    // Without the switch both are there again.
    auto again = ShownForm();
    EXPECT_TRUE(again->Pager()->isVisible());
    EXPECT_TRUE(again->DockSite()->isVisible());
}

TEST_F(RibbonTest, DebugLockDisablesAndReturns)
{
    RegisterPages({RibbonPage::Graphics, RibbonPage::Device});
    bool debugging = false;
    TMForm::RegisterStep("FormCreate", "TTextFind", [](TMForm &form) {
        for (const char *name : {"LoadProjectA", "OpenProgOptionsA"}) {
            auto *a = new TKitAction(name, &form);
            a->setObjectName(name);
            form.AddAction(a);
        }
        return true;
    });
    auto form = ShownForm();
    TJavaIdeHooks hooks;
    // The hook reads the local flag, so setting debugging and updating the actions switches the
    // lock on and off.
    hooks.IsDebugging = [&] { return debugging; };
    form->SetJavaIdeHooks(hooks);
    debugging = true;
    TActionUpdater::Instance()->UpdateActionsNow();
    EXPECT_FALSE(form->FindAction("LoadProjectA")->isEnabled());
    EXPECT_FALSE(form->FindAction("OpenProgOptionsA")->isEnabled());
    EXPECT_FALSE(form->Pager()->TabEnabled(form->PagerIndexOf(RibbonPage::Device)));
    EXPECT_EQ(form->Pager()->FileShortCutHint(), "");
    // The tabs keep their letters; the Device tab's stays shut.
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QTest::keyPress(focus, Qt::Key_Alt);
    QTest::keyRelease(focus, Qt::Key_Alt, Qt::AltModifier);
    // During the lock only the letters G and D are shown. Pressing d does not move to the disabled
    // Device tab, and Escape hides the letters again.
    EXPECT_EQ(form->Pager()->ShownShortCutHints(), (QStringList{"G", "D"}));
    QTest::keyClick(focus, 'd');
    EXPECT_EQ(form->GetRibbonPageIndex(), RibbonPage::Graphics);
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_FALSE(form->Pager()->ShortCutHintsShown());
    debugging = false;
    TActionUpdater::Instance()->UpdateActionsNow();
    EXPECT_TRUE(form->FindAction("LoadProjectA")->isEnabled());
    EXPECT_TRUE(form->FindAction("OpenProgOptionsA")->isEnabled());
    EXPECT_TRUE(form->Pager()->TabEnabled(form->PagerIndexOf(RibbonPage::Device)));
    EXPECT_EQ(form->Pager()->FileShortCutHint(), "F");
    focus = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QTest::keyPress(focus, Qt::Key_Alt);
    QTest::keyRelease(focus, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyClick(focus, 'd');
    RunEvents();
    EXPECT_EQ(form->GetRibbonPageIndex(), RibbonPage::Device);
}

TEST_F(RibbonTest, DropDownsHoldTheRibbonWhileOpen)
{
    RegisterPages({RibbonPage::Graphics});
    auto form = ShownForm();
    TRibbonToolBar *bar = form->RibbonPage(RibbonPage::Graphics)->ToolBars().front();
    // Each button gets a TFormPopup as its child and drop-down. The three buttons on the page's
    // bar are registered with different kinds.
    auto makeButton = [&](QWidget *parent) {
        auto *b = new TGlowButton(parent);
        auto *popup = new TFormPopup(b);
        b->SetDropDownPopup(popup);
        return std::make_pair(b, popup);
    };
    auto [ribbonButton, ribbonPopup] = makeButton(bar);
    bar->AddControl(ribbonButton, true);
    auto [refreshButton, refreshPopup] = makeButton(bar);
    bar->AddControl(refreshButton, true);
    auto [previewButton, previewPopup] = makeButton(bar);
    bar->AddControl(previewButton, true);
    // A bar of another kind.
    class TOtherBar : public QWidget, public TToolBarHost {
    public:
        bool IsCompact() const override { return false; }
    } other;
    auto [otherButton, otherPopup] = makeButton(&other);
    auto *menuForm = new QLabel("form");
    // Registering with a form makes it the pop-up's content. The other three pass none.
    form->RegisterDropDown(ribbonButton, ribbonPopup, menuForm, TMForm::ddRibbon);
    form->RegisterDropDown(refreshButton, refreshPopup, nullptr, TMForm::ddFontRefresh);
    form->RegisterDropDown(previewButton, previewPopup, nullptr, TMForm::ddPreview);
    form->RegisterDropDown(otherButton, otherPopup, nullptr, TMForm::ddRibbon);
    EXPECT_EQ(ribbonPopup->Content(), menuForm);
    RunEvents();

    // While the pop-up is open the pager is disabled, and closing it enables the pager again.
    ribbonPopup->Popup(ribbonButton);
    EXPECT_FALSE(form->Pager()->isEnabled());
    ribbonPopup->ClosePopup(false);
    EXPECT_TRUE(form->Pager()->isEnabled());

    // A compact bar's pop-up holds nothing; the font refresh holds anyway.
    bar->SetCompact(true);
    // On a compact bar a ribbon pop-up does not hold the ribbon, but the font refresh kind holds
    // it regardless.
    EXPECT_FALSE(form->DropDownHoldsRibbon(ribbonButton, TMForm::ddRibbon));
    EXPECT_TRUE(form->DropDownHoldsRibbon(refreshButton, TMForm::ddFontRefresh));
    refreshPopup->Popup(refreshButton);
    EXPECT_FALSE(form->Pager()->isEnabled());
    refreshPopup->ClosePopup(false);
    EXPECT_TRUE(form->Pager()->isEnabled());
    bar->SetCompact(false);
    EXPECT_FALSE(form->DropDownHoldsRibbon(otherButton, TMForm::ddRibbon));

    // A preview pop-up releases the ribbon once events ran.
    previewPopup->Popup(previewButton);
    EXPECT_FALSE(form->Pager()->isEnabled());
    previewPopup->ClosePopup(false);
    EXPECT_FALSE(form->Pager()->isEnabled());
    RunEvents();
    EXPECT_TRUE(form->Pager()->isEnabled());

    // With controls off, closing leaves them off.
    form->SetControlsEnabled(false);
    ribbonPopup->Popup(ribbonButton);
    ribbonPopup->ClosePopup(false);
    EXPECT_FALSE(form->Pager()->isEnabled());
    form->SetControlsEnabled(true);
}

// --------------------------------------------------------- quick access

TEST_F(RibbonTest, SettingsFrameStoresOnlyWhenIdleAndShowsWithAProject)
{
    RegisterPages({RibbonPage::Graphics, RibbonPage::Settings, RibbonPage::Device});
    auto form = ShownForm();
    auto *frame = new QLabel("settings");
    int stores = 0;
    QList<int> categories;
    QStringList calls;
    // The four callbacks, in order, count stores, log prepare, log layout, and record the category
    // asked for.
    form->SetSettingsFrame(frame, {[&] { ++stores; }, [&] { calls << "prepare"; }, [&] { calls << "layout"; },
                                   [&](int c) { categories << c; }});
    // Without an open project, entering Settings only prepares. It shows neither the frame nor the
    // dock site.
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Settings));
    // Without a project the frame stays hidden, and so do the panels.
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(form->DockSite()->isVisible());
    EXPECT_EQ(calls, QStringList{"prepare"});

    // Left while the project is busy: nothing stored.
    form->BeginBusy();
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Graphics));
    form->EndBusy();
    EXPECT_EQ(stores, 0);
    EXPECT_TRUE(form->DockSite()->isVisible());

    // With a project: shown, prepared twice and laid out; left idle: one store.
    form->Project()->is_open = true;
    calls.clear();
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Settings));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(calls, (QStringList{"prepare", "prepare", "layout"}));
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Device));
    EXPECT_EQ(stores, 1);
    EXPECT_FALSE(frame->isVisible());

    // "GoSettings": out of range does nothing; 3 from Device shows category 3.
    form->OnMsgBoxLink("GoSettings", 9);
    EXPECT_EQ(form->GetRibbonPageIndex(), RibbonPage::Device);
    form->OnMsgBoxLink("GoSettings", 3);
    EXPECT_EQ(form->GetRibbonPageIndex(), RibbonPage::Settings);
    EXPECT_EQ(categories, QList<int>{3});
    form->Project()->is_open = false;
}

// A batch over tagged items cannot ask for the key state: the window's
// application filter marks Escape for it.
TEST_F(RibbonTest, EscapeIsMarkedForBatches)
{
    RegisterPages({RibbonPage::Graphics});
    auto form = ShownForm();
    // The mark is global state. It is cleared first so a mark left earlier cannot pass the check,
    // and cleared after for the tests that follow.
    ClearEscapeMark();
    SendKey(form.get(), Qt::Key_A, Qt::NoModifier);
    EXPECT_FALSE(EscapeMarked());
    SendKey(form.get(), Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(EscapeMarked());
    ClearEscapeMark();
}

TEST_F(RibbonTest, HelpOpensThePageTopicOnceAServiceExists)
{
    RegisterPages({RibbonPage::Graphics, RibbonPage::Messages});
    auto form = ShownForm();
    QAbstractButton *help = form->Pager()->findChild<QAbstractButton *>("HelpButton");
    ASSERT_TRUE(help);
    // Without a help service Ctrl+F1 passes and the button does nothing.
    EXPECT_FALSE(form->AdvToolBarPagerHelpClick());
    EXPECT_FALSE(form->HotKeys().HandleHotKey(Qt::Key_F1, Qt::ControlModifier, false));
    help->click();

    QStringList topics;
    // Each call records its topic. Clicking on Graphics and pressing Ctrl+F1 on Messages must give
    // exactly those two topics, in that order.
    form->SetHelpService([&](int kind, const QString &topic, bool, const QString &) {
        // The ribbon's topics are of the ribbon kind.
        EXPECT_EQ(kind, 1);
        topics << topic;
    });
    help->click();
    ASSERT_TRUE(form->SetActiveRibbonPage(RibbonPage::Messages));
    SendKey(form.get(), Qt::Key_F1, Qt::ControlModifier);
    EXPECT_EQ(topics, (QStringList{"Graphics", "Messages"}));

    // Unbound again: the key passes once more.
    form->SetHelpService(nullptr);
    EXPECT_FALSE(form->HotKeys().HandleHotKey(Qt::Key_F1, Qt::ControlModifier, false));
    help->click();
    EXPECT_EQ(topics.size(), 2);
}

TEST_F(RibbonTest, PlacementWithoutStoredValuesCentresTheDefaultSize)
{
    // With no stored place, the window must lie inside the work area. It is centred within 2
    // pixels across, and within 40 down to allow for the frame above it.
    registry_->EraseSection("ProgramSizeAndPosition");
    {
        auto form = ShownForm();
        // Whole on the work area and in its middle (the frame the window
        // manager will add is allowed for above and around it).
        const QRect work = GetWorkAreaAt(QPoint(0, 0));
        const QRect g = form->geometry();
        EXPECT_TRUE(work.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
        EXPECT_LE(std::abs(g.center().x() - work.center().x()), 2);
        EXPECT_LE(std::abs(g.center().y() - work.center().y()), 40);
        // The default width, or the area's less the frame's borders.
        const int wanted = ScaleToFormDpi(form.get(), 1070);
        // The width is at most the scaled default width or the area's width, whichever is smaller,
        // and at least that less two scaled borders. With a wanted width of 1070 and borders of 8
        // on a 1000-wide area, it must lie between 984 and 1000.
        EXPECT_LE(g.width(), std::min(wanted, work.width()));
        EXPECT_GE(g.width(), std::min(wanted, work.width() - 2 * ScaleToFormDpi(form.get(), 8)));
    }
    // Stored values win over the default place.
    registry_->ReplaceSection("ProgramSizeAndPosition", {{"Left", "40"}, {"Top", "50"}, {"Width", "700"},
                                                         {"Height", "520"}, {"State", "0"}});
    {
        auto form = ShownForm();
        EXPECT_EQ(form->geometry(), QRect(40, 50, 700, 520));
    }
    // Erased again so later tests start with no stored place.
    registry_->EraseSection("ProgramSizeAndPosition");
}

class QuickAccessTest : public RibbonTest {
protected:
    // Registers the actions of the quick-access table (all or some).
    void RegisterActions(QStringList skip = {})
    {
        // Adds one action per quick-access slot, titled with the slot's hint, except the names in
        // skip. A slot whose action is missing then drops out of the menu.
        TMForm::RegisterStep("FormCreate", "TTextFind", [skip](TMForm &form) {
            for (const TQuickAccessSlot &slot : QuickAccessSlots()) {
                if (skip.contains(slot.actionName))
                    continue;
                auto *a = new TKitAction(slot.hint, &form);
                a->setObjectName(slot.actionName);
                form.AddAction(a);
            }
            return true;
        });
    }
    // Only buttons that are not hidden are kept, and null pointers are skipped. Sorting by x gives
    // their order on screen, not the order in the list.
    static QStringList ToolBarOrder(TMForm &form)
    {
        std::vector<TGlowButton *> shown;
        for (const auto &b : form.Pager()->QuickAccessToolBar()->Buttons()) {
            if (b && !b->isHidden())
                shown.push_back(b);
        }
        std::sort(shown.begin(), shown.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
        QStringList names;
        for (auto *b : shown)
            names << b->objectName();
        return names;
    }
};

TEST_F(QuickAccessTest, FirstStartShowsFiveButtonsAndDestructionStoresPositions)
{
    RegisterActions();
    {
        auto form = ShownForm();
        TQAT_MenuForm *menu = form->CreateQuickAccessMenu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->ItemCaptions(),
                  (QStringList{"&Save Project", "Save Project &As", "&Open Project", "&Program Options",
                               "&Write Project", "&Read Project", "&Get Vyla Panel Properties", "&Test Vyla Panel",
                               "R&un Vyla Simulator"}));
        // The five checked items, Save, Open, Options, Write and Run, are exactly the five buttons
        // on the toolbar.
        const std::vector<bool> checks{true, false, true, true, true, false, false, false, true};
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(menu->IsItemChecked(i), checks[size_t(i)]) << i;
        EXPECT_EQ(ToolBarOrder(*form), (QStringList{"SaveProjectAGB", "LoadProjectAGB", "ProgOptionsAGB",
                                                    "WriteProjectAGB", "RunSimulatorAGB"}));
        // Show the toolbar below and back.
        EXPECT_EQ(menu->ShowToolbarCaption(), "Show &Toolbar Below");
        menu->ToggleToolBarPlace();
        EXPECT_TRUE(form->Pager()->QuickAccessToolBar()->IsBelow());
        EXPECT_EQ(menu->ShowToolbarCaption(), "Show &Toolbar on Top");
        // Drops stay above the first separator.
        EXPECT_TRUE(menu->AllowDragTo(3));
        EXPECT_FALSE(menu->AllowDragTo(0));
        EXPECT_FALSE(menu->AllowDragTo(10));
        EXPECT_FALSE(menu->AllowDragTo(11));
        // Run Simulator moves from the last item to the first. ApplyToToolBar then puts it first
        // on the toolbar too.
        menu->List()->MoveItem(9, 1); // Run Simulator dragged to the top
        menu->ApplyToToolBar();
        EXPECT_EQ(ToolBarOrder(*form).value(0), "RunSimulatorAGB");
    }
    // Destroying the window stores each item's 1-based position, negative for a hidden one: Run at
    // 1, Save at 2, unchecked Save As at -3. ShowBelow stores the toolbar's place.
    EXPECT_EQ(registry_->ReadInteger("R&un Vyla Simulator", 0, "QAT_Menu"), 1);
    EXPECT_EQ(registry_->ReadInteger("&Save Project", 0, "QAT_Menu"), 2);
    EXPECT_EQ(registry_->ReadInteger("Save Project &As", 0, "QAT_Menu"), -3);
    EXPECT_EQ(registry_->ReadInteger("ShowBelow", 0, "QAT_Menu"), 1);

    // A new window takes the stored arrangement.
    auto form = ShownForm();
    TQAT_MenuForm *menu = form->CreateQuickAccessMenu();
    EXPECT_EQ(menu->ItemCaptions().value(0), "R&un Vyla Simulator");
    EXPECT_TRUE(form->Pager()->QuickAccessToolBar()->IsBelow());
    EXPECT_EQ(ToolBarOrder(*form).value(0), "RunSimulatorAGB");
}

TEST_F(QuickAccessTest, StoredHiddenItemAndMissingActions)
{
    // Open is stored hidden at 3 and Test shown at 4. Test's action is skipped along with Get's,
    // leaving 7 items, with Open unchecked in its third place.
    registry_->WriteInteger("&Open Project", -3, "QAT_Menu");
    registry_->WriteInteger("&Test Vyla Panel", 4, "QAT_Menu");
    RegisterActions({"Test_Vyla_A", "Get_Vyla_InfoA"});
    {
        auto form = ShownForm();
        TQAT_MenuForm *menu = form->CreateQuickAccessMenu();
        EXPECT_EQ(menu->CheckItemCount(), 7);
        EXPECT_EQ(menu->ItemCaptions().value(2), "&Open Project");
        EXPECT_FALSE(menu->IsItemChecked(2));
        // Test is stored as shown but has no action, so it gets no button. Only the four checked
        // items that have actions appear.
        EXPECT_EQ(ToolBarOrder(*form),
                  (QStringList{"SaveProjectAGB", "ProgOptionsAGB", "WriteProjectAGB", "RunSimulatorAGB"}));
        // Unchecking everything leaves the customize button alone.
        for (int i = 0; i < menu->CheckItemCount(); ++i)
            menu->SetItemChecked(i, false);
        RunEvents();
        EXPECT_TRUE(ToolBarOrder(*form).isEmpty());
        EXPECT_FALSE(form->Pager()->QuickAccessToolBar()->CustomizeButton()->isHidden());
    }
    // Values for items without actions and for hidden items are kept as stored, not overwritten at
    // destruction.
    EXPECT_EQ(registry_->ReadInteger("&Test Vyla Panel", 0, "QAT_Menu"), 4);
    EXPECT_EQ(registry_->ReadInteger("&Open Project", 0, "QAT_Menu"), -3);
}

TEST_F(QuickAccessTest, CheckItemsHintAtClickAndDrag)
{
    RegisterActions();
    auto form = ShownForm();
    TQAT_MenuForm *menu = form->CreateQuickAccessMenu();
    QTest::mouseClick(form->Pager()->QuickAccessToolBar()->CustomizeButton(), Qt::LeftButton);
    RunEvents();
    ASSERT_TRUE(menu->Popup()->IsOpen());
    TPolyList *list = menu->List();
    // Hides any tip already shown and waits up to five seconds for it to go, so an earlier tip is
    // not read as this item's. It then sends a tooltip event at the item's centre and returns the
    // visible text, or empty.
    const auto hintAt = [&](int index) {
        QToolTip::hideText();
        QElapsedTimer hidden;
        hidden.start();
        while (QToolTip::isVisible() && hidden.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QPoint at = list->ItemRect(index).center();
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // Every check item, and only they, carry the two lines.
    int checks = 0;
    // Only items of the check class must carry the two-line hint. Every other item shows none, and
    // the check items counted must match CheckItemCount.
    for (int i = 0; i < list->Count(); ++i) {
        SCOPED_TRACE(list->Item(i)->Caption.toStdString());
        const bool check = list->Item(i)->ItemClass() == TPolyItemClass::Check;
        checks += check ? 1 : 0;
        EXPECT_EQ(hintAt(i), check ? QStringLiteral("\u2022  Check / uncheck to display toolbar item\n"
                                                    "\u2022  Drag to change order of appearance")
                                   : QString());
    }
    EXPECT_EQ(checks, menu->CheckItemCount());
    QToolTip::hideText();
    menu->Popup()->ClosePopup(false);
    RunEvents();
}

TEST_F(QuickAccessTest, OpeningTheMenuHoldsTheRibbon)
{
    RegisterActions();
    auto form = ShownForm();
    std::vector<int> widthCodes;
    // Records each code sent on the ribbon hint width message. Opening and closing the menu must
    // send exactly -3 and then -1.
    MainFormMessages::SetHandler(TMainFormMessage::RibbonHintWidth, [&](int code) { widthCodes.push_back(code); });
    TQAT_MenuForm *menu = form->CreateQuickAccessMenu();
    TGlowButton *customize = form->Pager()->QuickAccessToolBar()->CustomizeButton();
    QTest::mouseClick(customize, Qt::LeftButton);
    RunEvents();
    ASSERT_TRUE(menu->Popup()->IsOpen());
    EXPECT_FALSE(form->Pager()->isEnabled());
    // While the menu is open, the customize button stays checked and the pager is disabled.
    // Closing the menu reverses both.
    EXPECT_TRUE(customize->isChecked());
    menu->Popup()->ClosePopup(false);
    RunEvents();
    EXPECT_TRUE(form->Pager()->isEnabled());
    EXPECT_FALSE(customize->isChecked());
    EXPECT_EQ(widthCodes, (std::vector<int>{-3, -1}));
    // With controls off, closing leaves them off.
    form->SetControlsEnabled(false);
    // With the controls off, a drop-down closing must not enable the pager. Only
    // SetControlsEnabled(true) does.
    form->DropDownOpened(true);
    form->DropDownClosed();
    EXPECT_FALSE(form->Pager()->isEnabled());
    form->SetControlsEnabled(true);
    EXPECT_TRUE(form->Pager()->isEnabled());
    // The handler captures widthCodes by reference, so it is removed before that vector goes out
    // of scope.
    MainFormMessages::SetHandler(TMainFormMessage::RibbonHintWidth, nullptr);
}

} // namespace
