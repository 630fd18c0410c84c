#pragma once
// TSyntaxMemo: the one editor adapter of the program's syntax editors, over
// the QScintilla component. Offsets at this interface are UTF-16 character
// indexes (the component counts UTF-8 bytes inside). Line ends are CR LF:
// typed, pasted and dropped text is converted. User ranges are kept in a
// list of the adapter's own, moved on every insert and delete and drawn with
// indicators; a range whose style is read-only protects its text against
// every editing path of the user, undo and redo included. Editing steps are
// numbered commands that a hook sees first.
#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QKeyEvent>
#include <QString>

#include <functional>
#include <vector>

struct TUserRange {
    int start = 0; // first character
    int end = 0;   // one past the last character
    int tag = 0;
    int style = -1; // index into the memo's user styles
    // Its lines after the first can be hidden (SetRangeCollapsed).
    bool collapsible = false;
    // The style's background covers its whole lines, not only its text.
    bool lineHighlight = false;
};

struct TMemoUserStyle {
    QString name;
    // -1: none
    qint64 fore = -1;
    qint64 back = -1;
    // 0 none, 1 wavy line, 2 solid line under the text
    int underline = 0;
    qint64 underlineColor = -1;
    bool readOnly = false;
};

// The numbered editor commands the program executes now.
enum TMemoCommand {
    mc_Copy = 301,
    mc_Cut = 302,
    mc_Paste = 303,
    mc_Undo = 304,
    mc_Redo = 305,
    mc_SelectAll = 306,
    mc_Delete = 307,
    mc_BackDeleteChar = 331,
    mc_DeleteLine = 337,
    mc_ClearAll = 338,
    mc_UpperCase = 365,
    mc_LowerCase = 366,
    mc_ToggleCase = 367,
    mc_SelectionStart = 377,
    mc_SelectionEnd = 378,
    // On the lines the selection touches, or the caret's line.
    mc_BlockIndent = 350,
    mc_BlockUnindent = 351,
    mc_CommentLines = 355,
    mc_UncommentLines = 356,
    mc_GotoBookmark0 = 401,  // to 410
    mc_ToggleBookmark0 = 411, // to 420
    mc_DropMarker = 430,
    mc_CollectMarker = 431,
    mc_SwapMarker = 432,
    mc_FindDialog = 600,
    mc_ReplaceDialog = 610,
    mc_ReplaceNext = 611,
    mc_ReplacePrevious = 612,
    mc_ReplaceAll = 613,
    mc_AutoCompletion = 700,
    mc_CodeTemplates = 701,
};

// Marker numbers: the adapter holds 0 to 9 (bookmarks), 10 (the marker
// stack) and 20 (line backgrounds of user ranges); editors built on it take
// theirs from the free ones here. Indicators from 8 to 30 are the adapter's;
// 31 is left to the editor built on it.
namespace memomarker {
constexpr int FirstFree = 11;
constexpr int LastFree = 19;
constexpr int AdapterLineBackground = 20;
constexpr int FreeIndicator = 31;
} // namespace memomarker

// One key of the key mapping: the key with its modifiers, and the command.
struct TMemoKey {
    QKeyCombination key;
    int command = 0;
};
// The keys every syntax editor maps to numbered commands.
const std::vector<TMemoKey> &MemoKeyMapping();

class TSyntaxMemo : public QsciScintilla {
    Q_OBJECT
public:
    explicit TSyntaxMemo(QWidget *parent = nullptr);
    ~TSyntaxMemo() override;

    // ---- text (UTF-16 offsets)
    QString Text() const;
    // A program write: no veto applies; ranges follow the change.
    void SetText(const QString &text);
    int TextLength() const;
    bool IsEmpty() const;
    QString TextRange(int start, int length) const;
    void InsertText(int position, const QString &text);
    void DeleteText(int start, int length);
    int CaretPos() const;
    void SetCaretPos(int position);
    int SelStart() const;
    int SelLength() const;
    void SetSelection(int start, int length);
    bool HasSelection() const { return SelLength() > 0; }
    void ClearSelection();
    int LineOfPos(int position) const;
    int LineStartPos(int line) const;
    int LineEndPos(int line) const; // the offset of the line's end, before CR LF
    int LineTotal() const;
    int ByteOfPos(int position) const;
    int PosOfByte(int byte) const;
    // The lexer style of the character at a position (SCI_GETSTYLEAT).
    int StyleAtPos(int position) const;

