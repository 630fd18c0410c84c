/*
 * Paints and drives a flat button with a picture, an optional caption and an optional drop-down
 * menu or pop-up, and it can mirror a QAction. The picture comes from an image list, from explicit
 * pixmaps or from an icon, chosen per state by CurrentPicture; sizeHint and paintEvent both use
 * it. A drop-down opens through ShowDropDown from a press, from F4 or Alt+Down, and, on a
 * non-split button, from Return, Space or the mnemonic. dropped_ stays set until the menu or
 * pop-up reports its close through DropDownClosed. With an action set, SyncFromAction copies the
 * action's text, tip, enabled, visible and checked state on each change signal, and clicks trigger
 * the action.
 */
#include "ui/kit/GlowButton.h"

#include "ui/kit/Actions.h"
#include "ui/kit/FormPopup.h"
#include "ui/kit/KitBase.h"
#include "foundation/widgets/WindowHelpers.h"

#include <QAction>
#include <QDynamicPropertyChangeEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {
// The width of the arrow strip on the right, or its height at the bottom in the large layout.
// sizeHint adds it and paintEvent takes it off the content area.
constexpr int kArrowSize = 12;
}

TGlowButton::TGlowButton(QWidget *parent) : QAbstractButton(parent), TOfficeHintOwner(this) { Init(); }

TGlowButton::TGlowButton(const QString &caption, QWidget *parent) : QAbstractButton(parent), TOfficeHintOwner(this)
{
    Init();
    SetCaption(caption);
}

TGlowButton::~TGlowButton() { disconnect(actionChanged_); }

void TGlowButton::Init()
{
    RegisterKitDpiFixes();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // OnClick runs before the action is triggered, for mouse clicks and for click() from the
    // keyboard alike.
    connect(this, &QAbstractButton::clicked, this, [this] {
        OnClick(this);
        if (action_)
            action_->trigger();
    });
}

void TGlowButton::SetCaption(const QString &caption)
{
    RequireGuiThread("TGlowButton::SetCaption()");
    setText(caption);
    // setText derives a shortcut from the "&" letter, and SyncMnemonic drops it again while the
    // caption is hidden.
    SyncMnemonic();
    updateGeometry();
    update();
}

void TGlowButton::SetCaptionShown(bool shown)
{
    captionShown_ = shown;
    SyncMnemonic();
    updateGeometry();
    update();
}

void TGlowButton::SyncMnemonic()
{
    // A letter nobody sees underlined is no key of the button's: a button
    // that shows its picture alone would otherwise take Alt and that letter
    // from the control that shows it (the File view's "O&ptions" and the
    // quick-access toolbar's "&Program Options").
    const QKeySequence wanted = captionShown_ ? QKeySequence::mnemonic(text()) : QKeySequence();
    // Compared first, so an unchanged shortcut is not set again.
    if (shortcut() != wanted)
        setShortcut(wanted);
}

void TGlowButton::SetPictures(const QPixmap &normal, const QPixmap &hot, const QPixmap &disabled, const QPixmap &down)
{
    RequireGuiThread("TGlowButton::SetPictures()");
    normal_ = normal;
    hot_ = hot;
    disabled_ = disabled;
    down_ = down;
    updateGeometry();
    update();
}

void TGlowButton::SetIcon(const QIcon &icon)
{
    RequireGuiThread("TGlowButton::SetIcon()");
    icon_ = icon;
    updateGeometry();
    update();
}

// The button does not own the list. An index outside it lets CurrentPicture fall back to the other
// pictures.
void TGlowButton::SetImages(const std::vector<QPixmap> *images, int index)
{
    images_ = images;
    SetImageIndex(index);
}

void TGlowButton::SetImageIndex(int index)
{
    imageIndex_ = index;
    update();
}

