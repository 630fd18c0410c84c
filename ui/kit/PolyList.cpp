/*
 * A scrolling list that owns items of several kinds and lays them out in one or more columns.
 * Relayout fills rects_ with unscrolled rectangles, sizes the scroll bar and places the widgets of
 * control items. BeginUpdate and EndUpdate hold layout back until the outermost batch ends. The
 * selection is held as an item pointer whose index comes from a per-item hint, so it survives
 * moves. Painting draws a selected, hot or disabled frame and then each item's own Paint, clipped
 * to its rectangle. Dragging the selected item moves it to each item the pointer crosses, and
 * Escape puts it back.
 */
#include "ui/kit/PolyList.h"

#include "ui/kit/KitBase.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

// ---------------------------------------------------------------- items

int TPolyItem::Index() const { return list_ ? list_->IndexOfListed(this) : -1; }

QString TPolyItem::ShownCaption() const
{
    QString shown;
    shown.reserve(Caption.size());
    // "&&" shows one "&"; a single "&" marks the next letter as the
    // item's accelerator and is not shown.
    for (int i = 0; i < Caption.size(); ++i) {
        // Example: "Save && &Close" shows "Save & Close". A "&" in last place has no letter after
        // it and is shown as it is.
        if (Caption[i] == QLatin1Char('&') && i + 1 < Caption.size())
            ++i;
        shown += Caption[i];
    }
    return shown;
}

