#pragma once
// THTMLPopup: the one commands pop-up of the program. In list mode it shows
// the "Available Commands" rows that the command lookup writes and hands the
// keys typed into the list back to it; in editor mode ("Edit Command
// Parameter") it shows one command's parameters in a fixed pool of controls
// bound to the lookup's value cells. A frameless tool window of our own with
// a header (caption, Close, Help, Back), the content and a footer.
#include "command_reference/values/ItemList.h"
#include "command_reference/values/ParamValueForms.h"
#include "command_reference/values/PopupList.h"
#include "command_reference/vocabulary/ParamPopup.h"

#include <QWidget>

#include <QImage>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QLabel;
class QToolButton;
class QPushButton;
class QGridLayout;
class QListWidget;
class QVBoxLayout;
class QPropertyAnimation;
class QComboBox;
class QCheckBox;
class QPlainTextEdit;
class QRadioButton;
class TKitEdit;
class TKitSpinEdit;
class TMyHTMListBox;
class THtmlLabel;
class TCommonAdvPolyMenu;
class TOfficeColorSelector;

// One control slot of the parameter editor's pool.
struct ControlSlot {
    int kind = ck_None;
    QWidget *control = nullptr; // the control that edits the value
    QLabel *label = nullptr;    // the range or description label right of it
    QLabel *caption = nullptr;  // the parameter's name left of it
    QWidget *panel = nullptr;   // what is shown and hidden
    void *value = nullptr;      // the lookup's value cell
    const param_desc_t *row = nullptr;
    int32_t mask = 0;           // check boxes
    std::vector<int32_t> optionValues; // combo box
    int typeCode = 0;           // memos
    bool inUse = false;
    int64_t minimum = 0, maximum = 0;
};

class THTMLPopup : public QWidget, public IParamPopup {
    Q_OBJECT
public:
    explicit THTMLPopup(QWidget *owner);
    ~THTMLPopup() override;

    // ---- IParamPopup
    void BeginList() override { list_.BeginList(); }
    void ClearList() override { list_.ClearList(); }
    void AddRow(const QString &markup) override { list_.AddRow(markup); }
    void EndList() override { list_.EndList(); }
    int MeasureHtml(const QString &markup) override;
    void ShowList(int x, int y, bool showBack, bool clearQueue) override;
    bool ShowParameterEditor(int x, int y, const QString &commandLine, const QString &description, int count,
                             const param_desc_t *const *rows, void *const *values) override;
    void ClosePopup() override;
    bool IsOpen() const override { return isVisible(); }
    int GetSelectedRow() const override;
    void ClearKeyQueue() override { keys_.Clear(); }
    void ShowCurrentItemHelp() override { NotifySelection(false); }
    void SetRowMarker(const QString &marker, const QString &placeholder) override;
    void SetFooterText(const QString &text) override { FooterText = text; }
    void SetAutoNotify(bool on) override { AutoNotify = on; }
    void SetCodePage(int codePage) override { CodePage = codePage; }
    void SetCommandIsNew(bool isNew) override { commandIsNew_ = isNew; }
    void SetEvents(const TParamPopupEvents &events) override { events_ = events; }

    // ---- the item drop-down's lists
    enum TItemKind { ik_Graphics = 0, ik_Fonts = 1, ik_Macros = 2, ik_Messages = 3 };
    using TItemSource = std::function<std::vector<TItemEntry>()>;
    // The page that owns a list hands it over; a list never handed over
    // shows "No items to display".
    void SetItemList(int kind, TItemSource source);
    // Or the page's own item list: captions, descriptions, pictures and the
    // animated mark from the list, names from OnGetItemName. The list must
    // outlive the pop-up or be taken back with a null list.
    void SetItemMenu(int kind, TCommonAdvPolyMenu *menu);
    // The name of item index of a list (kind as above); an empty answer: the
    // item has no name (it cannot be picked by name). By default it asks
    // the page that registered the list's names; a list nobody registered
    // answers nothing.
    std::function<QString(int kind, int index)> OnGetItemName;
    using TItemNameSource = std::function<QString(int index)>;
    void SetItemNameSource(int kind, TItemNameSource source);
    QString GetItemName(int kind, int index) const;
    // The footer buttons: sort by name or by number.
    void SortDropDownItems(bool byName);
    // The 48 x 48 picture beside the item field and what it shows: an item's
    // picture, or one of the fixed pictures.
    enum TPreviewKind { pv_None = 0, pv_Item, pv_NoPreview, pv_NoTextItem, pv_TextItemOk };
    QLabel *PreviewImage() const { return previewImage_; }
    // The colour picker's custom colours into every colour selector's
    // "Custom Color 0" ... "Custom Color 7" tools.
    void UpdateCustomColors();
    // The list a parameter row offers items of, -1 for none.
    static int ItemKindOf(const param_desc_t &row);
    // Opens the drop-down of the item field (its button does).
    void DropDownItems();
    QString ItemHeaderText() const;
    QString ItemFooterText() const;

    // ---- state
    // The opening fades the window in (only a look: nothing waits for it).
    bool FadeIn = true;
    QString FooterText;
    bool AutoNotify = true;
    int CodePage = 0;
    QToolButton *HelpButton() const { return helpButton_; }
    QPushButton *OkButton() const { return okButton_; }
    QPushButton *CancelButton() const { return cancelButton_; }

