// The filter-editing controls of the conversion dialog offscreen: the Add
// menu, the row actions, the grid's clicks and pop-up menu, and the "All
// Filters" buttons, with message boxes answered by a stand-in.
#include "fonts/convert_dialog/FilterEditingUi.h"
#include "fonts/convert_dialog/FilterTableView.h"
#include "fonts/convert_dialog/FontForm.h"
#include "fonts/convert_model/FilterGridModel.h"
#include "fonts/filters/CharFilterFile.h"
#include "foundation/MyRegistry.h"
#include "project/char_filters/CharFilterBlock.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/memo/SyntaxMemo.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Gives the serialized bytes of a filter list, so two filter states can be compared by plain byte
// equality; the size variable is only there to satisfy the call.
QByteArray Bytes(const TVCharFilterList &list)
{
    uint32_t size = 0;
    return SerializeCharFilters(list, size);
}

// Flattens a menu into its leaf actions. It descends recursively into every sub-menu and drops
// separators. For example, a menu holding one action, a separator, and a sub-menu of three actions
// gives four leaves.
std::vector<QAction *> Leaves(QMenu *menu)
{
    std::vector<QAction *> out;
    for (QAction *a : menu->actions()) {
        if (a->menu())
            for (QAction *b : Leaves(a->menu()))
                out.push_back(b);
        else if (!a->isSeparator())
            out.push_back(a);
    }
    return out;
}

// Returns the first leaf, at any depth of sub-menus, whose data converts to the integer tag.
// Returns nullptr when no leaf matches, so callers that trigger the result directly rely on the
// tag being present.
QAction *FindTag(QMenu *menu, int tag)
{
    for (QAction *a : Leaves(menu))
        if (a->data().toInt() == tag)
            return a;
    return nullptr;
}

class FilterEditingUiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removes the saved settings file so that an earlier test or run cannot change the
        // starting rows or remembered answers.
        QFile::remove(TMyRegistry::SettingsFolder() + QStringLiteral("Config.ini"));
        form = std::make_unique<TFontForm>();
        form->Prepare();
        form->SetCodePage(65001);
        form->show();
        // Waits until the window is exposed, because the focus checks in the tests only work on a
        // shown window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        edit = form->FilterEditing();
        ASSERT_TRUE(edit);
        // Replaces the open and save file dialogs with lambdas. Each lambda records the file kind
        // it is asked for in opened or saved, and returns openAnswer or saveAnswer. A test sets
        // those answers before it triggers an action.
        SetFilterFileDialogs({[this](int kind) {
                                  opened.push_back(kind);
                                  return openAnswer;
                              },
                              [this](int kind) {
                                  saved.push_back(kind);
                                  return saveAnswer;
                              }});
    }
    void TearDown() override
    {
        // Clears the dialog hooks, since the lambdas capture this fixture and must not outlive it.
        SetFilterFileDialogs({});
        // Hides the pop-up menu if a test left it open, before the form that owns the edit object
        // goes away.
        if (edit && edit->GridAPM->isVisible())
            edit->GridAPM->hide();
        // Hidden first: the focus leaves the dialog while all of it is alive.
        form->hide();
        // Delivers the focus and hide events queued by hide() while the form still exists, and
        // only then destroys the form.
        QApplication::processEvents();
        form.reset();
    }

    TFontFormModel &Model() { return form->Model(); }
    // Returns the filter names in model row order, top to bottom, fixed rows included.
    QStringList RowNames()
    {
        QStringList names;
        for (int i = 0; i < Model().RowCount(); ++i)
            names << Model().FilterAtRow(i)->Name();
        return names;
    }
    // Returns the centre of a cell in viewport coordinates, which is what QTest mouse events on
    // the grid's viewport expect.
    QPoint CellCentre(int row, int column)
    {
        TFilterTableView *grid = form->FilterGrid();
        return grid->visualRect(form->GridModel().index(row, column)).center();
    }
    // Mimics a click on a grid row. It gives the grid focus and lets the focus event run, then
    // makes the row current and runs the selection handler. The order matters because the action
    // states depend on grid focus.
    void FocusGridOnRow(int row)
    {
        form->FilterGrid()->setFocus();
        QApplication::processEvents();
        form->GoToFilterRow(row);
        form->FilterRowSelected(row);
        // What the idle pass does after the click.
        edit->UpdateActions();
    }
    // Recomputes the action states first, then reads the enabled flags in TFilterActionStates
    // field order: Delete, Disable, Show, MoveUp, MoveDn.
    TFilterActionStates States()
    {
        edit->UpdateActions();
        return {edit->DeleteFilterA->isEnabled(), edit->DisableFilterA->isEnabled(), edit->ShowFilterA->isEnabled(),
                edit->MoveFilterUpA->isEnabled(), edit->MoveFilterDnA->isEnabled()};
    }

    // Collects message texts (title and body joined by a form feed in the expectations) and
    // message keys, and answers questions from its answers list. Declared first, it is destroyed
    // after form.
    vylatest::AnsweringUserInteraction ui;
    std::unique_ptr<TFontForm> form;
    // Borrowed from the form and not owned; it is valid until form.reset() in TearDown.
    TFilterEditingUi *edit = nullptr;
    // Record the kind argument of each file dialog request, in call order.
    std::vector<int> opened, saved;
    QString openAnswer, saveAnswer;
};

} // namespace

