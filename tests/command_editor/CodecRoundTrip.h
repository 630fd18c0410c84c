#pragma once
// Round-trip checks of the codec, reusable with any formatter hook
// installed: text the parser can read must format back to text that parses
// to the same bytes.
#include "command_editor/codec/InterpretCommand.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <random>

namespace codectest {

// Parse mode 1 of FormatBytes mode 0 of the bytes gives the bytes.
::testing::AssertionResult MacroRoundTrips(const TInterpretCommand &codec, const QByteArray &bytes,
                                           int codePage);
// Parse mode 4 of FormatBytes mode 1 of (bytes + one zero) gives the bytes.
::testing::AssertionResult MessageRoundTrips(const TInterpretCommand &codec,
                                             const QByteArray &bytes, int codePage);

// A random macro text from a small grammar: commands, string commands with
// 8-bit and 16-bit strings full of awkward characters, numbers of every
// width, unterminated strings, comments and line breaks.
QString RandomMacroText(std::mt19937 &random, int codePage);

// Runs MacroRoundTrips on the bytes of `count` random texts per code page
// (1252, 1251, 932); stops at the first failure.
::testing::AssertionResult MacroRoundTripProperty(const TInterpretCommand &codec, uint32_t seed,
                                                  int count);

} // namespace codectest
