#include "java/debugger/JavaErrors.h"

#include "foundation/UserInteraction.h"

void ReportJavaError(const EJavaError &error)
{
    const QString &text = error.UserText();
    if (error.Shown() && text.count(u'\f') < 2) {
        ShowMsgBox(text, MB_ICONHAND);
        return;
    }
    throw error;
}

QString GetVMExitReason(uint16_t code)
{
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
    static const char *const exceptionTexts[] = {"Internal",
                                                 "Memory",
                                                 "No such method",
                                                 "Abstract method",
                                                 "Null pointer",
                                                 "Index out of bounds",
                                                 "Array store",
                                                 "Arithmetic",
                                                 "Class cast",
                                                 "Negative array size",
                                                 "Illegal monitor state",
                                                 "Native function not supported in simulator mode"};
    const uint8_t low = uint8_t(code);
    if (low >= 0x31 && low <= 0x39)
        return QString::fromLatin1(endTexts[low - 0x31]);
    if (low >= 0x51 && low <= 0x55)
        return QString::fromLatin1(resourceTexts[low - 0x51]);
    const unsigned kind = code >> 8;
    if (low <= 0x30 && kind >= 1 && kind <= 12)
        return QString::fromLatin1(exceptionTexts[kind - 1]);
    return QStringLiteral("Unknown reason.");
}
