/*
 * Turns help topic titles into page file names and paths, keeps page and document lookups inside
 * their folders, and reads the documentation catalogue. HelpPagePath cleans a title, adds the
 * prefix of its kind and passes the result through MakeApiPageName. ResolveHelpPage and
 * ResolveDocumentFile first refuse absolute paths and ".." steps, then test the cleaned or
 * canonical path against the root with Inside. THelpSetup opens the catalogue once and keeps that
 * TIniProfile for Item, which builds one THelpObject per section.
 */
#include "foundation/HelpCatalogue.h"

#include "foundation/MyRegistry.h"
#include "platform/IniProfile.h"

#include <QDir>
#include <QFileInfo>

QString DocumentationFolder(const QString &programDir) { return programDir + QStringLiteral("/Documentation/"); }

// Drops every separator and upper-cases the first character and each one that follows a separator:
// "my_page(2)" -> "MyPage2"; all other characters keep their case.
QString MakeApiPageName(const QString &title)
{
    if (title == QLatin1String("class-summary") || title == QLatin1String("package-summary"))
        return title;
    QString name;
    bool upper = true;
    for (const QChar c : title) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('(') ||
            c == QLatin1Char(')')) {
            upper = true;
            continue;
        }
        name += upper ? c.toUpper() : c;
        upper = false;
    }
    return name;
}

QString HelpPagePath(int kind, const QString &title, const QString &folder)
{
    if (title.isEmpty())
        return QString();
    QString t = title;
    // The replaced characters all become "_", which MakeApiPageName then drops as a separator:
    // kind 1 with "Fonts & Graphics" gives "Fonts _ Graphics", then "Hlp - Fonts _ Graphics", then
    // "HlpFontsGraphics.htm".
    t.replace(QLatin1String("&&"), QLatin1String("_"));
    for (const char *c : {"&", "/", "+", "#"})
        t.replace(QLatin1String(c), QLatin1String("_"));
    switch (kind) {
    case HelpKindPlain: break;
    case HelpKindRibbon: t.prepend(QLatin1String("Hlp - ")); break;
    case HelpKindInternal: t.prepend(QLatin1String("Int - ")); break;
    default: return QString();
    }
    QString dir = folder;
    // The name is appended straight to the folder, so the folder must already end in a separator.
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return dir + MakeApiPageName(t) + QStringLiteral(".htm");
}

namespace {

// True only for a whole ".." component under either slash, so "a..b/x" passes.
bool HasParentStep(const QString &path)
{
    const QStringList parts = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return parts.contains(QLatin1String(".."));
}

bool Inside(const QString &root, const QString &path)
{
    // The added "/" keeps "/doc" from containing "/docs/x"; the root itself does not count as
    // inside.
    const QString base = QDir::cleanPath(root) + QLatin1Char('/');
    return path.startsWith(base);
}

} // namespace

QString ResolveHelpPage(const QString &helpRoot, const QString &pagePath)
{
    if (pagePath.isEmpty() || QDir::isAbsolutePath(pagePath) || HasParentStep(pagePath))
        return QString();
    // The lexical check runs on cleaned absolute paths; canonical paths exist only for existing
    // files, so a page that does not exist yet passes on the lexical check alone.
    const QString root = QDir::cleanPath(QFileInfo(helpRoot).absoluteFilePath());
    const QString page = QDir::cleanPath(root + QLatin1Char('/') + pagePath);
    if (!Inside(root, page))
        return QString();
    // A link in the folder may still point elsewhere.
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const QString realPage = QFileInfo(page).canonicalFilePath();
    // An existing page whose root cannot be canonicalised is refused.
    if (!realPage.isEmpty() && (realRoot.isEmpty() || !Inside(realRoot, realPage)))
        return QString();
    return page;
}

