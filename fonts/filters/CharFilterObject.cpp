/*
 * Keeps one character filter in a TCharFilter record and reads and writes each field through the
 * CharFilter field accessors. Reset puts every field back to its default and empties the ranges;
 * the constructor runs it before applying the name. Assign and AssignTo copy the fixed part and
 * the ranges between the object and a plain record. CharFilterNameLess orders objects by name in
 * the user's locale.
 */
#include "fonts/filters/CharFilterObject.h"

#include <QCollator>
#include <QLocale>

TCharFilterObject::TCharFilterObject(const QString &name)
{
    Reset();
    SetName(name);
}

TCharFilterObject::~TCharFilterObject() { Reset(); }

void TCharFilterObject::Reset()
{
    SetCharFilterName(Data, QString());
    SetCharFilterPath(Data, QString());
    SetKind(cfk_none);
    SetId(0);
    SetRegion(-1);
    SetEnabled(true);
    SetShown(false);
    SetInclude(true);
    SetSingleRange(true);
    SetFixed(false);
    ClearRanges();
}

void TCharFilterObject::SetName(const QString &name) { SetCharFilterName(Data, name); }

void TCharFilterObject::SetPath(const QString &path) { SetCharFilterPath(Data, path); }

void TCharFilterObject::ClearRanges()
{
    Data.Ranges.clear();
    SetRangeCount(0);
    SetCharCount(0);
    SetLowest(0);
    SetHighest(0);
}

void TCharFilterObject::Assign(const TCharFilter &filter)
{
    Data.fixed = filter.fixed;
    Data.Ranges = filter.Ranges;
}

void TCharFilterObject::AssignTo(TCharFilter &filter) const
{
    filter.fixed = Data.fixed;
    filter.Ranges = Data.Ranges;
}

bool CharFilterNameLess(const TCharFilterObject *a, const TCharFilterObject *b)
{
    // A sort compares many times: one collator per thread, made again only
    // when the user's locale changed.
    thread_local QLocale locale;
    thread_local QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    // QLocale() yields the current default, so a QLocale::setDefault since the last comparison
    // rebuilds the collator.
    if (QLocale() != locale) {
        locale = QLocale();
        collator = QCollator(locale);
        collator.setCaseSensitivity(Qt::CaseSensitive);
    }
    return collator.compare(a->Name(), b->Name()) < 0;
}
