/*
 * Supplies the picture files an import works on. Files can come from the open dialog, which draws
 * a timer-driven thumbnail of the selected file into its list view and shows the pixel size in its
 * bottom label. Clipboard images and panel screenshots are first written by CreateTempFileName as
 * new files in the temporary graphics folder, and that folder is created if the user agrees. A
 * screenshot runs through the image-area dialog: ReceiveScreenshot sends the session's event and
 * progress reports to this object, the dialog posts StartScreenshotRead, and ScreenshotEvent
 * follows the arriving rows and the end of the read. The earlier reports are put back once the
 * dialog closes.
 */
#include "graphics/import/widgets/ImageSources.h"

#include "foundation/UserInteraction.h"
#include "graphics/convert/Fitting.h"
#include "graphics/files/ImportLimits.h"
#include "graphics/import/TempFileNames.h"
#include "ui/dialogs/OpenPictDialog.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QTimer>

#include <filesystem>
#include <system_error>

namespace {

// Wraps %1 in an underlined link with the GoOptions:3 target and then sets the text colour back to
// black, so a message box can point the user at the folder setting.
const QString FolderLink = QStringLiteral("<A href=\"GoOptions:3\"><U>%1</U></A><FONT color=\"#000000\">");

QString OpenFilters()
{
    // Entries are separated by ";;". In each entry the parenthesised group at the end holds the
    // space-separated patterns QFileDialog filters by; the text before that group is the label.
    return QStringLiteral("All Graphic Formats (*.bmp,*.gif,*.jpg,*.png,*.vyi) (*.bmp *.gif *.jpg *.jpeg *.png *.vyi);;"
                          "Bitmap (*.bmp) (*.bmp);;GIF (*.gif) (*.gif);;JPEG (*.jpg,*.jpeg) (*.jpg *.jpeg);;"
                          "PNG (*.png) (*.png);;Raw Vyla Graphics Image (*.vyi) (*.vyi)");
}

// The thumbnail's frame: a white card with a thin grey edge and a soft
// shadow at its right and bottom.
void DrawThumbnailFrame(QImage &holder)
{
    // Example for a 100 x 80 holder: grey strips at rows 77-79 from x 4 and at columns 97-99 from
    // y 4 form the shadow, and the white card covers 97 x 77 with a grey edge drawn on its border.
    // Starting the strips at 4 leaves the shadow's outer corners white.
    QPainter p(&holder);
    const int w = holder.width(), h = holder.height();
    p.fillRect(holder.rect(), Qt::white);
    p.fillRect(QRect(4, h - 3, w - 4, 3), QColor(0xC8, 0xC8, 0xC8));
    p.fillRect(QRect(w - 3, 4, 3, h - 4), QColor(0xC8, 0xC8, 0xC8));
    p.fillRect(QRect(0, 0, w - 3, h - 3), Qt::white);
    p.setPen(QColor(0xA0, 0xA0, 0xA0));
    p.drawRect(QRect(0, 0, w - 4, h - 4));
}

} // namespace

TImageSources::TImageSources(TEEProm &project, QWidget *owner)
    : owner_(owner)
    , reader_(project)
{
}

TImageSources::~TImageSources() = default;

// ----------------------------------------------------------- temporary files

