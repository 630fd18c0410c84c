#pragma once
// The File view's small pictures (marks, pins, entry kinds), drawn for the
// screen's pixel ratio so that they stay sharp on scaled screens.
#include <QImage>
#include <QString>

class QLabel;
class QWidget;

// name: "Blank", "Checked", "RecentlyUsed", "AutoSet", "PinOn", "PinOff",
// "Project", "ProjectFolder", "GraphicsFolder", "Panel", "Controller".
// size is in device-independent pixels; the image holds size x ratio pixels.
QImage FilePagePicture(const QString &name, int size, qreal ratio);

// A bold heading of the pages, plain text, its size scaled from the font's.
QLabel *FilePageHeading(const QString &text, QWidget *parent, qreal scale);
