/*
 * Builds and drives the filter-editing controls of the font conversion dialog. These are the Add
 * split button with its script menus, five row actions shown both as buttons and in the grid's
 * context menu, and four buttons acting on all filters. The filter list and its current row live
 * in the form's model; these methods read and set model_.CurrentRow and report changes through the
 * form. Grid mouse presses arrive through a hook on the grid's viewport, which sets popupRow_ or
 * postedRow_ for the release or a posted call to act on. gridMenuUp_ lets the row actions treat
 * the grid as active while its menu is open.
 */
#include "fonts/convert_dialog/FilterEditingUi.h"

#include "fonts/convert_dialog/FilterTableView.h"
#include "fonts/convert_dialog/FontForm.h"
#include "fonts/convert_model/FilterGridModel.h"
#include "fonts/convert_model/FilterPictures.h"
#include "fonts/convert_model/FilterTextFile.h"
#include "fonts/filters/CharFilterFile.h"
#include "foundation/DialogFolders.h"
#include "foundation/GuiThread.h"
#include "foundation/UserInteraction.h"
#include "ui/WindowProcHook.h"
#include "ui/icons/ButtonIcons.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/Ribbon.h"
#include "ui/memo/SyntaxMemo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTableView>
#include <QTimer>

namespace {

TFilterFileDialogs &Dialogs()
{
    // One set of replacement file dialogs for the whole program. SetFilterFileDialogs fills it,
    // and each empty member falls back to QFileDialog.
    static TFilterFileDialogs dialogs;
    return dialogs;
}

QString FilterOf(int kind)
{
    // Character filter files get their own pattern; every other kind is offered as text.
    return kind == fio_char_filter ? QStringLiteral("Character Filter Files (*.vylp-cfilter)")
                                            : QStringLiteral("Text Files (*.txt);;All Files (*)");
}

QString OpenFile(int kind)
{
    if (Dialogs().Open)
        return Dialogs().Open(kind);
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), DialogStartFolder(), FilterOf(kind));
}

QString SaveFile(int kind)
{
    if (Dialogs().Save)
        return Dialogs().Save(kind);
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(), DialogStartFolder(), FilterOf(kind));
}

QString Hint(const QString &title, const QString &note)
{
    // Both parts are escaped so they show literally; only the bold tags and the line break are
    // markup.
    return QStringLiteral("<b>") + title.toHtmlEscaped() + QStringLiteral("</b><br>") + note.toHtmlEscaped();
}

QIcon Icon(int picture)
{
    const QImage image = FilterPicture(picture);
    // A null image gives an empty icon.
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

} // namespace

void SetFilterFileDialogs(TFilterFileDialogs dialogs) { Dialogs() = std::move(dialogs); }

TFilterEditingUi::TFilterEditingUi(TFontForm &form) : QObject(&form), form_(form), model_(form.Model())
{
    // All three builders add their buttons to the form's groups before ArrangeToolBar lays the
    // toolbar out.
    BuildAddMenu();
    BuildActions();
    BuildAllFilters();

    QTableView *grid = form_.FilterGrid();
    viewportHook_ = std::make_unique<TWindowProcHook>(grid->viewport(), &TFilterEditingUi::ViewportHook, this);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint &pos) {
        // A right click outside any cell opens no menu.
        const QModelIndex index = grid->indexAt(pos);
        if (index.isValid())
            FilterASGRightClickCell(index.row(), index.column(), grid->viewport()->mapToGlobal(pos));
    });
    form_.ArrangeToolBar();
}

TFilterEditingUi::~TFilterEditingUi() = default;

// ---------------------------------------------------------------- add menu

void TFilterEditingUi::FillMenu(QMenu *menu, const std::vector<TFilterMenuEntry> &entries)
{
    for (const TFilterMenuEntry &e : entries) {
        if (e.Separator) {
            menu->addSeparator();
        } else if (e.IsSubMenu()) {
            QMenu *sub = menu->addMenu(Icon(e.Image), e.Caption);
            // Sub-menus are filled recursively, so entries at any depth become actions.
            FillMenu(sub, e.Items);
        } else {
            QAction *a = menu->addAction(Icon(e.Image), e.Caption);
            // The tag travels in the action's data. The set lets AddFilterClick refuse any action
            // that did not come from this menu.
            a->setData(e.Tag);
            addActions_.insert(a);
            connect(a, &QAction::triggered, this, [this, a] { AddFilterClick(a); });
        }
    }
}

