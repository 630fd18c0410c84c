#pragma once
// The Settings ribbon page and its frame in the main window: the frame made
// at the form's creation and handed to the page change, the page's category
// and settings-file buttons, and the project, device and compile events
// that load, store or re-check the frame.
class TMForm;
class TSettingsFrame;

void RegisterSettingsPageSteps();
// The form's settings frame, or null before its step ran.
TSettingsFrame *SettingsFrameOf(const TMForm &form);
