/*
 * Draws the completion pop-up's pictures and builds the pop-up: a header with a caption and Help
 * and Close buttons above an HTML list box whose image names resolve through one shared, caching
 * picture source. The owner acts only through the OnClose, OnHelp, OnAccept and OnKeepFocus
 * callbacks, and an unset callback makes its click do nothing. While the pop-up is visible it
 * filters every event of the application, so that a mouse press outside it asks the owner to close
 * it.
 */
#include "java/editor/JavaCompletionPopup.h"

#include "foundation/TextFunctions.h"
#include "ui/kit/HtmlListBox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Our own pictures of the entry kinds and modifiers, drawn at twice the
// size for sharp output on high-density screens.
QPixmap KindPicture(const QString &name)
{
    const int size = 16;
    // 16 logical pixels backed by 32 device pixels; with a device pixel ratio of 2, every
    // coordinate below is in logical units.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    font.setBold(true);
    p.setFont(font);
    auto badge = [&](const QColor &fill, const QString &letter, bool round) {
        p.setPen(fill.darker(150));
        p.setBrush(fill);
        // A 12x12 badge inset by 2 on each side of the 16-pixel square.
        const QRectF r(2, 2, 12, 12);
        if (round)
            p.drawEllipse(r);
        else
            p.drawRoundedRect(r, 2, 2);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, letter);
    };
    auto corner = [&](const QColor &fill, const QString &letter) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // The modifier mark is a 9-pixel disc in the top-right corner (x 7 to 16, y 0 to 9), drawn
        // in a 7-pixel font.
        p.drawEllipse(QRectF(7, 0, 9, 9));
        font.setPixelSize(7);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(7, 0, 9, 9), Qt::AlignCenter, letter);
    };
    // Any other name yields a fully transparent picture.
    if (name == QLatin1String("Class.png"))
        badge(QColor(0x2E, 0x7D, 0x32), QStringLiteral("C"), true);
    else if (name == QLatin1String("Interface.png"))
        badge(QColor(0x6A, 0x1B, 0x9A), QStringLiteral("I"), true);
    else if (name == QLatin1String("Method.png"))
        badge(QColor(0x15, 0x65, 0xC0), QStringLiteral("m"), false);
    else if (name == QLatin1String("Field.png"))
        badge(QColor(0xEF, 0x6C, 0x00), QStringLiteral("f"), false);
    else if (name == QLatin1String("constructor.png"))
        corner(QColor(0x00, 0x83, 0x8F), QStringLiteral("c"));
    else if (name == QLatin1String("static.png"))
        corner(QColor(0x5D, 0x40, 0x37), QStringLiteral("S"));
    else if (name == QLatin1String("final.png"))
        corner(QColor(0xC6, 0x28, 0x28), QStringLiteral("F"));
    else if (name == QLatin1String("abstract.png"))
        corner(QColor(0x45, 0x5A, 0x64), QStringLiteral("A"));
    return pixmap;
}

class TKindPictures : public IHtmlPictureSource {
public:
    QPixmap HtmlPicture(const QString &src) const override
    {
        // Each name is drawn once and then served from the cache; the cache is mutable because
        // HtmlPicture is const.
        auto it = cache_.find(src);
        if (it == cache_.end())
            it = cache_.emplace(src, KindPicture(src)).first;
        return it->second;
    }

private:
    mutable std::map<QString, QPixmap> cache_;
};

QPixmap HeaderPicture(bool help, int size)
{
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Pen width and margin scale with the size: at size 16 the pen is 2 wide and the cross runs
    // from 4.48 to 11.52.
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), size / 8.0, Qt::SolidLine, Qt::RoundCap));
    const double m = size * 0.28;
    if (help) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(int(size * 0.8));
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("?"));
    } else {
        p.drawLine(QPointF(m, m), QPointF(size - m, size - m));
        p.drawLine(QPointF(size - m, m), QPointF(m, size - m));
    }
    return pixmap;
}

} // namespace

const IHtmlPictureSource &TJavaCompletionPopup::Pictures()
{
    // Every pop-up and every list shares this single picture source, and with it the cache.
    static TKindPictures pictures;
    return pictures;
}

