/*
 * Lets a control take files dragged in from the desktop by filtering its drag and drop events, and
 * its viewport's when it scrolls. Each drag's local files go through Accepts to set the cursor; on
 * the drop, Drop sends a lone project file to OnProjectDrop or the main window, and the other
 * files, narrowed by AcceptedFiles according to the kind, to OnDrop. The static ImageFileTest is
 * shared by every image target; while it is unset, the default extension test is used.
 */
#include "mainwindow/FileDropTarget.h"

#include "mainwindow/MainForm.h"
#include "mainwindow/cmdline/CmdLineFiles.h"
#include "mainwindow/dialogs/FileKinds.h"

#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

std::function<bool(const QString &path)> TFileDropTarget::ImageFileTest;

bool IsSingleProjectDrop(const QStringList &files)
{
    return files.size() == 1 && ClassifyCmdLineFile(files.first()) == cf_project;
}

bool DefaultIsSupportedImageFile(const QString &path)
{
    static const QStringList extensions{"gif", "vyi", "bmp", "png", "jpg", "jpeg"};
    const QFileInfo info(path);
    // The suffix is compared lower-cased, so "Logo.PNG" passes; isFile rejects folders and paths
    // that do not exist.
    return extensions.contains(info.suffix().toLower()) && info.isFile();
}

QStringList DroppedLocalFiles(const QMimeData *mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl &url : mime->urls()) {
        // Remote URLs are skipped, so a drag of web links alone gives an empty list and passes to
        // the control.
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

// The control is the parent, so the target is deleted with it; a null control leaves a target with
// no filter installed, which never sees a drag.
TFileDropTarget::TFileDropTarget(QWidget *control, int kind) : QObject(control), control_(control), kind_(kind)
{
    if (!control)
        return;
    control->setAcceptDrops(true);
    control->installEventFilter(this);
    // A scrolling control gets its drags on the viewport.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(control)) {
        viewport_ = area->viewport();
        viewport_->setAcceptDrops(true);
        viewport_->installEventFilter(this);
    }
}

TFileDropTarget::~TFileDropTarget() = default;

QStringList TFileDropTarget::AcceptedFiles(const QStringList &files) const
{
    if (files.isEmpty())
        return {};
    switch (kind_) {
    case dt_images: {
        QStringList images;
        const auto &test = ImageFileTest ? ImageFileTest : DefaultIsSupportedImageFile;
        for (const QString &f : files) {
            if (test(f))
                images << f;
        }
        return images;
    }
    case dt_fonts: {
        // position is not read after the call.
        int position = 0;
        return AcceptFiles(TFileTypeList::ForKind(fio_font, false, false), files, true, position);
    }
    case dt_charImage: {
        int position = 0;
        return AcceptFiles(TFileTypeList::ForKind(fio_char_image, false, false), files, true, position);
    }
    case dt_commands:
    case dt_macroList:
    case dt_macroText:
    case dt_messageList:
    case dt_messageText: {
        // These take one file, and only one that their filter takes.
        if (files.size() != 1)
            return {};
        int position = 0;
        return AcceptFiles(TFileTypeList::ForKind(kind_, false, false), files, false, position);
    }
    case dt_javaFiles:
        // Without an AcceptTest a Java target takes nothing but a lone project file.
        return AcceptTest && AcceptTest(files) ? files : QStringList();
    // dt_projectOnly lands here: it takes no files of its own and relies on the project rule in
    // Accepts and Drop.
    default:
        return {};
    }
}

bool TFileDropTarget::Accepts(const QStringList &files) const
{
    if (files.isEmpty())
        return false;
    // The project rule comes first, so every kind, dt_projectOnly included, shows the copy cursor
    // for a lone project file.
    return IsSingleProjectDrop(files) || !AcceptedFiles(files).isEmpty();
}

bool TFileDropTarget::Drop(const QStringList &files)
{
    if (files.isEmpty())
        return false;
    if (IsSingleProjectDrop(files)) {
        if (OnProjectDrop)
            return OnProjectDrop(files);
        TMForm *form = TMForm::Instance();
        return form && form->OpenDroppedProject(files);
    }
    const QStringList accepted = AcceptedFiles(files);
    // Accepted files with no OnDrop count as not taken.
    if (accepted.isEmpty() || !OnDrop)
        return false;
    OnDrop(accepted);
    return true;
}

bool TFileDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    if (!enabled_ || (watched != control_ && watched != viewport_))
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        const QStringList files = DroppedLocalFiles(drag->mimeData());
        // Text and other drags are the control's own.
        if (files.isEmpty())
            return false;
        if (Accepts(files)) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        // Once the drag carries files, the event is consumed even when ignored, so the control's
        // own drag handling never sees file drags.
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList files = DroppedLocalFiles(drop->mimeData());
        if (files.isEmpty())
            return false;
        // The drop position is in the watched widget's coordinates (control or viewport), so it is
        // mapped to the screen before the test.
        if (IgnoreDropAt && IgnoreDropAt(static_cast<QWidget *>(watched)->mapToGlobal(drop->position().toPoint()))) {
            drop->ignore();
            return true;
        }
        if (Accepts(files)) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // Drop runs the checks again; its result is not needed because the event has already
            // been accepted.
            Drop(files);
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        return false;
    }
}