void TPolyItem::Paint(QPainter &p, const QRect &r, bool, bool) const
{
    // Disabled items are drawn in grey. This base drawing does not use the selected and hot flags.
    p.setPen(Enabled ? CaptionColor : QColor(0x8D, 0x8D, 0x8D));
    p.drawText(r.adjusted(CaptionMargin, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               ShownCaption());
}

void THeaderItem::Paint(QPainter &p, const QRect &r, bool, bool) const
{
    // A header fills its own band, whatever the selection, and draws its caption in bold.
    p.fillRect(r, QColor(0xDD, 0xE7, 0xF5));
    QFont f = p.font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(CaptionColor);
    p.drawText(r.adjusted(CaptionMargin, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, ShownCaption());
}

void TSeparatorItem::Paint(QPainter &p, const QRect &r, bool, bool) const
{
    p.setPen(QColor(0xC5, 0xC5, 0xC5));
    p.drawLine(r.left() + 4, r.center().y(), r.right() - 4, r.center().y());
}

void TCheckItem::Paint(QPainter &p, const QRect &r, bool selected, bool hot) const
{
    // A 12×12 box sits 4 pixels in, centred, with the tick drawn as two lines. The text is
    // indented by 16 pixels, or by 38 when a 16×16 picture sits between them.
    const QRect box(r.left() + 4, r.center().y() - 6, 12, 12);
    p.setPen(QColor(0x60, 0x60, 0x60));
    p.setBrush(Qt::white);
    p.drawRect(box);
    if (Checked) {
        p.setPen(QPen(QColor(0x20, 0x20, 0x20), 2));
        p.drawLine(box.left() + 2, box.center().y(), box.center().x(), box.bottom() - 2);
        p.drawLine(box.center().x(), box.bottom() - 2, box.right() - 2, box.top() + 2);
    }
    int indent = 16;
    if (!Picture.isNull()) {
        // The icon is taken at the device's pixel ratio so it stays sharp on scaled screens; with
        // no device the ratio is 1.
        const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        p.drawPixmap(r.left() + 22, r.center().y() - 8,
                     Picture.pixmap(QSize(16, 16), ratio, Enabled ? QIcon::Normal : QIcon::Disabled));
        indent += 22;
    }
    TPolyItem::Paint(p, r.adjusted(indent, 0, 0, 0), selected, hot);
}

// The item owns its control widget and deletes it with itself.
TControlItem::~TControlItem() { delete control_.data(); }

void TControlItem::SetControl(QWidget *control)
{
    control_ = control;
    // The widget is only moved onto the viewport when the item is already in a list; InsertItem
    // does it for items added later.
    if (List() && control)
        control->setParent(List()->viewport());
}

QImage &TWedgeItem::Picture() const
{
    // The picture is made on first use: the maker runs once, is dropped, and later calls return
    // the kept image.
    if (makePicture_) {
        picture_ = makePicture_();
        makePicture_ = nullptr;
    }
    return picture_;
}

void TWedgeItem::SetPictureSource(std::function<QImage()> make)
{
    // The old image is cleared so the next Picture() call builds the image from the new source.
    picture_ = QImage();
    makePicture_ = std::move(make);
}

void TWedgeItem::Paint(QPainter &p, const QRect &r, bool selected, bool hot) const
{
    // Background and border are drawn only when the list is not drawing a selected or hot frame
    // and its items are not transparent.
    if (!selected && !hot && !(List() && List()->TransparentItems)) {
        p.setPen(Border.isValid() ? QPen(Border) : QPen(Qt::NoPen));
        p.setBrush(Background.isValid() ? QBrush(Background) : QBrush(Qt::NoBrush));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    if (const QImage &picture = Picture(); !picture.isNull())
        p.drawImage(QRect(r.left() + 3, r.top() + (r.height() - ImageHeight) / 2, ImageWidth, ImageHeight), picture);
    QFont f = p.font();
    p.setPen(Enabled ? CaptionColor : QColor(0x8D, 0x8D, 0x8D));
    const QRect text = r.adjusted(CaptionMargin, 4, -4, -4);
    QFont bold = f;
    bold.setBold(true);
    p.setFont(bold);
    // The caption is one bold line cut with an ellipsis. The description follows one bold line
    // height plus 1 pixel below it, wrapped, at DescriptionSize points.
    const QFontMetrics fm(bold);
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               fm.elidedText(ShownCaption(), Qt::ElideRight, text.width()));
    QFont small = f;
    small.setPointSize(DescriptionSize);
    p.setFont(small);
    p.drawText(text.adjusted(0, fm.height() + 1, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, Description);
    if (!StatusCaption.isEmpty()) {
        // The offset counts from the item's right edge, as the numbered
        // lists set it (25 + extra - item width puts it near the left).
        const int x = r.left() + r.width() + StatusLeftOffset;
        p.setPen(QColor(0x15, 0x42, 0x8B));
        // The status box is at least 24 pixels wide, even where little room is left.
        p.drawText(QRect(x, r.top() + StatusTopOffset, std::max(24, r.right() - x), 14),
                   Qt::AlignLeft | Qt::AlignTop, StatusCaption);
    }
    // The font goes back to what it was, since the caption and description changed it.
    p.setFont(f);
}

void TImageTextItem::Paint(QPainter &p, const QRect &r, bool selected, bool hot) const
{
    // Unlike wedge items, the picture is drawn at its own size, centred vertically 3 pixels in.
    if (!Picture.isNull())
        p.drawImage(QPoint(r.left() + 3, r.top() + (r.height() - Picture.height()) / 2), Picture);
    QRect text = r.adjusted(CaptionMargin, 3, -4, -3);
    QFont bold = p.font();
    bold.setBold(true);
    const QFont plain = p.font();
    p.setFont(bold);
    p.setPen(Enabled ? CaptionColor : QColor(0x8D, 0x8D, 0x8D));
    // A caption wider than the item ends with an ellipsis, never with a cut letter.
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               QFontMetrics(bold).elidedText(ShownCaption(), Qt::ElideRight, text.width()));
    p.setFont(plain);
    p.drawText(text.adjusted(0, QFontMetrics(bold).height(), 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               Description);
    (void)selected;
    (void)hot;
}

// ---------------------------------------------------------------- list

TPolyList::TPolyList(QWidget *parent) : QAbstractScrollArea(parent)
{
    RegisterKitDpiFixes();
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Mouse tracking lets mouseMoveEvent update the hot item while no button is held.
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(20);
}

TPolyList::~TPolyList()
{
    // The item pointers are cleared before the items are destroyed, so none of them points at a
    // freed item.
    selected_ = nullptr;
    dragItem_ = nullptr;
    items_.clear();
}

TPolyItem *TPolyList::InsertItem(int index, std::unique_ptr<TPolyItem> item)
{
    RequireGuiThread("TPolyList::InsertItem()");
    // The index is clamped, so -5 inserts first and any index past the end appends. The list takes
    // ownership, and the hint records the place the item starts in.
    index = std::clamp(index, 0, Count());
    item->list_ = this;
    TPolyItem *raw = item.get();
    raw->indexHint_ = index;
    items_.insert(items_.begin() + index, std::move(item));
    if (raw->ItemClass() == TPolyItemClass::Control)
        if (QWidget *c = static_cast<TControlItem *>(raw)->Control())
            c->setParent(viewport());
    Relayout();
    return raw;
}

void TPolyList::RemoveItem(int index)
{
    RequireGuiThread("TPolyList::RemoveItem()");
    // An out-of-range index is ignored. Selection and drag pointers are cleared before the item is
    // freed. The hot index is reset because the later items shift up.
    if (index < 0 || index >= Count())
        return;
    TPolyItem *item = items_[size_t(index)].get();
    if (item == selected_)
        selected_ = nullptr;
    if (item == dragItem_) {
        dragItem_ = nullptr;
        dragging_ = false;
    }
    items_.erase(items_.begin() + index);
    hot_ = -1;
    Relayout();
}

void TPolyList::Clear()
{
    RequireGuiThread("TPolyList::Clear()");
    selected_ = nullptr;
    dragItem_ = nullptr;
    dragging_ = false;
    items_.clear();
    hot_ = -1;
    Relayout();
}

void TPolyList::MoveItem(int from, int to)
{
    RequireGuiThread("TPolyList::MoveItem()");
    // Out-of-range indices or no real move do nothing. Moving 1 to 3 in A B C D E gives A C D B E.
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to)
        return;
    auto item = std::move(items_[size_t(from)]);
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(item));
    Relayout();
}

TPolyItem *TPolyList::Item(int index) const
{
    return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

// A linear search that also refreshes the found item's hint, so the next IndexOfListed call is
// fast.
int TPolyList::IndexOf(const TPolyItem *item) const
{
    if (!item)
        return -1;
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) {
            item->indexHint_ = int(i);
            return int(i);
        }
    return -1;
}

int TPolyList::IndexOfListed(const TPolyItem *item) const
{
    // Items mostly stay where they were last seen (lists are filled at the end).
    if (item && item->indexHint_ >= 0 && item->indexHint_ < Count() && items_[size_t(item->indexHint_)].get() == item)
        return item->indexHint_;
    return IndexOf(item);
}

void TPolyList::SetColumns(int columns)
{
    // The column count is at least 1, which keeps the column width division safe.
    columns_ = std::max(1, columns);
    Relayout();
}

void TPolyList::SetAutoSizeMode(TAutoSizeMode mode)
{
    autoSize_ = mode;
    Relayout();
}

void TPolyList::SetSpacing(int horizontal, int vertical)
{
    HorizontalSpacing = horizontal;
    VerticalSpacing = vertical;
    Relayout();
}

void TPolyList::BeginUpdate() { ++updateDepth_; }

void TPolyList::EndUpdate()
{
    // Batches nest. Only the EndUpdate that closes the outermost one lays out, and an extra
    // EndUpdate is ignored.
    if (updateDepth_ > 0 && --updateDepth_ == 0)
        Relayout();
}

void TPolyList::Relayout()
{
    if (updateDepth_ > 0)
        return;
    // Hidden items keep an empty rectangle and take no slot. Example with spacing 4 and a width of
    // 300 in 2 columns: the column width is 148, items are 144 wide at x 4 and 152. A single
    // column without asmItems spans the width less spacing on both sides. Each row is as tall as
    // its tallest item.
    rects_.assign(items_.size(), QRect());
    const int width = viewport()->width();
    const int columnWidth = std::max(1, (width - HorizontalSpacing) / columns_);
    int y = TopMargin;
    int column = 0;
    int rowHeight = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        const TPolyItem &item = *items_[i];
        if (!item.Visible)
            continue;
        const int w = autoSize_ == asmItems || columns_ > 1 ? columnWidth - HorizontalSpacing
                                                            : width - 2 * HorizontalSpacing;
        rects_[i] = QRect(HorizontalSpacing + column * columnWidth, y, std::max(1, w), item.Height);
        rowHeight = std::max(rowHeight, item.Height);
        if (++column >= columns_) {
            column = 0;
            y += rowHeight + VerticalSpacing;
            rowHeight = 0;
        }
    }
    // A last, partly filled row still adds its height and spacing.
    if (column > 0)
        y += rowHeight + VerticalSpacing;
    contentHeight_ = y + BottomMargin;
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // The range lets the bottom of the content reach the bottom of the viewport. Control widgets
    // go to their scrolled places and follow their item's visibility.
    bar->setRange(0, std::max(0, contentHeight_ - viewport()->height()));
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->ItemClass() == TPolyItemClass::Control)
            if (QWidget *c = static_cast<TControlItem *>(items_[i].get())->Control()) {
                c->setGeometry(rects_[i].translated(0, -bar->value()));
                c->setVisible(items_[i]->Visible);
            }
    viewport()->update();
}

