#pragma once
// TParamLookup: the command editor's working knowledge of the command
// language. It walks the vocabulary tables with two cursors, tells which
// command a run of command bytes forms and decodes that command's
// parameters. One per command editor page, used on the GUI thread; the
// tables it reads are constant.
#include "command_reference/vocabulary/VocabularyTables.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

// One row of the "Available Commands" list: a row of the command table
// (table 0) or the category table (table 1); form -1 for the command or
// category as a whole, 0 to 2 for a form of a name-capable parameter, or a
// selector key.
struct CommandListEntry {
    int32_t row = 0;
    int32_t form = -1;
    int32_t table = 0;
};

// Where the command list goes (the pop-up's list), in this order for one
// filling: BeginList, ClearList, AddRow per row, EndList.
class ICommandListSink {
public:
    virtual ~ICommandListSink() = default;
    virtual void BeginList() = 0;
    virtual void ClearList() = 0;
    virtual void AddRow(const QString &markup) = 0;
    virtual void EndList() = 0;
};

// A cursor over the command table or the category table.
struct table_cursor_t {
    int32_t count = 0;    // rows the cursor may visit, the terminator included
    int32_t current = 0;  // the next row to examine; -1 after a scan ran out
    bool is_category = false;
};

class IParamPopup;
class IParamEditorView;

class TParamLookup {
public:
    TParamLookup();

    // Up to ten parameters per command: the tables need at most six.
    static constexpr int MaxParams = 10;

    // ---- the command under examination
    // The caller's bytes; they must outlive the examination.
    const std::vector<uint8_t> *CommandBytes = nullptr;
    int32_t ScalarValues[MaxParams] = {};
    int32_t ScalarCount = 0;
    // String and array parameters, appended in the order read, terminators
    // included.
    std::vector<uint8_t> StringBytes;
    int32_t ParamCount = 0;
    // The parameter row of each parameter found, and where its value lies:
    // a slot of ScalarValues, or StringBytes.
    const param_desc_t *ParamRows[MaxParams] = {};
    const void *ParamValues[MaxParams] = {};
    // The last byte asked for lay inside CommandBytes.
    bool InRange = false;

    table_cursor_t CommandCursor;
    table_cursor_t CategoryCursor;

    // ---- mark-up
    // Colours as 0x00BBGGRR values.
    uint32_t IntroducerColor = 0x0000FF, LettersColor = 0x000080;
    uint32_t ByteColor = 0xFF0000, WordColor = 0xFF0000, StringColor = 0x008000, ByNameColor = 0x008000,
             ByFileColor = 0x008000, ColorValueColor = 0xFF0000, LongColor = 0xFF0000;
    QString BoldOn = QStringLiteral("<B>"), BoldOff = QStringLiteral("</B>");
    QString UnderlineOn = QStringLiteral("<U>"), UnderlineOff = QStringLiteral("</U>");
    // The list's indent mark and the placeholder the list replaces.
    QString IndentMark = QStringLiteral("<ind x=\"###\">");
    QString IndentPlaceholder = QStringLiteral("###");
    // The user-interface font size of descriptions; the caller passes the
    // style's size.
    int UiFontSize = 8;
    // Measures a hint's mark-up in pixels (the pop-up's label); 0 without.
    std::function<int(const QString &markup)> MeasureMarkup;

    // The list rows and what each stands for; the letters the last list
    // matched.
    std::vector<CommandListEntry> Entries;
    QString Filter;
    int32_t MatchedLength = 0;
    // The list the command list goes to; none: only Entries is kept.
    ICommandListSink *ListSink = nullptr;

    QString FormatCommandRow(table_cursor_t &cursor, int row, int underline, int &form, bool noDescription,
                             bool hintStyle);
    void AppendParamType(QString &text, char16_t key, int &form, bool hintStyle) const;
    // The type name a hint writes before a parameter's name ("byte", "word",
    // "by_name" ...): by the row's value kind, and for a reference by its form.
    static QString ParamTypeName(const param_desc_t &row);
    QString GetCommandHint(const std::vector<uint8_t> *bytes, int &width, bool &notACommand, bool hintOff);
    QString GetHelpTitle(const std::vector<uint8_t> *bytes);
    // The rows for the typed text, or the overview for an empty text; the
    // number of rows (0: the list and the members stay as they were).
    int FillCommandList(const QString &text, bool exactCase, int &matchedLength);

    // ---- notation
    // The code page of 8-bit command text; the ANSI code page at first.
    int32_t CodePage = 0;
    // The name notation of the command being rendered ("IP\1").
    QString CommandName;
    // The command rendered by RenderCommand.
    QString ResultText;
    // The string value is notation text already (the parameter editor keeps
    // what the user typed escaped): it is written as it stands. Cleared by
    // every FindCommandRow.
    bool StringIsNotation = false;
    // Where the string value of the command under examination begins in
    // CommandBytes; -1 when it has none.
    int64_t StringStart = -1;

