#pragma once
// What the command editor asks of the command reference, which sits above
// it: hints and help titles for the command under the mouse or the caret,
// the commands pop-up with its list and parameter editor, and the canonical
// notation of a macro's commands. The reference implements it and installs
// a factory (SetCommandAssistFactory); a frame made while none is installed
// goes without hints and completion.
#include "command_editor/services/ParamEditorView.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ICommandAssist {
public:
    virtual ~ICommandAssist() = default;

    // The program has a pop-up to open.
    virtual bool HasPopup() const = 0;
    // The pop-up shows this editor's list or parameter editor.
    virtual bool PopupOpen() const = 0;
    // Closes the pop-up when it is this editor's, without reporting back to
    // the editor; nothing reports back afterwards.
    virtual void Release() = 0;

    virtual void SetAutoHelp(bool on) = 0;
    virtual bool AutoHelp() const = 0;
    // The code page of the 8-bit command text the pop-up works on.
    virtual void SetCodePage(int codePage) = 0;

    // Opens the parameter editor for one command's bytes (the text position
    // where it starts), or the list of commands; 0: nothing shown.
    virtual int ShowCompletion(const std::vector<uint8_t> *bytes, int textPos, bool fallBack, bool clearKeys) = 0;
    // Help for the pop-up's current entry; false when the pop-up is closed.
    virtual bool ShowPopupItemHelp() = 0;
    virtual void ShowHelpTopic(const QString &topic, bool bringBack) = 0;
    // The help title of one command's bytes, or the overview's (null).
    virtual QString GetHelpTitle(const std::vector<uint8_t> *bytes) = 0;
    // The hint mark-up of one command's bytes and its width in pixels.
    virtual QString GetCommandHint(const std::vector<uint8_t> *bytes, int &width, bool &notACommand, bool hintOff) = 0;
    // The screen point for a pop-up below a text position.
    virtual void GetPopupPosition(int textPos, int &x, int &y) = 0;
    // The codec's rendering hook for macros: one command's bytes in
    // canonical notation, or false (text unchanged).
    virtual bool FormatCommand(QString &text, const QByteArray &bytes, int codePage) = 0;
};

// What a frame hands the factory: itself as the pop-up's editor view, where
// the text built in the pop-up goes (empty: leave the command), and the
// style's font size for descriptions.
struct TCommandAssistSetup {
    IParamEditorView *Editor = nullptr;
    std::function<void(const QString &resultText)> OnPopupClosed;
    int UiFontSize = 8;
};

using TCommandAssistFactory = std::function<std::unique_ptr<ICommandAssist>(const TCommandAssistSetup &setup)>;

// Installs the factory frames use from now on (empty: none); answers the
// previous one. GUI thread only.
TCommandAssistFactory SetCommandAssistFactory(TCommandAssistFactory factory);
std::unique_ptr<ICommandAssist> MakeCommandAssist(const TCommandAssistSetup &setup);
