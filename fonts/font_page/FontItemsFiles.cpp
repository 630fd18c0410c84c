// The font page's file roads: appending font items, loading font files into
// the project (one into the selected item, or many as new items) and
// exporting fonts as font files or C source.
#include "fonts/font_page/FontItems.h"

#include "fonts/file/FontFile.h"
#include "fonts/font_page/core/FontFileRules.h"
#include "foundation/UserInteraction.h"
#include "project/EEProm.h"
#include "ui/BatchInputGate.h"
#include "ui/MsgBox.h"
#include "ui/html/HtmlLayout.h"
#include "ui/kit/ItemListMenu.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Brings font files into the project and writes fonts back out. LoadFontFromFile replaces the
// selected item's font with the content of one file. AddFontFiles appends each chosen file as a
// new item through AddFontItem, which keeps fonts and backup_fonts the same length and grows
// source_available to match. Both load paths check the path with IsLoadableFontPath, read inside a
// TProcessingScope bracket, show failures with the file named, and stop at the first refused file.
// Export asks for a path or builds one in a folder, settles an existing file through a yes or no
// answer that can be remembered across items, and writes through WriteFontFile.
const QString kUnopenable = QStringLiteral("Unable to load font\fUnable to open selected file.");
const QString kFontSuffix = QStringLiteral("vylp-font");

// Our own heading, a reason that may quote a library or a path: the box
// renders mark-up, so the body is escaped.
QString EscapedBody(const QString &text)
{
    // Only the text after the first form feed is escaped; the heading before it is kept as is,
    // form feed included. With no form feed, the whole text is escaped.
    const qsizetype cut = text.indexOf(QLatin1Char('\f'));
    return cut < 0 ? EscapeHtml(text) : text.left(cut + 1) + EscapeHtml(text.mid(cut + 1));
}

void ShowError(const QString &text) { ShowMsgBox(EscapedBody(text), MB_ICONHAND); }

// A font file that could not be read, named in its message.
void ShowLoadError(const QString &text, const QString &path)
{
    ShowMsgBox(NamingFontFile(EscapedBody(text), path), MB_ICONHAND);
}

// Runs on every way out of a scope, exceptions included.
template <class F>
class TAtExit {
public:
    // The callable is held by value, and copying is deleted so it runs once, from the one
    // destructor.
    explicit TAtExit(F f) : f_(std::move(f)) {}
    ~TAtExit() { f_(); }
    TAtExit(const TAtExit &) = delete;
    TAtExit &operator=(const TAtExit &) = delete;

private:
    F f_;
};

} // namespace

// Returns the new item's index. backup_fonts is first resized to the length of fonts, so the
// pushed backup lands at the same index. Example: 3 fonts and 2 backups give index 3; the backups
// are padded to 3 and then pushed to 4. source_available only grows, with new slots true, and the
// new slot is set true.
int TFontItems::AddFontItem(unifont_t font, bool select)
{
    const int index = int(fonts->size());
    if (backup_fonts.size() != fonts->size())
        backup_fonts.resize(fonts->size());
    // fonts gets a copy because font is then moved into backup_fonts.
    fonts->push_back(font);
    backup_fonts.push_back(std::move(font));
    if (source_available.size() < fonts->size())
        source_available.resize(fonts->size(), true);
    source_available[size_t(index)] = true;
    if (select)
        AddAndSelectListEntry(index);
    return index;
}

// The entry is added and selected inside TFlag guards on updating, then SelectFontItem is called
// directly, once, for the new index.
void TFontItems::AddAndSelectListEntry(int index)
{
    {
        TFlag guard(updating);
        AddListEntry(index);
        UpdateCaption();
        UpdateIndexSpinEdit();
    }
    if (list) {
        TFlag guard(updating);
        list->SelectItem(index, false);
    }
    SelectFontItem(list, index);
    project_.DataChanged();
    CountRefreshable();
    KeepUserInterfaceAlive();
}

