/*
 * Keeps one installed Java App provider in an atomic pointer and passes both questions to it,
 * answering false and 0 when none is installed.
 */
#include "project/JavaAppProvider.h"

#include <atomic>

namespace {
std::atomic<IJavaAppProvider *> installed{nullptr};
}

IJavaAppProvider *GetJavaAppProvider() { return installed.load(); }
IJavaAppProvider *SetJavaAppProvider(IJavaAppProvider *provider) { return installed.exchange(provider); }

bool HasJavaApp()
{
    IJavaAppProvider *p = installed.load();
    return p != nullptr && p->HasJavaApp();
}

uint32_t GetJavaBinariesSize()
{
    IJavaAppProvider *p = installed.load();
    return p != nullptr ? p->GetJavaBinariesSize() : 0;
}
