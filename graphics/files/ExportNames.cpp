#include "graphics/files/ExportNames.h"

#include "foundation/FileNames.h"

QString GetGraphicsFolder() { return GetUserDocumentsFolder() + QStringLiteral("Exported Graphics/"); }

QString GetFontsFolder() { return GetUserDocumentsFolder() + QStringLiteral("Exported Fonts/"); }

QString GetExportFolder(int kind) { return kind == ekFont ? GetFontsFolder() : GetGraphicsFolder(); }

QString DefaultExportName(int kind, const QString &name, int index)
{
    QString result = name;
    for (QChar &c : result) {
        const char16_t u = c.unicode();
        if (u < 32 || u == 127 || c.category() == QChar::Other_Control || QStringView(u"<>?*\\/:|\"").contains(c))
            c = QLatin1Char('_');
    }
    // Names are stored with trailing blanks at times; a file name of blanks
    // only is as good as none.
    if (result.trimmed().isEmpty() || result == QLatin1String(".") || result == QLatin1String(".."))
        result = QString::asprintf(kind == ekFont ? "Font_%05d" : "Graphic_%05d", index);
    return result;
}