TEST_F(FilterEditingUiTest, AddMenuAndButton)
{
    QMenu *subs[] = {edit->ByGeographicMI, edit->ByNameMI, edit->ByRangeMI};
    for (QMenu *sub : subs) {
        ASSERT_TRUE(sub);
        const std::vector<QAction *> leaves = Leaves(sub);
        // Each of the three sub-menus lists the same 153 entries, and each holds tag 100004 under
        // the same caption.
        EXPECT_EQ(leaves.size(), 153u);
        QAction *basic = FindTag(sub, 100004);
        ASSERT_TRUE(basic);
        EXPECT_EQ(basic->text(), QStringLiteral("Basic Latin (0020-007F)"));
    }
    const QList<QAction *> top = edit->FilterAddPM->actions();
    // The ten top-level entries include the separators at positions 2 and 6. The first entry
    // carries data 5.
    ASSERT_EQ(top.size(), 10);
    EXPECT_EQ(top[0]->text(), QStringLiteral("User Defined Includes"));
    EXPECT_EQ(top[0]->data().toInt(), 5);
    EXPECT_EQ(top[5]->text(), QStringLiteral("Characters from Sample Text File"));
    EXPECT_TRUE(top[2]->isSeparator() && top[6]->isSeparator());
    EXPECT_EQ(edit->ByGeographicMI->actions().size(), 11);
    EXPECT_TRUE(edit->ByGeographicMI->actions()[9]->isSeparator());

    EXPECT_EQ(edit->FilterAddAGB->Caption(), QStringLiteral("Add"));
    EXPECT_EQ(edit->FilterAddAGB->DropDownMenu(), edit->FilterAddPM);
    EXPECT_FALSE(edit->FilterAddAGB->DropDownSplit());
    // No button may take focus on a click; otherwise clicking one would move focus off the grid,
    // and the action states follow grid focus.
    for (TGlowButton *b : {edit->FilterAddAGB, edit->FilterDeleteAGB, edit->DisableFilterAGB, edit->ShowFilterAGB,
                           edit->MoveUpAGB, edit->MoveDnAGB, edit->RefreshAGB, edit->DefaultAGB, edit->SaveAGB,
                           edit->LoadAGB})
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << b->objectName().toStdString();
    // The scripts are in code order once the menus are built.
    EXPECT_EQ(Model().ScriptFilters.front()->Name(), QStringLiteral("Basic Latin"));
}

