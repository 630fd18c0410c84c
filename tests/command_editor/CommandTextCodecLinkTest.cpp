// The codec as the project's command-text codec: the device model's text and
// byte conversions of macros and messages go through it once it is installed.
#include "command_editor/codec/InterpretCommand.h"
#include "foundation/Error.h"
#include "project/CommandTextCodec.h"
#include "project/Device.h"
#include "project/Records.h"

#include <gtest/gtest.h>

namespace {

message_qkt52xx_t Record(const QString &text, int codePage)
{
    message_qkt52xx_t record;
    record.text = text;
    record.set_code_page(uint16_t(codePage));
    return record;
}

byte_v_t Bytes(std::initializer_list<uint8_t> bytes) { return byte_v_t(bytes); }

} // namespace

TEST(CommandTextCodecLink, ProgramInstanceServesTheDeviceModelWhileItLives)
{
    ASSERT_EQ(GetCommandTextCodec(), nullptr);
    TDevice device;
    message_qkt52xx_t before = Record(QStringLiteral("\\iDL"), 0);
    EXPECT_THROW(device.CompileCommandString(before, 0), EVylaError);

    TInterpretCommand *codec = CreateProgramInterpretCommand();
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(GetProgramInterpretCommand(), codec);
    EXPECT_EQ(CreateProgramInterpretCommand(), codec);
    EXPECT_NE(GetCommandTextCodec(), nullptr);

    // A macro in smart white-space mode, a message in message mode with its
    // terminating zero; code page 0 is the ANSI code page.
    message_qkt52xx_t macro = Record(QStringLiteral("\\iDT\u00C4 b\\0 \\iDL"), 0);
    device.CompileCommandString(macro, 0);
    EXPECT_EQ(macro.data, Bytes({0xAA, 0x44, 0x54, 0xC4, 0x20, 0x62, 0x00, 0xAA, 0x44, 0x4C}));
    message_qkt52xx_t message = Record(QStringLiteral("\u0410 \\i"), 1251);
    device.CompileCommandString(message, 1);
    EXPECT_EQ(message.data, Bytes({0xC0, 0x20, 0x5C, 0x69, 0x00}));
    message_qkt52xx_t wide = Record(QStringLiteral("Hi"), 65001);
    device.CompileCommandString(wide, 1);
    EXPECT_EQ(wide.data, Bytes({0x00, 0x48, 0x00, 0x69, 0x00}));

    // Read back: the program instance's hook applies to macros.
    codec->OnFormatCommand = [](QString &text, const QByteArray &, int) {
        text += QStringLiteral("{ok}");
        return true;
    };
    macro.text.clear();
    device.FormatCommandString(macro, 0);
    EXPECT_EQ(macro.text, QStringLiteral("\\iDT\\xC4 b\\0{ok} \\iDL{ok}"));
    message.text.clear();
    device.FormatCommandString(message, 1);
    EXPECT_EQ(message.text, QStringLiteral("\u0410 \\\\i"));

    FreeProgramInterpretCommand();
    EXPECT_EQ(GetProgramInterpretCommand(), nullptr);
    EXPECT_EQ(GetCommandTextCodec(), nullptr);
}

TEST(CommandTextCodecLink, AnInstanceInstalledDirectlyUninstallsWhenFreed)
{
    {
        TInterpretCommand codec;
        codec.InstallCommandTextCodec();
        ICommandTextCodec *installed = GetCommandTextCodec();
        ASSERT_NE(installed, nullptr);
        EXPECT_EQ(installed->Parse(QStringLiteral("\u00AA"), 4, 1252), Bytes({0xAA}));
        EXPECT_EQ(installed->Parse(QStringLiteral("\u00AA"), 1, 1252), Bytes({0xAA, 0xAA}));
        EXPECT_EQ(installed->FormatBytes(Bytes({0xAA, 0xAA}), 0, 1252), QStringLiteral("\\xAA"));
        EXPECT_EQ(installed->FormatBytes(Bytes({0xAA, 0x00}), 1, 1252), QStringLiteral("\u00AA"));

        // Another codec installed later is left alone.
        TInterpretCommand other;
        other.InstallCommandTextCodec();
        codec.UninstallCommandTextCodec();
        EXPECT_NE(GetCommandTextCodec(), nullptr);
        EXPECT_NE(GetCommandTextCodec(), installed);
    }
    EXPECT_EQ(GetCommandTextCodec(), nullptr);
}