int TPolyList::ContentHeight() const { return contentHeight_; }

QRect TPolyList::ItemRect(int index) const
{
    if (index < 0 || index >= int(rects_.size()))
        return {};
    // The result is in viewport coordinates, shifted by the scroll position. Indices with no
    // laid-out rectangle give an empty rectangle.
    return rects_[size_t(index)].translated(0, -verticalScrollBar()->value());
}

int TPolyList::ItemAt(const QPoint &pos) const
{
    for (size_t i = 0; i < rects_.size(); ++i)
        if (items_[i]->Visible && ItemRect(int(i)).contains(pos))
            return int(i);
    return -1;
}

void TPolyList::ScrollToItem(int index)
{
    if (index < 0 || index >= int(rects_.size()))
        return;
    const QRect r = rects_[size_t(index)];
    QScrollBar *bar = verticalScrollBar();
    // Scrolls only as far as needed: up until the top sits at TopMargin, or down until the bottom
    // plus BottomMargin is in view.
    if (r.top() - TopMargin < bar->value())
        bar->setValue(r.top() - TopMargin);
    else if (r.bottom() + BottomMargin > bar->value() + viewport()->height())
        bar->setValue(r.bottom() + BottomMargin - viewport()->height() + 1);
}

void TPolyList::ScrollBy(int pixels) { verticalScrollBar()->setValue(verticalScrollBar()->value() + pixels); }