TEST_F(FilterEditingUiTest, AddingFromTheMenus)
{
    // Basic Latin is a default row: take it out, then add it from each
    // sub-menu. Without the grid's focus it lands above the fixed rows.
    form->DeleteFilterRow(0);
    // After row 0 is deleted, Latin-1 Supplement stays at row 0, so the re-added script lands at
    // row 1, above the fixed rows. Adding it also moves focus to the grid.
    FindTag(edit->ByNameMI, 100004)->trigger();
    EXPECT_EQ(RowNames().at(1), QStringLiteral("Basic Latin"));
    EXPECT_TRUE(form->FilterGrid()->hasFocus());
    const QByteArray before = Bytes(form->GetCharFilters());
    // Adding the same script from the other two sub-menus is refused with one message each, and
    // the filters stay byte-identical.
    for (QMenu *sub : {edit->ByGeographicMI, edit->ByRangeMI}) {
        ui.texts.clear();
        FindTag(sub, 100004)->trigger();
        EXPECT_EQ(ui.texts, QStringList{QStringLiteral("Unable to add character filter\fThe selected language filter "
                                                       "script is already included in the filter list.")});
        EXPECT_EQ(Bytes(form->GetCharFilters()), before);
    }
    // A sender that is not one of the menu's entries changes nothing.
    QAction stray;
    stray.setData(5);
    edit->AddFilterClick(&stray);
    edit->AddFilterClick(edit->DeleteFilterA);
    EXPECT_EQ(Bytes(form->GetCharFilters()), before);

    // A user range from the preview's caret before "A".
    form->SampleTextSM->setFocus();
    form->SampleTextSM->SetText(QStringLiteral("xA"));
    // Caret position 1 in "xA" is just before 'A', so the new user range is 0x41..0x41.
    form->SampleTextSM->SetCaretPos(1);
    QApplication::processEvents();
    ASSERT_TRUE(form->SampleTextSM->hasFocus());
    edit->FilterAddPM->actions()[0]->trigger();
    const TCharFilterObject *user = Model().UserRangeFilters.back().get();
    EXPECT_EQ(user->Name(), QStringLiteral("User Include #1"));
    EXPECT_EQ(user->Lowest(), 0x41);
    EXPECT_EQ(user->Highest(), 0x41);
    EXPECT_TRUE(form->FilterGrid()->hasFocus());
    // Grid focus: no panel gives a character.
    edit->FilterAddPM->actions()[1]->trigger();
    EXPECT_EQ(Model().UserRangeFilters.back()->Lowest(), 0x8000);
    EXPECT_EQ(Model().UserRangeFilters.back()->Id(), 1001);

    // Text messages without texts: a row and the "empty" box; again: refused.
    form->SetTextSources([](bool, int &) { return QString(); }, nullptr);
    ui.texts.clear();
    edit->FilterAddPM->actions()[3]->trigger();
    ASSERT_EQ(ui.texts.size(), 1);
    EXPECT_TRUE(ui.texts[0].startsWith(QStringLiteral("Filter is empty\f")));
    EXPECT_GE(Model().RowOfFilter(Model().TextMessagesFilter.get()), 0);
    form->SampleTextSM->setFocus();
    QApplication::processEvents();
    ui.texts.clear();
    edit->FilterAddPM->actions()[3]->trigger();
    EXPECT_EQ(ui.texts, QStringList{QStringLiteral("Unable to add character filter\fThe Vyla text message's character "
                                                   "filter already exists.")});
    EXPECT_TRUE(form->SampleTextSM->hasFocus()) << "the focus stays";

    // A text file through the file dialog.
    const QString dir = vylatest::MakeScratchDir(QStringLiteral("filteredit_ui_add"));
    openAnswer = dir + QStringLiteral("/sample.txt");
    {
        QFile f(openAnswer);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The explicit length of 4 keeps the embedded zero byte, which a plain C-string write
        // would cut off.
        f.write("\xFF\xFE" "Z\0", 4);
    }
    // Entry 5 asks the open dialog for kind fio_sample_text and names the filter after the file's
    // base name.
    edit->FilterAddPM->actions()[5]->trigger();
    EXPECT_EQ(opened, std::vector<int>{fio_sample_text});
    ASSERT_EQ(Model().TextFileFilters.size(), 1u);
    EXPECT_EQ(Model().TextFileFilters[0]->Name(), QStringLiteral("Text File 'sample.txt'"));
    EXPECT_GE(Model().RowOfFilter(Model().TextFileFilters[0].get()), 0);
}

