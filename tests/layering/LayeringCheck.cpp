// The layering check: every include of a project header is of a target that
// the including target links, directly or through the targets it links; no
// target links one of a higher layer; and no two targets link each other. A
// lower layer that reaches up into a higher one's headers fails it, even
// where the program links because the top links both.
//
//   vyla_layering_check <targets.txt> <source root> <generated root>
//                       [--build <folder>] [--skip <folder>]... [--tests <folder>]...
//
// targets.txt is written by CMake at configure time (cmake/Layering.cmake):
// the layers from the bottom up, then the targets with their folders,
// sources and direct links. A target belongs to the layer of the nearest
// layer folder above it; tests, benchmarks and tools outside every layer
// may link anything.
// relative paths in it and in the options are taken from the source root.
// The build folder and the skipped folders are not walked.
//
// A compiled file belongs to the targets that compile it. A header belongs
// to the target that compiles the source of the same name beside it, else
// to every target whose source folder is the nearest one above it. Includes
// are resolved as the compiler does: a quoted name beside the including
// file first, then either form against the source root, then against the
// generated root (a generated header belongs where its path would put it in
// the source tree). The source root is on every target's include path, so
// <mainwindow/MainForm.h> reaches the same header as the quoted form and is
// checked alike. Includes that resolve to nothing of the project (Qt, the
// system, moc output) are not the check's business.
//
// The folders named with --tests hold tests and benchmarks. Their sources
// may include anything they link and every helper header of those folders:
// the helpers are header-only fixtures, compiled into whichever test takes
// them, so their own includes count for that test, not for a folder.
// Nothing outside these folders may include a header inside them.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Target {
    fs::path dir;
    std::vector<fs::path> sources;
    std::vector<std::string> links;
};

using TargetSet = std::set<std::string>;

// Absolute, normal, and without a trailing separator, so that paths compare
// element by element.
fs::path Clean(const fs::path &path, const fs::path &base)
{
    fs::path clean = (path.is_absolute() ? path : base / path).lexically_normal();
    if (!clean.has_filename() && clean.has_parent_path() && clean != clean.root_path())
        clean = clean.parent_path();
    return clean;
}

bool IsUnder(const fs::path &path, const fs::path &folder)
{
    const auto [end, unused] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    (void)unused;
    return end == folder.end();
}

bool IsHeader(const fs::path &path)
{
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".hh" || ext == ".inl";
}

bool IsCompiled(const fs::path &path)
{
    const std::string ext = path.extension().string();
    return ext == ".cpp" || ext == ".cc" || ext == ".cxx" || ext == ".c";
}

// "$<LINK_ONLY:vyla_x>" and the like name vyla_x; "::@(...)" entries are
// CMake's markers of the folder a link was added from.
std::string LinkName(std::string name)
{
    while (name.rfind("$<", 0) == 0) {
        const size_t colon = name.rfind(':');
        if (colon == std::string::npos)
            return {};
        name = name.substr(colon + 1);
        while (!name.empty() && name.back() == '>')
            name.pop_back();
    }
    if (name.rfind("::@", 0) == 0)
        return {};
    return name;
}

bool ReadTargets(const fs::path &file, const fs::path &root, std::vector<fs::path> &layers,
                 std::map<std::string, Target> &targets)
{
    std::ifstream in(file);
    if (!in)
        return false;
    std::string line;
    Target *current = nullptr;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        const std::string key = line.substr(0, space), value = line.substr(space + 1);
        if (key == "layer")
            layers.push_back(Clean(value, root));
        else if (key == "target")
            current = &targets[value];
        else if (!current)
            continue;
        else if (key == "dir")
            current->dir = Clean(value, root);
        else if (key == "source")
            current->sources.push_back(Clean(value, root));
        else if (key == "link")
            if (std::string name = LinkName(value); !name.empty())
                current->links.push_back(name);
    }
    return true;
}

