#pragma once
// The main window's Graphics page: the ribbon page with its Item,
// Properties, Color, Preview and Startup groups, the "Graphic Items" list
// and the "Preview" panel, and the page's actions over the graphic table:
// adding, reloading, refreshing, removing, saving and exporting graphics,
// names, repetitions, the disabled flag, colour and dither choices,
// transparency, the start-up picture. One instance per main window.
#include "graphics/convert/Fitting.h"
#include "mainwindow/ribbon/MoveMenu.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QAction;
class THtmlLabel;
class TCommonAdvPolyMenu;
class TGlowButton;
class TGraphicExport;
class TGraphicImport;
class TGraphicSaveDialog;
class TKitAction;
class TKitEdit;
class TKitSpinEdit;
class TMForm;
class TMultiSelectControl;
class TMyGraphics;
class TRibbonPage;
class TRibbonToolBar;
class TStartupPictureForm;
class TFormPopup;
class TPreviewFrame;
class TSizeMenuF;
class IPreviewPanel;

// Sources of AddGraphics.
enum TAddMode { amFileDialog = 0, amFile = 1, amClipboard = 2, amScreen = 3, amDropped = 4 };

class TGraphicsPageActions : public QObject, public TItemMoveTarget {
public:
    explicit TGraphicsPageActions(TMForm &form);
    ~TGraphicsPageActions() override;

    // FormCreate: the ribbon page, its panels and the fields' registration.
    void CreatePage();
    // First show: the graphic list over its panel, the settings of the
    // Preview group.
    void CreateGraphicList();
    void DestroyGraphicList();
    void LoadPreviewSettings();
    // The page is shown or left (the preview's hot keys and actions).
    void SetPreviewActive(bool on);
    // Closing is allowed: the animation stops and the preview frees its
    // images.
    void ReleasePreviewImages();

    // ---- operations other parts use
    int GraphicCount() const;
    void ShowGraphic(int index);
    // files: for modes 1 and 4; returns the number of graphics added.
    int AddGraphics(bool selection, int mode, const QStringList &files = {});
    void AddGraphicListItem(int index);
    void RefreshGraphicItem();
    void UpdateGraphicListCaption();
    int CountRefreshableGraphics();
    void RebuildList();
    void ClearList();
    // The default file name for saving the current graphic.
    QString DefaultGraphicExportName() const;

    // ---- the item actions
    void RemoveGraphics();
    void SaveGraphicsAs();
    void ReloadGraphics(bool selection);
    bool ReloadGraphic(bool selection);
    void RefreshGraphics();
    void DisableClick();
    void NameChanged();
    void IndexChanged();

    // ---- colour and preview options
    void SelectColorTag(int tag);
    void SelectDitherTag(int tag);
    void ColorMenuAboutToShow();
    void TransparencyMenuAboutToShow();
    void EndTransparencyPick();
    // A click in the preview at a point of the graphic.
    void PreviewClick(int x, int y);
    void ApplyPreview(bool noOutline);
    void AnimateClick();
    void FrameChanged();
    void RepetitionsChanged();
    void CenterClick();
    void XPosChanged();
    void YPosChanged();
    // The display size chosen in one of the previews; passOn: tell the
    // other preview (the receiving side does not pass it back).
    void SetDisplaySize(int width, int height, bool passOn);

    // ---- start-up picture
    void ApplyStartupChoice();
    void StartupButtonClick();
    void StartupDropDown();
    void StartupPopupClosed(bool chosen);
    void ShowStartupState();
    void UpdateStartupLabel();

    // TItemMoveTarget (the Move drop-down).
    int MoveKind() const override { return mkGraphic; }
    int Count() const override { return GraphicCount(); }
    int CurrentIndex() const override;
    void Move(int from, int to) override;

    TCommonAdvPolyMenu *List() const { return list_.get(); }
    TMyGraphics *Graphics() const;
    TGraphicImport &Import();
    TGraphicExport &Exporter();
    TGraphicSaveDialog &SaveDialog();