TEST_F(FilterEditingUiTest, ActionRulesFollowFocusAndRows)
{
    using S = TFilterActionStates;
    // Rows: Basic Latin, Latin-1 Supplement, Surrogate Excludes, Characters without Glyphs.
    form->SampleTextSM->setFocus();
    QApplication::processEvents();
    // With focus outside the grid, every action state is expected to equal a default
    // TFilterActionStates.
    EXPECT_EQ(States(), S{});

    FocusGridOnRow(0);
    ASSERT_TRUE(form->GridHasFocusOrEditing());
    // Rows 0 and 1 are the only movable rows, so row 0 cannot move up and row 1 cannot move down.
    // The fixed rows 2 and 3 allow nothing.
    EXPECT_EQ(States(), (S{true, true, true, false, true}));
    FocusGridOnRow(1);
    EXPECT_EQ(States(), (S{true, true, true, true, false}));
    for (int fixed : {2, 3}) {
        FocusGridOnRow(fixed);
        EXPECT_EQ(States(), S{});
    }

    // Disable: Show becomes unavailable and its button released; Shown stays.
    FocusGridOnRow(0);
    TCharFilterObject *latin = Model().FilterAtRow(0);
    // Show toggles Shown, and the button's Down state follows it after UpdateActions. Disabling
    // the filter makes Show unavailable and releases the button, but leaves Shown set. The second
    // Disable trigger turns Enabled back on.
    edit->ShowFilterA->trigger();
    EXPECT_TRUE(latin->Shown());
    edit->UpdateActions();
    EXPECT_TRUE(edit->ShowFilterAGB->Down());
    QTest::mouseClick(edit->DisableFilterAGB, Qt::LeftButton);
    EXPECT_FALSE(latin->Enabled());
    EXPECT_FALSE(States().Show);
    EXPECT_FALSE(edit->ShowFilterAGB->Down());
    EXPECT_TRUE(latin->Shown());
    edit->DisableFilterA->trigger();
    EXPECT_TRUE(latin->Enabled());

    // Move: the first row goes down, together with its object.
    edit->MoveFilterDnA->trigger();
    EXPECT_EQ(RowNames().first(2), (QStringList{"Latin-1 Supplement", "Basic Latin"}));
    EXPECT_EQ(Model().CurrentRow, 1);
    EXPECT_EQ(States(), (S{true, true, true, true, false}));

    // A single movable row moves neither way.
    form->DeleteFilterRow(0);
    FocusGridOnRow(0);
    EXPECT_EQ(States(), (S{true, true, true, false, false}));
}

TEST_F(FilterEditingUiTest, DeleteFreesOnlyOwnedFilters)
{
    FocusGridOnRow(0);
    // With row 0 current and the grid focused, the new user include is inserted below row 0.
    edit->FilterAddPM->actions()[0]->trigger(); // a user include below the current row
    ASSERT_EQ(Model().UserRangeFilters.size(), 1u);
    FocusGridOnRow(Model().RowOfFilter(Model().UserRangeFilters[0].get()));
    // Deleting a user include row also removes its object from UserRangeFilters.
    edit->DeleteFilterA->trigger();
    EXPECT_TRUE(Model().UserRangeFilters.empty());

    TCharFilterObject *latin = Model().FilterAtRow(0);
    FocusGridOnRow(0);
    // Deleting a script row only takes the row away. The object stays in ScriptFilters, so the
    // latin pointer stays valid for the comparison.
    edit->DeleteFilterA->trigger();
    EXPECT_EQ(Model().RowOfFilter(latin), -1);
    EXPECT_EQ(Model().ScriptFilters.front().get(), latin) << "the script object lives on";
    EXPECT_EQ(RowNames(), (QStringList{"Latin-1 Supplement", "Surrogate Excludes", "Characters without Glyphs"}));
}

