#pragma once
// The filter-editing controls of the conversion dialog: the Add button with
// its menu of filters and language scripts, the five row actions with their
// buttons and the grid's pop-up menu, the grid's clicks, and the "All
// Filters" buttons Refresh, Default, Save and Load. The rules behind them
// live in fonts/convert_model (FilterEditor.h); this class binds them to
// widgets. TFontForm makes one while it is created and owns it.
#include "fonts/convert_model/FilterEditor.h"
#include "foundation/FileKind.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <set>

class QAction;
class QEvent;
class QMenu;
class QWidget;
class TFontForm;
class TGlowButton;
class TKitAction;
class TWindowProcHook;

// The program's file dialogs (the main window installs its own; without them
// Qt's dialogs are used). Each gives the chosen file or "" when cancelled.
struct TFilterFileDialogs {
    std::function<QString(int kind)> Open;
    std::function<QString(int kind)> Save;
};
void SetFilterFileDialogs(TFilterFileDialogs dialogs);

class TFilterEditingUi : public QObject {
    Q_OBJECT
public:
    explicit TFilterEditingUi(TFontForm &form);
    ~TFilterEditingUi() override;

    // ---- add menu ----
    TGlowButton *FilterAddAGB = nullptr;
    QMenu *FilterAddPM = nullptr;
    QMenu *ByGeographicMI = nullptr;
    QMenu *ByNameMI = nullptr;
    QMenu *ByRangeMI = nullptr;
    // A menu entry's click; a sender that is not one of the menu's entries
    // changes nothing.
    void AddFilterClick(QObject *sender);
    TCharFilterObject *AddUserRangeFilter(bool include);

    // ---- row actions ----
    TKitAction *DeleteFilterA = nullptr;
    TKitAction *DisableFilterA = nullptr;
    TKitAction *ShowFilterA = nullptr;
    TKitAction *MoveFilterUpA = nullptr;
    TKitAction *MoveFilterDnA = nullptr;
    TGlowButton *FilterDeleteAGB = nullptr;
    TGlowButton *DisableFilterAGB = nullptr;
    TGlowButton *ShowFilterAGB = nullptr;
    TGlowButton *MoveUpAGB = nullptr;
    TGlowButton *MoveDnAGB = nullptr;
    QMenu *GridAPM = nullptr;
    // The selected filter: the current row's, only while the grid has the
    // focus or its editor is open (or its pop-up menu is up).
    TCharFilterObject *GetSelectedFilter() const;
    // The enabling rules of the five actions, as the idle pass runs them.
    void UpdateActions();
    // The check marks of Disable and Show follow the selected row.
    void RowSelected(int row);

    // ---- grid clicks ----
    void FilterASGRightClickCell(int row, int column, const QPoint &globalPos);

    // Test window: the tests look inside through these; the program does not call them.
    int PopupRow() const { return popupRow_; }

    // ---- all filters ----
    TGlowButton *RefreshAGB = nullptr;
    TGlowButton *DefaultAGB = nullptr;
    TGlowButton *SaveAGB = nullptr;
    TGlowButton *LoadAGB = nullptr;
    bool RefreshFilters(bool silent);
    void DefaultAGBClick();
    void SaveAGBClick();
    void LoadAGBClick();

private:
    TFontForm &form_;
    TFontFormModel &model_;
    std::set<const QAction *> addActions_;
    std::unique_ptr<TWindowProcHook> viewportHook_;
    int popupRow_ = -1;
    bool editorClick_ = false;
    bool gridMenuUp_ = false;
    int postedRow_ = -1;

    void BuildAddMenu();
    void FillMenu(QMenu *menu, const std::vector<TFilterMenuEntry> &entries);
    void BuildActions();
    void BuildAllFilters();
    void PopupGridMenu(const QPoint &globalPos);
    void GridAPMPopup(const QPoint &globalPos);
    void SelectPostedRow();
    void MakeRowCurrent(int row, int column);
    void ExecuteDisable();
    void ExecuteShow();
    void ExecuteMove(int delta);
    bool CanClickCell(int row, int column);
    void ClickCell(int row, int column);
    void MouseUp();
    static void ViewportHook(void *context, QWidget *control, QEvent *event, bool &handled);
};
