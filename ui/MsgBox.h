#pragma once
// The message box functions of the GUI thread. Message texts are mini-HTML:
// "\f" ends the heading, "\v" starts the hidden details, "\a" fixes the
// column width, "\n" breaks the line. Callers that insert outside text
// (file names, device strings, compiler output) pass it through EscapeHtml.
// Code on other threads, and code without widgets, calls ShowMsgBox from
// foundation/UserInteraction.h, which TThreadSave hands over to here; the
// functions below hand a call from another thread over to the GUI thread
// themselves as well.
#include "foundation/UserInteraction.h"
#include "ui/html/HtmlLayout.h"

#include <QString>
#include <vector>

class QWidget;
class TMBWarnForm;

// The window caption of every box: the product name unless set otherwise.
QString GetMsgBoxTitle();
void SetMsgBoxTitle(const QString &title);

int ShowMsgBoxTitled(const QString &text, const QString &caption, unsigned flags = MB_OK,
                     const QString &key = QString(), const QString &checkCaption = QString(),
                     const QString &button1 = QString(), const QString &button2 = QString(),
                     const QString &button3 = QString());
// A question whose check box makes the answer count for all further items:
// 14 for Yes and 13 for No when ticked.
int ShowMsgBoxRemember(const QString &text, unsigned flags, const QString &checkCaption,
                       const QString &button1 = QString(), const QString &button2 = QString(),
                       const QString &button3 = QString());
int ShowMsgBoxRememberTitled(const QString &text, const QString &caption, unsigned flags,
                             const QString &checkCaption, const QString &button1 = QString(),
                             const QString &button2 = QString(), const QString &button3 = QString());

// The error box for a lost USB link: one at a time, and none when the user
// switched it off.
int ShowUsbConnectionLostBox(const QString &text);
// Closes the open one with result 2 (the port came back).
void CloseUsbConnectionLostBox();
// Whether the connection-lost box is on screen.
bool IsUsbConnectionLostBoxShown();

bool IsMsgBoxOpen();
void BringMsgBoxesToFront();
void RegisterOpenMsgBox(TMBWarnForm *box);
// Removes the box from the open list, frees it and clears the variable.
void CloseMsgBox(TMBWarnForm *&box);

int ConfirmMoveItem(const QString &kind);
int ConfirmRemoveItem(const QString &kind);
int ConfirmRemoveSelectedItems(const QString &kind, int count);

// The application's main window, or null; boxes and dialogs use it as owner.
QWidget *MainForm();

// Test window: lets the tests look inside; the program does not call these.
// The open boxes, oldest first.
std::vector<TMBWarnForm *> OpenMsgBoxes();
