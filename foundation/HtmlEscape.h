#pragma once
// Makes outside text (file names, device strings, compiler output) safe to
// put into mark-up: it can then add no tag, link or entity of its own.
// Headless code that builds message-box texts uses it as the widgets do.
#include <QString>

QString EscapeHtml(const QString &text);
