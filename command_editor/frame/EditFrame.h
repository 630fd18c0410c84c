#pragma once
// TEditFrame: the command editor. One frame sits on each of three pages:
// device commands (a terminal towards the panel), macros and messages. It
// holds the entry editor, the entry and response hex panels, the response
// view, a hidden scratch editor and its timers; it compiles the entry text
// into command bytes as the user types, colours it with the page's scheme,
// locates the commands under the caret or the selection for sending, shows
// the panel's replies, and reads and writes command text files.
#include "command_editor/codec/RawPosInfo.h"
#include "command_editor/files/CommandTextFiles.h"
#include "command_editor/editing/FindWindowLink.h"
#include "command_editor/frame/ItemData.h"
#include "command_editor/services/BookmarkList.h"
#include "command_editor/services/SearchMarks.h"
#include "command_editor/frame/CommandAssist.h"

#include <QByteArray>
#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class TGlowButton;
class TMemoFind;
class TMemoHoverHint;
class TProcessThread;
struct THexJob;
class TSchemeLexer;
class TSyntaxMemo;
class TWindowProcHook;

enum TEditPageKind { em_commands = 0, em_macros = 1, em_messages = 2 };

// The display text of one received byte ("[ACK]", "[1F]", "A").
QString DefaultReplyByteText(uint8_t byte);

class TEditFrame : public QWidget, public IParamEditorView {
    Q_OBJECT
public:
    explicit TEditFrame(QWidget *parent = nullptr);
    ~TEditFrame() override;

    // ---- life
    void Setup(int pageKind);
    void Activate();
    void Deactivate();
    void Shutdown();
    bool IsModeKeyDown() const;
    void AfterDock() { FitHexPanels(); }
    void FitHexPanels();
    void SetResponseVisible(bool visible);
    void SetWhiteSpaceMode(int mode);
    bool HasSelection() const;
    TSyntaxMemo *GetFocusedMemo() const;
    // The editor the tool bar's buttons act on: the one with the focus, else
    // the one that had it last (the entry editor before any had it).
    TSyntaxMemo *ActiveMemo() const;

    bool IsPageActive() const { return pageActive_; }
    QString GetSettingsSection() const;

    // ---- notifications
    std::function<void()> OnClearResponse;
    std::function<void(int kind, const QString &text)> OnStatusText;
    std::function<void(TEditFrame *frame, QPoint point)> OnPopupRequest;
    std::function<void(int item)> OnCurrentItemChanged;
    std::function<void(int item)> OnItemTextChanged;
    // The listen mode of the device link (pages 0 and 1 switch it).
    std::function<void(bool on)> OnListenMode;
    // The display text of a received byte; DefaultReplyByteText without.
    std::function<QString(uint8_t byte)> ReplyByteText;

    // ---- compilation
    void EntryAMChange();
    void UpdateHexEntry(bool showHex);
    void CompileItem(int n);
    void SelectItem(int n, bool showHex);
    int ItemIndexAtPos(int position) const;
    int GetItemStart(int n) const;
    int GetItemEnd(int n) const;
    int GetItemBodyStart(int n) const;
    int GetItemBodyEnd(int n) const;
    QString GetItemText(int n) const;
    int GetItemCodePage(int n) const;
    const TVRawPosInfo *GetItemPosInfo(int n) const;
    int FindPosRecord(const TVRawPosInfo *records, int position, bool backward) const;
    int TextMode() const { return textMode_; }
    int EntryCodePage() const { return entryCodePage_; }
    void SetEntryCodePage(int codePage);
    std::vector<TItemData> &Items() { return items_; }
    bool ItemsUpdating() const { return itemsUpdating_; }

