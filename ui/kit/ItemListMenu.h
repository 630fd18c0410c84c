#pragma once
// The item list of one ribbon page (graphics, macros, messages, fonts,
// control sequences): numbering, one selection the owner is told of, tags
// by Ctrl and Shift clicks, moving items by dragging with the owner's
// consent, page-wise keys and wheel, an empty-list text and thumbnails.
#include "ui/kit/ItemObjects.h"
#include "ui/kit/PolyList.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <functional>
#include <memory>

class TWindowProcHook;
struct TItemSampleLook;

// Where a picture of w x h goes inside the 48 x 48 thumbnail frame when
// fitted into a square of m pixels (44 for fonts, else 46).
QRect FitItemThumbnail(int w, int h, int m);
// The extra caption and status offset of a numbered item at the index.
int NumberWidthExtra(int index);

class TCommonAdvPolyMenu {
public:
    // kind: 0 graphics, 1 macros, 2 messages, 3 fonts, 4 control sequences.
    TCommonAdvPolyMenu(QWidget *dockPanel, TPolyList *givenList, int kind);
    ~TCommonAdvPolyMenu();
    TCommonAdvPolyMenu(const TCommonAdvPolyMenu &) = delete;
    TCommonAdvPolyMenu &operator=(const TCommonAdvPolyMenu &) = delete;

    TPolyList *List() const { return list_; }
    int Kind() const { return kind_; }

    // ---- adding and removing
    int AddItem(const QImage *image, const QString &caption, const QString &description, int number);
    int AddImageTextItem(const QString &thumbText, const QColor &thumbColor, const QString &caption,
                         const QString &description, const QString &objectText, int objectNumber);
    int AddTextItem(const QString &caption, const QString &description, bool enabled);
    bool DeleteItem(int index);
    void RemoveItem(int index);
    void Clear(bool destroying);
    void FreeItemObjects();
    void ShowEmptyText();
    void HideEmptyText();
    bool MoveSelectedItem(int newIndex, bool renumber);

    // ---- selection and queries
    bool IsValidIndex(int index) const;
    int GetCount() const;
    // Holds the count of selectable items while a loop only reads the list,
    // so that each item query does not count the whole list again. The list
    // must not change while a pin lives.
    class TCountPin {
    public:
        explicit TCountPin(const TCommonAdvPolyMenu &menu);
        ~TCountPin();
        TCountPin(const TCountPin &) = delete;
        TCountPin &operator=(const TCountPin &) = delete;
        int Count() const { return menu_.pinnedCount_; }

    private:
        const TCommonAdvPolyMenu &menu_;
        int previous_;
    };
    void SelectItem(int index, bool byUser);
    int GetSelectedIndex() const;
    void PageMove(bool up);
    TWedgeItem *GetItem(int index) const;
    QString GetItemCaption(int index) const;
    QString GetItemDescription(int index) const;
    QImage *GetItemPicture(int index) const;
    void SetItemCaption(int index, const QString &caption);
    void SetItemDescription(int index, const QString &description);
    void SetItemColor(int index, const QColor &color);
    int GetGraphicNumber(int index) const;

    // ---- tags
    bool IsTagged(int index) const;
    void SetTag(int index, bool tagged);
    void ToggleTag(int index);
    void SetTagRange(int from, int to, bool tagged);
    void ToggleTagRange(int from, int to);
    int GetTaggedCount() const;

    // ---- pictures
    void UpdateItemImage(int index, const QImage *image);
    void DrawItemImage(TPolyItem *item, const QImage *image);
    void DrawItemThumbnail(TPolyItem *item, const QString &text, const QColor &color);
    void DrawGraphicItemImage(TPolyItem *item, const QImage *image);

    // ---- batches
    void SetUpdating(bool on);
    void RenumberItems();
    // The wheel delta the list gets for an incoming one.
    int ScrollWheelDelta(int delta) const;
    // The hint of the item at a point of the list's viewport ("" for none).
    QString ItemHintAt(const QPoint &viewportPos);

    // ---- callbacks
    std::function<void(TCommonAdvPolyMenu *menu, int index)> OnItemSelected;
    std::function<void(TCommonAdvPolyMenu *menu, int index)> OnTagsChanged;
    std::function<void(QObject *sender, TPolyItem *item)> OnImageItemClick;
    std::function<void(TCommonAdvPolyMenu *menu)> OnDeleteKey;
    std::function<void(TCommonAdvPolyMenu *menu, int from, int to, bool &allow)> OnItemMoved;
    // The hint shown while the mouse rests on an item; an empty text shows none.
    std::function<QString(TCommonAdvPolyMenu *menu, int index)> OnGetItemHint;

    // ---- state the owners read and set
    int ColumnWidth = 175;
    int AnchorIndex = -1;
    bool RangeTagValue = false;
    int DragFromIndex = -1;
    TPolyItem *DragItem = nullptr;
    bool EmptyTextShown = false;
    bool TagMode = false;
    bool AllowDeselect = false;
    bool SuppressSelect = false;
    bool Updating = false;
    bool Dropped = false;
    bool Numbered = false;
    bool SelectedByUser = false;
    int CaptionMarginBase = 0;
    int PendingSelectIndex = -1;

private:
    const TItemSampleLook &SampleItem() const;
    const TItemSampleLook &TaggedSampleItem() const;
    int RowHeight() const;
    void AdjustColumns();
    void StyleWedgeItem(TWedgeItem *item, bool tagged);
    void StyleImageTextItem(TImageTextItem *item);
    void ItemSelect(TPolyItem *item, bool &allow);
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, const QPoint &pos);
    void StartDrag();
    void EndDrag();
    void AdjustNumberWidth(TPolyItem *item);
    static void ListHook(void *context, QWidget *control, QEvent *event, bool &handled);

    QPointer<QWidget> dockPanel_;
    mutable int pinnedCount_ = -1;
    TPolyList *list_ = nullptr;
    bool ownsList_ = false;
    std::unique_ptr<TWindowProcHook> hook_;
    std::unique_ptr<TWindowProcHook> viewportHook_;
    int kind_ = 0;
    std::shared_ptr<bool> alive_;
    QImage frameCache_;
    QColor frameFill_, frameBorder_;
};
