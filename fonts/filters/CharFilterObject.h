#pragma once
// The object form of one character filter, as the conversion dialog holds
// it (one per row of its filter grid). It carries the same data as a
// TCharFilter record and moves it in and out with Assign and AssignTo.
#include "project/CharFilter.h"
#include "project/char_filters/CharFilterFields.h"

#include <QString>

class TCharFilterObject {
public:
    explicit TCharFilterObject(const QString &name = QString());
    virtual ~TCharFilterObject();

    // Name and path empty; kind 0, Id 0, region -1; enabled, not shown,
    // include, single range, not fixed; no ranges.
    void Reset();
    // The first 80 characters.
    void SetName(const QString &name);
    // The first 260 characters.
    void SetPath(const QString &path);
    // Removes the ranges and zeroes the four counts; kind, Id, region, name,
    // path and flags stay.
    void ClearRanges();
    // Takes the record's fixed part and a copy of its ranges.
    void Assign(const TCharFilter &filter);
    // Gives the record this object's fixed part and a copy of its ranges.
    void AssignTo(TCharFilter &filter) const;

    QString Name() const { return CharFilterName(Data); }
    QString Path() const { return CharFilterPath(Data); }
    int32_t Kind() const { return CharFilterKind(Data); }
    void SetKind(int32_t v) { SetCharFilterKind(Data, v); }
    int32_t Id() const { return CharFilterId(Data); }
    void SetId(int32_t v) { SetCharFilterId(Data, v); }
    int32_t Region() const { return CharFilterRegion(Data); }
    void SetRegion(int32_t v) { SetCharFilterRegion(Data, v); }
    bool Enabled() const { return CharFilterEnabled(Data); }
    void SetEnabled(bool v) { SetCharFilterEnabled(Data, v); }
    bool Shown() const { return CharFilterShown(Data); }
    void SetShown(bool v) { SetCharFilterShown(Data, v); }

    // Test window: the tests look inside through these; the program does not call them.
    bool Include() const { return CharFilterInclude(Data); }

    void SetInclude(bool v) { SetCharFilterInclude(Data, v); }
    bool SingleRange() const { return CharFilterSingleRange(Data); }
    void SetSingleRange(bool v) { SetCharFilterSingleRange(Data, v); }
    bool Fixed() const { return CharFilterFixed(Data); }
    void SetFixed(bool v) { SetCharFilterFixed(Data, v); }
    int32_t RangeCount() const { return CharFilterRangeCount(Data); }
    void SetRangeCount(int32_t v) { SetCharFilterRangeCount(Data, v); }
    int32_t CharCount() const { return CharFilterCharCount(Data); }
    void SetCharCount(int32_t v) { SetCharFilterCharCount(Data, v); }
    int32_t Lowest() const { return CharFilterLowest(Data); }
    void SetLowest(int32_t v) { SetCharFilterLowest(Data, v); }
    int32_t Highest() const { return CharFilterHighest(Data); }
    void SetHighest(int32_t v) { SetCharFilterHighest(Data, v); }
    TVCharFilterItems &Ranges() { return Data.Ranges; }
    const TVCharFilterItems &Ranges() const { return Data.Ranges; }

    // The fixed part as one 720-byte block, then the ranges.
    TCharFilter Data;
};

// True when the first object's name sorts before the second's: locale-aware
// and case-sensitive, in the user's locale.
bool CharFilterNameLess(const TCharFilterObject *a, const TCharFilterObject *b);
