// A small peer for the messaging tests: joins a group (or listens alone),
// answers queries and open requests as told, and logs what it handles.
//   slot_peer --group NAME | --single NAME [--reply-to NAME] [--answer idle|busy|silent]
//             [--open-answer idle|busy|silent] [--tick N] [--log FILE] [--send-started]
// Prints "ready <slot> <pid>" once listening; ends when its stdin closes.
#include "platform/SharedMailslot.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    // The application is built before anything else because its arguments and the stdin notifier
    // below both rely on it; mid(1) drops the program name.
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString group, single, replyTo = QStringLiteral("VylaLoader"), answer = QStringLiteral("idle"),
                           openAnswer = QStringLiteral("idle"), logPath;
    bool hasTick = false, sendStarted = false;
    uint32_t tick = 0;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        // next() moves i past the value it returns, so the loop never reads a value as a flag; a
        // flag given last gets an empty string, so a trailing --log turns logging off.
        auto next = [&] { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == "--group") group = next();
        else if (a == "--single") single = next();
        else if (a == "--reply-to") replyTo = next();
        else if (a == "--answer") answer = next();
        else if (a == "--open-answer") openAnswer = next();
        else if (a == "--tick") { tick = next().toUInt(); hasTick = true; }
        else if (a == "--log") logPath = next();
        else if (a == "--send-started") sendStarted = true;
    }
    TSharedMailslot slot;
    // Without --group the peer listens alone under the --single name, which is empty if neither
    // flag was given.
    const bool ok = group.isEmpty() ? slot.Open(true, single) : slot.Open(true, group, ".", true);
    if (!ok) {
        std::printf("failed %s\n", qPrintable(slot.LastError()));
        std::fflush(stdout);
        // Exit code 2 and a "failed" first line, which a harness waiting for "ready" reads and
        // gives up on.
        return 2;
    }
    if (!hasTick)
        tick = slot.GetStartTick();
    const uint32_t pid = static_cast<uint32_t>(::getpid());
    // The file is reopened in append mode for each message, so lines keep their order across
    // messages; a file that cannot be opened drops the line without notice.
    auto log = [&](const slot_message_t &m) {
        if (logPath.isEmpty())
            return;
        QFile f(logPath);
        if (f.open(QIODevice::Append | QIODevice::Text)) {
            QTextStream(&f) << m.type << ' ' << m.target << ' ' << m.value << ' ' << m.Text() << '\n';
        }
    };
    // Any answer other than "busy" or "silent" sends sm_idle; for example, --answer foo replies
    // idle. Each reply goes through a fresh, unopened sender addressed to replyTo by name.
    auto reply = [&](const QString &how, const QString &text) {
        if (how == "silent")
            return;
        TSharedMailslot sender;
        sender.SendSlotMessage(how == "busy" ? sm_busy : sm_idle, 0, tick, text, replyTo);
    };
    slot.SetOnMessage([&](const slot_message_t &m) {
        // Target 0 reaches every peer, while another pid means the message is for someone else;
        // such messages are not logged either.
        if (m.target != 0 && m.target != pid)
            return;
        log(m);
        if (m.type == sm_query)
            reply(answer, QString());
        else if (m.type == sm_open_file)
            reply(openAnswer, m.Text());
    });
    // stdin is only a lifeline. Whatever is read is thrown away, and end of file or a read error
    // ends the loop, so the peer lives as long as its parent keeps the pipe open.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[64];
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0)
            app.quit();
    });
    // "ready" is printed only once the handler is set, so anything sent after the parent reads it
    // is handled. The flush is needed because stdout to a pipe is fully buffered.
    std::printf("ready %d %u\n", slot.OwnSlot(), pid);
    std::fflush(stdout);
    if (sendStarted) {
        TSharedMailslot sender;
        sender.SendSlotMessage(sm_started, 0, 0, QString(), replyTo);
    }
    return app.exec();
}
