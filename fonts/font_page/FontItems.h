#pragma once
// The controller of the Fonts page: it keeps the font list, its index
// field, the font preview and the character editor in step with the
// selected font, and edits the project's fonts through one font store. It
// owns no window: the main window hands it the controls it drives.
//
// All operations run on the GUI thread. Re-entry is kept out by flags
// (`updating`, `editing`, `busy`), each set through a scope object so that
// an engine call that raises leaves nothing set.
#include "fonts/engine/FontConvert.h"
#include "fonts/font_page/core/PreviewPage.h"

#include <QImage>
#include <QRect>
#include <QStringList>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QAction;
class QDockWidget;
class QUndoStack;
class QTimer;
class QWidget;
class TPreviewFrame;
class TCommonAdvPolyMenu;
class TDraw;
class TEditFields;
class TEEProm;
class TKitEdit;
class TKitSpinEdit;

// The character editor's own controls, on the editor's tool bar.
struct TCharEditorControls {
    TKitEdit *CurrCharAOE = nullptr;       // the current character as text
    TKitSpinEdit *CurrCharAOSE = nullptr;  // its code
    TKitSpinEdit *CharWidthAOSE = nullptr; // its width
    QAbstractButton *EraseCurrCharAGB = nullptr;
    QAbstractButton *RestoreCurrCharAGB = nullptr;
    QAbstractButton *LoadCurrCharAGB = nullptr;
    QAbstractButton *SaveCurrCharAGB = nullptr;
    QAbstractButton *CharAllAGB = nullptr; // checkable: shifts act on all characters
    QAbstractButton *ShiftUpCurrCharAGB = nullptr;
    QAbstractButton *ShiftDownCurrCharAGB = nullptr;
    QAbstractButton *ShiftLeftCurrCharAGB = nullptr;
    QAbstractButton *ShiftRightCurrCharAGB = nullptr;
    QAbstractButton *CenterCurrCharAGB = nullptr;
    QAbstractButton *AutoWidthCurrCharAGB = nullptr;
    // The tool bars of the two frames, disabled while the page is busy.
    QWidget *EditorToolBar = nullptr;
    QWidget *PreviewToolBar = nullptr;
};

class TFontItems {
public:
    // The two frames are the shared preview frame in its character-editing
    // (2) and font-preview (1) modes.
    TFontItems(QDockWidget *editPanel, QDockWidget *previewPanel, QDockWidget *listPanel, TPreviewFrame *editFrame,
               TPreviewFrame *previewFrame, TCommonAdvPolyMenu *list, TKitSpinEdit *indexEdit, TEEProm &project,
               TDraw &draw, const TCharEditorControls &controls = {}, TEditFields *fields = nullptr);
    ~TFontItems();
    TFontItems(const TFontItems &) = delete;
    TFontItems &operator=(const TFontItems &) = delete;

    // ---- events, called only when set
    std::function<void(int index)> OnItemChange;
    std::function<void(uint16_t code)> OnHoverChar;
    std::function<void()> OnItemsRemoved;
    std::function<void(const QString &format, int total, int done)> OnProgress;
    std::function<void(bool on)> OnProcessing;
    // Where the project is now and where it was last saved (native paths);
    // used to find font files that moved with the project.
    std::function<void(QString &fileName, QString &savedPath)> GetProjectPaths;
    // Asks for a bitmap file to load or save; empty when cancelled.
    std::function<QString()> AskLoadBitmapFile;
    std::function<QString()> AskSaveBitmapFile;