QString TImageSources::CreateTempFileName(int kind, int width, int height)
{
    // The clipboard is checked first, so an empty clipboard returns quietly and never reaches the
    // messages about the folder.
    if (kind == SOURCE_CLIPBOARD && !ClipboardHasBitmap())
        return QString();
    if (kind != SOURCE_CLIPBOARD &&
        (width < 1 || height < 1 || width > MaxScreenshotSide || height > MaxScreenshotSide)) {
        // The size comes from the panel: checked before anything is made.
        ShowMsgBox(QStringLiteral("Error reading screenshot\fThe panel reported an invalid screen size (%1 x %2 "
                                  "pixel).")
                       .arg(width)
                       .arg(height),
                   MB_OK | MB_ICONHAND);
        return QString();
    }
    // An unset folder is not guessed. The message carries a link to the options instead.
    QString folder = CurrentOptions().TempGraphPath;
    if (folder.isEmpty()) {
        ShowMsgBox(QStringLiteral("No temporary graphics folder defined\fTo process clipboard images or images read "
                                  "back from the\nVyla panel a temporary graphics folder must exists.\n\nPlease ") +
                       FolderLink.arg(QStringLiteral("select the temporary folder")) + QStringLiteral(" first."),
                   MB_OK | MB_ICONASTERISK);
        return QString();
    }
    // The slash is added so the folder is handed on in one form, whether or not the option ends
    // with one.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!QFileInfo(folder).isDir()) {
        const int answer =
            ShowMsgBox(QStringLiteral("Temporary graphics folder does not exist\fTo process clipboard images or "
                                      "images read back from the\nVyla panel a ") +
                           FolderLink.arg(QStringLiteral("temporary graphics folder")) +
                           QStringLiteral(" must exists.\n\nSelected temporary folder:\n%1\n\nCreate the folder now ?")
                               .arg(folder.toHtmlEscaped()),
                       MB_YESNO | MB_ICONQUESTION);
        if (answer != IDYES)
            return QString();
        // With an error_code argument, create_directories reports failure through the code instead
        // of throwing. The isDir test that follows also covers a call that reported no error but
        // left no folder; that case gets its own reason text.
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), error);
        if (error || !QFileInfo(folder).isDir()) {
            // The reason is HTML-escaped because the message text also carries rich-text markup.
            const QString reason = error ? QString::fromLocal8Bit(error.message().c_str())
                                         : QStringLiteral("The path names something that is not a folder.");
            ShowMsgBox(QStringLiteral("Error on creating path for temporary graphic files\fError: '%1'")
                           .arg(reason.toHtmlEscaped()),
                       MB_OK | MB_ICONHAND);
            return QString();
        }
    }

    QImage picture;
    if (kind == SOURCE_CLIPBOARD) {
        // The image itself is read here. ClipboardHasBitmap only looked at the MIME data, so a
        // null image still ends quietly with an empty name.
        picture = QGuiApplication::clipboard()->image();
        if (picture.isNull())
            return QString();
        if (!importlimits::PictureSizeAllowed(picture.width(), picture.height())) {
            ShowMsgBox(QStringLiteral("Unable to store the clipboard image\fThe picture is too large (%1 x %2 pixel, "
                                      "at most 16384 x 16384 and 64 megapixels).")
                           .arg(picture.width())
                           .arg(picture.height()),
                       MB_OK | MB_ICONHAND);
            return QString();
        }
    } else {
        // A screenshot starts as a white picture of the panel's size. The pixels read from the
        // panel later replace it through the dialog.
        picture = QImage(width, height, QImage::Format_RGB32);
        // A null image right after construction means the allocation failed, hence the
        // out-of-memory message.
        if (picture.isNull()) {
            ShowMsgBox(QStringLiteral("Error reading screenshot\fOut of memory"), MB_OK | MB_ICONHAND);
            return QString();
        }
        picture.fill(Qt::white);
    }
    QString error;
    const QString name = CreateTempFile(folder, picture, error);
    if (name.isEmpty()) {
        // A missing free name comes as a whole message; other failures as a reason.
        ShowMsgBox(error.contains(QLatin1Char('\f'))
                       ? error
                       : QStringLiteral("Unable to store the temporary graphic file\f") + error,
                   MB_OK | MB_ICONHAND);
        return QString();
    }
    return name;
}

// ----------------------------------------------------------------- clipboard

bool TImageSources::ClipboardHasBitmap()
{
    // Without a QGuiApplication (for example under a plain QCoreApplication) there is no clipboard
    // to ask, so the answer is false.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasImage();
}

bool TImageSources::LoadFromClipboard()
{
    // The clipboard kind takes its size from the image, so width and height are passed as zeros.
    const QString name = CreateTempFileName(SOURCE_CLIPBOARD, 0, 0);
    // Besides an empty name, a name whose file is not on disk also counts as a failure.
    if (name.isEmpty() || !QFileInfo::exists(name))
        return false;
    FileList = QStringList{name};
    SourceKind = SOURCE_CLIPBOARD;
    return true;
}

