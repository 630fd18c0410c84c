#pragma once
// Texts of system errors for messages and exceptions. Errors are numbered
// with the classic Win32 codes that the program's messages and stored
// results use; the C library's errno values map to them.
#include <QString>
#include <cstdint>

// The English text of one of the common codes, without a line end; inserts
// such as %1 stay as they are. Empty for a code the table does not hold.
QString GetSystemErrorTextTable(uint32_t code);
// The table's text, else the C library's text of the errno value the code
// stands for, else empty.
QString GetSystemErrorText(uint32_t code);
// The text of the calling thread's errno: the text of its Win32 code where
// one exists, else the C library's text.
QString GetLastErrorText();

// The Win32 code of an errno value, or -1 when none stands for it.
int64_t Win32ErrorFromErrno(int err);
// The errno value of a Win32 code, or 0 when none stands for it.
int ErrnoFromWin32Error(uint32_t code);
