#pragma once
// The main program's step after a crash: each report that an earlier run
// of one of the system's programs left is offered once for sending, but
// only when the installation names a report address (setting
// "CrashReports"/"UploadUrl", an "https://" address). Without one nothing
// is shown and nothing leaves the machine.
#include <QList>
#include <QSslCertificate>
#include <QString>

class QWidget;

struct TCrashOfferOptions {
    // Certificates trusted for the upload besides the system's; only the
    // tests give any.
    QList<QSslCertificate> extraTrust;
    // Limit for each upload as a whole.
    int uploadDeadlineMs = 60000;
};

// The configured report address; empty when none is set or it is no HTTPS
// address (which is logged without its user information and query).
QString CrashReportAddress();

// Shows the dialog for every report newer than "CrashReports"/"LastShown",
// newest first, and sends the ones the user agrees to; a failed upload is
// shown. Returns how many reports were offered.
int OfferCrashReports(QWidget *parent, const TCrashOfferOptions &options = TCrashOfferOptions());
