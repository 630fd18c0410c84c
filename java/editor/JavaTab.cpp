/*
 * Wraps one source frame in a tab widget and keeps its caption, modified state and file stamp in
 * step with the file on disk. The constructor sets the file name, then LoadFile reads the file as
 * UTF-8 into the frame, makes it read only when the file is not UTF-8 or not writable, and records
 * the stamp that CheckFileTimestamp compares against later. SaveFile picks a path, optionally
 * through the host's dialog, and closes any other tab on the same file. It then writes the memo's
 * text and asks the host to follow a rename. SaveFailed offers the dialog once per round. The
 * modified state combines the memo's own flag with markedModified_, which covers a new file that
 * the memo cannot mark.
 */
#include "java/editor/JavaTab.h"

#include "foundation/DialogFolders.h"
#include "foundation/HtmlEscape.h"
#include "foundation/UserInteraction.h"
#include "java/editor/JavaSourceFrame.h"
#include "java/editor/text/TabRules.h"
#include "ui/memo/SyntaxMemo.h"

#include <QFileInfo>
#include <QVBoxLayout>

#include <stdexcept>

// Shared by every tab: while one tab's save dialog is open, a save from any tab returns 2
// (cancelled) instead of opening a second dialog.
bool TJavaTab::saveDialogOpen_ = false;