    // Test window: the tests look inside through these; the program does not call them.
    int PickKind() const { return pickKind_; }
    // The position the preview shows the graphic at.
    int PreviewX() const { return previewX_; }
    int PreviewY() const { return previewY_; }
    TStartupPictureForm *StartupForm() const { return startupForm_; }

    TMultiSelectControl *MultiSelect() const { return multiSelect_.get(); }

    // ---- seams for parts that come with the import and the image dialog
    // The image dialog for one file: IDOK loads, IDNO skips, IDCANCEL stops.
    // `selection` and `scaleDown` come back for LoadImage. Unset: the file
    // is loaded whole, without a dialog.
    std::function<int(const QString &file, bool forceSelection, TSelectionRect &selection, bool &scaleDown)>
        OpenImageDialog;
    // The open-image dialog of Add (mode 0) and Reload; unset: Qt's dialog.
    std::function<QStringList(const QString &folder, const QString &preselect, bool multiple)> ChooseImageFiles;
    // The clipboard's bitmap saved as a temporary file (empty: none).
    std::function<QString()> ClipboardImageFile;
    // The panel's screen read into a temporary file (empty: failed); the
    // controller family comes back for the monochrome rule. Unset: the
    // Receive action stays disabled.
    std::function<QString(int &family)> ReceiveScreenshot;
    // Removing a graphic from the table; unset: the page's own removal.
    std::function<bool(int index)> RemoveGraphicFromTable;

    // ---- controls (object names as in the window's forms)
    TRibbonPage *Page = nullptr;
    TKitAction *AddGraphicsA = nullptr, *AddWithSelectionA = nullptr, *LoadGraphicFromClipBoardA = nullptr,
               *ReceiveGraphicsA = nullptr, *RemoveGraphicA = nullptr, *SaveGraphicAsA = nullptr,
               *ReloadGraphicA = nullptr, *ReloadGraphicsWithSelection = nullptr, *RefreshGraphicA = nullptr,
               *SelectGraphicsA = nullptr, *DisableGraphicA = nullptr, *MoveGraphicA = nullptr, *AnimateA = nullptr,
               *ProofGraphicA = nullptr, *TransparencyA = nullptr, *StartupPictureA = nullptr;
    TGlowButton *AddAGB = nullptr, *RemoveAGB = nullptr, *SaveAsAGB = nullptr, *ReloadAGB = nullptr,
                *UpdateAGB = nullptr, *SelectGraphicsAGB = nullptr, *DisableAGB = nullptr, *MoveAGB = nullptr,
                *ColorAGB = nullptr, *DitherAGB = nullptr, *TransparencyAGB = nullptr, *AnimateAGB = nullptr,
                *CenterAGB = nullptr, *OutlineAGB = nullptr, *ProofAGB = nullptr, *StartupGraphicAGB = nullptr;
    QMenu *AddAPM = nullptr, *ReloadGraphicsAPM = nullptr, *ColorAPM = nullptr, *DitherAPM = nullptr,
          *TransparencyAPM = nullptr;
    TKitEdit *GraphNameAOE = nullptr;
    TKitSpinEdit *FrameNumberAOSE = nullptr, *RepetitionsAOSE = nullptr, *XPosAOSE = nullptr, *YPosAOSE = nullptr,
                 *GraphicListIndexASE = nullptr;
    THtmlLabel *StartupGraphicLabel = nullptr;
    // The "Preview" panel's place and the graphics preview frame in it
    // (mode 0), which shows the graphic table's picture.
    QWidget *PreviewFramePlace = nullptr;
    QPointer<TPreviewFrame> PreviewFrame;
    // The font page's side of the shared display size.
    std::function<void(int width, int height)> PassDisplaySizeToFonts;

private:
    TRibbonToolBar *MakeToolBar(const QString &name, const QString &caption);
    TGlowButton *MakeButton(TRibbonToolBar *bar, const char *name, const QString &caption, bool check);
    TKitAction *MakeAction(const char *name, const QString &caption, std::function<void()> execute,
                           std::function<bool()> enabled);
    TKitSpinEdit *MakeSpin(const char *name, const QString &label, int minimum, int maximum);
    void BuildItemGroup();
    void BuildPropertiesGroup();
    void BuildColorGroup();
    void BuildPreviewGroup();
    void BuildStartupGroup();
    void FitStartupLabel();
    void BuildPanels();
    void BindMultiSelect();
    bool ProjectOpen() const;
    bool HasSourceFile(int index) const;
    bool ColorChoiceAllowed() const;
    bool DitherChoiceAllowed() const;
    bool IsCurrentAnimated() const;
    int TargetFamily() const;
    void UpdateDitherEnabled();
    void UpdateTransparencyPicture();
    void UpdateAnimateAction();
    // The preview's empty and disabled looks for the current graphic.
    void ShowPreviewImage();
    void WirePreviewFrame();
    void UnwirePreviewFrame();
    // The frame's pop-ups, its Send progress and its panel in the window.
    void WirePreviewToWindow(TPreviewFrame &frame);
    void UnwirePreviewFromWindow(TPreviewFrame &frame);
    void HoldRibbonForPreview(bool open);
    void UpdatePreviewCaption();
    // The frame's colours were chosen: the graphic is drawn in them.
    void PreviewColorChanged();
    // The current graphic drawn black on white into the frame's own picture.
    void RenderMonochromeSend();
    void ShowPreviewPosition(int x, int y);
    void SetItemCaptionColor(int index, uint32_t bgr);
    void AfterRemove(int removedIndex);
    bool OwnRemoveGraphic(int index);
    // The seam's choice, else the program's open dialog with its thumbnail.
    QStringList ChooseFiles(const QString &folder, const QString &preselect, bool multiple);
    // The seam's answer, else the program's Select Image Area dialog; a
    // window without one loads the whole picture (IDOK).
    int AskImageArea(const QString &file, bool forceSelection, TSelectionRect &selection, bool &scaleDown);
    // The panel's screen through the program's picture sources and dialog.
    bool CanReadPanelScreenshot() const;
    QString ReadPanelScreenshot(int &family);
    QString RecentFolder() const;
    void SetRecentFolder(const QString &file);