int TPolyList::ScrollPosition() const { return verticalScrollBar()->value(); }

void TPolyList::scrollContentsBy(int, int)
{
    // Nothing is moved by pixels. Items are painted at the current scroll value, so only the
    // control widgets need to be placed again before the repaint.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->ItemClass() == TPolyItemClass::Control)
            if (QWidget *c = static_cast<TControlItem *>(items_[i].get())->Control())
                c->setGeometry(ItemRect(int(i)));
    viewport()->update();
}

int TPolyList::SelectedIndex() const { return selected_ ? IndexOfListed(selected_) : -1; }

bool TPolyList::Unselect()
{
    // With nothing selected this succeeds at once. OnItemDeSelect can refuse, and then the
    // selection stays and false is returned.
    if (!selected_)
        return true;
    bool allow = true;
    if (OnItemDeSelect)
        OnItemDeSelect(this, allow);
    if (!allow)
        return false;
    selected_ = nullptr;
    viewport()->update();
    emit selectionChanged(-1);
    return true;
}

bool TPolyList::SelectItem(int index)
{
    RequireGuiThread("TPolyList::SelectItem()");
    TPolyItem *item = Item(index);
    if (!item || !item->IsSelectable())
        return false;
    // Selecting the item that is already selected succeeds without events.
    if (item == selected_)
        return true;
    // Moving the selection asks the new item only; the deselect event is
    // for leaving no item selected (Unselect).
    bool allow = true;
    if (item->OnItemSelect)
        item->OnItemSelect(item, allow);
    // The second check refuses the selection if the handler moved or removed the item.
    if (!allow || Item(index) != item)
        return false;
    selected_ = item;
    ScrollToItem(index);
    // Inside a batch the list keeps its old layout until EndUpdate paints it
    // anew; a paint per selected item would only show that old layout again.
    if (updateDepth_ == 0)
        viewport()->update();
    emit selectionChanged(index);
    return true;
}

