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
bool HasVylaIcon(const QString &name);
QStringList VylaIconNames();

// The picture drawn at size x size logical pixels for the pixel ratio.
QPixmap VylaPicture(const QString &name, int size, qreal devicePixelRatio, bool enabled = true);