TEST_F(FilterEditingUiTest, GridClicksAndPopUpMenu)
{
    QWidget *viewport = form->FilterGrid()->viewport();
    // Column 0 of a fixed row: the row becomes current, nothing toggles, no menu.
    const bool glyphEnabled = Model().GlyphFilter->Enabled();
    // Row 3 is a fixed row; a click on its image column only makes it current.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, CellCentre(3, FILTER_COL_IMAGE));
    EXPECT_EQ(Model().CurrentRow, 3);
    EXPECT_EQ(Model().GlyphFilter->Enabled(), glyphEnabled);
    EXPECT_FALSE(edit->GridAPM->isVisible());

    // Column 0 of a filter row opens the menu on release.
    QTest::mousePress(viewport, Qt::LeftButton, {}, CellCentre(1, FILTER_COL_IMAGE));
    EXPECT_EQ(edit->PopupRow(), 1);
    EXPECT_FALSE(edit->GridAPM->isVisible());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, CellCentre(1, FILTER_COL_IMAGE));
    EXPECT_TRUE(edit->GridAPM->isVisible());
    EXPECT_EQ(edit->PopupRow(), -1);
    edit->GridAPM->hide();
    QApplication::processEvents();
    const QList<QAction *> items = edit->GridAPM->actions();
    // Seven entries: Disable, Show, a separator, two other entries, a separator, and Delete.
    ASSERT_EQ(items.size(), 7);
    EXPECT_EQ(items[0], edit->DisableFilterA);
    EXPECT_EQ(items[1], edit->ShowFilterA);
    EXPECT_TRUE(items[2]->isSeparator() && items[5]->isSeparator());
    EXPECT_EQ(items[6], edit->DeleteFilterA);

    // A click on a user range's name opens its editor.
    FocusGridOnRow(0);
    edit->FilterAddPM->actions()[0]->trigger();
    const int userRow = Model().RowOfFilter(Model().UserRangeFilters[0].get());
    form->FilterGrid()->setFocus();
    form->GoToFilterRow(0);
    // Row 0 is current and the grid is focused, so this click on the user range's name cell opens
    // the cell editor.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, CellCentre(userRow, FILTER_COL_NAME));
    QApplication::processEvents();
    EXPECT_TRUE(form->FilterGrid()->IsEditing());
    // Closes the editor before the right-click checks.
    form->HideCellEditor();

    // Right click: nothing on a fixed row; on a filter row the menu's Delete
    // removes that row.
    edit->FilterASGRightClickCell(Model().FirstFixedRow(), FILTER_COL_NAME, QCursor::pos());
    EXPECT_FALSE(edit->GridAPM->isVisible());
    // Latin-1 Supplement is at row 1, or at row 2 when the user range took row 1.
    TCharFilterObject *latin1 = Model().FilterAtRow(userRow == 1 ? 2 : 1);
    const int latinRow = Model().RowOfFilter(latin1);
    // A right click on a filter row makes that row current and shows the menu. Delete then acts on
    // that current row.
    edit->FilterASGRightClickCell(latinRow, FILTER_COL_NAME, viewport->mapToGlobal(CellCentre(latinRow, 1)));
    ASSERT_TRUE(edit->GridAPM->isVisible());
    EXPECT_EQ(Model().CurrentRow, latinRow);
    edit->GridAPM->hide();
    edit->DeleteFilterA->trigger();
    EXPECT_EQ(Model().RowOfFilter(latin1), -1);
}