    // ---- settings
    // The font of the text and of the line numbers; a point size follows
    // the screen's resolution (a pixel size would not reach the styles).
    void SetMemoFont(const QFont &font);
    // The width of a text drawn in a style, and the height of a line, as the
    // component lays them out (zoom included).
    int TextWidth(int style, const QString &text) const;
    int LineHeight() const;
    void SetGutter(int width, bool lineNumbers);
    void SetWordWrap(bool on);

    // ---- update bracket: no repaint and no change notifications
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return updateDepth_ > 0; }
    void BeginUndoGroup();
    void EndUndoGroup();
    void ClearUndo();

    // ---- user ranges
    void SetUserStyles(const std::vector<TMemoUserStyle> &styles);

    // Test window: the tests look inside through these; the program does not call them.
    const std::vector<TMemoUserStyle> &MemoUserStyles() const { return userStyles_; }
    bool HasRangeBackgroundAt(int position) const;
    // Whether a user style's indicator is drawn at a position.
    bool HasUserStyleAt(int style, int position) const;
    // Whether the search marks' indicator is drawn at a position.
    bool HasSearchMarkAt(int position) const;

    int AddUserRange(const TUserRange &range);
    void RemoveUserRange(int index);
    void ClearUserRanges();
    // Many ranges at once: drawn once when the outermost batch ends.
    void BeginRangeBatch() { ++rangeBatch_; }
    void EndRangeBatch();
    const std::vector<TUserRange> &UserRanges() const { return ranges_; }
    TUserRange *UserRange(int index);
    bool IsReadOnlyAt(int position) const;
    // The two rules of the read-only styles.
    bool CanDeleteSpan(int start, int length) const;
    bool CanInsertAt(int position) const;

    // ---- collapsible ranges: the lines after a range's first line hidden
    // or shown again; false for a range that is not collapsible or holds
    // one line only
    bool SetRangeCollapsed(int index, bool collapsed);
    bool IsRangeCollapsed(int index) const;
    // The first and last line of a range; false (both 0) for no range.
    bool RangeLines(int index, int &first, int &last) const;

    // ---- vetoes of user edits, after the read-only rules let them pass:
    // accept false refuses the edit whole. An insertion's text may be
    // changed; a deletion may be narrowed (the narrowed part is deleted
    // instead, nothing when it is empty). Program writes never ask.
    std::function<void(int position, QString &text, bool &accept)> OnBeforeInsert;
    std::function<void(int &position, int &count, bool &accept)> OnBeforeDelete;

    // ---- numbered commands
    // The hook runs first; setting handled consumes the command.
    std::function<void(int number, bool &handled)> OnExecuteCommand;
    void ExecuteCommand(int number);
    // The command a key event maps to; 0 for none.
    static int CommandForKey(const QKeyEvent *event);

    // ---- a background colour over a range (not a change of the text)
    void SetRangeBackground(int start, int length, const QColor &colour);
    void ClearRangeBackground(int start, int length);

    // ---- ten numbered bookmarks (markers 0 to 9, numbered pictures in
    // gutter band 1); a bookmark keeps its line and its column
    void EnableBookmarks(bool on);
    // Places bookmark n (0..9) at a position, moving it from elsewhere;
    // OnSetBookmark may refuse it. False when not set.
    bool SetBookmark(int number, int position);
    void RemoveBookmark(int number);
    void ClearBookmarks();
    // The bookmark's text offset; -1 when it is not set.
    int BookmarkPos(int number) const;
    void GotoBookmark(int number);
    std::function<bool(int number, int position)> OnSetBookmark;

    // ---- search marks: every occurrence of the last search, drawn with an
    // indicator; any change of the text drops them, unless they are kept:
    // then an edit drops only the marks it touches and the others follow
    // their text (a run of replaces steps on over the marks it started with)
    void SetSearchMarks(const std::vector<std::pair<int, int>> &marks);
    void ResetSearchMarks();
    const std::vector<std::pair<int, int>> &SearchMarks() const { return searchMarks_; }
    void SetKeepSearchMarks(bool on) { keepSearchMarks_ = on; }
    bool KeepSearchMarks() const { return keepSearchMarks_; }
    // The selection is drawn only while the memo has the focus; off keeps
    // it visible while a dialog over the memo works on it.
    void SetHideSelection(bool on);
    bool HideSelection() const { return hideSelection_; }

    // ---- line comments: the text a line comment starts with ("//" for
    // Java); without one the comment commands do nothing
    void SetLineCommentMarker(const QString &marker) { commentMarker_ = marker; }
    // The lines a line command works on: those the selection touches, less
    // a last line it reaches only at its start; else the caret's line.
    void CommandLines(int &first, int &last) const;

    // ---- markers: a stack of dropped positions
    void DropMarker();
    // Jumps to the last dropped marker and removes it; false without one.
    bool CollectMarker();
    // Swaps the caret with the last dropped marker; false without one.
    bool SwapMarker();
    int MarkerCount() const { return int(markerHandles_.size()); }

    // QScintilla's editing slots, each checked against read-only ranges.
    void cut() override;
    void paste() override;
    void undo() override;
    void redo() override;
    void clear() override;
    void removeSelectedText() override;

