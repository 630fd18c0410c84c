/*
 * Decides, on behalf of a loader, whether a running instance of the main program takes the command
 * line's file, comes to the front, or a new instance starts. Begin takes a lock file so that one
 * loader runs at a time and opens the listener; Decide sends a query to the group, collects
 * replies in replies_ through Collect and Handle, and then hands the file over or asks the user.
 * StartProgram launches a detached instance, and Finish reports on it from mainStarted_, which
 * Handle sets when the new instance sends sm_started. Every message box goes through Box, so
 * BeforeBox runs first.
 */
#include "loader/LoaderConversation.h"

#include "foundation/UserInteraction.h"
#include "mainwindow/cmdline/CmdLineFiles.h"

#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LoaderTexts {

QString Busy(int instances)
{
    // One instance gets the singular wording; with more, the texts speak of all instances.
    return (instances == 1 ? QStringLiteral("Application is currently busy\f")
                           : QStringLiteral("All application instances are currently busy\f"))
        + QStringLiteral("Opening a file can not be carried out currently.\nPlease try to open the file later again.");
}

QString AlreadyRunning(int instances)
{
    return (instances == 1 ? QStringLiteral("Program is already running\f")
                           : QStringLiteral("Program is already running %1 times\f").arg(instances))
        + QStringLiteral("Open another instance of the program?\vBe aware that opening the Panelsmith program "
                         "multiple times can cause conflicts when accessing an Vyla panel!");
}

QString Missing(const QString &programName)
{
    return QStringLiteral("Error Loading Program\fUnable to find %1\n\nPlease reinstall your software!").arg(programName);
}

QString NoContact() { return QStringLiteral("Error Loading Program\fUnable to communicate with the main program."); }

} // namespace LoaderTexts

TLoaderConversation::TLoaderConversation(TOptions options) : options_(std::move(options))
{
    // Only the first file of the arguments is considered, made absolute against currentDir.
    const TCmdLineFile first = GetFirstCmdLineFile(options_.arguments, options_.currentDir);
    file_ = first.path;
    // A path is never cut: one that does not fit the record, or that lost
    // characters on its way in, goes to a new instance as an argument.
    fileFits_ = file_.size() <= kSlotTextMax && !file_.contains(QChar(QChar::ReplacementCharacter));
}

TLoaderConversation::~TLoaderConversation()
{
    // Closing the listener comes before releasing the lock, which a newly starting loader waits
    // for.
    listener_.Close();
    if (lockFd_ >= 0) {
        // Removed while still held: a loader that starts now makes a new one.
        ::unlink(lockPath_.constData());
        ::close(lockFd_);
    }
}

