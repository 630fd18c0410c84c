/*
 * Wraps the per-call notation parser, formatter and parameter-text normaliser, which are built
 * fresh on each call, as one codec object. A private link object adapts that codec to the project
 * layer's command-text codec interface, and Install and Uninstall set or clear it there. A single
 * program-wide instance can be created, which also installs it, and freed, which uninstalls it
 * through the destructor.
 */
#include "command_editor/codec/InterpretCommand.h"

#include "command_editor/codec/NotationParser.h"
#include "command_editor/codec/ParamTextNormaliser.h"
#include "project/CommandTextCodec.h"

#include <algorithm>

// The codec as the project layer sees it: per call, so any thread may use it.
class TInterpretCommand::TTextCodecLink : public ICommandTextCodec {
public:
    // Holds only a reference: the codec owns this link and uninstalls it before the link is
    // destroyed, so the project layer never keeps it past the codec.
    explicit TTextCodecLink(const TInterpretCommand &codec) : Codec(codec) {}

    std::vector<uint8_t> Parse(const QString &text, int textMode, int codePage) override
    {
        // The position records are dropped; only the bytes are copied out.
        const QByteArray bytes = Codec.Parse(text, textMode, codePage).Bytes;
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    QString FormatBytes(const std::vector<uint8_t> &bytes, int kind, int codePage) override
    {
        // Wraps the vector's bytes without copying them; they stay alive for the whole call.
        const QByteArray data = QByteArray::fromRawData(
            reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
        // Kind 1 selects plain message text; every other kind falls back to notation mode 0.
        return Codec.FormatBytes(data, data.size(), kind == 1 ? 1 : 0, codePage);
    }

private:
    const TInterpretCommand &Codec;
};

TInterpretCommand::TInterpretCommand() = default;

// Runs before the link member is destroyed, so the project layer is not left pointing at a freed
// link.
TInterpretCommand::~TInterpretCommand() { UninstallCommandTextCodec(); }

void TInterpretCommand::InstallCommandTextCodec()
{
    // Made once and reused, so repeated installs hand the project layer the same pointer.
    if (!TextCodecLink)
        TextCodecLink = std::make_unique<TTextCodecLink>(*this);
    SetCommandTextCodec(TextCodecLink.get());
}

void TInterpretCommand::UninstallCommandTextCodec()
{
    // Clears only when the installed codec is still this link, so a codec installed since then
    // stays in place.
    if (TextCodecLink && GetCommandTextCodec() == TextCodecLink.get())
        SetCommandTextCodec(nullptr);
}

namespace {
TInterpretCommand *ProgramInterpretCommand = nullptr;
}

TInterpretCommand *GetProgramInterpretCommand() { return ProgramInterpretCommand; }

TInterpretCommand *CreateProgramInterpretCommand()
{
    if (!ProgramInterpretCommand) {
        ProgramInterpretCommand = new TInterpretCommand;
        ProgramInterpretCommand->InstallCommandTextCodec();
    }
    return ProgramInterpretCommand;
}

void FreeProgramInterpretCommand()
{
    // Deleting null does nothing, so a second free without a create is harmless.
    delete ProgramInterpretCommand; // uninstalls
    ProgramInterpretCommand = nullptr;
}

TParseResult TInterpretCommand::ParseString(const QString &text, qsizetype count, int mode,
                                            int codePage, qint64 limit) const
{
    qsizetype n = text.size();
    // For "abcd": count 2 gives 2, while count 0 or 9 gives 4.
    if (count > 0 && count < n)
        n = count;
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    // The cut at the first zero character, found by the string search's
    // vectorised scan.
    if (const qsizetype zero = QStringView(units, n).indexOf(QChar(0)); zero >= 0)
        n = zero;

    TParseResult result;
    // Room for about one byte and one record per character plus slack; longer output only
    // reallocates.
    result.Bytes.reserve(n + 16);
    result.PosInfo.reserve(std::size_t(n) + 16);
    TNotationParser(mode, codePage, limit).Run(units, n, result.Bytes, result.PosInfo);
    return result;
}

TParseResult TInterpretCommand::Parse(const QString &text, int mode, int codePage) const
{
    return ParseString(text, 0, mode, codePage);
}

QString TInterpretCommand::FormatBytes(const QByteArray &bytes, qsizetype count, int mode,
                                       int codePage) const
{
    // A negative count formats nothing; a count past the end formats all bytes.
    const qsizetype n = std::clamp<qsizetype>(count, 0, bytes.size());
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    // A fresh formatter per call keeps its character cache and line state local, which is what
    // lets any thread call this.
    TNotationFormatter formatter(codePage, &OnFormatCommand);
    return mode == 1 ? formatter.FormatMessage(data, n) : formatter.FormatMacro(data, n);
}

int TInterpretCommand::ParseParamText(const QString &text, QByteArray &output,
                                      bool allowWideEscapes, bool textField, bool wideOutput,
                                      int codePage) const
{
    return TParamTextNormaliser(codePage, allowWideEscapes, textField, wideOutput)
        .Run(text, output);
}

