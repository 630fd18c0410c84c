#pragma once
// The main window's side of the Macros and Messages pages: their ribbon
// pages and actions, the list and editor panels, the two item lists
// (TMsgItems) with their name fields, code-page selectors, start-up and
// Unicode buttons, Call Macro, and the Device page's command-file group.
// One instance per main window, owned by the window.
#include "mainwindow/ribbon/MoveMenu.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QDockWidget;
class TCmdModeForm;
class TCommonAdvPolyMenu;
class TEditFrame;
class TGlowButton;
class THTMLPopup;
class TKitAction;
class TKitEdit;
class TKitSpinEdit;
class TMForm;
class TMsgItems;
class TMultiSelectControl;
class TOfficeSelector;
class TRibbonPage;
class TRibbonToolBar;

class TMsgPageActions : public QObject {
public:
    // One page: kind 0 macros (ribbon page 2), kind 1 messages (page 3).
    struct TPage : public TItemMoveTarget {
        TMsgPageActions *owner = nullptr;
        int kind = 0;
        TRibbonPage *Page = nullptr;
        TKitAction *AddA = nullptr, *DeleteA = nullptr, *MoveA = nullptr, *SelectA = nullptr, *StartupA = nullptr,
                   *NameA = nullptr, *SaveA = nullptr, *LoadA = nullptr, *ExportA = nullptr, *ImportA = nullptr,
                   *CallMacroA = nullptr;
        TGlowButton *AddAGB = nullptr, *RemoveAGB = nullptr, *MoveAGB = nullptr, *SelectAGB = nullptr,
                    *StartupAGB = nullptr, *SaveAGB = nullptr, *LoadAGB = nullptr, *ExportAGB = nullptr,
                    *ImportAGB = nullptr, *CallMacroAGB = nullptr, *UnicodeAGB = nullptr;
        TKitEdit *NameAOE = nullptr;
        TOfficeSelector *CodePageAOS = nullptr;
        TKitSpinEdit *IndexASE = nullptr;
        QWidget *listContent = nullptr;
        std::unique_ptr<TCommonAdvPolyMenu> list;
        std::unique_ptr<TMsgItems> items;
        std::unique_ptr<TMoveMenu> moveMenu;
        std::unique_ptr<TMultiSelectControl> multiSelect;
        bool nameGuard = false;
        bool fieldsUpdating = false;

        int MoveKind() const override { return kind == 1 ? mkMessage : mkMacro; }
        int Count() const override;
        int CurrentIndex() const override;
        void Move(int from, int to) override;
    };

    explicit TMsgPageActions(TMForm &form);
    ~TMsgPageActions() override;

    // FormCreate: the two ribbon pages, their panels and the Device page's
    // command-file group.
    void CreatePages();
    // First show: the list over its panel, then its TMsgItems.
    void CreateList(int kind);
    void DestroyList(int kind);
    void DestroyItems(int kind);

    TPage &Macros() { return pages_[0]; }
    TPage &Messages() { return pages_[1]; }
    TMsgItems *Items(int kind) const { return pages_[kind == 1 ? 1 : 0].items.get(); }
    TEditFrame *Frame(int kind) const;

    // Fields from the selected item (Algorithms 1 and 2).
    void ItemSelected(int kind);
    // The Call Macro button's hint for the selected macro.
    QString CallMacroHint() const;
    void CallMacroExecute();
    bool CanCallMacro() const;

    TGlowButton *SaveCmdAGB = nullptr, *LoadCmdAGB = nullptr, *CmdEditOptionsAGB = nullptr;
    TKitAction *SaveCommandA = nullptr;

private:
    void BuildPage(TPage &p);
    void BuildPanels(TPage &p);
    void BuildDeviceCommands();
    TRibbonToolBar *MakeToolBar(TRibbonPage *page, const QString &name, const QString &caption);
    TGlowButton *MakeButton(TRibbonToolBar *bar, const QString &name, const QString &caption, bool check);
    TKitAction *MakeAction(const QString &name, const QString &caption);
    void NameChanged(TPage &p);
    void BindProjectHooks();
    bool ProjectOpen() const;
    bool HasItems(const TPage &p) const;

    TMForm &form_;
    TPage pages_[2];
    std::unique_ptr<TCmdModeForm> cmdMode_;
    QPointer<THTMLPopup> popup_;
    bool projectHooksBound_ = false;
};

// Binds the Macros and Messages pages into every main window made afterwards.
void RegisterMsgPageSteps();
TMsgPageActions *MsgPageActionsOf(const TMForm &form);
