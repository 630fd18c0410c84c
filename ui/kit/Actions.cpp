#include "ui/kit/Actions.h"

#include "ui/MsgBox.h"
#include "ui/html/HtmlLayout.h"
#include "ui/kit/KitBase.h"

#include <QAbstractEventDispatcher>
#include <QActionEvent>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <exception>

namespace {
TActionUpdater *g_updater = nullptr;
// Updaters alive, each with its event filter on the application: while
// one is, every action added to or removed from a widget passes it.
int g_watchingUpdaters = 0;

bool StartsAPass(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
    case QEvent::MetaCall:
        return true;
    default:
        return type >= QEvent::User && type <= QEvent::MaxUser;
    }
}
} // namespace

// Every kit action alive and, in the order made, those with a visible client
// when last looked at. An action is looked at again only after something
// that can change that (one of its widgets shown, hidden, moved, freed,
// given or relieved of it), so that a pass touches neither the actions
// nobody sees nor their widgets.
struct TActionBook {
    std::vector<TKitAction *> all;
    std::vector<TKitAction *> listed;
    std::vector<TKitAction *> changed;
    quint64 serials = 0;
    // Counts the changes to listed, so that a pass notices them.
    quint64 listedVersion = 0;

    static TActionBook &Get()
    {
        static TActionBook book;
        return book;
    }
    void Settle()
    {
        while (!changed.empty()) {
            std::vector<TKitAction *> batch;
            batch.swap(changed);
            for (TKitAction *a : batch) {
                a->changed_ = false;
                const bool visible = a->HasVisibleClient();
                if (visible == a->listed_)
                    continue;
                a->listed_ = visible;
                const auto at = std::lower_bound(listed.begin(), listed.end(), a->serial_,
                                                 [](const TKitAction *x, quint64 serial) { return x->serial_ < serial; });
                if (visible)
                    listed.insert(at, a);
                else
                    listed.erase(at);
                ++listedVersion;
            }
        }
    }
};

TKitAction::TKitAction(QObject *parent) : TKitAction(QString(), parent) {}

TKitAction::TKitAction(const QString &text, QObject *parent) : QAction(text, parent)
{
    clientsKnown_ = g_watchingUpdaters > 0;
    TActionBook &book = TActionBook::Get();
    serial_ = ++book.serials;
    book.all.push_back(this);
    connect(this, &QAction::triggered, this, [this] { OnExecute(this); });
}

TKitAction::~TKitAction()
{
    TActionBook &book = TActionBook::Get();
    std::erase(book.all, this);
    if (changed_)
        std::erase(book.changed, this);
    if (listed_) {
        std::erase(book.listed, this);
        ++book.listedVersion;
    }
    if (g_updater)
        g_updater->ForgetAction(this);
}

void TKitAction::MarkChanged()
{
    if (changed_)
        return;
    changed_ = true;
    TActionBook::Get().changed.push_back(this);
}

void TKitAction::WatchClient(QWidget *widget) const
{
    connect(widget, &QObject::destroyed, this, &TKitAction::ClientGone, Qt::UniqueConnection);
}

void TKitAction::ClientGone() { MarkChanged(); }

bool TKitAction::HasVisibleClient() const
{
    if (!clientsKnown_ || g_watchingUpdaters == 0) {
        clients_.clear();
        for (QObject *o : associatedObjects())
            if (auto *w = qobject_cast<QWidget *>(o)) {
                clients_.emplace_back(w);
                WatchClient(w);
            }
        clientsKnown_ = g_watchingUpdaters > 0;
    }
    // A freed widget tells its actions nothing: its entry is dropped here.
    std::erase_if(clients_, [](const QPointer<QWidget> &w) { return w.isNull(); });
    for (const QPointer<QWidget> &w : clients_)
        if (w->isVisible())
            return true;
    return false;
}

void TKitAction::ClientAdded(QWidget *widget)
{
    if (std::find(clients_.begin(), clients_.end(), widget) == clients_.end()) {
        clients_.emplace_back(widget);
        WatchClient(widget);
    }
    MarkChanged();
}

void TKitAction::ClientRemoved(QWidget *widget)
{
    std::erase(clients_, widget);
    MarkChanged();
}