    // ---- list and selection
    int GetCount() const;
    int GetItemIndex() const;
    void SelectFontItem(TCommonAdvPolyMenu *list, int index);
    void ShowFont(int index);
    void IndexSpinEditChange(QObject *sender);
    QString GetItemText(int index) const;
    QString GetCurrItemText() const;
    void SetFontName(int index, const QString &name);
    void SetCurrFontName(const QString &name);
    bool IsValidFont(int index) const;
    bool IsUnicodeFont(int index) const;
    bool IsCurrUnicodeFont() const;
    bool HasCharFilters(unsigned index) const;
    bool HasVariableFilters(unsigned index) const;
    bool CheckFontSource(int index);
    void CheckAllFontSources();
    bool IsSourceAvailable(int index) const;
    void SetSourceAvailable(int index, bool available);
    void Clear();
    void FillList();
    void Reload();
    void RefreshItem(int index);
    void RefreshCharEditor();
    void UpdateCaption();
    void UpdateIndexSpinEdit();
    void SetModified();
    bool GetCharRange(int index, uint16_t &first, uint16_t &last) const;
    bool GetCurrCharRange(uint16_t &first, uint16_t &last) const;
    void SetCurrChar(uint16_t code);
    uint16_t ToUnicodeChar(uint16_t code) const;
    static bool IsFaceNameInstalled(const QString &name);

    // ---- list entries
    void AddListEntry(int index);
    void UpdateItemPicture(int index);
    std::optional<QImage> MakeItemPicture(int index);
    QString GetFontText(int index, bool withNoName) const;
    QString GetFontDescription(int index) const;

    // ---- reordering and deleting
    void ReorderFonts(TCommonAdvPolyMenu *list, int from, bool *accept, int to);
    void DeleteFonts(TCommonAdvPolyMenu *list);
    // Walks the tagged entries of a batch in list order; visit(index) may
    // remove its entry. The main window sets its batch visitor here (Escape
    // stops it, and the list's end-of-selection rule runs afterwards);
    // unset, every tagged entry is visited and the list leaves tag mode.
    using TTaggedVisit = std::function<bool(int index)>;
    std::function<int(const TTaggedVisit &visit)> VisitTagged;
    void RemoveFontItem(int index);
    void EnsureDefaultFonts();

    // ---- preview
    void UpdatePages(bool force);
    bool FindPage(uint16_t code, uint16_t &first, uint16_t &last);
    void ShowPageOfChar(uint16_t code);
    void RenderPreviewPage();
    std::optional<TCharRect> FindCharRect(uint16_t code) const;
    std::optional<TCharRect> CharRectAt(int x, int y) const;
    void SelectChar(uint16_t code);
    void SelectCharRect(const TCharRect &rect);
    void PageChange(int page);
    void PreviewMouseMove(int x, int y);
    void PreviewClick(Qt::MouseButton button, int x, int y);
    void PreviewRefreshTimer();
    // The frames' colour events: the page or the character drawn anew.
    void PreviewColorsChanged();
    void EditorColorsChanged();
    const std::vector<TCharsFromTo> &Pages() const { return pages; }
    const QImage &PreviewImage() const { return preview_image; }

