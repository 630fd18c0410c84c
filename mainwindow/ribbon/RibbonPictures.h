#pragma once
// The pictures of the ribbon's buttons and of the quick-access toolbar:
// each button's picture is named by the button, or else by its action.
#include <QString>

class QWidget;
class TGlowButton;

// The picture's name (see ui/icons) for a button or an action of that
// name; empty when it has none.
QString RibbonPictureName(const QString &buttonName, const QString &actionName = QString());
// Gives the button its picture when it has none of its own yet; true when
// it has one afterwards.
bool SetRibbonPicture(TGlowButton *button);
// The same for every button under root.
void ApplyRibbonPictures(QWidget *root);
