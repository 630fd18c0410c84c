/*
 * Shows a QImage scaled by a whole-number zoom and turns widget input into callbacks in picture
 * pixels. The constructor picks the zoom by mode and builds a hidden page bar. Whether the bar is
 * shown decides the picture area, and that area divided by the zoom gives the preview size the
 * font preview lays out for. paintEvent draws the image, a pixel grid in the editor, and the
 * outline and selection marks. Mouse, key and drag events go through ToPicture or LocalFiles to
 * the On* callbacks, and unset callbacks are skipped.
 */
#include "fonts/font_page/CharPageView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

TCharPageView::TCharPageView(TMode mode, QWidget *parent) : QWidget(parent), mode_(mode)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The editor starts at 12x and the preview at 2x; SetZoom can change either later.
    zoom_ = mode == ModeCharEdit ? 12 : 2;
    pageBar_ = new QScrollBar(Qt::Horizontal, this);
    pageBar_->setObjectName(QStringLiteral("PageBar"));
    // With range 0..0 and the bar hidden there is one page until SetPageCount gives more.
    pageBar_->setRange(0, 0);
    pageBar_->setPageStep(1);
    pageBar_->hide();
    connect(pageBar_, &QScrollBar::valueChanged, this, [this](int page) {
        // settingPage_ is set while SetPageCount or SetPage moves the bar, so only changes made on
        // the bar itself reach OnPageChange.
        if (!settingPage_ && OnPageChange)
            OnPageChange(page);
    });
    setMinimumSize(64, 64);
    setAcceptDrops(true);
}

