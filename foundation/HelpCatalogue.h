#pragma once
// The program's help without a window: page names and addresses of help
// topics, and the documentation catalogue ("Documentation.vylp-cinfo") that
// the File view's Help page lists. The help itself is a folder of HTML
// pages, "Documentation/Help/" below the program folder.
#include <QString>
#include <QStringList>
#include <memory>

class TIniProfile;

// Topic kinds: 0 plain, 1 ribbon topics ("Hlp - "), 2 internal ("Int - ").
enum { HelpKindPlain = 0, HelpKindRibbon = 1, HelpKindInternal = 2 };

// "Documentation/" below a program folder, ending in "/".
QString DocumentationFolder(const QString &programDir);

// The page file name of a title: "text output" -> "TextOutput";
// "class-summary" and "package-summary" stay as they are.
QString MakeApiPageName(const QString &title);
// The page's path inside the help folder ("Manual/FontsGraphics.htm"), or
// empty for an empty title or an unknown kind.
QString HelpPagePath(int kind, const QString &title, const QString &folder);
// The page's file below helpRoot when it lies inside it (whether or not it
// exists); empty for a path that leaves the folder.
QString ResolveHelpPage(const QString &helpRoot, const QString &pagePath);
// A catalogue document (a file name relative to the documentation folder):
// its canonical path when it is an existing, non-executable regular file
// inside the folder, reached without "..", else empty.
QString ResolveDocumentFile(const QString &documentationRoot, const QString &name);

// "$DEVICE$" -> "Vyla", then "$IDE_NAME$" -> "Panelsmith".
QString ApplyHelpPlaceholders(const QString &text);

// Catalogue item types besides the topic kinds.
enum { HelpItemSeparator = 100, HelpItemDocument = 101 };

// One catalogue item, placeholders applied.
struct THelpObject {
    THelpObject() = default;
    THelpObject(const TIniProfile &ini, const QString &section);
    int Type = 0;
    QString Caption;
    QString Description;
    QString Data;
    QString IconName;
    QString Path;
};

class THelpSetup {
public:
    // Reads the catalogue; a missing or unreadable file gives no items.
    explicit THelpSetup(const QString &catalogueFile);
    ~THelpSetup();

    int SoftwareItemCount() const { return softwareSections_.size(); }
    int HardwareItemCount() const { return hardwareSections_.size(); }
    const QStringList &SoftwareSections() const { return softwareSections_; }
    const QStringList &HardwareSections() const { return hardwareSections_; }
    // The item of one section (defaults when the catalogue is missing).
    THelpObject Item(const QString &section) const;

private:
    std::unique_ptr<TIniProfile> ini_;
    QString softwarePrefix_;
    QString hardwarePrefix_;
    QStringList softwareSections_;
    QStringList hardwareSections_;
};
