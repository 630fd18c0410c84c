/*
 * Moves or deletes a font record in the project fonts and the backup vector together. The setup's
 * start-up and system indices are rewritten so they keep naming the same record rather than the
 * same position.
 */
#include "fonts/font_page/core/FontReorder.h"

#include "fonts/font_page/core/FontEntryText.h"
#include "project/SetupRecord.h"

#include <cstdint>

namespace {

// An out-of-range `from` leaves the vector untouched, so a backup shorter than the fonts is
// skipped silently. Because `to` is used after the erase, a `to` at or past the new size appends.
template <class T>
void MoveElement(std::vector<T> &v, int from, int to)
{
    if (from < 0 || size_t(from) >= v.size())
        return;
    T item = std::move(v[size_t(from)]);
    v.erase(v.begin() + from);
    if (size_t(to) < v.size())
        v.insert(v.begin() + to, std::move(item));
    else
        v.push_back(std::move(item));
}

} // namespace

bool MoveFontRecord(std::vector<unifont_t> &fonts, std::vector<unifont_t> &backup, setup_record_t &setup,
                    int from, int to)
{
    // `to` has no upper bound here; MoveElement turns a too-large `to` into an append.
    if (from == to || from < 0 || size_t(from) >= fonts.size() || to < 0)
        return false;
    enum : uint8_t { STARTUP = 1, SYSTEM = 2 };
    // Role bits are recorded per old position, moved exactly like the records, then written back
    // by new position. Example with three fonts and start-up 0: moving 0 to 2 turns roles [S,-,-]
    // into [-,-,S], so start-up becomes 2. A role matching no position is left as it was.
    std::vector<uint8_t> roles(fonts.size(), 0);
    for (size_t j = 0; j < fonts.size(); ++j) {
        if (GetStartupFontIndex(setup) == j)
            roles[j] |= STARTUP;
        if (GetSystemFontIndex(setup) == j)
            roles[j] |= SYSTEM;
    }
    MoveElement(fonts, from, to);
    MoveElement(backup, from, to);
    MoveElement(roles, from, to);
    for (size_t j = 0; j < roles.size(); ++j) {
        if (roles[j] & STARTUP)
            SetStartupFontIndex(setup, uint32_t(j));
        if (roles[j] & SYSTEM)
            SetSystemFontIndex(setup, uint32_t(j));
    }
    return true;
}

bool RemoveFontRecord(std::vector<unifont_t> &fonts, std::vector<unifont_t> &backup, setup_record_t &setup,
                      int index)
{
    if (index < 0 || size_t(index) >= fonts.size())
        return false;
    fonts.erase(fonts.begin() + index);
    if (size_t(index) < backup.size())
        backup.erase(backup.begin() + index);
    // Removing index 1: a role of 1 becomes none, 3 becomes 2, and 0 stays 0.
    const auto follow = [index](uint32_t role) -> uint32_t {
        if (role == NO_FONT_ROLE)
            return role;
        if (role == uint32_t(index))
            return NO_FONT_ROLE;
        return role > uint32_t(index) ? role - 1 : role;
    };
    SetStartupFontIndex(setup, follow(GetStartupFontIndex(setup)));
    SetSystemFontIndex(setup, follow(GetSystemFontIndex(setup)));
    return true;
}
