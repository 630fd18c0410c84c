#include "mainwindow/Documentation.h"

#include "foundation/FileVersion.h"
#include "foundation/FolderUtils.h"
#include "foundation/UserInteraction.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "ui/kit/Actions.h"

bool OpenPdf(const QString &file)
{
    int result;
    {
        TWaitCursor wait;
        result = ShellOpenFile(file, true);
    }
    if (result > 32)
        return true;
    ShowMsgBox(QStringLiteral("Failed to display PDF file\fEither the file does not exist or the desktop's PDF viewer "
                              "is not working properly."),
               MB_OK | MB_ICONHAND);
    return false;
}

void CreateDocumentationActions(TMForm &form)
{
    auto *open = new TKitAction(QStringLiteral("Open File"), &form);
    open->setObjectName(QStringLiteral("OpenDocumentationA"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F1));
    open->OnExecute = [&form](QObject *) {
        const int page = form.GetRibbonPageIndex();
        if (page != RibbonPage::Macros && page != RibbonPage::Device)
            return;
        OpenPdf(GetProgramFolder() + QStringLiteral("/Documentation/Color Vyla Commands.pdf"));
    };
    form.AddAction(open);
}
