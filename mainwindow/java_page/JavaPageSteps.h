#pragma once
// The Java IDE's part in the main window: the App model and its binaries
// made at the form's creation, installed as the project's Java App, and the
// write action's and Close's questions bound to it; all of it freed before
// the project object.
class TMForm;
class TJavaIDECore;

void RegisterJavaPageSteps();

// Test window: lets the tests look inside; the program does not call these.
// The form's Java IDE core, or null before its creation and after its end.
TJavaIDECore *JavaIdeCoreOf(TMForm &form);
