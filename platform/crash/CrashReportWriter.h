#pragma once
// The part of the crash handler that runs inside a crashing process: plain
// C++ over async-signal-safe system calls, no locks, no allocation. What can
// be known before a crash is prepared by InstallCrashHandler (CrashHandler.h)
// into the fixed buffers below.
#include <csignal>
#include <cstddef>

namespace vylacrash {

struct TPreparedReport {
    // The folders a report may land in, each ending in "/": the settings
    // folder's "Crash/" first, the private runtime folder as the fallback.
    // An empty entry is skipped.
    char folders[2][1024];
    // "<folder><program>_Debug.txt" and the same with ".tmp" appended.
    char reportPaths[2][1100];
    char tempPaths[2][1100];
    // "<program> <version> (process "
    char headerStart[512];
    // One line per processor, each ending in "\n".
    char processors[8192];
    // The uname line and the distribution's name, each ending in "\n".
    char system[1024];
};

extern TPreparedReport g_prepared;

// Copies text into a fixed buffer, cutting it to fit; false when it was cut.
bool CopyText(char *target, size_t capacity, const char *text, size_t length);

// Sets up the alternate stack of the calling thread and the handlers for
// SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and std::terminate. The prepared
// report must be filled first.
void InstallHandlers();

} // namespace vylacrash
