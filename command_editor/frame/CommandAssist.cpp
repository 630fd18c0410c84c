/*
 * Holds one process-wide assist factory in a function-local static. Installing a factory returns
 * the previous one, and building an assist yields null while none is installed.
 */
#include "command_editor/frame/CommandAssist.h"

namespace {
TCommandAssistFactory &Factory()
{
    static TCommandAssistFactory factory;
    return factory;
}
} // namespace

TCommandAssistFactory SetCommandAssistFactory(TCommandAssistFactory factory)
{
    TCommandAssistFactory previous = std::move(Factory());
    Factory() = std::move(factory);
    return previous;
}

std::unique_ptr<ICommandAssist> MakeCommandAssist(const TCommandAssistSetup &setup)
{
    return Factory() ? Factory()(setup) : nullptr;
}
