#pragma once
// The File view in the main window: the frame is a hidden child of the
// form, made and initialised at the "File page" step of the creation order
// and shut down at the same step of the destruction order. The File button
// lays it over the ribbon and the work area.
class TFileFrame;
class TMForm;

// Binds the File view into every main window made afterwards.
void RegisterFilePageSteps();
// The form's File view, or null.
TFileFrame *FileFrameOf(const TMForm &form);
// Shows the File view at its start page (nothing when already shown).
void ShowFilePage(TMForm &form);
// Leaves the File view; prepareHide: left through the ribbon or Escape
// (the target model is put back), else an action from the page runs.
void HideFilePage(TMForm &form, bool prepareHide);
