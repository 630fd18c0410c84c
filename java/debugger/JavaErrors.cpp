/*
 * Decides whether an EJavaError is shown here or thrown on to the caller, and turns a VM exit code
 * into its text through two tables and the image's kind texts.
 */
#include "java/debugger/JavaErrors.h"

#include "foundation/UserInteraction.h"
#include "protocol/java_image/JavaImage.h"

void ReportJavaError(const EJavaError &error)
{
    const QString &text = error.UserText();
    // An error not marked as shown, or whose text holds two or more form feeds, is thrown again
    // unchanged.
    if (error.Shown() && text.count(u'\f') < 2) {
        ShowMsgBox(text, MB_ICONHAND);
        return;
    }
    throw error;
}

QString GetVMExitReason(uint16_t code)
{
    // The workbench words the VM's own errors its own way; the exception
    // kinds read as the VM reports them.
    static const char *const endTexts[] = {"Invalid run-time excep. count",
                                           "Program has ended",
                                           "Invalid bytecode",
                                           "Thread setup failed",
                                           "Max number of Threads reached",
                                           "Unhandled exception",
                                           "Unsupported data type",
                                           "Garbage Collection failed",
                                           "Args create failed"};
    static const char *const resourceTexts[] = {"Heap overflow.\nCheck memory status",
                                                "Max number of references reached.\nCheck memory status",
                                                "No frames",
                                                "Max number of string literals reached.\nCheck memory status",
                                                "Mem alloc"};
    namespace Error = jimage::Error;
    // Each table is indexed by the low byte's distance from the first code of its range, so the
    // texts must keep the order of the codes.
    const uint8_t low = uint8_t(code);
    if (low >= Error::ExceptionCount && low <= Error::ArgsFailed)
        return QString::fromLatin1(endTexts[low - Error::ExceptionCount]);
    if (low >= Error::NoHeap && low <= Error::MemAlloc)
        return QString::fromLatin1(resourceTexts[low - Error::NoHeap]);
    // The high byte names the exception kind; it is read only when the low byte is at most
    // FirstVm, and any code outside all three ranges gives "Unknown reason.".
    const unsigned kind = code >> 8;
    if (low <= Error::FirstVm && kind >= Error::Internal && kind <= Error::NativeMissing)
        return QString::fromLatin1(jimage::KindTexts[kind]);
    return QStringLiteral("Unknown reason.");
}
