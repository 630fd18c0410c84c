#pragma once
// What the status bar's panels show, apart from the widgets.
#include <QLocale>
#include <QString>

#include <cstdint>

struct TFlashUseLook {
    QString text;
    int position = 0; // bar filling in percent
    bool dark = false;
};

// Panel 5: the image size against the controller's flash. A flash below
// 1 KiB gets the size alone (there is nothing to divide by).
TFlashUseLook FlashUseLook(uint32_t used, uint32_t flash, const QLocale &locale = QLocale::system());

struct TPanelLook {
    int image = -1; // -1: none
    QString text;
    QString hintTitle;
    QString hintNotes;
};

// Panel 6: processing time (ms > 0), a time stamp (ms < 0) or nothing.
// timeText is the current time in the locale's format (for ms < 0).
TPanelLook ProcessingTimeLook(int64_t ms, const QLocale &locale, const QString &timeText);

// Panel 7: a connection state 1 to 5, or nothing for any other.
TPanelLook ConnectionStateLook(int state);
