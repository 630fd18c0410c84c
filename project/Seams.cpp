/*
 * Keeps the current link state and command text codec in atomic pointers; a setter returns the
 * previous pointer, and a getter returns nullptr until one is set.
 */
#include "project/CommandTextCodec.h"
#include "project/LinkState.h"

#include <atomic>

namespace {
std::atomic<ILinkState *> linkState{nullptr};
std::atomic<ICommandTextCodec *> commandCodec{nullptr};
} // namespace

ILinkState *GetLinkState() { return linkState.load(); }
ILinkState *SetLinkState(ILinkState *state) { return linkState.exchange(state); }
ICommandTextCodec *GetCommandTextCodec() { return commandCodec.load(); }
ICommandTextCodec *SetCommandTextCodec(ICommandTextCodec *codec) { return commandCodec.exchange(codec); }
