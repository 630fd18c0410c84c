#pragma once
// A scrolling list of items in columns: wedge items with a picture, number
// and description, image-text items, plain text, headers, check items,
// separators and items hosting a control. One item may be selected; items
// can be dragged to another place by the list's own mouse tracking.
#include "ui/kit/KitEvent.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class TPolyList;
class QPainter;

// What an item carries for its owner (a graphic's picture and number, a
// control sequence's text); the item owns it.
class TItemObject {
public:
    virtual ~TItemObject() = default;
};

enum class TPolyItemClass { Text, Wedge, ImageText, Header, Check, Separator, Control };
enum TAutoSizeMode { asmNone, asmItems };

class TPolyItem {
public:
    explicit TPolyItem(TPolyItemClass cls) : class_(cls) {}
    virtual ~TPolyItem() = default;
    TPolyItemClass ItemClass() const { return class_; }

    QString Caption; // "&&" shows "&"
    QString Description;
    bool Enabled = true;
    bool Selectable = true;
    bool Visible = true;
    bool ReadOnly = false;
    int Tag = 0;
    int Height = 24;
    QColor CaptionColor = QColor(0, 0, 0);
    int CaptionMargin = 4;

    TItemObject *ItemObject() const { return object_.get(); }
    void SetItemObject(std::unique_ptr<TItemObject> object) { object_ = std::move(object); }

    // The item's place in its list (-1 outside one).
    int Index() const;
    TPolyList *List() const { return list_; }
    // The caption as shown: "&&" becomes "&".
    QString ShownCaption() const;
    // Counts for navigation, selection and the menus' counts.
    bool IsSelectable() const { return Selectable && Visible && Enabled && !ReadOnly; }

    // Asked before the item becomes the selected one.
    std::function<void(TPolyItem *item, bool &allow)> OnItemSelect;
    // Called before the item is drawn (the numbered lists adjust offsets).
    std::function<void(TPolyItem *item)> OnItemStartDraw;

    virtual void Paint(QPainter &painter, const QRect &rect, bool selected, bool hot) const;

private:
    friend class TPolyList;
    TPolyItemClass class_;
    TPolyList *list_ = nullptr;
    mutable int indexHint_ = -1; // where the item was last seen in its list
    std::unique_ptr<TItemObject> object_;
};

class TTextItem : public TPolyItem {
public:
    TTextItem() : TPolyItem(TPolyItemClass::Text) {}
};

class THeaderItem : public TPolyItem {
public:
    THeaderItem() : TPolyItem(TPolyItemClass::Header) { Selectable = false; Height = 20; }
    void Paint(QPainter &painter, const QRect &rect, bool selected, bool hot) const override;
};

class TSeparatorItem : public TPolyItem {
public:
    TSeparatorItem() : TPolyItem(TPolyItemClass::Separator) { Selectable = false; Height = 7; }
    void Paint(QPainter &painter, const QRect &rect, bool selected, bool hot) const override;
};

class TCheckItem : public TPolyItem {
public:
    TCheckItem() : TPolyItem(TPolyItemClass::Check) {}
    bool Checked = false;
    // Drawn between the check box and the caption (16 x 16), when set.
    QIcon Picture;
    void Paint(QPainter &painter, const QRect &rect, bool selected, bool hot) const override;
};

class TControlItem : public TPolyItem {
public:
    TControlItem() : TPolyItem(TPolyItemClass::Control) { Selectable = false; }
    ~TControlItem() override;
    // The hosted control; the list places it over the item.
    void SetControl(QWidget *control);
    QWidget *Control() const { return control_; }

private:
    QPointer<QWidget> control_;
};

class TWedgeItem : public TPolyItem {
public:
    TWedgeItem() : TPolyItem(TPolyItemClass::Wedge) { Height = 54; CaptionMargin = 56; }
    // The 48 x 48 thumbnail, made from its source the first time it is
    // asked for (a long list fills without scaling what nobody scrolls to).
    QImage &Picture() const;
    void SetPictureSource(std::function<QImage()> make);
    QString StatusCaption;
    int StatusLeftOffset = -25; // from the item's right edge when negative
    int StatusTopOffset = 4;
    int ImageWidth = 48;
    int ImageHeight = 48;
    int DescriptionSize = 7;
    QColor Background = QColor(0xFF, 0xFF, 0xFF);
    QColor Border = QColor(0xD5, 0xDF, 0xEC);
    void Paint(QPainter &painter, const QRect &rect, bool selected, bool hot) const override;

private:
    mutable QImage picture_;
    mutable std::function<QImage()> makePicture_;
};

