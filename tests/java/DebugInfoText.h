#pragma once
// Reads the class linker's debug text of one class (the ini notation of the
// .debug archive): code offsets of source lines and slots of locals.
#include <cstdint>
#include <map>
#include <sstream>
#include <string>

namespace javatest {

// Image offset of the first instruction of a source line, 0 when none.
inline uint32_t LineOffset(const std::string &classText, int line)
{
    std::istringstream in(classText);
    std::string row, section;
    std::map<std::string, uint32_t> codeStart;
    while (std::getline(in, row)) {
        if (!row.empty() && row.back() == '\r')
            row.pop_back();
        if (!row.empty() && row[0] == '{') {
            section = row.substr(1, row.size() - 2);
            continue;
        }
        const size_t eq = row.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string suffix = "_LineNo";
        if (section == "Methods") {
            std::istringstream fields(row.substr(eq + 1));
            uint32_t isStatic = 0, start = 0;
            fields >> isStatic >> start;
            codeStart[row.substr(0, eq)] = start;
        } else if (section.size() > suffix.size() && section.compare(section.size() - suffix.size(), suffix.size(), suffix) == 0) {
            if (std::stoi(row.substr(eq + 1)) == line)
                return codeStart[section.substr(0, section.size() - suffix.size())] + uint32_t(std::stoul(row.substr(0, eq)));
        }
    }
    return 0;
}

// Slot of the local `name` of `method` ("main.([Ljava/lang/String;)V"), -1 when none.
inline int LocalSlot(const std::string &classText, const std::string &method, const std::string &name)
{
    const std::string header = "{" + method + "_LocalVar}";
    const size_t at = classText.find(header);
    if (at == std::string::npos)
        return -1;
    std::istringstream in(classText.substr(at + header.size()));
    std::string row;
    while (std::getline(in, row) && (row.empty() || row[0] != '{'))
        if (row.rfind(name + ".", 0) == 0)
            return std::stoi(row.substr(row.find('=') + 1));
    return -1;
}

} // namespace javatest
