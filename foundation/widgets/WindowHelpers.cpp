#include "foundation/widgets/WindowHelpers.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <QVariant>
#include <QWidget>
#include <cmath>
#include <limits>

namespace {

QPointer<QWidget> g_mainForm;
int g_referenceDpi = 0;
int g_referencePanelWidth = 0;
int g_dpiOverride = 0;

int LogicalDpiOf(const QWidget *form)
{
    if (g_dpiOverride > 0)
        return g_dpiOverride;
    QScreen *screen = form->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? int(std::lround(screen->logicalDotsPerInch())) : 96;
}

void WaitUntil(const QElapsedTimer &clock, qint64 ms)
{
    while (clock.elapsed() < ms) {
    }
}

} // namespace

QWidget *GetMainForm()
{
    if (g_mainForm)
        return g_mainForm.data();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w))
            return w;
    return nullptr;
}

void SetMainForm(QWidget *form) { g_mainForm = form; }

void SetLogicalDpiOverride(int dpi) { g_dpiOverride = dpi > 0 ? dpi : 0; }

void SetDpiReference(int dpi, int scalePanelWidth)
{
    g_referenceDpi = scalePanelWidth > 0 ? dpi : 0;
    g_referencePanelWidth = scalePanelWidth;
}

double DpiScaleFor(int formDpi)
{
    if (formDpi == 96 || formDpi <= 0)
        return 1.0;
    if (g_referencePanelWidth > 0 && formDpi == g_referenceDpi)
        return g_referencePanelWidth * 0.005;
    return formDpi / 96.0;
}

double GetDpiScale(const QWidget *form)
{
    if (!form)
        return 1.0;
    return DpiScaleFor(LogicalDpiOf(form));
}

int ScaleByDpiFactor(double factor, int value)
{
    return int(float(factor) * float(value) + 0.5f);
}

int ScaleToFormDpi(const QWidget *form, int value) { return ScaleByDpiFactor(GetDpiScale(form), value); }

int ScaleToDpi(int value) { return ScaleToFormDpi(GetMainForm(), value); }

bool LoadScaledIcon(QStyle::StandardPixmap icon, int width, int height, QPixmap &result)
{
    result = QPixmap();
    QStyle *style = QApplication::style();
    if (!style)
        return false;
    QIcon i = style->standardIcon(icon);
    if (i.isNull())
        return false;
    result = i.pixmap(QSize(width, height));
    return !result.isNull();
}

bool LoadScaledIcon(const QString &iconPath, int width, int height, QPixmap &result)
{
    result = QPixmap();
    QIcon i(iconPath);
    if (i.isNull() || i.availableSizes().isEmpty())
        return false;
    result = i.pixmap(QSize(width, height));
    return !result.isNull();
}

QRect GetWindowFrameRect(const QWidget *form)
{
    if (!form)
        return QRect(0, 0, 0, 0);
    return form->window() == form ? form->frameGeometry() : QRect(form->mapToGlobal(QPoint(0, 0)), form->size());
}

QSize GetFormExtent(const QWidget *form)
{
    if (!form)
        return QSize(0, 0);
    const QRect frame = GetWindowFrameRect(form);
    return QSize(qMax(form->width(), frame.width()), qMax(form->height(), frame.height()));
}

QRect GetWorkAreaAt(const QPoint &point)
{
    QScreen *best = QGuiApplication::screenAt(point);
    if (!best) {
        qint64 bestDistance = std::numeric_limits<qint64>::max();
        for (QScreen *screen : QGuiApplication::screens()) {
            const QRect g = screen->geometry();
            const qint64 dx = point.x() < g.left() ? g.left() - point.x() : (point.x() > g.right() ? point.x() - g.right() : 0);
            const qint64 dy = point.y() < g.top() ? g.top() - point.y() : (point.y() > g.bottom() ? point.y() - g.bottom() : 0);
            const qint64 distance = dx * dx + dy * dy;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = screen;
            }
        }
    }
    return best ? best->availableGeometry() : QRect();
}

