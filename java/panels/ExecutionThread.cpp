/*
 * Runs the job, then the completion with its result; the finished thread deletes itself.
 */
#include "java/panels/ExecutionThread.h"

TExecutionThread::TExecutionThread() { connect(this, &QThread::finished, this, &QObject::deleteLater); }

int TExecutionThread::Execute()
{
    const int result = job ? job() : 0;
    if (job && completion)
        completion(result);
    return result;
}