QString ResolveDocumentFile(const QString &documentationRoot, const QString &name)
{
    if (name.isEmpty() || QDir::isAbsolutePath(name) || HasParentStep(name))
        return QString();
    // Works only on canonical paths, so both the folder and the file must exist, and links are
    // followed before the containment test.
    const QString realRoot = QFileInfo(documentationRoot).canonicalFilePath();
    if (realRoot.isEmpty())
        return QString();
    const QFileInfo file(realRoot + QLatin1Char('/') + name);
    const QString real = file.canonicalFilePath();
    if (real.isEmpty() || !Inside(realRoot, real))
        return QString();
    const QFileInfo target(real);
    // Refuses folders and files with execute permission.
    if (!target.isFile() || target.isExecutable())
        return QString();
    return real;
}

QString ApplyHelpPlaceholders(const QString &text)
{
    QString out = text;
    out.replace(QLatin1String("$DEVICE$"), QLatin1String("Vyla"));
    out.replace(QLatin1String("$IDE_NAME$"), QLatin1String("Panelsmith"));
    return out;
}

THelpObject::THelpObject(const TIniProfile &ini, const QString &section)
{
    const QList<QPair<QString, QString>> values = ini.ReadSectionValues(section);
    auto value = [&values](const char *key) {
        // Linear search with case-sensitive keys; the first matching key wins and a missing key
        // gives an empty text.
        for (const auto &[k, v] : values)
            if (k == QLatin1String(key))
                return ApplyHelpPlaceholders(v);
        return QString();
    };
    int type = 0;
    // Type stays 0 when the value is missing or not an integer.
    if (TMyRegistry::ParseInteger(value("Type"), type))
        Type = type;
    Caption = value("Caption");
    Description = value("Description");
    Data = value("Data");
    IconName = value("IconName");
    Path = value("Path");
}

THelpSetup::THelpSetup(const QString &catalogueFile)
{
    // Without the file ini_ stays null, so both counts are 0 and Item returns defaults.
    if (!QFileInfo(catalogueFile).isFile())
        return;
    ini_ = std::make_unique<TIniProfile>(catalogueFile);
    const QString general = QStringLiteral("General");
    int count = 0;
    const auto readCount = [&](const char *key) {
        // A missing or unparsable count gives 0, and a negative one is clamped to 0.
        return TMyRegistry::ParseInteger(ini_->ReadString(general, QLatin1String(key), QStringLiteral("0")), count)
                   ? std::max(count, 0)
                   : 0;
    };
    const int software = readCount("SoftwareItemCount");
    const int hardware = readCount("HardwareItemCount");
    softwarePrefix_ = ini_->ReadString(general, QStringLiteral("SoftwareSectionPrefix"), QString());
    hardwarePrefix_ = ini_->ReadString(general, QStringLiteral("HardwareSectionPrefix"), QString());
    if (!softwarePrefix_.isEmpty() && !hardwarePrefix_.isEmpty()) {
        // With both prefixes the counts go unused: sections are found by prefix through a second
        // store on the same file, sorted without regard to case.
        const TMyRegistry sections(catalogueFile, true);
        sections.GetSections(hardwarePrefix_, hardwareSections_);
        sections.GetSections(softwarePrefix_, softwareSections_);
        return;
    }
    // Numbered sections; a count beyond the file's sections names nothing.
    const QStringList present = ini_->ReadSections();
    // A count of 5 in a file of 3 sections gives SoftwareItem_1 to SoftwareItem_3.
    for (int i = 1; i <= software && i <= present.size(); ++i)
        softwareSections_.append(QStringLiteral("SoftwareItem_%1").arg(i));
    for (int i = 1; i <= hardware && i <= present.size(); ++i)
        hardwareSections_.append(QStringLiteral("HardwareItem_%1").arg(i));
}

THelpSetup::~THelpSetup() = default;

THelpObject THelpSetup::Item(const QString &section) const { return ini_ ? THelpObject(*ini_, section) : THelpObject(); }
