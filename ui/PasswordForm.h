#pragma once
// The device password dialog: returns 1 for a confirmed password of at
// least 4 printable ASCII characters (33 to 126), 2 for Escape or Cancel.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class THtmlLabel;

class TPasswordForm : public QDialog {
public:
    TPasswordForm(QWidget *owner, const QByteArray &serialText);
    ~TPasswordForm() override;

    QLineEdit *PasswordAE() const { return passwordAE_; }
    THtmlLabel *Hint() const { return hint_; }
    QPushButton *OkButton() const { return okButton_; }
    QPushButton *CancelButton() const { return cancelButton_; }

    // Wipes the typed password from the edit.
    void ClearPassword();

    void reject() override;

private:
    void OkButtonClick();

    QLineEdit *passwordAE_;
    THtmlLabel *hint_;
    QPushButton *okButton_;
    QPushButton *cancelButton_;
};
