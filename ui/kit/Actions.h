#pragma once
// Actions with an execute and an update handler, and the one update pass
// that keeps every action's state true to what the program can do now.
#include "ui/kit/KitEvent.h"

#include <QAction>
#include <QObject>
#include <QPointer>
#include <functional>
#include <set>
#include <vector>

class QTimer;

class TKitAction : public QAction {
    Q_OBJECT
public:
    explicit TKitAction(QObject *parent = nullptr);
    TKitAction(const QString &text, QObject *parent = nullptr);
    ~TKitAction() override;

    TNotifyEvent OnExecute;
    TNotifyEvent OnUpdate;

    // True when a widget of the action is visible in a shown window (a
    // button of no width counts).
    bool HasVisibleClient() const;

private:
    friend class TActionUpdater;
    friend struct TActionBook;
    void ClientAdded(QWidget *widget);
    void ClientRemoved(QWidget *widget);
    // Hears of a client's end, which no event tells.
    void WatchClient(QWidget *widget) const;
    void ClientGone();
    // Something that may change HasVisibleClient happened: looked at again
    // before the next update.
    void MarkChanged();

    // The widgets the action was added to, as the updaters' event filter
    // saw them arrive and leave; asked of Qt again (which builds a new list
    // each time) only where some may have come while no updater watched.
    mutable std::vector<QPointer<QWidget>> clients_;
    mutable bool clientsKnown_ = false;
    // The order the action was made in; the pass goes in that order.
    quint64 serial_ = 0;
    bool changed_ = false;
    // Among the actions with a visible client, as last looked at.
    bool listed_ = false;
};

// One per application. A pass runs when the event queue empties after user
// input or a posted call, at most once per 50 ms, and at once on
// UpdateActionsNow. Idle hooks run at the start of each pass.
class TActionUpdater : public QObject {
    Q_OBJECT
public:
    // clock: milliseconds of a monotonic clock (replaceable in tests).
    explicit TActionUpdater(std::function<qint64()> clock = nullptr, QObject *parent = nullptr);
    ~TActionUpdater() override;
    static TActionUpdater *Instance();

    static constexpr int kMinimumInterval = 50;

    void UpdateActionsNow();
    int AddIdleHook(std::function<void()> hook);
    void RemoveIdleHook(int id);
    int PassCount() const { return passes_; }
    // A freed action: a new one at its address is reported afresh.
    void ForgetAction(const QObject *action) { reported_.erase(action); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the event dispatcher's "about to block" runs: a pass when input
    // or a posted call came since the last one and 50 ms have gone by.
    void AboutToBlock();
    void RunPass();

    std::function<qint64()> clock_;
    bool pending_ = false;
    bool running_ = false;
    bool everRun_ = false;
    qint64 lastRun_ = 0;
    int passes_ = 0;
    int nextHookId_ = 1;
    std::vector<std::pair<int, std::function<void()>>> hooks_;
    std::set<const QObject *> reported_;
    QTimer *deferred_ = nullptr;
};
