/*
 * Keeps a named, fixed order of steps whose slots are filled by name. Run calls the filled slots
 * in that order, records each name in ran_ and in one journal shared by all lists before calling
 * it, and stops at the first step that returns false.
 */
#include "mainwindow/StepList.h"

#include "foundation/Error.h"

TStepList::TStepList(QString name, QStringList order)
    : name_(std::move(name)), order_(std::move(order)), steps_(static_cast<size_t>(order_.size()))
{
}

void TStepList::Bind(const QString &step, std::function<bool()> fn)
{
    // indexOf finds the first match, so if a name appears twice in the order only its first slot
    // can be bound; binding the same name again replaces the earlier function.
    const qsizetype i = order_.indexOf(step);
    if (i < 0)
        throw EVylaError(QStringLiteral("TStepList::Bind() - %1 has no step \"%2\"").arg(name_, step));
    steps_[static_cast<size_t>(i)] = std::move(fn);
}

void TStepList::BindAction(const QString &step, std::function<void()> fn)
{
    Bind(step, [fn = std::move(fn)] {
        fn();
        return true;
    });
}

bool TStepList::IsBound(const QString &step) const
{
    const qsizetype i = order_.indexOf(step);
    return i >= 0 && steps_[static_cast<size_t>(i)];
}

bool TStepList::Run()
{
    ran_.clear();
    for (size_t i = 0; i < steps_.size(); ++i) {
        if (!steps_[i])
            continue;
        // The name is recorded before the call, so a step that stops the run still appears in Ran
        // and in the journal.
        ran_.append(order_[static_cast<qsizetype>(i)]);
        Journal().append(name_ + QLatin1Char(':') + order_[static_cast<qsizetype>(i)]);
        if (!steps_[i]())
            return false;
    }
    return true;
}

QStringList &TStepList::Journal()
{
    static QStringList journal;
    return journal;
}