namespace {

// Keeps only URLs that are local files, as paths; null data or web links give an empty list, which
// every drag handler refuses.
QStringList LocalFiles(const QMimeData *data)
{
    QStringList files;
    if (data)
        for (const QUrl &url : data->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

} // namespace

void TCharPageView::dragEnterEvent(QDragEnterEvent *event)
{
    const QStringList files = LocalFiles(event->mimeData());
    // The drag is taken only when there is at least one local file and OnFilesDragOver takes them;
    // an unset callback refuses it.
    if (!files.isEmpty() && OnFilesDragOver && OnFilesDragOver(files))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCharPageView::dragMoveEvent(QDragMoveEvent *event)
{
    // The same test as on entry is repeated for each move.
    const QStringList files = LocalFiles(event->mimeData());
    if (!files.isEmpty() && OnFilesDragOver && OnFilesDragOver(files))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCharPageView::dropEvent(QDropEvent *event)
{
    const QStringList files = LocalFiles(event->mimeData());
    // Nothing to drop, or nobody to take it: the drop is refused and no callback runs.
    if (files.isEmpty() || !OnFilesDropped)
        return event->ignore();
    event->acceptProposedAction();
    OnFilesDropped(files);
}

void TCharPageView::SetImage(const QImage &image)
{
    image_ = image;
    // A new image always ends the empty state, even if it is a null image; painting still skips a
    // null image.
    empty_ = false;
    update();
}

void TCharPageView::SetEmpty(bool empty)
{
    empty_ = empty;
    if (empty) {
        // Emptying also drops both marks, so they do not come back over the next image.
        selection_.reset();
        outline_.reset();
    }
    update();
}

void TCharPageView::SetZoom(int zoom)
{
    // The zoom is kept at 1..64. A zoom of 0 becomes 1, which also keeps the divisions in
    // ToPicture and UpdatePreviewSize from dividing by zero.
    zoom_ = std::clamp(zoom, 1, 64);
    UpdatePreviewSize();
    update();
}

void TCharPageView::SetFixedPreviewSize(QSize size)
{
    // An invalid size such as QSize() ends the fixed mode, and the preview size follows the view
    // again.
    fixedSize_ = size.isValid();
    if (fixedSize_)
        previewSize_ = size;
    UpdatePreviewSize();
}

void TCharPageView::SetSelectionRect(std::optional<QRect> rect)
{
    selection_ = rect;
    update();
}

void TCharPageView::SetOutlineRect(std::optional<QRect> rect)
{
    outline_ = rect;
    update();
}

void TCharPageView::SetPageCount(int maximum)
{
    settingPage_ = true;
    // maximum is the last page index and negatives become 0: maximum 3 gives pages 0..3 and shows
    // the bar.
    pageBar_->setRange(0, std::max(0, maximum));
    settingPage_ = false;
    const bool shown = maximum > 0;
    // Only a change of visibility lays out again: resizeEvent recomputes the preview size for the
    // picture area, which has grown or shrunk by the bar's height.
    if (pageBar_->isVisibleTo(this) != shown) {
        pageBar_->setVisible(shown);
        resizeEvent(nullptr);
    }
}

// This is the last page index, so it is one less than the number of pages.
int TCharPageView::PageCount() const { return pageBar_->maximum(); }

void TCharPageView::SetPage(int page)
{
    settingPage_ = true;
    pageBar_->setValue(page);
    settingPage_ = false;
}

int TCharPageView::Page() const { return pageBar_->value(); }

void TCharPageView::SetLevelCount(int levels)
{
    // The count is kept at 2..16 and the buttons are reset: 4 levels give LeftLevel 3 and
    // RightLevel 0.
    levels_ = std::clamp(levels, 2, 16);
    LeftLevel = levels_ - 1;
    RightLevel = 0;
}

void TCharPageView::SetPictureCursor(Qt::CursorShape shape) { setCursor(shape); }

QRect TCharPageView::PictureArea() const
{
    // While the bar is shown, the picture area leaves out the bar's height at the bottom.
    const int bar = pageBar_->isVisibleTo(this) ? pageBar_->sizeHint().height() : 0;
    return QRect(0, 0, width(), std::max(0, height() - bar));
}

void TCharPageView::UpdatePreviewSize()
{
    // The editor and a fixed size keep previewSize_ as it is.
    if (fixedSize_ || mode_ != ModeFontPreview)
        return;
    const QRect area = PictureArea();
    // A 400x300 area at zoom 2 gives 200x150; each side is at least 1. OnPreviewSizeChanged fires
    // only when the size really changes.
    const QSize size(std::max(1, area.width() / zoom_), std::max(1, area.height() / zoom_));
    if (size != previewSize_) {
        previewSize_ = size;
        if (OnPreviewSizeChanged)
            OnPreviewSizeChanged();
    }
}

void TCharPageView::resizeEvent(QResizeEvent *)
{
    // The bar is placed at the bottom even while hidden, so showing it later needs no extra
    // layout.
    const int bar = pageBar_->sizeHint().height();
    pageBar_->setGeometry(0, height() - bar, width(), bar);
    UpdatePreviewSize();
}

QPoint TCharPageView::ToPicture(QPointF pos) const
{
    if (empty_ || image_.isNull())
        return QPoint(-1, -1);
    // The division truncates toward zero, so -1 at zoom 2 gives 0; the checks on the unscaled pos
    // below are what reject negative positions.
    const int x = int(pos.x()) / zoom_, y = int(pos.y()) / zoom_;
    // A position over the page bar lies outside PictureArea and is rejected too.
    if (pos.x() < 0 || pos.y() < 0 || x >= image_.width() || y >= image_.height() ||
        !PictureArea().contains(pos.toPoint()))
        return QPoint(-1, -1);
    return QPoint(x, y);
}

void TCharPageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(PictureArea(), palette().window());
    if (empty_ || image_.isNull())
        return;
    painter.setClipRect(PictureArea());
    // The image is drawn from the top-left corner, and the part beyond the picture area is
    // clipped, not shrunk.
    const QRect target(0, 0, image_.width() * zoom_, image_.height() * zoom_);
    painter.drawImage(target, image_);
    // The grid appears only in the editor from zoom 6 up, with one line on each pixel edge
    // including both far edges, so width+1 lines across.
    if (mode_ == ModeCharEdit && zoom_ >= 6) {
        painter.setPen(QColor(200, 200, 200));
        for (int x = 0; x <= image_.width(); ++x)
            painter.drawLine(x * zoom_, 0, x * zoom_, target.height());
        for (int y = 0; y <= image_.height(); ++y)
            painter.drawLine(0, y * zoom_, target.width(), y * zoom_);
    }
    const auto mark = [&](const std::optional<QRect> &r, const QColor &colour) {
        if (!r)
            return;
        painter.setPen(QPen(colour, 1));
        // The frame lies just outside the marked cells: the rect (2,3,4,5) at zoom 10 is drawn as
        // (19,29,41,51).
        painter.drawRect(QRect(r->x() * zoom_ - 1, r->y() * zoom_ - 1, r->width() * zoom_ + 1, r->height() * zoom_ + 1));
    };
    mark(outline_, QColor(0, 160, 0));
    // The selection is drawn after the outline, so it stays on top where the two overlap.
    mark(selection_, QColor(255, 0, 0));
}

void TCharPageView::mousePressEvent(QMouseEvent *event)
{
    // Taking focus on a press lets the copy, cut and paste keys reach keyPressEvent.
    setFocus(Qt::MouseFocusReason);
    const QPoint p = ToPicture(event->position());
    // A press outside the picture is not reported.
    if (p.x() < 0 && mode_ == ModeFontPreview)
        return;
    // In the editor a press outside the picture is still reported, as (-1, -1).
    if (OnMouseDown)
        OnMouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TCharPageView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = ToPicture(event->position());
    // Moves are always reported, with (-1, -1) outside the picture and the buttons still held.
    if (OnMouseMove)
        OnMouseMove(event->buttons(), event->modifiers(), p.x(), p.y());
}

void TCharPageView::leaveEvent(QEvent *)
{
    // Leaving the widget is reported like a move outside the picture, with no buttons and no
    // modifiers.
    if (OnMouseMove)
        OnMouseMove(Qt::NoButton, Qt::NoModifier, -1, -1);
}

void TCharPageView::keyPressEvent(QKeyEvent *event)
{
    // Only the editor handles the clipboard keys, and only when their callback is set; every other
    // key goes to QWidget.
    if (mode_ == ModeCharEdit) {
        if (event->matches(QKeySequence::Copy) && OnCopy)
            return OnCopy();
        if (event->matches(QKeySequence::Cut) && OnCut)
            return OnCut();
        if (event->matches(QKeySequence::Paste) && OnPaste)
            return OnPaste();
    }
    QWidget::keyPressEvent(event);
}
