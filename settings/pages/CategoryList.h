/*
 * Shows the settings categories as a list whose item Tag is the page index: selecting an item asks
 * the frame to show that page, and a left click on an item's check box or a press of Space asks
 * the frame to flip the item's mark.
 */
#pragma once
#include "settings/pages/SettingsFrame.h"

#include "ui/kit/PolyList.h"

#include <QKeyEvent>
#include <QMouseEvent>

// The category list: a click on an item's check box or Space changes the
// mark through the frame's handler (with its question), never the list
// alone.
class TCategoryList : public TPolyList {
public:
    TCategoryList(TSettingsFrame &frame, QWidget *parent) : TPolyList(parent), frame_(frame)
    {
        setObjectName(QStringLiteral("SettingsAPPList"));
        SetReorder(false);
        connect(this, &TPolyList::selectionChanged, this, [this](int index) { Selected(index); });
    }
    int PagerIndexOf(int listIndex) const
    {
        TPolyItem *item = Item(listIndex);
        return item ? item->Tag : -1;
    }
    void ToggleItem(int listIndex)
    {
        TPolyItem *item = Item(listIndex);
        if (!item || item->ItemClass() != TPolyItemClass::Check || !item->Enabled)
            return;
        // The frame gets the wanted new state, the opposite of the current one, and decides
        // whether the mark really changes.
        frame_.PolyPageItemCheckChanged(item->Tag, !static_cast<TCheckItem *>(item)->Checked);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        const QPoint pos = event->position().toPoint();
        const int index = ItemAt(pos);
        TPolyItem *item = Item(index);
        setFocus(Qt::MouseFocusReason);
        if (event->button() != Qt::LeftButton || !item)
            return;
        if (item->IsSelectable() && item != SelectedItem())
            SelectItem(index);
        // The check box sits at the item's left.
        if (item->ItemClass() == TPolyItemClass::Check && pos.x() < ItemRect(index).left() + 22)
            ToggleItem(index);
    }
    // Moving the mouse does nothing, so a press alone selects or toggles and dragging never
    // changes the selection.
    void mouseMoveEvent(QMouseEvent *) override {}
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Space) {
            ToggleItem(SelectedIndex());
            event->accept();
            return;
        }
        TPolyList::keyPressEvent(event);
    }

private:
    void Selected(int index)
    {
        const int pager = PagerIndexOf(index);
        // Items without a page (no item, or a Tag below zero) leave the frame's page as it is.
        if (pager >= 0)
            frame_.SettingsAPPListItemSelect(pager);
    }
    TSettingsFrame &frame_;
};

