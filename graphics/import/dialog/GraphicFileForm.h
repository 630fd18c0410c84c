#pragma once
// The "Select Image Area" dialog: the step between a picture and its
// import. It shows the picture read by the import's file reader against the
// display size and lets the user crop it to a selection or scale the
// selection down to the display. One long-lived instance; the add flow
// opens it once per file with OpenImage and reads back GetSelectionRect and
// ScaleDown. The screenshot source drives it through OpenImage, EnableOk,
// SetModalResult, UpdatePreview and ScreenshotPicture.
#include "graphics/convert/Fitting.h"
#include "graphics/import/GraphicFileReader.h"
#include "graphics/import/widgets/ImageSources.h"
#include "graphics/preview/core/SelectionEditing.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;
class TEEProm;
class THtmlLabel;
class TDialogResizer;
class TImageAreaBox;
class TOfficeStatusBar;
class TProgressStatus;

class TGraphicFileForm final : public QDialog, public IImageAreaDialog {
    Q_OBJECT
public:
    // reader: the import's file reader, whose picture and selection the
    // dialog shows and edits (it outlives the dialog).
    explicit TGraphicFileForm(TGraphicFileReader &reader, QWidget *parent = nullptr);
    // The program's one dialog, with a reader of its own over the project.
    explicit TGraphicFileForm(TEEProm &project, QWidget *parent = nullptr);
    ~TGraphicFileForm() override;

    // The program's instance (the last one made, null once it is gone).
    static TGraphicFileForm *Instance();

    // ---- what the import's callers use
    // 1 OK, 7 Skip, 2 Cancel (also when the picture cannot be read).
    int OpenImage(const QString &path) override;
    TSelectionRect GetSelectionRect() const;
    void SetSelectionRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    bool ScaleDown = false;
    bool SkipDialogWhenFits = false;
    bool MultipleFiles = false;
    // 0 image files, 1 clipboard image, 2 panel screenshot.
    int SourceKind = 0;

    // ---- the screenshot
    // The screenshot presets: the whole picture, scaled down, always shown.
    void PrepareScreenshot() override;
    void EnableOk(bool enabled) override;
    // Closes the shown dialog with the result.
    void SetModalResult(int result) override;
    // Repaints the preview: all of it for a negative first row, else the band.
    void UpdatePreview(int firstRow, int rowCount) override;
    // The picture the panel's screen is read into.
    QImage &ScreenshotPicture() override { return reader_.PreviewImage.image; }
    TProgressStatus *ScreenshotProgress() const { return screenshotProgress_.get(); }
    // Posted once the dialog shows a screenshot being received.
    std::function<void()> OnStartScreenshotRead;

    // ---- the reader's state (forwarded)
    TGraphicFileReader &Reader() { return reader_; }
    bool LoadImageFile(const QString &path, bool quiet, bool forDisplay)
    {
        return reader_.LoadImageFile(path, quiet, forDisplay);
    }
    void ResetSelection() { reader_.ResetSelection(); }

    // ---- where the dialog gets the display size and the temporary folder
    std::function<QSize()> DisplaySize;
    std::function<QString()> TempGraphPath;
    // Shows the dialog modally; tests answer it like a user.
    std::function<int(TGraphicFileForm &)> ExecuteModal;

    // ---- the dialog's operations
    void DrawSelection();
    void SetScaleDown(bool flag);
    void UpdateModeButtons(bool enableScale, bool scaleDown);
    void UpdateStatusPanels(bool scaleDown);
    void AdjustFormSize();
    QSize GetPreviewArea() const;
    void CropClick();
    void StretchClick();
    bool Drawing = false;
    int DragHandle = 0;
    int32_t GrabX = 0;
    int32_t GrabY = 0;

    QWidget *PreviewFrame() const;
    QPushButton *OkButton() const { return okButton_; }

    // Test window: the tests look inside through these; the program does not call them.
    // ---- widgets tests reach
    QWidget *HintPanel() const { return hintPanel_; }
    THtmlLabel *ScaleHTMLabel() const { return scaleHTMLabel_; }
    QWidget *Bevel() const { return bevel_; }
    QRadioButton *CropORB() const { return cropORB_; }
    QRadioButton *ScaleORB() const { return scaleORB_; }
    QPushButton *SkipButton() const { return skipButton_; }

    QPushButton *CancelButton() const { return cancelButton_; }
    QWidget *ButtonPanel() const { return buttonPanel_; }
    TOfficeStatusBar *StatusBar() const { return statusBar_; }
    QString PanelText(int index) const;
    // The preview as painted (the picture, the border and the outline).
    QImage PreviewPicture() const;
    bool OutlineShown() const;
    bool ScreenshotReceiving() const;
    bool ScreenshotComplete() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Escape and the close box answer like Cancel (2).
    void done(int result) override;

private:
    friend class TImageAreaBox;
    void Build();
    void ArrangeButtons();
    void SetPanelText(int index, const QString &text);
    QSize DisplaySizeNow() const;
    TSelectionState Selection() const;
    TSelectionContext SelectionContext() const;
    void SetSelection(const TSelectionState &s);
    void PreviewMouseDown(QPoint at);
    void PreviewMouseMove(QPoint at);
    void PreviewMouseUp();
    void UpdateCursor(int code);
    bool WriteScreenshot(const QString &path);

    std::unique_ptr<TGraphicFileReader> ownReader_;
    TGraphicFileReader &reader_;
    QWidget *hintPanel_ = nullptr;
    THtmlLabel *scaleHTMLabel_ = nullptr;
    QWidget *bevel_ = nullptr;
    TImageAreaBox *previewBox_ = nullptr;
    QWidget *buttonPanel_ = nullptr;
    QRadioButton *cropORB_ = nullptr;
    QRadioButton *scaleORB_ = nullptr;
    QPushButton *okButton_ = nullptr;
    QPushButton *skipButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
    TOfficeStatusBar *statusBar_ = nullptr;
    std::unique_ptr<TDialogResizer> resizer_;
    std::unique_ptr<TProgressStatus> screenshotProgress_;
    QImage frameImage_;
    QImage scaledPreview_;
    qint64 scaledPreviewKey_ = 0;
    bool shown_ = false;
};
