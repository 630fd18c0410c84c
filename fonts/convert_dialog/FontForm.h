#pragma once
// TFontForm, "Convert Installed Font": the dialog in which the user chooses
// how an installed face becomes a controller font (face, size, style, bits
// per pixel, anti-aliasing, a code page with a range or, in Unicode mode,
// the ordered character filters) while it shows the characters that will be
// made, a preview of the project's texts and the cost. Its state and every
// operation that needs no widget live in TFontFormModel; this class keeps
// the widgets in step with it.
//
// One instance lives for the whole program run (GetFontForm); the font page
// plays the calling orders: Init, the setters, exec(), and on Accepted the
// getters (or Result()).
#include "fonts/convert_model/FontFormModel.h"
#include "fonts/convert_model/SampleText.h"
#include "platform/fonts/FontFace.h"
#include "project/CharFilter.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QActionGroup;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedLayout;
class QTableView;
class QWidget;
class TCharClassLexer;
class TFilterEditingUi;
class TFilterGridModel;
class TFilterTableView;
class TFontItems;
class TGlowButton;
class TKitEdit;
class TKitSpinEdit;
class TMyFormSave;
class TMyRegistry;
class TOfficeSelector;
class TOfficeStatusBar;
class TRibbonPage;
class TRibbonPager;
class TRibbonToolBar;
class TSyntaxMemo;
class TWindowProcHook;

// What the dialog hands the font page after OK.
struct TFontFormResult {
    TFontSpec Font;
    bool Smooth = false; // the preview's smooth quality (bits per pixel > 1)
    int CodePage = 0;    // 65001 in Unicode mode
    uint16_t StartChar = 0;
    uint16_t EndChar = 0;
    TVCharFilterList Filters; // empty in code-page mode
    int Bpp = 1;
    int AntiAliasMode = 0;
};

// Panel 3 of the status bar: mini-HTML, or a picture and a plain text.
enum class TStatusPanel3Style { Html, ImageText };

class TFontForm : public QDialog {
    Q_OBJECT
public:
    explicit TFontForm(QWidget *parent = nullptr);
    ~TFontForm() override;

    // ---- entry points of the conversion roads ----
    // Stores the font page and prepares the dialog (Prepare); a null font
    // page is only stored.
    void Init(TFontItems *items);
    // The preparation before each showing: the first call restores the
    // stored options, every call shows the range and refills the panels.
    void Prepare();
    const TFontSpec &GetFont() const { return model_->Font; }
    bool SmoothQuality() const { return model_->Bpp > 1; }
    void SetFont(const TFontSpec &font, bool smooth = false);
    int GetCodePage() const;
    void SetCodePage(int codePage);
    void SetStartChar(uint16_t code);
    void SetEndChar(uint16_t code);
    uint16_t StartChar() const { return model_->StartChar; }
    uint16_t EndChar() const { return model_->EndChar; }
    // 1..4; any other value raises EVylaError and changes nothing.
    void SetBitsPerPixel(int bpp);
    int Bpp() const { return model_->Bpp; }
    void SetAntiAliasMode(int mode);
    int AntiAliasMode() const { return model_->AntiAliasMode; }
    void LockFontSettings(bool lock);
    void SetCharFilters(const TVCharFilterList &list);
    TVCharFilterList GetCharFilters() const { return model_->GetCharFilters(); }
    TVCharFilterList GetGridCharFilters() const { return model_->GetGridCharFilters(); }
    // Everything the roads read after OK.
    TFontFormResult Result() const;
    // The main window's layout reset: 900 x 650, panels 300 and 200.
    void ResetLayout();
    // The project's texts for previews and filters (none: the sources do
    // nothing).
    void SetTextSources(TTextEnumerator messages, TTextEnumerator macros);

    // ---- the model and the parts other dialogs' code works with ----
    TFontFormModel &Model() { return *model_; }
    TFilterGridModel &GridModel() { return *gridModel_; }
    TFilterTableView *FilterGrid() const { return FilterASG; }
    // The two groups the filter editing fills.
    TRibbonToolBar *CharacterFilterGroup() const { return filterBar_; }
    TRibbonToolBar *AllFiltersGroup() const { return allFiltersBar_; }
    // Re-reads the variable filters (text messages, macro strings, sample
    // text files); silent shows no summary. True when every one was read.
    bool RefreshFilters(bool silent);
    // Relays the tool bar after a group changed its controls.
    void ArrangeToolBar();

