#pragma once
// Filter files (extension "vylp-cfilter"): one character-filter block.
// Both operations tell the user what went wrong through the message box.
#include "project/CharFilter.h"

#include <QString>

// Writes the list's block to the file, replacing it as a whole; true when it
// was written. An empty list has no block: false, no file, no message.
bool SaveCharFilters(const TVCharFilterList &list, const QString &path);

// The filter list of the file; empty on any failure.
TVCharFilterList LoadCharFilters(const QString &path);