void TFilterEditingUi::BuildAddMenu()
{
    FilterAddPM = new QMenu(&form_);
    FilterAddPM->setObjectName(QStringLiteral("FilterAddPM"));
    const std::vector<TFilterMenuEntry> entries = BuildScriptMenus(model_);
    FillMenu(FilterAddPM, entries);
    const QList<QAction *> top = FilterAddPM->actions();
    // The three sub-menu pointers are taken only when the top level has more entries than the
    // FilterMenuByRange index; otherwise they are left untouched.
    if (top.size() > FilterMenuByRange) {
        ByGeographicMI = top[FilterMenuByRegion]->menu();
        ByNameMI = top[FilterMenuByName]->menu();
        ByRangeMI = top[FilterMenuByRange]->menu();
    }

    FilterAddAGB = new TGlowButton(QStringLiteral("Add"), &form_);
    FilterAddAGB->setObjectName(QStringLiteral("FilterAddAGB"));
    FilterAddAGB->SetPicture(QPixmap::fromImage(FilterPicture(PICTURE_USER_INCLUDE)));
    FilterAddAGB->setToolTip(Hint(QStringLiteral("Add Filter"),
                                  QStringLiteral("Add character filter above the currently selected row.")));
    FilterAddAGB->SetDropDownMenu(FilterAddPM);
    FilterAddAGB->SetDropDownSplit(false);
    FilterAddAGB->SetShortCutHint(QStringLiteral("V"));
    // The memo or the grid keeps the focus: the range of a new user filter
    // and the place of a new row are read from it.
    FilterAddAGB->setFocusPolicy(Qt::NoFocus);
    form_.CharacterFilterGroup()->AddControl(FilterAddAGB, false);
}

void TFilterEditingUi::AddFilterClick(QObject *sender)
{
    auto *action = qobject_cast<QAction *>(sender);
    // Only actions built by FillMenu are accepted; any other sender is ignored.
    if (!action || !addActions_.count(action))
        return;
    form_.HideCellEditor();
    const int32_t tag = action->data().toInt();
    TAddFilterContext context;
    context.Insert = [this](TCharFilterObject *f) { return form_.AddScriptFilter(f); };
    // User include and exclude tags take their range from the memos' caret or selection and bypass
    // AddFilterByTag; the grid gets the focus back afterwards.
    if (FilterTagKind(tag) == cfk_user_include || FilterTagKind(tag) == cfk_user_exclude) {
        AddUserRangeFilter(FilterTagKind(tag) == cfk_user_include);
        form_.FilterGrid()->setFocus();
        return;
    }
    // The other tags go to AddFilterByTag with callbacks to insert through the form, pick a sample
    // text file and refocus the grid. The viewport repaint then shows the new row.
    context.PickTextFile = [] { return OpenFile(fio_sample_text); };
    context.FocusGrid = [this] { form_.FilterGrid()->setFocus(); };
    AddFilterByTag(model_, tag, context);
    form_.FilterGrid()->viewport()->update();
}

TCharFilterObject *TFilterEditingUi::AddUserRangeFilter(bool include)
{
    TSyntaxMemo *charset = form_.CharsetSM;
    TSyntaxMemo *preview = form_.SampleTextSM;
    TTextPanelState panels;
    // Focus, selection and caret of both memos are captured first; PickUserRange decides from them
    // which memo and which characters give the range.
    panels.CharsetFocused = charset && charset->hasFocus();
    panels.PreviewFocused = preview && preview->hasFocus();
    if (charset) {
        panels.CharsetSelStart = charset->SelStart();
        panels.CharsetSelLength = charset->SelLength();
        panels.CharsetCaret = charset->CaretPos();
    }
    if (preview)
        panels.PreviewCaret = preview->CaretPos();
    const QString charsetText = charset ? charset->Text() : QString();
    const QString previewText = preview ? preview->Text() : QString();
    // Returns the character code at a position in whichever memo's text PickUserRange asks for; cs
    // selects the charset memo.
    const TUserRangePick pick = PickUserRange(panels, [&](bool cs, int pos) {
        return int(TFontFormModel::CharAtCaret(cs ? charsetText : previewText, pos, cs));
    });
    if (pick.ClearCharsetSelection && charset)
        charset->ClearSelection();
    TCharFilterObject *filter = ::AddUserRangeFilter(model_, include, pick,
                                                     [this](TCharFilterObject *f) { return form_.AddScriptFilter(f); });
    // A new user filter starts enabled and not shown.
    filter->SetEnabled(true);
    filter->SetShown(false);
    return filter;
}