    // ---- operations of the dialog (public where other parts call them) ----
    void FiltersChanged();
    void DeleteFilterRow(int row);
    bool AddScriptFilter(TCharFilterObject *filter);
    void UpdateCharsetPanel();
    void UpdateSizeEstimate();
    void RefreshStatus(int row = -1);
    void ShowCharStatus(uint16_t code);
    void ShowFilterStatus(const TCharFilterObject *filter);
    void FilterRowSelected(int row);
    bool UpdateRowSelectMode(int row);
    bool GoToFilterRow(int row);
    void EditCurrentCell();
    void HideCellEditor();
    bool GridHasFocusOrEditing() const;
    // Runs when the filter rows changed by another part (moves, deletions).
    void ApplyPreviewQuality();
    void RelayoutPreview();
    void SyncFontSelectors();

    // Preview pane.
    void LoadSampleText();
    void SaveSampleText();
    void SetDefaultSampleText();
    void LoadPreviewFile(const QString &path, bool silent);
    void LoadPreviewItems(int kind, bool silent);
    void SetPreviewSource(int kind, const QString &name);
    void RefreshPreview();
    // Fills the "Text from Sample Text File Filter" submenu (the menu's
    // opening does it too).
    void FillSampleFileFilterMenu();

    // ---- widgets, named as the dialog's parts call them ----
    TRibbonPager *Pager = nullptr;
    TOfficeSelector *FontNameAOFS = nullptr;
    QComboBox *FontSizeAOFSS = nullptr; // editable: a size can be typed
    TGlowButton *BoldAGB = nullptr;
    TGlowButton *ItalicAGB = nullptr;
    TGlowButton *AntiAliasAGB = nullptr;
    QMenu *AntiAliasAPM = nullptr;
    TGlowButton *UnicodeAGB = nullptr;
    TOfficeSelector *FontCodePageAOS = nullptr;
    TKitSpinEdit *FontStartAOSE = nullptr;
    TKitEdit *FontStartAOE = nullptr;
    TKitSpinEdit *FontEndAOSE = nullptr;
    TKitEdit *FontEndAOE = nullptr;
    TGlowButton *ShowHexAGB = nullptr;
    TGlowButton *ShowGlyphLessAGB = nullptr;
    TGlowButton *ViewFilteredOnlyAGB = nullptr;
    TSyntaxMemo *CharsetSM = nullptr;
    TSyntaxMemo *SampleTextSM = nullptr;
    TFilterTableView *FilterASG = nullptr;
    QWidget *FilterPanel = nullptr;
    QWidget *BottomPanel = nullptr;
    QSplitter *VerticalSplitter = nullptr;   // Character Set | filters
    QSplitter *HorizontalSplitter = nullptr; // top | preview
    QLabel *PreviewTitleLabel = nullptr;
    TGlowButton *LoadPreviewAGB = nullptr;
    TGlowButton *RefreshPreviewAGB = nullptr;
    TGlowButton *DefaultPreviewAGB = nullptr;
    QMenu *LoadPreviewAPM = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;
    TOfficeStatusBar *StatusBar = nullptr;

    // ---- state visible to tests ----
    int FilterPanelWidth() const;
    int PreviewPanelHeight() const;
    bool HexBase() const { return model_->HexBase; }

    // Test window: the tests look inside through these; the program does not call them.
    void DeleteAllFilterRows();
    // The Add menu, the row actions and the "All Filters" buttons.
    TFilterEditingUi *FilterEditing() const { return filterEditing_; }
    QMenu *SampleFileFilterMenu() const { return sampleFileMenu_; }
    QMenu *AntiAliasMenu() const { return AntiAliasAPM; }
    int PreviewSource() const { return previewSource_; }
    const std::vector<TPreviewItem> &PreviewItems() const { return previewItems_; }
    TStatusPanel3Style StatusStyle3() const { return panel3Style_; }
    int StatusImage3() const { return panel3Image_; }
    bool IsUnicodeMode() const { return model_->UnicodeMode; }
    // How often the Character Set panel was refilled.
    int CharsetFills() const { return charsetFills_; }
    QString StatusText(int panel) const;
    // Line-number text of a preview line ("#n" or "").
    QString PreviewGutterText(int line) const;
    // The code page selector's selected page.
    int SelectedCodePage() const;

