#pragma once
// The names of the editor tabs: "dynamicPanel_N", N unique among the open
// tabs. A tab reopened from a layout file asks for the name it had, so the
// list can hold gaps; the vector is trimmed when names at its end go.
#include <QString>
#include <vector>

class TIDPanelList {
public:
    // An empty name takes the lowest free number; a given name claims its
    // number and comes back unchanged. Raises std::logic_error
    // "TIDPanelList::Add() - panel_id already used" (list unchanged).
    QString Add(const QString &name);
    void Remove(const QString &name);
    int Size() const { return int(bits_.size()); }
    bool IsUsed(int number) const { return number >= 0 && number < Size() && bits_[size_t(number)]; }

    static QString NameOf(int number);
    // The number after the first "_"; -1 when there is none.
    static int NumberOf(const QString &name);

private:
    std::vector<bool> bits_;
};
