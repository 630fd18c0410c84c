// The editor tabs' names: numbers handed out, claimed from a layout, given
// back, and a claim of a number in use refused without a change.
#include "java/editor/text/PanelIdList.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// One operation on the list, checked against the name Add returns (or the refusal) and against
// Size afterwards.
struct Step {
    char op;          // 'a' add, 'r' remove
    const char *name; // "" for a new tab
    const char *result; // expected name from add; "!" for the refusal
    // Size counts up to the highest number in use, gaps included, so claiming dynamicPanel_5 on an
    // empty list gives 6. Giving back the highest number trims every free number above the next
    // one in use: {0, 1, 4} less 4 gives 2.
    int size;         // size after the step
};

struct Case {
    const char *title;
    std::vector<Step> steps;
    // These are the numbers IsUsed must report after the last step; every other number from 0 to 7
    // must be free.
    std::vector<int> usedAtEnd;
};

TEST(PanelIdList, StepsGiveNamesAndSizes)
{
    const std::vector<Case> cases = {
        {"new tabs take the lowest free number",
         {{'a', "", "dynamicPanel_0", 1}, {'a', "", "dynamicPanel_1", 2}, {'a', "", "dynamicPanel_2", 3},
          {'r', "dynamicPanel_1", "", 3}, {'a', "", "dynamicPanel_1", 3}},
         {0, 1, 2}},
        {"giving back the last number trims, the first does not",
         {{'a', "", "dynamicPanel_0", 1}, {'a', "", "dynamicPanel_1", 2}, {'a', "", "dynamicPanel_2", 3},
          {'r', "dynamicPanel_2", "", 2}, {'r', "dynamicPanel_0", "", 2}},
         {1}},
        {"a claimed number leaves a gap the next new tab fills",
         {{'a', "dynamicPanel_5", "dynamicPanel_5", 6}, {'a', "", "dynamicPanel_0", 6},
          {'a', "dynamicPanel_5", "!", 6}},
         {0, 5}},
        {"a claim just past the end appends",
         {{'a', "", "dynamicPanel_0", 1}, {'a', "", "dynamicPanel_1", 2}, {'a', "", "dynamicPanel_2", 3},
          {'a', "dynamicPanel_3", "dynamicPanel_3", 4}},
         {0, 1, 2, 3}},
        {"all given back leaves nothing",
         {{'a', "", "dynamicPanel_0", 1}, {'a', "dynamicPanel_4", "dynamicPanel_4", 5}, {'a', "", "dynamicPanel_1", 5},
          {'r', "dynamicPanel_4", "", 2}, {'r', "dynamicPanel_0", "", 2}, {'r', "dynamicPanel_1", "", 0}},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        TIDPanelList list;
        for (const Step &s : c.steps) {
            SCOPED_TRACE(QString("%1 %2").arg(s.op).arg(s.name).toStdString());
            if (s.op == 'r') {
                list.Remove(s.name);
            } else if (QString(s.result) == "!") {
                // A claim of a number already in use throws std::logic_error with this exact text.
                // The size check after it shows the list unchanged.
                try {
                    list.Add(s.name);
                    ADD_FAILURE() << "no refusal";
                } catch (const std::logic_error &e) {
                    EXPECT_STREQ(e.what(), "TIDPanelList::Add() - panel_id already used");
                }
            } else {
                EXPECT_EQ(list.Add(s.name), QString(s.result));
            }
            EXPECT_EQ(list.Size(), s.size);
        }
        // Numbers up to 7 lie beyond the highest one any case uses, so a number left marked past
        // the end would also show.
        for (int n = 0; n < 8; ++n) {
            const bool expected = std::find(c.usedAtEnd.begin(), c.usedAtEnd.end(), n) != c.usedAtEnd.end();
            EXPECT_EQ(list.IsUsed(n), expected) << n;
        }
    }
}

} // namespace