// ---------------------------------------------------------------- actions

void TFilterEditingUi::BuildActions()
{
    // The pictures go with the actions: the buttons and the grid's menu
    // show the same ones.
    auto action = [this](const QString &caption, const QString &name, bool checkable, const char *picture) {
        auto *a = new TKitAction(caption, this);
        a->setObjectName(name);
        a->setCheckable(checkable);
        a->setIcon(VylaIcon(QString::fromLatin1(picture)));
        return a;
    };
    DeleteFilterA = action(QStringLiteral("Delete"), QStringLiteral("DeleteFilterA"), false, "remove");
    DisableFilterA = action(QStringLiteral("Disable"), QStringLiteral("DisableFilterA"), true, "disable");
    ShowFilterA = action(QStringLiteral("Show"), QStringLiteral("ShowFilterA"), true, "show");
    MoveFilterUpA = action(QStringLiteral("Move Up"), QStringLiteral("MoveFilterUpA"), false, "move_up");
    MoveFilterDnA = action(QStringLiteral("Move Dn"), QStringLiteral("MoveFilterDnA"), false, "move_down");

    DeleteFilterA->OnExecute = [this](QObject *) {
        if (GetSelectedFilter())
            form_.DeleteFilterRow(model_.CurrentRow);
    };
    DisableFilterA->OnExecute = [this](QObject *) { ExecuteDisable(); };
    ShowFilterA->OnExecute = [this](QObject *) { ExecuteShow(); };
    MoveFilterUpA->OnExecute = [this](QObject *) { ExecuteMove(-1); };
    MoveFilterDnA->OnExecute = [this](QObject *) { ExecuteMove(+1); };
    // One rule for all five; each action's update runs it, which keeps the
    // idle pass the only place that decides.
    for (TKitAction *a : {DeleteFilterA, DisableFilterA, ShowFilterA, MoveFilterUpA, MoveFilterDnA})
        a->OnUpdate = [this](QObject *) { UpdateActions(); };

    auto button = [this](TKitAction *a, const QString &name, int picture) {
        auto *b = new TGlowButton(a->text(), &form_);
        b->setObjectName(name);
        if (picture >= 0)
            b->SetPicture(QPixmap::fromImage(FilterPicture(picture)));
        b->SetCheckStyle(a->isCheckable());
        b->SetAction(a);
        b->setFocusPolicy(Qt::NoFocus);
        form_.CharacterFilterGroup()->AddControl(b, false);
        return b;
    };
    FilterDeleteAGB = button(DeleteFilterA, QStringLiteral("FilterDeleteAGB"), -1);
    DisableFilterAGB = button(DisableFilterA, QStringLiteral("DisableFilterAGB"), -1);
    ShowFilterAGB = button(ShowFilterA, QStringLiteral("ShowFilterAGB"), -1);
    MoveUpAGB = button(MoveFilterUpA, QStringLiteral("MoveUpAGB"), -1);
    MoveDnAGB = button(MoveFilterDnA, QStringLiteral("MoveDnAGB"), -1);

    GridAPM = new QMenu(&form_);
    GridAPM->setObjectName(QStringLiteral("GridAPM"));
    GridAPM->addAction(DisableFilterA);
    GridAPM->addAction(ShowFilterA);
    GridAPM->addSeparator();
    GridAPM->addAction(MoveFilterUpA);
    GridAPM->addAction(MoveFilterDnA);
    GridAPM->addSeparator();
    GridAPM->addAction(DeleteFilterA);
    // While the flag is true, GetSelectedFilter and UpdateActions treat the grid as active even
    // though the menu holds the focus.
    connect(GridAPM, &QMenu::aboutToShow, this, [this] { gridMenuUp_ = true; });
    // The chosen entry runs right after the menu hid: keep the row selected
    // until then.
    connect(GridAPM, &QMenu::aboutToHide, this, [this] {
        // After the zero-delay shot, the flag follows the menu's actual visibility, so a menu
        // shown again in between keeps it true.
        QTimer::singleShot(0, this, [this] { gridMenuUp_ = GridAPM->isVisible(); });
    });
}

