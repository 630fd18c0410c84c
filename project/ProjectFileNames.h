#pragma once
// Where the open project's file lies now and where it lay when it was saved
// (as the file records it): what the graphics need of the document above
// them to find a picture's source file that moved along with the project
// file. The document implements it.
#include <QString>

class IProjectFileNames {
public:
    virtual ~IProjectFileNames() = default;
    // The project file's path now; empty for a project never saved.
    virtual QString FileName() const = 0;
    // The path the file recorded when it was saved; empty when unknown.
    virtual QString SavedPath() const = 0;
};
