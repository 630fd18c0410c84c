#pragma once
// Long steps of a picture import (reading and decoding a file, scaling a
// large picture down) go through one seam. The program installs a runner
// that puts them on a worker while the GUI thread keeps painting, shows the
// busy balloon with the progress and lets Escape cancel. Without a runner
// (headless use) they run in place on the calling thread.
#include <QString>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

// What a long step shares with the one that waits for it. The step owns
// everything else it touches: a cancelled step runs on to its end unseen,
// and its result is dropped.
class TPictureWork {
public:
    bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    void Cancel() { cancelled_ = true; }
    // Progress of the step, 0 ... 1000; a step made of parts maps each part
    // into its own share with SetPart.
    void Progress(int64_t done, int64_t total);
    void SetPart(int from, int to);
    int Permille() const { return permille_.load(std::memory_order_relaxed); }

    // Set by the runner when the step threw; rethrown to the waiting caller.
    std::exception_ptr Failure;

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<int> permille_{0};
    int partFrom_ = 0, partTo_ = 1000;
};

// Runs `job` and returns when it has ended: true when it ran to its end,
// false when the user cancelled it (the caller then changes nothing). The
// text names the step for the busy balloon ("Reading picture").
using TPictureWorkRunner = std::function<bool(const QString &text, const std::shared_ptr<TPictureWork> &work,
                                              const std::function<void()> &job)>;

// Installs the program's runner (empty: run in place); returns the old one.
TPictureWorkRunner SetPictureWorkRunner(TPictureWorkRunner runner);
bool HasPictureWorkRunner();

// Runs a step through the installed runner. An exception the step threw is
// thrown here again, on the caller's thread.
bool RunPictureWork(const QString &text, const std::shared_ptr<TPictureWork> &work, std::function<void()> job);
