#pragma once
// The error of the Java IDE's device commands and of the debugger: a code
// that picks the user text's heading, the raiser's text, the place it arose
// and whether it is meant for the user. The message (what()) is the origin,
// " - " and the user text, or the user text alone without an origin.
#include "foundation/Error.h"

#include <QString>
#include <cstdint>

enum : int32_t {
    je_no_response = 0,
    je_download = 6,
    je_vm_interface = 7,
    je_command = 9,
    je_text_only = 10,
};

// The user text: the code's fixed heading, then the raiser's text (straight
// after a heading that ends in its form feed, else on a new line); code 10
// is the raiser's text alone.
QString EJavaErrorText(int32_t code, const QString &text);

class EJavaError : public EVylaError {
public:
    EJavaError(int32_t code, const QString &text, const QString &origin = QString(), bool shown = true);

    int32_t Code() const { return code_; }
    const QString &UserText() const { return text_; }
    bool Shown() const { return shown_; }

private:
    bool shown_;
    int32_t code_;
    QString text_;
};
