#pragma once
// The dialog's own 16 x 16 pictures, drawn by code: the grid's picture list
// by index (filter kinds 10..19, the regions of the script table) and the
// status bar's three pictures by name.
#include <QImage>
#include <QString>

// Picture indexes of the grid's list.
enum : int {
    PICTURE_SURROGATES = 10,
    PICTURE_USER_EXCLUDE = 12,
    PICTURE_USER_INCLUDE = 13,
    PICTURE_TEXT_MESSAGES = 14,
    PICTURE_TEXT_FILE = 15,
    PICTURE_GLYPHS = 16,
    PICTURE_EDIT_MARK = 18,
    PICTURE_MACRO_STRINGS = 19,
};

// Number of pictures in the grid's list (regions 0..9 and 10..19).
constexpr int FilterPictureCount = 20;

// The picture of an index (an empty image outside the list).
QImage FilterPicture(int index);
// "CursorPosImage", "Information", "Exclamation"; an empty image otherwise.
QImage StatusPicture(const QString &name);