    // ---- item blocks of the macro and message pages
    // Removes every block: no text, ranges or undo history; read-only.
    void ClearItems(bool endUpdate);
    // Appends block `index` (the number of items appended so far; anything
    // else changes nothing and gives false). Code page 0: the ANSI page.
    bool AppendItemBlock(const QString &name, int index, const QString &text, int codePage);
    // A reload: blocks appended between the two go into one text that
    // replaces the editor's at the end.
    void BeginItemsReload(bool beginUpdate);
    void EndItemsReload(bool keepResponsive);
    void SetItemCollapsed(int n, bool collapse, bool refresh);
    void GetItemLines(int n, int &first, int &last) const;
    std::vector<uint8_t> GetCollapsedStates() const;
    void SetAllCollapsed(bool collapse);
    void ToggleItemCollapsed(int n);
    void ToggleCurrentItemCollapsed();
    // A copy of item n's bytes (compiled first when changed); none for an
    // index outside the items.
    std::optional<QByteArray> GetItemBytes(int n);
    QString GetItemDisplayText(int n);
    void SetItemName(int n, const QString &name);
    // Rewrites the header and marks item n changed, so its bytes follow.
    void SetItemCodePage(int n, int codePage);
    void SetCodePage(int codePage);
    void SetTempEditorText(const QString &text);
    void GetCaretItemPosition(int &item, int &offset) const;
    int ItemOffsetToTextPos(int n, int offset) const;
    void ScrollToItem(int n, int offset);
    void RefreshEntry();
    void FocusEntry();
    void SetEntryFocus();
    void UpdateEntryTitle();
    QString EntryTitle() const;
    bool EntryEmpty() const;
    // The update of the three collapse actions: only the toggle follows the
    // focus and the caret's item; the two whole-list actions stay enabled.
    void CanCollapseExpandUpdate();

    // ---- command location and sending
    int CommandIndexAt(int position) const;
    QString LocateCommandsAtCaret(bool quiet, int byteOffset, int textOffset, bool allowAfter);
    const QByteArray *GetLocatedCommandBytes();
    const std::vector<uint8_t> *GetEntryBytes();
    void HighlightCurrentCommand(bool on, bool refreshHex);
    void RemoveCommandHighlight();
    void KeepSelectionVisible(bool keep);
    // The send actions: "Send" (the selected commands after a question, or
    // the whole entry) and "Send Command at Caret Position". send hands the
    // bytes to the device link (raw); false when nothing was sent.
    using TSendBytes = std::function<bool(const QByteArray &bytes)>;
    // The program's send actions, offered in the entry's context menu and
    // in the Edit drop-down; refresh brings their states up to date first.
    void SetSendActions(const QList<QAction *> &actions, std::function<void()> refresh);
    bool SendCommandText(const TSendBytes &send);
    bool SendCommandAtCaret(const TSendBytes &send);
    bool CanSendCommandAtCaret() const;
    // The selection holds every command's text, from the first backslash to
    // the last character that gives a byte: sending it sends the whole text.
    bool SelectionCoversAllCommands() const;
    // Commands the reference does not accept among the bytes [first,
    // first + count) of the current unit; the location stays as it was.
    int CountCommandErrors(int firstByte, int byteCount);
    // Busy: rebuilding its items, the commands pop-up open, not set up or
    // shutting down; the send actions wait.
    bool IsBusy() const;

    // ---- response
    void AppendResponse(const QByteArray &received);
    void ClearResponse();
    // The characters a wrapped line of the response view holds; 0 while it
    // has no width.
    int ReplyViewColumns() const;

    // ---- files
    void LoadEntryFromFile(const QString &fileName);
    void LoadCommandFile() { LoadEntryFromFile(QString()); }
    // form 0: chosen in the dialog; 1 Unicode, 2 ANSI, 3 HTML, 4 RTF.
    bool SaveMemoToFile(TSyntaxMemo *memo, const QString &fileName, bool unicode, int dialogKind, int form = 0);
    void SaveEntryToFile() { SaveMemoToFile(entryAM_, QString(), true, 0); }
    void SaveTempEditorToFile(int dialogKind) { SaveMemoToFile(tempAM_, QString(), true, dialogKind); }
    QString LastCommandPath() const;
    static QString WelcomeFilePath();
    // The open and save dialogs (kinds 5 to 9); unset: no dialog, nothing
    // chosen. The save dialog also gives the chosen form (1 to 4).
    std::function<QString(int kind, int filter)> OpenDialog;
    std::function<QString(int kind, int &form)> SaveDialog;