    // ---- character editor
    void ShowEditChar(uint16_t code);
    void EditMouseDown(Qt::MouseButton button, int x, int y);
    void EditMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods, int x, int y);
    void SetEditPixel(int x, int y, int level);
    void DrawLine(int x0, int y0, int x1, int y1, int level);
    void CharEdited(bool modified);
    void RefreshEditorDelayed();
    void ResetDrawState();
    void EraseCurrChar();
    void RestoreCurrChar();
    void ShiftUpCurrChar();
    void ShiftDownCurrChar();
    void ShiftLeftCurrChar();
    void ShiftRightCurrChar();
    void CenterCurrChar();
    void AutoWidthCurrChar();
    void CharWidthChange(QObject *sender);
    void CharSpinChange(QObject *sender);
    void CharSpinDownClick(QObject *sender);
    void CharEditChange(QObject *sender);
    void CharEditExit(QObject *sender);
    void CopyCharToClipboard();
    void CutChar();
    void PasteChar();
    void SaveCharBitmap();
    void LoadCharBitmap();
    bool SaveCharToFile(const QString &fileName);
    bool LoadCharFromFile(const QString &fileName);
    void CharFromImage(const QImage &image);
    // The editor's drop target: only bitmap files are taken.
    static bool IsCharBitmapFile(const QString &fileName);
    bool BitmapDragOver(const QStringList &files) const;
    bool BitmapDrop(const QStringList &files);
    QImage CurrCharImage() const;
    void UpdateEditorControls();
    void EnableCurrCharEdit(bool on);
    void EnableCharWidthEdit(bool on);
    void EnableCharButtons(bool on);
    void SetEditorLevels(int index);

    // ---- undo of character edits
    // Each edit of the current character (a stroke of the mouse, paste,
    // load, erase, shifts, centring, widths; with "All" down, of every
    // character it touched) is one step. The history belongs to the font
    // shown: it starts anew when another font is shown, when the font
    // changes as a whole and after Restore.
    struct TCharEdit {
        int font = -1;
        uint16_t code = 0;  // the character to show again
        int stroke = -1;    // a mouse stroke's serial: its edits merge
        std::vector<unichar_data_t> before, after; // the characters changed
    };
    // Puts the characters of one step back (forward: as after the step).
    // False, with nothing changed, when the font no longer holds what the
    // step left (something else changed it meanwhile).
    bool ApplyCharEdit(const TCharEdit &edit, bool forward);
    void ClearUndo();

    // ---- properties
    int GetCurrWidth() const;
    int GetCurrHeight() const;
    int GetCurrHorzSpacing() const;
    int GetCurrVertSpacing() const;
    int GetCurrCodePage() const;
    bool IsCurrSymbol() const;
    bool IsCurrFixed() const;
    bool IsCurrSystemFont() const;
    bool IsCurrStartupFont() const;
    void SetCurrWidth(int width);
    void SetCurrHeight(int height);
    void SetCurrFixed(bool fixed);
    void SetCurrHorzSpacing(int spacing);
    void SetCurrVertSpacing(int spacing);
    void SetCurrSymbol(bool symbol);
    void SetCurrSystemFont(bool on);
    void SetCurrStartupFont(bool on);
    void SetHexNumberBase(bool hex);
    bool HexCodes() const { return hex_codes; }
    void DeleteFont();
    void MoveFont(int from, int to);
    void FontChanged();
    void FontPropertiesChanged();

    // The processing bracket: busy, tool bars off, OnProcessing, and the
    // busy pop-up after 300 ms. Use the scope object.
    void BeginProcessing();
    void EndProcessing();
    void ProcessingTimer();
    void SetFrameToolBarsEnabled(bool on);
    bool IsBusy() const { return busy; }
    class TProcessingScope {
    public:
        explicit TProcessingScope(TFontItems &items) : items_(items) { items_.BeginProcessing(); }
        ~TProcessingScope() { items_.EndProcessing(); }
        TProcessingScope(const TProcessingScope &) = delete;
        TProcessingScope &operator=(const TProcessingScope &) = delete;

    private:
        TFontItems &items_;
    };

    // ---- current-font queries and code fields
    bool HasFontInfo(int index) const;
    TVCharFilterList GetCurrCharFilters() const;
    std::optional<TFontSpec> GetCurrFont() const;
    int GetCurrBitsPerPixel() const;
    int GetCurrAntiAliasMode() const;
    int GetBitsPerPixel(int index) const;
    void CountRefreshable();
    int RefreshableCount() const { return refreshable_count; }
    int VariableCount() const { return variable_count; }
    void SetCodeSpinEdit(TKitSpinEdit *spin, uint16_t code, int mode) const;
    static int GetCodeSpinEdit(TKitSpinEdit *spin);
    static void SetCharEditText(TKitEdit *edit, uint16_t code, int codePage);


    // ---- fonts in and out: files, controller limits, conversions, refresh
    // The font file dialogs of the main window: the open dialog (several
    // files only when asked), the save dialog with its type index in and
    // out (2: C source), and the drop filter. Unset: nothing is chosen, and
    // drops keep the ".vylp-font" files.
    std::function<QStringList(bool multiSelect)> AskFontFiles;
    std::function<QString(const QString &defaultName, int &filterIndex)> AskSaveFontFile;
    std::function<QStringList(const QStringList &files)> AcceptFontFiles;

    int AddFontItem(unifont_t font, bool select);
    void AddAndSelectListEntry(int index);
    // Only a regular file (after resolving links) is ever opened as a font
    // file: a FIFO or a device would block the GUI thread.
    static bool IsLoadableFontPath(const QString &path);
    void LoadFontFromFile(const QString &path);
    void ReloadByLoad();
    // No list: the open dialog. Escape between files ends the batch.
    void AddFontFiles(const std::optional<QStringList> &files = std::nullopt);
    // 6 written, 7 skipped, 2 cancelled or failed; `remembered` is the
    // batch's choice (13 skip all, 14 replace all).
    int ExportFontToFile(const QString &defaultName, int index, int *remembered, bool moreFollow, bool batch);
    int ExportFontsToFolder(const QString &defaultName, int index, int *remembered, bool moreFollow,
                            const QString &folder);
    bool WriteFontFile(const QString &path, int index, bool cSource);
    QString DefaultExportName(int index) const;

    void SetSizeLimits();
    bool AntiAliasSupported() const;
    // The limits of a font read from `path`; a refusal names the file.
    bool CheckFileFontLimits(const unifont_t &font, const QString &path);
    // The controller's verdict on a measured cell, told to the user; false
    // when the font cannot be used.
    bool CheckConvertedCell(const QRect &cell, int32_t bitsPerPixel, int32_t askedMode, int32_t aaMode);
    // Converts into record `index`, measuring the cell in the same pass;
    // false when the controller cannot hold the font (the record then holds
    // the refused font and the caller puts it back).
    bool ConvertWithinLimits(int index, const TFontSpec &font, uint32_t codePage, uint16_t first, uint16_t last,
                             const TVCharFilterList &filters, int32_t bitsPerPixel, int32_t &aaMode,
                             uint16_t &topOffset);
    void SetFileFontInfo(int index, const QString &path);
    void SetConvertedFontInfo(int index, const TFontSpec &font, uint32_t codePage, uint16_t topOffset,
                              uint8_t aaMode);

    void AddFontByConvert(const TFontSpec &font, uint32_t codePage, uint16_t first, uint16_t last,
                          TVCharFilterList filters, int32_t bitsPerPixel, int32_t aaMode);
    void ReloadByConvert(const TFontSpec &font, uint32_t codePage, uint16_t first, uint16_t last,
                         TVCharFilterList filters, bool finish, int32_t bitsPerPixel, int32_t aaMode);
    void ReconvertFont(const TFontSpec &font, uint32_t codePage, uint16_t first, uint16_t last,
                       TVCharFilterList filters, bool finish, int32_t bitsPerPixel, int32_t aaMode);
    void UpdateUnicodeCharSet(const TFontSpec &font, bool addAndDelete, uint32_t codePage, uint16_t first,
                              uint16_t last, TVCharFilterList filters, bool quiet, int32_t bitsPerPixel,
                              int32_t aaMode);
    uint16_t GetCurrFirstChar() const;
    uint16_t GetCurrLastChar() const;
    void ChangeFirstChar(uint16_t code);
    void ChangeLastChar(uint16_t code);
    void RefreshFont();

    // The list is about to be freed before this object.
    void ForgetList() { list = nullptr; }

    TCommonAdvPolyMenu *List() const { return list; }
    TEEProm &Project() const { return project_; }

    // Test window: the tests look inside through these; the program does not call them.
    uint16_t GetCharWidth(int index, uint16_t code) const;
    void SetItemIndex(int index);
    uint16_t GetCurrChar() const { return curr_char; }
    const std::vector<TCharRect> &CharRects() const { return char_rects; }
    int PreviewPageIndex() const { return preview_page; }
    QUndoStack *UndoStack() const { return undo_stack.get(); }
    QAction *UndoAction() const { return undo_action; }
    // Set when Escape stopped the last batch of files.
    bool BatchStoppedByEscape() const { return batch_escape; }
    TFontConvert &Converter() { return *converter; }
    std::vector<unifont_t> &BackupFonts() { return backup_fonts; }
    QTimer *PreviewRefreshTimerObject() const { return preview_refresh_timer; }
    QTimer *ProcessingTimerObject() const { return processing_timer; }

