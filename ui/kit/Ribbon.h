#pragma once
// The ribbon: a pager of pages with tabs, a File button and a help button;
// pages of tool bars that turn compact, one after the other from the right,
// when the page is too narrow; and the quick-access toolbar.
#include "ui/kit/GlowButton.h"
#include "ui/kit/KitEvent.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QAbstractButton;
class QKeyEvent;
class QLabel;
class TFormPopup;
class TQuickAccessToolBar;
class TRibbonPager;

// Which bars are compact so that the bars fit the width: while they do not
// fit, the rightmost full bar turns compact; while there is room, compact
// bars are restored leftmost first as long as the result fits.
std::vector<bool> DecideCompactBars(const std::vector<int> &fullWidths, const std::vector<int> &compactWidths,
                                    int spacing, int available, std::vector<bool> compact);

class TRibbonToolBar : public QWidget, public TToolBarHost {
    Q_OBJECT
public:
    explicit TRibbonToolBar(const QString &caption = QString(), QWidget *parent = nullptr);
    ~TRibbonToolBar() override;

    bool IsCompact() const override { return compact_; }

    QString Caption() const { return caption_; }
    // A large control takes a column of its own; small ones stack three
    // to a column.
    void AddControl(QWidget *control, bool large);
    const std::vector<QWidget *> &Controls() const { return controls_; }
    void SetCompactPicture(const QPixmap &picture);
    // The folded group's picture where its controls have none of their own
    // (a selector, an edit).
    void SetCompactIcon(const QIcon &icon);
    QPixmap CompactPicture() const { return compactPicture_; }

    int FullWidth() const;
    int CompactWidth() const;
    void SetCompact(bool compact);
    // Places the controls again (in the bar, or in the compact pop-up).
    void Relayout();
    // The small option button at the right of the caption, shown while a
    // handler is set and the bar is full (a compact bar has no caption);
    // an empty handler removes it.
    void SetOptionClick(std::function<void()> handler, const QString &hint = QString());
    bool HasOptionButton() const { return optionClick_ != nullptr; }

    // Test window: the tests look inside through these; the program does not call them.
    TGlowButton *CompactButton() const { return compactButton_; }
    TFormPopup *CompactPopup() const { return popup_; }
    QAbstractButton *OptionButton() const { return optionButton_; }

    TKitEvent<bool> OnCompactChanged;

    QSize sizeHint() const override;
    // The height of a column of controls (three small rows), scaled.
    int ColumnHeight() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct TEntry {
        QWidget *control = nullptr; // null: separator
        bool large = false;
    };
    int Columns(const std::function<void(QWidget *, const QRect &)> &place) const;
    void Arrange(QWidget *host, int top);
    void PlaceOptionButton();
    void TakeCompactIcon();
    int ContentWidth() const;
    int Scaled(int v) const;

    QString caption_;
    std::vector<TEntry> entries_;
    std::vector<QWidget *> controls_;
    QPixmap compactPicture_;
    int compactWidth96_ = 60;
    bool compact_ = false;
    TGlowButton *compactButton_ = nullptr;
    TFormPopup *popup_ = nullptr;
    QWidget *popupContent_ = nullptr;
    QAbstractButton *optionButton_ = nullptr;
    std::function<void()> optionClick_;
};

class TRibbonPage : public QWidget {
    Q_OBJECT
public:
    explicit TRibbonPage(const QString &caption = QString(), QWidget *parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString &caption) { caption_ = caption; }
    // The letter that opens the page while the pager shows its shortcut
    // hints; empty: the tab gets none.
    void SetShortCutHint(const QString &hint) { shortCutHint_ = hint; }
    QString ShortCutHint() const { return shortCutHint_; }
    void AddToolBar(TRibbonToolBar *bar);
    const std::vector<TRibbonToolBar *> &ToolBars() const { return bars_; }
    int Spacing96 = 4;
    // Places the bars and decides which are compact.
    void Arrange();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString caption_;
    QString shortCutHint_;
    std::vector<TRibbonToolBar *> bars_;
    // What the last arrangement was made for; the same again changes nothing.
    QString arrangedFor_;
};

class TRibbonTabRow;

class TRibbonPager : public QWidget {
    Q_OBJECT
public:
    explicit TRibbonPager(QWidget *parent = nullptr);
    ~TRibbonPager() override;

    int AddPage(TRibbonPage *page);
    int InsertPage(int index, TRibbonPage *page);
    int PageCount() const { return int(pages_.size()); }
    TRibbonPage *Page(int index) const;
    int IndexOf(const TRibbonPage *page) const;
    int ActivePageIndex() const { return active_; }
    // Asks OnPageChanging first; false when refused (or not a page).
    bool SetActivePageIndex(int index);
    void SetTabVisible(int index, bool visible);
    bool TabVisible(int index) const;
    void SetTabEnabled(int index, bool enabled);
    bool TabEnabled(int index) const;
    // The tab's rectangle in the pager (empty when it has no tab).
    QRect TabRect(int index) const;