    // Handlers (the widgets' events run them; tests may too).
    void UnicodeAGBClick();
    void ShowHexAGBClick();
    void ShowGlyphLessAGBClick();
    void ViewFilteredOnlyAGBClick();
    void BoldAGBClick();
    void ItalicAGBClick();
    void AntiAliasAGBClick();
    void FontNameAOFSChange();
    void FontNameAOFSSelect(bool withSender);
    void FontSizeAOFSSSelect();
    void FontSizeAOFSSChange();
    void CommitFontSize();
    void ApplySizeText();
    void FontCodePageAOSChange();
    void FontStartAOSEChange();
    void FontEndAOSEChange();
    void FontStartAOEChange();
    void FontEndAOEChange();
    void FontStartAOEExit();
    void FontEndAOEExit();
    // The 800 ms timer after the font list moved.
    QTimer FontNameChangeTimer;
    // The 300 ms timer after the Character Set panel was resized.
    QTimer CharsetResizeTimer;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The dialog whole on the work area of its screen: a screen too small
    // for its size (a laptop at 200 %) gets it smaller, down from its
    // designed least size where need be.
    void FitOnWorkArea();
    QSize designedMinimum_;
    // The least widths of the first three status panels; each grows to its text.
    static constexpr int StatusPanelWidths[3] = {150, 70, 150};
    std::unique_ptr<TMyRegistry> ownRegistry_;
    TFontFormModel *model_ = nullptr;
    TFilterGridModel *gridModel_ = nullptr;
    TFilterEditingUi *filterEditing_ = nullptr;
    TFontItems *fontItems_ = nullptr;
    TRibbonPage *page_ = nullptr;
    TRibbonToolBar *appearanceBar_ = nullptr;
    TRibbonToolBar *unicodeBar_ = nullptr;
    TRibbonToolBar *codePageBar_ = nullptr;
    TRibbonToolBar *rangeBar_ = nullptr;
    TRibbonToolBar *viewBar_ = nullptr;
    TRibbonToolBar *filterBar_ = nullptr;
    TRibbonToolBar *allFiltersBar_ = nullptr;
    QMenu *sampleFileMenu_ = nullptr;
    QWidget *viewSlot_ = nullptr;
    QStackedLayout *viewStack_ = nullptr;
    QActionGroup *bppGroup_ = nullptr;
    QActionGroup *modeGroup_ = nullptr;
    std::vector<QAction *> bppActions_;
    std::vector<QAction *> modeActions_;
    TCharClassLexer *charsetLexer_ = nullptr;
    TCharClassLexer *sampleLexer_ = nullptr;
    TMyFormSave *formSave_ = nullptr;
    std::vector<std::unique_ptr<TWindowProcHook>> hooks_;
    QString panelTexts_[4];
    TStatusPanel3Style panel3Style_ = TStatusPanel3Style::Html;
    int panel3Image_ = -1;
    bool updating_ = false;
    bool fontLocked_ = false;
    bool initialised_ = false;
    bool placementRestored_ = false;
    bool startGuard_ = false;
    bool endGuard_ = false;
    int previewSource_ = 0;
    QString lastPreviewFile_;
    std::vector<TPreviewItem> previewItems_;
    bool previewHintShown_ = false;
    int charsetFills_ = 0;
    int pendingFilterWidth_ = 300;
    int pendingPreviewHeight_ = 200;
    bool sizesPending_ = false;

    TMyRegistry &Settings();
    void BuildToolBar();
    void BuildPanels();
    void BuildStatusBar();
    void ConnectHandlers();
    void ApplyBold();
    void ApplyItalic();
    void ApplyModeLayout();
    void ShowCodes();
    void ShowCodeInSpin(TKitSpinEdit *spin, uint16_t code);
    void SetCharEdit(TKitEdit *edit, uint16_t code);
    int SpinCode(TKitSpinEdit *spin) const;
    void CharEditChanged(bool first);
    void FillSizeList(const QString &name);
    void WriteStatus(int panel, const QString &text);
    void WriteStatus3Html(const QString &html);
    void WriteStatus3Image(int image, const QString &text);
    void RestyleMemos();
    void ShowMemoCaretStatus(TSyntaxMemo *memo);
    void RefreshCaretStatus();
    void ApplyPanelSizes(int filterWidth, int previewHeight);
    void SaveCloseSettings();
    void ShowPreviewHint(bool silent);
    void ApplyPreviewGutter();
    void PreviewSetText(const QString &text);
    bool FilterKeyDown(int key, Qt::KeyboardModifiers modifiers);
    static void GridHook(void *context, QWidget *control, QEvent *event, bool &handled);
    static void MemoWheelHook(void *context, QWidget *control, QEvent *event, bool &handled);
};

// The program's one dialog (null before it is made and after it is freed).
TFontForm *GetFontForm();
void SetFontForm(TFontForm *form);

// Runs the dialog modally after the caller prepared it; the result when the
// user confirmed with OK.
bool RunFontForm(TFontForm &form, TFontFormResult &result);