TActionUpdater::TActionUpdater(std::function<qint64()> clock, QObject *parent) : QObject(parent), clock_(std::move(clock))
{
    RequireGuiThread("TActionUpdater::TActionUpdater()");
    if (!clock_) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        clock_ = [timer] { return timer->elapsed(); };
    }
    if (!g_updater)
        g_updater = this;
    qApp->installEventFilter(this);
    // What happened while no updater watched went unseen: every action is
    // looked at again.
    if (g_watchingUpdaters++ == 0)
        for (TKitAction *a : TActionBook::Get().all)
            a->MarkChanged();
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TActionUpdater::AboutToBlock);
    deferred_ = new QTimer(this);
    deferred_->setSingleShot(true);
    connect(deferred_, &QTimer::timeout, this, &TActionUpdater::AboutToBlock);
}

TActionUpdater::~TActionUpdater()
{
    if (g_updater == this)
        g_updater = nullptr;
    if (qApp)
        qApp->removeEventFilter(this);
    // Widgets may gain or lose actions unseen from now on: each action asks
    // Qt for its clients again once an updater watches anew.
    if (--g_watchingUpdaters == 0)
        for (TKitAction *a : TActionBook::Get().all)
            a->clientsKnown_ = false;
}

TActionUpdater *TActionUpdater::Instance() { return g_updater; }

int TActionUpdater::AddIdleHook(std::function<void()> hook)
{
    hooks_.emplace_back(nextHookId_, std::move(hook));
    return nextHookId_++;
}

void TActionUpdater::RemoveIdleHook(int id)
{
    std::erase_if(hooks_, [id](const auto &h) { return h.first == id; });
}

bool TActionUpdater::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (!pending_ && StartsAPass(type))
        pending_ = true;
    // Each updater keeps the clients (a second one repeats what the first
    // did, which changes nothing), so that they stay known while any lives.
    switch (type) {
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
        if (auto *a = qobject_cast<TKitAction *>(static_cast<QActionEvent *>(event)->action()))
            if (auto *w = qobject_cast<QWidget *>(watched)) {
                if (type == QEvent::ActionAdded)
                    a->ClientAdded(w);
                else
                    a->ClientRemoved(w);
            }
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        // A widget's visibility changes only with one of these sent to it
        // (its window's or parent's show and hide reach each child).
        if (watched->isWidgetType())
            for (QAction *action : static_cast<QWidget *>(watched)->actions())
                if (auto *a = qobject_cast<TKitAction *>(action))
                    a->MarkChanged();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TActionUpdater::AboutToBlock()
{
    if (!pending_ || running_)
        return;
    const qint64 now = clock_();
    const qint64 due = lastRun_ + kMinimumInterval;
    if (everRun_ && now < due) {
        // Coalesced: the pass comes when the interval is over.
        if (!deferred_->isActive())
            deferred_->start(int(std::min<qint64>(due - now, kMinimumInterval)));
        return;
    }
    RunPass();
}

void TActionUpdater::UpdateActionsNow() { RunPass(); }

void TActionUpdater::RunPass()
{
    RequireGuiThread("TActionUpdater::RunPass()");
    if (running_)
        return;
    running_ = true;
    pending_ = false;
    everRun_ = true;
    lastRun_ = clock_();
    ++passes_;
    QString failure;
    const auto hooks = hooks_;
    for (const auto &[id, hook] : hooks) {
        try {
            hook();
        } catch (const std::exception &e) {
            if (failure.isEmpty())
                failure = QString::fromUtf8(e.what());
        }
    }
    // Each action with a visible client in the order made, as things stand
    // at its turn: an update may show, hide or free the widgets or actions
    // of those after it. Actions made during the pass wait for the next.
    TActionBook &book = TActionBook::Get();
    const quint64 lastSerial = book.serials;
    quint64 done = 0, seen = 0;
    size_t next = 0;
    book.Settle();
    seen = book.listedVersion;
    for (;;) {
        if (!book.changed.empty())
            book.Settle();
        if (book.listedVersion != seen) {
            seen = book.listedVersion;
            next = size_t(std::upper_bound(book.listed.begin(), book.listed.end(), done,
                                           [](quint64 serial, const TKitAction *x) { return serial < x->serial_; }) -
                          book.listed.begin());
        }
        if (next >= book.listed.size())
            break;
        TKitAction *a = book.listed[next++];
        if (a->serial_ > lastSerial)
            break;
        done = a->serial_;
        if (!a->OnUpdate)
            continue;
        try {
            a->OnUpdate(a);
        } catch (const std::exception &e) {
            if (!reported_.count(a)) {
                reported_.insert(a);
                if (failure.isEmpty())
                    failure = QString::fromUtf8(e.what());
            }
        }
    }
    running_ = false;
    if (!failure.isEmpty())
        ShowMsgBoxTitled(EscapeHtml(failure), GetMsgBoxTitle(), MB_OK | MB_ICONHAND);
}
