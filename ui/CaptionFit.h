#pragma once
// Fits a control's width to its caption.
class QWidget;
class QCheckBox;
class QDockWidget;
class QImage;

// The single-line width of the control's caption in its font, plus the
// margin, plus 14.
int GetCaptionWidth(const QWidget *control, int margin);
int GetCheckBoxCaptionWidth(const QCheckBox *checkBox, int margin);
// Width = caption width with a margin of 9.
void FitControlToCaption(QWidget *control);
// The same for a check box, which never gets narrower than its size hint.
void FitCheckBoxToCaption(QCheckBox *checkBox);
// A docked panel never narrower than its title: from now on its minimum
// width leaves the title whole beside the title bar's buttons, whatever
// title it is given.
void KeepDockTitleWhole(QWidget *panel);
// The dock's title bar painted as its paint event paints it, in a bar
// `width` pixels wide (0: the title area's own width).
QImage PaintDockTitleBar(const QDockWidget *dock, int width = 0);
