// The command tables of the four builds against the reference listing, and
// every row whose service does not exist yet.
#include "FirmwareFixture.h"

#include "simulator_plugin/firmware/CommandTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

using namespace simtest;
using simfw::TCommandRow;

namespace {

std::string Describe(const TCommandRow &row)
{
    std::string letters, args;
    for (const uint8_t *p = row.pattern; *p != 0; ++p) {
        switch (*p) {
        case simfw::kArgByte: args += 'B'; break;
        case simfw::kArgWord: args += 'W'; break;
        case simfw::kArgNumberOrText: args += 'N'; break;
        case simfw::kArgNumberOrName: args += 'M'; break;
        case simfw::kArgLong: args += 'L'; break;
        case simfw::kArgText: args += 'T'; break;
        case simfw::kSelector0: args += '0'; break;
        case simfw::kSelector1: args += '1'; break;
        default: letters += char(*p); break;
        }
    }
    return letters + " " + (args.empty() ? "-" : args);
}

// One line of reference_rows.txt: the row as Describe() writes it, then,
// for a row that not every build has, the builds it belongs to: "java" (the
// builds with the Java VM) or "qkt63" (the QKT63 builds). A new command is one
// more line there, at its place in the table's order.
struct TReferenceRow {
    std::string row;
    std::string builds;
};

std::vector<TReferenceRow> ReferenceListing()
{
    std::ifstream in(VYLA_TEST_REFERENCE_ROWS);
    std::vector<TReferenceRow> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        // The letters may be a blank-free run of anything; the argument
        // codes follow after one blank, the builds after a second.
        const size_t first = line.find(' ');
        const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second == std::string::npos)
            rows.push_back({line, ""});
        else
            rows.push_back({line.substr(0, second), line.substr(second + 1)});
    }
    return rows;
}

bool BuildHasRow(const simfw::TModelConstants &model, const std::string &builds)
{
    if (builds == "java")
        return model.hasJavaRows;
    if (builds == "qkt63")
        return model.hasQkt63Rows;
    return true;
}

// A frame with arguments of the right lengths: numbers that announce no
// text, texts of one character.
Bytes FrameFor(const TCommandRow &row)
{
    Bytes frame{0xAA};
    for (const uint8_t *p = row.pattern; *p != 0; ++p) {
        switch (*p) {
        case simfw::kArgByte: frame.push_back(1); break;
        case simfw::kArgWord:
        case simfw::kArgNumberOrText:
        case simfw::kArgNumberOrName: frame.insert(frame.end(), {0x00, 0x01}); break;
        case simfw::kArgLong: frame.insert(frame.end(), {0x00, 0x00, 0x00, 0x01}); break;
        case simfw::kArgText: frame.insert(frame.end(), {'a', 0x00}); break;
        case simfw::kSelector0: frame.push_back(0); break;
        case simfw::kSelector1: frame.push_back(1); break;
        default: frame.push_back(*p); break;
        }
    }
    return frame;
}

} // namespace

TEST(CommandTable, EachBuildHasItsRowsInReferenceOrder)
{
    const std::vector<TReferenceRow> reference = ReferenceListing();
    ASSERT_FALSE(reference.empty()) << "no rows in " << VYLA_TEST_REFERENCE_ROWS;
    for (const TReferenceRow &line : reference)
        EXPECT_TRUE(line.builds.empty() || line.builds == "java" || line.builds == "qkt63")
            << "unknown builds of " << line.row << ": " << line.builds;
    for (const simfw::TModelConstants *model :
         {&simfw::kModelQKM7550, &simfw::kModelQKT6390, &simfw::kModelQKT6380, &simfw::kModelQKT6350}) {
        const simfw::TModelConstants &m = *model;
        const auto table = simfw::BuildCommandTable({m.hasJavaRows, m.hasQkt63Rows});
        std::vector<std::string> expected;
        for (const TReferenceRow &line : reference)
            if (BuildHasRow(m, line.builds))
                expected.push_back(line.row);
        std::vector<std::string> actual;
        for (const TCommandRow &row : table)
            actual.push_back(Describe(row));
        EXPECT_EQ(actual, expected) << m.modelName;

        // Rows of one first letter, and of one pair of first letters, stand
        // together.
        std::set<std::string> closed;
        std::string previousFirst, previousPair;
        for (const TCommandRow &row : table) {
            const std::string first(1, char(row.pattern[0]));
            const std::string pair = first + char(row.pattern[1] < 0x20 ? 0 : row.pattern[1]);
            if (first != previousFirst) {
                EXPECT_EQ(closed.count(first), 0u) << "letter " << first << " split";
                if (!previousFirst.empty())
                    closed.insert(previousFirst);
            }
            if (pair != previousPair) {
                EXPECT_EQ(closed.count(pair), 0u) << "pair " << pair << " split";
                if (!previousPair.empty())
                    closed.insert(previousPair);
            }
            previousFirst = first;
            previousPair = pair;
        }
    }
}