    TGlowButton *FileButton() const { return fileButton_; }
    TGlowButton *HelpButton() const { return helpButton_; }
    // The area the pages use, in the pager's coordinates.
    QRect PageAreaRect() const;
    void SetCaption(const QString &caption);
    void SetTabRowVisible(bool visible);

    // Minimising: the page area collapses; a tab click floats the page.
    void SetMinimized(bool minimized);
    void EndFloat();

    // The quick-access toolbar shown above the tabs or below the pages.
    void AttachQuickAccessToolBar(TQuickAccessToolBar *bar);
    TQuickAccessToolBar *QuickAccessToolBar() const { return qat_; }
    void UpdateLayout();

    // Shortcut hints: Alt pressed and released alone in the pager's window
    // shows each hint's letter beside the File button and the tabs; typing
    // a letter then clicks the File button or opens the tab it names, and
    // the opened page shows the letters of its buttons (a pager without
    // tabs shows them at once); typing one clicks that button, or drops
    // down a button that only drops down. Escape goes back one step; a
    // click, another key or leaving the window hides them. A hint is one
    // letter; an empty one shows nothing.
    void SetFileShortCutHint(const QString &hint);
    QString FileShortCutHint() const { return fileShortCutHint_; }
    void ShowShortCutHints();
    void HideShortCutHints();

    // Test window: the tests look inside through these; the program does not call them.
    bool IsMinimized() const { return minimized_; }
    bool IsPageFloating() const;
    QWidget *TabRow() const;
    bool ShortCutHintsShown() const { return hintsShown_; }
    // The letters now shown, File button first, then the tabs in order;
    // or the active page's buttons in the order of their bars.
    QStringList ShownShortCutHints() const;

    std::function<void(QObject *sender, int from, int to, bool &allow)> OnPageChanging;
    TKitEvent<int> OnPageChanged;
    TNotifyEvent OnHelpClick;

    QSize sizeHint() const override;

signals:
    void activePageChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TRibbonTabRow;
    bool CanShowShortCutHints() const;
    bool ShortCutHintKey(QKeyEvent *event);
    bool PageShortCutHintKey(const QString &typed);
    // The active page's buttons that carry a letter and can be seen.
    std::vector<TGlowButton *> PageHintButtons() const;
    void ShowPageShortCutHints();
    QLabel *ShortCutHintLabel(const QString &text, const QPoint &bottomCentre, bool enabled);
    void TabClicked(int index);
    void TabDoubleClicked(int index);
    void FloatPage();
    int NeighbourTab(int from, int direction) const;
    int PageAreaHeight() const;
    void PlacePage(int index);

    struct TTab {
        TRibbonPage *page;
        bool visible = true;
        bool enabled = true;
    };
    std::vector<TTab> pages_;
    int active_ = -1;
    TGlowButton *fileButton_ = nullptr;
    TGlowButton *helpButton_ = nullptr;
    TRibbonTabRow *tabRow_ = nullptr;
    QWidget *pageArea_ = nullptr;
    TQuickAccessToolBar *qat_ = nullptr;
    bool tabRowVisible_ = true;
    bool minimized_ = false;
    QMargins pageMargins_{2, 2, 2, 2};
    TFormPopup *floatPopup_ = nullptr;
    QString fileShortCutHint_ = QStringLiteral("F");
    bool hintsShown_ = false;
    // The letters shown are the active page's buttons', not the tabs'.
    bool pageHints_ = false;
    std::vector<QPointer<TGlowButton>> hintButtons_;
    // Alt went down with no other key since.
    bool altAlone_ = false;
    std::vector<QLabel *> hintLabels_;
};

class TQuickAccessToolBar : public QWidget {
    Q_OBJECT
public:
    explicit TQuickAccessToolBar(QWidget *parent = nullptr);

    static constexpr int kButtonWidth = 22;
    static constexpr int kLeftMargin = 30;

    void AddButton(TGlowButton *button);
    const std::vector<QPointer<TGlowButton>> &Buttons() const { return buttons_; }
    TGlowButton *CustomizeButton() const { return customize_; }
    // Orders the visible buttons by their x and lays them edge to edge from
    // the margin; the customize button follows the last.
    void Arrange();
    void SetBelow(bool below);
    bool IsBelow() const { return below_; }
    int LeftMargin() const;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ScheduleArrange();
    std::vector<QPointer<TGlowButton>> buttons_;
    TGlowButton *customize_ = nullptr;
    bool below_ = false;
    bool arranging_ = false;
    bool scheduled_ = false;
};