    // ---- the parameter editor's view
    int CaretPosition() const override;
    QPoint TextPosToScreen(int position) const override;
    void FocusEditor() override;
    void SetCaretIndicator(bool on) override;

    // ---- completion and command help through the commands pop-up
    // Opens the pop-up for the command at the caret (its parameter editor),
    // or the list of all commands when there is none (Ctrl+Space).
    void ParamCompletionAExecute();
    // The pop-up's result: the command text that replaces the command the
    // completion opened on, or goes in at the caret; empty: cancelled.
    void ParamPopupClosed(const QString &text);
    // F1: the open pop-up's selected entry first, else the command at the
    // caret ("Command Overview" without one).
    void GetCommandHelpAExecute();
    // The automatic completion: 2 s after the last printable key inside an
    // erroneous command, once per error.
    void AutoParmTimerTimer();
    void AutoParmMIClick();
    void AutoHelpMIClick();
    // Whether a help viewer is bound: until one is, the help items are
    // hidden and the automatic help opens nothing (F1 still reaches the
    // lookup's help function).
    static bool &HelpServiceBound();
    // Puts a control-sequence template at the caret: "<" and ">" stand for
    // literal braces, "[...]" goes in without its brackets and is selected,
    // "{...}" goes in with its braces and is selected. One undo step; never
    // into a protected header or end line.
    void InsertHintText(const QString &templateText);

    // ---- hover hint: the command under the resting mouse
    void EntryAMMouseMove(Qt::KeyboardModifiers modifiers, const QPoint &globalPos);
    void CmdHintTimerTimer();
    void ShowCommandHint(const QString &hint, int textStart, int width);
    void HookShowHint(bool on);
    QString GetCaretHelpTitle();
    // The modifier keys as the hint timers see them; the application's
    // state unless a test sets its own.
    std::function<Qt::KeyboardModifiers()> KeyboardModifiers;

    // ---- syntax check
    void CheckSyntax(int item, bool showHex, bool clearOld);
    // A user range of the entry editor; -1 when the editor refused it.
    int AddUserRange(int start, int end, int tag, const QString &styleName);
    int CountSyntaxErrors(int &itemsWithErrors);
    QString GetSyntaxErrorSummary();
    void SyntaxCheckTimerTimer();
    void SyntaxErrorMsgTimerTimer();
    void NextSyntaxErrorAExecute();
    // Whether the commands pop-up of this frame's lookup is open: no check
    // runs and no summary shows while it is. Bound by whoever owns the
    // pop-up; unset: never open.
    std::function<bool()> PopupOpenState;
    bool IsPopupOpen() const;

    // ---- editor commands, bookmarks and menus
    void EntryAMExecuteCommand(int number, bool &handled);
    bool EntryAMSetBookmark(int number, int position);
    void SetBookmarkClick(int number);
    void ClearAllBookmarksClick();
    void GotoBookmarkClick(int number);
    std::vector<TEditBookmark> CollectBookmarks() const;
    void FillBookmarkMenus(QMenu *gotoMenu, QAction *clearItem, QMenu *toggleMenu);
    // The context menu of an editor and the drop-down of editor commands;
    // the caller owns the menu (it deletes itself when closed).
    QMenu *BuildEditMenu(TSyntaxMemo *target);
    QMenu *BuildEditDropDown();
    void ShowEditMenu(TSyntaxMemo *target, const QPoint &globalPos);
    void ShowEditDropDown(const QPoint &globalPos);
    QMenu *LastMenu() const;
    void EraseEntryAUpdate();
    void EraseEntryAExecute();

    // ---- find and replace through the program's find window
    static TFindWindowLink &FindWindow();
    void ShowFindWindow(TSyntaxMemo *memo, bool replace);
    void SearchAExecute();
    void ReplaceAExecute();
    void SearchAgainAExecute();
    bool FindNext(bool newSearch);
    void ReportNotFound(const QString &findText, bool noMore);
    void TextFindClosed();
    TSyntaxMemo *FindMemo() const;

