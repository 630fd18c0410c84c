#pragma once
// The File view in the main window: the frame is a hidden child of the
// form, made and initialised at the "File page" step of the creation order
// and shut down at the same step of the destruction order. Opening it is a
// page change to the ribbon's File placeholder page (a page without a tab);
// the view then covers the page area below the tabs, the work area and the
// status bar, so that a tab (clicked or typed after Alt) leaves it.
class TFileFrame;
class TMForm;

// Binds the File view into every main window made afterwards.
void RegisterFilePageSteps();
// The form's File view, or null.
TFileFrame *FileFrameOf(const TMForm &form);
// Shows the File view at its start page, or at `page` (TFileFrame's page
// numbers) when given; when it is shown already, only switches to `page`.
void ShowFilePage(TMForm &form, int page = -1);
// Leaves the File view; prepareHide: left through the ribbon or Escape
// (the target model is put back), else an action from the page runs. The
// page that was active before the view comes back.
void HideFilePage(TMForm &form, bool prepareHide);
// Lays the shown view over the page area, the work area and the status bar.
void CoverWithFilePage(TMForm &form);
