/*
 * Keeps one registered query and its context behind a mutex; GetActiveRibbonPage copies both under
 * the lock and calls the query outside it, so a slow answer never holds up a registration.
 */
#include "ui/pagequery/RibbonPageQuery.h"

#include <mutex>

namespace {
std::mutex queryMutex;
RibbonPageQuery registeredQuery = nullptr;
void *registeredContext = nullptr;
} // namespace

void RegisterRibbonPageQuery(RibbonPageQuery query, void *context)
{
    std::lock_guard<std::mutex> lock(queryMutex);
    registeredQuery = query;
    registeredContext = context;
}

int GetActiveRibbonPage()
{
    RibbonPageQuery query;
    void *context;
    {
        std::lock_guard<std::mutex> lock(queryMutex);
        query = registeredQuery;
        context = registeredContext;
    }
    return query ? query(context) : -1;
}
