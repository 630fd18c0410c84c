/*
 * Builds the device password dialog with fixed geometry and shows the device's serial number in an
 * HTML hint. The password is checked only when OK is pressed, or when Enter reaches OK as the
 * default button. OkButtonClick ends the dialog with 1 once the text has at least 4 characters,
 * each in 33..126. Cancel, Escape and the close box all end it with 2. The destructor overwrites
 * the edit's text before the widget goes.
 */
#include "ui/PasswordForm.h"

#include "foundation/UserInteraction.h"
#include "ui/html/HtmlLabel.h"
#include "ui/html/HtmlLayout.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

TPasswordForm::TPasswordForm(QWidget *owner, const QByteArray &serialText) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Password Required"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    resize(380, 130);

    auto *image = new QLabel(this);
    image->setGeometry(12, 12, 32, 32);
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(32, 32));

    hint_ = new THtmlLabel(this);
    hint_->move(56, 10);
    hint_->setTextWidth(310);
    // The serial number comes from the device: it can carry no mark-up of its own.
    const QString serial = EscapeHtml(QString::fromLatin1(serialText.constData(),
                                                          qsizetype(qstrnlen(serialText.constData(), size_t(serialText.size())))));
    // The serial above is cut at its first zero byte (qstrnlen, bounded by the array's size) and
    // then escaped, so zero padding from the device never shows. It goes into %1 in bold.
    hint_->setHtml(QStringLiteral("The Vyla device with the serial number <b>%1</b> requires a password (minimum 4 "
                                  "characters) to be connected via Ethernet.")
                       .arg(serial));

    passwordAE_ = new QLineEdit(this);
    passwordAE_->setObjectName(QStringLiteral("PasswordAE"));
    passwordAE_->setEchoMode(QLineEdit::Password);
    // The device list keeps 19 characters and a zero; a longer text, typed
    // or pasted, is cut here where the user sees it.
    passwordAE_->setMaxLength(19);
    passwordAE_->setGeometry(56, 62, 310, 21);

    cancelButton_ = new QPushButton(QStringLiteral("&Cancel"), this);
    cancelButton_->setGeometry(214, 96, 75, 25);
    // Neither button auto-defaults, so focusing Cancel never makes it the Enter target; OK alone
    // stays the default.
    cancelButton_->setAutoDefault(false);
    okButton_ = new QPushButton(QStringLiteral("&OK"), this);
    okButton_->setGeometry(295, 96, 75, 25);
    okButton_->setAutoDefault(false);
    okButton_->setDefault(true); // Enter in the edit runs the checks
    connect(okButton_, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    // Cancel gives 2, the same code as reject, so callers see one result for every way of leaving
    // without a password.
    connect(cancelButton_, &QPushButton::clicked, this, [this] { done(2); });
    passwordAE_->setFocus();
}

// Wipes the edit before the dialog is destroyed, so the typed text does not stay in it.
TPasswordForm::~TPasswordForm() { ClearPassword(); }

void TPasswordForm::ClearPassword()
{
    // The copy is filled with zero characters and written back before clear, so the edit holds
    // zeros rather than the password when it is emptied.
    QString text = passwordAE_->text();
    text.fill(QChar(u'\0'));
    passwordAE_->setText(text);
    passwordAE_->clear();
}

// Escape and the window's close box reach reject; done(2) replaces QDialog's own rejected code 0.
void TPasswordForm::reject() { done(2); }

void TPasswordForm::OkButtonClick()
{
    const QString password = passwordAE_->text();
    // Size counts UTF-16 units: "abc" (3) fails here. The upper limit of 19 is kept by the edit
    // itself.
    if (password.size() < 4) {
        ShowMsgBox(QStringLiteral("Invalid password\fPassword must have a length of minimum 4 characters."),
                   MB_ICONHAND);
        passwordAE_->setFocus();
        return;
    }
    // Each character must lie in 33..126, printable ASCII without the space. "pass word" fails on
    // the space (32), and "pässword" fails on ä (228).
    for (const QChar c : password)
        if (c.unicode() < 33 || c.unicode() > 126) {
            ShowMsgBox(QStringLiteral("Invalid password\fFound invalid characters in password."), MB_ICONHAND);
            passwordAE_->setFocus();
            return;
        }
    // Only a text that passes both checks closes the dialog with 1; on a failure the dialog stays
    // open with the focus back in the edit.
    done(1);
}
