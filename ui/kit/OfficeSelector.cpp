/*
 * Implements two drop-down controls built the same way. Each paints itself, builds a fresh list or
 * colour grid in DropDown, hands it to a TFormPopup, and releases it in the popup's close
 * callback. The text selector keeps its items, the current text and index, and a short recent list
 * shown in italics above the items; a choice goes through CloseUp and then Choose, which sets the
 * index before firing OnSelect. The colour selector keeps a vector of tools (colours, captions and
 * buttons). Its grid lays them out in rows of eight, tracks the hot one from the mouse or the
 * arrow keys, and reports a choice through ChooseTool.
 */
#include "ui/kit/OfficeSelector.h"

#include "ui/kit/FormPopup.h"
#include "ui/kit/KitBase.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kButtonWidth = 15;

void FillGradient(QPainter &p, const QRect &r, const TButtonGradient &g)
{
    // Two stacked gradients are drawn: the top half runs from Color to ColorTo and the bottom half
    // from Mirror to MirrorTo. For odd heights the bottom half gets the extra row, so a height of
    // 21 gives 10 rows on top and 11 below.
    QLinearGradient top(r.topLeft(), QPoint(r.left(), r.center().y()));
    top.setColorAt(0, g.Color);
    top.setColorAt(1, g.ColorTo);
    QLinearGradient bottom(QPoint(r.left(), r.center().y()), r.bottomLeft());
    bottom.setColorAt(0, g.Mirror);
    bottom.setColorAt(1, g.MirrorTo);
    p.fillRect(QRect(r.left(), r.top(), r.width(), r.height() / 2), top);
    p.fillRect(QRect(r.left(), r.top() + r.height() / 2, r.width(), r.height() - r.height() / 2), bottom);
}

void DrawArrow(QPainter &p, const QRect &r, bool enabled)
{
    const QPoint c = r.center();
    QPolygon tri;
    tri << QPoint(c.x() - 3, c.y() - 1) << QPoint(c.x() + 3, c.y() - 1) << QPoint(c.x(), c.y() + 2);
    p.setPen(Qt::NoPen);
    p.setBrush(enabled ? QColor(0x40, 0x40, 0x40) : QColor(0x8D, 0x8D, 0x8D));
    p.drawPolygon(tri);
}
} // namespace

// ---------------------------------------------------------------- text selector

TOfficeSelector::TOfficeSelector(QWidget *parent) : QWidget(parent), TOfficeHintOwner(this)
{
    RegisterKitDpiFixes();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    popup_ = new TFormPopup(this);
    // The list goes through deleteLater rather than delete because a close can start inside the
    // list's own itemClicked handler; list_ is nulled at once so that DropDownList reports no list
    // after the close.
    popup_->OnClosePopup = [this](QObject *, bool) {
        if (list_) {
            list_->deleteLater();
            list_ = nullptr;
        }
        update();
        OnDropDownClose(this);
    };
}

TOfficeSelector::~TOfficeSelector() = default;

void TOfficeSelector::SetItems(const QStringList &items)
{
    RequireGuiThread("TOfficeSelector::SetItems()");
    items_ = items;
    // This is an exact, case-sensitive match, so a text that is not among the new items leaves
    // index_ at -1 while the text is still shown.
    index_ = items_.indexOf(text_);
    update();
}

