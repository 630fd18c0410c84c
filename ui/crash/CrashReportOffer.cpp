/*
 * Decides whether crash reports are offered and walks through them. The upload address comes from
 * the settings with a build-time default and must pass IsCrashReportAddress. The reports are those
 * that FindCrashReports returns newer than the stored LastShown time, and each gets a
 * TCrashDialog. LastShown is moved forward after every dialog, whatever the answer. An agreed
 * report is posted by TCrashUpload behind a cancellable progress dialog, and failures other than a
 * cancel are shown.
 */
#include "ui/crash/CrashReportOffer.h"

#include "foundation/Dump.h"
#include "foundation/HtmlEscape.h"
#include "foundation/MyRegistry.h"
#include "foundation/UserInteraction.h"
#include "platform/crash/CrashReports.h"
#include "ui/crash/CrashDialog.h"
#include "ui/crash/CrashUpload.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProgressDialog>

#ifndef VYLA_CRASH_UPLOAD_URL
// Empty by default, so a build without the define offers nothing unless the settings name an
// address.
#define VYLA_CRASH_UPLOAD_URL ""
#endif

namespace {

const QString kSection = QStringLiteral("CrashReports");
const QString kProduct = QStringLiteral("Panelsmith");
const QString kCompany = QStringLiteral("Talvener");

QDateTime LastShown(const TMyRegistry &settings)
{
    return QDateTime::fromString(settings.ReadString(QStringLiteral("LastShown"), QString(), kSection),
                                 Qt::ISODateWithMs);
}

void StoreLastShown(TMyRegistry &settings, const QDateTime &written)
{
    const QDateTime before = LastShown(settings);
    // The mark never moves backwards: with 10:05 stored, a report written at 10:00 leaves 10:05 in
    // place.
    if (before.isValid() && before >= written)
        return;
    try {
        // Stored in UTC with milliseconds, matching the ISODateWithMs parse in LastShown.
        settings.WriteString(QStringLiteral("LastShown"), written.toUTC().toString(Qt::ISODateWithMs), kSection);
    } catch (const std::exception &) {
        // A settings file that cannot be written offers the report again next time.
    }
}

} // namespace

QString CrashReportAddress()
{
    const TMyRegistry settings;
    const QString address =
        settings.ReadString(QStringLiteral("UploadUrl"), QStringLiteral(VYLA_CRASH_UPLOAD_URL), kSection).trimmed();
    if (address.isEmpty())
        return QString();
    if (!IsCrashReportAddress(address)) {
        DebugLogWhenOn(QStringLiteral("Crash reports: %1 is no HTTPS address; reports are not offered")
                           .arg(LoggableAddress(address)));
        return QString();
    }
    return address;
}

int OfferCrashReports(QWidget *parent, const TCrashOfferOptions &options)
{
    const QString address = CrashReportAddress();
    if (address.isEmpty()) {
        DebugLogWhenOn(QStringLiteral("Crash reports: no report address, none offered"));
        return 0;
    }
    TMyRegistry settings;
    const QList<TCrashReport> reports = FindCrashReports(TMyRegistry::SettingsFolder(), LastShown(settings));
    QStringList names;
    for (const TCrashReport &report : reports)
        names.append(QFileInfo(report.path).fileName());
    DebugLogWhenOn(QStringLiteral("Crash reports offered: %1").arg(names.join(QStringLiteral(", "))));
    for (const TCrashReport &report : reports) {
        TCrashDialog dialog(report.path, kProduct, kCompany, parent);
        dialog.exec();
        // Marked before any upload, so a failed or cancelled send is not offered again.
        StoreLastShown(settings, report.written);
        if (dialog.Answer() != TCrashDialog::Send)
            continue;
        TCrashUpload upload{QUrl(address)};
        upload.SetExtraTrust(options.extraTrust);
        TCrashReportFields fields;
        fields.product = kProduct;
        fields.extra = settings.ReadString(QStringLiteral("Extra"), QString(), kSection);
        fields.version = report.version;
        upload.SetTimeout(options.uploadDeadlineMs);
        // The start-up waits for the upload, so the user gets a way out of
        // a server that answers slowly or not at all.
        QProgressDialog progress(QStringLiteral("Sending the error report..."), QStringLiteral("Cancel"), 0, 0, parent);
        progress.setWindowTitle(QStringLiteral("Send Error Report"));
        progress.setWindowModality(Qt::ApplicationModal);
        // A range of 0 to 0 shows a busy bar, and a minimum duration of 0 shows it at once; auto
        // close and reset are off since no progress value is ever set.
        progress.setMinimumDuration(0);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        QObject::connect(&progress, &QProgressDialog::canceled, [&upload] { upload.Cancel(); });
        progress.show();
        // Lets the Cancel button receive clicks while Send runs its event loop.
        upload.SetUserInput(true);
        const QString error = upload.Send(report.path, fields);
        progress.hide();
        if (!error.isEmpty() && !upload.Cancelled())
            ShowMsgBox(QStringLiteral("Unable to send the error report\f%1").arg(EscapeHtml(error)),
                       MB_OK | MB_ICONHAND);
    }
    return int(reports.size());
}