void TPolyList::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), FillColor);
    for (size_t i = 0; i < items_.size(); ++i) {
        TPolyItem *item = items_[i].get();
        // Control items are skipped because their widgets draw themselves. Items outside the
        // viewport are skipped.
        if (!item->Visible || item->ItemClass() == TPolyItemClass::Control)
            continue;
        const QRect r = ItemRect(int(i));
        if (!r.intersects(viewport()->rect()))
            continue;
        if (item->OnItemStartDraw)
            item->OnItemStartDraw(item);
        const bool selected = item == selected_;
        const bool hot = int(i) == hot_ && item->IsSelectable();
        if (selected || hot) {
            p.setPen(SelectionBorder);
            p.setBrush(selected ? SelectionColor : HotColor);
            p.drawRect(r.adjusted(0, 0, -1, -1));
        } else if (!item->Enabled) {
            p.setPen(DisabledBorderWidth > 0 ? QPen(QColor(0xC5, 0xC5, 0xC5)) : QPen(Qt::NoPen));
            // No disabled colour leaves the list's own fill under the item.
            p.setBrush(DisabledColor.isValid() ? QBrush(DisabledColor) : QBrush(Qt::NoBrush));
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        // The clip keeps an item's Paint inside its own rectangle, and the save and restore keep
        // its pen and font changes from reaching the next item.
        p.save();
        p.setClipRect(r);
        item->Paint(p, r, selected, hot);
        p.restore();
        if (selected && ShowFocus && hasFocus()) {
            p.setPen(QPen(QColor(0x3B, 0x6E, 0xBF), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(1, 1, -2, -2));
        }
    }
    // With no item to mark, the list itself shows that the keys are its:
    // an empty list reached by Tab would otherwise look as if nothing had
    // the focus.
    if (ShowFocus && hasFocus() && (!selected_ || !selected_->Visible)) {
        p.setPen(QPen(QColor(0x3B, 0x6E, 0xBF), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(viewport()->rect().adjusted(1, 1, -2, -2));
    }
}

// The items are drawn on the viewport, which a change of the list's focus
// leaves as it was: the focus mark would come and go only with the next
// paint of the items.
void TPolyList::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TPolyList::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void TPolyList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
    // The layout is redone first, so OnResize handlers see the new item rectangles.
    OnResize(this);
}

void TPolyList::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    setFocus(Qt::MouseFocusReason);
    // OnMouseDown hears every button before any selection change. Only the left button selects.
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->modifiers(), pos);
    const int index = ItemAt(pos);
    if (event->button() != Qt::LeftButton)
        return;
    TPolyItem *item = Item(index);
    if (item && item->IsSelectable() && item != selected_)
        SelectItem(index);
    // pressed_ records a press on an item, which a later move may turn into a drag.
    pressed_ = item != nullptr;
    pressPos_ = pos;
    // A check item toggles on every left press, including the press that first selects it.
    if (item && item->ItemClass() == TPolyItemClass::Check) {
        auto *check = static_cast<TCheckItem *>(item);
        check->Checked = !check->Checked;
        viewport()->update();
    }
}

void TPolyList::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int hot = ItemAt(pos);
    if (hot != hot_) {
        hot_ = hot;
        viewport()->update();
    }
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // A drag starts once the left button is held on an item and the pointer travels the platform
    // drag distance. The list must be reorderable and have a selection; the selected item is the
    // one dragged.
    if (!dragging_ && pressed_ && reorder_ && selected_ &&
        (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
        dragging_ = true;
        dragItem_ = selected_;
        dragFrom_ = SelectedIndex();
        OnStartDrag(this);
    }
    if (!dragging_ || !dragItem_)
        return;
    const int target = ItemAt(pos);
    const int current = IndexOf(dragItem_);
    // The dragged item moves to the selectable item under the pointer if OnDragOver allows.
    // dragging_ is checked again because the handler may have ended the drag.
    if (target < 0 || target == current || !Item(target)->IsSelectable())
        return;
    bool allow = true;
    if (OnDragOver)
        OnDragOver(this, target, allow);
    // The item follows the pointer while it is dragged.
    if (allow && dragging_)
        MoveItem(current, target);
}

