#pragma once
// The editor's code templates: the family set and the set for the branded
// Java library, each template a name, a description and its lines ("\t" a
// tab, "<caret>" where the caret goes, "ClassName" where a new class file's
// name goes), and how a template is indented at the caret.
#include <QString>
#include <QStringList>
#include <vector>

struct TJavaTemplate {
    QString name;
    QString description;
    QStringList lines;
};

enum class TJavaTemplateSet { Family, Branded };

// In the set's order.
const std::vector<TJavaTemplate> &JavaTemplates(TJavaTemplateSet set);
// Null when the set holds no template of that name (exact case).
const TJavaTemplate *FindJavaTemplate(TJavaTemplateSet set, const QString &name);

// A template's text for insertion at a caret in visual column `column`
// (from 1) with tab width `tabWidth`: lines joined by CR LF, every line
// after the first starting at the caret's column (tabs, then blanks), the
// blanks that began a following line dropped. `caretOffset` is where
// "<caret>" stood in the result (-1 without one); the marker is removed.
QString IndentJavaTemplate(const TJavaTemplate &t, int column, int tabWidth, int *caretOffset = nullptr);

// The visual column (from 1) after the first `chars` characters of `line`.
int JavaVisualColumn(const QString &line, int chars, int tabWidth);