int TOfficeSelector::IndexOfText(const QString &text) const
{
    // Unlike SetItems and SetText, which match exactly, this comparison ignores case.
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TOfficeSelector::SetItemIndex(int index)
{
    RequireGuiThread("TOfficeSelector::SetItemIndex()");
    // Any out-of-range index, including -1, clears both the text and the index.
    if (index < 0 || index >= items_.size()) {
        index_ = -1;
        text_.clear();
        update();
        return;
    }
    index_ = index;
    text_ = items_[index];
    // Only a choice by index records a recent entry; SetText does not.
    NoteRecent(text_);
    update();
}

void TOfficeSelector::SetText(const QString &text)
{
    RequireGuiThread("TOfficeSelector::SetText()");
    text_ = text;
    index_ = items_.indexOf(text);
    update();
}

void TOfficeSelector::NoteRecent(const QString &text)
{
    // At most half of DropDownCount recent texts are kept, newest last, and a repeated text moves
    // to the end. With DropDownCount 8 the limit is 4, and noting A, B, A leaves B, A. A zero or
    // negative count keeps none.
    const int limit = DropDownCount / 2;
    recent_.removeAll(text);
    recent_.append(text);
    while (recent_.size() > std::max(0, limit))
        recent_.removeFirst();
}

void TOfficeSelector::SetItemHeight(int height)
{
    itemHeight_ = std::max(1, height);
    updateGeometry();
}

void TOfficeSelector::SetButtonAppearance(const TComboButtonAppearance &appearance)
{
    appearance_ = appearance;
    update();
}

QSize TOfficeSelector::sizeHint() const
{
    return QSize(150, std::max(fontMetrics().height() + 6, itemHeight_ + 6));
}

void TOfficeSelector::DropDown()
{
    RequireGuiThread("TOfficeSelector::DropDown()");
    // A call while the list is already open, or while the control is disabled, does nothing.
    if (IsDroppedDown() || !isEnabled())
        return;
    OnDropDown(this);
    list_ = new QListWidget;
    list_->setFrameShape(QFrame::NoFrame);
    // The filter lets eventFilter turn Return, Enter, F4 and Alt+Up pressed in the list into
    // CloseUp calls.
    list_->installEventFilter(this);
    const QStringList recent = ShowRecent ? recent_ : QStringList();
    for (const QString &r : recent) {
        auto *it = new QListWidgetItem(r, list_);
        // UserRole holds the item's index in items_. A recent text no longer among the items gets
        // -1, and choosing it closes the list without a selection.
        it->setData(Qt::UserRole, items_.indexOf(r));
        QFont f = it->font();
        f.setItalic(true);
        it->setFont(f);
    }
    if (!recent.isEmpty()) {
        // This is a disabled 3-pixel row between the recent and regular items, tagged -1 so it can
        // never be chosen.
        auto *sep = new QListWidgetItem(list_);
        sep->setFlags(Qt::NoItemFlags);
        sep->setSizeHint(QSize(1, 3));
        sep->setData(Qt::UserRole, -1);
    }
    const int firstItem = list_->count();
    for (int i = 0; i < items_.size(); ++i) {
        auto *it = new QListWidgetItem(items_[i], list_);
        it->setData(Qt::UserRole, i);
        it->setSizeHint(QSize(1, itemHeight_ + 2));
    }
    // The current row is the regular copy of the current item, counted past any recent rows. With
    // 2 recent texts, a separator and index_ 3, that is row 3 + 3 = 6. With no current index, the
    // first regular item is marked.
    list_->setCurrentRow(index_ >= 0 ? firstItem + index_ : (list_->count() > 0 ? firstItem : -1));
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        list_->setCurrentItem(item);
        CloseUp(true);
    });
    // Visible rows are the item count capped at DropDownCount and at least 1, and each row gets
    // itemHeight_ + 3 plus 4 overall. With an item height of 16, 12 items and DropDownCount 8, the
    // height is 8 * 19 + 4 = 156. The width is DropDownWidth if set, else the control's width, and
    // never below 60.
    const int rows = std::max(1, std::min(DropDownCount, int(list_->count())));
    list_->setFixedSize(std::max(DropDownWidth > 0 ? DropDownWidth : width(), 60), rows * (itemHeight_ + 3) + 4);
    popup_->SetContent(list_);
    popup_->Popup(this);
    update();
}

bool TOfficeSelector::IsDroppedDown() const { return popup_->IsOpen(); }

QListWidget *TOfficeSelector::DropDownList() const { return list_; }

