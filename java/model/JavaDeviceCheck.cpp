#include "java/model/JavaProject.h"

#include "device/link/Commands.h"
#include "java/model/JavaBinary.h"
#include "java/model/JavaDeviceSession.h"
#include "java/model/JavaError.h"

#include <algorithm>
#include <exception>

bool TJavaProject::IsBytecodeOnDisplayUpToDate()
{
    std::array<uint8_t, 16> digest{};
    if (!GetBytecodeDigest(digest))
        throw EJavaError(je_download, QString(),
                         QStringLiteral("TJavaProject::IsBytecodeOnDisplayUpToDate() - JavaBytecode is empty"));
    if (!device_)
        return false;
    // A panel that cannot be asked does not hold the current binary.
    try {
        TListenOff pause(*device_);
        TCommands &commands = device_->Commands();
        // Address 0 is the binary the panel runs now. The first answer after
        // a panel's start can be a no: it gets a second chance.
        // A request that fails counts as a no and is asked again as well.
        const auto valid = [&commands] {
            try {
                cmd_result_t result = go_success;
                return commands.CheckJavaBinary(0, result);
            } catch (const std::exception &) {
                return false;
            }
        };
        if (!valid() && !valid())
            return false;
        java_binary_header_t header{};
        const cmd_result_t info = commands.GetJavaBinaryInfo(0, header.data());
        if (info != go_ack && info != go_bl_ack)
            return false;
        return std::equal(digest.begin(), digest.end(), header.begin() + javabin::DigestOffset);
    } catch (const std::exception &) {
        return false;
    }
}
