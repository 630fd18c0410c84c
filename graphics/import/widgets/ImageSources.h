#pragma once
// Where pictures for the import come from: image files chosen in the open
// dialog (with a thumbnail of the selected file), the clipboard image, and a
// screenshot read from the connected panel. Clipboard images and screenshots
// are first stored as temporary bitmaps in the temporary graphics folder, so
// everything after this point handles one kind of input: a file.
#include "graphics/import/GraphicFileReader.h"
#include "graphics/import/GraphicImport.h"
#include "graphics/import/ScreenshotSession.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTimer;
class TEEProm;
class TOpenPictDialog;
class TPictPreview;

// What the screenshot needs of the Select Image Area dialog, which
// implements it. The dialog, shown by OpenImage with its OK button disabled
// for a screenshot (SourceKind 2), posts TImageSources::StartScreenshotRead.
class IImageAreaDialog {
public:
    virtual ~IImageAreaDialog() = default;
    // The screenshot presets: the whole picture selected, scaled down, the
    // dialog shown even when the picture fits.
    virtual void PrepareScreenshot() = 0;
    // Opens the picture file in the dialog (modally while it is not shown
    // yet); the dialog's modal result, 1 when the user confirmed it. With OK
    // enabled and a screenshot picture read, the dialog first stores that
    // picture into the file.
    virtual int OpenImage(const QString &fileName) = 0;
    virtual void EnableOk(bool enabled) = 0;
    // Closes the dialog with the result (2: cancelled).
    virtual void SetModalResult(int result) = 0;
    // Rows top ... top + count - 1 of the screenshot picture have arrived.
    virtual void UpdatePreview(int top, int count) = 0;
    // The picture the panel's display is read into (the dialog's preview
    // image); it lives as long as the dialog.
    virtual QImage &ScreenshotPicture() = 0;
};

// Largest panel display a screenshot accepts, a side.
inline constexpr int MaxScreenshotSide = 4096;

class TImageSources : public QObject {
    Q_OBJECT
public:
    enum { SOURCE_FILES = 0, SOURCE_CLIPBOARD = 1, SOURCE_SCREENSHOT = 2 };

    // project: for reading thumbnails (.vyi files need the project's model);
    // owner: the parent of the open dialog (the sources have no parent: the
    // one who makes them frees them).
    explicit TImageSources(TEEProm &project, QWidget *owner = nullptr);
    ~TImageSources() override;

    // The options in force (TempGraphPath); the default: built-in values.
    std::function<TImportOptions()> Options;
    // The dialog the screenshot runs through and the session it reads from;
    // without either, no screenshot can be taken.
    IImageAreaDialog *Dialog = nullptr;
    IScreenshotSession *Session = nullptr;
    // The dialog's own progress display while a screenshot is read (-1:
    // off); none: the session's usual one.
    std::function<void(int percent)> ScreenshotProgress;

    // Full paths of the pictures to import, in the order the source gave.
    QStringList FileList;
    int SourceKind = SOURCE_FILES;
    // True while the open dialog of SelectFiles runs.
    bool FileDialogOpen = false;

    // The open dialog. A file path overrides the folder with its own and is
    // pre-selected. Confirmed: FileList holds the chosen files, SourceKind 0.
    bool SelectFiles(const QString &folder, const QString &filePath, bool singleOnly);
    // The clipboard image as the next temporary file; false, with no file
    // and no message, when the clipboard holds no image.
    bool LoadFromClipboard();
    static bool ClipboardHasBitmap();
    // A screenshot of the connected panel through the dialog; true when the
    // user confirmed it (FileList then holds its one temporary file), false
    // otherwise with FileList empty.
    bool ReceiveScreenshot(int width, int height);
    // Picks the next free temporary name in the temporary graphics folder
    // and stores there the clipboard image (kind 1) or a white picture of
    // width x height (other kinds). Empty text when nothing was stored.
    QString CreateTempFileName(int kind, int width, int height);

    // Called by the dialog (posted) once it shows the screenshot's white
    // picture with OK disabled.
    void StartScreenshotRead();
    // The session's screenshot events: 0 rows a ... a + b - 1 arrived, 1
    // finished, 2 failed.
    void ScreenshotEvent(int kind, int a, int b);

    // ---- the thumbnail of the open dialog
    // The first existing file named by the dialog's file-name text.
    static QString FirstSelectedFile(const QString &text);
    void SelectionChanged(const QString &fileNameText);
    void CreateOpenPreview();
    // The framed thumbnail; null when there is none.

    // Test window: the tests look inside through these; the program does not call them.
    const QImage &PreviewHolder() const { return previewHolder_; }

    QString PreviewText() const; // what an area without thumbnail says
    QString PreviewFileName;
    bool PreviewPending = false;
    // A thumbnail is waiting for its timer.
    bool PreviewScheduled() const;
    // Files above this size show "Creating preview ..." while the
    // thumbnail is made.
    static constexpr qint64 LargePreviewFile = 400000;

    // The open dialog while SelectFiles shows it (tests answer it).
    TOpenPictDialog *OpenDialog() const { return openDialog_.get(); }
    // Runs the open dialog; replaced by tests to answer like a user.
    std::function<bool(TOpenPictDialog &)> ExecuteDialog;

private:
    TImportOptions CurrentOptions() const { return Options ? Options() : TImportOptions(); }
    void PaintOpenPreview(QPainter &painter, const QRect &rect);

    QWidget *owner_;
    std::unique_ptr<TOpenPictDialog> openDialog_;
    QPointer<TPictPreview> previewListView_;
    TGraphicFileReader reader_;
    QImage previewHolder_;
    QTimer *previewTimer_ = nullptr;
    QString imageSize_;
    // Set while a screenshot is read.
    QString screenshotFile_;
    bool screenshotRunning_ = false;
};
