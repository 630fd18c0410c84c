/*
 * Sets up help for the main window: a help object is built at the form-creation step from the
 * documentation folder, then wired into the form's help service and the file frame's Help page. It
 * is destroyed at the form-destruction step, and after the window shows, a welcome question is
 * asked. The help object and the documentation-folder override sit in function-local statics that
 * every function here shares.
 */
#include "mainwindow/MainHelp.h"

#include "foundation/FileVersion.h"
#include "foundation/HelpCatalogue.h"
#include "foundation/UserInteraction.h"
#include "mainwindow/Documentation.h"
#include "mainwindow/MainFilePage.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/filepage/FileFrame.h"
#include "mainwindow/filepage/HelpPage.h"
#include "ui/help/Help.h"

#include <memory>

#ifndef VYLA_WEBSITE_URL
#define VYLA_WEBSITE_URL ""
#endif

namespace {

// Empty until the "THelp" creation step fills it, and reset again at the "help" destruction step.
std::unique_ptr<THelp> &HelpObject()
{
    static std::unique_ptr<THelp> help;
    return help;
}

// Does nothing while MainHelp() is null, for example after the destruction step.
void ShowTopic(int kind, const QString &title, bool keepFocus, const QString &folder)
{
    if (THelp *help = MainHelp())
        help->ShowTopic(kind, title, keepFocus, folder);
}

QString &RootOverride()
{
    static QString root;
    return root;
}

} // namespace

void SetDocumentationRoot(const QString &folder) { RootOverride() = folder; }

QString DocumentationRoot()
{
    // An empty override falls back to the program folder; a set override gains a trailing slash,
    // so "/tmp/docs" becomes "/tmp/docs/".
    return RootOverride().isEmpty() ? DocumentationFolder(GetProgramFolder()) : RootOverride() + QLatin1Char('/');
}

THelp *MainHelp() { return HelpObject().get(); }

QString VylaWebSite() { return QStringLiteral(VYLA_WEBSITE_URL); }

void RegisterHelpSteps()
{
    TMForm::RegisterStep(QStringLiteral("FormCreate"), QStringLiteral("THelp"), [](TMForm &form) {
        // "Help" is appended directly, relying on the trailing separator that DocumentationRoot()
        // supplies.
        HelpObject() = std::make_unique<THelp>(DocumentationRoot() + QStringLiteral("Help"));
        // Without the installed pages the help items stay hidden.
        if (HelpObject()->Available())
            form.SetHelpService(ShowTopic);
        if (TFileFrame *frame = FileFrameOf(form)) {
            frame->SetDocumentationFolder(DocumentationRoot());
            THelpPage *page = frame->HelpPage();
            page->OnShowTopic = ShowTopic;
            page->OnOpenDocument = [](const QString &file) { OpenPdf(file); };
            page->SetWebSite(VylaWebSite());
        }
        return true;
    });
    TMForm::RegisterStep(QStringLiteral("FormDestroy"), QStringLiteral("help"), [](TMForm &form) {
        // The form's service is cleared before the help object it forwards to is destroyed.
        form.SetHelpService(nullptr);
        HelpObject().reset();
        return true;
    });
    TMForm::RegisterStep(QStringLiteral("AfterShow"), QStringLiteral("welcome"), [](TMForm &form) {
        form.ShowWelcome();
        return true;
    });
}

void TMForm::ShowWelcome()
{
    const int answer = ShowMsgBox(
        QStringLiteral("Welcome to the new Panelsmith\fThank you for choosing Vyla for your product development!\n\n"
                       "The help section links to all available documents including a \"Get Started\" chapter to "
                       "learn about your first steps when beginning application development with Vyla.\n\n"
                       "Do you want to go to the help section now?"),
        MB_YESNO | MB_ICONQUESTION | MB_ESCAPEISNO, QStringLiteral("ShowGetStartedAsked"));
    // Only Yes opens the Help page; with MB_ESCAPEISNO, Escape counts as No.
    if (answer == IDYES)
        ShowFilePage(*this, TFileFrame::PageHelp);
}
