#pragma once
// The texts of the panel properties dialog's information labels, built from
// what the reading found, the catalogue and the project model; and the rule
// that fits the dialog to its monitor. Headless.
#include "settings/device_properties/PanelInformation.h"

#include <QLocale>
#include <QString>
#include <QUrl>

class TEEProm;
class TPanelsAndControllers;

// "MM.DD.YY" and "hh:mm:ss" in the locale's short date and time format;
// "???" for a text too short or a date or time that does not exist.
QString FormatProjectDate(const QString &date, const QString &time, const QLocale &locale = QLocale());

// A catalogue link the program may follow: http and https only.
QUrl PanelLinkTarget(const QString &url);

struct TPanelInfoTexts {
    QString panelName;      // PanelNameLabel
    bool panelFound = false;
    bool bootLoaderMark = false; // shown in red
    QUrl link;              // empty: no link
    QString picture;        // picture file to load, empty when none
    QString nameAttached;   // NameLabel
    QString size;           // SizeLabel
    QString resolution;     // ResolutionLabel
    QString controller;     // ControllerLabel
    QString serialNumber;   // SerNoLabel
    QString description;    // DescriptionLabel
    QString fileName;       // FilenameLabel
    QString dateTime;       // DateTimeLabel
    QString projectSize;    // ProjectSizeLabel
    QString orientation;    // DisplayOrientationLabel
    QString readProtect;    // ReadProtectLabel
    QString model;          // ControllerModelLabel
    QString bootLoaderVersion; // BootLoaderVersionLabel
    QString hardwareRelease;   // HardwareReleaseLabel
    QString firmwareVersion;   // FirmwareVersionLabel
};

// catalogue and project may be null (no catalogue entries, no project size).
// deviceName: the name the user attached to the serial number, or empty.
TPanelInfoTexts BuildPanelInfoTexts(const TPanelInformation &info, const TPanelsAndControllers *catalogue,
                                    const TEEProm *project, const QString &deviceName, bool simulator,
                                    const QLocale &locale = QLocale());

// The dialog's fit to its monitor.
struct TDialogFit {
    bool scrolling = false;
    int clientWidth = 0;
    int clientHeight = 0;
};
// A monitor lower than 1.2 × the client height scrolls: the client becomes
// the design width plus a scroll bar and 0.8 × the monitor high. Otherwise
// the design width and the client height stay.
TDialogFit FitDialogToMonitor(int monitorHeight, int clientHeight, int designWidth, int scrollBarWidth);