bool TFontItems::IsLoadableFontPath(const QString &path)
{
    // An empty path, a folder, a missing file or a device fails here, before any loading is tried.
    if (path.isEmpty())
        return false;
    // stat follows links: the file at the end of them must be regular.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

void TFontItems::LoadFontFromFile(const QString &path)
{
    // Loads only into the selected item; with no items or no valid selection it does nothing.
    const int index = SelectedIndex();
    if (GetCount() == 0 || !IsValidFont(index))
        return;
    SetSizeLimits();
    // The file is read into scratch, so the item keeps its old font when loading or the limit
    // check fails.
    unifont_t scratch;
    {
        TProcessingScope bracket(*this);
        QString error;
        // There are three outcomes. An unusable path gives kUnopenable. A successful load clears
        // any text LoadFontFile left. A failed load keeps its reason, or gets kUnopenable when it
        // gave none.
        if (!IsLoadableFontPath(path))
            error = kUnopenable;
        else if (LoadFontFile(path, scratch, error))
            error.clear();
        else if (error.isEmpty())
            error = kUnopenable;
        if (!error.isEmpty()) {
            // EndProcessing is called before the message box is shown, not left to the end of the
            // bracket.
            EndProcessing();
            ShowLoadError(error, path);
            return;
        }
    }
    // The limit check runs after the bracket has closed; on false the selected item is left
    // unchanged.
    if (!CheckFileFontLimits(scratch, path))
        return;
    (*fonts)[size_t(index)] = scratch;
    if (backup_fonts.size() < fonts->size())
        backup_fonts.resize(fonts->size());
    backup_fonts[size_t(index)] = std::move(scratch);
    SetFileFontInfo(index, path);
    SetSourceAvailable(index, true);
    RefreshItem(index);
    FontChanged();
    CountRefreshable();
    SetEditorLevels(index);
}

void TFontItems::ReloadByLoad()
{
    // Without an AskFontFiles callback, or when nothing is chosen, nothing happens; only the first
    // chosen path is loaded.
    const QStringList chosen = AskFontFiles ? AskFontFiles(false) : QStringList();
    if (chosen.isEmpty())
        return;
    KeepUserInterfaceAlive();
    LoadFontFromFile(chosen.first());
}

void TFontItems::AddFontFiles(const std::optional<QStringList> &files)
{
    QStringList selected;
    // A given list is filtered by AcceptFontFiles or, without it, by a case-insensitive match on
    // kFontSuffix. With no list, the files come from AskFontFiles.
    if (files) {
        if (AcceptFontFiles) {
            selected = AcceptFontFiles(*files);
        } else {
            for (const QString &f : *files)
                if (QFileInfo(f).suffix().compare(kFontSuffix, Qt::CaseInsensitive) == 0)
                    selected << f;
        }
    } else if (AskFontFiles) {
        selected = AskFontFiles(true);
    }
    const int n = int(selected.size());
    if (n == 0)
        return;
    SetSizeLimits();
    // More than five files ask for confirmation first. For example, 6 files show the box, and
    // Cancel ends before any file is loaded.
    if (n > 5 && ShowMsgBox(AddManyFontsText(n), MB_OKCANCEL | MB_ICONASTERISK, QStringLiteral("AddMultipleFonts")) ==
                     IDCANCEL)
        return;
    KeepUserInterfaceAlive();
    // However the batch ends (a refused file, Escape, an error), the
    // bracket is closed and the Refresh state counts the fonts added so far.
    TAtExit recount([this] { CountRefreshable(); });
    // The bracket is declared after recount, so it is destroyed first and CountRefreshable runs
    // after processing ends.
    TProcessingScope bracket(*this);
    // batch_escape is cleared before the loop. ProcessEventsGated may set it between files, and
    // the loop then stops with the files already added kept.
    batch_escape = false;
    unifont_t scratch;
    for (int i = 0; i < n; ++i) {
        // Events are processed between files, never before the first one.
        if (i > 0)
            TBatchInputGate::ProcessEventsGated(batch_escape);
        if (batch_escape)
            break;
        if (n > 1 && OnProgress)
            OnProgress(QStringLiteral(" of %d files processed"), n, i);
        const QString &path = selected[i];
        QString error;
        // scratch is reset so nothing from the previous file carries over.
        scratch = unifont_t();
        if (!IsLoadableFontPath(path))
            error = kUnopenable;
        else if (!LoadFontFile(path, scratch, error) && error.isEmpty())
            error = kUnopenable;
        if (!error.isEmpty()) {
            EndProcessing();
            ShowLoadError(error, path);
            // A failed file ends the whole batch; items added before it stay in the project.
            return;
        }
        if (!CheckFileFontLimits(scratch, path))
            return;
        const int index = AddFontItem(scratch, true);
        SetFileFontInfo(index, path);
        // The backup is copied from the stored font after SetFileFontInfo, so it matches what the
        // item now holds.
        backup_fonts[size_t(index)] = (*fonts)[size_t(index)];
        SetModified();
        EnsureDefaultFonts();
    }
}

// ------------------------------------------------------------ export

QString TFontItems::DefaultExportName(int index) const
{
    // An invalid index passes an empty font name to DefaultFontExportName.
    return DefaultFontExportName(IsValidFont(index) ? converter->GetFontName(index) : QString(), index);
}

// Returns IDYES when written, IDNO when the item is skipped, and IDCANCEL when cancelled or when
// writing fails. choice refers to *remembered when given, so a remembered answer carries over to
// later items; otherwise it refers to a local that starts at 0.
int TFontItems::ExportFontToFile(const QString &defaultName, int index, int *remembered, bool moreFollow, bool batch)
{
    int own = 0;
    int &choice = remembered ? *remembered : own;
    int filterIndex = 1;
    QString name = defaultName;
    for (;;) {
        const QString path = AskSaveFontFile ? AskSaveFontFile(name, filterIndex) : QString();
        // name takes the last path, so a reopened dialog starts from it.
        name = path;
        if (path.isEmpty())
            return IDCANCEL;
        if (QFileInfo::exists(path)) {
            // The question is asked only while no remembered answer is stored.
            if (choice != IDREMEMBER_NO && choice != IDREMEMBER_YES)
                choice = moreFollow ? ShowMsgBoxRemember(FontFileExistsText(), 0x123,
                                                         QStringLiteral("&Remember my choice for all items"),
                                                         QStringLiteral("&Yes"), QStringLiteral("&No (Skip)"))
                                    : ShowMsgBox(FontFileExistsText(), 0x123);
            // A plain No for a lone item reopens the save dialog; in a batch it skips the item
            // instead.
            if (choice == IDNO && !moreFollow) {
                if (!batch)
                    continue;
                return IDNO;
            }
            if (choice == IDNO || choice == IDREMEMBER_NO)
                return IDNO;
            // Any other answer, such as closing the box, cancels.
            if (choice != IDYES && choice != IDREMEMBER_YES)
                return IDCANCEL;
        }
        // Filter index 2 from the dialog selects C source output.
        return WriteFontFile(path, index, filterIndex == 2) ? IDYES : IDCANCEL;
    }
}

// Writes to the folder plus defaultName with the font extension, without asking for a path; a
// missing trailing slash is added. An invalid index, or a folder that is not a directory, returns
// IDCANCEL, the folder case with a message. Existing files follow the same remembered-answer rules
// as ExportFontToFile, except that No always skips.
int TFontItems::ExportFontsToFolder(const QString &defaultName, int index, int *remembered, bool moreFollow,
                                    const QString &folder)
{
    int own = 0;
    int &choice = remembered ? *remembered : own;
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    if (index < 0 || index >= GetCount())
        return IDCANCEL;
    if (!QFileInfo(dir).isDir()) {
        ShowMsgBox(ExportFolderMissingText(), MB_ICONHAND);
        return IDCANCEL;
    }
    const QString path = dir + defaultName + QStringLiteral(".vylp-font");
    if (QFileInfo::exists(path)) {
        if (choice != IDREMEMBER_NO && choice != IDREMEMBER_YES)
            choice = moreFollow ? ShowMsgBoxRemember(FontFileExistsInFolderText(path), 0x123,
                                                     QStringLiteral("&Remember my choice for all items"),
                                                     QStringLiteral("&Yes"), QStringLiteral("&No (Skip)"))
                                : ShowMsgBox(FontFileExistsInFolderText(path), 0x123);
        if (choice == IDNO || choice == IDREMEMBER_NO)
            return IDNO;
        if (choice != IDYES && choice != IDREMEMBER_YES)
            return IDCANCEL;
    }
    return WriteFontFile(path, index, false) ? IDYES : IDCANCEL;
}

bool TFontItems::WriteFontFile(const QString &path, int index, bool cSource)
{
    QString error;
    const bool written = SaveFontFile(*converter, index, path, cSource, error);
    // A failure that carries no reason text is reported only through the false return.
    if (!written && !error.isEmpty())
        ShowError(error);
    return written;
}
