#include "command_reference/popup/ReferenceAssist.h"

#include "command_reference/popup/HTMLPopup.h"

TReferenceAssist::TReferenceAssist(THTMLPopup *popup, const TCommandAssistSetup &setup)
{
    BindParamLookup(lookup_, popup, setup.Editor);
    lookup_.OnPopupClosed = setup.OnPopupClosed;
    lookup_.UiFontSize = setup.UiFontSize;
}

// The pop-up is one for the whole program: an editor that goes while the
// pop-up shows its lookup closes it first, so that no event of the pop-up
// reaches a freed lookup or editor.
void TReferenceAssist::Release()
{
    lookup_.OnPopupClosed = nullptr;
    if (lookup_.PopupOpen && lookup_.Popup) {
        lookup_.Popup->SetEvents({});
        lookup_.Popup->ClosePopup();
    }
    lookup_.PopupOpen = false;
}

void InstallReferenceAssist()
{
    SetCommandAssistFactory([](const TCommandAssistSetup &setup) -> std::unique_ptr<ICommandAssist> {
        return std::make_unique<TReferenceAssist>(GetHTMLPopup(), setup);
    });
}

TParamLookup *LookupOf(ICommandAssist *assist)
{
    auto *own = dynamic_cast<TReferenceAssist *>(assist);
    return own ? &own->Lookup() : nullptr;
}
