/*
 * A dialog that previews a picture being imported, scaled into a framed box, and lets the user
 * either crop it with a draggable selection rectangle or switch to scaling it down, while status
 * panels show the source, selection and result sizes. The picture and the selection live in a
 * TGraphicFileReader, owned or borrowed, which the form reads and writes directly; TImageAreaBox
 * paints the form's frameImage_ with the selection outline over it. OpenImage loads the file,
 * sizes the form, runs it modally and returns the result (1 OK, 2 cancel, 7 skip). For a
 * screenshot the dialog opens while rows still arrive and UpdatePreview draws just those rows;
 * once the picture is complete a further OpenImage call writes it to the path and refreshes the
 * dialog already on screen.
 */
#include "graphics/import/dialog/GraphicFileForm.h"

#include "foundation/UserInteraction.h"
#include "foundation/widgets/WindowHelpers.h"
#include "graphics/import/TempFileNames.h"
#include "graphics/preview/core/PreviewRender.h"
#include "ui/Cursors.h"
#include "ui/ProgressStatus.h"
#include "ui/Styles.h"
#include "ui/dialogs/DialogResizer.h"
#include "ui/html/HtmlLabel.h"
#include "ui/html/HtmlLayout.h"
#include "ui/kit/OfficeStatusBar.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The visible preview: the picture scaled into its card border, with the
// selection outline and its eight handles painted over it.
class TImageAreaBox final : public QWidget {
public:
    // Mouse tracking delivers moves without a pressed button, so the cursor can change over the
    // selection's handles; the opaque attribute holds because paintEvent fills the whole
    // rectangle.
    explicit TImageAreaBox(TGraphicFileForm &form, QWidget *parent) : QWidget(parent), form_(form)
    {
        setObjectName(QStringLiteral("PreviewFrame"));
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // The preview as an image, converted to RGB32 with the outline painted onto the converted
    // copy; PreviewPicture hands it out.
    QImage Composed() const
    {
        QImage image = form_.frameImage_.convertToFormat(QImage::Format_RGB32);
        if (!image.isNull() && form_.OutlineShown()) {
            QPainter painter(&image);
            PaintOutline(painter);
        }
        return image;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.drawImage(0, 0, form_.frameImage_);
        if (form_.OutlineShown())
            PaintOutline(painter);
    }
    void mousePressEvent(QMouseEvent *event) override { form_.PreviewMouseDown(event->position().toPoint()); }
    void mouseMoveEvent(QMouseEvent *event) override { form_.PreviewMouseMove(event->position().toPoint()); }
    void mouseReleaseEvent(QMouseEvent *) override { form_.PreviewMouseUp(); }
    void leaveEvent(QEvent *) override { SetControlCursor(this, crDefault); }

private:
    // Selection coordinates are picture pixels mapped by PreviewScale and shifted by the 8-pixel
    // border at which the picture sits inside frameImage_: with scale 0.5 and SelectionX 100, left
    // is 58.
    void PaintOutline(QPainter &painter) const
    {
        const TGraphicFileReader &r = form_.reader_;
        const double s = r.PreviewScale;
        const int left = int(std::trunc(r.SelectionX * s + 8));
        const int top = int(std::trunc(r.SelectionY * s + 8));
        const int right = int(std::trunc((r.SelectionX + r.SelectionWidth) * s + 8));
        const int bottom = int(std::trunc((r.SelectionY + r.SelectionHeight) * s + 8));
        const int hw = int(std::trunc(r.SelectionWidth * s * 0.5));
        const int hh = int(std::trunc(r.SelectionHeight * s * 0.5));
        // Yellow while scaling down, cyan while cropping; the difference
        // composition keeps the outline visible on any picture.
        const QColor color = form_.ScaleDown ? QColor(255, 255, 0) : QColor(0, 255, 255);
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        QPen dotted(color, 1, Qt::DotLine);
        dotted.setCosmetic(true);
        painter.setBrush(Qt::NoBrush);
        // Corners and side midpoints, clockwise from the top-left, each drawn as a 4 by 4 square
        // centred on its point.
        const QPoint handles[8] = {{left, top},          {left + hw, top},         {right, top},
                                   {right, top + hh},    {right, bottom},          {left + hw, bottom},
                                   {left, bottom},       {left, top + hh}};
        painter.setPen(QPen(color, 1, Qt::SolidLine));
        for (const QPoint &h : handles)
            painter.drawRect(QRect(h.x() - 2, h.y() - 2, 4, 4));
        painter.setPen(dotted);
        // The dotted segments stop 3 pixels short of each handle so they run between the squares;
        // a segment of zero length is not drawn.
        const auto line = [&painter](int x0, int y0, int x1, int y1) {
            if (x0 != x1 || y0 != y1)
                painter.drawLine(x0, y0, x1, y1);
        };
        line(left + 3, top, left + hw - 3, top);
        line(left + hw + 3, top, right - 3, top);
        line(right, top + 3, right, top + hh - 3);
        line(right, top + hh + 3, right, bottom - 3);
        line(right - 3, bottom, left + hw + 3, bottom);
        line(left + hw - 3, bottom, left + 3, bottom);
        line(left, bottom - 3, left, top + hh + 3);
        line(left, top + hh - 3, left, top + 3);
    }

    TGraphicFileForm &form_;
};

namespace {

// The leading space keeps the figure apart from the panel's image, as in " 480px".
QString Px(int value) { return QStringLiteral(" %1px").arg(value); }
// The width panels name their figure: the picture, the selection, the result.
QString Labelled(const char *what, int value) { return QStringLiteral(" %1 %2px").arg(QLatin1String(what)).arg(value); }

// The form currently open, for Instance(): Build sets it last, and the destructor clears it only
// while it still names that form, so destroying an older form leaves a newer one registered.
TGraphicFileForm *&CurrentInstance()
{
    static TGraphicFileForm *instance = nullptr;
    return instance;
}

} // namespace

TGraphicFileForm *TGraphicFileForm::Instance() { return CurrentInstance(); }

TGraphicFileForm::TGraphicFileForm(TGraphicFileReader &reader, QWidget *parent) : QDialog(parent), reader_(reader)
{
    Build();
}

// A form made from a project owns its reader; initialising reader_ from *ownReader_ needs
// ownReader_ to be declared before reader_ in the class.
TGraphicFileForm::TGraphicFileForm(TEEProm &project, QWidget *parent)
    : QDialog(parent), ownReader_(std::make_unique<TGraphicFileReader>(project)), reader_(*ownReader_)
{
    Build();
}

void TGraphicFileForm::Build()
{
    setObjectName(QStringLiteral("GraphicFileForm"));
    setWindowTitle(tr("Select Image Area"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    // Default hooks: a 640 by 480 display and a plain exec(); a caller may replace either before
    // OpenImage.
    DisplaySize = [] { return QSize(640, 480); };
    ExecuteModal = [](TGraphicFileForm &form) { return form.exec(); };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The hint panel starts hidden; OpenImage shows it only for a picture larger than the display.
    hintPanel_ = new QWidget(this);
    hintPanel_->setObjectName(QStringLiteral("HintPanel"));
    hintPanel_->setFixedHeight(61);
    hintPanel_->setAutoFillBackground(true);
    QPalette hintPalette = hintPanel_->palette();
    hintPalette.setColor(QPalette::Window, QColor(240, 240, 240));
    hintPanel_->setPalette(hintPalette);
    auto *hintLayout = new QVBoxLayout(hintPanel_);
    hintLayout->setContentsMargins(4, 10, 4, 0);
    scaleHTMLabel_ = new THtmlLabel(hintPanel_);
    scaleHTMLabel_->setObjectName(QStringLiteral("ScaleHTMLabel"));
    scaleHTMLabel_->setTextColor(QColor(0, 51, 188));
    QFont hintFont(QStringLiteral("Tahoma"));
    hintFont.setPixelSize(15);
    scaleHTMLabel_->setFont(hintFont);
    hintLayout->addWidget(scaleHTMLabel_);
    hintLayout->addStretch(1);
    hintPanel_->hide();
    layout->addWidget(hintPanel_);

    bevel_ = new QWidget(this);
    bevel_->setObjectName(QStringLiteral("Bevel"));
    bevel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The preview box is a child of the bevel outside any layout; UpdatePreview places and sizes
    // it by hand.
    previewBox_ = new TImageAreaBox(*this, bevel_);
    layout->addWidget(bevel_, 1);

    buttonPanel_ = new QWidget(this);
    buttonPanel_->setObjectName(QStringLiteral("ButtonPanel"));
    buttonPanel_->setFixedHeight(45);
    buttonPanel_->setAutoFillBackground(true);
    buttonPanel_->setPalette(hintPalette);
    cropORB_ = new QRadioButton(tr("C&rop to selection"), buttonPanel_);
    cropORB_->setObjectName(QStringLiteral("CropORB"));
    cropORB_->setToolTip(tr("Crops the picture to the selection rectangle."));
    cropORB_->setChecked(true);
    scaleORB_ = new QRadioButton(tr("Scale &down"), buttonPanel_);
    scaleORB_->setObjectName(QStringLiteral("ScaleORB"));
    scaleORB_->setToolTip(tr("<b>Scale down</b><br>The selection rectangle area will be scaled down to fit into the "
                             "avaliable size, the original aspect ratio will be kept."));
    // Scaling down starts disabled; UpdateModeButtons enables it only for a picture that does not
    // fit the display.
    scaleORB_->setEnabled(false);
    cropORB_->move(10, 13);
    cropORB_->adjustSize();
    scaleORB_->move(cropORB_->x() + cropORB_->width() + 16, 13);
    scaleORB_->adjustSize();
    connect(cropORB_, &QRadioButton::clicked, this, &TGraphicFileForm::CropClick);
    connect(scaleORB_, &QRadioButton::clicked, this, &TGraphicFileForm::StretchClick);
    const auto makeButton = [this](const QString &text, const char *name, int result) {
        auto *button = new QPushButton(text, buttonPanel_);
        button->setObjectName(QLatin1String(name));
        button->resize(ScaleToFormDpi(this, 70), ScaleToFormDpi(this, 23));
        button->move(0, 11);
        // Each button closes the dialog with its own result (OK 1, Skip 7, Cancel 2);
        // ArrangeButtons sets their horizontal places.
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        return button;
    };
    okButton_ = makeButton(tr("&OK"), "OkButton", 1);
    okButton_->setDefault(true);
    skipButton_ = makeButton(tr("&Skip"), "SkipButton", 7);
    skipButton_->hide();
    cancelButton_ = makeButton(tr("&Cancel"), "CancelButton", 2);
    layout->addWidget(buttonPanel_);

    statusBar_ = new TOfficeStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("AdvOfficeStatusBar"));
    statusBar_->setFixedHeight(23);
    // Seven panels: width and height of the source (0, 1), of the selection (2, 3) and of the
    // result (4, 5), then panel 6 as a stretching filler; width panels are 125 wide, height panels
    // 70.
    statusBar_->SetPanelCount(7);
    const char *hints[6] = {"Width of original graphic",    "Height of original graphic",
                            "Width of selection rectangle", "Height of selection rectangle",
                            "Stretched width of graphic",   "Stretched height of graphic"};
    for (int i = 0; i < 7; ++i) {
        TOfficeStatusPanel *panel = statusBar_->OfficePanel(i);
        panel->SetStyle(i < 6 ? spsImageText : spsText);
        panel->SetPanelWidth(i < 6 ? (i % 2 == 0 ? 125 : 70) : 25);
        if (i < 6)
            panel->setToolTip(tr(hints[i]));
    }
    statusBar_->OfficePanel(6)->SetStretch(true);
    layout->addWidget(statusBar_);
    // Panel 5 doubles as the screenshot progress display, drawn through OnDrawPanel below once
    // UpdateStatusPanels makes it owner-drawn.
    screenshotProgress_ = std::make_unique<TProgressStatus>(statusBar_->OfficePanel(5), 5);
    screenshotProgress_->OnProgress(-1);
    screenshotProgress_->SetHintTitle(tr("Receiving Screenshot"));
    screenshotProgress_->SetHintNotes(tr("Data is currently received from the Vyla panel for creating the screenshot."));
    statusBar_->OnDrawPanel = [this](QPainter &painter, const QRect &rect, int index) {
        if (index == 5)
            screenshotProgress_->DrawPanel(painter, rect);
    };

    resizer_ = std::make_unique<TDialogResizer>(this);
    resizer_->SetGripDrawControl(statusBar_);
    resize(709, 651);
    reader_.ResetSelection();
    // The screen needs no more of a large picture than its own size.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        reader_.DisplaySide = std::max({1024, screen->availableSize().width(), screen->availableSize().height()});
    else
        reader_.DisplaySide = 2048;
    CurrentInstance() = this;
}

TGraphicFileForm::~TGraphicFileForm()
{
    if (CurrentInstance() == this)
        CurrentInstance() = nullptr;
}

QWidget *TGraphicFileForm::PreviewFrame() const { return previewBox_; }

QSize TGraphicFileForm::DisplaySizeNow() const
{
    // An empty DisplaySize hook falls back to 640 by 480, and the size is at least 1 by 1 so the
    // fit tests and scaling never see zero.
    const QSize size = DisplaySize ? DisplaySize() : QSize(640, 480);
    return size.expandedTo(QSize(1, 1));
}

// The screenshot state is read from the OK button: PrepareScreenshot disables it while rows
// arrive, so enabling it is what marks the screenshot complete.
bool TGraphicFileForm::ScreenshotReceiving() const { return SourceKind == 2 && !okButton_->isEnabled(); }
bool TGraphicFileForm::ScreenshotComplete() const { return SourceKind == 2 && okButton_->isEnabled(); }
bool TGraphicFileForm::OutlineShown() const
{
    return reader_.CropAllowed && reader_.SelectionWidth > 0 && reader_.SelectionHeight > 0;
}

QString TGraphicFileForm::PanelText(int index) const { return statusBar_->OfficePanel(index)->PanelText(); }

void TGraphicFileForm::SetPanelText(int index, const QString &text)
{
    // Setting text only when it changes spares the status bar a redraw on every mouse move.
    TOfficeStatusPanel *panel = statusBar_->OfficePanel(index);
    if (panel->PanelText() != text)
        panel->SetPanelText(text);
}

QImage TGraphicFileForm::PreviewPicture() const { return previewBox_->Composed(); }

TSelectionRect TGraphicFileForm::GetSelectionRect() const
{
    // Right and bottom are the position plus the size: x 10 and width 100 give right 110.
    return {reader_.SelectionX, reader_.SelectionY, reader_.SelectionX + reader_.SelectionWidth,
            reader_.SelectionY + reader_.SelectionHeight};
}

void TGraphicFileForm::SetSelectionRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    reader_.SelectionX = left;
    reader_.SelectionY = top;
    reader_.SelectionWidth = right - left;
    reader_.SelectionHeight = bottom - top;
}

// An empty selection makes OpenImage choose one; the dialog is always shown, and the disabled OK
// button marks the screenshot as still arriving.
void TGraphicFileForm::PrepareScreenshot()
{
    SourceKind = 2;
    SetSelectionRect(0, 0, 0, 0);
    ScaleDown = true;
    SkipDialogWhenFits = false;
    EnableOk(false);
}

void TGraphicFileForm::EnableOk(bool enabled) { okButton_->setEnabled(enabled); }

void TGraphicFileForm::SetModalResult(int result)
{
    // A visible dialog is closed with the result; otherwise the result is only stored.
    if (isVisible())
        done(result);
    else
        setResult(result);
}

bool TGraphicFileForm::WriteScreenshot(const QString &path)
{
    // Written beside the old file and renamed over it: a failed write leaves
    // no white placeholder that would be imported as the screenshot.
    QSaveFile file(path);
    QString reason;
    if (file.open(QIODevice::WriteOnly)) {
        QImageWriter writer(&file, "bmp");
        // Stored as 24-bit RGB, so any alpha is dropped; commit() replaces the old file only after
        // the whole bitmap is written.
        if (writer.write(reader_.PreviewImage.image.convertToFormat(QImage::Format_RGB888)) && file.commit())
            return true;
        // The writer's error is preferred; when it has none, the failure came from the file, for
        // example at commit.
        reason = writer.error() != QImageWriter::UnknownError ? writer.errorString() : file.errorString();
    } else {
        reason = file.errorString();
    }
    // Discards the unfinished copy so that the previous file stays as it was.
    file.cancelWriting();
    ShowMsgBox(QStringLiteral("Error on writing temporary graphic file\fFile name: '%1'\n%2")
                   .arg(EscapeHtml(QDir::toNativeSeparators(path)), EscapeHtml(reason)),
               MB_OK | MB_ICONHAND);
    return false;
}

int TGraphicFileForm::OpenImage(const QString &path)
{
    // The size is cleared before loading so the mode and panel updates below see no picture;
    // UpdateModeButtons then leaves the crop button alone.
    reader_.ImageWidth = 0;
    reader_.ImageHeight = 0;
    UpdateModeButtons(ScaleDown, ScaleDown);
    UpdateStatusPanels(false);
    // Decided before loading: a completed screenshot is written to the path and loaded again into
    // the dialog already on screen.
    const bool complete = ScreenshotComplete();
    if (complete && !WriteScreenshot(path)) {
        // A failed write closes the dialog as cancelled.
        SetModalResult(2);
        return 2;
    }
    // Read as the import converts it, so that the import takes this picture
    // instead of reading the file again; the screen shows DisplayImage.
    if (!reader_.LoadImageFile(path, false, false))
        return 2;
    // While a screenshot is still arriving, neither cropping nor scaling can be chosen.
    const bool receiving = ScreenshotReceiving();
    if (receiving) {
        cropORB_->setEnabled(false);
        scaleORB_->setEnabled(false);
    }
    const QSize display = DisplaySizeNow();
    // Both sides must fit: 800 by 480 on a 640 by 480 display does not fit.
    const bool fits = display.width() >= reader_.ImageWidth && display.height() >= reader_.ImageHeight;
    if (fits) {
        // With SkipDialogWhenFits a fitting picture is accepted at once without showing the
        // dialog; PrepareScreenshot turns this off for screenshots.
        if (SkipDialogWhenFits)
            return 1;
        hintPanel_->hide();
    } else {
        hintPanel_->show();
    }
    QString name = QFileInfo(path).fileName();
    // Source kind 1 is the clipboard and 2 a panel screenshot; both are shown with the temporary
    // file name in brackets.
    if (SourceKind == 1)
        name = QStringLiteral("Clipboard image (%1)").arg(name);
    else if (SourceKind == 2)
        name = QStringLiteral("Vyla image (%1)").arg(name);
    const int fontSize = GetStyleFontSize();
    QString hint;
    // %1 receives the style's font size through head.arg below.
    const QString head = QStringLiteral("<P align=\"center\">The size of the graphic is too large to fit the Vyla "
                                        "size.<BR><FONT color=\"#000000\" size=\"%1\" face=\"Tahoma\">");
    if (reader_.CropAllowed) {
        setWindowTitle(QStringLiteral("%1 - Select Image Area").arg(name));
        hint = head.arg(fontSize)
               + (receiving ? QStringLiteral("Please either crop the image or scale it down after receiving "
                                             "screenshot is finished.</FONT>")
                            : QStringLiteral("Please either crop the image or scale it down to fit the Vyla panel "
                                             "size.</FONT>"));
    } else {
        setWindowTitle(name);
        hint = head.arg(fontSize) + QStringLiteral("Please note, that this image can't be cropped or scaled down.</FONT>");
    }
    scaleHTMLabel_->setHtml(hint);
    // No selection yet: cropping from the top-left corner, over the whole picture while a
    // screenshot arrives, else over the part that fits the display; 1000 by 300 on 640 by 480
    // gives 640 by 300.
    if (reader_.SelectionWidth < 1 || reader_.SelectionHeight < 1) {
        ScaleDown = false;
        reader_.SelectionX = 0;
        reader_.SelectionY = 0;
        if (receiving) {
            reader_.SelectionWidth = reader_.ImageWidth;
            reader_.SelectionHeight = reader_.ImageHeight;
        } else {
            reader_.SelectionWidth = std::min(display.width(), reader_.ImageWidth);
            reader_.SelectionHeight = std::min(display.height(), reader_.ImageHeight);
        }
    }
    // A completed screenshot keeps the size the dialog already has on screen.
    if (!complete)
        AdjustFormSize();
    UpdateStatusPanels(ScaleDown);
    if (receiving) {
        scaleORB_->setEnabled(false);
        // The reader is told cropping is off, which also hides the outline and ignores the mouse
        // in the preview.
        reader_.CropAllowed = false;
    }
    if (!reader_.CropAllowed)
        cropORB_->setEnabled(false);
    SetPanelText(0, Labelled("Source", reader_.ImageWidth));
    SetPanelText(1, Px(reader_.ImageHeight));
    UpdatePreview(-1, 0);
    if (complete)
        return 2; // the dialog is on screen already; this call refreshed it
    // Runs the dialog through the ExecuteModal hook when set; shown_ is cleared once it returns.
    const int result = ExecuteModal ? ExecuteModal(*this) : exec();
    shown_ = false;
    // Cancel (2) and Skip (7) both discard a picture that came from a temporary file; the name
    // test here is only a first filter, DeleteTemporaryFileIn checks the folder.
    if (result != 1 && IsTempFileName(path)) {
        // Only a temporary file in the temporary folder is ours to delete; a
        // file of that name chosen from elsewhere belongs to the user.
        const QString folder = TempGraphPath ? TempGraphPath() : QString();
        // Without a temporary folder from the TempGraphPath hook, nothing is deleted.
        if (!folder.isEmpty())
            DeleteTemporaryFileIn(path, folder);
    }
    return result;
}

void TGraphicFileForm::AdjustFormSize()
{
    // Without a picture there is nothing to size the form for.
    if (reader_.ImageWidth <= 0 || reader_.ImageHeight <= 0)
        return;
    const int minW = ScaleToFormDpi(this, 450), minH = ScaleToFormDpi(this, 240);
    resizer_->SetEnableResize(true);
    const QSize display = DisplaySizeNow();
    TSelectionRect whole;
    bool scaleDown = true;
    const int targetW = SourceKind == 2 ? reader_.ImageWidth : 0;
    const int targetH = SourceKind == 2 ? reader_.ImageHeight : 0;
    StretchToDisplay(reader_.PreviewImage, nullptr, whole, scaleDown, true, targetW, targetH, display.width(),
                     display.height());
    // The size the whole picture takes on the display, read from the rectangle StretchToDisplay
    // wrote.
    const int fittedW = whole.right - whole.left, fittedH = whole.bottom - whole.top;
    // Sizes at which the preview area holds w x h (the area is the bevel less 26).
    const int extraW = width() - bevel_->width() + 26;
    const int extraH = height() - bevel_->height() + 26;
    QScreen *screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect work = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    // Largest size: no more than shows the picture at full size (but not below the minimum), and
    // within the screen's work area less 50 and 100 pixels; a picture 300 wide with extraW 26
    // gives maxW 450 at the minimum of 450.
    const int maxW = std::min(work.width() - 50, std::max(minW, reader_.ImageWidth + extraW));
    const int maxH = std::min(work.height() - 100, std::max(minH, reader_.ImageHeight + extraH));
    const int prefW = std::max(minW, fittedW + extraW);
    const int prefH = std::max(minH, fittedH + extraH);
    // When neither largest size exceeds the minimum, the form is fixed at that size with no grip;
    // otherwise it is resizable and opens at the fitted size, capped by the largest.
    if (maxW > minW || maxH > minH) {
        setMinimumSize(minW, minH);
        setMaximumSize(std::max(minW, maxW), std::max(minH, maxH));
        resizer_->SetMinimumSize(QSize(minW, minH));
        resize(std::min(maxW, prefW), std::min(maxH, prefH));
        resizer_->SetEnableResize(true);
        resizer_->SetShowGrip(true);
    } else {
        setFixedSize(std::max(minW, maxW), std::max(minH, maxH));
        resizer_->SetEnableResize(false);
        resizer_->SetShowGrip(false);
    }
    if (layout() != nullptr)
        layout()->activate();
    // A completed screenshot keeps the dialog where it is; any other open centres it on its owner.
    if (!ScreenshotComplete())
        CenterOnOwner(this);
}

QSize TGraphicFileForm::GetPreviewArea() const
{
    // The bevel less 26 pixels, but no larger than the picture itself, so a small picture is shown
    // at full size.
    return QSize(std::min(bevel_->width() - 26, reader_.ImageWidth), std::min(bevel_->height() - 26, reader_.ImageHeight));
}

void TGraphicFileForm::UpdatePreview(int firstRow, int rowCount)
{
    const QSize area = GetPreviewArea();
    const QSize display = DisplaySizeNow();
    const bool fits = display.width() >= reader_.ImageWidth && display.height() >= reader_.ImageHeight;
    // A picture that fits needs no scaling down, so the mode falls back to cropping.
    if (fits)
        ScaleDown = false;
    double scale = 1.0;
    int32_t fw = 16, fh = 16;
    // Gives the preview scale and the frame size, which includes the 8-pixel border on each side;
    // the 16 by 16 start is that border alone.
    ImagePreviewGeometry(reader_.ImageWidth, reader_.ImageHeight, area.width(), area.height(), scale, fw, fh);
    reader_.PreviewScale = scale;
    const bool scaled = reader_.ImageWidth > area.width() || reader_.ImageHeight > area.height();
    // The frame image is allocated again only when its size changes; otherwise it is reused and
    // painted over.
    if (frameImage_.size() != QSize(fw, fh))
        frameImage_ = QImage(fw, fh, QImage::Format_RGB32);
    // Centred in the bevel, at least 5 pixels from its left and top edges.
    const int left = std::max(5, (bevel_->width() - fw) / 2);
    const int top = std::max(5, (bevel_->height() - fh) / 2);
    if (previewBox_->geometry() != QRect(left, top, fw, fh))
        previewBox_->setGeometry(left, top, fw, fh);
    // An empty selection becomes the whole picture when scaling down, else the display size; the
    // clamps below then cut it, so 1000 by 300 on 640 by 480 ends at 640 by 300.
    if (reader_.SelectionWidth < 1 || reader_.SelectionHeight < 1) {
        if (ScaleDown) {
            reader_.SelectionWidth = std::max(1, reader_.ImageWidth);
            reader_.SelectionHeight = std::max(1, reader_.ImageHeight);
        } else {
            reader_.SelectionWidth = display.width();
            reader_.SelectionHeight = display.height();
        }
    }
    // After this the selection is never larger than the picture, and when cropping never larger
    // than the display.
    reader_.SelectionWidth = std::min(reader_.SelectionWidth, reader_.ImageWidth);
    reader_.SelectionHeight = std::min(reader_.SelectionHeight, reader_.ImageHeight);
    if (!ScaleDown) {
        reader_.SelectionWidth = std::min(reader_.SelectionWidth, display.width());
        reader_.SelectionHeight = std::min(reader_.SelectionHeight, display.height());
    }
    // A negative firstRow means a full redraw on white with the shadow frame; otherwise only newly
    // arrived rows are painted over what is there.
    if (firstRow < 0) {
        frameImage_.fill(Qt::white);
        DrawShadowFrame(frameImage_, 0);
    }
    // A screenshot arrives row by row in the picture itself; any other
    // picture is shown through its display image (flattened on white and,
    // when large, reduced in the reading step).
    const QImage &picture = SourceKind != 2 && !reader_.DisplayImage.isNull() ? reader_.DisplayImage
                                                                              : reader_.PreviewImage.image;
    if (!picture.isNull()) {
        QPainter painter(&frameImage_);
        if (scaled) {
            // The same area-averaging scaler as the import, so the preview
            // shows what the scaled-down graphic will look like; made once
            // per picture and size, not at every repaint.
            const QSize target(fw - 16, fh - 16);
            // Rebuilt when the target size or the picture's cache key differs from those of the
            // last scaled copy.
            if (scaledPreview_.size() != target || scaledPreviewKey_ != picture.cacheKey()) {
                // Area averaging only when shrinking in both directions; if either side must grow,
                // Qt's smooth scaling is used instead.
                scaledPreview_ = target.width() <= picture.width() && target.height() <= picture.height()
                                     ? AreaAverageScale(picture, picture.rect(), target)
                                     : picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                scaledPreviewKey_ = picture.cacheKey();
            }
            painter.drawImage(8, 8, scaledPreview_);
        } else if (firstRow < 0) {
            painter.drawImage(8, 8, picture);
        } else {
            // Rows firstRow to firstRow + rowCount - 1, clamped to the picture: first 470 with 20
            // rows on a 480-row picture draws rows 470 to 479.
            const int first = std::clamp(firstRow, 0, picture.height());
            const int last = std::clamp(firstRow + rowCount, first, picture.height());
            painter.drawImage(QPoint(8, 8 + first), picture, QRect(0, first, picture.width(), last - first));
        }
    }
    if (reader_.CropAllowed)
        DrawSelection();
    previewBox_->update();
}

void TGraphicFileForm::DrawSelection()
{
    // PreviewMouseMove ignores moves while this is set.
    Drawing = true;
    if (reader_.CropAllowed) {
        SetPanelText(0, Labelled("Source", reader_.ImageWidth));
        SetPanelText(1, Px(reader_.ImageHeight));
        SetPanelText(2, Labelled("Selection", reader_.SelectionWidth));
        SetPanelText(3, Px(reader_.SelectionHeight));
        if (ScaleDown) {
            TSelectionRect selection = GetSelectionRect();
            bool scaleDown = true;
            const QSize display = DisplaySizeNow();
            // Works on a copy of the selection, so only the result panels learn the scaled-down
            // size.
            StretchToDisplay(reader_.PreviewImage, nullptr, selection, scaleDown, true, 0, 0, display.width(),
                             display.height());
            SetPanelText(4, Labelled("Result", selection.right - selection.left));
            SetPanelText(5, Px(selection.bottom - selection.top));
        }
        const QSize display = DisplaySizeNow();
        // A picture that fits switches scaling down off and disables its button.
        if (display.width() >= reader_.ImageWidth && display.height() >= reader_.ImageHeight) {
            ScaleDown = false;
            UpdateModeButtons(false, false);
        } else {
            UpdateModeButtons(true, ScaleDown);
        }
    }
    previewBox_->update();
    Drawing = false;
}

void TGraphicFileForm::UpdateModeButtons(bool enableScale, bool scaleDown)
{
    if (scaleORB_->isEnabled() != enableScale)
        scaleORB_->setEnabled(enableScale);
    const bool scaleChecked = enableScale && scaleDown;
    if (scaleORB_->isChecked() != scaleChecked) {
        // Auto-exclusive radio buttons cannot be unchecked directly, so exclusivity is lifted
        // while both states are set and restored afterwards.
        scaleORB_->setAutoExclusive(false);
        scaleORB_->setChecked(scaleChecked);
        cropORB_->setAutoExclusive(false);
        cropORB_->setChecked(!scaleChecked);
        scaleORB_->setAutoExclusive(true);
        cropORB_->setAutoExclusive(true);
    } else if (cropORB_->isChecked() == scaleChecked) {
        cropORB_->setChecked(!scaleChecked);
    }
    if (reader_.ImageWidth > 0 && reader_.ImageHeight > 0) {
        // Crop stays available while scaling down or while the selection differs from the whole
        // picture; a full-picture selection in crop mode disables it.
        const bool cropEnabled = scaleDown || reader_.SelectionX > 0 || reader_.SelectionY > 0
                                 || reader_.SelectionWidth < reader_.ImageWidth
                                 || reader_.SelectionHeight < reader_.ImageHeight;
        if (cropORB_->isEnabled() != cropEnabled)
            cropORB_->setEnabled(cropEnabled);
    }
}

void TGraphicFileForm::UpdateStatusPanels(bool scaleDown)
{
    const bool receiving = ScreenshotReceiving();
    // The result panels carry an image and tooltip only when scaling down with cropping allowed;
    // their texts are cleared for DrawSelection to fill again.
    for (int i : {4, 5}) {
        TOfficeStatusPanel *panel = statusBar_->OfficePanel(i);
        if (scaleDown && reader_.CropAllowed) {
            panel->SetStyle(spsImageText);
            panel->setToolTip(i == 4 ? tr("Stretched width of graphic") : tr("Stretched height of graphic"));
            panel->SetImageIndex(i == 4 ? 6 : 7);
        } else {
            panel->SetStyle(spsText);
            panel->setToolTip(QString());
        }
        SetPanelText(i, QString());
    }
    for (int i : {2, 3}) {
        TOfficeStatusPanel *panel = statusBar_->OfficePanel(i);
        if (!reader_.CropAllowed || receiving) {
            panel->SetStyle(spsText);
            panel->setToolTip(QString());
        } else {
            panel->SetStyle(spsImageText);
            panel->setToolTip(i == 2 ? tr("Width of selection rectangle") : tr("Height of selection rectangle"));
        }
        SetPanelText(i, QString());
    }
    TOfficeStatusPanel *p4 = statusBar_->OfficePanel(4);
    TOfficeStatusPanel *p5 = statusBar_->OfficePanel(5);
    TOfficeStatusPanel *p6 = statusBar_->OfficePanel(6);
    // While receiving, panel 5 becomes the owner-drawn progress display starting at 0% and panel 4
    // stretches instead of the filler.
    if (receiving) {
        p4->SetStretch(true);
        p6->SetStretch(false);
        p5->SetStyle(spsOwnerDraw);
        p5->SetPanelText(QStringLiteral("0%"));
        p5->SetPanelWidth(95);
    } else {
        p4->SetStretch(false);
        p6->SetStretch(true);
        p5->SetPanelWidth(70);
    }
    statusBar_->Relayout();
}

void TGraphicFileForm::SetScaleDown(bool flag)
{
    ScaleDown = flag;
    UpdateStatusPanels(flag);
    if (reader_.ImageWidth > 0 && reader_.ImageHeight > 0)
        UpdatePreview(-1, 0);
}

void TGraphicFileForm::CropClick()
{
    // Nothing to do when the mode already matches the checked button, so a repeated click changes
    // nothing.
    if (cropORB_->isChecked() == !ScaleDown)
        return;
    SetScaleDown(false);
    scaleORB_->setChecked(false);
}

void TGraphicFileForm::StretchClick()
{
    if (scaleORB_->isChecked() == ScaleDown)
        return;
    // Switching to scaling down selects the whole picture.
    if (scaleORB_->isChecked())
        SetSelectionRect(0, 0, reader_.ImageWidth, reader_.ImageHeight);
    SetScaleDown(true);
    cropORB_->setChecked(false);
}

void TGraphicFileForm::ArrangeButtons()
{
    const int m = ScaleToFormDpi(this, 10);
    cancelButton_->move(buttonPanel_->width() - cancelButton_->width() - m, cancelButton_->y());
    // Skip is shown only for several files; the buttons line up leftwards from Cancel, 10
    // DPI-scaled pixels apart.
    if (MultipleFiles) {
        skipButton_->move(cancelButton_->x() - skipButton_->width() - m, skipButton_->y());
        skipButton_->show();
        okButton_->move(skipButton_->x() - okButton_->width() - m, okButton_->y());
    } else {
        skipButton_->hide();
        okButton_->move(cancelButton_->x() - okButton_->width() - m, okButton_->y());
    }
}

void TGraphicFileForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    shown_ = true;
    if (layout() != nullptr)
        layout()->activate();
    ArrangeButtons();
    UpdatePreview(-1, 0);
    // The hook is tested again inside the timer because it may have been cleared before the event
    // loop runs it.
    if (ScreenshotReceiving() && OnStartScreenshotRead) {
        // The read starts once the dialog is on screen.
        QTimer::singleShot(0, this, [this] {
            if (OnStartScreenshotRead)
                OnStartScreenshotRead();
        });
    }
}

void TGraphicFileForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    ArrangeButtons();
    // A new size changes the preview area, so the preview is laid out and drawn again.
    if (reader_.ImageWidth > 0 && reader_.ImageHeight > 0)
        UpdatePreview(-1, 0);
}

void TGraphicFileForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape always closes as cancelled (2).
        done(2);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TGraphicFileForm::closeEvent(QCloseEvent *event) { QDialog::closeEvent(event); }

// A plain rejection, such as from the window's close button, is reported as 2; every other result
// passes unchanged.
void TGraphicFileForm::done(int result) { QDialog::done(result == QDialog::Rejected ? 2 : result); }

// ---------------------------------------------------------------- selection editing

TSelectionState TGraphicFileForm::Selection() const
{
    return {reader_.SelectionX, reader_.SelectionY, reader_.SelectionWidth, reader_.SelectionHeight};
}

// The scale, picture size, display size and mode the selection helpers need for hit tests and
// drags.
TSelectionContext TGraphicFileForm::SelectionContext() const
{
    const QSize display = DisplaySizeNow();
    TSelectionContext c;
    c.scale = reader_.PreviewScale;
    c.imageWidth = reader_.ImageWidth;
    c.imageHeight = reader_.ImageHeight;
    c.displayWidth = display.width();
    c.displayHeight = display.height();
    c.scaleDown = ScaleDown;
    return c;
}