// ---------------------------------------------------------------- screenshot

bool TImageSources::ReceiveScreenshot(int width, int height)
{
    // FileList is emptied first, so every false return below leaves it empty.
    FileList.clear();
    if (!Dialog || !Session)
        return false;
    const QString name = CreateTempFileName(SOURCE_SCREENSHOT, width, height);
    SourceKind = SOURCE_SCREENSHOT;
    Dialog->PrepareScreenshot();
    Dialog->EnableOk(false);

    // The session reports to this source while the screenshot is read.
    auto savedEvent = Session->ScreenshotReports();
    auto savedProgress = Session->ProgressReports();
    // The reports reach this object only for the time of the dialog; the saved handlers are put
    // back right after it returns, on every path.
    Session->ScreenshotReports() = [this](int kind, int a, int b) { ScreenshotEvent(kind, a, b); };
    if (ScreenshotProgress)
        Session->ProgressReports() = ScreenshotProgress;
    // ScreenshotEvent reopens this file when the read finishes; it is cleared again once the
    // dialog has closed.
    screenshotFile_ = name;
    // An empty name skips the dialog and counts as a cancel. The setup calls above still ran, but
    // no file exists to delete.
    const int result = name.isEmpty() ? IDCANCEL : Dialog->OpenImage(name);
    // Any result other than OK stops a read the session may still be running.
    if (result != IDOK)
        Session->RequestCancel();
    Session->ScreenshotReports() = savedEvent;
    Session->ProgressReports() = savedProgress;
    screenshotFile_.clear();

    if (result == IDOK) {
        FileList.append(name);
        return true;
    }
    // A cancelled screenshot leaves no file behind.
    if (!name.isEmpty())
        DeleteTemporaryFileIn(name, CurrentOptions().TempGraphPath);
    return false;
}

void TImageSources::StartScreenshotRead()
{
    if (!Dialog)
        return;
    // Without a session the dialog is closed as cancelled right away.
    if (!Session) {
        Dialog->SetModalResult(IDCANCEL);
        return;
    }
    QImage &picture = Dialog->ScreenshotPicture();
    // The reference points into the dialog, so a picture below 24 bits is converted where it lives
    // and the session reads into the converted copy.
    if (picture.depth() < 24)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    // A null picture or a refused read closes the dialog as cancelled. Otherwise the session's
    // events drive the rest through ScreenshotEvent.
    if (picture.isNull() || !Session->ReadScreenshot(picture, picture.width(), picture.height()))
        Dialog->SetModalResult(IDCANCEL);
}

void TImageSources::ScreenshotEvent(int kind, int a, int b)
{
    if (!Dialog)
        return;
    // Kind 1 turns the progress display off (-1), enables OK and reopens the temporary file; by
    // the dialog's contract, that stores the read picture into the file. Kind 2 also turns
    // progress off and cancels. Unknown kinds are ignored.
    switch (kind) {
    case 0:
        Dialog->UpdatePreview(a, b);
        break;
    case 1:
        if (ScreenshotProgress)
            ScreenshotProgress(-1);
        Dialog->EnableOk(true);
        Dialog->OpenImage(screenshotFile_);
        break;
    case 2:
        if (ScreenshotProgress)
            ScreenshotProgress(-1);
        Dialog->SetModalResult(IDCANCEL);
        break;
    default:
        break;
    }
}

// --------------------------------------------------------------- open dialog

