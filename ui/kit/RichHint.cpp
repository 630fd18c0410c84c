/*
 * Stores a control's rich hint as a dynamic property on its QObject, then reads it back or tests
 * for it. Keeps one process-wide cancel callback, which the hint window installs and
 * CancelOfficeHint calls. TOfficeHintOwner keeps its own copy of the hint and mirrors it onto its
 * object.
 */
#include "ui/kit/RichHint.h"

#include <QObject>
#include <QVariant>

namespace {
const char *const kHintProperty = "vylaOfficeHint";
std::function<void()> &Canceller()
{
    // A function-local static is built on first use and shared by every caller; it stays empty
    // until a canceller is registered.
    static std::function<void()> cancel;
    return cancel;
}
} // namespace

void SetOfficeHint(QObject *widget, const TRichHintInfo &info)
{
    if (!widget)
        return;
    // An empty hint stores an invalid QVariant, so HasOfficeHint then reports false.
    if (info.IsEmpty())
        widget->setProperty(kHintProperty, QVariant());
    else
        widget->setProperty(kHintProperty, QVariant::fromValue(info));
}

TRichHintInfo OfficeHint(const QObject *widget)
{
    if (!widget)
        return {};
    return widget->property(kHintProperty).value<TRichHintInfo>();
}

bool HasOfficeHint(const QObject *widget) { return widget && widget->property(kHintProperty).isValid(); }

void CancelOfficeHint()
{
    if (Canceller())
        Canceller()();
}

void SetOfficeHintCanceller(std::function<void()> cancel) { Canceller() = std::move(cancel); }

void TOfficeHintOwner::SetOfficeHint(const TRichHintInfo &info)
{
    hint_ = info;
    ::SetOfficeHint(self_, info);
}
