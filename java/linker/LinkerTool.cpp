// The program around the linker: the command line, the control file, the
// files it writes (each atomically) and the lines the IDE reads.
#include "java/linker/ClassFile.h"
#include "java/linker/Linker.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <unistd.h>

namespace vylalink {

namespace fs = std::filesystem;

namespace {

// Usage and control-file problems. RunLinker catches this type apart from link failures, so these
// problems end with exit code 2 while Link's failures end with 1.
class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<std::string> Split(const std::string &text, char sep)
{
    // Built on getline, so "a;;b" gives "a", "", "b". A trailing separator adds no empty last
    // part, and empty text gives no parts at all. RunLinker drops the empty parts.
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    return parts;
}

// A name the linker accepts as a class: Java identifiers joined by "/" or ".".
bool IsClassName(const std::string &name)
{
    if (name.empty() || name.size() > 255)
        return false;
    // start is true at the beginning and after every separator. While it is true, a separator
    // (leading or doubled) or a digit rejects the name. Examples: "a.b1" passes; "a..b", "1a" and
    // "a." fail. Bytes from 0x80 up count as letters, so UTF-8 names pass byte by byte.
    bool start = true;
    for (unsigned char ch : name) {
        if (ch == '/' || ch == '.') {
            if (start)
                return false;
            start = true;
            continue;
        }
        const bool letter = std::isalpha(ch) || ch == '_' || ch == '$' || ch >= 0x80;
        if (!letter && !(std::isdigit(ch) && !start))
            return false;
        start = false;
    }
    return !start;
}

std::map<std::string, std::string> ReadControlFile(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw EUsage("Unable to read control file " + file.filename().string());
    std::map<std::string, std::string> values;
    std::string line;
    static const char *const known[] = {"LinkClassPath", "DebugFile", "MapFile", "MapFileHtml", "ListFile", "ListFileHtml",
                                        "QuietMode", "NativeLookupFile", "MemoryModel", "AppID", "AppDesc", "OutputFormat",
                                        "BaseAddr", "ByteOrdering"};
    // Each non-blank line is key=value. The value is everything after the first '=', so it may
    // itself contain '='. A repeated key keeps its last value.
    while (std::getline(in, line)) {
        // Strips the CR of CRLF line ends so the keys and values compare exactly.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            throw EUsage("Bad line in control file: " + line);
        const std::string key = line.substr(0, eq);
        if (std::find(std::begin(known), std::end(known), key) == std::end(known))
            throw EUsage("Unknown key in control file: " + key);
        values[key] = line.substr(eq + 1);
    }
    // Only these two keys are required. MemoryModel and ByteOrdering may be absent, but when
    // present they must have the one accepted value.
    for (const char *required : {"LinkClassPath", "AppDesc"})
        if (!values.count(required))
            throw EUsage(std::string("Missing key in control file: ") + required);
    if (values.count("MemoryModel") && values["MemoryModel"] != "LINEAR_16M")
        throw EUsage("Unsupported memory model: " + values["MemoryModel"]);
    if (values.count("ByteOrdering") && values["ByteOrdering"] != "LSB")
        throw EUsage("Unsupported byte ordering: " + values["ByteOrdering"]);
    return values;
}

// Writes beside the target and renames over it, so a reader never sees half a file.
bool WriteAtomically(const fs::path &target, const std::string &bytes)
{
    // The process id in the temp name keeps linkers running at the same time in one folder from
    // writing the same temp file.
    const fs::path temp = target.string() + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        // The state is checked after close, so a failed write or flush is caught and the temp file
        // is removed.
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

// Builds a zip in a temp file, with one entry per DebugEntry named by its class name, then renames
// it over the target. With ZIP_FL_OVERWRITE, a repeated class name replaces the earlier entry.
bool WriteDebugArchive(const fs::path &target, const std::vector<DebugEntry> &entries)
{
    const fs::path temp = target.string() + ".tmp" + std::to_string(::getpid());
    std::error_code ec;
    fs::remove(temp, ec);
    int err = 0;
    zip_t *zip = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!zip)
        return false;
    for (const DebugEntry &e : entries) {
        zip_source_t *src = zip_source_buffer(zip, e.text.data(), e.text.size(), 0);
        if (!src || zip_file_add(zip, e.className.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            // libzip takes over the source only when zip_file_add succeeds, so a rejected source
            // is freed here.
            if (src)
                zip_source_free(src);
            zip_discard(zip);
            return false;
        }
    }
    if (zip_close(zip) != 0) {
        // A failed zip_close leaves the handle open, so it still has to be discarded.
        zip_discard(zip);
        fs::remove(temp, ec);
        return false;
    }
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

} // namespace

int RunLinker(const std::vector<std::string> &args, const std::string &workFolder, std::ostream &out)
{
    const auto started = std::chrono::steady_clock::now();
    bool debug = false;
    std::string mainClass;
    bool controlMode = false;
    try {
        // "-d" forces the debug archive. "-f" needs a following value, so a bare trailing "-f" is
        // an unknown argument. A repeated "-f" keeps the last class.
        for (size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "-d")
                debug = true;
            else if (args[i] == "-f" && i + 1 < args.size())
                controlMode = true, mainClass = args[++i];
            else
                throw EUsage("Unknown argument: " + args[i]);
        }
        if (!controlMode)
            throw EUsage("Usage: VylaClassLinker [-d] -f <MainClass>");
        if (!IsClassName(mainClass))
            throw EUsage("Bad main class name: " + mainClass);
    } catch (const EUsage &e) {
        out << "Error: " << e.what() << "\n";
        return 2;
    }
    const fs::path folder = workFolder.empty() ? fs::current_path() : fs::path(workFolder);
    const fs::path bin = folder / (mainClass + ".bin");
    std::error_code ec;
    // The old image is deleted first, so after any later failure the folder holds no .bin from an
    // earlier link.
    fs::remove(bin, ec);
    std::map<std::string, std::string> control;
    try {
        control = ReadControlFile(folder / (mainClass + ".control"));
        // Compared with the main class as typed, before its dots become slashes.
        if (control["AppDesc"] != mainClass)
            throw EUsage("AppDesc " + control["AppDesc"] + " is not the main class " + mainClass);
    } catch (const EUsage &e) {
        out << "Error: " << e.what() << "\n";
        return 2;
    }
    // Only the exact value "Y" turns on quiet mode. The same holds for MapFile and DebugFile.
    const bool quiet = control["QuietMode"] == "Y";
    LinkOptions options;
    // Relative class-path entries are resolved against the work folder. Empty entries, such as one
    // after a trailing ';', are skipped.
    for (const std::string &entry : Split(control["LinkClassPath"], ';'))
        if (!entry.empty())
            options.classPath.push_back(fs::path(entry).is_absolute() ? entry : (folder / entry).string());
    options.mainClass = mainClass;
    // Link takes the slash form: "com.x.Main" becomes "com/x/Main". The output files keep the
    // typed name.
    std::replace(options.mainClass.begin(), options.mainClass.end(), '.', '/');
    options.appId = control["AppID"];
    options.nativeListFile = control["NativeLookupFile"];
    options.ownBinFolder = (folder / "bin").string();
    options.quiet = quiet;
    if (!quiet)
        out << "Linking " << mainClass << "\n";
    LinkResult result;
    try {
        // Catches every std::exception, including ELinkError and EBadClassFile. All of them give
        // exit code 1.
        result = Link(options);
    } catch (const std::exception &e) {
        out << "Error: " << e.what() << "\n";
        return 1;
    }
    for (const std::string &m : result.messages)
        out << m << "\n";
    for (const std::string &w : result.warnings)
        out << "Warning: " << w << "\n";
    // A map or debug file that cannot be written is only a warning. The image is written last, and
    // it is the only write whose failure ends the run with an error.
    if (control["MapFile"] == "Y" && !WriteAtomically(folder / (mainClass + ".map"), result.map))
        out << "Warning: Unable to create map file\n";
    if (debug || control["DebugFile"] == "Y") {
        if (!WriteDebugArchive(folder / (mainClass + ".debug"), result.debug))
            out << "Warning: Unable to create debug file\n";
    }
    if (!WriteAtomically(bin, std::string(result.image.begin(), result.image.end()))) {
        out << "Error: Unable to write " << bin.filename().string() << "\n";
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char line[64];
    // Two decimals: 1.237 seconds prints as "1.24".
    std::snprintf(line, sizeof line, "Link complete in %.2f seconds.", seconds);
    out << line << "\n";
    return 0;
}

} // namespace vylalink