TCharFilterObject *TFilterEditingUi::GetSelectedFilter() const
{
    // Outside the grid and its menu no row counts as selected, so every row action does nothing.
    if (!form_.GridHasFocusOrEditing() && !gridMenuUp_)
        return nullptr;
    return model_.FilterAtRow(model_.CurrentRow);
}

void TFilterEditingUi::UpdateActions()
{
    // The grid counts as active while its menu is up; the states also depend on the Disable check
    // mark.
    const TFilterActionStates s =
        RowActionStates(model_, form_.GridHasFocusOrEditing() || gridMenuUp_, DisableFilterA->isChecked());
    DeleteFilterA->setEnabled(s.Delete);
    DisableFilterA->setEnabled(s.Disable);
    if (!s.Disable)
        DisableFilterAGB->SetDown(false);
    ShowFilterA->setEnabled(s.Show);
    if (s.Show) {
        ShowFilterAGB->SetDown(ShowFilterA->isChecked());
    } else {
        ShowFilterAGB->SetDown(false);
        // Kept as the dialog always did it: the update runs the execute
        // step while the action is unavailable; it changes nothing unless
        // the check mark and the filter disagree.
        ExecuteShow();
    }
    MoveFilterUpA->setEnabled(s.MoveUp);
    MoveFilterDnA->setEnabled(s.MoveDn);
}

void TFilterEditingUi::RowSelected(int row)
{
    const TCharFilterObject *f = model_.FilterAtRow(row);
    if (!f)
        return;
    // The Disable check mark is the inverse of Enabled; the Show mark equals Shown.
    DisableFilterA->setChecked(!f->Enabled());
    ShowFilterA->setChecked(f->Shown());
}

void TFilterEditingUi::ExecuteDisable()
{
    TCharFilterObject *f = GetSelectedFilter();
    const bool checked = DisableFilterA->isChecked();
    // Acts only when the mark and the filter disagree. An enabled filter (Enabled true) with
    // Disable checked (true) passes and is disabled, while an enabled filter with the mark cleared
    // returns here.
    if (!f || !DisableFilterA->isEnabled() || f->Enabled() != checked)
        return;
    // The cell editor is closed before the filter changes; then the grid row is repainted and the
    // form is told.
    form_.HideCellEditor();
    f->SetEnabled(!checked);
    emit model_.RowDataChanged(model_.CurrentRow);
    form_.FiltersChanged();
}

void TFilterEditingUi::ExecuteShow()
{
    TCharFilterObject *f = GetSelectedFilter();
    const bool checked = ShowFilterA->isChecked();
    // Unlike ExecuteDisable, this does not check whether the action is enabled, which lets
    // UpdateActions call it while Show is unavailable.
    if (!f || f->Shown() == checked)
        return;
    form_.HideCellEditor();
    f->SetShown(checked);
    emit model_.RowDataChanged(model_.CurrentRow);
    form_.FiltersChanged();
}

void TFilterEditingUi::ExecuteMove(int delta)
{
    if (!GetSelectedFilter())
        return;
    form_.HideCellEditor();
    form_.UpdateRowSelectMode(model_.CurrentRow);
    QTableView *grid = form_.FilterGrid();
    // The current column is kept across the move; with no current index the name column is used.
    const int column = grid->currentIndex().isValid() ? grid->currentIndex().column() : FILTER_COL_NAME;
    // When the model refuses the move, the current row and column stay as they are.
    if (!MoveCurrentFilterRow(model_, delta))
        return;
    // The model's CurrentRow, as it stands after the move, is made current again.
    MakeRowCurrent(model_.CurrentRow, column);
}

