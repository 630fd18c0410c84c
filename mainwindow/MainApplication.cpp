/*
 * Wraps every event delivery in a catch-all: an exception from any handler becomes a message shown
 * in a box, and the event counts as unhandled.
 */
#include "mainwindow/MainApplication.h"

#include "foundation/UserInteraction.h"

#include <exception>
#include <new>
#include <stdexcept>

TMainApplication::TMainApplication(int &argc, char **argv) : QApplication(argc, argv) {}

QString TMainApplication::ExceptionText(const std::exception_ptr &error)
{
    // The program's own errors name origin and reason; a library's range
    // or length error would only say "invalid vector<T> subscript".
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc &) {
        return QStringLiteral("TMainApplication::notify() - Out of memory.");
    } catch (const std::logic_error &) {
        return QStringLiteral("TMainApplication::notify() - The data of this operation do not fit together; it was "
                              "not carried out.");
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("TMainApplication::notify() - unknown exception");
    }
}

void TMainApplication::ShowException(const std::exception_ptr &error)
{
    ShowMsgBox(ExceptionText(error), MB_OK | MB_ICONHAND);
}

bool TMainApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(std::current_exception());
        return false;
    }
}
