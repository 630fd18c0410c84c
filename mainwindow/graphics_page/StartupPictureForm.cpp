/*
 * Provides the Startup button's drop-down: three custom-painted radio items, with a repetition
 * spin field laid over the right side of the animated item. A left click on an enabled item, or
 * Enter in the field, goes through ClickItem. ClickItem checks one item, marks the form as chosen
 * and asks its host through OnCloseRequest to close. Opened must run each time the pop-up shows:
 * it clears that mark and remembers the count, so Escape can restore it and a close without a
 * choice can be told apart. The field is placed again on every resize and show.
 */
#include "mainwindow/graphics_page/StartupPictureForm.h"

#include "foundation/widgets/WindowHelpers.h"
#include "ui/kit/SpinEdit.h"

#include <QKeyEvent>
#include <algorithm>
#include <QLineEdit>
#include <QPainter>

namespace {

// A radio item of the menu: its caption in bold (one line or two), its
// description below in a smaller grey text, and room on the right for a
// control that sits inside the item.
class TStartupItem final : public TCheckItem {
public:
    QColor DescriptionColor = QColor(0x6A, 0x6A, 0x6A);
    // Pixels kept free at the item's right edge for a control laid over it; 0 gives the text the
    // full width.
    int RightReserve = 0;

    void Paint(QPainter &p, const QRect &r, bool, bool) const override
    {
        const QFont font = p.font();
        // Mark and text keep 6 pixels from the left, 3 from top and bottom, and 4 plus
        // RightReserve from the right.
        const QRect area = r.adjusted(6, 3, -4 - RightReserve, -3);
        const QFontMetrics plain(font);
        // The circle is at most 14 pixels, smaller with small fonts, and centred on the item's
        // full height.
        const int mark = std::min(14, plain.height());
        const QRect circle(area.left(), r.center().y() - mark / 2, mark, mark);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Enabled ? QColor(0x60, 0x60, 0x60) : QColor(0xC0, 0xC0, 0xC0));
        p.setBrush(Qt::white);
        p.drawEllipse(circle);
        if (Checked) {
            p.setPen(Qt::NoPen);
            p.setBrush(Enabled ? QColor(0x20, 0x20, 0x20) : QColor(0xA0, 0xA0, 0xA0));
            p.drawEllipse(circle.adjusted(3, 3, -3, -3));
        }
        p.restore();
        const QRect text = area.adjusted(mark + 8, 0, 0, 0);
        QFont bold = font;
        bold.setBold(true);
        const QFontMetrics boldMetrics(bold);
        QFont small = font;
        // One point below the list font, but never under 6 points.
        small.setPointSizeF(std::max(6.0, font.pointSizeF() - 1));
        const QFontMetrics smallMetrics(small);
        const QStringList captions = ShownCaption().split(QLatin1Char('\n'));
        const QStringList lines = Description.split(QLatin1Char('\n'));
        // Caption and description lines together form one block, centred in the text area, or
        // starting at its top when taller than the area.
        const int height = int(captions.size()) * boldMetrics.height() + int(lines.size()) * smallMetrics.height();
        int y = text.top() + std::max(0, (text.height() - height) / 2);
        p.setFont(bold);
        p.setPen(Enabled ? CaptionColor : QColor(0x80, 0x80, 0x80));
        for (const QString &line : captions) {
            // Lines are cut with an ellipsis instead of wrapping, so the fixed item heights stay
            // enough.
            p.drawText(QRect(text.left(), y, text.width(), boldMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       boldMetrics.elidedText(line, Qt::ElideRight, text.width()));
            y += boldMetrics.height();
        }
        p.setFont(small);
        p.setPen(Enabled ? DescriptionColor : QColor(0xC0, 0xC0, 0xC0));
        for (const QString &line : lines) {
            p.drawText(QRect(text.left(), y, text.width(), smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       smallMetrics.elidedText(line, Qt::ElideRight, text.width()));
            y += smallMetrics.height();
        }
        p.setFont(font);
    }
};

} // namespace

TStartupPictureForm::TStartupPictureForm(QWidget *parent) : TPolyList(parent)
{
    setObjectName(QStringLiteral("StartupGraphicAVPL"));
    TransparentItems = true;
    // The three items fill the list's 155 pixels without gaps.
    SetSpacing(HorizontalSpacing, 0);
    TopMargin = BottomMargin = 1;
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The Tag is the item's position, so static, animated and none get 0, 1 and 2, the TChoice
    // values that ClickItem maps.
    const auto radio = [this](const char *name, int height, const QString &caption, const QString &description) {
        auto *item = AddItem<TStartupItem>();
        item->Height = ScaleToFormDpi(this, height);
        item->Caption = caption;
        item->Description = description;
        item->Tag = Count() - 1;
        (void)name;
        return item;
    };
    StaticItem = radio("StartupGraphicStaticRI", 50, QStringLiteral("Static Startup Image"),
                       QStringLiteral("Set current graphic as a static startup picture\nThe actual display coordinate "
                                      "is used for startup"));
    // The repetition field sits inside the animated item, on its right.
    auto *animated = radio("StartupGraphicAnimatedRI", 64,
                           QStringLiteral("Animated Startup Image\nWith Repetitions to Select"),
                           QStringLiteral("Select repetitions according to your needs\nA value of 0 sets the "
                                          "repetitions to endless"));
    AnimatedItem = animated;
    // As a child of the viewport, the field shares the items' coordinates, which PlaceField uses.
    RepetitionsEdit = new TKitSpinEdit(viewport());
    RepetitionsEdit->setObjectName(QStringLiteral("StartupGraphicRepetitonsASE"));
    // The range matches the startup record's 16-bit repetition count.
    RepetitionsEdit->SetRange(0, 65535);
    RepetitionsEdit->SetMaxLength(6);
    // This is set after the field exists because FieldWidth measures with its font; the extra 8
    // pixels keep the caption clear of the field.
    animated->RightReserve = FieldWidth() + ScaleToFormDpi(this, 8);
    NoneItem = radio("StartupGraphicNoneRI", 38, QStringLiteral("No Startup Image"),
                     QStringLiteral("Do not use the current graphic as a startup picture"));
    NoneItem->Tag = scNone;
    NoneItem->Checked = true;
    // Filtering the line edit lets Escape and Enter be handled before the spin field sees them;
    // filtering the form catches Alt keys.
    RepetitionsEdit->LineEdit()->installEventFilter(this);
    installEventFilter(this);
    // Only left clicks on enabled check items choose, so a disabled animated item ignores clicks.
    OnMouseDown = [this](QObject *, Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &pos) {
        if (button != Qt::LeftButton)
            return;
        const int index = ItemAt(pos);
        TPolyItem *item = index >= 0 ? Item(index) : nullptr;
        if (item && item->ItemClass() == TPolyItemClass::Check && item->Enabled)
            ClickItem(item->Tag);
    };
    setFixedHeight(ScaleToFormDpi(this, 155) + 2);
    setMinimumWidth(ScaleToFormDpi(this, 340));
    // Before the first layout the item's rectangle may be empty and PlaceField does nothing;
    // showEvent and resizeEvent place the field again.
    PlaceField();
}

int TStartupPictureForm::FieldWidth() const
{
    const QFontMetrics metrics(RepetitionsEdit->font());
    // The width is at least 70 scaled pixels, or the advance of six digits plus 30 scaled pixels
    // when the font is larger.
    return std::max(ScaleToFormDpi(this, 70), metrics.horizontalAdvance(QStringLiteral("000000")) + ScaleToFormDpi(this, 30));
}

void TStartupPictureForm::PlaceField()
{
    const QRect item = ItemRect(AnimatedItem->Index());
    if (item.isEmpty())
        return;
    // The field is at least 4 pixels shorter than the item, sits 6 scaled pixels inside its right
    // edge and is centred vertically.
    const int height = std::min(item.height() - 4, RepetitionsEdit->sizeHint().height());
    const int width = FieldWidth();
    RepetitionsEdit->setGeometry(item.right() - width - ScaleToFormDpi(this, 6), item.center().y() - height / 2, width,
                                 height);
    RepetitionsEdit->show();
}

void TStartupPictureForm::resizeEvent(QResizeEvent *event)
{
    TPolyList::resizeEvent(event);
    PlaceField();
}

void TStartupPictureForm::showEvent(QShowEvent *event)
{
    TPolyList::showEvent(event);
    PlaceField();
}

TStartupPictureForm::TChoice TStartupPictureForm::Choice() const
{
    // SetChoice keeps one item checked; if two were checked, static would win over animated.
    if (StaticItem->Checked)
        return scStatic;
    if (AnimatedItem->Checked)
        return scAnimated;
    return scNone;
}

void TStartupPictureForm::SetChoice(TChoice choice)
{
    StaticItem->Checked = choice == scStatic;
    AnimatedItem->Checked = choice == scAnimated;
    NoneItem->Checked = choice == scNone;
    viewport()->update();
}

void TStartupPictureForm::SetAnimatedEnabled(bool on)
{
    AnimatedItem->Enabled = on;
    AnimatedItem->CaptionColor = on ? QColor(0, 0, 0) : QColor(0x80, 0x80, 0x80);
    // AnimatedItem was made by AddItem<TStartupItem>, so the cast reaches its description colour;
    // the greys match those Paint uses.
    static_cast<TStartupItem *>(AnimatedItem)->DescriptionColor = on ? QColor(0x6A, 0x6A, 0x6A) : QColor(0xC0, 0xC0, 0xC0);
    RepetitionsEdit->setEnabled(on);
    viewport()->update();
}

bool TStartupPictureForm::AnimatedEnabled() const { return AnimatedItem->Enabled; }

int TStartupPictureForm::Repetitions() const { return std::clamp(RepetitionsEdit->Value(), 0, 65535); }

void TStartupPictureForm::SetRepetitions(int value) { RepetitionsEdit->SetValue(std::clamp(value, 0, 65535)); }

void TStartupPictureForm::Opened()
{
    if (RepetitionsEdit->isEnabled())
        RepetitionsEdit->LineEdit()->setFocus();
    // Escape restores openingValue_, and chosen_ stays false until an item is clicked.
    openingValue_ = Repetitions();
    chosen_ = false;
}

void TStartupPictureForm::ClickItem(int index)
{
    SetChoice(index == scStatic ? scStatic : index == scAnimated ? scAnimated : scNone);
    // This is set before the close request because the page reads Chosen when the pop-up closes.
    chosen_ = true;
    if (OnCloseRequest)
        OnCloseRequest();
}

bool TStartupPictureForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Any key with Alt closes the pop-up without a choice and is consumed.
        if (key->modifiers() & Qt::AltModifier) {
            if (OnCloseRequest)
                OnCloseRequest();
            return true;
        }
        if (watched == RepetitionsEdit->LineEdit()) {
            if (key->key() == Qt::Key_Escape) {
                // Escape undoes the typed count and closes without a choice, so the page keeps its
                // record.
                SetRepetitions(openingValue_);
                if (OnCloseRequest)
                    OnCloseRequest();
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                const QString text = RepetitionsEdit->Text().trimmed();
                bool ok = false;
                const int value = text.toInt(&ok);
                // Only a whole number in range picks animated: " 12 " chooses animated with 12,
                // while "abc" or 70000 is swallowed and the pop-up stays open.
                if (ok && value >= 0 && value <= RepetitionsEdit->MaxValue())
                    ClickItem(scAnimated);
                return true;
            }
        }
    }
    return TPolyList::eventFilter(watched, event);
}
