// The real main window driven by the keyboard alone, as a user without a
// mouse works: Alt and a tab's letter open a page, Tab and Shift+Tab walk
// from the ribbon through every panel of the page and back, F6 and Ctrl+Tab
// jump from panel to panel, the File view's underlined letters do what they
// say, and a dialog or a box opened from the keyboard takes the keys. Keys
// go to the control that has the focus, as the platform sends them.
#include "document/Project.h"
#include "fonts/convert_dialog/FontForm.h"
#include "fonts/convert_dialog/FontFormConvertDialog.h"
#include "foundation/MyRegistry.h"
#include "mainwindow/MainFilePage.h"
#include "mainwindow/MainHelp.h"
#include "mainwindow/commands_page/CommandEditorSteps.h"
#include "mainwindow/dialogs/DialogSteps.h"
#include "mainwindow/dialogs/MyOptions.h"
#include "mainwindow/filepage/FileFrame.h"
#include "mainwindow/filepage/ProjectFileDialog.h"
#include "mainwindow/fonts_page/FontPageActions.h"
#include "mainwindow/graphics_page/GraphicsPage.h"
#include "mainwindow/items_page/MsgPageActions.h"
#include "mainwindow/java_page/JavaPageSteps.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "mainwindow/settings_page/SettingsPageSteps.h"
#include "project/EEProm.h"
#include "tests/mainwindow/EveryPageSteps.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/ui/UiTestHelpers.h"
#include "ui/MBWarnForm.h"
#include "ui/MsgBox.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/Ribbon.h"
#include "ui/kit/SpinEdit.h"
#include "ui/memo/SyntaxMemo.h"

#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using vylatest::WaitUntil;

QString Describe(const QWidget *w)
{
    if (!w)
        return QStringLiteral("(nothing)");
    QStringList parts;
    for (const QWidget *p = w; p && parts.size() < 4; p = p->parentWidget())
        parts << QStringLiteral("%1(%2)").arg(QString::fromLatin1(p->metaObject()->className()), p->objectName());
    return parts.join(QStringLiteral(" < "));
}

