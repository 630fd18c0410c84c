#pragma once
// The program's application object: no exception crosses the event loop;
// each one is shown through the message box.
#include <QApplication>

class TMainApplication : public QApplication {
public:
    TMainApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Shows an exception that reached the top ("origin - reason").
    static void ShowException(const std::exception_ptr &error);
    static QString ExceptionText(const std::exception_ptr &error);
};