void TOfficeSelector::CloseUp(bool choose)
{
    if (!IsDroppedDown())
        return;
    int index = -1;
    // The index is read before ClosePopup because the close handler set in the constructor clears
    // list_.
    if (choose && list_ && list_->currentItem())
        index = list_->currentItem()->data(Qt::UserRole).toInt();
    // The popup is told whether a real item was chosen; the separator, or a recent text missing
    // from items, counts as no choice.
    popup_->ClosePopup(choose && index >= 0);
    if (choose && index >= 0)
        Choose(index);
}

void TOfficeSelector::Choose(int index)
{
    // Keyboard stepping and list choices both come through here, so OnSelect fires only after the
    // text and index are updated.
    SetItemIndex(index);
    OnSelect(this, index);
}

bool TOfficeSelector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            CloseUp(true);
            return true;
        }
        // F4 or Alt+Up inside the list closes it without choosing and keeps the old selection.
        if (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Up && (key->modifiers() & Qt::AltModifier))) {
            CloseUp(false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TOfficeSelector::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.fillRect(r, isEnabled() ? Qt::white : QColor(0xF0, 0xF0, 0xF0));
    p.setPen(hasFocus() || underMouse() ? QColor(0x7D, 0xA2, 0xCE) : QColor(0xA5, 0xBE, 0xDF));
    p.drawRect(r);
    const QRect button(r.right() - kButtonWidth, r.top() + 1, kButtonWidth, r.height() - 1);
    // The button state is chosen in this order of priority: disabled, then open, then hovered,
    // then normal.
    const TButtonGradient &g = !isEnabled() ? appearance_.Disabled
                               : IsDroppedDown() ? appearance_.Pressed
                               : underMouse()   ? appearance_.Hot
                                                : appearance_.Normal;
    FillGradient(p, button, g);
    DrawArrow(p, button, isEnabled());
    p.setPen(isEnabled() ? palette().color(QPalette::Text) : QColor(0x8D, 0x8D, 0x8D));
    // The text stops 2 px short of the button and is elided on the right to fit.
    const QRect textRect = r.adjusted(4, 0, -kButtonWidth - 2, 0);
    if (hasFocus()) {
        p.fillRect(textRect.adjusted(-2, 2, 0, -1), QColor(0xCE, 0xDB, 0xFD));
    }
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text_, Qt::ElideRight, textRect.width()));
}

void TOfficeSelector::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        DropDown();
    }
}