private:
    const unifont_t *CurrFontRecord() const;
    int SelectedIndex() const;
    void SetEditorChar(uint16_t code);
    void FitPreviewImage();
    void Wire();
    void ShiftOrTransform(const QString &text, bool canAll, const std::function<void(uint16_t code, bool all)> &operation);
    void ChangeCharRun(uint16_t code, bool first);
    void CopyToBackup(int index);
    void RestoreFromBackup(int index);
    void RestoreRecord(int index, const unifont_t &record);
    int32_t PrepareCellCheck(int32_t bitsPerPixel, int32_t &aaMode);
    bool AllCharsDown() const;
    // Runs `edit` on the current character (all characters: every one) and
    // records what it changed as one step of the history.
    void RecordCharEdit(const QString &text, bool allChars, int stroke, const std::function<void()> &edit);
    std::vector<unichar_data_t> CharSnapshot(int font, uint16_t code, bool allChars) const;
    void WireUndo();

    class TFlag {
    public:
        explicit TFlag(bool &flag) : flag_(flag), old_(flag) { flag_ = true; }
        ~TFlag() { flag_ = old_; }
        TFlag(const TFlag &) = delete;
        TFlag &operator=(const TFlag &) = delete;

    private:
        bool &flag_;
        bool old_;
    };

    QPointer<TPreviewFrame> edit_frame;
    QPointer<TPreviewFrame> preview_frame;
    // Set while the page bar is moved from here: only the user's moves turn pages.
    bool page_guard = false;
    TCommonAdvPolyMenu *list = nullptr;
    QPointer<TKitSpinEdit> index_edit;
    QPointer<QDockWidget> list_panel, edit_panel, preview_panel;
    TEEProm &project_;
    TDraw &draw_;
    TCharEditorControls controls_;
    TEditFields *fields_ = nullptr;
    std::vector<unifont_t> *fonts = nullptr;
    std::vector<unifont_t> backup_fonts;
    // Whether each font's source can be had on this computer; index-aligned
    // with the fonts like the backup set. Never stored in the project.
    std::vector<bool> source_available;
    bool updating = false;
    bool hex_codes = true;
    QImage preview_image;
    uint16_t page_first_code = 0;
    uint16_t page_last_code = 0;
    std::unique_ptr<TFontConvert> converter;
    uint16_t hover_code = 0;
    uint16_t curr_char = 0;
    QTimer *preview_refresh_timer = nullptr;
    QTimer *processing_timer = nullptr;
    int draw_x = -1, draw_y = -1;
    bool draw_left = false, draw_right = false;
    bool editing = false;
    bool snap_back = false;
    bool busy = false;
    bool index_guard = false;
    bool char_edit_guard = false;
    std::vector<TCharsFromTo> pages;
    int preview_page = 0;
    int refreshable_count = 0;
    int variable_count = 0;
    bool batch_escape = false;
    std::vector<TCharRect> char_rects;
    std::unique_ptr<QUndoStack> undo_stack;
    QAction *undo_action = nullptr;
    QAction *redo_action = nullptr;
    int stroke_serial = 0;
    bool applying_undo = false;
};
