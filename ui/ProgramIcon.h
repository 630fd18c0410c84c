#pragma once
// The program's own icon, carried by every window of its programs.
#include <QIcon>

QIcon ProgramIcon();
// Makes it the application's window icon; call once the application exists.
void SetProgramIcon();
