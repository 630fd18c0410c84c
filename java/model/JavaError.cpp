/*
 * Turns a Java error code and its text into the message the user sees: a title and a body
 * separated by a form feed, followed by the text. The origin is put in front only in the message
 * passed to the base error.
 */
#include "java/model/JavaError.h"

namespace {

QString Prefix(int32_t code)
{
    const QString stopped = QStringLiteral("Debugging has been stopped \f");
    switch (code) {
    case 0: return QStringLiteral("Communication error \fGot no response from the Vyla panel.");
    case 1: return stopped + QStringLiteral("Couldn't write to USB device.");
    case 2: return stopped + QStringLiteral("Timed out waiting for response from Java VM.");
    case 3: return stopped + QStringLiteral("Couldn't read from USB device.");
    case 4: return stopped + QStringLiteral("USB communication problem with Java VM.");
    case 5: return QStringLiteral("Debugging could not be started\f") + stopped;
    case 6: return QStringLiteral("Java Download error\f");
    case 7: return QStringLiteral("Java VM Interface Error\f");
    case 8: return stopped + QStringLiteral("Unexpected single step command.");
    case 9: return QStringLiteral("Java Command Error\fFirmware doesn't acknowlede Java command.");
    case 11: return QStringLiteral("Debug Error\f") + stopped;
    // Unlisted codes, 10 among them, fall here.
    default: return stopped + QStringLiteral("An error occured.");
    }
}

QString Message(const QString &origin, const QString &text)
{
    return origin.isEmpty() ? text : origin + QStringLiteral(" - ") + text;
}

} // namespace

QString EJavaErrorText(int32_t code, const QString &text)
{
    if (code == je_text_only)
        return text;
    const QString prefix = Prefix(code);
    const qsizetype feed = prefix.indexOf(u'\f');
    // When the form feed ends the prefix, the text becomes the body. Otherwise the prefix already
    // has a body and the text goes on a new line. Code 6 gives "Java Download error\f" plus the
    // text; code 5's first form feed is not its last, so a newline is added.
    if (feed == prefix.size() - 1)
        return prefix + text;
    return prefix + u'\n' + text;
}

// The base message carries "origin - " in front; text_ keeps the same text without the origin.
EJavaError::EJavaError(int32_t code, const QString &text, const QString &origin, bool shown)
    : EVylaError(Message(origin, EJavaErrorText(code, text))), shown_(shown), code_(code),
      text_(EJavaErrorText(code, text))
{
}
