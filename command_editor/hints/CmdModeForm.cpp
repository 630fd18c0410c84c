/*
 * Builds the send-mode menu as three checkable actions, indexed by mode 0 to 2, and carries a mode
 * between the menu and a TEditFrame. PopupFor loads the frame's text mode into the menu, then
 * ApplyTo hands the menu's mode back when the menu hides. SetMode and GetMode keep mode_ within 0
 * to 2, falling back to 1.
 */
#include "command_editor/hints/CmdModeForm.h"

#include "command_editor/frame/EditFrame.h"

#include <QActionGroup>
#include <QPointer>

TCmdModeForm::TCmdModeForm(QWidget *parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("TCmdModeForm"));
    setToolTipsVisible(true);
    auto *group = new QActionGroup(this);
    // Checking one action unchecks the others, so GetMode finds at most one checked item.
    group->setExclusive(true);
    const struct {
        const char *caption;
        const char *hint;
    } rows[3] = {
        {"&Ignore Spaces and CR/LF", "All white space characters (blanks and carriage returns / line feed characters) "
                                     "are ignored and not sent to the Vyla panel."},
        {"&Smart White Space Mode", "Spaces and carriage returns / linefeeds are sent only when they are part of a "
                                    "command with a string parameter."},
        {"Send &All White Space", "All spaces and carriage return / line feed characters are sent as they are entered "
                                  "in the commands window. This setting is useful when the Vyla panel is in terminal "
                                  "mode."},
    };
    for (int i = 0; i < 3; ++i) {
        items_[i] = addAction(tr(rows[i].caption));
        items_[i]->setCheckable(true);
        items_[i]->setToolTip(QString::fromLatin1(rows[i].hint));
        items_[i]->setStatusTip(QString::fromLatin1(rows[i].hint));
        group->addAction(items_[i]);
    }
    // A new menu starts on smart white space (mode 1).
    SetMode(1);
}

void TCmdModeForm::SetMode(int mode)
{
    // Any other value becomes 1: SetMode(5) and SetMode(-1) both check the smart item.
    mode_ = mode == 0 || mode == 2 ? mode : 1;
    items_[mode_]->setChecked(true);
}

int TCmdModeForm::GetMode()
{
    // With no item checked, the mode falls back to 1.
    mode_ = items_[0]->isChecked() ? 0 : items_[1]->isChecked() ? 1 : items_[2]->isChecked() ? 2 : 1;
    return mode_;
}

void TCmdModeForm::ApplyTo(TEditFrame *frame)
{
    if (frame)
        frame->SetWhiteSpaceMode(GetMode());
}

void TCmdModeForm::PopupFor(TEditFrame *frame, const QPoint &globalPos)
{
    if (!frame)
        return;
    SetMode(frame->TextMode());
    // The QPointer turns null if the frame is deleted while the menu is open, so ApplyTo then does
    // nothing.
    QPointer<TEditFrame> target(frame);
    // This drops a handler left by an earlier popup that never closed, so only the latest frame
    // receives the mode.
    disconnect(this, &QMenu::aboutToHide, nullptr, nullptr);
    connect(this, &QMenu::aboutToHide, this, [this, target] { ApplyTo(target); }, Qt::SingleShotConnection);
    popup(globalPos);
}
