#pragma once
// Default folders and file names for exporting graphics and fonts. Names
// come from project and image files, so a name is made fit for one file
// inside the chosen folder and can never name a path of its own.
#include <QString>

enum TExportKind { ekGraphic = 0, ekFont = 1 };

// The program's documents folder + "Exported Graphics/" (or "Exported
// Fonts/"). Neither creates the folder.
QString GetGraphicsFolder();
QString GetFontsFolder();
QString GetExportFolder(int kind);

// The base name (without extension) for saving item `index` of the kind
// (0 graphic, 1 font) named `name`: < > ? * \ / : | " and control
// characters become "_"; a name that is then empty, "." or ".." gives
// "Graphic_%05d" / "Font_%05d" with the index.
QString DefaultExportName(int kind, const QString &name, int index);
