#pragma once
// The class linker: links the class files of a Java App and the class
// library into the image the controller's VM runs (its format is
// protocol/java_image/JavaImage.h), with a map and the debugger's archive. Headless and without Qt, so that tests and
// benchmarks call it in-process; the program VylaClassLinker wraps it.
#include <cstdint>
#include <iosfwd>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vylalink {

// A refusal or a missing piece: the text follows "Error: ".
class ELinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LinkOptions {
    std::vector<std::string> classPath; // folders and .jar files, in search order
    std::string mainClass;
    std::string appId;
    std::string nativeListFile; // empty: the first class-path folder holding NativeList.txt
    std::string ownBinFolder;   // classes found below it are the App's own (debugger steps into them)
    bool quiet = false;
};

struct DebugEntry {
    std::string className;
    std::string text;
};

struct LinkResult {
    std::vector<uint8_t> image;
    std::string map;
    std::vector<DebugEntry> debug;
    std::vector<std::string> warnings; // without "Warning: "
    std::vector<std::string> messages; // progress lines (not in quiet mode)
    int classCount = 0;
};

// The eleven classes the VM throws itself, in kind order.
const std::vector<std::string> &BuiltinExceptionClasses();

// Throws ELinkError (or EBadClassFile) on failure.
LinkResult Link(const LinkOptions &options);

// The whole program: arguments without the program name, the working
// folder, where the lines go. Returns the exit code (0, 1 link error,
// 2 usage or control-file error).
int RunLinker(const std::vector<std::string> &args, const std::string &workFolder, std::ostream &out);

} // namespace vylalink
