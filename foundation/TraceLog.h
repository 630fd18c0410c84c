#pragma once
// The build trace log ("Compile.log" in a Java App's build folder): one
// time-stamped line per call, in the debug log's line format. The file is
// opened, written and closed for every line. The start time belongs to the
// process: only the first line of a run truncates its file and writes the
// start line; every later line, whatever file it names, is appended.
#include <QString>

// Writes text as one line to the file (full path; its folder must exist).
// Line breaks inside the text are written as they are. A file that cannot
// be opened is skipped silently. Callable from any thread.
void AppendTraceLog(const QString &text, const QString &fileName);

// Test window: lets the tests look inside; the program does not call these.
// Starts a new run, as a new process would (the next line truncates).
void RestartTraceLogRun();