void TOfficeSelector::keyPressEvent(QKeyEvent *event)
{
    const bool alt = event->modifiers() & Qt::AltModifier;
    switch (event->key()) {
    case Qt::Key_F4:
        DropDown();
        return;
    case Qt::Key_Down:
        if (alt) {
            DropDown();
            return;
        }
        // Down with no current item (index_ -1) chooses item 0; at the last item nothing happens.
        if (index_ + 1 < items_.size())
            Choose(index_ + 1);
        return;
    case Qt::Key_Up:
        // Up with no current item, or at item 0, does nothing.
        if (index_ > 0)
            Choose(index_ - 1);
        return;
    case Qt::Key_Home:
        if (!items_.isEmpty())
            Choose(0);
        return;
    case Qt::Key_End:
        if (!items_.isEmpty())
            Choose(int(items_.size()) - 1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TOfficeSelector::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Focus moving to or from the drop-down popup does not count as entering or leaving the
    // control.
    if (event->reason() != Qt::PopupFocusReason)
        OnEnter(this);
    update();
}

void TOfficeSelector::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        OnExit(this);
    update();
}

// ---------------------------------------------------------------- colour selector

class TColorGrid : public QWidget {
public:
    static constexpr int kCell = 18;
    static constexpr int kColumns = 8;
    explicit TColorGrid(TOfficeColorSelector *owner) : owner_(owner)
    {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        Layout();
        // The hot tool starts at the owner's selected tool, else at the first tool that is not a
        // caption.
        hot_ = owner_->selectedTool_ >= 0 ? owner_->selectedTool_ : FirstSelectable();
    }
    int hot_ = -1;

    // Colour tools flow eight to a row in 18 px cells drawn 16 px wide. Each caption or button
    // ends the current row and takes its own full-width 20 px row plus a 2 px gap. rects_ holds
    // one rect per tool, in tool order. With the standard tools, the five colour rows start at y
    // 2, the caption sits at 92, the custom row at 114 and the button at 132, giving a 148 x 156
    // grid.
    void Layout()
    {
        rects_.clear();
        int x = 0, y = 2;
        const int w = kColumns * kCell;
        for (const TColorTool &t : owner_->tools_) {
            if (t.Kind == TColorTool::tkColor) {
                if (x >= kColumns) {
                    x = 0;
                    y += kCell;
                }
                rects_.push_back(QRect(2 + x * kCell, y, kCell - 2, kCell - 2));
                ++x;
            } else {
                if (x > 0)
                    y += kCell;
                x = 0;
                rects_.push_back(QRect(2, y, w - 2, 20));
                y += 22;
            }
        }
        if (x > 0)
            y += kCell;
        setFixedSize(kColumns * kCell + 4, y + 2);
    }
    int FirstSelectable() const
    {
        for (size_t i = 0; i < owner_->tools_.size(); ++i)
            if (owner_->tools_[i].Kind != TColorTool::tkCaption)
                return int(i);
        return -1;
    }
    // Caption rects are skipped, so hovering over or clicking a caption changes nothing.
    int ToolAt(const QPoint &p) const
    {
        for (size_t i = 0; i < rects_.size(); ++i)
            if (rects_[i].contains(p) && owner_->tools_[i].Kind != TColorTool::tkCaption)
                return int(i);
        return -1;
    }
    // The selectable tool nearest in the direction (dx, dy) from the hot one.
    void Move(int dx, int dy)
    {
        // With nothing hot, any arrow key just lights the first selectable tool.
        if (hot_ < 0) {
            hot_ = FirstSelectable();
            update();
            return;
        }
        const QPoint from = rects_[size_t(hot_)].center();
        int best = -1;
        long bestScore = 0;
        for (size_t i = 0; i < rects_.size(); ++i) {
            if (int(i) == hot_ || owner_->tools_[i].Kind == TColorTool::tkCaption)
                continue;
            const QRect &r = rects_[i];
            const QPoint c = r.center();
            const int ddx = c.x() - from.x(), ddy = c.y() - from.y();
            // A sideways move considers only tools in that direction whose centres lie within half
            // a cell vertically, which means the same row, and takes the nearest one. From the
            // full-width button nothing qualifies, so the hot tool stays where it is.
            if (dx != 0 && (ddx * dx <= 0 || std::abs(ddy) > kCell / 2))
                continue;
            if (dy != 0) {
                if (ddy * dy <= 0)
                    continue;
                const int nearestX = std::clamp(from.x(), r.left(), r.right());
                // Up and down moves rank candidates by vertical distance first, weighted by 1000,
                // then by horizontal distance to the candidate rect's nearest point. From a colour
                // in column 3 of the last standard row, Down reaches custom colour 3, which is 40
                // px down and 0 across. From the custom row, Down reaches the full-width button.
                const long score = long(std::abs(ddy)) * 1000 + std::abs(nearestX - from.x());
                if (best < 0 || score < bestScore)
                    best = int(i), bestScore = score;
                continue;
            }
            const long score = std::abs(ddx);
            if (best < 0 || score < bestScore)
                best = int(i), bestScore = score;
        }
        if (best >= 0) {
            hot_ = best;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xFA, 0xFA, 0xFA));
        for (size_t i = 0; i < rects_.size(); ++i) {
            const TColorTool &t = owner_->tools_[i];
            const QRect r = rects_[i];
            // The hot tool is filled with SelectionColor, and the selected tool, when it is not
            // hot, gets a pale fill; both get the SelectionBorderColor outline.
            if (int(i) == hot_ || int(i) == owner_->selectedTool_) {
                p.setPen(owner_->SelectionBorderColor);
                p.setBrush(int(i) == hot_ ? owner_->SelectionColor : QColor(0xFF, 0xF5, 0xCC));
                p.drawRect(r.adjusted(-1, -1, 0, 0));
            }
            switch (t.Kind) {
            case TColorTool::tkColor:
                p.setPen(QColor(0x80, 0x80, 0x80));
                p.setBrush(t.Value);
                p.drawRect(r.adjusted(2, 2, -3, -3));
                break;
            case TColorTool::tkCaption: {
                p.fillRect(r, QColor(0xDD, 0xE7, 0xF5));
                QFont f = font();
                f.setBold(true);
                p.setFont(f);
                p.setPen(Qt::black);
                p.drawText(r.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, t.Caption);
                p.setFont(font());
                break;
            }
            case TColorTool::tkButton:
                p.setPen(Qt::black);
                p.drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic, t.Caption);
                break;
            }
        }
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // Only hovering over a selectable tool moves the highlight; leaving all tools keeps the
        // last one hot.
        const int t = ToolAt(e->position().toPoint());
        if (t >= 0 && t != hot_) {
            hot_ = t;
            update();
        }
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        const int t = ToolAt(e->position().toPoint());
        if (t >= 0)
            owner_->ChooseTool(t);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        switch (e->key()) {
        case Qt::Key_Left:
            Move(-1, 0);
            return;
        case Qt::Key_Right:
            Move(1, 0);
            return;
        case Qt::Key_Up:
            Move(0, -1);
            return;
        case Qt::Key_Down:
            Move(0, 1);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Return, Enter and Space choose the hot tool, which closes the popup.
            if (hot_ >= 0)
                owner_->ChooseTool(hot_);
            return;
        default:
            QWidget::keyPressEvent(e);
        }
    }

