#pragma once
// An order written once as a list of named steps. Each object binds its
// step at its fixed place; a step nobody bound is skipped. The names that
// ran are recorded, so the order can be checked.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TStepList {
public:
    TStepList(QString name, QStringList order);

    // fn returns false to stop the run (close queries); plain steps return
    // true. Throws EVylaError for a name outside the order.
    void Bind(const QString &step, std::function<bool()> fn);
    void BindAction(const QString &step, std::function<void()> fn);

    // Runs the bound steps in order; false when one of them said no.
    bool Run();

    const QStringList &Order() const { return order_; }

    // Test window: the tests look inside through these; the program does not call them.
    // The steps that ran in the last run, in order.
    const QStringList &Ran() const { return ran_; }
    bool IsBound(const QString &step) const;

    // Every step run by any list, as "<list>:<step>", oldest first (for
    // checking orders across lists and objects).
    static QStringList &Journal();

private:
    QString name_;
    QStringList order_;
    std::vector<std::function<bool()>> steps_;
    QStringList ran_;
};
