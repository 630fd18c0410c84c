#include "ui/Styles.h"

#include "foundation/widgets/WindowHelpers.h"

#include <QGuiApplication>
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
