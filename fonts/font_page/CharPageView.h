#pragma once
// A plain view of a character picture for the font page: the page of the
// font preview (with its page bar) or the one character of the editor,
// enlarged by a whole-number zoom. It reports mouse positions in picture
// pixels ((-1, -1) outside the picture or when the mouse leaves) and draws
// the selection and hover outlines it is given. Stands in for the shared
// preview frame until that frame carries a font-preview and a
// character-editing mode.
#include <QImage>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollBar;

class TCharPageView : public QWidget {
public:
    enum TMode { ModeFontPreview = 1, ModeCharEdit = 2 };
    TCharPageView(TMode mode, QWidget *parent = nullptr);

    TMode Mode() const { return mode_; }
    void SetImage(const QImage &image);
    const QImage &Image() const { return image_; }
    // No picture: the view is empty.
    void SetEmpty(bool empty);
    bool IsEmpty() const { return empty_; }

    void SetZoom(int zoom);
    int Zoom() const { return zoom_; }
    // The page size the font preview lays characters out for. It follows
    // the view's size unless a fixed size was set.
    int PreviewWidth() const { return previewSize_.width(); }
    int PreviewHeight() const { return previewSize_.height(); }
    void SetFixedPreviewSize(QSize size);

    // Marks in picture pixels; none hides them.
    void SetSelectionRect(std::optional<QRect> rect);
    std::optional<QRect> SelectionRect() const { return selection_; }
    void SetOutlineRect(std::optional<QRect> rect);
    std::optional<QRect> OutlineRect() const { return outline_; }

    // The page bar: shown while there is more than one page.
    void SetPageCount(int maximum);
    int PageCount() const;
    void SetPage(int page);
    int Page() const;
    QScrollBar *PageBar() const { return pageBar_; }

    // The editor's levels: 2^bpp opacity levels, the left-button level
    // (initially the highest) and the right-button level (initially 0).
    void SetLevelCount(int levels);
    int LevelCount() const { return levels_; }
    int LeftLevel = 1;
    int RightLevel = 0;

    // Colours (0xRRGGBB).
    QRgb InkColor = 0x000000;
    QRgb BackgroundColor = 0xFFFFFF;

    std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y)> OnMouseDown;
    std::function<void(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods, int x, int y)> OnMouseMove;
    std::function<void(int page)> OnPageChange;
    std::function<void()> OnPreviewSizeChanged;
    // The editor's clipboard actions (Ctrl+C, Ctrl+X, Ctrl+V).
    std::function<void()> OnCopy, OnCut, OnPaste;

    // Files dragged onto the view (local paths): OnFilesDragOver tells
    // whether they are taken, OnFilesDropped takes them.
    std::function<bool(const QStringList &files)> OnFilesDragOver;
    std::function<void(const QStringList &files)> OnFilesDropped;

    // The cursor of the picture area.
    void SetPictureCursor(Qt::CursorShape shape);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QPoint ToPicture(QPointF pos) const;
    QRect PictureArea() const;
    void UpdatePreviewSize();

    TMode mode_;
    QImage image_;
    bool empty_ = true;
    int zoom_ = 1;
    QSize previewSize_{0, 0};
    bool fixedSize_ = false;
    std::optional<QRect> selection_, outline_;
    QScrollBar *pageBar_ = nullptr;
    int levels_ = 2;
    bool settingPage_ = false;
};
