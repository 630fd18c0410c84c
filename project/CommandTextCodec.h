#pragma once
// The conversion between the command text of a macro or message and its
// command bytes. The escape-notation codec installs the program-wide
// implementation; each call carries its own mode and code page, so it may
// run on any thread.
#include <QString>
#include <cstdint>
#include <vector>

class ICommandTextCodec {
public:
    virtual ~ICommandTextCodec() = default;
    // textMode 1: macro, 4: message. codePage 0 or below: the ANSI code page.
    virtual std::vector<uint8_t> Parse(const QString &text, int textMode, int codePage) = 0;
    // kind 0: macro, 1: message.
    virtual QString FormatBytes(const std::vector<uint8_t> &bytes, int kind, int codePage) = 0;
};

ICommandTextCodec *GetCommandTextCodec();
// Installs the codec (null uninstalls); returns the previous one.
ICommandTextCodec *SetCommandTextCodec(ICommandTextCodec *codec);