// A control a user can reach with Tab.
bool TakesTab(const QWidget *w)
{
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

bool HoldsTabStop(const QWidget *container)
{
    for (const QWidget *w : container->findChildren<QWidget *>())
        if (TakesTab(w))
            return true;
    return false;
}


class KeyboardWalkTest : public vylatest::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        convertDialog_ = std::make_unique<TFontFormConvertDialog>([this]() -> TFontItems * {
            TFontPageActions *fonts = form ? FontPageActionsOf(*form) : nullptr;
            return fonts ? fonts->Items() : nullptr;
        });
        TFontPageActions::RegisterConvertDialog([this](TMForm &) { return convertDialog_.get(); });
    }
    void TearDown() override
    {
        SetProjectFileDialog(nullptr);
        user.reset();
        SetFontForm(nullptr);
        fontForm_.reset();
        MainWindowFixture::TearDown();
        TFontPageActions::RegisterConvertDialog(nullptr);
        convertDialog_.reset();
    }

    // The program's pages, its quick-access toolbar and its font dialog;
    // withProject: the Java sample, whose lists all hold items.
    void Start(bool withProject, const std::function<void()> &moreSteps = {})
    {
        StartWindow(
            [moreSteps] {
                vylatest::RegisterEveryPageSteps();
                if (moreSteps)
                    moreSteps();
            },
            {}, true);
        if (HasFatalFailure())
            return;
        // Wide enough for every ribbon group to stand unfolded, whatever
        // size an earlier run left stored.
        form->resize(1400, 900);
        fontForm_ = std::make_unique<TFontForm>(form.get());
        SetFontForm(fontForm_.get());
        user = std::make_unique<vylatest::AnsweringUserInteraction>();
        user->defaultAnswer = IDNO;
        UseProgramFolders();
        ActivateMainWindow();
        if (withProject) {
            ASSERT_TRUE(form->LoadProject(vylatest::CopyOfSample("Sample-TouchBox.vylp-flash")))
                << user->texts.join('|').toStdString();
            ASSERT_TRUE(WaitUntil([&] { return form->Project()->is_open; }));
        }
        HideFilePage(*form, false);
        ActivateMainWindow();
    }
    void ActivateMainWindow()
    {
        form->activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == form.get(); }));
    }

    static QWidget *Focused() { return QApplication::focusWidget(); }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(Focused() ? Focused() : static_cast<QWidget *>(form.get()), key, modifiers);
    }
    // Shift+Tab as the platform sends it.
    void PressBack(Qt::KeyboardModifiers more = Qt::NoModifier) { Press(Qt::Key_Backtab, Qt::ShiftModifier | more); }
    // Alt alone, then a letter: the ribbon's shortcut hints.
    void HintKeys(char letter)
    {
        QWidget *target = Focused() ? Focused() : form.get();
        QTest::keyPress(target, Qt::Key_Alt);
        QTest::keyRelease(target, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyClick(Focused() ? Focused() : static_cast<QWidget *>(form.get()), QChar(letter).toLower().toLatin1());
    }
    char PageLetter(int page) const { return RibbonPageInfo(page).shortCutHint[0]; }

    // Where w lies: "ribbon", a dock panel's name, "settings", the File
    // view's "FileAPB" or "FilePanel"; "" elsewhere.
    QString RegionName(const QWidget *w) const
    {
        for (const QWidget *p = w; p; p = p->parentWidget()) {
            if (p == form->Pager())
                return QStringLiteral("ribbon");
            if (qobject_cast<const QDockWidget *>(p))
                return p->objectName();
            if (p == form->SettingsFrame())
                return QStringLiteral("settings");
            if (p->objectName() == QLatin1String("FileAPB") || p->objectName() == QLatin1String("FilePanel"))
                return p->objectName();
        }
        return QString();
    }
    // The panels a user sees below the ribbon that hold a control taking
    // Tab, from left to right.
    QStringList ShownPanels() const
    {
        if (form->GetRibbonPageIndex() == RibbonPage::Settings)
            return {QStringLiteral("settings")};
        auto *site = form->GetRibbonPageIndex() == RibbonPage::Java ? qobject_cast<QMainWindow *>(form->JavaSite())
                                                                     : form->DockSite();
        std::vector<std::pair<int, QString>> shown;
        for (QDockWidget *dock : site->findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly))
            if (dock->isVisible() && !dock->isFloating() && !dock->visibleRegion().isEmpty() && HoldsTabStop(dock))
                shown.emplace_back(dock->mapTo(form.get(), QPoint(0, 0)).x() * 10000 +
                                       dock->mapTo(form.get(), QPoint(0, 0)).y(),
                                   dock->objectName());
        std::stable_sort(shown.begin(), shown.end());
        QStringList names;
        for (const auto &[place, name] : shown)
            names << name;
        return names;
    }

    struct TWalk {
        std::vector<QWidget *> stops;
        // Steps where the control kept Tab for itself and Ctrl+Tab went on.
        std::set<size_t> jumps;
        bool closed = false;
        QString fault;
    };
    // Tab from the focused control until the walk comes round to where the
    // first Tab led; an editor that keeps Tab is left with Ctrl+Tab.
    TWalk WalkWithTab(int limit = 400)
    {
        TWalk walk;
        walk.stops.push_back(Focused());
        for (int i = 0; i < limit && walk.fault.isEmpty(); ++i) {
            QWidget *before = Focused();
            Press(Qt::Key_Tab);
            if (Focused() == before && before) {
                walk.jumps.insert(walk.stops.size() - 1);
                Press(Qt::Key_Tab, Qt::ControlModifier);
            }
            QWidget *now = Focused();
            if (!now || !now->isVisible() || now->window() != form.get()) {
                walk.fault = QStringLiteral("after %1: %2").arg(Describe(before), Describe(now));
                break;
            }
            if (walk.stops.size() > 2 && now == walk.stops[1]) {
                walk.closed = true;
                break;
            }
            walk.stops.push_back(now);
        }
        return walk;
    }

    std::unique_ptr<vylatest::AnsweringUserInteraction> user;
    std::unique_ptr<TFontFormConvertDialog> convertDialog_;
    std::unique_ptr<TFontForm> fontForm_;
};

