#pragma once
// The question at the next start after a crash: send the report or not.
#include <QDialog>

class QLabel;
class QPushButton;
class QToolButton;

class TCrashDialog : public QDialog {
public:
    enum TAnswer { Send, DontSend };

    // product: the title and the name in the instruction; company: who is
    // told about the problem.
    TCrashDialog(const QString &reportPath, const QString &product, const QString &company,
                 QWidget *parent = nullptr);

    // The answer after exec(); Escape and the close button give DontSend.
    TAnswer Answer() const { return answer_; }

    // Opens the report with the desktop's opener; the dialog stays.
    void ShowReport();
    void SetDetailsShown(bool on);

    QLabel *Content() const { return content_; }

    // Test window: the tests look inside through these; the program does not call them.
    QLabel *Instruction() const { return instruction_; }
    QLabel *Details() const { return details_; }
    QToolButton *DetailsButton() const { return detailsButton_; }
    QPushButton *SendButton() const { return sendButton_; }
    QPushButton *DontSendButton() const { return dontSendButton_; }
    QPushButton *ShowReportButton() const { return showReportButton_; }

    // The details text for a report file name.
    static QString DetailsText(const QString &fileName);

private:
    QString reportPath_;
    TAnswer answer_ = DontSend;
    QLabel *instruction_ = nullptr;
    QLabel *content_ = nullptr;
    QLabel *details_ = nullptr;
    QToolButton *detailsButton_ = nullptr;
    QPushButton *sendButton_ = nullptr;
    QPushButton *dontSendButton_ = nullptr;
    QPushButton *showReportButton_ = nullptr;
};
