#pragma once
// The quick-access toolbar's customize menu: one check item per button to
// show or hide it, dragged into the order the buttons take, and the switch
// that puts the toolbar above or below the ribbon. The arrangement is read
// from the settings store when the menu is made; its owner writes them
// (SaveSettings) when the program ends, while the store still exists.
#include "mainwindow/ribbon/QuickAccessOrder.h"

#include "ui/kit/FormPopup.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class TCheckItem;
class TFormPopup;
class TGlowButton;
class TPolyList;
class TQuickAccessToolBar;
class TTextItem;

class TQAT_MenuForm : public QWidget {
public:
    explicit TQAT_MenuForm(TQuickAccessToolBar *toolBar, QWidget *parent = nullptr);
    ~TQAT_MenuForm() override;

    TPolyList *List() const { return list_; }
    // The drop-down host (QAT_TPM), opened by the customize button.
    TFormPopup *Popup() const { return qobject_cast<TFormPopup *>(popup_.data()); }

    // Test window: the tests look inside through these; the program does not call them.
    int CheckItemCount() const { return int(checks_.size()); }
    // The check items' captions, top to bottom.
    QStringList ItemCaptions() const;
    bool IsItemChecked(int checkIndex) const;
    void SetItemChecked(int checkIndex, bool checked);

    // Whether a dragged check item may be moved to the list position.
    bool AllowDragTo(int listIndex) const;
    // Shows and places the buttons in the menu's order.
    void ApplyToToolBar();
    void ToggleToolBarPlace();
    QString ShowToolbarCaption() const;
    void SaveSettings() const;

    // Told when the drop-down opens and closes (the ribbon pop-up convention).
    std::function<void(bool open)> OnOpenChanged;

    // The hint of every check item: what a click and a drag do.
    static QString CheckItemHint();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildItems();
    void LoadSettings();
    int FirstSeparatorIndex() const;
    void UpdateShowToolbarCaption();

    QPointer<TQuickAccessToolBar> toolBar_;
    TPolyList *list_ = nullptr;
    // Held as an object: while the pop-up is being destroyed it no longer
    // casts to TFormPopup, and Popup() gives null.
    QPointer<QObject> popup_;
    std::vector<TCheckItem *> checks_;
    TTextItem *showToolbarItem_ = nullptr;
    int startLeft_ = 30;
    int buttonWidth_ = 22;
};
