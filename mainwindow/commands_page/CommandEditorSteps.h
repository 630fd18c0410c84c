#pragma once
// The "Control Sequences" panel of the command editors in the main window:
// made at the first show, following the ribbon page, freed at shut-down.
class TMForm;
class TCmdHints;

void RegisterCommandEditorSteps();
// The form's control-sequence hints, or null before the first show.
TCmdHints *CmdHintsOf(TMForm &form);
