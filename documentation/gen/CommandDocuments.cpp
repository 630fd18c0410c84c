#include "documentation/gen/CommandDocuments.h"

#include "project/EEProm.h"

#include <algorithm>

namespace {

// The first model of the colour document ("QKT6350 and Higher").
constexpr int kFirstColourDocumentModel = 35;

enum : int {
    kColour = 1, // families 3 and 4: the display travels as 16-bit scan lines
    kUnicode = 4,
    kSdCard = 5,
    kEthernet = 7,
    kJava = 11,
};

// Commands that need a feature of the model table.
const struct {
    const char *letters;
    int feature;
} kFeatureCommands[] = {
    {"OVA", kJava},     {"OVS", kJava},     {"DU", kUnicode},   {"C?U", kUnicode}, {"?N", kEthernet},
    {"DNR", kColour},   {"DNW", kColour},   {"DNA", kColour},   {"DNr", kColour},  {"DNw", kColour},
    {"S?", kSdCard},    {"SC", kSdCard},    {"SF", kSdCard},    {"SG", kSdCard},   {"SK", kSdCard},
    {"SM", kSdCard},    {"SN", kSdCard},    {"SO", kSdCard},    {"SP", kSdCard},   {"SR", kSdCard},
    {"SS", kSdCard},    {"ST", kSdCard},    {"SU", kSdCard},    {"SW", kSdCard},   {"Sf=", kSdCard},
    {"Sr", kSdCard},    {"Sw", kSdCard},
};

// Commands of particular models: the QKT6390's own rows (touch type, PCAP
// factory set-up, rotary encoder), and the PCAP controller's information,
// which only the models with PCAP panels have.
const struct {
    const char *letters;
    int models[2];
} kModelCommands[] = {
    {"?TM", {39, 39}},
    {"EPD", {39, 39}},
    {"IE", {39, 39}},
    {"?TP", {39, 55}},
};

} // namespace

std::vector<TCommandDocument> CommandDocuments()
{
    TCommandDocument colour{QStringLiteral("Color Vyla Commands.pdf"),
                            QStringLiteral("Vyla Commands for QKT6350 and Higher"),
                            {}};
    TCommandDocument older{QStringLiteral("Vyla Commands.pdf"), QStringLiteral("Vyla Commands for QKT6320 and Lower"),
                           {}};
    // The model ids are small numbers below 64.
    for (int model = 1; model < 64; ++model) {
        const int family = TEEProm::GetFamily(model);
        if (family == 0 || QString::fromLatin1(TEEProm::GetControllerName(family, model)).isEmpty())
            continue;
        (model >= kFirstColourDocumentModel ? colour : older).models.push_back(model);
    }
    return {colour, older};
}

bool ModelRunsCommand(int model, const QString &letters)
{
    for (const auto &c : kFeatureCommands)
        if (letters == QLatin1String(c.letters))
            return TEEProm::SupportsFeature(model, c.feature);
    for (const auto &c : kModelCommands)
        if (letters == QLatin1String(c.letters))
            return model == c.models[0] || model == c.models[1];
    return true;
}

bool DocumentHoldsCommand(const TCommandDocument &document, const QString &letters)
{
    return std::any_of(document.models.begin(), document.models.end(),
                       [&](int model) { return ModelRunsCommand(model, letters); });
}