void TGraphicFileForm::SetSelection(const TSelectionState &s)
{
    reader_.SelectionX = s.x;
    reader_.SelectionY = s.y;
    reader_.SelectionWidth = s.w;
    reader_.SelectionHeight = s.h;
}

void TGraphicFileForm::UpdateCursor(int code)
{
    SetControlCursor(previewBox_, SelectionCursor(Selection(), SelectionContext(), code));
}

void TGraphicFileForm::PreviewMouseDown(QPoint at)
{
    if (!reader_.CropAllowed)
        return;
    // Box coordinates less the 8-pixel border give positions on the drawn picture.
    const double x = at.x() - 8, y = at.y() - 8;
    const int code = SelectionHitTest(Selection(), SelectionContext(), x, y);
    // A press that hits neither the selection nor a handle, or one made during a drag, is ignored.
    if (code == 0 || DragHandle != 0)
        return;
    DragHandle = code;
    // The grab point is kept in GrabX and GrabY for every later move of this drag.
    SelectionGrab(Selection(), SelectionContext(), code, x, y, GrabX, GrabY);
}

void TGraphicFileForm::PreviewMouseMove(QPoint at)
{
    if (Drawing || !reader_.CropAllowed)
        return;
    const double x = at.x() - 8, y = at.y() - 8;
    // Without a drag, a move only updates the cursor for whatever lies under it.
    if (DragHandle == 0) {
        UpdateCursor(SelectionHitTest(Selection(), SelectionContext(), x, y));
        return;
    }
    TSelectionState s = Selection();
    // A move the drag helper refuses leaves the selection unchanged; except for code 1, the
    // handle's cursor is set again.
    if (!SelectionDrag(s, SelectionContext(), DragHandle, GrabX, GrabY, x, y)) {
        if (DragHandle != 1)
            UpdateCursor(DragHandle);
        return;
    }
    DrawSelection(); // erase
    SetSelection(s);
    DrawSelection(); // draw
    UpdateCursor(DragHandle);
}

void TGraphicFileForm::PreviewMouseUp()
{
    // Ends the drag; the next press may start a new one.
    DragHandle = 0;
    SetControlCursor(previewBox_, crDefault);
}
