#pragma once
// The numbers of the small file kinds the program loads and saves through
// one file dialog service: the main window's dialogs know each kind's
// titles and types, and the pages below it ask for a file by its number.

enum TFileKind : int {
    fio_ports = 1,
    fio_keyboard = 2,
    fio_settings = 3,
    fio_font = 4,
    fio_commands = 5,
    fio_macro = 6,
    fio_macros = 7,
    fio_message = 8,
    fio_messages = 9,
    fio_char_image = 10,
    fio_sample_text = 11,
    fio_char_filter = 12,
};