bool TImageSources::SelectFiles(const QString &folderIn, const QString &filePath, bool singleOnly)
{
    QString folder = folderIn;
    QString name;
    // A file path wins over the folder: "/pics/a.bmp" opens the dialog in "/pics" with a.bmp
    // selected.
    if (!filePath.isEmpty()) {
        const QFileInfo file(filePath);
        folder = file.absolutePath();
        name = file.fileName();
    }
    // The dialog stays in openDialog_ after SelectFiles returns, so OpenDialog can still reach it.
    openDialog_ = std::make_unique<TOpenPictDialog>(owner_);
    TOpenPictDialog &dialog = *openDialog_;
    dialog.Title = QStringLiteral("Load Graphics");
    dialog.Filter = OpenFilters();
    dialog.AllowMultiSelect = !singleOnly;
    dialog.Dialog()->setDefaultSuffix(QStringLiteral("bmp"));
    dialog.Dialog()->setOption(QFileDialog::ReadOnly, false);
    if (!folder.isEmpty())
        dialog.InitialDir = folder;
    if (!name.isEmpty()) {
        dialog.Dialog()->setDirectory(folder);
        dialog.Dialog()->selectFile(name);
    }

    // The thumbnail is made after the dialog has finished its own selection
    // handling: a 1 ms single shot on this thread.
    previewTimer_ = new QTimer(this);
    previewTimer_->setSingleShot(true);
    previewTimer_->setInterval(1);
    connect(previewTimer_, &QTimer::timeout, this, &TImageSources::CreateOpenPreview);
    previewListView_ = dialog.DialogListView();
    previewHolder_ = QImage();
    imageSize_.clear();
    PreviewPending = false;
    // The list view's own drawing is replaced: handled is set true and PaintOpenPreview fills the
    // whole area.
    previewListView_->OnCustomDraw = [this](QPainter &painter, const QRect &rect, bool &handled) {
        PaintOpenPreview(painter, rect);
        handled = true;
    };
    dialog.OnSelectionChange = [this](TOpenPictDialog *d) { SelectionChanged(d->FileName); };

    FileDialogOpen = true;
    // When ExecuteDialog is set, it runs instead of the real modal dialog.
    const bool confirmed = ExecuteDialog ? ExecuteDialog(dialog) : dialog.Execute();
    // Only a confirmed dialog with at least one file changes FileList and SourceKind. A cancel
    // keeps the previous list.
    if (confirmed && !dialog.Files.isEmpty()) {
        FileList = dialog.Files;
        SourceKind = SOURCE_FILES;
    }
    FileDialogOpen = false;
    // Once the timer is gone, a late SelectionChanged builds the thumbnail at once instead of
    // scheduling it.
    previewTimer_->stop();
    delete previewTimer_;
    previewTimer_ = nullptr;
    previewListView_ = nullptr;
    dialog.OnSelectionChange = nullptr;
    return confirmed && !dialog.Files.isEmpty();
}

QString TImageSources::FirstSelectedFile(const QString &text)
{
    // A text that names one existing file is returned unchanged.
    if (!text.isEmpty() && QFileInfo(text).isFile())
        return text;
    // Several files: the folder, then the names in quotes; the first counts.
    const qsizetype open = text.indexOf(QLatin1Char('"'));
    if (open < 0)
        return QString();
    // Example: for /pics/"a.bmp" "b.bmp", open is 6 and rest becomes /pics/a.bmp" "b.bmp". The
    // next quote from 6 is at 11, leaving /pics/a.bmp. Without a second quote, everything after
    // the first quote is kept.
    QString rest = text.left(open) + text.mid(open + 1);
    const qsizetype close = rest.indexOf(QLatin1Char('"'), open);
    if (close >= 0)
        rest = rest.left(close);
    return QFileInfo(rest).isFile() ? rest : QString();
}

void TImageSources::SelectionChanged(const QString &fileNameText)
{
    const QString file = FirstSelectedFile(fileNameText);
    // With no usable file, the thumbnail and size text are cleared, so the area reads "No preview
    // available".
    if (file.isEmpty()) {
        previewHolder_ = QImage();
        imageSize_.clear();
        if (openDialog_)
            openDialog_->BottomLabel()->clear();
        if (previewListView_)
            previewListView_->update();
        return;
    }
    PreviewFileName = file;
    // Outside the dialog (no timer) the thumbnail is made at once.
    if (!previewTimer_) {
        CreateOpenPreview();
        return;
    }
    const QFileInfo info(file);
    // A missing file or one over LargePreviewFile bytes clears the old thumbnail and sets
    // PreviewPending, so "Creating preview ..." shows until the timer fires. A smaller file keeps
    // the old thumbnail until the new one replaces it.
    if (!info.exists() || info.size() > LargePreviewFile) {
        PreviewPending = true;
        previewHolder_ = QImage();
        imageSize_.clear();
        if (openDialog_)
            openDialog_->BottomLabel()->clear();
        if (previewListView_)
            previewListView_->update();
    }
    // start() restarts a running timer, so selection changes that arrive before it fires produce
    // one thumbnail, for the last PreviewFileName.
    previewTimer_->start();
}