void TFilterEditingUi::MakeRowCurrent(int row, int column)
{
    QTableView *grid = form_.FilterGrid();
    // model_.CurrentRow is set first, before the grid emits its current-index change.
    model_.CurrentRow = row;
    grid->setCurrentIndex(form_.GridModel().index(row, column));
    // The whole row is selected only when the form's select mode says so.
    if (form_.UpdateRowSelectMode(row))
        grid->selectRow(row);
    form_.FilterRowSelected(row);
}

// ---------------------------------------------------------------- grid clicks

bool TFilterEditingUi::CanClickCell(int row, int column)
{
    form_.FilterGrid()->setFocus();
    const TCharFilterObject *f = model_.FilterAtRow(row);
    // A press on the picture of a fixed filter only makes its row current. It returns false, which
    // makes the hook swallow the press.
    if (column == FILTER_COL_IMAGE && f && f->Fixed()) {
        MakeRowCurrent(row, FILTER_COL_NAME);
        return false;
    }
    return true;
}

void TFilterEditingUi::ClickCell(int row, int column)
{
    // A press on the picture column only selects the row and arms popupRow_; MouseUp opens the
    // menu on release.
    if (column == FILTER_COL_IMAGE) {
        MakeRowCurrent(row, FILTER_COL_NAME);
        popupRow_ = row;
        return;
    }
    popupRow_ = -1;
    // On an editable cell the grid keeps the press; editorClick_ marks the click until MouseUp
    // clears it.
    if (model_.CanEditFilterCell(row, column)) {
        editorClick_ = true;
        return;
    }
    // Other cells are selected by a posted call after the grid has handled the press. The QPointer
    // drops the call if this object is gone by then.
    postedRow_ = row;
    QPointer<TFilterEditingUi> self(this);
    PostMainThreadCall([self] {
        if (self)
            self->SelectPostedRow();
    });
}

void TFilterEditingUi::SelectPostedRow()
{
    // The row may have been removed in the meantime, so it is checked against the current row
    // count; the slot is cleared before use.
    if (postedRow_ < 0 || postedRow_ >= model_.RowCount())
        return;
    const int row = postedRow_;
    postedRow_ = -1;
    MakeRowCurrent(row, FILTER_COL_NAME);
}

void TFilterEditingUi::MouseUp()
{
    // Picture-column presses open the row menu at the cursor on release. Every release then renews
    // the row-select mode and clears editorClick_.
    if (popupRow_ >= 0) {
        popupRow_ = -1;
        PopupGridMenu(QCursor::pos());
    }
    form_.UpdateRowSelectMode(model_.CurrentRow);
    editorClick_ = false;
}

void TFilterEditingUi::ViewportHook(void *context, QWidget *, QEvent *event, bool &handled)
{
    auto *self = static_cast<TFilterEditingUi *>(context);
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only left presses are handled here; right clicks reach the grid through its context-menu
        // signal.
        if (mouse->button() != Qt::LeftButton)
            return;
        const QModelIndex index = self->form_.FilterGrid()->indexAt(mouse->position().toPoint());
        if (!index.isValid())
            return;
        if (!self->CanClickCell(index.row(), index.column())) {
            handled = true;
            return;
        }
        self->ClickCell(index.row(), index.column());
        // The state column takes no part in the grid's own selection.
        if (index.column() == FILTER_COL_IMAGE)
            handled = true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            self->MouseUp();
    }
}

void TFilterEditingUi::FilterASGRightClickCell(int row, int column, const QPoint &globalPos)
{
    const TCharFilterObject *f = model_.FilterAtRow(row);
    // Fixed filters and rows without a filter get no menu.
    if (!f || f->Fixed())
        return;
    form_.HideCellEditor();
    form_.FilterGrid()->setFocus();
    // Right clicks on the picture column, or left of it, make the name column current instead.
    MakeRowCurrent(row, column <= FILTER_COL_IMAGE ? FILTER_COL_NAME : column);
    PopupGridMenu(globalPos);
}

void TFilterEditingUi::GridAPMPopup(const QPoint &globalPos)
{
    TFilterTableView *grid = form_.FilterGrid();
    // While a cell is being edited, the current index stays put.
    if (grid->IsEditing())
        return;
    const QModelIndex index = grid->indexAt(grid->viewport()->mapFromGlobal(globalPos));
    // Only the column follows the click; the row stays model_.CurrentRow.
    if (index.isValid() && model_.FilterAtRow(index.row()) && index.column() > FILTER_COL_IMAGE)
        grid->setCurrentIndex(form_.GridModel().index(model_.CurrentRow, index.column()));
}

