#pragma once
// The program's runner of long picture steps: the step runs on a worker
// thread; the GUI thread waits in an event loop that keeps painting, holds
// back the user's input, shows the busy balloon with the step's progress
// once the step takes longer than a moment, and cancels on Escape.
#include "graphics/import/PictureWork.h"

bool RunPictureWorkOnWorker(const QString &text, const std::shared_ptr<TPictureWork> &work,
                            const std::function<void()> &job);

// Installs RunPictureWorkOnWorker unless a runner is installed already.
void InstallPictureWorkRunner();