// Alt and the tab's letter, then Tab alone: every page's ribbon and every
// panel it shows are reached and the walk comes round; Shift+Tab goes back
// the same way, control by control.
TEST_F(KeyboardWalkTest, TabWalksFromTheRibbonThroughEveryPanelOfEachPageAndBack)
{
    Start(true);
    for (int page : {RibbonPage::Graphics, RibbonPage::Fonts, RibbonPage::Macros, RibbonPage::Messages,
                     RibbonPage::Java, RibbonPage::Settings, RibbonPage::Device}) {
        SCOPED_TRACE(RibbonPageInfo(page).caption);
        ActivateMainWindow();
        HintKeys(PageLetter(page));
        ASSERT_EQ(form->GetRibbonPageIndex(), page);
        QCoreApplication::processEvents();
        const QStringList panels = ShownPanels();
        ASSERT_FALSE(panels.isEmpty());

        const TWalk walk = WalkWithTab();
        ASSERT_TRUE(walk.fault.isEmpty()) << walk.fault.toStdString();
        EXPECT_TRUE(walk.closed) << "the walk ends at " << Describe(walk.stops.back()).toStdString();
        QStringList reached;
        for (QWidget *w : walk.stops)
            if (!reached.contains(RegionName(w)))
                reached << RegionName(w);
        EXPECT_TRUE(reached.contains("ribbon")) << reached.join(',').toStdString();
        for (const QString &panel : panels)
            EXPECT_TRUE(reached.contains(panel)) << panel.toStdString() << " not in " << reached.join(',').toStdString();
        EXPECT_NE(std::find(walk.stops.begin(), walk.stops.end(), form->Pager()->TabRow()), walk.stops.end());

        // Back: Shift+Tab from each control returns to the one Tab came from
        // (an editor keeps Shift+Tab for itself, as it keeps Tab).
        int checked = 0;
        for (size_t i = 1; i + 1 < walk.stops.size(); ++i) {
            if (walk.jumps.count(i))
                continue;
            QWidget *from = walk.stops[i + 1];
            from->setFocus(Qt::TabFocusReason);
            PressBack();
            if (Focused() == from)
                continue;
            EXPECT_EQ(Focused(), walk.stops[i]) << Describe(from).toStdString() << " went to "
                                                << Describe(Focused()).toStdString();
            ++checked;
        }
        EXPECT_GT(checked, int(walk.stops.size()) / 2);
    }
}

// F6 jumps from the ribbon to each panel from left to right and round to
// the ribbon, Shift+F6 the other way; a panel is entered where the user
// left it. Ctrl+Tab walks on from an editor that keeps Tab, Ctrl+Shift+Tab
// back into it.
TEST_F(KeyboardWalkTest, F6JumpsFromPanelToPanelAndCtrlTabLeavesAnEditor)
{
    Start(true);
    for (int page : {RibbonPage::Graphics, RibbonPage::Fonts, RibbonPage::Macros, RibbonPage::Device}) {
        ActivateMainWindow();
        HintKeys(PageLetter(page));
        ASSERT_EQ(form->GetRibbonPageIndex(), page);
        QCoreApplication::processEvents();
        QStringList forward = ShownPanels();
        QStringList backward = forward;
        std::reverse(backward.begin(), backward.end());
        forward << QStringLiteral("ribbon");
        backward << QStringLiteral("ribbon");
        for (const bool shift : {false, true}) {
            SCOPED_TRACE(testing::Message() << RibbonPageInfo(page).caption << (shift ? " Shift+F6" : " F6"));
            form->Pager()->TabRow()->setFocus(Qt::OtherFocusReason);
            QStringList seen;
            for (qsizetype i = 0; i < forward.size(); ++i) {
                Press(Qt::Key_F6, shift ? Qt::ShiftModifier : Qt::NoModifier);
                seen << RegionName(Focused());
            }
            EXPECT_EQ(seen.join(',').toStdString(), (shift ? backward : forward).join(',').toStdString());
        }
    }

    // The Macros page: the index field of the item list is where the user
    // was; round the panels and back there.
    HintKeys(PageLetter(RibbonPage::Macros));
    auto *index = form->findChild<QWidget *>(QStringLiteral("MacroListIndexASE"));
    ASSERT_NE(index, nullptr);
    // A macro, so that the list's index field takes the keys.
    ASSERT_TRUE(WaitUntil([&] { return Enabled("AddMacroA"); }));
    Action("AddMacroA")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return index->isEnabled(); })) << int(form->EEProm()->macros.size());
    QWidget *indexEdit = index->focusProxy() ? index->focusProxy() : index;
    indexEdit->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(Focused(), indexEdit);
    const qsizetype regions = ShownPanels().size() + 1;
    for (qsizetype i = 0; i < regions; ++i)
        Press(Qt::Key_F6);
    EXPECT_EQ(Focused(), indexEdit) << Describe(Focused()).toStdString();

    // The macro editor types a Tab; Ctrl+Tab goes on to the next control,
    // Ctrl+Shift+Tab comes back.
    QWidget *editor = form->findChild<QWidget *>(QStringLiteral("MacroFrame"))->findChild<QWidget *>("EntryAM");
    ASSERT_NE(editor, nullptr);
    editor->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Tab);
    ASSERT_EQ(Focused(), editor);
    Press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_NE(Focused(), editor);
    EXPECT_TRUE(Focused() && Focused()->isVisible()) << Describe(Focused()).toStdString();
    PressBack(Qt::ControlModifier);
    EXPECT_EQ(Focused(), editor) << Describe(Focused()).toStdString();
}