    // ---- hex views
    void UpdateEntryHex(bool noHighlight);
    void ScheduleEntryHexUpdate();
    void UpdateResponseHex();
    bool CancelEntryHexJob();
    bool CancelResponseHexJob();
    int FitHexColumns(TSyntaxMemo *view, QLabel *caption);
    int GetHexBytesPerLine(const QWidget *control) const;
    // view: 1 entry, 2 response; the end byte marked, or -1.
    int MirrorCaretToHex(int view, bool highlight, bool force);
    bool HexJobRunning(int kind) const;
    // The bytes [first, end) of the records that the character at offset
    // produced; -1 when none.
    static int CaretByteRange(const TVRawPosInfo *records, int offset, int &end);
    // The colour a hex cell takes: that of the text which produced byte n
    // of the view (1 entry, 2 response); invalid when none.
    QColor HexGetStyleEntry(int view, int byteIndex) const;

    // ---- parts
    TSyntaxMemo *EntryAM() const { return entryAM_; }
    // The commands button, which the note on automatic help points at.
    TGlowButton *ParamButton() const { return paramAGB_; }
    bool AutoHelpEnabled() const { return autoHelpEnabled_; }
    void SetEntryHexWidth(int width);
    void SetResponseHexWidth(int width);
    void SetResponseHeight(int height);
    void EntryHexAGBClick();
    void ResponseHexAGBClick();
    // The width FitHexPanels remembered last (one for all frames).
    static int &FitRememberedWidth();

    // ---- font and zoom
    // The editors' face: fixed pitch at 10 points.
    static QFont EditorFont();
    // The entry, the entry hex view, the response and the response hex view.
    std::array<TSyntaxMemo *, 4> ZoomedMemos() const;
    int MemoZoom(TSyntaxMemo *memo) const;
    // step > 0 in, < 0 out, 0 back to the designed size.
    void ZoomMemo(TSyntaxMemo *memo, int step);

    // Test window: the tests look inside through these; the program does not call them.
    // A seam: the program shows its own welcome file; tests set another one
    // (empty: the program's own again).
    static void SetWelcomeFilePath(const QString &path);
    QTimer &ChangeTimer() { return changeTimer_; }
    bool IsResponseVisible() const;
    // The hover hint's timers and where its hint was put.
    QTimer &CmdHintTimer();
    QTimer &FakeCursorTimer();
    QPoint HintPos() const;
    int EntryHexWidth() const;
    int ResponseHexWidth() const;
    int ResponseHeight() const;
    // Counts the refreshes RefreshHexAfterChange ran (the change timer's
    // work), for whoever needs to see the timer's effect.
    int RefreshCount() const { return refreshCount_; }
    bool IsSetUp() const { return isSetUp_; }
    const std::vector<uint8_t> &EntryBytes() const { return entryBytes_; }
    int CurrentItem() const { return currentItem_; }
    int CurrentBodyStart() const { return currentBodyStart_; }
    void SetItemsUpdating(bool on) { itemsUpdating_ = on; }
    // Compiles of the whole entry or of an item so far.
    int CompileCount() const { return compileCount_; }
    QAction *ToggleCollapseAction() const { return toggleCollapseA_; }
    QAction *CollapseAllAction() const { return collapseAllA_; }
    QAction *ExpandAllAction() const { return expandAllA_; }
    int LocatedByteStart() const { return locatedByteStart_; }
    int LocatedByteCount() const { return locatedByteCount_; }
    int LocatedTextStart() const { return locatedTextStart_; }
    int LocatedTextLength() const { return locatedTextLength_; }
    int HighlightLength() const { return highlightLength_; }
    const QByteArray &ResponseBytes() const { return responseBytes_; }
    const TVRawPosInfo &ResponsePositions() const { return responsePositions_; }
    QTimer &AutoParmTimer() { return autoParmTimer_; }
    // The commands button's drop-down (completion, help, the two options).
    QMenu *AutoCompleteMenu() const { return autoCompleteAPM_; }
    QAction *AutoParmItem() const { return autoParmMI_; }
    QAction *AutoHelpItem() const { return autoHelpMI_; }
    // How many hints were built (lookups of a command's hint).
    int HintBuildCount() const { return hintBuildCount_; }
    int SyntaxErrorCount() const { return syntaxErrorCount_; }
    int OfferedErrorPos() const { return offeredErrorPos_; }
    QTimer &SyntaxErrorMsgTimer() { return syntaxErrorMsgTimer_; }
    TGlowButton *SyntaxErrorButton() const { return syntaxErrorAGB_; }
    TSyntaxMemo *MenuTarget() const { return menuTarget_; }
    QAction *EraseEntryAction() const { return eraseEntryA_; }
    void SetHexBytesPerLine(int entry, int response) { entryBytesPerLine_ = entry; responseBytesPerLine_ = response; }
    int HexDumpCount() const { return hexDumpCount_; }
    std::pair<int, int> HexMarkedRange(int view) const { return view == 1 ? entryHexMarked_ : responseHexMarked_; }
    QString HexGutterTextAt(int view, int line) const;
    TSyntaxMemo *EntryHexAM() const { return entryHexAM_; }
    TSyntaxMemo *ResponseAM() const { return responseAM_; }
    TSyntaxMemo *ResponseHexAM() const { return responseHexAM_; }
    QWidget *EntryHexPanel() const { return entryHexPanel_; }
    QWidget *ResponseHexPanel() const { return responseHexPanel_; }
    QWidget *ResponsePanel() const { return responsePanel_; }
    TGlowButton *EntryHexButton() const { return entryHexAGB_; }
    TGlowButton *ResponseHexButton() const { return responseHexAGB_; }
    TGlowButton *EntryEraseButton() const { return entryEraseAGB_; }
    // The commands tool bar's place in the tool bar.
    QAction *ParamToolBarAction() const { return paramATBAction_; }
    TSchemeLexer *EntryLexer() const { return entryLexer_; }
    TSchemeLexer *ResponseLexer() const { return responseLexer_; }
    ICommandAssist *CommandAssist() const { return assist_.get(); }
    bool AutoParmEnabled() const { return autoParmEnabled_; }
    QAction *ZoomResetAction() const { return zoomResetA_; }

