#include "mainwindow/MainApplication.h"

#include "foundation/UserInteraction.h"

#include <exception>

TMainApplication::TMainApplication(int &argc, char **argv) : QApplication(argc, argv) {}

QString TMainApplication::ExceptionText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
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
