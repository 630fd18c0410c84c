#pragma once
// The places of a VM stack trace, named by the App's debug information
// outside a debug session: the console shows an uncaught exception's
// frames by class, method and source line whether or not a debugger runs.
//
// The archive is read when first asked and again only when its file
// changed (a new build), so a trace of many frames reads it once.
#include "java/debugger/DebugInfo.h"

#include <QDateTime>
#include <QString>
#include <cstdint>

// "Class: <name> Method: <name>() Line: <n>" for a code address of the
// classes in `info`, loading the class when needed; empty when the
// address is no method's.
QString DescribeJavaPC(TDebugInfo &info, int32_t address);

// The dotted name of the class whose record lies at an image offset;
// empty when no class of `info` holds it.
QString NameJavaClassAt(TDebugInfo &info, int32_t offset);

// The class and 1-based line a described frame names; false for any
// other text.
bool ParseJavaFrameText(const QString &text, QString &className, int &line);

class TJavaTraceLookup {
public:
    // The App whose project files hold the sources (may be null).
    explicit TJavaTraceLookup(const TJavaProject *app = nullptr);

    // The frame's text for an address; empty without an archive or when
    // it cannot be read.
    QString Describe(const QString &archive, int32_t address);
    // The class name for a class record's offset; empty when unknown.
    QString ClassNameAt(const QString &archive, int32_t offset);
    // The full path of a class's source ("a.b.C" or "a/b/C"); empty when
    // unknown.
    QString SourceOf(const QString &archive, const QString &className);

private:
    bool Open(const QString &archive);

    TDebugInfo info_;
    QString path_;
    QDateTime modified_;
    qint64 size_ = -1;
};
