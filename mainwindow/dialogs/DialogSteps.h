#pragma once
// Binds the find dialog and the program options into the main window's
// creation and destruction orders, with the options action and the
// "GoOptions:" message links. Called once before the main window is made.
void RegisterProgramDialogSteps();
