// The parameter editor's item drop-down on a graphic parameter with 2,000
// graphics with 48 x 48 pictures in the graphics page's list: the filling
// the drop-down button does (entries from the page's list, names from the
// page, one icon and hint per row), against a QListWidget filled with the
// same icons; and one filter keystroke, against a plain loop of lower-cased
// QString::contains over the same names. Both in the same run, the ratio
// printed. Aim: the filling and the keystroke each within 3 times.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_item_dropdown_fill
#include "bench/support/BenchMain.h"
#include "bench/support/PairedTiming.h"
#include "command_reference/popup/HTMLPopup.h"
#include "command_editor/services/ParamEditorView.h"
#include "command_reference/vocabulary/ParamLookup.h"
#include "command_reference/vocabulary/VocabularyTables.h"
#include "ui/kit/ItemListMenu.h"

#include <QCoreApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vyla_bench;
using Bytes = std::vector<uint8_t>;

constexpr int kGraphics = 2000;
constexpr int Repetitions = 15;
constexpr int KeyRepetitions = 50;

// The command line the pop-up opens from: a line edit in a window.
class TLineView : public IParamEditorView {
public:
    TLineView()
    {
        window.resize(400, 100);
        edit = new QLineEdit(&window);
        window.show();
    }
    int CaretPosition() const override { return edit->cursorPosition(); }
    QPoint TextPosToScreen(int position) const override { return edit->mapToGlobal(QPoint(position, edit->height())); }
    void FocusEditor() override {}
    void SetCaretIndicator(bool) override {}
    QWidget window;
    QLineEdit *edit = nullptr;
};

// The first command with fixed-size parameters only that takes a graphic
// by index, its parameters all zero.
Bytes GraphicCommand()
{
    for (int i = 0; i < CommandTableRows - 1; ++i) {
        int n = 0;
        const QString name = TParamLookup::GetCommandName(i, n);
        if (name.contains(u'\\'))
            continue;
        Bytes out{0xAA};
        for (QChar c : name)
            out.push_back(uint8_t(c.unicode()));
        bool found = false, plain = true;
        for (const char16_t *c = CommandTable[i].code + n; *c; ++c) {
            const int r = TParamLookup::FindParamRow(*c, 0);
            if (r < 0)
                continue;
            const int kind = int(ParamTable[r].type & 0xFF);
            bool byName = false, animated = false;
            if (GetControlKind(ParamTable[r], byName, animated) == ck_Items && !byName && !animated &&
                THTMLPopup::ItemKindOf(ParamTable[r]) == THTMLPopup::ik_Graphics)
                found = true;
            const int size = TParamLookup::ParamByteSize(kind);
            if (kind == 12 || kind == 13 || kind == 17 || kind == 21 || size <= 0)
                plain = false;
            for (int k = 0; k < size; ++k)
                out.push_back(0);
        }
        if (found && plain)
            return out;
    }
    return {};
}

QString GraphicName(int i)
{
    static const char *const stems[] = {"Logo", "Button_", "Background", "Icon", "Arrow", "Frame", "Slider", "Gauge"};
    return QString::fromLatin1(stems[i % 8]) + QString::number(i);
}

std::vector<QImage> Pictures()
{
    std::vector<QImage> pictures;
    for (int i = 0; i < kGraphics; ++i) {
        QImage image(48, 48, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i % 360, 160, 200));
        pictures.push_back(image);
    }
    return pictures;
}

// The pop-up opened on a graphic parameter, the graphics page's list
// handed over.
struct TRig {
    TRig()
        : pictures(Pictures())
    {
        panel.setLayout(new QVBoxLayout);
        graphics = std::make_unique<TCommonAdvPolyMenu>(&panel, nullptr, 0);
        graphics->SetUpdating(true);
        for (int i = 0; i < kGraphics; ++i)
            graphics->AddItem(&pictures[size_t(i)], QStringLiteral("Graphic %1").arg(i), QStringLiteral("48 x 48"), i);
        graphics->SetUpdating(false);
        popup = std::make_unique<THTMLPopup>(&view.window);
        popup->FadeIn = false;
        BindParamLookup(lookup, popup.get(), &view);
        lookup.CodePage = 1252;
        popup->SetItemMenu(THTMLPopup::ik_Graphics, graphics.get());
        popup->SetItemNameSource(THTMLPopup::ik_Graphics, [](int i) { return GraphicName(i); });
        command = GraphicCommand();
        if (!command.empty())
            lookup.ShowCompletion(&command, 0, true, true);
        for (const ControlSlot &slot : popup->Slots())
            ready = ready || (slot.kind == ck_Items && slot.inUse);
    }
    ~TRig()
    {
        popup->ClosePopup();
        popup->SetItemMenu(THTMLPopup::ik_Graphics, nullptr);
        popup.reset();
    }
    std::vector<QImage> pictures;
    QWidget panel;
    std::unique_ptr<TCommonAdvPolyMenu> graphics;
    TLineView view;
    std::unique_ptr<THTMLPopup> popup;
    TParamLookup lookup;
    Bytes command;
    bool ready = false;
};

void ItemDropDownFill(benchmark::State &state)
{
    TRig rig;
    if (!rig.ready) {
        state.SkipWithError("no graphic parameter opened in the editor");
        return;
    }
    QListWidget peer;
    peer.resize(300, 400);
    peer.show();
    for (auto _ : state) {
        const TPairedMedians m = PairedMedians(
            Repetitions, [&] { rig.popup->DropDownItems(); },
            [&] {
                peer.clear();
                for (int i = 0; i < kGraphics; ++i)
                    new QListWidgetItem(QIcon(QPixmap::fromImage(rig.pictures[size_t(i)])),
                                        QStringLiteral("#%1: Graphic %1").arg(i), &peer);
            });
        Report(state, m, "dropdown");
    }
    state.counters["rows"] = double(rig.popup->ItemListWidget()->count());
}
BENCHMARK(ItemDropDownFill)->Unit(benchmark::kMillisecond)->Iterations(1);

void SendKey(QWidget *target, int key, const QString &text)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &event);
}

void ItemDropDownKeystroke(benchmark::State &state)
{
    TRig rig;
    if (!rig.ready) {
        state.SkipWithError("no graphic parameter opened in the editor");
        return;
    }
    rig.popup->DropDownItems();
    QListWidget *list = rig.popup->ItemListWidget();
    QStringList names;
    for (int i = 0; i < kGraphics; ++i)
        names << GraphicName(i);
    int shown = 0, matches = 0;
    for (auto _ : state) {
        std::vector<double> path, reference;
        for (int r = 0; r <= KeyRepetitions; ++r) {
            const double p = CpuMs([&] { SendKey(list, Qt::Key_B, QStringLiteral("b")); });
            shown = 0;
            for (int i = 0; i < list->count(); ++i)
                shown += list->item(i)->isHidden() ? 0 : 1;
            SendKey(list, Qt::Key_Backspace, QString()); // back to the whole list, untimed
            const QString filter = QStringLiteral("b");
            const double q = CpuMs([&] {
                int n = 0;
                for (const QString &name : names)
                    n += name.toLower().contains(filter) ? 1 : 0;
                matches = n;
                benchmark::DoNotOptimize(n);
            });
            if (r > 0) { // the first round warms up
                path.push_back(p);
                reference.push_back(q);
            }
        }
        Report(state, {MedianOf(path), MedianOf(reference)}, "keystroke");
    }
    state.counters["shown"] = double(shown);
    state.counters["matches"] = double(matches);
}
BENCHMARK(ItemDropDownKeystroke)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