signals:
    // A change of the text outside the update bracket.
    void TextChanged();
    void CaretMoved();
    // Every change, with UTF-16 offsets.
    void TextInserted(int position, int length);
    void TextDeleted(int position, int length);
    void FocusEntered();
    void FocusLeft();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    bool IsSingleByteLine(long line, long lineByte, long lineChar) const;
    void Modified(int position, int type, const char *text, int length, int linesAdded);
    // A user edit: the vetoes apply; a change that broke them is reverted.
    template <typename F>
    void UserEdit(bool group, F &&edit);
    void RedrawRanges();
    void ScheduleRedraw();
    void DrawNewRange();
    int CharCount(int byteStart, int byteEnd) const;

    struct TBookmark {
        int handle = -1;
        int column = 0;
    };
    TBookmark bookmarks_[10];
    bool bookmarksOn_ = false;
    std::vector<std::pair<int, int>> searchMarks_;
    bool searchMarksHooked_ = false;
    bool keepSearchMarks_ = false;
    bool hideSelection_ = false;
    void MoveSearchMarks(int position, int inserted, int deleted);
    std::vector<std::pair<int, int>> markerHandles_; // marker handle, column
    int PosOfMarker(int handle, int column) const;
    // The commands the adapter runs itself beyond the plain editing slots.
    void ExecuteOwnCommand(int number);
    void ChangeCase(int mode);
    // Indent, unindent, comment or uncomment the command lines as one user
    // edit, the selection kept on the text it covered.
    void EditLines(int command);
    QString commentMarker_;
    void ToggleBookmarkAtCaret(int number);
    int selectionMark_ = -1;
    std::vector<TUserRange> ranges_;
    std::vector<TMemoUserStyle> userStyles_;
    // Indicators per user style: text colour, background, underline (-1: none).
    struct TStyleIndicators {
        int fore = -1, back = -1, line = -1;
    };
    std::vector<TStyleIndicators> indicators_;
    int highlightIndicator_ = 8;
    int updateDepth_ = 0;
    int userDepth_ = 0;
    int programWrite_ = 0;
    bool violation_ = false;
    int modifications_ = 0;
    bool revertWithRedo_ = false;
    bool redrawPending_ = false;
    // Before a deletion: its UTF-16 span, for the notification after it.
    int pendingDeleteStart_ = 0;
    int pendingDeleteLength_ = 0;
    // A deletion the hook narrowed: done after the requested one is undone.
    int narrowedStart_ = -1;
    int narrowedLength_ = 0;
    void RedrawLineBackgrounds(bool ascii);
    bool IsAsciiText() const;
    int lineMarker_ = 20;
    int rangeBatch_ = 0;
    mutable long lengthBytes_ = -1;
    mutable int lengthUnits_ = 0;
    // Change events of a user edit, raised when it was not refused.
    struct TPendingEvent {
        int kind, position, length;
    };
    std::vector<TPendingEvent> pendingEvents_;
    int silent_ = 0;
    void Notify(int kind, int position, int length);
};
