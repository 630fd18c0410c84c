#pragma once
// Drop-down selectors: a list of texts with recent selections (the code
// page, font name and font size selectors) and a colour selector with
// standard and custom colours. Both are fully usable from the keyboard.
#include "ui/kit/KitEvent.h"
#include "ui/kit/RichHint.h"

#include <QColor>
#include <QStringList>
#include <QWidget>
#include <vector>

class TFormPopup;
class QListWidget;

struct TButtonGradient {
    QColor Color, ColorTo, Mirror, MirrorTo;
};
struct TComboButtonAppearance {
    TButtonGradient Normal{QColor(0xF6, 0xF9, 0xFE), QColor(0xE3, 0xEB, 0xF6), QColor(0xE3, 0xEB, 0xF6),
                           QColor(0xF6, 0xF9, 0xFE)};
    TButtonGradient Pressed = Normal;
    TButtonGradient Hot = Normal;
    TButtonGradient Disabled = Normal;
};

class TOfficeSelector : public QWidget, public TOfficeHintOwner {
    Q_OBJECT
public:
    explicit TOfficeSelector(QWidget *parent = nullptr);
    ~TOfficeSelector() override;

    void SetItems(const QStringList &items);
    QStringList Items() const { return items_; }
    int Count() const { return int(items_.size()); }
    // The first item equal to the text, ignoring case; -1 when none.
    int IndexOfText(const QString &text) const;

    int ItemIndex() const { return index_; }
    // Selects an item (code or user): it becomes the newest recent one.
    void SetItemIndex(int index);
    // The current text; it may match no item.
    QString Text() const { return text_; }
    void SetText(const QString &text);

    int DropDownCount = 8;
    int DropDownWidth = 0; // 0: the selector's width
    void SetItemHeight(int height);
    int ItemHeight() const { return itemHeight_; }

    // Recent selections, at most DropDownCount / 2, newest last, shown
    // above the items.
    bool ShowRecent = false;
    QStringList Recent() const { return recent_; }
    void ClearRecent() { recent_.clear(); }

    void SetButtonAppearance(const TComboButtonAppearance &appearance);

    // Test window: the tests look inside through these; the program does not call them.
    TComboButtonAppearance ButtonAppearance() const { return appearance_; }

    void DropDown();
    void CloseUp(bool choose);
    bool IsDroppedDown() const;
    // The list in the open drop-down (null while closed).
    QListWidget *DropDownList() const;

    TKitEvent<int> OnSelect;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnDropDownClose;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Choose(int index);
    void NoteRecent(const QString &text);

    QStringList items_;
    QStringList recent_;
    QString text_;
    int index_ = -1;
    int itemHeight_ = 15;
    TComboButtonAppearance appearance_;
    TFormPopup *popup_ = nullptr;
    QListWidget *list_ = nullptr;
};

struct TColorTool {
    enum TKind { tkColor, tkCaption, tkButton };
    TKind Kind = tkColor;
    QColor Value;
    QString Caption;
    int Tag = 0;
};

class TOfficeColorSelector : public QWidget, public TOfficeHintOwner {
    Q_OBJECT
public:
    explicit TOfficeColorSelector(QWidget *parent = nullptr);
    ~TOfficeColorSelector() override;

    // Our 40 standard colours, the custom caption, eight custom colours
    // (white) and the full-width "More Colors..." button (tag 999).
    void AddStandardTools();
    void AddTool(const TColorTool &tool);
    const std::vector<TColorTool> &Tools() const { return tools_; }
    std::vector<TColorTool> &Tools() { return tools_; }
    static const std::vector<QColor> &StandardColors();

    QColor SelectedColor() const { return selected_; }
    void SetSelectedColor(const QColor &color);

    QColor BorderColor = QColor(0xA5, 0xBE, 0xDF);
    QColor SelectionColor = QColor(0xFF, 0xD8, 0x8C);
    QColor SelectionBorderColor = QColor(0xC2, 0x9B, 0x3D);

    void DropDown();
    void CloseUp();
    bool IsDroppedDown() const;

    TKitEvent<int> OnSelect;
    TKitEvent<QColor> OnSelectColor;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnDropDownClose;

    // Test window: the tests look inside through these; the program does not call them.
    QWidget *DropDownGrid() const;
    // The tool under the keyboard cursor in the open drop-down.
    int HotTool() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class TColorGrid;
    void ChooseTool(int index);

    std::vector<TColorTool> tools_;
    QColor selected_ = Qt::black;
    int selectedTool_ = -1;
    TFormPopup *popup_ = nullptr;
    class TColorGrid *grid_ = nullptr;
};
