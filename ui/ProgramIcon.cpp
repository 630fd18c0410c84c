#include "ui/ProgramIcon.h"

#include <QApplication>

// The resource lives in a static library: it is registered on first use.
static void InitProgramIconResource() { Q_INIT_RESOURCE(program_icon); }

QIcon ProgramIcon()
{
    InitProgramIconResource();
    return QIcon(QStringLiteral(":/icons/Panelsmith.png"));
}

void SetProgramIcon() { QApplication::setWindowIcon(ProgramIcon()); }
