#pragma once
// The macro and message lists' rules that need no view: cleaning names,
// reading block files, reordering for a move, the start-up macro through a
// removal, the list caption and the enumeration of item texts.
#include "project/Records.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// The image holds at most 65535 items (numbers 0...65534) and the project
// file at most 65535 characters per text.
constexpr int kMaxItemNumber = 65534;
constexpr int kMaxItemTextLength = 65535;
constexpr int kMaxItemNameLength = 31;

// CR LF, CR, LF and double quotes become blanks; cut to 31 characters.
QString SanitizeName(const QString &name);
// One CR LF less at the end of a text of at least two characters.
QString StripFinalLineBreak(const QString &text);
// "Macro Items", "Macro Items (1 Entry)", "Macro Items (3 Entries)".
QString ItemListCaption(int kind, int count);
// The name as stored: the ANSI page, at most 31 bytes.
QByteArray ItemNameBytes(const QString &name);
QString ItemNameText(const message_qkt52xx_t &record);
// 0, 65001 and the pages of the code-page table.
bool IsAcceptedItemCodePage(int codePage);
// Keywords of a list kind (0 macros, 1 messages).
QString StartKeyword(int kind);
QString EndKeyword(int kind);

// Reads a block file line by line (the line reader's callback). On a
// refused line ReadLine returns false and Error holds the message box text
// ("Unable to load file\fError on line #n:\n\n..."); nothing is shown here.
class TBlockFileReader {
public:
    explicit TBlockFileReader(int kind) : kind_(kind == 1 ? 1 : 0) {}
    void Reset();
    bool ReadLine(const QString &line, int index);
    // After the last line: false when the file ended inside a block.
    bool Finished() const { return state_ == 0; }
    QString MissingTerminatorText() const;

    std::vector<message_qkt52xx_t> Items;
    QString Error;

private:
    bool ParseHeader(const QString &line, bool &found, QString &name, int &codePage);
    bool ParseBody(const QString &line, bool &ended);
    bool Fail(const QString &message);

    int kind_ = 0;
    int lineIndex_ = 0;
    int state_ = 0;
    int index_ = 0;
    QString text_;
};

// The file's first line that starts (trimmed) with a block keyword: such a
// body line makes a saved file fail to load. -1 when none; keyword tells
// which (only the two start keywords when startOnly).
int FindKeywordLine(const QString &text, bool startOnly, QString &keyword);

// A move of one item from -> to over the records and their collapse flags;
// the start-up macro (-1 none, may be outside the list) and the caret's item
// (-1 none) travel with their items.
void ReorderForMove(std::vector<message_qkt52xx_t> &records, std::vector<uint8_t> &collapsed, int from, int to,
                    int *startup, int &caretItem);

// The start-up macro after item `removed` went: cleared when it was the
// start-up macro, one lower when it stood before it.
int StartupAfterRemoval(int startup, int removed);

// The next non-empty item text from cursor (restart: from 0); index: the
// item it belongs to. After the last item one empty text, and the cursor
// starts over.
QString NextItemText(int count, const std::function<QString(int)> &textOf, int &cursor, bool restart, int &index);