    // The pressed state of D, M and T, kept from key events because the
    // state of a letter key cannot be read.
    static void InstallModeKeyFilter();
    static bool IsLetterKeyDown(int key);

private:
    void BuildControls();
    void InstallZoom();
    void FitGutters();
    QAction *zoomInA_ = nullptr, *zoomOutA_ = nullptr, *zoomResetA_ = nullptr;
    QList<QPointer<QAction>> sendActions_;
    std::function<void()> refreshSendActions_;
    void AddSendActions(QMenu *menu);
    void SetButtonHints();
    void ChangeTimerTimer();
    void RefreshHexAfterChange();
    void EntryAMCaretPosChanged();
    void FollowCaretItem();
    void EntryAMExit();
    void ReadLayoutSettings();
    void WriteLayoutSettings();
    void InstallEditorHooks();
    void BindCommandPopup();
    void ReleaseCommandPopup();
    static void EntryKeyHook(void *context, QWidget *control, QEvent *event, bool &handled);
    static void EditorWindowHook(void *context, QWidget *control, QEvent *event, bool &handled);
    void ReportInternalError(const std::exception &e);
    bool LocatedCommandAccepted();
    bool ConfirmSendWithErrors(int errors);
    bool CompileText(const QString &text, int codePage, QByteArray &bytes, TVRawPosInfo &positions);
    void SetEntryTextFromProgram(const QString &text);
    std::vector<TStyledRun> StyledRunsOf(TSyntaxMemo *memo) const;

    // item blocks
    void InstallItemServices();
    void CreateItemRanges(int n);
    void CreateMissingItemRanges(bool keepResponsive);
    void RelinkItemRanges();
    void EntryAMBeforeInsert(int position, QString &text, bool &accept);
    void EntryAMBeforeDelete(int &position, int &count, bool &accept);
    void EntryAMTextChanged(int position);
    void NotifyItemTextChanged();
    std::vector<TItemData> pendingItems_;
    std::unique_ptr<QString> pendingText_;
    bool notifyPending_ = false;
    QAction *toggleCollapseA_ = nullptr, *collapseAllA_ = nullptr, *expandAllA_ = nullptr;
    int collapseUpdateHook_ = 0;