TJavaCompletionPopup::TJavaCompletionPopup(QWidget *owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), owner_(owner)
{
    setObjectName("ThePopup");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto *header = new QWidget(this);
    header->setObjectName("ThePopupHeader");
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    hp.setColor(QPalette::Window, hp.color(QPalette::Button));
    header->setPalette(hp);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(6, 2, 2, 2);
    caption_ = new QLabel(tr("Auto Completion"), header);
    QFont bold = caption_->font();
    bold.setBold(true);
    caption_->setFont(bold);
    headerLayout->addWidget(caption_, 1);
    // Header icons are as tall as a line of the widget's font.
    const int icon = fontMetrics().height();
    auto button = [&](const char *name, bool help) {
        auto *b = new QToolButton(header);
        b->setObjectName(QString::fromLatin1(name));
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(true);
        b->setIcon(QIcon(HeaderPicture(help, icon)));
        b->setIconSize(QSize(icon, icon));
        headerLayout->addWidget(b);
        return b;
    };
    help_ = button("HelpButton", true);
    help_->setToolTip(tr("Help"));
    close_ = button("CloseButton", false);
    close_->setToolTip(tr("Close"));
    connect(close_, &QToolButton::clicked, this, [this] {
        if (OnClose)
            OnClose();
    });
    connect(help_, &QToolButton::clicked, this, [this] {
        if (OnHelp)
            OnHelp();
    });
    list_ = new TMyHTMListBox(this);
    list_->setObjectName("CompletionListLB");
    list_->setFocusPolicy(Qt::NoFocus);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(12);
    list_->setFont(font);
    // Rows are at least 18 pixels tall, otherwise the font height plus 4.
    list_->SetRowHeight(std::max(18, QFontMetrics(font).height() + 4));
    list_->SetPictures(&Pictures());
    // A single click only hands the focus back to the owner; the list box itself does the
    // selecting.
    list_->OnClick = TNotifyEvent([this](QObject *) {
        if (OnKeepFocus)
            OnKeepFocus();
    });
    list_->OnDblClick = TNotifyEvent([this](QObject *) {
        if (OnAccept)
            OnAccept(QApplication::keyboardModifiers() & Qt::ControlModifier);
    });
    layout->addWidget(header);
    layout->addWidget(list_, 1);
    layout->addSpacing(5);
}

TJavaCompletionPopup::~TJavaCompletionPopup() = default;

void TJavaCompletionPopup::SetEntries(const QStringList &entries)
{
    list_->SetItems(entries);
}

int TJavaCompletionPopup::Count() const
{
    return list_->Count();
}

int TJavaCompletionPopup::Selected() const
{
    return list_->SelectedRow();
}

void TJavaCompletionPopup::Select(int row)
{
    list_->SetSelectedRow(row);
}

QString TJavaCompletionPopup::SelectedLine() const
{
    const int row = list_->SelectedRow();
    const QStringList items = list_->Items();
    // An empty string when nothing is selected or the selection is out of range.
    if (row < 0 || row >= items.size())
        return QString();
    // Returns capture group 1 of the hidden trailing comment, which is the entry's class-list
    // line.
    return RegexGroupValue(QStringLiteral("<!-- (.*) -->"), items[row], 1);
}

int TJavaCompletionPopup::RowHeight() const
{
    return list_->RowHeight();
}

int TJavaCompletionPopup::PageRows() const
{
    // Both max calls guard against zero; for example, a 180-pixel viewport with 18-pixel rows
    // gives 10, and a viewport shorter than one row still gives 1.
    return std::max(1, list_->viewport()->height() / std::max(1, RowHeight()));
}

void TJavaCompletionPopup::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The application-wide filter exists only while the pop-up is shown; hideEvent removes it.
    qApp->installEventFilter(this);
}

void TJavaCompletionPopup::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

bool TJavaCompletionPopup::eventFilter(QObject *watched, QEvent *event)
{
    // A press anywhere outside the pop-up closes it.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        // Presses on the pop-up or any of its children do not close it; non-widget objects are
        // ignored.
        if (w != this && !isAncestorOf(w) && OnClose)
            OnClose();
    }
    // Presses on the list's viewport or on the pop-up itself return the focus to the editor. The
    // event is never consumed here.
    if (event->type() == QEvent::MouseButtonPress && (watched == list_->viewport() || watched == this) && OnKeepFocus)
        OnKeepFocus();
    return QWidget::eventFilter(watched, event);
}