// Ctrl+A is the page's Add also while the page's editor has the keys: the
// editors bind no Select All to it. On the Device page it adds nothing and
// selects nothing.
TEST_F(KeyboardWalkTest, CtrlAInAPagesEditorAddsAnItem)
{
    Start(true);
    struct Case {
        int page;
        const char *frame;
        const char *add;
        std::function<size_t()> count;
        size_t added;
    } cases[] = {
        {RibbonPage::Macros, "MacroFrame", "AddMacroA", [&] { return form->EEProm()->macros.size(); }, 1},
        {RibbonPage::Messages, "MessageFrame", "AddMessageA", [&] { return form->EEProm()->messages.size(); }, 1},
        {RibbonPage::Device, "CommandFrame", nullptr,
         [&] { return form->EEProm()->macros.size() + form->EEProm()->messages.size(); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(RibbonPageInfo(c.page).caption);
        ActivateMainWindow();
        HintKeys(PageLetter(c.page));
        ASSERT_EQ(form->GetRibbonPageIndex(), c.page);
        if (c.add) {
            ASSERT_TRUE(WaitUntil([&] { return Enabled(c.add); }));
        }
        QWidget *frame = form->findChild<QWidget *>(QString::fromLatin1(c.frame));
        ASSERT_NE(frame, nullptr);
        auto *editor = frame->findChild<TSyntaxMemo *>(QStringLiteral("EntryAM"));
        ASSERT_NE(editor, nullptr);
        editor->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(Focused(), editor);
        if (editor->TextLength() == 0)
            QTest::keyClicks(editor, QStringLiteral("abc"));
        const size_t before = c.count();
        Press(Qt::Key_A, Qt::ControlModifier);
        QCoreApplication::processEvents();
        EXPECT_EQ(c.count(), before + c.added);
        EXPECT_FALSE(editor->hasSelectedText());
    }
}

// The walk ends on a real control: letters typed after the Tabs go into the
// field the walk reached.
TEST_F(KeyboardWalkTest, LettersTypedAfterTheWalkLandInTheFieldItReached)
{
    Start(true);
    HintKeys(PageLetter(RibbonPage::Macros));
    auto *field = form->findChild<TAdvOfficeEdit *>(QStringLiteral("MacroNameAOE"));
    ASSERT_NE(field, nullptr);
    // A new macro: its name is the field to type.
    ASSERT_TRUE(WaitUntil([&] { return Enabled("AddMacroA"); }));
    Action("AddMacroA")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return Enabled("MacroNameA") && field->isEnabled(); }));
    auto *name = qobject_cast<QLineEdit *>(field->focusProxy());
    ASSERT_NE(name, nullptr);
    for (int i = 0; i < 60 && Focused() != name; ++i) {
        QWidget *before = Focused();
        Press(Qt::Key_Tab);
        if (Focused() == before)
            Press(Qt::Key_Tab, Qt::ControlModifier);
    }
    ASSERT_EQ(Focused(), name) << Describe(Focused()).toStdString();
    name->selectAll();
    QTest::keyClicks(Focused(), QStringLiteral("Keys"));
    EXPECT_EQ(field->Text(), QStringLiteral("Keys"));
}