    // Test window: the tests look inside through these; the program does not call them.
    QString HeaderCaption() const;
    QString FooterCaption() const;
    // The colour fields' drop-down of standard colours and "More Colors...".
    TOfficeColorSelector *ColorSelector(int slotIndex) const;
    QToolButton *BackButton() const { return backButton_; }
    QToolButton *CloseButton() const { return closeButton_; }
    bool SortByName() const { return sortByName_; }
    QToolButton *SortByNameButton() const { return sortNameButton_; }
    QToolButton *SortByIndexButton() const { return sortIndexButton_; }
    int PreviewKind() const { return previewKind_; }
    int PreviewNumber() const { return previewNumber_; }
    QWidget *ItemDropDown() const { return dropDown_; }
    QListWidget *ItemListWidget() const { return itemList_; }
    const std::vector<TItemEntry> &ItemEntries() const { return itemEntries_; }
    bool ListMode() const { return listMode_; }
    TMyHTMListBox *ListBox() const { return listBox_; }
    const TPopupListBuilder &ShownList() const { return shown_; }
    const TPopupListBuilder &PendingList() const { return list_; }
    std::vector<ControlSlot> &Slots() { return slots_; }
    ControlSlot *CountSlot() const { return countSlot_; }

    // A character typed into the list (the list box's key handler).
    void ListKeyPress(char16_t key);
    // OK: refused with a beep while a data count lies outside its range.
    void Accept();

    // The pop-up's own pieces of the editor, used by its handlers.
    int AddParameterControl(const param_desc_t *row, void *value, int &position);
    void ResetSlots();
    ControlSlot *FindSlotOfControl(const QObject *control);
    void SetCountValue(int n);

signals:
    void popupClosed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void BuildForm();
    void BuildSlots();
    void NotifySelection(bool byKeyboard);
    void ApplyPopupMetrics();
    void FitAndOpen(int x, int y);
    void AfterShow();
    void CloseForReopen();
    bool SetupSlot(ControlSlot &slot, const param_desc_t &row, int &position);
    void NumberChanged(ControlSlot &slot);
    void CharModeChanged();
    void WriteBytes(ControlSlot &slot, const QString &text, bool allowWide, bool textField, bool wideOutput);
    void MemoChanged(ControlSlot &slot);
    void ColorChosen(ControlSlot &slot, uint32_t color);
    void PickSlotColor(ControlSlot &slot);
    bool CountOutOfRange() const;
    void Deliver(char16_t key);

    TPopupListBuilder list_;
    TPopupListBuilder shown_;
    TListKeyQueue keys_;
    void FillItemList();
    void PickItem(int row);
    void ItemKey(QKeyEvent *event);
    // A navigation key of the item drop-down moves its focus; false for
    // any other key.
    bool MoveItemListFocus(int key);
    void LoadItemEntries(ControlSlot &slot);
    void UpdateItemPreview(const QString &text);
    void UpdateDropDownHeader();
    void OpenColorSelector(ControlSlot &slot);
    TCommonAdvPolyMenu *itemMenus_[4] = {nullptr, nullptr, nullptr, nullptr};
    TItemNameSource nameSources_[4];
    std::map<int, QImage> itemPictures_;
    bool sortByName_ = false;
    QToolButton *sortNameButton_ = nullptr;
    QToolButton *sortIndexButton_ = nullptr;
    QLabel *previewImage_ = nullptr;
    int previewKind_ = pv_None;
    int previewNumber_ = -1;
    QPropertyAnimation *fade_ = nullptr;
    std::vector<TOfficeColorSelector *> colorSelectors_;
    qint64 colorSelectorClosedAt_ = -1000000;

    TParamPopupEvents events_;
    TItemSource itemSources_[4];
    std::vector<TItemEntry> itemEntries_;
    TItemFilter itemFilter_;
    QString acceptedText_;
    QString kindLabel_;
    bool itemByName_ = false;
    bool itemAnimatedOnly_ = false;
    int itemKind_ = -1;
    QWidget *dropDown_ = nullptr;
    QLabel *dropHeader_ = nullptr;
    QLabel *dropFooter_ = nullptr;
    QListWidget *itemList_ = nullptr;
    std::vector<ControlSlot> slots_;
    ControlSlot *countSlot_ = nullptr;
    bool listMode_ = true;
    bool commandIsNew_ = false;
    bool reopen_ = false;
    bool showInProgress_ = false;
    bool closeOnDeactivate_ = true;
    bool changeGuard_ = false;
    bool countBad_ = false;
    int lastNotifiedRow_ = -1;
    QString description_;

    QWidget *header_ = nullptr;
    QLabel *headerLabel_ = nullptr;
    QToolButton *closeButton_ = nullptr;
    QToolButton *helpButton_ = nullptr;
    QToolButton *backButton_ = nullptr;
    QLabel *footerLabel_ = nullptr;
    TMyHTMListBox *listBox_ = nullptr;
    QWidget *parameterPanel_ = nullptr;
    THtmlLabel *commandLabel_ = nullptr;
    QLabel *descriptionLabel_ = nullptr;
    QGridLayout *grid_ = nullptr;
    QPushButton *okButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
    QLabel *noParamLabel_ = nullptr;
    // The character control's parts.
    TKitSpinEdit *charSpin_ = nullptr;
    TKitEdit *charEdit_ = nullptr;
    QRadioButton *charRB_ = nullptr, *hexRB_ = nullptr, *decRB_ = nullptr;
};

// The program's pop-up (made by the main window), or null.
THTMLPopup *GetHTMLPopup();

// Ties a command editor page's lookup to the pop-up: the lookup shows its
// lists and editor there, measures its hints with it and beeps through the
// program's beep.
void BindParamLookup(TParamLookup &lookup, THTMLPopup *popup, IParamEditorView *editor);
