#pragma once
// The main window's side of the Fonts page: the ribbon page with its Item,
// Properties and Defaults groups, the three dock panels (font list, font
// preview, character editor) and the font page controller that drives
// them, the property fields' handlers and the character readout in the
// status bar. One instance per main window, owned by the window.
#include "mainwindow/ribbon/MoveMenu.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class IFontConvertDialog;
class QDockWidget;
class QMenu;
class TFontRefreshForm;
class TFormPopup;
class QToolButton;
class TPreviewFrame;
class IPreviewPanel;
class TSizeMenuF;
class TCommonAdvPolyMenu;
class TFontItems;
class TGlowButton;
class TKitAction;
class TKitEdit;
class TKitSpinEdit;
class TMForm;
class TMultiSelectControl;
class TRibbonPage;
class TRibbonToolBar;

class TFontPageActions : public QObject, public TItemMoveTarget {
public:
    explicit TFontPageActions(TMForm &form);
    ~TFontPageActions() override;

    // FormCreate: the ribbon page, the panels' controls and the fields'
    // registration with the edit-field registry.
    void CreatePage();
    // First show: the font list over its panel and the controller.
    void CreateFontList();
    void DestroyFontList();
    void DestroyFontItems();
    // "FontRibbon"/"FontHexNumberBase" applied as by a click.
    void LoadNumberBase();
    // The first show: the two frames read their settings and initialise.
    void LoadFrameSettings();
    // Whether the frames' page is shown.
    void SetFramesActive(bool on);
    // The display size both previews share changed elsewhere: the font
    // preview takes it and lays its pages out again.
    void DisplaySizeChanged(int width, int height);
    // The font preview's caption and size limits follow the target's
    // colours (a monochrome controller or a colour one).
    void ShowTargetColours();

    // Fields from the current font (or reset without one).
    void UpdateFontFields();
    // Status panel 2: the character under the mouse or the cursor.
    void ShowCharReadout(uint16_t code);
    void SetNumberBase(bool hex);

    TFontItems *Items() const { return items_.get(); }
    TCommonAdvPolyMenu *List() const { return list_.get(); }

    // TItemMoveTarget (the Move drop-down).
    int MoveKind() const override { return mkFont; }
    int Count() const override;
    int CurrentIndex() const override;
    void Move(int from, int to) override;


    // ---- fonts in and out: files, conversions, refresh
    // The conversion dialog, made by the part that brings it. Until one is
    // registered the conversion actions (Add by conversion, Reload by
    // conversion, Unicode character filters) are not made at all.
    using TConvertDialogFactory = std::function<IFontConvertDialog *(TMForm &form)>;
    static void RegisterConvertDialog(TConvertDialogFactory factory);
    IFontConvertDialog *ConvertDialog();
    // The bulk-export dialog: false when cancelled; gives the mode (into
    // one folder or each through its own save dialog) and the folder. Unset:
    // each tagged font goes through its own save dialog.
    std::function<bool(int kind, int count, bool &toFolder, QString &folder)> MultipleExport;
    void AddFontFilesToProject(const std::optional<QStringList> &files);
    void AddFontByConvertAExecute();
    void ReloadFontByConvert();
    // Returns false when the road ended before the update.
    bool UpdateUnicodeFont(bool showDialog, bool addAndDelete, bool singleFont);
    void UnicodePropertiesAGBClick();
    void SaveFontAsAExecute();
    void RefreshFonts(bool update);
    // Makes the Refresh drop-down's form (main.cpp's forms list; the first
    // show makes it when nothing did).
    void CreateRefreshForm();
    TKitAction *AddFontByConvertA = nullptr, *SaveFontAsA = nullptr, *RefreshFontA = nullptr,
               *ReloadFontA = nullptr;
    QAction *FontConvertMI = nullptr, *FontLoadMI = nullptr, *MenuItem9 = nullptr, *MenuItem10 = nullptr;
    TGlowButton *AddFontAGB = nullptr, *SaveFontAsAGB = nullptr, *ReloadFontAGB = nullptr,
                *RefreshFontAGB = nullptr;
    QMenu *AddFontAPM = nullptr, *ReloadFontAPM = nullptr;
    TFontRefreshForm *FontRefreshForm = nullptr;
    TFormPopup *FontRefreshTPM = nullptr;

