#pragma once
// The command reference's side of the command editors' hints, help and
// completion: one lookup per editor, tied to the program's commands pop-up.
#include "command_editor/frame/CommandAssist.h"
#include "command_reference/vocabulary/ParamLookup.h"

class THTMLPopup;

class TReferenceAssist final : public ICommandAssist {
public:
    // popup: the program's pop-up, or null (hints and help only).
    TReferenceAssist(THTMLPopup *popup, const TCommandAssistSetup &setup);

    TParamLookup &Lookup() { return lookup_; }

    bool HasPopup() const override { return lookup_.Popup != nullptr; }
    bool PopupOpen() const override { return lookup_.PopupOpen; }
    void Release() override;
    void SetAutoHelp(bool on) override { lookup_.SetAutoHelp(on); }
    bool AutoHelp() const override { return lookup_.AutoHelp; }
    void SetCodePage(int codePage) override { lookup_.CodePage = codePage; }
    int ShowCompletion(const std::vector<uint8_t> *bytes, int textPos, bool fallBack, bool clearKeys) override
    {
        return lookup_.ShowCompletion(bytes, textPos, fallBack, clearKeys);
    }
    bool ShowPopupItemHelp() override { return lookup_.ShowPopupItemHelp(); }
    void ShowHelpTopic(const QString &topic, bool bringBack) override { lookup_.ShowHelpTopic(topic, bringBack); }
    QString GetHelpTitle(const std::vector<uint8_t> *bytes) override { return lookup_.GetHelpTitle(bytes); }
    QString GetCommandHint(const std::vector<uint8_t> *bytes, int &width, bool &notACommand, bool hintOff) override
    {
        return lookup_.GetCommandHint(bytes, width, notACommand, hintOff);
    }
    void GetPopupPosition(int textPos, int &x, int &y) override { lookup_.GetPopupPosition(textPos, x, y); }
    bool FormatCommand(QString &text, const QByteArray &bytes, int codePage) override
    {
        return lookup_.FormatCommandHook(text, bytes, codePage);
    }

private:
    TParamLookup lookup_;
};

// From now on every command editor frame set up gets its lookup, tied to
// the program's pop-up as it is at that time (GetHTMLPopup).
void InstallReferenceAssist();

// Test window: lets the tests look inside; the program does not call these.
// The lookup behind an editor's assistance (null: none, or not ours).
TParamLookup *LookupOf(ICommandAssist *assist);
