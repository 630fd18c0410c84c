#pragma once
// A light reader of Java declarations: package, imports, type heads,
// fields, methods and constructors with their modifiers, types,
// parameters and lines. It works on tokens, tracks braces and never looks
// into bodies, so code that does not compile still gives what it can.
// Bad input gives fewer declarations, never a hang: every loop advances
// and nesting deeper than a fixed cap ends the scan.
#include <QString>
#include <QStringList>
#include <vector>

struct TJavaDecl {
    enum Kind { Package, Import, Class, Interface, Enum, Method, Constructor, Field };
    Kind kind = Field;
    QString name;
    // The member's type as written ("int[]", "List<String>"); empty for
    // packages, imports, types and constructors.
    QString type;
    // Each "type name", in order.
    QStringList params;
    QStringList modifiers;
    // 0-based line of the name.
    int line = 0;
    // The dotted name of the enclosing types ("Outer.Inner"); empty at the
    // top level.
    QString owner;
    // The text of the doc comment ("/** ... */") right before it, without
    // its stars.
    QString doc;

    bool Has(const char *modifier) const { return modifiers.contains(QLatin1String(modifier)); }
    bool IsType() const { return kind == Class || kind == Interface || kind == Enum; }
};

std::vector<TJavaDecl> ScanJavaDecls(const QString &text);

// The class-list lines ("name;kind;ref;type;static;final;abstract") of the
// public declarations of one source. The documentation reference is the
// entry's dotted path when `withReference`, else empty (a user's source).
// `listed` gets the declaration of each line after the package's.
QStringList JavaDeclsToClassList(const std::vector<TJavaDecl> &decls, bool withReference, bool publicOnly,
                                 std::vector<const TJavaDecl *> *listed = nullptr);