private:
    TOfficeColorSelector *owner_;
    std::vector<QRect> rects_;
};

TOfficeColorSelector::TOfficeColorSelector(QWidget *parent) : QWidget(parent), TOfficeHintOwner(this)
{
    RegisterKitDpiFixes();
    setFocusPolicy(Qt::StrongFocus);
    popup_ = new TFormPopup(this);
    // As with the text selector, the grid is released later and nulled at once, so HotTool and
    // DropDownGrid report nothing after the close.
    popup_->OnClosePopup = [this](QObject *, bool) {
        if (grid_) {
            grid_->deleteLater();
            grid_ = nullptr;
        }
        OnDropDownClose(this);
        update();
    };
    AddStandardTools();
}

TOfficeColorSelector::~TOfficeColorSelector() = default;

const std::vector<QColor> &TOfficeColorSelector::StandardColors()
{
    // Five rows of eight: greys, then full, deep, mid and light tones.
    static const std::vector<QColor> colors = [] {
        std::vector<QColor> c;
        const char *hex[] = {
            "#000000", "#404040", "#606060", "#808080", "#A0A0A0", "#C0C0C0", "#E0E0E0", "#FFFFFF",
            "#FF0000", "#FF8000", "#FFFF00", "#00FF00", "#00FFFF", "#0000FF", "#8000FF", "#FF00FF",
            "#800000", "#804000", "#808000", "#008000", "#008080", "#000080", "#400080", "#800080",
            "#FF8080", "#FFC080", "#FFFF80", "#80FF80", "#80FFFF", "#8080FF", "#C080FF", "#FF80FF",
            "#FFD8D8", "#FFECD8", "#FFFFD8", "#D8FFD8", "#D8FFFF", "#D8D8FF", "#ECD8FF", "#FFD8FF"};
        for (const char *h : hex)
            c.emplace_back(QString::fromLatin1(h));
        return c;
    }();
    return colors;
}

