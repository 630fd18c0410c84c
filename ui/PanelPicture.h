#pragma once
// The picture of a panel or controller that has no picture file of its own:
// the panel's outline with its display area in the display's proportions,
// its diagonal and its controller's name; a bare controller is a board with
// its name.
#include <QImage>
#include <QSize>
#include <QString>

struct TPanelPictureSpec {
    int displayWidth = 0;  // pixels; 0: no display (a bare controller)
    int displayHeight = 0;
    int diagonalTenths = 0; // tenths of an inch; 0: not known
    QString model;          // the controller's name
};

// Drawn at `size` (logical) for a screen of the given pixel ratio.
QImage DrawPanelPicture(const TPanelPictureSpec &spec, const QSize &size, qreal ratio);