TEST_F(FilterEditingUiTest, RefreshAndDefaultButtons)
{
    ui.texts.clear();
    QTest::mouseClick(edit->RefreshAGB, Qt::LeftButton);
    // With only the default rows, Refresh finds nothing to do and shows the NoFilterRefresh
    // message.
    EXPECT_EQ(ui.keys, QStringList{QStringLiteral("NoFilterRefresh")});
    EXPECT_TRUE(ui.texts[0].startsWith(QStringLiteral("Existing filters do not need to be refreshed\f")));

    // This source yields "mq" on the first call after a restart and empty strings after that;
    // entry 4 adds a filter from it.
    form->SetTextSources(nullptr, [](bool restart, int &i) {
        if (restart)
            i = 0;
        return i++ == 0 ? QStringLiteral("mq") : QString();
    });
    edit->FilterAddPM->actions()[4]->trigger();
    ui.texts.clear();
    // Refreshing with false reports completion; with true it completes without a message.
    EXPECT_TRUE(form->RefreshFilters(false));
    EXPECT_EQ(ui.texts, QStringList{QStringLiteral("Refreshing filters done\fCharacters to be created are up-to-date now.")});
    ui.texts.clear();
    EXPECT_TRUE(form->RefreshFilters(true));
    EXPECT_TRUE(ui.texts.isEmpty());

    // IDCANCEL on the Default question keeps the filters. ID_NOTSHOWN restores the four default
    // rows, removes the added filter, and makes row 0 current.
    ui.answers = {IDCANCEL};
    const QByteArray before = Bytes(form->GetCharFilters());
    QTest::mouseClick(edit->DefaultAGB, Qt::LeftButton);
    EXPECT_EQ(Bytes(form->GetCharFilters()), before);
    ui.answers = {ID_NOTSHOWN};
    QTest::mouseClick(edit->DefaultAGB, Qt::LeftButton);
    EXPECT_EQ(RowNames(), (QStringList{"Basic Latin", "Latin-1 Supplement", "Surrogate Excludes",
                                       "Characters without Glyphs"}));
    EXPECT_EQ(Model().CurrentRow, 0);
}

TEST_F(FilterEditingUiTest, SaveAndLoadAllFilters)
{
    // Only fixed rows: the message and no dialog.
    form->DeleteAllFilterRows();
    ui.texts.clear();
    QTest::mouseClick(edit->SaveAGB, Qt::LeftButton);
    EXPECT_EQ(ui.texts, QStringList{QStringLiteral("Unable to save filter settings\fNo variable filters like language "
                                                   "script filters or user defined filters exist.")});
    EXPECT_TRUE(saved.empty());

    const QString dir = vylatest::MakeScratchDir(QStringLiteral("filteredit_ui_files"));
    // Builds a list of one range script, one user include and a shown row 0. Its bytes are the
    // target for the final reload.
    FindTag(edit->ByRangeMI, 108004)->trigger();
    edit->FilterAddPM->actions()[1]->trigger();
    Model().FilterAtRow(0)->SetShown(true);
    const QByteArray wanted = Bytes(form->GetCharFilters());
    saveAnswer = dir + QStringLiteral("/list.vylp-cfilter");
    QTest::mouseClick(edit->SaveAGB, Qt::LeftButton);
    EXPECT_EQ(saved, std::vector<int>{fio_char_filter});
    ASSERT_TRUE(QFile::exists(saveAnswer));

    // Cancel in the question leaves the grid.
    ui.answers = {IDOK};
    QTest::mouseClick(edit->DefaultAGB, Qt::LeftButton);
    const QByteArray defaults = Bytes(form->GetCharFilters());
    openAnswer = saveAnswer;
    ui.answers = {IDCANCEL};
    QTest::mouseClick(edit->LoadAGB, Qt::LeftButton);
    EXPECT_EQ(Bytes(form->GetCharFilters()), defaults);
    EXPECT_EQ(ui.keys.back(), QStringLiteral("LoadFilterFromFile"));

    // A truncated file: the reader's message, the grid unchanged.
    const QString cut = dir + QStringLiteral("/cut.vylp-cfilter");
    {
        QFile in(saveAnswer), out(cut);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        out.write(in.readAll().chopped(5));
    }
    openAnswer = cut;
    ui.texts.clear();
    ui.answers = {IDOK};
    QTest::mouseClick(edit->LoadAGB, Qt::LeftButton);
    // The truncated file produces two messages, and the grid keeps its default filters.
    EXPECT_EQ(ui.texts.size(), 2);
    EXPECT_EQ(Bytes(form->GetCharFilters()), defaults);

    // A remembered answer loads at once, to the same bytes.
    openAnswer = saveAnswer;
    // A remembered answer skips the question, and the reload reproduces the saved list byte for
    // byte.
    ui.answers = {ID_NOTSHOWN};
    QTest::mouseClick(edit->LoadAGB, Qt::LeftButton);
    EXPECT_EQ(Bytes(form->GetCharFilters()), wanted);
}
