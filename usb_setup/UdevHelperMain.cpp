// The one program that runs as root, through pkexec: it installs the
// controllers' udev rules. It takes no path or text from its caller and
// ignores the environment it was given.
#include "usb_setup/UdevHelper.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    ::clearenv();
    std::string message;
    const int rc = RunUdevHelper(argc, argv, message);
    std::fprintf(rc == 0 ? stdout : stderr, "%s\n", message.c_str());
    return rc;
}