    int pageKind_ = em_commands;
    bool isSetUp_ = false;
    bool pageActive_ = false;
    bool programTextChange_ = false;
    bool shuttingDown_ = false;
    bool hexPanelFitting_ = false;
    bool itemsUpdating_ = false;
    std::vector<uint8_t> entryBytes_;
    // The entry's records of its last whole compile: the codec's own vector
    // changes with every parse anywhere in the program.
    TVRawPosInfo entryPositions_;
    int textMode_ = 1;
    int entryCodePage_ = 0;
    std::vector<TItemData> items_;
    int currentItem_ = -1;
    int currentBodyStart_ = 0;
    int refreshCount_ = 0;

    int locatedByteStart_ = -1;
    int locatedByteCount_ = 0;
    int locatedTextStart_ = 0;
    int locatedTextLength_ = 0;
    int highlightStart_ = 0;
    int highlightLength_ = 0;
    QByteArray locatedBytes_;
    QColor commandHighlightColor_ = QColor(255, 193, 132);
    QColor hexHighlightColor_ = QColor(208, 208, 208);

    std::unique_ptr<ICommandAssist> assist_;
    bool autoParmEnabled_ = true;
    bool autoHelpEnabled_ = true;
    // The command the open completion works on: its bytes (the lookup reads
    // them while the pop-up is open) and its text span, or length 0.
    std::vector<uint8_t> completionBytes_;
    int completionTextStart_ = -1;
    int completionTextLength_ = 0;
    // automatic completion, menus and the hover hint
    void InstallCompletionServices();
    void InstallHoverHint();
    void UpdateCompletionItems();
    QTimer autoParmTimer_;
    bool printableKey_ = false;
    QMenu *autoCompleteAPM_ = nullptr;
    QAction *paramCompletionA_ = nullptr, *getCommandHelpA_ = nullptr, *autoParmMI_ = nullptr,
            *autoHelpMI_ = nullptr;
    TMemoHoverHint *hover_ = nullptr;
    struct { int start = -1, length = 0, item = -1; } lastHint_;
    QString helpTitle_;
    int hintBuildCount_ = 0;

    QByteArray responseBytes_;
    // The response view's length (in its own units) after the last append:
    // a view changed since then is rebuilt, not extended.
    long responseViewLength_ = 0;
    long ResponseViewLength() const;
    // Breaks the response view's lines where ReplyWrapPoints says: a twin
    // style begins or ends at every break. While the reply only grows, the
    // breaks found stay and the scan goes on from the last one.
    void UpdateReplyWrap();
    // What UpdateReplyWrap found for `columns`: the twins of the lines
    // before `lines`, the breaks of the line after them up to UTF-16 offset
    // `resume` (byte `resumeByte`; the line's start while it has none), and
    // the view's length in bytes then. A change of the view before that
    // length undoes it.
    struct TReplyWrap {
        int columns = -1;
        int lines = 0;
        std::vector<std::pair<int, int>> twins;
        std::vector<int> breaks;
        int resume = 0;
        long resumeByte = 0;
        long knownBytes = 0;
    } replyWrap_;
    TVRawPosInfo responsePositions_;

    std::vector<std::unique_ptr<TWindowProcHook>> editorHooks_;

