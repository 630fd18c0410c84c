#include "ui/CaptionFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDockWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionDockWidget>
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

const char *const kTitleKeeper = "vylaDockTitleKeeper";

// The title's style option as the dock paints it, its rectangle the title
// area between the frame and the buttons; QDockWidget fills it itself.
struct TDockTitleOption : QDockWidget {
    static QStyleOptionDockWidget Of(const QDockWidget *dock)
    {
        QStyleOptionDockWidget option;
        (dock->*(&TDockTitleOption::initStyleOption))(&option);
        return option;
    }
};

// Whether the title painted in a bar `width` wide shows whole. A style may
// inset the text further than its text rectangle says (a style sheet's
// padding does), so the bar is painted: a whole title looks as it does in
// a bar with room to spare.
bool TitleWholeAt(const QDockWidget *dock, int width, const QImage &roomy)
{
    return PaintDockTitleBar(dock, width) == roomy.copy(0, 0, width, roomy.height());
}

// Keeps its dock's minimum width at what the title needs whole. The dock's
// layout places the title after the events that change it, so the width is
// measured once the events are through.
class TDockTitleKeeper : public QObject {
public:
    explicit TDockTitleKeeper(QDockWidget *dock) : QObject(dock), dock_(dock)
    {
        setObjectName(QLatin1String(kTitleKeeper));
        dock->installEventFilter(this);
        connect(dock, &QDockWidget::topLevelChanged, this, &TDockTitleKeeper::Schedule);
        Schedule();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::WindowTitleChange:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            Schedule();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Schedule()
    {
        if (pending_)
            return;
        pending_ = true;
        QMetaObject::invokeMethod(this, [this] {
            pending_ = false;
            Apply();
        }, Qt::QueuedConnection);
    }

    void Apply()
    {
        if (dock_->isFloating() || dock_->titleBarWidget() || !dock_->isVisible())
            return;
        const QStyleOptionDockWidget option = TDockTitleOption::Of(dock_);
        if (option.verticalTitleBar || option.rect.width() <= 0 || option.rect.height() <= 0)
            return;
        // The bar less its text rectangle stays the same whatever the
        // dock's width: the least width by that measure, then up to a few
        // lines' height more while the painted title is still cut.
        const QRect text = dock_->style()->subElementRect(QStyle::SE_DockWidgetTitleBarText, &option, dock_);
        if (text.width() <= 0)
            return;
        const int advance = dock_->fontMetrics().horizontalAdvance(option.title);
        const int estimate = option.rect.width() - text.width() + advance + 1;
        const int spare = 4 * dock_->fontMetrics().height();
        const QImage roomy = PaintDockTitleBar(dock_, estimate + 2 * spare);
        int low = estimate, high = estimate + spare;
        if (TitleWholeAt(dock_, low, roomy)) {
            high = low;
        } else if (!TitleWholeAt(dock_, high, roomy)) {
            low = high = estimate; // a bar that never paints alike: keep the measure
        }
        while (low < high) {
            const int middle = (low + high) / 2;
            if (TitleWholeAt(dock_, middle, roomy))
                high = middle;
            else
                low = middle + 1;
        }
        const int needed = high + (dock_->width() - option.rect.width());
        if (needed != dock_->minimumWidth())
            dock_->setMinimumWidth(needed);
    }

    QDockWidget *dock_;
    bool pending_ = false;
};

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

QImage PaintDockTitleBar(const QDockWidget *dock, int width)
{
    QStyleOptionDockWidget option = TDockTitleOption::Of(dock);
    if (width > 0)
        option.rect.setWidth(width);
    if (option.rect.isEmpty())
        return {};
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(dock->font());
    painter.translate(-option.rect.topLeft());
    dock->style()->drawControl(QStyle::CE_DockWidgetTitle, &option, &painter, dock);
    return image;
}

void KeepDockTitleWhole(QWidget *panel)
{
    auto *dock = qobject_cast<QDockWidget *>(panel);
    if (!dock || dock->findChild<QObject *>(QLatin1String(kTitleKeeper), Qt::FindDirectChildrenOnly))
        return;
    new TDockTitleKeeper(dock);
}
