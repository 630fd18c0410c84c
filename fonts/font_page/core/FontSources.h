#pragma once
// Where a font came from and whether that source can still be had on this
// computer, and the source settings the conversion dialog is prepared with.
//
// Availability is runtime state, never written into the font's stored
// information block: a project opened on a computer that lacks a face or a
// file keeps its source information for the computer that has them.
#include "platform/fonts/FontFace.h"
#include "project/Records.h"

#include <QString>
#include <optional>
#include <vector>

// A font file named by a project: found where it is, or at the same place
// relative to the project when the project was saved elsewhere before
// (`savedProject`, the name the project was last saved under, against
// `projectFile`, its current name). Paths are native; only a regular file
// counts. `found` gets the path found.
bool ResolveSourcePath(const QString &path, const QString &projectFile, const QString &savedProject, QString &found);

struct TSourceCheck {
    bool available = false;
    // Set when the font file was found at a corrected place; the block's
    // path then should be rewritten (stored form).
    bool pathCorrected = false;
    QString storedPath;
};

// Checks the source of a font whose block is valid: a font file must be
// found, a converted font's face and code page must be installed.
TSourceCheck CheckSource(const font_file_info_t &info, const QString &projectFile, const QString &savedProject);

// The face to convert from: none unless the block is valid, its source
// available, the face named and the size above 0.
std::optional<TFontSpec> FontSpecFromInfo(const font_file_info_t &info, bool sourceAvailable);
// The depth of the block; 1 for an invalid block or a value outside 1..4.
int InfoBitsPerPixel(const font_file_info_t &info);
// The anti-aliasing mode of the block; 0 for an invalid block or a mode of 3 or more.
int InfoAntiAliasMode(const font_file_info_t &info);
// Filters whose characters follow other parts of the project or files:
// text messages, a sample text file, macro strings.
bool HasVariableFilter(const TVCharFilterList &filters);

struct TRefreshCounts {
    int refreshable = 0;
    int variable = 0;
};
// Over the fonts of `indices` (the tagged ones, or the selected one):
// those with usable source information, and those of them with variable
// filters.
template <class HasInfo, class HasVariable>
TRefreshCounts CountRefreshable(const std::vector<int> &indices, HasInfo hasInfo, HasVariable hasVariable)
{
    TRefreshCounts counts;
    for (int index : indices)
        if (hasInfo(index)) {
            ++counts.refreshable;
            if (hasVariable(index))
                ++counts.variable;
        }
    return counts;
}
