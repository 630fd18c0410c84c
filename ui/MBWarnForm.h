#pragma once
// The central message box: a heading, a body, hidden details and links in
// mini-HTML, the classic buttons and icons, and a check box that silences a
// message for good.
#include "foundation/UserInteraction.h"

#include <QDialog>
#include <QPixmap>

class QCheckBox;
class QLabel;
class QPushButton;
class THtmlLabel;

class TMBWarnForm : public QDialog {
public:
    TMBWarnForm(QWidget *owner, const QString &caption, const QString &text, unsigned flags, const QString &key,
                const QString &checkCaption);
    ~TMBWarnForm() override;

    // Replaces a button's caption (index 1 to 3).
    void SetButtonCaption(int index, const QString &caption);
    // Runs modally under the arrow cursor; returns the box result.
    int Execute();

    // What the box shows, for its callers and tests.
    QPushButton *Button(int index) const;
    THtmlLabel *TextLabel() const { return label_; }
    QLabel *IconImage() const { return iconImage_; }
    QWidget *ButtonPanel() const { return buttonPanel_; }
    QString Html() const { return html_; }
    QString ClickedLink() const { return clickedLink_; }
    QString Key() const { return key_; }

    // Test window: the tests look inside through these; the program does not call them.
    bool DetailsShown() const { return detailsShown_; }
    QCheckBox *CheckBox() const { return checkBox_; }
    THtmlLabel *DetailsLabel() const { return detailsLabel_; }
    unsigned Flags() const { return flags_; }
    // The icon kind shown: 0 none, 0x10 to 0x40 a system icon, 0x80 our own.
    unsigned IconKind() const { return iconKind_; }

    // Flips the details part and slides the box to its new height.
    void ToggleDetails();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    void reject() override;

private:
    void BuildHtmlText(bool animated);
    void PlaceButtonPanel();
    void SetDetailsPicture(int state);
    void FollowUp();
    int Scaled(int value) const;

    QString text_;
    unsigned flags_;
    bool noClose_ = false;
    // What Escape and the close button answer.
    int escapeResult_ = IDCANCEL;
    QString key_;
    QString checkCaption_;
    int buttonRowWidth_ = 0;
    int maxTextWidth_ = 450;
    bool detailsShown_ = false;
    QString clickedLink_;
    QString html_;
    unsigned iconKind_ = 0;
    bool laidOut_ = false;
    int results_[3] = {0, 0, 0};

    QLabel *iconImage_;
    THtmlLabel *label_;
    QWidget *buttonPanel_;
    QLabel *detailsImage_;
    THtmlLabel *detailsLabel_;
    QPushButton *buttons_[3];
    QCheckBox *checkBox_;
    QPixmap detailsPictures_[6];
};

// The program's own "oops" picture, 32 by 32.
QPixmap OopsPicture();