// Checked in order: an image list entry at a valid index; the icon, when no normal pixmap is set;
// then the disabled, down or checked, and hot pixmaps, each only when set; otherwise the normal
// pixmap.
QPixmap TGlowButton::CurrentPicture() const
{
    if (images_ && imageIndex_ >= 0 && imageIndex_ < int(images_->size()))
        return (*images_)[size_t(imageIndex_)];
    if (normal_.isNull() && !icon_.isNull()) {
        // The icon is rendered at PictureSize's 16 or 32, scaled for the form.
        const int side = ScaleToFormDpi(this, PictureSize());
        return icon_.pixmap(QSize(side, side), devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
    if (!isEnabled())
        return disabled_.isNull() ? normal_ : disabled_;
    if ((isDown() || isChecked()) && !down_.isNull())
        return down_;
    if (hover_ && !hot_.isNull())
        return hot_;
    return normal_;
}

void TGlowButton::SetLayoutStyle(TGlowLayout layout)
{
    layout_ = layout;
    updateGeometry();
    update();
}

void TGlowButton::SetTransparent(bool on)
{
    transparent_ = on;
    update();
}

void TGlowButton::SetDown(bool down)
{
    RequireGuiThread("TGlowButton::SetDown()");
    // Shows the pressed state through checked, which paintEvent and CurrentPicture treat as
    // pressed.
    setChecked(down);
}

void TGlowButton::nextCheckState()
{
    // An action decides its own checked state; the button follows it.
    if (!action_)
        QAbstractButton::nextCheckState();
}

void TGlowButton::SetDropDownMenu(QMenu *menu)
{
    menu_ = menu;
    updateGeometry();
}

void TGlowButton::SetDropDownPopup(TFormPopup *popup)
{
    popup_ = popup;
    updateGeometry();
}

void TGlowButton::SetDropDownSplit(bool split)
{
    split_ = split;
    update();
}

// Tells whether pressing the face does anything: an OnClick handler, a check state, another
// receiver of clicked, a kit action with OnExecute, or any other action.
bool TGlowButton::FaceRunsCommand() const
{
    if (OnClick || isCheckable())
        return true;
    // Our own connection to clicked is always there.
    if (receivers(SIGNAL(clicked(bool))) > 1)
        return true;
    if (!action_)
        return false;
    if (const auto *kit = qobject_cast<const TKitAction *>(action_.data()))
        return bool(kit->OnExecute);
    // Another kind of action: assumed to be connected to what it does.
    return true;
}

// Empty without a drop-down. Otherwise a strip of kArrowSize across the bottom in the large layout
// and down the right side in the others; a press on a split button is tested against it.
QRect TGlowButton::ArrowRect() const
{
    if (!HasDropDown())
        return {};
    if (layout_ == glLarge)
        return QRect(0, height() - kArrowSize, width(), kArrowSize);
    return QRect(width() - kArrowSize, 0, kArrowSize, height());
}

void TGlowButton::ShowDropDown()
{
    RequireGuiThread("TGlowButton::ShowDropDown()");
    // dropped_ blocks a second opening while the menu or pop-up is still up.
    if (!HasDropDown() || dropped_ || !isEnabled())
        return;
    dropped_ = true;
    update();
    OnDropDown(this);
    if (menu_) {
        // UniqueConnection lets every opening connect again without stacking duplicate
        // DropDownClosed calls.
        connect(menu_, &QMenu::aboutToHide, this, &TGlowButton::DropDownClosed,
                Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection));
        menu_->popup(mapToGlobal(QPoint(0, height())));
    } else if (popup_) {
        connect(popup_, &TFormPopup::closed, this, &TGlowButton::DropDownClosed,
                Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection));
        popup_->Popup(this);
    }
}

void TGlowButton::DropDownClosed()
{
    // The connections stay after the first opening, so a close that this button did not open is
    // ignored here.
    if (!dropped_)
        return;
    dropped_ = false;
    update();
    OnDropDownClose(this);
}

void TGlowButton::SetAction(QAction *action)
{
    RequireGuiThread("TGlowButton::SetAction()");
    if (action_ == action)
        return;
    // The old action's connections and its entry in the button's action list go first. A null
    // action leaves the button with its last synced state.
    disconnect(actionChanged_);
    disconnect(actionGone_);
    if (action_)
        removeAction(action_);
    action_ = action;
    if (!action)
        return;
    // In the button's own action list, so the action counts it among its
    // associated objects (the update pass looks there).
    addAction(action);
    actionChanged_ = connect(action, &QAction::changed, this, &TGlowButton::SyncFromAction);
    SyncFromAction();
}