void TImageSources::CreateOpenPreview()
{
    // Without the list view a 200 x 169 area is assumed. 13 pixels stay free on each side, so 200
    // x 169 gives a 174 x 143 box, and the box never drops below 1 x 1.
    const QRect client = previewListView_ ? previewListView_->rect() : QRect(0, 0, 200, 169);
    const int boxWidth = std::max(client.width() - 26, 1), boxHeight = std::max(client.height() - 26, 1);
    previewHolder_ = QImage();
    imageSize_.clear();
    // If the file cannot be read, the thumbnail stays null and the size text empty.
    if (reader_.LoadImageFile(PreviewFileName, true, true)) {
        TSourcePicture source = reader_.PreviewImage;
        if (source.image.depth() < 24)
            source.image = source.image.convertToFormat(QImage::Format_RGB32);
        // Scaling down is asked for only when the picture is larger than the box in at least one
        // direction.
        bool scaleDown = boxWidth < reader_.ImageWidth || boxHeight < reader_.ImageHeight;
        TSelectionRect selection{0, 0, source.image.width(), source.image.height()};
        TSourcePicture fitted;
        try {
            StretchToDisplay(source, &fitted, selection, scaleDown, false, boxWidth, boxHeight, boxWidth, boxHeight);
        } catch (...) {
            fitted = TSourcePicture(); // no thumbnail rather than an error in the dialog
        }
        if (!fitted.image.isNull()) {
            // Adds a margin of 8 pixels on each side: a fitted 174 x 120 picture gives a 190 x 136
            // holder, drawn at 8, 8 inside the frame.
            previewHolder_ = QImage(fitted.image.width() + 16, fitted.image.height() + 16, QImage::Format_RGB32);
            DrawThumbnailFrame(previewHolder_);
            QPainter(&previewHolder_).drawImage(8, 8, fitted.image);
            imageSize_ = QStringLiteral("Image size: %1 x %2 px").arg(reader_.ImageWidth).arg(reader_.ImageHeight);
        }
    }
    // The label is set even to an empty text, which clears the previous file's size.
    if (openDialog_)
        openDialog_->BottomLabel()->setText(imageSize_);
    if (previewListView_)
        previewListView_->update();
    if (previewTimer_)
        previewTimer_->stop();
    // PreviewPending is cleared whether or not a thumbnail was made, so a failed read ends with
    // "No preview available".
    PreviewPending = false;
}

bool TImageSources::PreviewScheduled() const { return previewTimer_ && previewTimer_->isActive(); }

QString TImageSources::PreviewText() const
{
    // No text while a thumbnail exists, because the paint code draws the image instead.
    if (!previewHolder_.isNull())
        return QString();
    return PreviewPending ? QStringLiteral("Creating preview ...") : QStringLiteral("No preview available");
}

void TImageSources::PaintOpenPreview(QPainter &painter, const QRect &rect)
{
    painter.fillRect(rect, Qt::white);
    if (!previewHolder_.isNull()) {
        // The thumbnail is centred: a 190-wide holder in a 200-wide area is drawn at x 5.
        painter.drawImage((rect.width() - previewHolder_.width()) / 2, (rect.height() - previewHolder_.height()) / 2,
                          previewHolder_);
        // Painting a thumbnail also ends the pending state.
        PreviewPending = false;
    } else {
        painter.setPen(Qt::black);
        painter.drawText(rect, Qt::AlignCenter, PreviewText());
    }
}
