#pragma once
// The project open and save dialogs of the whole program, behind one
// replaceable function, so that the program's own file dialog can take
// their place without touching the callers.
#include <QString>
#include <functional>

class QWidget;

struct TProjectFileDialogRequest {
    bool save = false;   // "Save Project" (no overwrite question of its own), else "Open Project"
    QString folder;      // start folder
    QString fileName;    // proposed name (save only)
};

// Returns the chosen absolute path, or "" when cancelled.
using TProjectFileDialogFn = std::function<QString(QWidget *parent, const TProjectFileDialogRequest &request)>;

// The current dialog; the default is a QFileDialog object.
QString RunProjectFileDialog(QWidget *parent, const TProjectFileDialogRequest &request);
// The default: title, filter "Flash Data (*.vylp-flash)", suffix
// "vylp-flash"; while it is up, files from the loader are refused.
QString DefaultProjectFileDialog(QWidget *parent, const TProjectFileDialogRequest &request);

// Test window: the tests look inside through these; the program does not call them.
// A seam: the program keeps the default dialog; tests install another one
// (null: the default again). Returns the previous one.
TProjectFileDialogFn SetProjectFileDialog(TProjectFileDialogFn dialog);
