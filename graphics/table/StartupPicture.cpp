// The start-up picture settings and the order of the graphics, which the
// start-up picture follows.
#include "graphics/table/MyGraphics.h"

#include "project/CheckedAccess.h"
#include "project/EEProm.h"

#include <vector>

startup_picture_t TMyGraphics::GetStartupPicture() const
{
    const setup_record_t &s = project_.setup;
    // Reads the index first; only a real index makes the position, repetitions and mode count.
    const int32_t index = s.startup_picture();
    // The model stores none as -1; tables and older files give 0xFFFF.
    if (index < 0 || index == 0xFFFF)
        return startup_picture_t{};
    startup_picture_t value;
    value.index = index;
    value.x = uint16_t(s.startup_picture_x());
    value.y = uint16_t(s.startup_picture_y());
    value.repetitions = uint16_t(s.startup_picture_repeat());
    value.animated = s.startup_picture_mode();
    return value;
}

void TMyGraphics::SetStartupPictureIndex(int32_t index)
{
    // Any negative index and 0xFFFF are both stored as -1; every call marks the setup category and
    // the project modified, even for the same index.
    project_.setup.set_startup_picture(index < 0 || index == 0xFFFF ? -1 : index);
    project_.setup_categories |= 8;
    project_.SetModified(true);
}

void TMyGraphics::SetStartupPicture(const startup_picture_t &value)
{
    // An unchanged value returns without marking the project modified.
    if (value == GetStartupPicture())
        return;
    setup_record_t &s = project_.setup;
    // Removing the picture also zeroes mode, repetitions and position, so no stale settings stay
    // in the setup record.
    if (value.index < 0) {
        SetStartupPictureIndex(-1);
        s.set_startup_picture_mode(0);
        s.set_startup_picture_repeat(0);
        s.set_startup_picture_x(0);
        s.set_startup_picture_y(0);
        return;
    }
    // An index past the graphic count changes nothing.
    if (value.index >= GetGraphicCount())
        return;
    SetStartupPictureIndex(value.index);
    s.set_startup_picture_x(value.x);
    s.set_startup_picture_y(value.y);
    s.set_startup_picture_repeat(value.repetitions);
    s.set_startup_picture_mode(value.animated);
}

// Moves the current graphic to position target, counted in the list after its removal; a target
// outside that list, negative included, appends it.
void TMyGraphics::MoveGraphic(int32_t target)
{
    const int32_t from = CurrentGraphic;
    if (target == from)
        return;
    // Animation stops before the list it plays from is reordered.
    SetAnimate(false);
    std::vector<graphic_qkt52xx_t> &graphics = project_.graphics;
    std::vector<graphics_file_info_t> &infos = project_.graphic_file_infos;
    // Copies are taken before the erase removes the originals.
    graphic_qkt52xx_t graphic = At(graphics, from);
    graphics_file_info_t info = At(infos, from);

    const int32_t startup = GetStartupPicture().index;
    // The marks travel with the graphics, so the start-up picture's new index can be read off
    // afterwards: startup 2 with from 0, target 3 and 5 graphics gives marks 0,1,0,0,0, so the
    // start-up picture becomes 1.
    std::vector<uint8_t> marks(graphics.size());
    for (size_t j = 0; j < marks.size(); ++j)
        marks[j] = int64_t(j) == startup ? 1 : 0;

    graphics.erase(graphics.begin() + from);
    infos.erase(infos.begin() + from);
    const uint8_t mark = marks[size_t(from)];
    marks.erase(marks.begin() + from);

    if (target >= 0 && size_t(target) < graphics.size()) {
        graphics.insert(graphics.begin() + target, std::move(graphic));
        infos.insert(infos.begin() + target, info);
        marks.insert(marks.begin() + target, mark);
    } else {
        graphics.push_back(std::move(graphic));
        infos.push_back(info);
        marks.push_back(mark);
    }
    // With no start-up picture nothing is marked and the setting stays untouched.
    for (size_t j = 0; j < marks.size(); ++j)
        if (marks[j]) {
            SetStartupPictureIndex(int32_t(j));
            break;
        }
    project_.SetModified(true);
}
