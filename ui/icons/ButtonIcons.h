#pragma once
// The program's button pictures: hand-drawn SVG files (ui/icons/buttons),
// drawn afresh for each size and pixel ratio, so they stay sharp at any
// scale. A disabled picture is the same drawing in grey.
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The picture of that name ("add", "save", ...); a null icon when there
// is none.
QIcon VylaIcon(const QString &name);

// Test window: lets the tests look inside; the program does not call these.
bool HasVylaIcon(const QString &name);
// Every picture name the resource holds, sorted.
QStringList VylaIconNames();
