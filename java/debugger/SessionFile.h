#pragma once
// The debug-session file: an ini file beside the project file (its name,
// extension ".ini") that keeps the main method's parameters, the
// breakpoints and the watch list of a Java App across runs.
//
// [Main] Params=<parameters, read only>
//        Breakpoints=<path>*<line>*<pass count>*<thread>|...
//
// A path is written with "%" as "%25", "|" as "%7C" and "*" as "%2A", so that
// a path holding the separators comes back whole; reading decodes exactly
// these three sequences, which leaves files of older versions unchanged.
#include "java/debug_session/JavaDebugSession.h"

#include <QString>

#include <functional>
#include <vector>

class TBreakpointList;
class TIniProfile;
class TJavaProject;

class TDebugSessionFile {
public:
    // app may be null: then there is no App session file and no breakpoint
    // file counts as one of the App's.
    TDebugSessionFile(TBreakpointList &breakpoints, TJavaProject *app) : breakpoints_(breakpoints), app_(app) {}
    void SetApp(TJavaProject *app) { app_ = app; }

    // The sections other parts keep in the same file (the watch list and the
    // inspector's history); called only during a debug session, after the
    // breakpoints.
    std::function<void(TIniProfile &file)> loadWatches;
    std::function<void(TIniProfile &file)> saveWatches;

    // An empty path takes the App's session file; without one nothing is
    // read. A number field that is no number raises EConvertError with
    // "\"%s\" is not a valid integer value." after the breakpoints before it
    // were taken.
    void LoadSession(const QString &fileName, bool skipBreakpoints);
    // An empty path takes the App's session file. Nothing is raised.
    void SaveSession(const QString &fileName);

    // The main method's parameters as the last load read them.
    const QString &Params() const { return params_; }

    static QString EncodePath(const QString &path);
    static QString DecodePath(const QString &text);
    // The Breakpoints value of a list: breakpoints without a file, and those
    // whose path holds a line break (the file's lines would cut it), left out.
    static QString BreakpointsText(const std::vector<TBreakpointData> &breakpoints);

private:
    void LoadFrom(TIniProfile &file, bool skipBreakpoints);
    void SaveTo(TIniProfile &file);

    TBreakpointList &breakpoints_;
    TJavaProject *app_;
    QString params_;
};
