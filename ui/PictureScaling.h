#pragma once
// Rescaling of pictures for high-DPI screens. A picture carries the DPI it
// was scaled for in its horizontal dots per metre, so it is never scaled
// twice for the same DPI. Nothing changes at 96 dpi.
#include <QImage>

class QWidget;

// The form's pixels per inch (96 for null).
int FormDpi(const QWidget *form);
// value × dpi / 96, rounded as the form scaling rounds.
int ScaleToDpiValue(int value, int dpi);

// A new picture of the size; a 0 width or height follows the aspect.
QImage ResizePngImage(const QImage &image, int width, int height);
// One picture rescaled once for the DPI.
void ScalePicture(int dpi, QImage &picture);
