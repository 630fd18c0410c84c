#include "ui/CaptionFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>
#include <algorithm>

namespace {

// The caption as drawn: "&x" shows "x", "&&" shows "&".
QString VisibleCaption(const QString &caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) {
            ++i;
        }
        out += caption[i];
    }
    return out;
}

QString CaptionOf(const QWidget *control)
{
    if (auto button = qobject_cast<const QAbstractButton *>(control))
        return button->text();
    if (auto label = qobject_cast<const QLabel *>(control))
        return label->text();
    return control->windowTitle();
}

int MeasuredWidth(const QWidget *control, const QString &caption)
{
    const QString visible = VisibleCaption(caption).split(QLatin1Char('\n')).value(0);
    return QFontMetrics(control->font()).horizontalAdvance(visible);
}

} // namespace

int GetCaptionWidth(const QWidget *control, int margin)
{
    if (!control)
        return 0;
    return MeasuredWidth(control, CaptionOf(control)) + margin + 14;
}

int GetCheckBoxCaptionWidth(const QCheckBox *checkBox, int margin)
{
    if (!checkBox)
        return 0;
    return MeasuredWidth(checkBox, checkBox->text()) + margin + 14;
}

void FitControlToCaption(QWidget *control)
{
    if (control)
        control->resize(GetCaptionWidth(control, 9), control->height());
}

void FitCheckBoxToCaption(QCheckBox *checkBox)
{
    if (checkBox)
        checkBox->resize(std::max(GetCheckBoxCaptionWidth(checkBox, 9), checkBox->sizeHint().width()),
                         checkBox->height());
}