    TMForm &form_;
    std::unique_ptr<TCommonAdvPolyMenu> list_;
    bool listTornDown_ = false; // FormDestroy ran
    std::unique_ptr<TMoveMenu> moveMenu_;
    std::unique_ptr<TMultiSelectControl> multiSelect_;
    std::unique_ptr<TGraphicImport> import_;
    std::unique_ptr<TGraphicExport> exporter_;
    std::unique_ptr<TGraphicSaveDialog> saveDialog_;
    std::unique_ptr<TFormPopup> startupPopup_;
    // The frame's panel over the device session, and a size menu of the
    // page's own where the program made none.
    std::unique_ptr<IPreviewPanel> previewPanel_;
    std::unique_ptr<TSizeMenuF> ownSizeMenu_;
    TStartupPictureForm *startupForm_ = nullptr;
    QWidget *listContent_ = nullptr;
    bool suppress_ = false;
    bool showing_ = false;
    bool applying_ = false;
    bool indexGuard_ = false, frameGuard_ = false, repGuard_ = false, xGuard_ = false, yGuard_ = false;
    bool passingSize_ = false;
    bool previewHoldsRibbon_ = false;
    int refreshable_ = 0;
    int pickKind_ = 0;
    int lastManualX_ = 0, lastManualY_ = 0;
    int previewX_ = 0, previewY_ = 0;
    bool previewDisabled_ = false;
    QString transparencyPictureKey_;
    int colorTag_ = 2, ditherTag_ = 0;
};

// Binds the Graphics page into every main window made afterwards.
void RegisterGraphicsPageSteps();
TGraphicsPageActions *GraphicsPageActionsOf(const TMForm &form);

// The preview the main window's zoom keys (Ctrl+0, Ctrl+F, Ctrl+Plus,
// Ctrl+Minus) act on: the graphic preview on the Graphics page; on the Fonts
// page the character editor while its panel holds the focus, else the font
// preview; on any other page the simulator window's preview while that window
// is the active one (given by SetSimulatorZoomTarget), else none.
class ISimulatorPreview;
ISimulatorPreview *ZoomKeyTarget(const TMForm &form);
void SetSimulatorZoomTarget(std::function<ISimulatorPreview *()> target);
