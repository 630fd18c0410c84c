/*
 * Turns raw values into the text, image index, hints and bar level that the status bar's
 * flash-use, processing-time and connection panels show. The functions keep no state, and the
 * caller supplies the locale and time text.
 */
#include "mainwindow/StatusFormat.h"

#include "foundation/FileNames.h"

TFlashUseLook FlashUseLook(uint32_t used, uint32_t flash, const QLocale &locale)
{
    TFlashUseLook look;
    const QString size = FormatByteSize(used, false, false, locale);
    // Over-full flash pins the bar at 100 and draws the text dark, with no computed percentage.
    if (used > flash) {
        look.position = 100;
        look.dark = true;
        look.text = size + QStringLiteral(" (>100%)");
        return look;
    }
    const uint64_t flashKiB = flash / 1024u;
    // Below 1 KiB of flash the percentage comes from the bytes directly; flash 0 gives position 0
    // instead of a division by zero.
    if (flashKiB == 0) {
        look.text = size;
        look.position = flash ? static_cast<int>(uint64_t(used) * 100u / flash) : 0;
        return look;
    }
    // Percent is computed in tenths, scaled by 1.005 and truncated: 512 KiB used of 1024 KiB gives
    // 512*1005/1024 = 502, then 50 %.
    uint64_t percent = (uint64_t(used / 1024u) * 1005u / flashKiB) / 10u;
    // Any nonzero use shows at least 1 %, including under 1 KiB, where the division gives 0.
    if (used > 0 && percent < 1)
        percent = 1;
    look.position = static_cast<int>(percent);
    look.text = QStringLiteral("%1 (%2%)").arg(size).arg(percent);
    return look;
}

TPanelLook ProcessingTimeLook(int64_t ms, const QLocale &locale, const QString &timeText)
{
    TPanelLook look;
    if (ms > 0) {
        look.image = 6;
        // Seconds with two truncated decimals: 12345 ms gives " 12.34 s" where the decimal point
        // is '.'.
        if (ms >= 1000) {
            look.text = QStringLiteral(" %1%2%3 s")
                            .arg(ms / 1000)
                            .arg(locale.decimalPoint())
                            .arg((ms % 1000) / 10, 2, 10, QLatin1Char('0'));
        } else {
            look.text = QStringLiteral(" %1 ms").arg(ms);
        }
        look.hintTitle = QStringLiteral("Execution Time");
        look.hintNotes = QStringLiteral("Time used for processing.");
    } else if (ms < 0) {
        look.image = 7;
        look.text = QLatin1Char(' ') + timeText;
        look.hintTitle = QStringLiteral("Time Stamp");
        look.hintNotes = QStringLiteral("Time stamp of the last received data byte.");
    }
    return look;
}

TPanelLook ConnectionStateLook(int state)
{
    const QString connection = QStringLiteral("Connection State");
    switch (state) {
    case 1:
        return {3, QString(), connection, QStringLiteral("The Vyla panel is connected via USB (HID interface).")};
    case 2:
        return {10, QString(), connection, QStringLiteral("The Vyla panel is connected via USB (WinUSB interface).")};
    case 3:
        return {4, QString(), connection, QStringLiteral("The Vyla panel is connected via Ethernet.")};
    case 4:
        return {5, QString(), QStringLiteral("Data Transfer"),
                QStringLiteral("Data transfer in progress.\nClick on this icon to cancel the transfer.")};
    case 5:
        return {11, QString(), connection, QStringLiteral("The Vyla panel is currently simulated.")};
    default:
        return {-1, QString(), connection, QStringLiteral("No Vyla panel is connected.")};
    }
}
