/*
 * Installs the controllers' udev rules as root: RunUdevHelper accepts only "install" under
 * effective uid 0, sets umask 022, and WriteUdevRules puts the embedded text in place by temporary
 * file, fsync and rename. Then udevadm reloads the rules and triggers add events for hidraw and
 * usb devices. A failure before the rules land gives 1; a udevadm failure afterwards gives 3.
 */
#include "usb_setup/UdevHelper.h"

#include "usb_setup/EmbeddedUdevRules.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char *const kRulesFolder = "etc/udev/rules.d";
const char *const kRulesName = "70-vyla-controllers.rules";

// Reads errno when called, so the message must be built before another system call can change it.
std::string SystemError(const std::string &what) { return what + ": " + std::strerror(errno); }

// Loops over partial writes and retries on EINTR; a zero-byte write counts as failure so the loop
// cannot spin.
bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

// Runs the program by its absolute path with an empty environment; true
// when it exits with 0.
bool Run(const std::vector<const char *> &arguments)
{
    // A failed execve leaves the child with exit code 127, which counts as failure; waitpid is
    // retried on EINTR.
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        char *const environment[] = {nullptr};
        ::execve(arguments[0], const_cast<char *const *>(arguments.data()), environment);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The first executable udevadm among fixed absolute paths, because execve with an empty
// environment does no PATH search.
const char *Udevadm()
{
    for (const char *path : {"/usr/bin/udevadm", "/bin/udevadm", "/sbin/udevadm", "/usr/sbin/udevadm"})
        if (::access(path, X_OK) == 0)
            return path;
    return nullptr;
}

} // namespace

std::string_view EmbeddedUdevRules()
{
    return std::string_view(reinterpret_cast<const char *>(kEmbeddedUdevRules), sizeof kEmbeddedUdevRules);
}

bool WriteUdevRules(const std::string &root, std::string &error)
{
    // Root "/tmp/x" becomes "/tmp/x/", then /tmp/x/etc, /tmp/x/etc/udev and
    // /tmp/x/etc/udev/rules.d are made in turn; EEXIST counts as success.
    std::string folder = root;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    // The folders below the root are made when missing (a fresh container).
    std::string made = folder;
    for (const char *part : {"etc", "udev", "rules.d"}) {
        made += part;
        if (::mkdir(made.c_str(), 0755) != 0 && errno != EEXIST) {
            error = SystemError(made);
            return false;
        }
        made += '/';
    }
    folder += kRulesFolder;
    const std::string target = folder + "/" + kRulesName;
    std::string temporary = folder + "/.70-vyla-controllers.rules.XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = SystemError(folder);
        return false;
    }
    const bool written = WriteAll(fd, EmbeddedUdevRules()) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    // close may change errno, so the write step's errno is saved and restored for the message.
    const int savedErrno = errno;
    ::close(fd);
    if (!written) {
        errno = savedErrno;
        error = SystemError(temporary);
        ::unlink(temporary.c_str());
        return false;
    }
    // Renaming within one folder replaces the target in a single step, so udev never reads half a
    // file; the folder's fsync then makes the rename durable.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        error = SystemError(target);
        ::unlink(temporary.c_str());
        return false;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

int RunUdevHelper(int argc, const char *const argv[], std::string &message)
{
    if (argc != 2 || std::strcmp(argv[1], "install") != 0) {
        message = "usage: vyla-udev-helper install";
        return 1;
    }
    if (::geteuid() != 0) {
        message = "vyla-udev-helper: must run as root";
        return 1;
    }
    ::umask(022);
    std::string error;
    if (!WriteUdevRules("/", error)) {
        message = "vyla-udev-helper: " + error;
        return 1;
    }
    const char *udevadm = Udevadm();
    if (!udevadm || !Run({udevadm, "control", "--reload", nullptr}) ||
        !Run({udevadm, "trigger", "--action=add", "--subsystem-match=hidraw", "--subsystem-match=usb", nullptr})) {
        message = "vyla-udev-helper: the rules are installed, but udevadm failed";
        return 3;
    }
    message = "vyla-udev-helper: the rules are installed";
    return 0;
}