TEST(CommandTable, RowsNotYetAvailableAnswer1001AndChangeNothing)
{
    for (const simfw::TModelConstants *model :
         {&simfw::kModelQKM7550, &simfw::kModelQKT6390, &simfw::kModelQKT6380, &simfw::kModelQKT6350}) {
        TFirmwareRig rig(*model);
        rig.Boot();
        for (const TCommandRow &row : rig.firmware.Table()) {
            if (row.handler != simfw::THandler::NotAvailable)
                continue;
            const Bytes eepromBefore = rig.eeprom;
            const uint8_t orientation = rig.firmware.Orientation();
            EXPECT_EQ(rig.Send(FrameFor(row)), B({0x15})) << model->modelName << " " << Describe(row);
            EXPECT_EQ(rig.LastErrorViaQuery(), 1001) << model->modelName << " " << Describe(row);
            EXPECT_EQ(rig.eeprom, eepromBefore) << Describe(row);
            EXPECT_EQ(rig.firmware.Orientation(), orientation) << Describe(row);
        }
    }
}

// Rows whose services exist: none may still answer 1001 for a well-formed
// frame. Each service adds its rows here.
const char *const kBuiltRows[] = {
    // Cursor, colours and pixel areas.
    "AAA", "AAB", "AAC", "AAH", "AAS", "ACF", "ACB", "ACR", "ACS", "ALS", "CL", "C?D", "C?K", "CC", "Cc", "CEC",
    "CER", "CK", "Ck", "CP", "CR", "Cr", "DA", "Da", "DD", "Dd", "DE", "De", "DI", "Di", "DP", "Dp", "DSU", "DSD",
    "DSL", "DSR", "MCS", "MCC",
    // Viewports and screens.
    "CVD", "CVS", "CVC", "MD", "MV", "MSS", "MSC", "MSP", "MSI", "MSU", "MSD", "MSL", "MSR", "MSH", "MSW", "MA",
    "M?D", "M?V",
    // Backlight, display power and clock.
    "CB", "Cb", "CI", "Ci", "CU", "CM", "CN", "CD", "C?B", "C?I", "C?i", "C?M", "C?N", "ID", "IT", "I?D", "I?T",
    // Pens, shapes and fills.
    "ALT", "ALC", "ALM", "DL", "DR", "DC", "Dc", "DY", "AHS", "AHR", "APC", "APG", "DF", "Df",
    // Pins, keys, outputs, PWM and relays (both IP rows share their letters).
    "IA", "IKE", "IKR", "IK?", "ILF", "ILS", "ILs", "IP", "IR", "Ir", "I?A", "I?I",
    // Touch fields and the touch set-up (EPD exists in the QKT63 builds only).
    "TSN", "TN?", "?TK", "T?", "TA", "TB", "TEB", "TEM", "TEA", "TEC", "TG", "TH", "TI", "TK", "TM", "TO", "TP",
    "TQ", "TR", "TSM", "TT", "TW",
    // Calibration, test screen and demonstration, and a field's message.
    "TC", "Tc", "TV", "Tv", "TD",
    // Stored graphics, animation slots, patterns and scan lines.
    "G", "gA", "C?G", "CEG", "AAG", "CGA", "APT", "gL", "gB", "gbC", "gbG", "gbF", "gbS", "gbN", "gE", "ge", "gF",
    "gK", "gk", "gM", "gR", "gr", "gS", "gs", "DNR", "DNW", "DNA", "DNr", "DNw",
    // Text output (the stream rows DT, DU, C?T, C?U and CG= wait for their
    // text and are tested with it).
    "AB", "AF", "AI", "AS", "AT", "AU", "Au", "AY", "CF", "CS", "CW", "CEF", "Co", "CT", "C?t", "CA", "CX", "Dt",
};

std::string Letters(const TCommandRow &row)
{
    std::string letters;
    for (const uint8_t *p = row.pattern; *p >= 0x20 && *p < 0x80; ++p)
        letters.push_back(char(*p));
    return letters;
}

TEST(CommandTable, BuiltRowsNeverAnswer1001)
{
    for (const simfw::TModelConstants *model :
         {&simfw::kModelQKM7550, &simfw::kModelQKT6390, &simfw::kModelQKT6380, &simfw::kModelQKT6350}) {
        TFirmwareRig rig(*model);
        rig.Boot(143, 0xFEBF, 64, 40);
        for (const char *letters : kBuiltRows) {
            const TCommandRow *found = nullptr;
            for (const TCommandRow &row : rig.firmware.Table())
                if (Letters(row) == letters)
                    found = &row;
            ASSERT_NE(found, nullptr) << model->modelName << " " << letters;
            EXPECT_NE(found->handler, simfw::THandler::NotAvailable) << letters;
            Bytes frame = FrameFor(*found);
            // Scan-line writes answer once their data have come.
            if (std::string(letters) == "DNW" || std::string(letters) == "DNA")
                frame.insert(frame.end(), {0x00, 0x00});
            else if (std::string(letters) == "DNw")
                frame.push_back(0x00);
            Bytes reply = rig.Send(frame);
            // A held answer (display power-on) comes after its wait.
            for (int t = 0; t < 40 && reply.empty(); ++t) {
                rig.TickOnce();
                reply = rig.app.Channel(0);
            }
            ASSERT_FALSE(reply.empty()) << letters;
            if (reply == B({0x15})) {
                EXPECT_NE(rig.LastErrorViaQuery(), 1001) << model->modelName << " " << letters;
            }
        }
    }
}
