#pragma once
// Character filters made from text: sample text files (kind 3) and the
// project's text messages (kind 2) and macro strings (kind 8).
//
// A filter's Path can come from someone else's filter file, font file or
// project, and refreshing opens it. So a file is read only through the
// capped sample-text reader, completely and decoded before anything
// changes, and only its set of characters reaches the filter.
#include "fonts/convert_model/CharFlagTable.h"
#include "fonts/convert_model/SampleText.h"
#include "fonts/filters/CharFilterObject.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

// Longest stored path a filter can keep whole.
constexpr int FilterTextFilePathUnits = 260;
// Text-file filters are numbered from here.
constexpr int32_t FirstTextFileFilterId = 100000;

// The flag table of a sample text file (read by ReadSampleTextFile: a
// regular file of at most 16 MiB, decoded by its mark, else as UTF-8 when
// valid, else in the ANSI code page), or false after the error box
// "Unable to load sample text file" naming the file and the reason.
bool ReadSampleTextFlags(const QString &nativePath, TCharFlagTable &table);

// The lowest Id from 100000 that no filter of the list carries.
int32_t NextTextFileFilterId(const std::vector<const TCharFilterObject *> &textFileFilters);

// "Text File '" + the file name of the stored path + "'", cut at 80.
QString TextFileFilterName(const QString &storedPath);

// A new kind-3 filter with the table's ranges and the next free Id among
// the list; no name and no path yet.
std::unique_ptr<TCharFilterObject> NewTextFileFilter(const TCharFlagTable &table,
                                                     const std::vector<const TCharFilterObject *> &textFileFilters);

// The filter for a sample text file the user picked, with its stored path
// and name, ready to be appended to the text-file filters; null after the
// box that says why (a path over 260 units, a file already in use by one of
// the list's filters, a file that cannot be read). An empty path gives null
// without a box.
std::unique_ptr<TCharFilterObject> MakeTextFileFilter(const QString &nativePath,
                                                      const std::vector<const TCharFilterObject *> &textFileFilters);

// Reads a kind-3 filter's file again. True when the ranges were rebuilt;
// false when the filter is not kind 3, or after the box saying that the file
// is gone or cannot be read, and the filter then keeps everything it had.
bool RefreshTextFileFilter(TCharFilterObject &filter);

// Rebuilds the text-message (kind 2, "Vyla text messages") or macro-string
// (kind 8, "Vyla macro strings") filter from the enumerator and gives it its
// name and kind. Any other kind, or no enumerator, changes nothing: false.
bool UpdateTextSourceFilter(TCharFilterObject &filter, int32_t kind, const TTextEnumerator &texts);
