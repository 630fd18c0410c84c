#include "ui/Styles.h"

#include "foundation/widgets/WindowHelpers.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

namespace {
TStylesForm *instance = nullptr;
}

TStylesForm::TStylesForm()
{
    if (!instance) {
        instance = this;
        // The holder is the reference of the DPI factor: its 200-pixel scale
        // panel as the screen's scaling would size it.
        const QScreen *screen = QGuiApplication::primaryScreen();
        const int dpi = screen ? int(screen->logicalDotsPerInchX() + 0.5) : 96;
        SetDpiReference(dpi, ScaleByDpiFactor(dpi / 96.0, 200));
    }
}

TStylesForm::~TStylesForm()
{
    if (instance == this) {
        instance = nullptr;
        SetDpiReference(0, 0);
    }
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
