#pragma once
// The seam through which code without widgets reaches the user. The UI kit
// installs the real implementation (callable from any thread: it hands the
// call to the GUI thread); headless tests install an answering stand-in.
#include <QString>
#include <Qt>

// Message box flags, the same values as the classic message box.
enum : unsigned {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_ABORTRETRYIGNORE = 0x02,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_RETRYCANCEL = 0x05,
    MB_ICONHAND = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONASTERISK = 0x40,
    MB_ICONOOPS = 0x80,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    // Not a classic flag: a Yes/No question that Escape and the close
    // button answer with No, for a question that asks nothing of weight.
    MB_ESCAPEISNO = 0x4000,
};

// Message box results.
enum : int {
    ID_NOTSHOWN = 0,
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
    IDREMEMBER_NO = 13,
    IDREMEMBER_YES = 14,
    IDLINK = 32,
};

class IUserInteraction {
public:
    virtual ~IUserInteraction() = default;

    // The central message box: text with "\f" heading and "\v" details,
    // flags as above, the "Messages" settings key that silences it (may be
    // empty), the check-box caption and three button captions (empty for
    // the defaults). Returns the pressed button's result.
    virtual int MsgBox(const QString &text, unsigned flags, const QString &key,
                       const QString &checkCaption, const QString &button1,
                       const QString &button2, const QString &button3) = 0;

    // The device password dialog; true when the user confirmed a password.
    virtual bool AskPassword(const QString &serial, QString &password) = 0;

    // The busy pop-up.
    virtual void ShowBusy(const QString &text) = 0;
    virtual void ShowBusyDelayed(const QString &text, int delayMs) = 0;
    virtual void HideBusy() = 0;

    // Keeps the user interface alive during a long loop on the GUI thread
    // (processes pending events except user input); does nothing elsewhere.
    virtual void KeepAlive() {}

    // The program-wide hourglass cursor, on or off (off: the default cursor).
    virtual void SetWaitCursor(bool on) { (void)on; }

    // Follows an action link as if the user had clicked it in a message box
    // ("GoSettings:0", "GoRibbon:DeviceAP"); false when no one handles it.
    virtual bool FollowLink(const QString &link) { (void)link; return false; }

    // The Shift, Ctrl and Alt keys held down right now (none without a
    // keyboard to ask).
    virtual Qt::KeyboardModifiers KeyboardModifiers() { return Qt::NoModifier; }
};

// The installed implementation, or null when none is installed.
IUserInteraction *GetUserInteraction();
// Installs an implementation (null uninstalls); returns the previous one.
IUserInteraction *SetUserInteraction(IUserInteraction *ui);

// Shows a message box through the installed implementation. Without one,
// the text goes to the debug output and the result is 0 (not shown).
int ShowMsgBox(const QString &text, unsigned flags = MB_OK, const QString &key = QString(),
               const QString &checkCaption = QString(), const QString &button1 = QString(),
               const QString &button2 = QString(), const QString &button3 = QString());

// Runs the installed keep-alive hook, if any.
void KeepUserInterfaceAlive();

// Follows a message-box action link through the installed implementation.
bool FollowMsgBoxLink(const QString &link);

// Sets the program-wide hourglass cursor through the installed implementation.
void SetWaitCursor(bool on);

// The modifier keys held down now, through the installed implementation.
Qt::KeyboardModifiers KeyboardModifiers();

// The hourglass for the life of a long operation: every way out of it,
// early returns and exceptions included, gives the default cursor back.
class TWaitCursor {
public:
    TWaitCursor() { SetWaitCursor(true); }
    ~TWaitCursor() { SetWaitCursor(false); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};
