#pragma once
// Small rules of the editor tabs that need no window: captions of untitled
// tabs, and what a close or the program's exit makes of the user's answers.
#include <QString>
#include <vector>

// The caption without its leading "*".
QString StripModifiedMark(const QString &caption);
// "*" in front unless there is one.
QString WithModifiedMark(const QString &caption);
QString UntitledCaption(int number);

struct TTabNameInfo {
    bool hasFile = false;
    QString caption;
};
// Greater than the number of every untitled caption, counted in tab order
// as the tabs were opened.
int NextUntitledNumber(const std::vector<TTabNameInfo> &tabs);

// A modified tab asked to close: the box's answer (6 Yes, 7 No, 2 Cancel)
// and, after Yes, the save's result. Only No and a good save let it close;
// a failed save keeps the tab with its edits.
bool ClosesAfterAnswer(int answer, int saveResult);

// The close query of the program: the checklist's answer and whether every
// save it asked for went through. 2 keeps the program open.
int ExitAnswerAfterSaves(int answer, bool allSaved);
