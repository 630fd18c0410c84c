#pragma once
// The actions that send the command editor's text: Send (Ctrl+Enter, the
// Device page's button), Send Complete Command Text (Alt+S) and Send Command
// at Caret Position (Ctrl+Shift+Enter), with their update rules, offered in
// the editors' context menu and Edit drop-down as well.
class TEditFrame;
class TMForm;

// Made once the command editors exist; takes over SendCommandA when the
// Device page made it.
void CreateSendActions(TMForm &form);
// The command editor the send actions work on: the macro editor on the
// Macros page, the message editor on the Messages page, the command editor
// on the Device page, none elsewhere (a window without pages: the command
// editor).
TEditFrame *CurrentCommandEditor(const TMForm &form);
// The update rules: the link can communicate, the Device or Macros page is
// shown, and the current editor is there and not busy; sending the command
// at the caret also wants the entry focused and the caret in a command.
bool CanSendCommands(const TMForm &form);
bool CanSendCommandAtCaret(const TMForm &form);
