#pragma once
// The escape-notation codec: command text to command bytes with position
// records, command bytes back to text, and the normaliser of parameter texts.
//
// The per-call forms take mode and code page as arguments, keep all their
// state local and may run on any thread at once.
#include "command_editor/codec/NotationFormatter.h"
#include "command_editor/codec/RawPosInfo.h"

#include <QByteArray>
#include <QString>
#include <memory>

class ICommandTextCodec;

class TInterpretCommand {
public:
    TInterpretCommand();
    // Uninstalls it as the project's command-text codec if it is installed.
    ~TInterpretCommand();
    TInterpretCommand(const TInterpretCommand &) = delete;
    TInterpretCommand &operator=(const TInterpretCommand &) = delete;

    // Rewrites each command of a mode-0 FormatBytes; set on the GUI thread.
    TFormatCommandHook OnFormatCommand;

    // ---- per call
    // Code pages: a code-page number; 0 or below means the ANSI code page;
    // 65001 means 16-bit output, high byte first.
    // Text modes: 0 ignore white space, 1 smart white space, 2 send all
    // white space, 4 message text.
    // Parses the first count characters of text (all of it when count is 0
    // or less or larger than the text), stopping at the first zero
    // character. With limit >= 0, output longer than limit bytes throws
    // EVylaError "ParseString: String is too long".
    TParseResult ParseString(const QString &text, qsizetype count, int mode, int codePage,
                             qint64 limit = -1) const;
    TParseResult Parse(const QString &text, int mode, int codePage) const;
    // Mode 0: notation, commands laid out in lines (OnFormatCommand applies);
    // mode 1: plain message text. Count is clamped to the bytes present.
    QString FormatBytes(const QByteArray &bytes, qsizetype count, int mode, int codePage) const;
    // Normalises a parameter field's text into output (emptied first) and
    // returns the count of device characters or bytes.
    int ParseParamText(const QString &text, QByteArray &output, bool allowWideEscapes,
                       bool textField, bool wideOutput, int codePage) const;

    // Makes this codec the project's command-text codec (the device model's
    // text and byte conversions, the image reader) until it is uninstalled
    // or destroyed; its OnFormatCommand then applies to macros read back.
    void InstallCommandTextCodec();
    void UninstallCommandTextCodec();

private:
    class TTextCodecLink;

    std::unique_ptr<TTextCodecLink> TextCodecLink;
};

// The program's one codec, created by the main window at start-up and freed
// at shut-down; null while there is none. Creating installs it as the
// project's command-text codec, freeing uninstalls it.
TInterpretCommand *GetProgramInterpretCommand();
TInterpretCommand *CreateProgramInterpretCommand();
void FreeProgramInterpretCommand();
