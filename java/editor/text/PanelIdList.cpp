/*
 * Hands out and takes back panel names of the form "dynamicPanel_N", keeping one bit per number N
 * in bits_, set while a tab holds that name. Add either claims the lowest clear bit or the number
 * parsed from a given name, and Remove clears a bit and then trims clear bits from the end, so
 * Size is one past the highest number still in use.
 */
#include "java/editor/text/PanelIdList.h"

#include <stdexcept>

QString TIDPanelList::NameOf(int number)
{
    return QStringLiteral("dynamicPanel_%1").arg(number);
}

int TIDPanelList::NumberOf(const QString &name)
{
    const int underscore = name.indexOf(QLatin1Char('_'));
    if (underscore < 0)
        return -1;
    bool ok = false;
    // toInt fails on any trailing text, so "dynamicPanel_3x" gives -1; negative numbers are
    // refused as well.
    const int number = name.mid(underscore + 1).toInt(&ok, 10);
    return ok && number >= 0 ? number : -1;
}

QString TIDPanelList::Add(const QString &name)
{
    if (name.isEmpty()) {
        for (size_t n = 0; n < bits_.size(); ++n)
            if (!bits_[n]) {
                bits_[n] = true;
                return NameOf(int(n));
            }
        bits_.push_back(true);
        return NameOf(int(bits_.size()) - 1);
    }
    const int number = NumberOf(name);
    if (number < 0)
        throw std::logic_error("TIDPanelList::Add() - invalid panel_id");
    const size_t n = size_t(number);
    if (n < bits_.size() && bits_[n])
        throw std::logic_error("TIDPanelList::Add() - panel_id already used");
    if (bits_.size() <= n)
        bits_.resize(n + 1, false);
    bits_[n] = true;
    return name;
}

void TIDPanelList::Remove(const QString &name)
{
    const int number = NumberOf(name);
    if (number >= 0 && size_t(number) < bits_.size())
        bits_[size_t(number)] = false;
    while (!bits_.empty() && !bits_.back())
        bits_.pop_back();
}
