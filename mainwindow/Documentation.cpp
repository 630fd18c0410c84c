#include "mainwindow/Documentation.h"

#include "foundation/FileVersion.h"
#include "foundation/FolderUtils.h"
#include "foundation/UserInteraction.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "ui/kit/Actions.h"

#include <QMenu>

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

    auto *menu = new QMenu(&form);
    menu->setObjectName(QStringLiteral("SelectHelpAPM"));
    QAction *color = menu->addAction(QStringLiteral("Vyla &Commands for QKT6350 and Higher"));
    color->setObjectName(QStringLiteral("OpenColorDocMI"));
    QObject::connect(color, &QAction::triggered, open, [open] { open->OnExecute(open); });
    QAction *mono = menu->addAction(QStringLiteral("Vyla C&ommands for QKT6320 and Lower"));
    mono->setObjectName(QStringLiteral("OpenMonoDocMI"));
    QObject::connect(mono, &QAction::triggered, menu,
                     [] { OpenPdf(GetProgramFolder() + QStringLiteral("/Documentation/Vyla Commands.pdf")); });
}

QMenu *DocumentationMenu(const TMForm &form)
{
    return form.findChild<QMenu *>(QStringLiteral("SelectHelpAPM"), Qt::FindDirectChildrenOnly);
}