void TOfficeColorSelector::AddStandardTools()
{
    for (const QColor &c : StandardColors())
        AddTool({TColorTool::tkColor, c, c.name().toUpper(), 0});
    AddTool({TColorTool::tkCaption, QColor(), QStringLiteral("Custom Colors"), 0});
    for (int i = 0; i < 8; ++i)
        AddTool({TColorTool::tkColor, QColor(Qt::white), QStringLiteral("Custom Color %1").arg(i), 0});
    AddTool({TColorTool::tkButton, QColor(), QStringLiteral("More Colors..."), 999});
}

void TOfficeColorSelector::AddTool(const TColorTool &tool)
{
    RequireGuiThread("TOfficeColorSelector::AddTool()");
    // A tool added while a grid is open does not appear in it, since a grid lays out only when it
    // is made; it shows at the next drop-down.
    tools_.push_back(tool);
}

void TOfficeColorSelector::SetSelectedColor(const QColor &color)
{
    RequireGuiThread("TOfficeColorSelector::SetSelectedColor()");
    selected_ = color;
    selectedTool_ = -1;
    // The first matching colour tool wins, so white selects the standard white rather than a white
    // custom slot. A colour with no matching tool is still shown in the swatch, with no tool
    // marked.
    for (size_t i = 0; i < tools_.size(); ++i)
        if (tools_[i].Kind == TColorTool::tkColor && tools_[i].Value == color) {
            selectedTool_ = int(i);
            break;
        }
    update();
}

void TOfficeColorSelector::DropDown()
{
    RequireGuiThread("TOfficeColorSelector::DropDown()");
    if (IsDroppedDown() || !isEnabled())
        return;
    OnDropDown(this);
    grid_ = new TColorGrid(this);
    popup_->SetContent(grid_);
    popup_->Popup(this);
}

void TOfficeColorSelector::CloseUp() { popup_->ClosePopup(false); }

bool TOfficeColorSelector::IsDroppedDown() const { return popup_->IsOpen(); }

QWidget *TOfficeColorSelector::DropDownGrid() const { return grid_; }

int TOfficeColorSelector::HotTool() const { return grid_ ? grid_->hot_ : -1; }

void TOfficeColorSelector::ChooseTool(int index)
{
    // An out-of-range index is ignored and leaves the popup open.
    if (index < 0 || index >= int(tools_.size()))
        return;
    // The popup closes before the callbacks run, so the handlers see it already shut.
    popup_->ClosePopup(true);
    // The tool is copied, so a handler that adds tools and grows the vector cannot leave it
    // dangling.
    const TColorTool tool = tools_[size_t(index)];
    // Only colour tools change the selection; a button still fires OnSelect but not OnSelectColor.
    if (tool.Kind == TColorTool::tkColor) {
        selected_ = tool.Value;
        selectedTool_ = index;
    }
    update();
    OnSelect(this, index);
    if (tool.Kind == TColorTool::tkColor)
        OnSelectColor(this, tool.Value);
}

QSize TOfficeColorSelector::sizeHint() const { return QSize(40, 22); }

void TOfficeColorSelector::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.setPen(hasFocus() ? SelectionBorderColor : BorderColor);
    p.setBrush(IsDroppedDown() ? SelectionColor : QColor(0xF6, 0xF9, 0xFE));
    p.drawRect(r);
    // The swatch fills the body inside a 3 px inset and stops short of the arrow column.
    const QRect swatch(r.left() + 3, r.top() + 3, r.width() - kButtonWidth - 4, r.height() - 5);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.setBrush(selected_);
    p.drawRect(swatch);
    DrawArrow(p, QRect(r.right() - kButtonWidth, r.top(), kButtonWidth, r.height()), isEnabled());
}

void TOfficeColorSelector::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        DropDown();
}

void TOfficeColorSelector::keyPressEvent(QKeyEvent *event)
{
    // F4, Space, Return and Alt+Down all open the grid, and every other key goes to QWidget.
    if (event->key() == Qt::Key_F4 || event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
        DropDown();
        return;
    }
    QWidget::keyPressEvent(event);
}