void CenterOnMainFormMonitor(QWidget *form)
{
    if (!form)
        return;
    QPoint centre;
    if (QWidget *main = GetMainForm()) {
        const QRect g = main->frameGeometry();
        centre = QPoint(g.left() + g.width() / 2, g.top() + g.height() / 2);
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        centre = screen->availableGeometry().center();
    }
    const QRect area = GetWorkAreaAt(centre);
    int left = area.left() + area.width() / 2 - form->width() / 2;
    int top = area.top() + area.height() / 2 - form->height() / 2;
    if (top < area.top())
        top = area.top() + 20;
    if (left < area.left())
        left = area.left();
    form->move(left, top);
}

void SlideControlVisible(QWidget *control, bool visible, bool animate, int step)
{
    if (!control || control->isVisible() == visible)
        return;
    if (!animate) {
        control->setVisible(visible);
        return;
    }
    const int fullHeight = qMax(1, control->height());
    step = qMax(1, step);
    const int delay = qMax(1, 250 / step / fullHeight);
    // The height is pinned while sliding; the control's own limits come back after.
    const int savedMin = control->minimumHeight();
    const int savedMax = control->maximumHeight();
    QElapsedTimer clock;
    clock.start();
    qint64 due = 0;
    auto setHeight = [&](int h) {
        due += delay;
        WaitUntil(clock, due);
        control->setFixedHeight(h);
        QCoreApplication::processEvents();
    };
    if (visible) {
        control->setFixedHeight(1);
        control->setVisible(true);
        for (int h = 1; h <= fullHeight; h += step)
            setHeight(h);
        setHeight(fullHeight);
    } else {
        for (int h = fullHeight - 1; h > 0; h -= step)
            setHeight(h);
        control->setVisible(false);
        control->setFixedHeight(fullHeight);
    }
    control->setMinimumHeight(savedMin);
    control->setMaximumHeight(savedMax);
}

int FitItemsContainerHeight(IItemsContainer &container, int itemHeight)
{
    int sum = 0;
    const int count = container.ItemCount();
    for (int i = 0; i < count; ++i) {
        if (itemHeight <= 0) {
            sum += container.ItemHeight(i);
            continue;
        }
        const int h = container.IsSplitterItem(i) ? 1 : itemHeight - 1;
        container.SetItemHeight(i, h);
        sum += h;
    }
    const int height = count * container.VerticalSpacing() + sum + (count < 4 ? 1 : 0);
    container.SetContainerHeight(height);
    return height;
}

QString EllipsizeText(const QString &text, const QFont &font, int width)
{
    if (text.isEmpty())
        return QString();
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

void SetOfficeHintTitle(QWidget *button, const QString &title)
{
    if (!button)
        return;
    QKeySequence shortcut;
    if (auto *tool = qobject_cast<QToolButton *>(button); tool && tool->defaultAction())
        shortcut = tool->defaultAction()->shortcut();
    else if (auto *plain = qobject_cast<QAbstractButton *>(button); plain && !plain->shortcut().isEmpty())
        shortcut = plain->shortcut();
    else if (!button->actions().isEmpty())
        shortcut = button->actions().front()->shortcut();
    QString text = title;
    if (!shortcut.isEmpty())
        text += QStringLiteral(" (") + shortcut.toString(QKeySequence::NativeText) + QLatin1Char(')');
    button->setProperty("OfficeHintTitle", text);
}

QString GetOfficeHintTitle(const QWidget *button)
{
    return button ? button->property("OfficeHintTitle").toString() : QString();
}

void SafeSetFocus(QWidget *control)
{
    if (!control)
        return;
    try {
        control->setFocus();
    } catch (...) {
    }
}

QString EscapeAmpersands(const QString &text)
{
    QString result = text;
    result.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return result;
}
