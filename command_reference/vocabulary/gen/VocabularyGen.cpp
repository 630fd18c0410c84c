// Turns the three vocabulary tables, kept in the row notation in which the
// command language is documented, into constant C++ arrays. Runs at build
// time; a row it cannot read stops the build with the file, the line and
// the reason. Plain C++: it is built for the host before anything else.
//
//   VocabularyGen commands.tbl parameters.tbl categories.tbl out.cpp
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct TRowError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::u16string FromUtf8(const std::string &text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0;
        int more = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, more = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, more = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, more = 3;
        } else {
            throw TRowError("not UTF-8 text");
        }
        if (more > 0 && i + size_t(more) >= text.size())
            throw TRowError("not UTF-8 text");
        for (int k = 1; k <= more; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((d & 0xC0) != 0x80)
                throw TRowError("not UTF-8 text");
            cp = (cp << 6) | (d & 0x3F);
        }
        i += size_t(more) + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

// A char16_t literal: printable ASCII as it stands, everything else as a
// literal piece of its own, so that no escape can swallow what follows.
std::string Literal(const std::u16string &text)
{
    std::string out = "u\"";
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\' && c != u'?') {
            out += char(c);
        } else {
            char piece[24];
            std::snprintf(piece, sizeof piece, "\" u\"\\x%04X\" u\"", unsigned(c));
            out += piece;
        }
    }
    out += "\"";
    return out;
}

// The cells of "| a | b | c |": split at " | ", outside quotes.
std::vector<std::string> Cells(const std::string &line, size_t expected)
{
    if (line.size() < 4 || line.compare(0, 2, "| ") != 0 || line.compare(line.size() - 2, 2, " |") != 0)
        throw TRowError("a row begins with \"| \" and ends with \" |\"");
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (size_t i = 2; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"')
            quoted = !quoted;
        if (!quoted && c == '|' && i > 0 && line[i - 1] == ' ') {
            cell.pop_back(); // the blank before the bar
            cells.push_back(cell);
            cell.clear();
            if (i + 1 < line.size()) {
                if (line[i + 1] != ' ')
                    throw TRowError("a cell ends with \" | \"");
                ++i;
            }
            continue;
        }
        cell += c;
    }
    if (quoted)
        throw TRowError("a quote is not closed");
    if (!cell.empty())
        throw TRowError("text after the last bar");
    if (cells.size() != expected)
        throw TRowError("expected " + std::to_string(expected) + " cells, found " + std::to_string(cells.size()));
    return cells;
}

std::u16string Quoted(const std::string &cell)
{
    if (cell.size() < 2 || cell.front() != '"' || cell.back() != '"')
        throw TRowError("expected a quoted text, found '" + cell + "'");
    const std::string inner = cell.substr(1, cell.size() - 2);
    if (inner.find('"') != std::string::npos)
        throw TRowError("a quote inside a quoted text");
    return FromUtf8(inner);
}

uint32_t Hex(const std::string &cell, uint32_t limit)
{
    if (cell.empty() || cell.size() > 8)
        throw TRowError("expected a hexadecimal number, found '" + cell + "'");
    uint32_t v = 0;
    for (char c : cell) {
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0)
            throw TRowError("expected a hexadecimal number, found '" + cell + "'");
        v = v * 16 + uint32_t(d);
    }
    if (v > limit)
        throw TRowError("number out of range: '" + cell + "'");
    return v;
}

// A bound: a signed decimal or 0x followed by hexadecimal digits.
int64_t Bound(const std::string &cell)
{
    if (cell.size() > 2 && cell.compare(0, 2, "0x") == 0)
        return int64_t(Hex(cell.substr(2), 0xFFFFFFFFu));
    size_t i = 0;
    bool negative = false;
    if (!cell.empty() && cell[0] == '-')
        negative = true, i = 1;
    if (i >= cell.size() || cell.size() - i > 10)
        throw TRowError("expected a bound, found '" + cell + "'");
    int64_t v = 0;
    for (; i < cell.size(); ++i) {
        if (cell[i] < '0' || cell[i] > '9')
            throw TRowError("expected a bound, found '" + cell + "'");
        v = v * 10 + (cell[i] - '0');
    }
    v = negative ? -v : v;
    if (v < INT32_MIN || v > int64_t(UINT32_MAX))
        throw TRowError("bound out of range: '" + cell + "'");
    return v;
}

struct TFile {
    std::string path;
    std::vector<std::string> lines;
};

TFile Read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(path + ": cannot be read");
    TFile file{path, {}};
    std::string line;
    while (std::getline(in, line))
        file.lines.push_back(line);
    return file;
}

void Commands(const TFile &file, std::ostream &out)
{
    out << "const cmd_desc_t CommandTable[] = {\n";
    for (size_t n = 0; n < file.lines.size(); ++n) {
        try {
            const auto cells = Cells(file.lines[n], 3);
            std::u16string code = Quoted(cells[0]);
            if (code.empty())
                throw TRowError("a command without letters");
            for (char16_t c : code)
                if (c < 0x21 || c > 0x7E)
                    throw TRowError("command letters are printable ASCII");
            if (cells[1] != "\xE2\x80\x93") {
                std::istringstream keys(cells[1]);
                std::string key;
                while (keys >> key) {
                    const uint32_t k = Hex(key, 0xFFFF);
                    if (k < 0x80 || (k > 0x8F && k < 0x91))
                        throw TRowError("a key is a selector (080 to 08F) or a parameter key (091 and above)");
                    code.push_back(char16_t(k));
                }
            }
            out << "    {" << Literal(code) << ", " << Literal(Quoted(cells[2])) << "},\n";
        } catch (const TRowError &e) {
            throw std::runtime_error(file.path + ":" + std::to_string(n + 1) + ": " + e.what());
        }
    }
    out << "    {u\"\", nullptr},\n};\n";
    out << "const int CommandTableRows = " << file.lines.size() + 1 << ";\n\n";
}

