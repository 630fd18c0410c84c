/*
 * Makes the hint window show without activating, gives it 8-point Tahoma, and creates its white
 * 300 x 200 panel and HTML label, returned through the reference parameters.
 */
#include "ui/HintWindow.h"

#include "ui/html/HtmlLabel.h"

void SetUpHintWindow(QWidget *window, QWidget *&panel, THtmlLabel *&label)
{
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    window->setFont(font);
    panel = new QWidget(window);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    panel->resize(300, 200);
    label = new THtmlLabel(panel);
}