std::string Join(const auto &names)
{
    std::string text;
    for (const std::string &name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

class Checker {
public:
    Checker(std::map<std::string, Target> targets, std::vector<fs::path> layers, fs::path root, fs::path generated,
            std::vector<fs::path> tests)
        : targets_(std::move(targets)), layers_(std::move(layers)), root_(std::move(root)),
          generated_(std::move(generated)), tests_(std::move(tests))
    {
        for (const auto &[name, target] : targets_) {
            folderTargets_[target.dir].insert(name);
            for (const fs::path &source : target.sources) {
                sourceOwners_[source].insert(name);
                fs::path stem = source;
                stem.replace_extension();
                stemOwners_[stem].insert(name);
            }
        }
    }

    int Run(const std::vector<fs::path> &skipped, const fs::path &build)
    {
        int faults = CheckCycles() + CheckLayers(), files = 0;
        std::error_code error;
        fs::recursive_directory_iterator it(root_, fs::directory_options::skip_permission_denied, error), end;
        for (; !error && it != end; it.increment(error)) {
            const fs::path path = it->path().lexically_normal();
            if (it->is_directory(error)) {
                const std::string name = path.filename().string();
                const bool skip = (!name.empty() && name[0] == '.') || (!build.empty() && IsUnder(path, build)) ||
                                  fs::exists(path / "CMakeCache.txt", error) ||
                                  std::find(skipped.begin(), skipped.end(), path) != skipped.end();
                if (skip)
                    it.disable_recursion_pending();
                continue;
            }
            // Only what is compiled, and the headers; a test helper header
            // counts where it is included.
            if (IsCompiled(path) ? !sourceOwners_.count(path) : !IsHeader(path) || IsTestSide(path))
                continue;
            const TargetSet owners = Owners(path);
            if (owners.empty())
                continue;
            ++files;
            faults += CheckFile(path, owners);
        }
        if (error) {
            std::fprintf(stderr, "cannot walk %s: %s\n", root_.c_str(), error.message().c_str());
            return 2;
        }
        std::printf("%d files of %zu targets checked, %d faults\n", files, targets_.size(), faults);
        return faults == 0 ? 0 : 1;
    }

private:
    bool IsTestSide(const fs::path &path) const
    {
        return std::any_of(tests_.begin(), tests_.end(), [&](const fs::path &t) { return IsUnder(path, t); });
    }

    // The targets a file of the source tree belongs to; empty when none.
    TargetSet Owners(const fs::path &file) const
    {
        if (auto it = sourceOwners_.find(file); it != sourceOwners_.end())
            return it->second;
        if (IsHeader(file)) {
            fs::path stem = file;
            stem.replace_extension();
            if (auto it = stemOwners_.find(stem); it != stemOwners_.end())
                return it->second;
        }
        for (fs::path folder = file.parent_path(); IsUnder(folder, root_); folder = folder.parent_path()) {
            if (auto it = folderTargets_.find(folder); it != folderTargets_.end())
                return it->second;
            if (folder == root_)
                break;
        }
        return {};
    }

    // The target and every target it links, directly or not.
    const TargetSet &Reach(const std::string &name)
    {
        if (auto it = reach_.find(name); it != reach_.end())
            return it->second;
        TargetSet seen;
        std::vector<std::string> open{name};
        while (!open.empty()) {
            const std::string next = open.back();
            open.pop_back();
            if (!seen.insert(next).second)
                continue;
            if (auto it = targets_.find(next); it != targets_.end())
                for (const std::string &link : it->second.links)
                    if (targets_.count(link))
                        open.push_back(link);
        }
        return reach_[name] = std::move(seen);
    }

    // Two targets that link each other (static libraries may) could include
    // each other's headers unseen: the graph must have no cycle.
    int CheckCycles()
    {
        int faults = 0;
        for (const auto &[name, target] : targets_)
            for (const std::string &link : target.links)
                if (link != name && targets_.count(link) && Reach(link).count(name) && name < link) {
                    ++faults;
                    std::printf("%s and %s link each other\n", name.c_str(), link.c_str());
                }
        return faults;
    }

    // The index of the target's layer in layers_; -1 outside every layer.
    int LayerOf(const Target &target) const
    {
        int best = -1;
        for (int i = 0; i < int(layers_.size()); ++i)
            if (IsUnder(target.dir, layers_[i]) &&
                (best < 0 || std::distance(layers_[i].begin(), layers_[i].end()) >
                                 std::distance(layers_[best].begin(), layers_[best].end())))
                best = i;
        return best;
    }

    int CheckLayers() const
    {
        int faults = 0;
        for (const auto &[name, target] : targets_) {
            const int layer = LayerOf(target);
            if (layer < 0)
                continue;
            for (const std::string &link : target.links) {
                const auto it = targets_.find(link);
                if (it == targets_.end())
                    continue;
                const int linked = LayerOf(it->second);
                if (linked > layer) {
                    ++faults;
                    std::printf("%s (%s) links %s (%s), a higher layer\n", name.c_str(),
                                layers_[layer].lexically_relative(root_).c_str(), link.c_str(),
                                layers_[linked].lexically_relative(root_).c_str());
                }
            }
        }
        return faults;
    }

    // The project file an include names, as a path in the source tree
    // (generated headers are mapped there); empty when it is none of ours.
    fs::path Resolve(const fs::path &includer, const std::string &name, bool quoted) const
    {
        std::error_code error;
        const fs::path beside = (includer.parent_path() / name).lexically_normal();
        if (quoted && IsUnder(beside, root_) && fs::is_regular_file(beside, error))
            return beside;
        const fs::path inRoot = (root_ / name).lexically_normal();
        if (IsUnder(inRoot, root_) && fs::is_regular_file(inRoot, error))
            return inRoot;
        const fs::path inGenerated = (generated_ / name).lexically_normal();
        if (IsUnder(inGenerated, generated_) && fs::is_regular_file(inGenerated, error))
            return inRoot;
        return {};
    }

    // Prints each include of the file that its targets do not link.
    int CheckFile(const fs::path &file, const TargetSet &owners)
    {
        // A compiled file must hold for every target that compiles it; a
        // header for one of the targets it belongs to.
        const bool everyOwner = IsCompiled(file);
        const bool testSide = IsTestSide(file);
        const std::string where = file.lexically_relative(root_).string();
        static const std::regex include(R"re(^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>))re");
        std::ifstream in(file);
        std::string line;
        int number = 0, faults = 0;
        while (std::getline(in, line)) {
            ++number;
            std::smatch match;
            if (!std::regex_search(line, match, include))
                continue;
            const bool quoted = match[1].matched;
            const std::string name = quoted ? match[1].str() : match[2].str();
            const std::string shown = quoted ? '"' + name + '"' : '<' + name + '>';
            const fs::path header = Resolve(file, name, quoted);
            if (header.empty())
                continue;
            if (IsTestSide(header)) {
                if (!testSide) {
                    ++faults;
                    std::printf("%s:%d: includes %s, a header of the tests\n", where.c_str(), number, shown.c_str());
                }
                continue;
            }
            const TargetSet headerOwners = Owners(header);
            if (headerOwners.empty())
                continue;
            std::vector<std::string> lacking;
            for (const std::string &owner : owners) {
                const TargetSet &reach = Reach(owner);
                if (std::none_of(headerOwners.begin(), headerOwners.end(),
                                 [&](const std::string &t) { return reach.count(t) != 0; }))
                    lacking.push_back(owner);
            }
            if (lacking.empty() || (!everyOwner && lacking.size() < owners.size()))
                continue;
            ++faults;
            std::printf("%s:%d: includes %s of %s, which %s does not link\n", where.c_str(), number,
                        shown.c_str(), Join(headerOwners).c_str(), Join(lacking).c_str());
        }
        return faults;
    }

    std::map<std::string, Target> targets_;
    std::vector<fs::path> layers_;
    fs::path root_, generated_;
    std::vector<fs::path> tests_;
    std::map<fs::path, TargetSet> folderTargets_, sourceOwners_, stemOwners_;
    std::map<std::string, TargetSet> reach_;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr,
                     "usage: %s <targets.txt> <source root> <generated root> [--build <folder>] "
                     "[--skip <folder>]... [--tests <folder>]...\n",
                     argv[0]);
        return 2;
    }
    const fs::path here = fs::current_path();
    const fs::path root = Clean(argv[2], here);
    const fs::path generated = Clean(argv[3], here);
    std::map<std::string, Target> targets;
    std::vector<fs::path> layers;
    if (!ReadTargets(argv[1], root, layers, targets) || targets.empty()) {
        std::fprintf(stderr, "cannot read the target list %s\n", argv[1]);
        return 2;
    }
    std::vector<fs::path> skipped, tests;
    fs::path build;
    for (int i = 4; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const fs::path folder = Clean(argv[i + 1], root);
        if (option == "--skip")
            skipped.push_back(folder);
        else if (option == "--tests")
            tests.push_back(folder);
        else if (option == "--build")
            build = folder;
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    Checker checker(std::move(targets), std::move(layers), root, generated, std::move(tests));
    return checker.Run(skipped, build);
}
