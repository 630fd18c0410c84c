// The shared benchmark main: an application object (core, or GUI offscreen
// for the widget benchmarks), then Google Benchmark's usual run. A benchmark
// that needs the application ready before it runs (settings, fonts, the user
// interface) registers that work here instead of writing a main of its own.
#pragma once

namespace vyla_bench {

// Runs `setup` once the application object exists, before the benchmarks.
struct BenchSetup {
    explicit BenchSetup(void (*setup)());
};

// Gives the run a settings folder, a runtime folder and mailslot names of
// its own (`scope` and the process id), so a benchmark of the main window
// neither reads the user's settings nor meets a running program. Called
// from a BenchSetup; the folders live as long as the process.
void UsePrivateUserFolders(const char *scope);

} // namespace vyla_bench
