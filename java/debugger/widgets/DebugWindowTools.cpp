/*
 * Scales designed sizes by the screen's logical DPI, parses number-box text strictly into an int,
 * and reads, writes, formats and applies window positions kept in the debugger's settings section.
 * FormatStoredPos produces the text that ParseStoredPos reads back, and ApplyStoredPos puts a
 * parsed position on a window.
 */
#include "java/debugger/widgets/DebugWindowTools.h"

#include "foundation/HtmlEscape.h"
#include "foundation/MyRegistry.h"

#include <QStringList>
#include <QWidget>

#include <cmath>
#include <limits>

namespace jdbgwin {

double ScreenScale(const QWidget *widget)
{
    if (!widget)
        return 1.0;
    const int dpi = widget->logicalDpiY();
    // At 144 DPI the scale is 1.5, so Scaled(w, 130) gives 195; a DPI of zero or less falls back
    // to 1.0.
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

int Scaled(const QWidget *widget, int value) { return int(std::lround(value * ScreenScale(widget))); }

bool StrToIntStrict(const QString &text, int &value, QString &message)
{
    const QString t = text.trimmed();
    bool ok = false;
    qlonglong v = 0;
    // A bare "0x" or "$" fails because ok stays false, and a leading '+' is refused for decimal
    // text.
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) && t.size() > 2)
        v = t.mid(2).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1Char('$')) && t.size() > 1)
        v = t.mid(1).toLongLong(&ok, 16);
    else if (!t.isEmpty() && t.front() != QLatin1Char('+'))
        v = t.toLongLong(&ok, 10);
    // Parsing is done in 64 bits, so a value like 3000000000 is read whole and then refused as
    // outside the int range instead of wrapping.
    if (ok && (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()))
        ok = false;
    if (!ok) {
        // The message goes into the mark-up of the message box.
        message = QStringLiteral("\"%1\" is not a valid integer value.").arg(EscapeHtml(text));
        return false;
    }
    value = int(v);
    return true;
}

bool ParseStoredPos(const QString &text, int fields, TStoredPos &pos)
{
    const QStringList parts = text.split(QLatin1Char(';'));
    if (parts.size() != fields)
        return false;
    int values[5] = {};
    for (int i = 0; i < fields && i < 5; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    TStoredPos read;
    // A first field of -1 marks a maximized window, which FormatStoredPos writes as "-1;0;0;0".
    read.maximized = values[0] == -1;
    read.left = values[0];
    read.top = values[1];
    read.width = values[2];
    read.height = values[3];
    read.extra = fields > 4 ? values[4] : 0;
    pos = read;
    return true;
}

QString FormatStoredPos(const QWidget *window, bool withExtra, int extra)
{
    QString text;
    if (window->isMaximized()) {
        text = QStringLiteral("-1;0;0;0");
    } else {
        const QRect frame = window->geometry();
        // The position comes from x() and y(), which include the window frame, while the size
        // comes from geometry(), which does not; move and resize in ApplyStoredPos take them back
        // the same way.
        text = QStringLiteral("%1;%2;%3;%4").arg(window->x()).arg(window->y()).arg(frame.width()).arg(frame.height());
    }
    if (withExtra)
        text += QStringLiteral(";%1").arg(extra);
    return text;
}

QString ReadSetting(const QString &key)
{
    // The shared registry is used when there is one; otherwise a temporary TMyRegistry serves this
    // single read.
    if (TMyRegistry *store = GetMyRegistry())
        return store->ReadString(key, QString(), QString::fromLatin1(kSettingsSection));
    TMyRegistry store;
    return store.ReadString(key, QString(), QString::fromLatin1(kSettingsSection));
}

void WriteSetting(const QString &key, const QString &value)
{
    if (TMyRegistry *store = GetMyRegistry()) {
        store->WriteString(key, value, QString::fromLatin1(kSettingsSection));
        return;
    }
    TMyRegistry store;
    store.WriteString(key, value, QString::fromLatin1(kSettingsSection));
}

void ApplyStoredPos(QWidget *window, const TStoredPos &pos)
{
    if (pos.maximized) {
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
        return;
    }
    // A compositor may refuse the position; the size still applies.
    if (pos.width > 0 && pos.height > 0)
        window->resize(std::max(pos.width, window->minimumWidth()), std::max(pos.height, window->minimumHeight()));
    window->move(pos.left, pos.top);
}

} // namespace jdbgwin
