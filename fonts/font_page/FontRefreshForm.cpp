/*
 * Builds the Refresh drop-down as a two-item list: recreate all characters, or update the Unicode
 * character set. Icons are drawn in code, and the list height is fitted to its items through an
 * adapter. The form's fixed size follows from that height and the caption widths. A click stores 0
 * or 1 in Choice, then closes the host pop-up. Each show resets Choice to -1.
 */
#include "fonts/font_page/FontRefreshForm.h"

#include "foundation/widgets/WindowHelpers.h"
#include "ui/kit/FormPopup.h"
#include "ui/kit/KitStyles.h"
#include "ui/kit/PolyList.h"

#include <QFontMetrics>

#include <QPainter>
#include <QVBoxLayout>

namespace {

// Our own 16 x 16 pictures: two arrows in a circle (refresh) and a "U" with
// a plus (Unicode update), drawn grey when disabled.
QImage DrawPicture(bool unicode, bool enabled)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Blue ink when enabled, grey when disabled.
    const QColor ink = enabled ? QColor(0x1F, 0x5F, 0xAF) : QColor(0xA0, 0xA0, 0xA0);
    p.setPen(QPen(ink, 1.6));
    if (unicode) {
        p.drawLine(QPointF(3, 3), QPointF(3, 10));
        // Angles are in sixteenths of a degree: this draws a half circle starting at 180 degrees,
        // the bottom of the "U".
        p.drawArc(QRectF(3, 6, 6, 7), 180 * 16, 180 * 16);
        p.drawLine(QPointF(9, 3), QPointF(9, 10));
        p.drawLine(QPointF(11, 12), QPointF(15, 12));
        p.drawLine(QPointF(13, 10), QPointF(13, 14));
    } else {
        // Two 150-degree arcs leave 30-degree gaps after 0 and 180 degrees. The short lines mark
        // the arrow ends.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 150 * 16);
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 210 * 16, 150 * 16);
        p.drawLine(QPointF(12.5, 2), QPointF(12.5, 5.5));
        p.drawLine(QPointF(3.5, 10.5), QPointF(3.5, 14));
    }
    return image;
}

// The list as the height fitting sees it: the container's height is the
// room of its items and their spacing; the widget adds its margins and
// frame around that.
class TPolyListItems final : public IItemsContainer {
public:
    // Does not own the list.
    explicit TPolyListItems(TPolyList *list) : list_(list) {}
    int ItemCount() const override { return list_->Count(); }
    int ItemHeight(int index) const override { return list_->Item(index)->Height; }
    void SetItemHeight(int index, int height) override { list_->Item(index)->Height = height; }
    bool IsSplitterItem(int index) const override
    {
        // Separator items are reported to the fitter as splitters.
        return list_->Item(index)->ItemClass() == TPolyItemClass::Separator;
    }
    int VerticalSpacing() const override { return list_->VerticalSpacing; }
    void SetContainerHeight(int height) override
    {
        // An empty update lays the items out at their new heights.
        list_->BeginUpdate();
        list_->EndUpdate();
        // The fitter gives the room for items and spacing. The margins and the frame on both sides
        // are added to that.
        list_->setFixedHeight(height + list_->TopMargin + list_->BottomMargin + 2 * list_->frameWidth());
    }

private:
    TPolyList *list_;
};

} // namespace

QString TFontRefreshForm::RefreshAllHint()
{
    return QStringLiteral("Recreate pixel data of all characters of the selected font.\n"
                          "Variable Unicode font character filters will be refreshed in advance.");
}

TFontRefreshForm::TFontRefreshForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FontRefreshForm"));
    setWindowTitle(QStringLiteral("FontRefreshForm"));
    // Both versions are kept so that EnableUnicodeUpdate only swaps the picture.
    enabledImage_ = DrawPicture(true, true);
    disabledImage_ = DrawPicture(true, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    list_ = new TPolyList(this);
    list_->setObjectName(QStringLiteral("FontRefreshAPM"));
    ApplyPolyListStyle(list_, true, false);
    list_->DisabledBorderWidth = 0;
    list_->DisabledColor = QColor();
    layout->addWidget(list_);
    refreshAll_ = list_->AddItem<TImageTextItem>();
    refreshAll_->Caption = QStringLiteral("&Refresh (Recreate)  All Characters");
    refreshAll_->Height = 24;
    refreshAll_->CaptionMargin = 24;
    refreshAll_->Picture = DrawPicture(false, true);
    refreshAll_->OnItemClick = [this](QObject *, TPolyItem *) { RefreshAllITIItemClick(); };
    updateUniChars_ = list_->AddItem<TImageTextItem>();
    updateUniChars_->Caption = QStringLiteral("&Update Unicode Font Character Set");
    updateUniChars_->Height = 24;
    updateUniChars_->CaptionMargin = 24;
    // A disabled Unicode item ignores clicks. The refresh item has no such check.
    updateUniChars_->OnItemClick = [this](QObject *, TPolyItem *) {
        if (updateUniChars_->Enabled)
            UpdateUniCharsITIItemClick();
    };
    list_->setToolTip(RefreshAllHint());
    // The list fitted to its items; the form follows it.
    TPolyListItems items(list_);
    // Sets the list's fixed height through SetContainerHeight.
    FitItemsContainerHeight(items, 24);
    // Wide enough for the longer caption in the list's bold item font.
    QFont bold = list_->font();
    bold.setBold(true);
    // Example: margin 24, caption 180 px, frame 1, spacing 2 gives 24+180+8+2·3 = 218.
    int width = std::max(209, list_->sizeHint().width());
    for (const TImageTextItem *item : {refreshAll_, updateUniChars_})
        width = std::max(width, item->CaptionMargin + QFontMetrics(bold).horizontalAdvance(item->ShownCaption()) + 8 +
                                    2 * (list_->frameWidth() + list_->HorizontalSpacing));
    setFixedSize(width, list_->height());
    // Starts disabled until the host enables it.
    EnableUnicodeUpdate(false);
}

TFontRefreshForm::~TFontRefreshForm() = default;

void TFontRefreshForm::EnableUnicodeUpdate(bool on)
{
    updateUniChars_->Enabled = on;
    updateUniChars_->Picture = on ? enabledImage_ : disabledImage_;
    list_->viewport()->update();
}

bool TFontRefreshForm::UnicodeUpdateEnabled() const { return updateUniChars_->Enabled; }

void TFontRefreshForm::FormShow()
{
    // A pop-up closed without a click leaves -1 here.
    Choice = -1;
    list_->Unselect();
}

void TFontRefreshForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TFontRefreshForm::RefreshAllITIItemClick() { Chosen(0); }

void TFontRefreshForm::UpdateUniCharsITIItemClick() { Chosen(1); }

void TFontRefreshForm::Chosen(int choice)
{
    // Stored before closing, so the host reads the choice when the pop-up closes.
    Choice = choice;
    if (popup_ && popup_->IsOpen())
        popup_->ClosePopup(true);
}