    // ---- scans: a series of calls on one cursor, the first with restart set
    bool CheckCursor(table_cursor_t &cursor, bool &restart);
    template <typename Accept>
    int NextRowWhere(table_cursor_t &cursor, bool &restart, Accept accept);
    int NextSingleLetterRow(table_cursor_t &cursor, bool &restart);
    int NextRowWithPrefix(table_cursor_t &cursor, bool &restart, const QString &prefix, bool exactCase);
    // How many of the first three characters begin a command: 0 to 3.
    int KnownPrefixLength(const QString &text, bool exactCase);
    // The first parameter row of the key in the form (0 or less: the plain
    // row), or -1.
    static int FindParamRow(char16_t key, int form);

    // Whether the bytes (introducer first) are exactly one complete command;
    // row: its command row, form: 0, a selector key, or the form of its
    // name-capable parameter (1 by name, 2 by file name).
    bool FindCommandRow(const std::vector<uint8_t> *bytes, int &row, int &form);
    // The command the bytes' letters (and selector) name, whatever follows
    // them; letters: how many bytes after the introducer named it.
    bool IdentifyCommand(const std::vector<uint8_t> *bytes, int &row, int &form, int &letters);
    // The byte at position (a doubled 0xAA is one byte); 0 and not ok past
    // the end.
    uint8_t ReadByte(int64_t &position, bool &ok);
    // Reads one parameter value; the slot of ScalarValues, StringBytes, or
    // null when nothing was stored (kind 13, or no slot left).
    const void *ReadParamValue(int kind, int form, int64_t &position);

    // The name notation of a command row; count: the code characters used.
    static QString GetCommandName(int row, int &count);
    // The codec's rendering hook: the command text of one command's bytes
    // in canonical notation, or false (text unchanged) for no command.
    bool FormatCommandHook(QString &text, const QByteArray &bytes, int codePage);
    // ResultText = "\i", the name and each parameter's notation. The text
    // parses back (mode 1, the same code page) to the bytes it was made of.
    void RenderCommand();
    // Appends the notation of one string value. opened: the codec opens a
    // string here, so blanks and tabs are kept as they are typed.
    void RenderStringValue(QString &text, const std::vector<uint8_t> &value, bool wide, bool opened = true) const;
    // Whether parameter j + 1 would begin with a character that continues
    // parameter j's number.
    bool NextParamStartsWithDigit(int j, bool hex) const;
    static bool IsNumberDigit(char16_t c, bool hex);

    // The text of a parameter's bound as the parameter editor shows it, and
    // the number the editor applies as the control's bound: a symbolic code
    // stands for a bound of the controller or the project; any other bound
    // is the number itself (hexadecimal for kinds 1 and 4).
    static QString GetLimitText(int64_t bound, int kind, int64_t &value);

    // ---- completion, the parameter editor and help
    // The page's entry editor and the pop-up; without an editor nothing is
    // shown.
    IParamEditorView *Memo = nullptr;
    IParamPopup *Popup = nullptr;
    // The command editor's callback: the text to put in place of the
    // command (empty: leave it).
    std::function<void(const QString &resultText)> OnPopupClosed;
    // The refusal of a key (the system's beep); none: silent.
    std::function<void()> Beep;
    int32_t PopupTextPos = -1;
    bool PopupOpen = false;
    bool AutoHelp = true;
    QString LastHelpKey;
    QString LastHelpTopic;
    // The 300 ms guard against opening the same help topic again and again.
    QTimer HelpTimer;
    // Where help topics go; by default a line of the debug log. The topic is
    // data: it never becomes a path, a URL or a command here.
    static std::function<void(const QString &topic, bool bringBack)> &HelpFunction();

    // 0: nothing shown, 1: the parameter editor opened, else the rows of the
    // list shown.
    int ShowCompletion(const std::vector<uint8_t> *bytes, int textPos, bool fallBack, bool clearKeys);
    int CompleteAtCaret(const QString &letters, int &matchedLength, int textPos);
    QString GetTypedLetters() const;
    void ShowCommandList(int textPos, bool back, const QString &caption, bool clearKeys);
    QString GetListCaption() const;
    void ListKeyPressed(char16_t key);
    // The screen point for a pop-up below a text position (negative: the
    // caret).
    void GetPopupPosition(int textPos, int &x, int &y);
    void OpenParamEditor(int textPos, int entry);
    void ShowHelpTopic(const QString &topic, bool bringBack);
    void ListItemHelpRequested(int index, bool onlyWhenChanged, bool bringBack);
    void EditorHelpRequested(const QString &text, bool bringBack);
    QString GetListItemHelpKey(int index) const;
    void HelpTimerTick();
    void SetAutoHelp(bool on);
    void PopupClosed();
    bool ShowPopupItemHelp();

    // Test window: the tests look inside through these; the program does not call them.
    // The bytes a fixed-size value of a kind takes (1 for the others). The
    // caret's form position is found by reading the values themselves,
    // which also steps over strings and doubled 0xAA bytes.
    static int ParamByteSize(int kind);

private:
    void InstallPopupEvents();
    void Refuse(bool dropQueued);
    void FontOpen(QString &text, const QString &face, int size, int64_t color) const;
    QString Notation(int j, bool fixed) const;
    bool WrittenInHex(int j) const;
    bool StringOpened() const;
    std::vector<uint8_t> hookBytes_;
    const char16_t *RowCode(const table_cursor_t &cursor, int index) const;
    const void *StoreScalar(int32_t value);
    bool overflow_ = false;
};
