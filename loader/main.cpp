// VylaLoader: the program the user starts. It hands a file to a running
// instance of the main program, or shows the splash while it starts one.
#include "foundation/FileVersion.h"
#include "foundation/MyRegistry.h"
#include "loader/LoaderConversation.h"
#include "loader/SplashForm.h"
#include "ui/MsgBox.h"
#include "ui/ProgramIcon.h"
#include "ui/ThreadSave.h"

#ifdef VYLA_SPLASH_VIDEO
#include "loader/SplashPlayer.h"
#endif

#include "platform/SharedMailslot.h"
#include "platform/crash/CrashHandler.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

QtMessageHandler g_previousHandler = nullptr;

// The media back end's own complaints (no sound server, a stream it cannot
// play) say nothing the user can act on: the splash shows its still picture
// instead, and the console stays quiet.
void QuietMediaMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool media = (context.category && std::strncmp(context.category, "qt.multimedia", 13) == 0) ||
                       message.startsWith(QLatin1String("PulseAudioService:"));
    if (media && type != QtFatalMsg)
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char **argv)
{
    InstallCrashHandler(QStringLiteral("VylaLoader"), TMyRegistry::SettingsFolder());
    // A launcher that stops reading our output must not end the hand-over.
    ::signal(SIGPIPE, SIG_IGN);
    TSharedMailslot::PrepareRuntimeDirectory();
    g_previousHandler = qInstallMessageHandler(QuietMediaMessages);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VylaLoader"));
    QGuiApplication::setDesktopFileName(QStringLiteral("Panelsmith.Unique.Id"));
    InitUserInterface();
    SetProgramIcon();
    SetMsgBoxTitle(QStringLiteral("Panelsmith"));
    TThreadSave userInterface;

    TLoaderConversation::TOptions options;
    options.programDir = GetProgramFolder();
    options.arguments = QApplication::arguments().mid(1);
    TLoaderConversation conversation(options);
    if (!conversation.Begin())
        return 1;
    if (conversation.Decide() == TLoaderConversation::TOutcome::HandedOver)
        return 0;

    TSplashForm splash;
#ifdef VYLA_SPLASH_VIDEO
    // Where nothing can show video (no display, no media back end) the
    // still picture stands alone.
    if (QGuiApplication::platformName() != QLatin1String("offscreen") && TMediaSplashPlayer::Available())
        splash.SetPlayer(std::make_unique<TMediaSplashPlayer>(&splash));
#endif
    splash.PlaceNear(LastMainWindowPosition());
    conversation.OnMainStarted = [&splash] { splash.MainStarted(); };
    conversation.OnMainShown = [&splash] { splash.MainShown(); };
    conversation.OnRaise = [&splash] { splash.BringForward(); };
    conversation.BeforeBox = [&splash] { splash.hide(); };
    // The splash is hidden before the end's box can show, so its close no
    // longer ends the loader by itself.
    splash.OnFinished = [&conversation] {
        conversation.Finish();
        QCoreApplication::quit();
    };
    std::unique_ptr<QSocketNotifier> notifier;
    if (conversation.ListenerDescriptor() >= 0) {
        notifier = std::make_unique<QSocketNotifier>(conversation.ListenerDescriptor(), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &app, [&conversation] { conversation.ReadPending(); });
    }
    splash.show();
    if (!conversation.StartProgram())
        return 0;
    splash.StartVideo();
    return app.exec();
}