void TFilterEditingUi::PopupGridMenu(const QPoint &globalPos)
{
    GridAPMPopup(globalPos);
    // The flag is set before UpdateActions so the actions are enabled as if the grid had focus,
    // even before the menu's own aboutToShow.
    gridMenuUp_ = true;
    UpdateActions();
    GridAPM->popup(globalPos);
}

// ---------------------------------------------------------------- all filters

void TFilterEditingUi::BuildAllFilters()
{
    auto button = [this](const QString &caption, const QString &name, const QString &title, const QString &note,
                         std::function<void()> handler) {
        auto *b = new TGlowButton(caption, &form_);
        b->setObjectName(name);
        b->setToolTip(Hint(title, note));
        b->setFocusPolicy(Qt::NoFocus);
        // Each button wraps a plain callback; the sender is ignored.
        b->OnClick = [handler](QObject *) { handler(); };
        form_.AllFiltersGroup()->AddControl(b, false);
        return b;
    };
    RefreshAGB = button(QStringLiteral("Refresh"), QStringLiteral("RefreshAGB"), QStringLiteral("Refresh Filters"),
                        QStringLiteral("Update filters whose characters come from Vyla texts or sample text files."),
                        [this] { RefreshFilters(false); });
    DefaultAGB = button(QStringLiteral("Default"), QStringLiteral("DefaultAGB"), QStringLiteral("Set Filters to Default"),
                        QStringLiteral("Delete all filters and insert the default filters."),
                        [this] { DefaultAGBClick(); });
    SaveAGB = button(QStringLiteral("Save"), QStringLiteral("SaveAGB"), QStringLiteral("Save"),
                     QStringLiteral("Save all currently defined filters to a file."), [this] { SaveAGBClick(); });
    LoadAGB = button(QStringLiteral("Load"), QStringLiteral("LoadAGB"), QStringLiteral("Load"),
                     QStringLiteral("Discard all current filters and load filters from a file."),
                     [this] { LoadAGBClick(); });
}

bool TFilterEditingUi::RefreshFilters(bool silent)
{
    form_.HideCellEditor();
    // The cell editor is closed first, and the result of the namespace-level RefreshFilters is
    // passed through.
    return ::RefreshFilters(model_, silent);
}

void TFilterEditingUi::DefaultAGBClick()
{
    form_.HideCellEditor();
    // Row 0 becomes current only when the model reports the reset happened.
    if (SetFiltersToDefault(model_))
        MakeRowCurrent(0, FILTER_COL_NAME);
}

void TFilterEditingUi::SaveAGBClick()
{
    form_.HideCellEditor();
    const TVCharFilterList list = model_.GetGridCharFilters();
    // An empty list shows a message and opens no save dialog.
    if (list.empty()) {
        ShowMsgBox(NothingToSaveText(), MB_ICONHAND);
        return;
    }
    const QString path = SaveFile(fio_char_filter);
    if (path.isEmpty())
        return;
    SaveCharFilters(list, path);
}

void TFilterEditingUi::LoadAGBClick()
{
    form_.HideCellEditor();
    const QString path = OpenFile(fio_char_filter);
    if (path.isEmpty())
        return;
    // Confirmation is asked after the file is chosen; ID_NOTSHOWN counts as consent along with
    // IDOK.
    const int answer = ShowMsgBox(LoadFiltersText(), MB_OKCANCEL | MB_ICONQUESTION, QStringLiteral("LoadFilterFromFile"));
    if (answer != IDOK && answer != ID_NOTSHOWN)
        return;
    TVCharFilterList list = LoadCharFilters(path);
    // A file that yields no filters leaves the current ones in place.
    if (list.empty())
        return;
    form_.SetCharFilters(list);
    MakeRowCurrent(0, FILTER_COL_NAME);
}

bool TFontForm::RefreshFilters(bool silent)
{
    // Without the filter editing UI there is nothing to refresh, and the call reports success.
    return filterEditing_ ? filterEditing_->RefreshFilters(silent) : true;
}
