#pragma once
// Tells the simulator when the system goes to sleep and wakes up (logind's
// PrepareForSleep on the system bus). Without a system bus it does nothing.
#include <QObject>

#include <functional>

class TPowerWatcher : public QObject {
    Q_OBJECT
public:
    // onSleep(true) before sleeping, onSleep(false) after waking.
    explicit TPowerWatcher(std::function<void(bool sleeping)> onSleep);

public slots:
    void PrepareForSleep(bool sleeping);

private:
    std::function<void(bool)> onSleep_;
    bool connected_ = false;
};