class TImageTextItem : public TPolyItem {
public:
    TImageTextItem() : TPolyItem(TPolyItemClass::ImageText) { Height = 42; CaptionMargin = 56; }
    QImage Picture; // 48 x 36
    std::function<void(QObject *sender, TPolyItem *item)> OnItemClick;
    void Paint(QPainter &painter, const QRect &rect, bool selected, bool hot) const override;
};

class TPolyList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TPolyList(QWidget *parent = nullptr);
    ~TPolyList() override;

    // ---- items
    template <typename T> T *AddItem() { return static_cast<T *>(InsertItem(Count(), std::make_unique<T>())); }
    TPolyItem *InsertItem(int index, std::unique_ptr<TPolyItem> item);
    // Removes and frees the item (and its object).
    void RemoveItem(int index);
    void Clear();
    void MoveItem(int from, int to);
    int Count() const { return int(items_.size()); }
    TPolyItem *Item(int index) const;
    // -1 for an item not (or no longer) in the list; the pointer is only
    // compared, so callers may ask about an item that was removed and freed.
    int IndexOf(const TPolyItem *item) const;

    // ---- layout
    void SetColumns(int columns);
    int Columns() const { return columns_; }
    void SetAutoSizeMode(TAutoSizeMode mode);
    int HorizontalSpacing = 2;
    int VerticalSpacing = 2;
    int TopMargin = 2;
    int BottomMargin = 2;
    void SetSpacing(int horizontal, int vertical);
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return updateDepth_ > 0; }
    // The item's rectangle in viewport coordinates (empty when hidden).
    QRect ItemRect(int index) const;
    // The item under a viewport point, or -1.
    int ItemAt(const QPoint &pos) const;
    void ScrollToItem(int index);
    void ScrollBy(int pixels);
    // Test window: the tests look inside through this; the program does not call it.
    int ContentHeight() const;

    // ---- selection
    int SelectedIndex() const;
    TPolyItem *SelectedItem() const { return selected_; }
    // Asks the item (and the deselect event); false when refused.
    bool SelectItem(int index);
    bool Unselect();

    // ---- look
    QColor SelectionColor = QColor(0xFF, 0xD8, 0x8C);
    QColor SelectionBorder = QColor(0xC2, 0x9B, 0x3D);
    QColor HotColor = QColor(0xFF, 0xF5, 0xCC);
    QColor FillColor = QColor(0xFF, 0xFF, 0xFF);
    QColor DisabledColor = QColor(0xF0, 0xF0, 0xF0);
    int DisabledBorderWidth = 1;
    bool ShowFocus = true;
    // Items without border and fill in their normal state; buttons without colours.
    bool TransparentItems = false;
    bool TransparentButtons = false;

    // ---- dragging
    void SetReorder(bool on) { reorder_ = on; }

    // Test window: the tests look inside through these; the program does not call them.
    bool Reorder() const { return reorder_; }
    int ScrollPosition() const;
    bool IsDragging() const { return dragging_; }

    // Ends a drag and puts the item back where it was.
    void CancelDrag();

    // ---- events
    std::function<void(QObject *sender, bool &allow)> OnItemDeSelect;
    std::function<void(QObject *sender, Qt::MouseButton button, Qt::KeyboardModifiers mods, const QPoint &pos)>
        OnMouseDown;
    std::function<void(QObject *sender, int &key, Qt::KeyboardModifiers mods)> OnKeyDown;
    TNotifyEvent OnResize;
    TNotifyEvent OnStartDrag;
    std::function<void(QObject *sender, int target, bool &allow)> OnDragOver;
    TNotifyEvent OnDragDrop;
    TNotifyEvent OnEndDrag;

signals:
    void selectionChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class TPolyItem;
    // For items known to be in the list: starts at where the item was last seen.
    int IndexOfListed(const TPolyItem *item) const;
    void Relayout();
    void MoveSelection(int delta, bool absolute);
    void EndDrag(bool dropped);

    std::vector<std::unique_ptr<TPolyItem>> items_;
    std::vector<QRect> rects_; // content coordinates
    int contentHeight_ = 0;
    TPolyItem *selected_ = nullptr;
    int columns_ = 1;
    TAutoSizeMode autoSize_ = asmItems;
    int updateDepth_ = 0;
    int hot_ = -1;
    bool reorder_ = true;
    bool pressed_ = false;
    bool dragging_ = false;
    QPoint pressPos_;
    int dragFrom_ = -1;
    TPolyItem *dragItem_ = nullptr;
};
