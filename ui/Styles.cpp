#include "ui/Styles.h"

#include <QMenu>

namespace {
TStylesForm *instance = nullptr;
}

TStylesForm::TStylesForm()
{
    if (!instance)
        instance = this;
}

TStylesForm::~TStylesForm()
{
    if (instance == this)
        instance = nullptr;
}

TStylesForm *TStylesForm::Instance() { return instance; }

int GetStyleFontSize() { return instance ? instance->StyleFontSize : 8; }

int GetSmallStyleFontSize() { return instance ? instance->SmallStyleFontSize : 7; }

void ApplyPopupMenuStyle(QMenu *menu)
{
    if (!menu || !instance)
        return;
    QFont font = menu->font();
    font.setPointSize(GetStyleFontSize());
    menu->setFont(font);
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; }"
                                       "QMenu::item:selected { background: %3; border: 1px solid %4; }")
                            .arg(instance->MenuBackground.name(), instance->MenuText.name(),
                                 instance->MenuSelection.name(), instance->MenuSelectionBorder.name()));
}