    // The page's controls (object names as in the window's forms).
    TRibbonPage *Page = nullptr;
    TKitAction *DeleteFontA = nullptr, *MoveFontA = nullptr, *SelectFontsA = nullptr, *NameFontA = nullptr;
    TGlowButton *RemoveFontAGB = nullptr, *MoveFontAGB = nullptr, *SelectFontsAGB = nullptr;
    TKitEdit *FontNameAOE = nullptr, *FontStartAOE = nullptr, *FontEndAOE = nullptr;
    TKitSpinEdit *FontStartAOSE = nullptr, *FontEndAOSE = nullptr, *FontWidthAOSE = nullptr,
                 *FontHeightAOSE = nullptr, *FontXSpacingAOSE = nullptr, *FontYSpacingAOSE = nullptr;
    TGlowButton *FontHexNumberBaseAGB = nullptr, *FontFixedAGB = nullptr, *FontSymbolAGB = nullptr,
                *FontStartupAGB = nullptr, *FontSystemAGB = nullptr, *UnicodePropertiesAGB = nullptr;
    TKitSpinEdit *FontListIndexASE = nullptr;
    TPreviewFrame *FontPreviewFrame = nullptr, *FontEditFrame = nullptr;

private:
    TRibbonToolBar *MakeToolBar(const QString &name, const QString &caption);
    TGlowButton *MakeButton(TRibbonToolBar *bar, const char *name, const QString &caption, bool check);
    TKitSpinEdit *MakeSpin(const char *name, const QString &label, int minimum, int maximum);
    TKitEdit *MakeEdit(const char *name, int maxLength);
    void BuildPanels();
    void WireFields();
    // The Select button, its menu and tagged batches over the font list.
    void BindMultiSelect();
    bool HasFonts() const;
    bool ProjectOpen() const;
    // The field handlers of the page's property group.
    void StartCharChanged();
    void EndCharChanged();
    void StartEditChanged();
    void EndEditChanged();
    void NameChanged();
    void ApplyFirstChar(int code);
    void ApplyLastChar(int code);
    void CreateFileControls(TRibbonToolBar *item);
    void BindFileRoads();
    void FontProcessing(bool on);
    void RefreshDropDownClosed();
    bool RunUnicodeUpdate(bool showDialog, bool addAndDelete, bool singleFont);
    QList<int> TaggedFonts() const;
    bool fontBusy_ = false;
    bool controlsWereEnabled_ = true;
    IFontConvertDialog *dialog_ = nullptr;

    TMForm &form_;
    std::unique_ptr<TCommonAdvPolyMenu> list_;
    std::unique_ptr<TFontItems> items_;
    std::unique_ptr<TMoveMenu> moveMenu_;
    std::unique_ptr<TMultiSelectControl> multiSelect_;
    struct TEditorControls;
    std::unique_ptr<TEditorControls> editor_;
    QWidget *listContent_ = nullptr;
    std::unique_ptr<TSizeMenuF> ownSizeMenu_;
    // The device the font preview's Send writes to; the frame forgets it
    // when the page goes first.
    std::unique_ptr<IPreviewPanel> previewPanel_;
    QPointer<TPreviewFrame> panelFrame_;
    bool fieldsUpdating_ = false;
    bool nameGuard_ = false, startGuard_ = false, endGuard_ = false;
};

// Binds the Fonts page into every main window made afterwards.
void RegisterFontPageSteps();
TFontPageActions *FontPageActionsOf(const TMForm &form);
