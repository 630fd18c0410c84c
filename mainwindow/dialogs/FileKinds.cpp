/*
 * Holds the fixed data of the file kinds and the pure rules built on them. KindTable gives the
 * titles and folder keys by kind code. TypeSpecs gives each kind's description and extension
 * pairs, which MakeType turns into the mask, display and Qt filter texts that a TFileTypeList
 * keeps. The list answers 1-based type queries for the dialog code, ChooseStartFolder picks the
 * starting folder, and AcceptFiles matches dropped files by extension. Only the folder checks look
 * at the disk.
 */
#include "mainwindow/dialogs/FileKinds.h"

#include <QDir>

#include <algorithm>
#include <QFileInfo>

namespace {

struct TTypeSpec {
    const char *description;
    const char *extensions;
};

// Entry kind - 1 belongs to kind code kind, so the order must follow the codes. The macro and
// macros kinds share their folder keys, as do the message and messages kinds, so each pair shares
// one remembered folder.
const std::vector<TFileKindInfo> &KindTable()
{
    static const std::vector<TFileKindInfo> table{
        {"Load Port Pin Assignment from File", "Save Port Pin Assignment to File", "LoadPorts", "SavePorts"},
        {"Load Keyboard Assignment from File", "Save Keyboard Assignment to File", "LoadKeyboard", "SaveKeyboard"},
        {"Load Settings from File", "Save Settings to File", "LoadSettings", "SaveSettings"},
        {"Load Font from File", "Save Font to File", "LoadFont", "SaveFont"},
        {"Load Commands from File", "Save Commands to File", "LoadCommands", "SaveCommands"},
        {"Import Macro from File", "Export Current Macro to File", "LoadMacros", "SaveMacros"},
        {"Load Macros from File", "Save Macros to File", "LoadMacros", "SaveMacros"},
        {"Import Message from File", "Export Current Message to File", "LoadMessages", "SaveMessages"},
        {"Load Messages from File", "Save Messages to File", "LoadMessages", "SaveMessages"},
        {"Load Character Image from File", "Save Character Image to File", "LoadCharImage", "SaveCharImage"},
        {"Load Sample Text File", "Save Sample Text to File", "LoadSampleText", "SaveSampleText"},
        {"Load Character Filter Setting from File", "Save Character Filter Setting to File", "LoadCharFilter",
         "SaveCharFilter"},
    };
    return table;
}

std::vector<TTypeSpec> TypeSpecs(int kind, bool save, bool shiftHeld)
{
    // Two of these save types share the txt extension, so the file name alone cannot tell them
    // apart; only the chosen filter, and with it the type index, can.
    static const std::vector<TTypeSpec> textSave{
        {"Unicode Text", "txt"}, {"ANSI Text", "txt"}, {"HTML File", "htm"}, {"Rich Text Format", "rtf"}};
    switch (kind) {
    case fio_ports:
        return {{"Port Pin Assignment", "vylp-ports"}};
    case fio_keyboard:
        return {{"Keyboard Assignment", "vylp-keyb"}};
    case fio_settings:
        return {{"Settings", "vylp-sett"}};
    case fio_font:
        if (save && shiftHeld)
            return {{"Font Data", "vylp-font"}, {"C Source Code", "c"}};
        return {{"Font Data", "vylp-font"}};
    case fio_commands:
    case fio_macro:
        if (save)
            return textSave;
        return {{"All Command Formats", "txt,vylp-cmd"}, {"Text", "txt"}, {"Command Text (Legacy Mode)", "vylp-cmd"}};
    case fio_macros:
    case fio_message:
    case fio_messages:
        if (save)
            return textSave;
        return {{"Text", "txt"}};
    case fio_char_image:
        return {{"Bitmap", "bmp"}};
    case fio_sample_text:
        return {{"(Unicode) Text", "txt"}};
    case fio_char_filter:
        return {{"Filter Setting", "vylp-cfilter"}};
    // An unknown kind gets no types, which makes CorrectIndex return 0 and makes the drop test
    // accept nothing.
    default:
        return {};
    }
}

TFileType MakeType(const TTypeSpec &spec)
{
    TFileType t;
    t.description = QString::fromLatin1(spec.description);
    t.extensions = QString::fromLatin1(spec.extensions);
    // Empty pieces are dropped, so "txt," gives one piece and one mask.
    t.pieces = t.extensions.split(u',', Qt::SkipEmptyParts);
    QStringList masks;
    for (const QString &piece : t.pieces)
        masks << QStringLiteral("*.") + piece;
    t.mask = masks.join(u';');
    t.displayName = t.description + QStringLiteral(" (") + masks.join(u',') + u')';
    t.qtFilter = t.description + QStringLiteral(" (") + masks.join(u' ') + u')';
    return t;
}

bool DefaultFolderExists(const QString &folder) { return !folder.isEmpty() && QFileInfo(folder).isDir(); }

QString WithSlash(QString folder)
{
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace

const TFileKindInfo *FileKindInfo(int kind)
{
    // Codes run from 1 to the table size. For example, 4 gives the font entry at index 3, while 0
    // or 13 gives null.
    if (kind < 1 || kind > int(KindTable().size()))
        return nullptr;
    return &KindTable()[size_t(kind - 1)];
}

TFileTypeList TFileTypeList::ForKind(int kind, bool save, bool shiftHeld)
{
    TFileTypeList list;
    for (const TTypeSpec &spec : TypeSpecs(kind, save, shiftHeld))
        list.types_.push_back(MakeType(spec));
    return list;
}

QStringList TFileTypeList::QtFilters() const
{
    QStringList filters;
    for (const TFileType &t : types_)
        filters << t.qtFilter;
    return filters;
}

int TFileTypeList::CorrectIndex(int index) const
{
    if (types_.empty())
        return 0;
    // For example, with four save types, -1 or 5 becomes 1 and 3 stays 3.
    return index < 1 || index > Count() ? 1 : index;
}

int TFileTypeList::IndexOfQtFilter(const QString &filter) const
{
    for (int i = 0; i < Count(); ++i) {
        if (types_[size_t(i)].qtFilter == filter)
            return i + 1;
    }
    return 0;
}

QString TFileTypeList::DefaultSuffix(int index) const
{
    // The first piece wins, so "All Command Formats" gives txt as its suffix.
    if (index < 1 || index > Count() || types_[size_t(index - 1)].pieces.isEmpty())
        return QString();
    return types_[size_t(index - 1)].pieces.first();
}

QString ChooseStartFolder(const QString &defaultName, const QString &remembered, const QString &documents,
                          const std::function<bool(const QString &)> &folderExists)
{
    // The default check accepts only an existing directory; an empty folder never passes.
    const auto exists = folderExists ? folderExists : std::function<bool(const QString &)>(DefaultFolderExists);
    QString folder;
    if (!defaultName.isEmpty()) {
        folder = QFileInfo(defaultName).path();
        // A relative default name never supplies its own folder. For example, "notes.txt" has the
        // path ".", so the remembered folder is used, and the documents folder is used when that
        // one does not exist either.
        if (!QFileInfo(defaultName).isAbsolute() || !exists(folder))
            folder = remembered;
    } else {
        folder = remembered;
    }
    if (!exists(folder))
        folder = documents;
    return WithSlash(folder);
}

QString DroppedFileExtension(const QString &path)
{
    QString name = path;
    // Both separators count, so a Windows path splits as well. For example, "C:\data.v2\readme"
    // gives the name "readme" and therefore no extension.
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (slash >= 0)
        name = name.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return QString();
    return name.mid(dot).toLower();
}

QStringList AcceptFiles(const TFileTypeList &types, const QStringList &files, bool multiSelect, int &position)
{
    QStringList accepted;
    for (const QString &file : files) {
        const QString ext = DroppedFileExtension(file);
        if (!ext.isEmpty()) {
            for (int i = 0; i < types.Count(); ++i) {
                // A type with several extensions is matched by its last one.
                const QStringList &pieces = types.Types()[size_t(i)].pieces;
                // For example, with the commands open list, "Notes.TXT" gives ".txt". Type 1's
                // last piece is vylp-cmd, so it does not match; type 2 matches, and position
                // becomes 1.
                if (!pieces.isEmpty() && u'.' + pieces.last().toLower() == ext) {
                    accepted << file;
                    position = i;
                    break;
                }
            }
        }
        // Without multiSelect the loop stops after the first accepted file; rejected files before
        // it are simply skipped.
        if (!multiSelect && !accepted.isEmpty())
            break;
    }
    return accepted;
}
