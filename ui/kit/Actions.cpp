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
#include <exception>

namespace {
TActionUpdater *g_updater = nullptr;

// Every kit action alive, in the order made, and a count of the changes
// to that list, so that a pass notices when an update handler freed one.
std::vector<TKitAction *> &AllActions()
{
    static std::vector<TKitAction *> actions;
    return actions;
}
quint64 g_actionsChanged = 0;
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

TKitAction::TKitAction(QObject *parent) : TKitAction(QString(), parent) {}

TKitAction::TKitAction(const QString &text, QObject *parent) : QAction(text, parent)
{
    clientsKnown_ = g_watchingUpdaters > 0;
    AllActions().push_back(this);
    ++g_actionsChanged;
    connect(this, &QAction::triggered, this, [this] { OnExecute(this); });
}

TKitAction::~TKitAction()
{
    std::erase(AllActions(), this);
    ++g_actionsChanged;
    if (g_updater)
        g_updater->ForgetAction(this);
}

bool TKitAction::HasVisibleClient() const
{
    if (!clientsKnown_ || g_watchingUpdaters == 0) {
        clients_.clear();
        for (QObject *o : associatedObjects())
            if (auto *w = qobject_cast<QWidget *>(o))
                clients_.emplace_back(w);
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
    if (std::find(clients_.begin(), clients_.end(), widget) == clients_.end())
        clients_.emplace_back(widget);
}

void TKitAction::ClientRemoved(QWidget *widget)
{
    std::erase(clients_, widget);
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
    ++g_watchingUpdaters;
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
        for (TKitAction *a : AllActions())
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
    if (type == QEvent::ActionAdded || type == QEvent::ActionRemoved)
        if (auto *a = qobject_cast<TKitAction *>(static_cast<QActionEvent *>(event)->action()))
            if (auto *w = qobject_cast<QWidget *>(watched)) {
                if (type == QEvent::ActionAdded)
                    a->ClientAdded(w);
                else
                    a->ClientRemoved(w);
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
    // An update handler may free actions: once the list changed, each one
    // is looked up again before its turn.
    const std::vector<TKitAction *> actions = AllActions();
    const quint64 version = g_actionsChanged;
    for (TKitAction *a : actions) {
        if (g_actionsChanged != version && std::find(AllActions().begin(), AllActions().end(), a) == AllActions().end())
            continue;
        if (!a->OnUpdate || !a->HasVisibleClient())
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
