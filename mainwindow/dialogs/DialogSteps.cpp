/*
 * Adds four named steps to the main window's step lists. At "FormCreate" the find dialog and the
 * options dialog are made as children of the window, and the options action and the "GoOptions"
 * link are bound. At "FormDestroy" each dialog is deleted. The two guarded pointers are the only
 * state the steps share.
 */
#include "mainwindow/dialogs/DialogSteps.h"

#include "mainwindow/MainForm.h"
#include "mainwindow/dialogs/MyOptions.h"
#include "mainwindow/dialogs/TextFind.h"
#include "ui/kit/Actions.h"

#include <QPointer>

namespace {

// Children of the main window for modality and placement, freed at their
// places of the destruction order (or with the window, should it go first).
QPointer<TTextFind> g_textFindOwned;
QPointer<TMyOptions> g_optionsOwned;

} // namespace

void RegisterProgramDialogSteps()
{
    TMForm::RegisterStep("FormCreate", "TTextFind", [](TMForm &form) {
        g_textFindOwned = new TTextFind(&form);
        return true;
    });
    TMForm::RegisterStep("FormCreate", "TMyOptions", [](TMForm &form) {
        auto *options = new TMyOptions(&form);
        g_optionsOwned = options;
        // A link passes a page number, but a dialog that is already showing keeps its page.
        form.RegisterLinkTarget(QStringLiteral("GoOptions"), [](int page) {
            if (g_optionsOwned && !g_optionsOwned->isVisible())
                g_optionsOwned->ShowPage(page);
        });
        // An action of this name made elsewhere is reused, and a handler already set on it is
        // kept, so only the missing parts are filled in.
        TKitAction *action = form.FindAction(QStringLiteral("OpenProgOptionsA"));
        if (!action) {
            action = new TKitAction(QStringLiteral("&Program Options"), &form);
            action->setObjectName(QStringLiteral("OpenProgOptionsA"));
            action->setToolTip(QStringLiteral("Program Options"));
            form.AddAction(action);
        }
        if (!action->OnExecute) {
            action->OnExecute = [](QObject *) {
                if (g_optionsOwned && !g_optionsOwned->isVisible())
                    g_optionsOwned->ShowPage(TMyOptions::pgGeneral);
            };
        }
        return true;
    });
    TMForm::RegisterStep("FormDestroy", "text search", [](TMForm &) {
        // The guarded pointer is null when the window freed the dialog first, and deleting null
        // does nothing.
        delete g_textFindOwned.data();
        return true;
    });
    TMForm::RegisterStep("FormDestroy", "program options", [](TMForm &) {
        delete g_optionsOwned.data();
        return true;
    });
}