void TPolyList::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasDragging = dragging_;
    pressed_ = false;
    if (wasDragging && event->button() == Qt::LeftButton) {
        // A drag counts as dropped only when released inside the viewport.
        EndDrag(viewport()->rect().contains(event->position().toPoint()));
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const int index = ItemAt(event->position().toPoint());
        // Image-text items report a click on the left release over them.
        if (TPolyItem *item = Item(index); item && item->ItemClass() == TPolyItemClass::ImageText) {
            auto *it = static_cast<TImageTextItem *>(item);
            if (it->OnItemClick)
                it->OnItemClick(this, item);
        }
    }
}

void TPolyList::EndDrag(bool dropped)
{
    if (!dragging_)
        return;
    dragging_ = false;
    // OnDragDrop fires only on a drop, and OnEndDrag fires after it in every case.
    if (dropped)
        OnDragDrop(this);
    OnEndDrag(this);
    dragItem_ = nullptr;
    dragFrom_ = -1;
}

void TPolyList::CancelDrag()
{
    if (!dragging_)
        return;
    if (dragItem_) {
        const int current = IndexOf(dragItem_);
        // The item goes back to where the drag began, or to the last place if the list got
        // shorter. Dragged from 2 to 5, it moves from 5 back to 2.
        if (current >= 0 && dragFrom_ >= 0)
            MoveItem(current, std::min(dragFrom_, Count() - 1));
    }
    pressed_ = false;
    EndDrag(false);
}

void TPolyList::wheelEvent(QWheelEvent *event)
{
    // One notch (120) scrolls 120 pixels; the item-list menu replaces it.
    ScrollBy(-event->angleDelta().y());
    event->accept();
}

void TPolyList::MoveSelection(int delta, bool absolute)
{
    // Moves go through selectable items only, so headers and separators are skipped. Example:
    // selectable indices 0, 2, 3, 5 with 3 selected. A delta of 1 selects 5, and a delta of 5 is
    // clamped to 5 as well. With no selection, a relative move selects the first selectable item;
    // an absolute move goes to the first or the last.
    std::vector<int> selectable;
    for (int i = 0; i < Count(); ++i)
        if (Item(i)->IsSelectable())
            selectable.push_back(i);
    if (selectable.empty())
        return;
    int pos = -1;
    const int current = SelectedIndex();
    for (size_t k = 0; k < selectable.size(); ++k)
        if (selectable[k] == current)
            pos = int(k);
    int next = absolute ? (delta < 0 ? 0 : int(selectable.size()) - 1) : (pos < 0 ? 0 : pos + delta);
    next = std::clamp(next, 0, int(selectable.size()) - 1);
    SelectItem(selectable[size_t(next)]);
}

void TPolyList::keyPressEvent(QKeyEvent *event)
{
    int key = event->key();
    if (OnKeyDown)
        OnKeyDown(this, key, event->modifiers());
    // A key of 0 returns without being handled or passed to the base class.
    if (key == 0)
        return;
    // A page is the number of rows that fit in the viewport, times the columns. Row height is the
    // selected item's height, or 24 with none, plus spacing. Example: viewport 240, item 40,
    // spacing 8, 2 columns gives 10.
    const int perPage = std::max(1, viewport()->height() / std::max(1, (selected_ ? selected_->Height : 24) +
                                                                           VerticalSpacing)) *
                        columns_;
    switch (key) {
    case Qt::Key_Escape:
        // Escape cancels a drag in progress; otherwise it goes to the base class like any
        // unhandled key.
        if (dragging_) {
            CancelDrag();
            return;
        }
        break;
    case Qt::Key_Up:
        // Up and Down step by a whole row of columns_ selectable items, and Left and Right step by
        // one.
        MoveSelection(-columns_, false);
        return;
    case Qt::Key_Down:
        MoveSelection(columns_, false);
        return;
    case Qt::Key_Left:
        MoveSelection(-1, false);
        return;
    case Qt::Key_Right:
        MoveSelection(1, false);
        return;
    case Qt::Key_Home:
        MoveSelection(-1, true);
        return;
    case Qt::Key_End:
        MoveSelection(1, true);
        return;
    case Qt::Key_PageUp:
        MoveSelection(-perPage, false);
        return;
    case Qt::Key_PageDown:
        MoveSelection(perPage, false);
        return;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}