    QTimer changeTimer_;
    QTimer syntaxCheckTimer_;
    QTimer popupCloseTimer_;
    QTimer syntaxErrorMsgTimer_;
    // hex views
    void InstallHexServices();
    void EntryBytesPerLineFit();
    void EntryHexPanelResize();
    void ResponseHexPanelResize();
    bool CancelHexJob(int kind);
    void StartHexJob(int kind, const QByteArray &bytes, int bytesPerLine, bool noHighlight);
    void HexJobDone(const std::shared_ptr<THexJob> &job);
    void MergeIntoHexView(TSyntaxMemo *view, const QString &text, int bytesPerLine);
    void AfterHexViewChange(TSyntaxMemo *view, int bytesPerLine);
    bool AppendResponseHex();
    void FillHexGutter(TSyntaxMemo *view);
    int PaintHexBytes(TSyntaxMemo *hex, const QColor &colour, int first, int count, int bytesPerLine);
    void ShutdownHex();
    void CompileEntry();
    int entryBytesPerLine_ = 1;
    int responseBytesPerLine_ = 1;
    bool pendingEntryHex_ = false;
    QTimer hexEntryUpdateTimer_;
    QTimer hexResponseUpdateTimer_;
    QTimer replyWrapTimer_;
    std::shared_ptr<THexJob> hexJob_;
    std::shared_ptr<THexJob> abandonedJob_;
    std::shared_ptr<std::atomic<bool>> hexShuttingDown_;
    TProcessThread *hexThread_ = nullptr;
    std::pair<int, int> entryHexMarked_{-1, -1};
    std::pair<int, int> responseHexMarked_{-1, -1};
    int hexDumpCount_ = 0;
    // How many response bytes the hex view shows whole, at how many per
    // line (-1: not known; the next refresh dumps everything again).
    qsizetype responseHexShown_ = -1;
    int responseHexShownPerLine_ = 0;
    int compileCount_ = 0;
    // editor commands, bookmarks, menus, find and replace
    void InstallCommandServices();
    void MemoExecuteCommand(TSyntaxMemo *memo, int number, bool &handled);
    bool HasCurrentItem() const;
    bool DeleteLineInEntry();
    void EntryTextChangedByCommand();
    QString ItemKindWord() const;
    QMenu *AddToggleBookmarkMenu(QMenu *parent, bool mnemonic);
    void InstallFind();
    void ReplaceAllNow(TSyntaxMemo *memo);
    bool checkOnTextChange_ = false;
    // The editors are the frame's children: they live as long as it does.
    TSyntaxMemo *menuTarget_ = nullptr;
    TSyntaxMemo *lastFocusedMemo_ = nullptr;
    QPointer<QObject> lastMenu_;
    TMemoFind *find_ = nullptr;
    QAction *searchA_ = nullptr, *replaceA_ = nullptr, *searchAgainA_ = nullptr, *eraseEntryA_ = nullptr,
            *nextSyntaxErrorA_ = nullptr;
    TGlowButton *findAGB_ = nullptr, *findNextAGB_ = nullptr, *replaceAGB_ = nullptr, *editDropDownAGB_ = nullptr;
    int syntaxErrorCount_ = 0;
    int totalSyntaxErrors_ = 0;
    int offeredErrorPos_ = -1;
    TGlowButton *syntaxErrorAGB_ = nullptr;

    QToolBar *commandATBP_ = nullptr;
    QWidget *paramATB_ = nullptr;
    QAction *paramATBAction_ = nullptr;
    TGlowButton *pasteAGB_ = nullptr, *copyAGB_ = nullptr, *cutAGB_ = nullptr, *redoAGB_ = nullptr,
                *undoAGB_ = nullptr, *paramAGB_ = nullptr;
    QWidget *entryPanel_ = nullptr;
    QLabel *entryLabel_ = nullptr;
    TGlowButton *entryEraseAGB_ = nullptr, *entryHexAGB_ = nullptr;
    QSplitter *entryAS_ = nullptr;
    QWidget *entryLeftPanel_ = nullptr;
    QWidget *entryHexPanel_ = nullptr;
    QSplitter *horizontalAS_ = nullptr;
    QWidget *responsePanel_ = nullptr;
    TGlowButton *closeResponseAGB_ = nullptr, *responseEraseAGB_ = nullptr, *responseHexAGB_ = nullptr;
    QSplitter *responseAS_ = nullptr;
    QWidget *responseLeftPanel_ = nullptr;
    QWidget *responseHexPanel_ = nullptr;
    TSyntaxMemo *entryAM_ = nullptr;
    TSyntaxMemo *entryHexAM_ = nullptr;
    TSyntaxMemo *responseAM_ = nullptr;
    TSyntaxMemo *responseHexAM_ = nullptr;
    TSyntaxMemo *tempAM_ = nullptr;
    TSchemeLexer *entryLexer_ = nullptr;
    TSchemeLexer *tempLexer_ = nullptr;
    TSchemeLexer *responseLexer_ = nullptr;
    bool responseVisible_ = true;
    int entryHexWidth_ = 300;
    int responseHexWidth_ = 300;
    int responseHeight_ = 150;
};