TJavaTab::TJavaTab(IJavaTabHost &host, IJavaDebugSession &session, const QString &name, const QString &path,
                   QWidget *parent)
    : QWidget(parent), host_(host)
{
    setObjectName(name);
    frame_ = new TJavaSourceFrame(session, this);
    frame_->SetTabName(name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    // The memo only reports changes of its modified flag; becoming modified adds the mark to the
    // caption, while LoadFile and SaveFile rebuild the caption themselves when the flag clears.
    connect(GetMemo(), &QsciScintilla::modificationChanged, this, [this](bool on) {
        if (on)
            MarkCaptionModified();
    });
    connect(frame_, &TJavaSourceFrame::Entered, this, [this] { emit Entered(this); });
    // The name is set before loading so that LoadFile() with no argument reads it; an empty path
    // only gives an untitled caption, and LoadFile then returns at once.
    SetFileName(path);
    // An untitled tab starts modified, which also puts the mark on its caption through
    // SetModified.
    if (path.isEmpty())
        SetModified(true);
    LoadFile();
}

TJavaTab::~TJavaTab() = default;

TSyntaxMemo *TJavaTab::GetMemo() const
{
    return frame_->Memo();
}

QString TJavaTab::GetFileName() const
{
    return frame_->FileName();
}

void TJavaTab::SetCaption(const QString &caption)
{
    // CaptionChanged is emitted only on a real change, so callers that clear caption_ first force
    // the signal.
    if (caption_ == caption)
        return;
    caption_ = caption;
    emit CaptionChanged(this);
}

void TJavaTab::SetFileName(const QString &path)
{
    if (path.isEmpty()) {
        // An empty path never reaches the frame: the frame keeps its current file name and the tab
        // only takes a numbered untitled caption.
        SetCaption(UntitledCaption(host_.NextUntitledNumber()));
        return;
    }
    const QString full = FullSourcePath(path);
    // Setting the same resolved path again does nothing, so the caption and its modified mark
    // stay.
    if (full == GetFileName())
        return;
    frame_->SetFileName(full);
    SetCaption(QFileInfo(full).fileName());
}

void TJavaTab::LoadFile(const QString &path)
{
    // With no argument the current file is read again; a given path is first resolved with
    // FullSourcePath.
    const QString file = path.isEmpty() ? GetFileName() : FullSourcePath(path);
    if (file.isEmpty())
        return;
    QString text, error;
    const TSourceRead read = ReadJavaSource(file, text, error);
    // Nothing in the tab has changed yet, so after the throw the memo keeps its text and the
    // caption and stamp stay as they were.
    if (read == TSourceRead::Failed)
        throw std::runtime_error("TJavaTab::LoadFile() - File couldn't be loaded");
    const TFileStamp stamp = ReadFileStamp(file);
    frame_->LoadText(text);
    if (read == TSourceRead::NotUtf8) {
        // Saving the replacement characters back would change the file.
        frame_->SetReadOnly(true, tr("file is not UTF-8 text (read only)"));
        ShowMsgBox(tr("File error\fThe file \"%1\" is not UTF-8 text.\nIt is opened read only.")
                       .arg(EscapeHtml(QFileInfo(file).fileName())),
                   MB_OK | MB_ICONEXCLAMATION);
    } else if (!QFileInfo(file).isWritable()) {
        // A readable file that is not writable opens read only without a message.
        frame_->SetReadOnly(true);
    }
    SetModified(false);
    // Clearing caption_ makes SetCaption emit even when the file name equals the current caption.
    caption_.clear();
    SetCaption(QFileInfo(file).fileName());
    stamp_ = stamp;
}

void TJavaTab::ReloadFile()
{
    // An untitled tab has nothing to reload, and AskStopDebugger may refuse before the text is
    // replaced.
    if (!GetFileName().isEmpty() && frame_->AskStopDebugger())
        LoadFile();
}

bool TJavaTab::IsModified() const
{
    // Either flag counts: markedModified_ for new or explicitly marked tabs, the memo's flag for
    // edits since its save point.
    return markedModified_ || GetMemo()->isModified();
}

void TJavaTab::SetModified(bool on)
{
    // The component only takes "not modified" (its save point); a new file
    // counts as modified by our own flag.
    markedModified_ = on;
    if (on)
        MarkCaptionModified();
    else
        GetMemo()->setModified(false);
}

void TJavaTab::MarkCaptionModified()
{
    SetCaption(WithModifiedMark(caption_));
}

bool TJavaTab::CheckFileTimestamp() const
{
    if (GetFileName().isEmpty())
        return false;
    // An untitled tab never reports an outside change; otherwise the stamp recorded at the last
    // load or save is compared with the file's current one.
    return IsNewerStamp(stamp_, ReadFileStamp(GetFileName()));
}

int TJavaTab::SaveFile(const QString &pathIn, bool withDialog, bool reset)
{
    const QString oldName = GetFileName();
    // reset starts a new round in which SaveFailed may show its message again; without it, a
    // failure already reported stays silent.
    if (reset)
        saveErrorShown_ = false;
    if (saveDialogOpen_)
        return 2;
    QString path = pathIn;
    if (withDialog) {
        QString folder, name;
        // The dialog starts from the explicit path, else the current file, and DialogStartFolder
        // chooses between that file's folder and the project folder.
        const QString from = !path.isEmpty() ? path : oldName;
        // A new file of a project never saved has no folder of its own: it
        // is offered in the documents folder rather than at the root.
        if (!from.isEmpty()) {
            folder = DialogStartFolder({QFileInfo(from).path(), host_.ProjectFolder()});
            name = QFileInfo(from).fileName();
        } else {
            folder = DialogStartFolder(host_.ProjectFolder());
            // An untitled tab suggests its caption without the modified mark, plus ".java".
            name = StripModifiedMark(caption_) + QStringLiteral(".java");
        }
        // The shared flag is held across the modal dialog so that saves from other tabs meanwhile
        // return 2.
        saveDialogOpen_ = true;
        const QString chosen = host_.AskSaveFileName(folder, name);
        saveDialogOpen_ = false;
        if (chosen.isEmpty())
            return 2;
        path = WithJavaExtension(chosen);
    }
    // Without a dialog an empty path falls back to the current file; an untitled tab saved without
    // a dialog returns 2.
    if (path.isEmpty())
        path = oldName;
    if (path.isEmpty())
        return 2;
    path = FullSourcePath(path);

    // Another tab showing the target path is closed unsaved, after a confirmation when it holds
    // changes; clearing its modified state first leaves the quiet close nothing to ask.
    if (TJavaTab *other = host_.TabOfFile(path, this)) {
        if (other->IsModified()) {
            const int answer = ShowMsgBox(
                tr("File open and modified\fFile: \"%1\" is open in another tab and has been modified.\n\n"
                   "Do you want to close it without saving?")
                    .arg(EscapeHtml(other->GetFileName())),
                MB_OKCANCEL | MB_ICONQUESTION);
            if (answer == IDCANCEL || answer == 2)
                return 2;
        }
        other->SetModified(false);
        host_.CloseTabQuietly(other);
    }

    QString error;
    // error stays empty only after a successful write; a read-only frame is refused without
    // writing, and a failed write without a message gets a generic text.
    if (frame_->IsReadOnly())
        error = tr("The file is open read only.");
    else if (WriteJavaSource(path, GetMemo()->Text(), error))
        error.clear();
    else if (error.isEmpty())
        error = tr("unknown error");
    if (!error.isEmpty())
        return SaveFailed(path, error);

    // On success the tab takes the new path, a clean state, a fresh stamp and an unmarked caption
    // before the host is told of any rename.
    saveErrorShown_ = false;
    frame_->SetFileName(path);
    SetModified(false);
    stamp_ = ReadFileStamp(path);
    caption_.clear();
    SetCaption(QFileInfo(path).fileName());
    // The file is already written under the new name when ReplaceFile is asked, so a refusal
    // returns 7 while the tab shows the new path.
    if (path != oldName && !oldName.isEmpty() && !host_.ReplaceFile(oldName, path))
        return 7;
    return 6;
}

int TJavaTab::SaveFailed(const QString &path, const QString &error)
{
    // Once the message has been shown in this round, later failures return 7 without asking.
    if (saveErrorShown_)
        return 7;
    const int answer =
        ShowMsgBox(tr("Unable to save file\fCouldn't save the file: \n\"%1\"\nError: %2\n\n"
                      "Do you want to save it in a different location or with a new name?")
                       .arg(EscapeHtml(path), EscapeHtml(error)),
                   MB_YESNO | MB_ICONQUESTION);
    saveErrorShown_ = true;
    // A No answer returns 7, while an answer of 2 is passed on as cancelled.
    if (answer != IDYES)
        return answer == 2 ? 2 : 7;
    // The retry through the dialog runs with reset false, so a second failure returns 7 silently;
    // the flag is set again afterwards because a successful retry clears it.
    const int again = SaveFile(QString(), true, false);
    saveErrorShown_ = true;
    return again;
}
