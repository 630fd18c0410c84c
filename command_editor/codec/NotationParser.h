#pragma once
// One parse of escape-notation text into command bytes and position records.
// All state lives in the object, so every parse (and every thread) has its own.
#include "command_editor/codec/RawPosInfo.h"
#include "command_editor/codec/StringCommandTable.h"

#include <QtGlobal>
#include <cstdint>

class TNotationParser {
public:
    // limit < 0: the output grows as needed.
    TNotationParser(int mode, int codePage, qint64 limit);

    // Parses text[0, n) (the caller has already cut it at the first zero
    // character) into bytes and records, which are appended to. Throws
    // EVylaError "ParseString: String is too long" when the output would
    // pass the limit.
    void Run(const char16_t *text, qsizetype n, QByteArray &bytes, TVRawPosInfo &records);

private:
    // The text characters that produced a unit.
    struct TSource {
        int32_t Start;
        int32_t End;
        bool Escape; // from an escape (so an introducer records its backslash)
    };
    enum class TRaw { None, First, Second };

    static bool MayStartPlainRun(char16_t c);
    qsizetype PlainRun(const char16_t *text, qsizetype j, qsizetype n);
    qsizetype StringRun(const char16_t *text, qsizetype j, qsizetype n);
    qsizetype RunRoom(qsizetype j, qsizetype n);
    int RunByte(char16_t c, bool spaceSent);
    qsizetype FinishRun(qsizetype j, qsizetype count, int32_t command);
    bool PlainRunPossible() const
    {
        return !Overflow && !Unicode && !(StringOpen && StringWide);
    }
    bool DropsTypedBlank(char16_t c);
    void Plain(char16_t c, qsizetype j, bool full);
    void AfterBackslash(char16_t c, qsizetype j, bool full, bool wideEscapes);
    void HexDigits(char16_t c, qsizetype j);
    void DecimalDigits(char16_t c, qsizetype j);
    void AfterNumber(char16_t c, qsizetype j);
    void Unfinished(qsizetype j);
    void UnfinishedThen(char16_t c, qsizetype j);
    void FinishText(qsizetype n);

    void StartHex(int width);
    void StartDecimal(int width, bool negative);
    void WriteNumber();
    void WriteNumberUnit(uint16_t unit, const TSource &source);

    void WriteTypedChar(char16_t c, const TSource &source);
    void WriteChar(char16_t c, const TSource &source);
    void WriteDataAA(const TSource &source, bool alwaysSend);
    void WriteUnit(uint16_t unit, bool alwaysSend, const TSource &source, bool replaced = false,
                   TRaw raw = TRaw::None);
    void TrackString(uint16_t unit, bool data, const TSource &source);
    void StartCommand(const TSource &source);
    void OpenString(int row, int32_t end);
    void PutByte(uint8_t byte, const TSource &source, bool replaced, bool wide);
    uint8_t CodePageByte(char16_t c);
    int32_t PlainStart() const { return EscapeStart >= 0 ? EscapeStart : NextStart; }
    TSource PlainSource(qsizetype j) const { return {PlainStart(), int32_t(j), false}; }

    const int Mode;
    const int CodePage;
    const bool Unicode; // code page 65001: every unit is 16-bit, high byte first
    const qint64 Limit;

    const char16_t *Text = nullptr;
    QByteArray *Bytes = nullptr;
    // The bytes are written straight into Bytes, which runs ahead of them
    // (its surplus is cut off when the parse ends): OutSize of OutRoom
    // bytes are used. OutBudget is the lesser of OutRoom and the limit, so
    // that one comparison per byte covers both.
    char *Out = nullptr;
    qsizetype OutSize = 0;
    qsizetype OutRoom = 0;
    qsizetype OutBudget = 0;
    char *Room(qsizetype count)
    {
        if (OutSize + count > OutRoom)
            Grow(count);
        return Out + OutSize;
    }
    void Grow(qsizetype count);
    bool MakeRoomForByte();
    // The records are staged in a small buffer that stays in the cache and
    // appended to Records a block at a time: each record is stored in place
    // once, and the caller's vector is written by one copy per block rather
    // than first filled with default records and then overwritten. The
    // stage itself is left unset (a parse of a few characters would spend
    // more on clearing it than on its work): records come to life in it as
    // StoreRecord copies them in.
    static constexpr std::size_t StageSize = 256;
    TVRawPosInfo *Records = nullptr;
    std::size_t Staged = 0;
    union {
        TRawPosInfo Stage[StageSize];
    };
    void FlushRecords();
    bool Overflow = false;

    int State = 0;
    int32_t EscapeStart = -1;
    int32_t NextStart = 0;
    int32_t CommandStart = -1;

    // Number being read.
    int NumberWidth = 1;
    bool NumberNegative = false;
    uint32_t NumberValue = 0;
    int NumberDigits = 0;
    int32_t LastDigit = -1;

    // String argument.
    bool StringOpen = false;
    bool StringText = false;
    bool StringWide = false;
    int WideCounter = 0;
    int32_t StringStart = 0;
    bool PendingWideZero = false;

    // Units since the introducer; only the first StringCommandMaxPattern are
    // kept, since no longer run can match.
    uint16_t Collected[StringCommandMaxPattern] = {};
    std::size_t CollectedCount = 0;

    // Code-page bytes of the ASCII characters, looked up once per parse.
    int16_t AsciiBytes[128];
    // RunByte's answers, likewise.
    static constexpr int16_t UnknownRunByte = -2;
    int16_t RunBytes[128];
};