// The list the walk reaches shows that it has the keys, on the screen as
// the window last painted it: a list with a chosen item marks the item, an
// empty one marks itself.
TEST_F(KeyboardWalkTest, TheListTheWalkReachesShowsTheFocus)
{
    Start(true);
    struct Case {
        int page;
        const char *list;
        bool withItem;
    } cases[] = {{RibbonPage::Macros, "MacroListAPM", true}, {RibbonPage::Fonts, "FontListAPM", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        ActivateMainWindow();
        HintKeys(PageLetter(c.page));
        auto *list = form->findChild<TPolyList *>(QString::fromLatin1(c.list));
        ASSERT_NE(list, nullptr);
        if (c.withItem) {
            ASSERT_TRUE(WaitUntil([&] { return Enabled("AddMacroA"); }));
            Action("AddMacroA")->trigger();
            ASSERT_TRUE(WaitUntil([&] { return list->SelectedItem() != nullptr; }));
        } else {
            ASSERT_EQ(list->SelectedItem(), nullptr);
        }
        // The focus mark's dotted blue, as the screen shows the list.
        const auto marked = [&] {
            QCoreApplication::processEvents();
            const QRect area(list->viewport()->mapTo(form.get(), QPoint(0, 0)), list->viewport()->size());
            const QImage shown = form->screen()->grabWindow(form->winId()).toImage().copy(
                QRect(area.topLeft() * form->devicePixelRatio(), area.size() * form->devicePixelRatio()));
            int n = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    n += shown.pixelColor(x, y) == QColor(0x3B, 0x6E, 0xBF) ? 1 : 0;
            return n;
        };
        for (int i = 0; i < 6 && RegionName(Focused()) != QLatin1String("ribbon"); ++i)
            Press(Qt::Key_F6);
        ASSERT_FALSE(list->hasFocus());
        EXPECT_EQ(marked(), 0);
        for (int i = 0; i < 60 && Focused() != list; ++i)
            Press(Qt::Key_Tab);
        ASSERT_EQ(Focused(), list) << Describe(Focused()).toStdString();
        EXPECT_GT(marked(), 20);
        Press(Qt::Key_Tab);
        EXPECT_EQ(marked(), 0);
    }
}

// The File view's letters: Alt and the underlined letter does what the entry
// says, even where the quick-access toolbar shows a button whose hidden
// caption has the same letter; the Alt held for it shows no hints.
TEST_F(KeyboardWalkTest, TheFileViewsUnderlinedLettersDoWhatTheySay)
{
    Start(false);
    QString opened;
    SetProjectFileDialog([&opened](QWidget *, const TProjectFileDialogRequest &request) {
        opened = request.save ? QStringLiteral("save") : QStringLiteral("open");
        return QString();
    });
    TFileFrame *frame = FileFrameOf(*form);
    ASSERT_NE(frame, nullptr);

    struct Case {
        Qt::Key letter;
        int page; // -1: an action
        const char *what;
    } cases[] = {{Qt::Key_R, TFileFrame::PageRecent, "Recent"},
                 {Qt::Key_H, TFileFrame::PageHelp, "Help"},
                 {Qt::Key_N, TFileFrame::PageNew, "New"},
                 {Qt::Key_P, -1, "Options"},
                 {Qt::Key_O, -1, "Open"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ActivateMainWindow();
        HintKeys('F');
        ASSERT_TRUE(frame->isVisible());
        bool optionsShown = false, optionsHadTheKeys = false;
        opened.clear();
        if (c.letter == Qt::Key_P)
            uitest::WhenDialogUp<TMyOptions>([&](TMyOptions *options) {
                optionsShown = true;
                optionsHadTheKeys = WaitUntil([&] { return Focused() && options->isAncestorOf(Focused()); }, 3000);
                options->reject();
            });
        QTest::keyPress(Focused(), Qt::Key_Alt);
        QTest::keyClick(Focused(), c.letter, Qt::AltModifier);
        QTest::keyRelease(Focused() ? Focused() : static_cast<QWidget *>(form.get()), Qt::Key_Alt, Qt::AltModifier);
        if (c.page >= 0) {
            EXPECT_TRUE(frame->isVisible());
            EXPECT_EQ(frame->CurrentPage(), c.page);
        } else if (c.letter == Qt::Key_P) {
            EXPECT_TRUE(optionsShown);
            EXPECT_TRUE(optionsHadTheKeys);
        } else {
            EXPECT_EQ(opened, QStringLiteral("open"));
        }
        EXPECT_FALSE(form->Pager()->ShortCutHintsShown());
        if (frame->isVisible())
            HideFilePage(*form, true);
    }
}

// A dialog or a box opened from the keyboard takes the keys: the font
// conversion dialog after Add, and "Save modified project file?", behind
// which Alt and a letter switch no page.
TEST_F(KeyboardWalkTest, DialogsOpenedFromTheKeyboardTakeTheKeys)
{
    Start(true);
    // The real box: "Save modified project file?" before another project
    // opens (Ctrl+O); no project file is chosen after it.
    user.reset();
    SetProjectFileDialog([](QWidget *, const TProjectFileDialogRequest &) { return QString(); });
    ActivateMainWindow();
    HintKeys(PageLetter(RibbonPage::Macros));
    ASSERT_EQ(form->GetRibbonPageIndex(), RibbonPage::Macros);
    form->EEProm()->SetModified(true);
    QString asked;
    bool boxHadTheKeys = false, hintsBehind = true;
    int pageBehind = -1;
    uitest::WhenDialogUp<TMBWarnForm>([&](TMBWarnForm *box) {
        asked = box->Html();
        // Typed at once, as the box appears: Alt and the Graphics tab's
        // letter, to the control that has the focus and to the tabs behind
        // the box.
        for (QWidget *target : {Focused(), static_cast<QWidget *>(form->Pager()->TabRow())}) {
            if (!target)
                continue;
            QTest::keyPress(target, Qt::Key_Alt);
            QTest::keyRelease(target, Qt::Key_Alt, Qt::AltModifier);
            QTest::keyClick(target, 'g');
        }
        pageBehind = form->GetRibbonPageIndex();
        hintsBehind = form->Pager()->ShortCutHintsShown();
        boxHadTheKeys = WaitUntil([&] { return Focused() && box->isAncestorOf(Focused()); }, 3000);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    Press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(asked.contains("Save modified project file?")) << asked.toStdString();
    EXPECT_TRUE(boxHadTheKeys);
    EXPECT_EQ(pageBehind, RibbonPage::Macros);
    EXPECT_FALSE(hintsBehind);
    EXPECT_TRUE(form->Project()->is_open);
    EXPECT_EQ(form->GetRibbonPageIndex(), RibbonPage::Macros);
    EXPECT_FALSE(form->Pager()->ShortCutHintsShown());
    form->EEProm()->SetModified(false);
    user = std::make_unique<vylatest::AnsweringUserInteraction>();
    user->defaultAnswer = IDNO;

    // The font conversion dialog after Add, reached by F6 and Tab.
    ActivateMainWindow();
    HintKeys(PageLetter(RibbonPage::Fonts));
    auto *add = form->findChild<QWidget *>(QStringLiteral("AddFontAGB"));
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Enabled("AddFontByConvertA"); }));
    for (int i = 0; i < 6 && RegionName(Focused()) != QLatin1String("ribbon"); ++i)
        Press(Qt::Key_F6);
    for (int i = 0; i < 20 && Focused() != add; ++i)
        Press(Qt::Key_Tab);
    ASSERT_EQ(Focused(), add) << Describe(Focused()).toStdString();
    bool dialogShown = false, dialogHadTheKeys = false;
    uitest::WhenDialogUp<TFontForm>([&](TFontForm *dialog) {
        dialogShown = true;
        dialogHadTheKeys = WaitUntil([&] { return Focused() && dialog->isAncestorOf(Focused()); }, 3000);
        dialog->reject();
    });
    Press(Qt::Key_Return);
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(dialogHadTheKeys);
}

// The first start's welcome question is a box like any other for the
// keyboard: it has the keys, and Escape answers No without remembering.
TEST_F(KeyboardWalkTest, TheWelcomeQuestionClosesWithEscapeAsNo)
{
    TMyRegistry().WriteInteger(QStringLiteral("ShowGetStartedAsked"), 0, QStringLiteral("Messages"));
    bool asked = false, hadTheKeys = false, closedByEscape = false;
    uitest::WhenDialogUp<TMBWarnForm>([&](TMBWarnForm *box) {
        asked = box->Html().contains("Welcome to the new Panelsmith");
        hadTheKeys = WaitUntil([&] { return Focused() && box->isAncestorOf(Focused()); }, 3000);
        QTest::keyClick(Focused() ? Focused() : static_cast<QWidget *>(box), Qt::Key_Escape);
        QCoreApplication::processEvents();
        closedByEscape = !box->isVisible();
        if (!closedByEscape)
            box->Button(2)->click();
    });
    Start(false, [] { RegisterHelpSteps(); });
    ASSERT_TRUE(WaitUntil([&] { return asked && !IsMsgBoxOpen(); }));
    EXPECT_TRUE(hadTheKeys);
    EXPECT_TRUE(closedByEscape);
    // No: the File view stays where the start put it, and the question
    // comes again at the next start.
    EXPECT_NE(FileFrameOf(*form)->CurrentPage(), TFileFrame::PageHelp);
    EXPECT_EQ(TMyRegistry().ReadInteger(QStringLiteral("ShowGetStartedAsked"), 0, QStringLiteral("Messages")), 0);
}

} // namespace