void TGlowButton::SyncFromAction()
{
    if (!action_)
        return;
    // The update pass changes actions often: only what differs is touched.
    bool resize = false;
    if (text() != action_->text()) {
        setText(action_->text());
        SyncMnemonic();
        resize = true;
    }
    // A tip equal to the text without "&" is dropped, so a tool tip shows only when it adds
    // something. For example, the text "&Save" with the tip "Save" leaves no tip.
    const QString tip = action_->toolTip() == QString(action_->text()).remove(QLatin1Char('&')) ? QString()
                                                                                              : action_->toolTip();
    if (toolTip() != tip)
        setToolTip(tip);
    // The button's own state, not what a disabled ribbon makes of it: an
    // action that goes grey while the ribbon is off must leave the button
    // grey when the ribbon comes back.
    if (testAttribute(Qt::WA_ForceDisabled) == action_->isEnabled())
        setEnabled(action_->isEnabled());
    // Likewise, isHidden() equals the action's visibility only when the two disagree.
    if (isHidden() == action_->isVisible())
        setVisible(action_->isVisible());
    if (isCheckable() != action_->isCheckable())
        setCheckable(action_->isCheckable());
    if (isChecked() != action_->isChecked())
        setChecked(action_->isChecked());
    // The action's icon is used only when the button has no pixmap or icon of its own.
    if (!action_->icon().isNull() && normal_.isNull() && icon_.isNull()) {
        icon_ = action_->icon();
        resize = true;
    }
    if (resize)
        updateGeometry();
    update();
}

// The nearest ancestor that is a TToolBarHost; null when there is none.
TToolBarHost *TGlowButton::RibbonToolBar() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *host = dynamic_cast<TToolBarHost *>(w))
            return host;
    return nullptr;
}

// The logical side of the picture: 32 in the large layout, 16 otherwise.
int TGlowButton::PictureSize() const { return layout_ == glLarge ? 32 : 16; }

QSize TGlowButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // The caption as shown: a single "&" marks the mnemonic, "&&" shows one.
    QString caption;
    const QString raw = captionShown_ ? text() : QString();
    caption.reserve(raw.size());
    // For example, "O&&K" becomes "O&K" and "&Save" becomes "Save"; a trailing "&" is kept.
    for (int i = 0; i < raw.size(); ++i) {
        if (raw[i] == QLatin1Char('&') && i + 1 < raw.size())
            ++i;
        caption += raw[i];
    }
    const int tw = caption.isEmpty() ? 0 : fm.horizontalAdvance(caption);
    const QPixmap pic = CurrentPicture();
    const int pw = pic.isNull() ? 0 : int(pic.width() / pic.devicePixelRatio());
    const int ph = pic.isNull() ? 0 : int(pic.height() / pic.devicePixelRatio());
    const int arrow = HasDropDown() ? kArrowSize : 0;
    // For example, a 32 picture, a caption 40 wide, a font height of 15 and no drop-down give
    // max(40, 32, 24) + 8 = 48 wide and 32 + 15 + 10 = 57 high.
    if (layout_ == glLarge)
        return QSize(std::max({tw, pw, 24}) + 8, ph + fm.height() + 10 + arrow);
    // For example, a 16 picture, a 40 caption and a drop-down give 16 + 4 + 40 + 10 + 12 = 82
    // wide.
    return QSize(pw + (pw && tw ? 4 : 0) + tw + 10 + arrow, std::max(ph, fm.height()) + 6);
}

QSize TGlowButton::minimumSizeHint() const { return QSize(0, 0); }

void TGlowButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    // An open drop-down paints as pressed as well.
    const bool pressed = isDown() || isChecked() || dropped_;
    // A greyed button does not light up under the pointer: it would look
    // clickable.
    const bool hover = hover_ && isEnabled();
    // A transparent button paints no face until it is hovered or pressed.
    if (pressed || hover || !transparent_) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        if (pressed) {
            g.setColorAt(0, QColor(0xFF, 0xD8, 0x8C));
            g.setColorAt(1, QColor(0xFF, 0xB3, 0x4A));
        } else if (hover) {
            g.setColorAt(0, QColor(0xFF, 0xF5, 0xCC));
            g.setColorAt(1, QColor(0xFF, 0xDB, 0x75));
        } else {
            g.setColorAt(0, QColor(0xF6, 0xF9, 0xFE));
            g.setColorAt(1, QColor(0xDD, 0xE7, 0xF5));
        }
        p.setPen(pressed || hover ? QColor(0xC2, 0x9B, 0x3D) : QColor(0xA5, 0xBE, 0xDF));
        p.setBrush(g);
        p.drawRect(r);
    }
    if (hasFocus()) {
        p.setPen(QPen(QColor(0x3B, 0x6E, 0xBF), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(2, 2, -2, -2));
    }
    const QPixmap pic = CurrentPicture();
    const int pw = pic.isNull() ? 0 : int(pic.width() / pic.devicePixelRatio());
    const int ph = pic.isNull() ? 0 : int(pic.height() / pic.devicePixelRatio());
    QRect content = rect();
    // The picture and caption are laid out in the area left of or above the arrow strip.
    if (HasDropDown())
        content = layout_ == glLarge ? content.adjusted(0, 0, 0, -kArrowSize) : content.adjusted(0, 0, -kArrowSize, 0);
    p.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : QColor(0x8D, 0x8D, 0x8D));
    const int flags = Qt::TextShowMnemonic;
    const QString caption = captionShown_ ? text() : QString();
    if (layout_ == glLarge) {
        if (!pic.isNull())
            p.drawPixmap(content.left() + (content.width() - pw) / 2, 4, pic);
        p.drawText(QRect(content.left(), 4 + ph, content.width(), content.height() - 4 - ph),
                   flags | Qt::AlignHCenter | Qt::AlignTop, caption);
    } else {
        // A picture alone stands in the middle.
        int x = caption.isEmpty() && !pic.isNull() ? std::max(0, (content.width() - pw) / 2) : 5;
        if (!pic.isNull()) {
            p.drawPixmap(x, (content.height() - ph) / 2, pic);
            x += pw + 4;
        }
        if (!caption.isEmpty())
            p.drawText(QRect(x, 0, content.width() - x, content.height()), flags | Qt::AlignLeft | Qt::AlignVCenter,
                       caption);
    }
    if (HasDropDown()) {
        const QRect a = ArrowRect();
        // The line between face and arrow shows only while the button is lit.
        if (ShowsSplit() && (hover || pressed)) {
            p.setPen(QColor(0xC2, 0x9B, 0x3D));
            if (layout_ == glLarge)
                p.drawLine(a.topLeft(), a.topRight());
            else
                p.drawLine(a.topLeft(), a.bottomLeft());
        }
        const QPoint c = a.center();
        QPolygon tri;
        tri << QPoint(c.x() - 3, c.y() - 1) << QPoint(c.x() + 3, c.y() - 1) << QPoint(c.x(), c.y() + 2);
        p.setBrush(isEnabled() ? QColor(0x40, 0x40, 0x40) : QColor(0x8D, 0x8D, 0x8D));
        p.setPen(Qt::NoPen);
        p.drawPolygon(tri);
    }
}

void TGlowButton::mousePressEvent(QMouseEvent *event)
{
    // On a non-split drop-down any left press opens it. A split one opens only from the arrow
    // strip and leaves the face to the normal click.
    if (event->button() == Qt::LeftButton && HasDropDown() &&
        (!ShowsSplit() || ArrowRect().contains(event->position().toPoint()))) {
        ShowDropDown();
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void TGlowButton::keyPressEvent(QKeyEvent *event)
{
    const bool drop = event->key() == Qt::Key_F4 ||
                      (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier));
    if (drop && HasDropDown()) {
        ShowDropDown();
        return;
    }
    // Only a first press of Return or Enter acts here; a repeat goes on to the base handler.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        if (HasDropDown() && !ShowsSplit())
            ShowDropDown();
        else
            click();
        return;
    }
    // Space opens a non-split drop-down; otherwise the base class handles it.
    if (event->key() == Qt::Key_Space && HasDropDown() && !ShowsSplit()) {
        ShowDropDown();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

bool TGlowButton::event(QEvent *event)
{
    // SetOfficeHintTitle keeps the title in a property: the hint shows it.
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == "OfficeHintTitle") {
        // The whole hint is read back and only its title is replaced, so its other fields are
        // kept.
        TRichHintInfo hint = OfficeHint();
        hint.Title = property("OfficeHintTitle").toString();
        SetOfficeHint(hint);
    }
    // A mnemonic of a whole drop-down button opens it instead of clicking.
    if (event->type() == QEvent::Shortcut && HasDropDown() && !ShowsSplit()) {
        ShowDropDown();
        return true;
    }
    return QAbstractButton::event(event);
}

void TGlowButton::enterEvent(QEnterEvent *event)
{
    // hover_ drives both the lit face in paintEvent and the hot picture in CurrentPicture.
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TGlowButton::leaveEvent(QEvent *event)
{
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}
