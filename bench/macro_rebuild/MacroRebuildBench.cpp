// RebuildAndCheck of 1000 macros of 10 lines into the real frame (blocks,
// ranges and one syntax check per macro) against its peer in the same run:
// the component taking the same block text once plus one codec parse per
// body. Run: build/bench/bench_macro_rebuild  (aim: rebuild within 3x peer)
#include "command_editor/codec/InterpretCommand.h"
#include "command_editor/frame/EditFrame.h"
#include "command_editor/items/ItemBlocks.h"
#include "command_reference/lists/MsgItems.h"
#include "command_reference/popup/ReferenceAssist.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "ui/memo/SyntaxMemo.h"

#include <benchmark/benchmark.h>

namespace {

QString Body(int n)
{
    QString body;
    for (int line = 0; line < 10; ++line) {
        if (line)
            body += QStringLiteral("\r\n");
        body += QStringLiteral("\\iDTMacro %1 line %2\\0 \\iDL").arg(n).arg(line);
    }
    return body;
}

std::vector<message_qkt52xx_t> Records()
{
    std::vector<message_qkt52xx_t> records(1000);
    for (int n = 0; n < 1000; ++n) {
        records[size_t(n)].set_name(QByteArray("m") + QByteArray::number(n));
        records[size_t(n)].set_code_page(1252);
        records[size_t(n)].text = Body(n);
    }
    return records;
}

void Rebuild(benchmark::State &state)
{
    TDevice device;
    TEEProm eeprom(device, true);
    InstallReferenceAssist();
    TEditFrame frame;
    frame.Setup(em_macros);
    TMsgItems items(0, nullptr, nullptr, &frame, nullptr, nullptr, eeprom);
    eeprom.macros = Records();
    for (auto _ : state) {
        items.RebuildAll(false, true);
        benchmark::DoNotOptimize(frame.Items().size());
    }
}
BENCHMARK(Rebuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void Peer(benchmark::State &state)
{
    TSyntaxMemo memo;
    const TInterpretCommand codec;
    QString text;
    for (int n = 0; n < 1000; ++n)
        AppendItemBlockText(text, ItemHeaderLine(false, n, QStringLiteral("m%1").arg(n), 1252), Body(n),
                            ItemEndLine(false));
    for (auto _ : state) {
        memo.SetText(text);
        for (int n = 0; n < 1000; ++n) {
            TParseResult r = codec.ParseString(Body(n), 0, 1, 1252);
            benchmark::DoNotOptimize(r);
        }
    }
}
BENCHMARK(Peer)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
