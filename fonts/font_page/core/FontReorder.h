#pragma once
// Moving and removing whole font records in the project's fonts and the
// font page's backup set, so that the setup's system and start-up font
// keep naming the same fonts.
#include "project/Records.h"

#include <vector>

struct setup_record_t;

// Moves record `from` to position `to` in both vectors (a `to` at or past
// the end appends) and carries the roles along. False, with nothing
// changed, for an index outside the fonts or from == to.
bool MoveFontRecord(std::vector<unifont_t> &fonts, std::vector<unifont_t> &backup, setup_record_t &setup,
                    int from, int to);
// Erases record `index` from both vectors; a role naming it becomes none,
// a role naming a later font moves down with it. False for a bad index.
bool RemoveFontRecord(std::vector<unifont_t> &fonts, std::vector<unifont_t> &backup, setup_record_t &setup,
                      int index);