void Parameters(const TFile &file, std::ostream &out)
{
    size_t rows = 0;
    out << "const param_desc_t ParamTable[] = {\n";
    for (size_t n = 0; n < file.lines.size(); ++n) {
        try {
            const auto cells = Cells(file.lines[n], 6);
            const uint32_t key = Hex(cells[0], 0xFFFF);
            if (key == 0 || (key > 6 && key < 0x91))
                throw TRowError("a parameter key is 001 to 006 or 091 and above");
            const std::u16string name = Quoted(cells[1]);
            if (cells[2].size() < 3 || cells[2].compare(0, 2, "0x") != 0)
                throw TRowError("expected a type such as 0x106, found '" + cells[2] + "'");
            const uint32_t type = Hex(cells[2].substr(2), 0xFFFF);
            const int64_t minimum = Bound(cells[3]);
            const int64_t maximum = Bound(cells[4]);
            if (minimum > INT32_MAX)
                throw TRowError("a minimum is a signed 32-bit number");
            if (maximum < 0)
                throw TRowError("a maximum is an unsigned 32-bit number");
            char numbers[96];
            std::snprintf(numbers, sizeof numbers, ", 0x%03X, %lld, 0x%llXu", unsigned(type),
                          static_cast<long long>(minimum), static_cast<unsigned long long>(maximum));
            out << "    {" << Literal(std::u16string(1, char16_t(key))) << ", " << Literal(name) << numbers << "},\n";
            ++rows;
            // Value rows: n "label", n "label", ...
            const std::string &values = cells[5];
            size_t i = 0;
            while (i < values.size()) {
                size_t j = i;
                while (j < values.size() && values[j] >= '0' && values[j] <= '9')
                    ++j;
                if (j == i || j + 1 >= values.size() || values[j] != ' ' || values[j + 1] != '"')
                    throw TRowError("a value row is a number, a blank and a quoted label");
                const std::string number = values.substr(i, j - i);
                const size_t close = values.find('"', j + 2);
                if (close == std::string::npos)
                    throw TRowError("a quote is not closed");
                const std::u16string label = FromUtf8(values.substr(j + 2, close - j - 2));
                std::u16string valueKey(1, char16_t(key));
                valueKey += u'.';
                for (char c : number)
                    valueKey += char16_t(c);
                out << "    {" << Literal(valueKey) << ", " << Literal(label) << numbers << "},\n";
                ++rows;
                i = close + 1;
                if (i < values.size()) {
                    if (values.compare(i, 2, ", ") != 0)
                        throw TRowError("value rows are separated by \", \"");
                    i += 2;
                }
            }
        } catch (const TRowError &e) {
            throw std::runtime_error(file.path + ":" + std::to_string(n + 1) + ": " + e.what());
        }
    }
    out << "    {nullptr, nullptr, 0, 0, 0},\n};\n";
    out << "const int ParamTableRows = " << rows + 1 << ";\n\n";
}

void Categories(const TFile &file, std::ostream &out)
{
    out << "const cmd_category_t CategoryTable[] = {\n";
    for (size_t n = 0; n < file.lines.size(); ++n) {
        try {
            const auto cells = Cells(file.lines[n], 3);
            const std::u16string letter = Quoted(cells[0]);
            if (letter.size() != 1)
                throw TRowError("a category letter is one character");
            out << "    {" << Literal(letter) << ", " << Literal(Quoted(cells[1])) << ", " << Literal(Quoted(cells[2]))
                << "},\n";
        } catch (const TRowError &e) {
            throw std::runtime_error(file.path + ":" + std::to_string(n + 1) + ": " + e.what());
        }
    }
    out << "    {nullptr, nullptr, nullptr},\n};\n";
    out << "const int CategoryTableRows = " << file.lines.size() + 1 << ";\n";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::cerr << "usage: VocabularyGen commands.tbl parameters.tbl categories.tbl out.cpp\n";
        return 2;
    }
    try {
        std::ostringstream out;
        out << "// Made by VocabularyGen from the vocabulary tables; do not edit.\n"
               "#include \"command_reference/vocabulary/VocabularyTables.h\"\n\n";
        Commands(Read(argv[1]), out);
        Parameters(Read(argv[2]), out);
        Categories(Read(argv[3]), out);
        const std::string target = argv[4];
        const std::string temporary = target + ".part";
        {
            std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
            file << out.str();
            if (!file.flush())
                throw std::runtime_error(target + ": cannot be written");
        }
        if (std::rename(temporary.c_str(), target.c_str()) != 0)
            throw std::runtime_error(target + ": cannot be written");
    } catch (const std::exception &e) {
        std::cerr << "VocabularyGen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