bool TLoaderConversation::Begin()
{
    const QString dir = TSharedMailslot::SocketDirectory();
    if (!dir.isEmpty()) {
        lockPath_ = QFile::encodeName(dir + QLatin1Char('/') + options_.loaderName + QStringLiteral(".lock"));
        // A loader that ends removes its lock file while it holds it; a lock
        // had on a file that is no longer there is taken again on the new one.
        for (int attempt = 0; attempt < 10; ++attempt) {
            // If the lock file cannot be opened, the loop ends and the loader runs without a lock.
            lockFd_ = ::open(lockPath_.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (lockFd_ < 0)
                break;
            // Non-blocking: a lock held elsewhere fails at once instead of waiting.
            if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
                ::close(lockFd_);
                lockFd_ = -1;
                // Another loader shows its splash: it comes forward instead.
                sender_.SendSlotMessage(sm_to_front, 0, 0, QString(), options_.loaderName);
                return false;
            }
            struct stat named, held;
            // The lock counts only while the name still leads to the file that was locked (same
            // device and inode); otherwise a loader that was ending removed it meanwhile, so the
            // loop tries again, at most ten times.
            if (::lstat(lockPath_.constData(), &named) == 0 && ::fstat(lockFd_, &held) == 0
                && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
                break;
            ::close(lockFd_);
            lockFd_ = -1;
        }
    }
    listener_.Open(true, options_.loaderName);
    return true;
}

void TLoaderConversation::Handle(const slot_message_t &m)
{
    switch (m.type) {
    case sm_idle:
    case sm_busy:
        // These are stored for Decide and WaitForOpenAnswer to sift.
        replies_.push_back(m);
        break;
    case sm_started:
        mainStarted_ = true;
        if (OnMainStarted)
            OnMainStarted();
        if (m.value == kStartedWindowShown && OnMainShown)
            OnMainShown();
        break;
    case sm_to_front:
        if (OnRaise)
            OnRaise();
        break;
    default:
        break;
    }
}

void TLoaderConversation::ReadPending()
{
    for (;;) {
        const slot_message_t *m = nullptr;
        int remaining = 0;
        // A read that yields no message but says more remains continues the loop; the loop stops
        // when a read fails or nothing remains.
        if (!listener_.ReadSlotMessage(m, remaining))
            return;
        if (m)
            Handle(*m);
        else if (remaining == 0)
            return;
    }
}

void TLoaderConversation::Collect(int rounds, const std::function<bool()> &done)
{
    for (int round = 0; round < rounds; ++round) {
        const uint32_t start = TSharedMailslot::MonotonicTick();
        for (;;) {
            // Unsigned subtraction keeps the elapsed time right across a wrap of the tick counter.
            const uint32_t elapsed = TSharedMailslot::MonotonicTick() - start;
            if (elapsed >= static_cast<uint32_t>(options_.roundMs))
                break;
            if (listener_.SocketDescriptor() >= 0) {
                pollfd p{listener_.SocketDescriptor(), POLLIN, 0};
                ::poll(&p, 1, options_.roundMs - static_cast<int>(elapsed));
                ReadPending();
            } else {
                ::usleep(static_cast<useconds_t>(options_.roundMs - static_cast<int>(elapsed)) * 1000);
            }
            if (done && done())
                return;
        }
        if (!done)
            continue;
    }
}

bool TLoaderConversation::WaitForOpenAnswer(uint32_t pid, const QString &path, bool &taken)
{
    bool answered = false;
    // A reply counts only when it comes from the instance asked and names the same path; sm_idle
    // means it took the file.
    auto find = [&] {
        for (const slot_message_t &m : replies_) {
            if (m.sender == pid && m.Text() == path) {
                answered = true;
                taken = m.type == sm_idle;
                return true;
            }
        }
        return false;
    };
    Collect(options_.rounds, find);
    return answered;
}

int TLoaderConversation::Box(const QString &text, unsigned flags)
{
    if (BeforeBox)
        BeforeBox();
    return ShowMsgBox(text, flags);
}

void TLoaderConversation::ShowBusy(int instances, uint32_t pid)
{
    Box(LoaderTexts::Busy(instances), MB_OK | MB_ICONASTERISK);
    // Sent after the box is closed, it brings the busy instance forward with the file's path.
    sender_.SendSlotMessage(sm_to_front, pid, 0, file_, options_.groupName);
}

TLoaderConversation::TOutcome TLoaderConversation::Decide()
{
    // A path that cannot travel in a message goes to a new instance as an argument.
    if (!file_.isEmpty() && !fileFits_)
        return TOutcome::StartProgram;
    replies_.clear();
    if (!sender_.SendSlotMessage(sm_query, 0, 0, QString(), options_.groupName))
        return TOutcome::StartProgram;
    // Rounds of roundMs; two more rounds once the first reply is in.
    int counter = 0;
    // With rounds = 20 and a reply in the first round, counter jumps to 17 and becomes 18, so
    // rounds 18 and 19 still run: two more rounds, not twenty.
    while (counter < options_.rounds) {
        Collect(1, nullptr);
        if (!replies_.empty() && counter < options_.rounds - 3)
            counter = options_.rounds - 3;
        ++counter;
    }
    std::vector<slot_message_t> replies;
    for (const slot_message_t &m : replies_) {
        // Only replies without text answer the query; those carrying a path belong to an open
        // request.
        if (m.Text().isEmpty())
            replies.push_back(m);
    }
    // The newest instance first: start ticks, largest first.
    std::stable_sort(replies.begin(), replies.end(),
                     [](const slot_message_t &a, const slot_message_t &b) { return a.value > b.value; });
    replies_ = replies;
    const int n = static_cast<int>(replies.size());
    if (n == 0)
        return TOutcome::StartProgram;

    if (!file_.isEmpty()) {
        // Only the newest idle instance is asked; if it does not take the file, the user is told
        // and no other instance is tried.
        for (const slot_message_t &r : replies) {
            if (r.type != sm_idle)
                continue;
            bool taken = false;
            if (sender_.SendSlotMessage(sm_open_file, r.sender, 0, file_, options_.groupName)
                && WaitForOpenAnswer(r.sender, file_, taken) && taken)
                return TOutcome::HandedOver;
            // Became busy meanwhile or did not answer: the user hears of it.
            ShowBusy(1, r.sender);
            return TOutcome::HandedOver;
        }
        // No instance is idle: the box gives their count and the newest one comes forward.
        ShowBusy(n, replies.front().sender);
        return TOutcome::HandedOver;
    }
    // Without a file, the user decides between another instance and bringing the newest forward.
    const int answer = Box(LoaderTexts::AlreadyRunning(n), MB_YESNO | MB_ICONQUESTION);
    if (answer == IDYES)
        return TOutcome::StartProgram;
    sender_.SendSlotMessage(sm_to_front, replies.front().sender, 0, QString(), options_.groupName);
    return TOutcome::HandedOver;
}

bool TLoaderConversation::StartProgram()
{
    const QString program = options_.programDir + QLatin1Char('/') + options_.programName;
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable()) {
        Box(LoaderTexts::Missing(options_.programName), MB_OK | MB_ICONHAND);
        return false;
    }
    // Reset so that Finish judges only by this start's sm_started.
    mainStarted_ = false;
    if (!QProcess::startDetached(program, options_.arguments, options_.programDir)) {
        Box(LoaderTexts::NoContact(), MB_OK | MB_ICONHAND);
        return false;
    }
    return true;
}

void TLoaderConversation::Finish()
{
    if (mainStarted_)
        sender_.SendSlotMessage(sm_to_front, 0, 0, QString(), options_.groupName);
    else
        Box(LoaderTexts::NoContact(), MB_OK | MB_ICONHAND);
}
