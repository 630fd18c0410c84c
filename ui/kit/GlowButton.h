#pragma once
// The program's button: caption with mnemonic, pictures, large or small
// layout, push or check style, a drop-down (menu or form pop-up, split or
// whole) and an action it follows.
#include "ui/kit/KitEvent.h"
#include "ui/kit/RichHint.h"

#include "ui/kit/FormPopup.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <vector>

class QAction;
class TGlowButton;

// A tool bar that holds buttons; the ribbon's tool bar implements it.
class TToolBarHost {
public:
    virtual ~TToolBarHost() = default;
    virtual bool IsCompact() const = 0;
};

enum TGlowLayout { glSmall, glLarge };

class TGlowButton : public QAbstractButton, public TOfficeHintOwner {
    Q_OBJECT
public:
    explicit TGlowButton(QWidget *parent = nullptr);
    TGlowButton(const QString &caption, QWidget *parent = nullptr);
    ~TGlowButton() override;

    TNotifyEvent OnClick;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnDropDownClose;

    void SetCaption(const QString &caption);
    QString Caption() const { return text(); }
    // A picture-only button keeps its caption (its action's text) but
    // neither draws it nor makes room for it.
    void SetCaptionShown(bool shown);
    // The letter the ribbon's key tips show on the button (empty: none).
    void SetShortCutHint(const QString &hint) { shortCutHint_ = hint; }
    QString ShortCutHint() const { return shortCutHint_; }

    // Pictures by state; a missing one falls back to the normal picture.
    void SetPicture(const QPixmap &picture) { SetPictures(picture, QPixmap(), QPixmap(), QPixmap()); }
    void SetPictures(const QPixmap &normal, const QPixmap &hot, const QPixmap &disabled, const QPixmap &down);
    QPixmap Picture() const { return normal_; }
    QPixmap HotPicture() const { return hot_; }
    QPixmap DisabledPicture() const { return disabled_; }
    QPixmap DownPicture() const { return down_; }
    // Or a picture of an image list the owner keeps alive.
    void SetImages(const std::vector<QPixmap> *images, int index);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);
    // The picture drawn for the current state.
    QPixmap CurrentPicture() const;
    // Or a drawing, made at the button's size and pixel ratio when shown
    // (pictures set by the calls above win).
    void SetIcon(const QIcon &icon);
    QIcon Icon() const { return icon_; }

    void SetLayoutStyle(TGlowLayout layout);
    TGlowLayout LayoutStyle() const { return layout_; }
    void SetTransparent(bool on);
    int Tag = 0;

    // Check style: the button stays down while Down.
    void SetCheckStyle(bool on) { setCheckable(on); }
    bool Down() const { return isChecked(); }
    void SetDown(bool down);

    void SetDropDownMenu(QMenu *menu);
    void SetDropDownPopup(TFormPopup *popup);

    // Test window: the tests look inside through these; the program does not call them.
    bool Transparent() const { return transparent_; }
    bool CaptionShown() const { return captionShown_; }
    QMenu *DropDownMenu() const { return menu_; }

    // Split: the arrow drops, the face clicks; otherwise the whole drops.
    // A face with nothing to run (no action that executes, no click
    // handler) drops as well: a split button shows its split only when its
    // face has a default to run.
    void SetDropDownSplit(bool split);
    bool DropDownSplit() const { return split_; }
    bool FaceRunsCommand() const;
    bool ShowsSplit() const { return split_ && FaceRunsCommand(); }
    bool HasDropDown() const { return menu_ || popup_; }
    void ShowDropDown();
    bool IsDroppedDown() const { return dropped_; }
    QRect ArrowRect() const;

    void SetAction(QAction *action);
    QAction *Action() const { return action_; }

    // The nearest enclosing tool bar, or null.
    virtual TToolBarHost *RibbonToolBar() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void nextCheckState() override;

private:
    void Init();
    void SyncFromAction();
    // The caption's Alt+letter, only while the caption is shown.
    void SyncMnemonic();
    void DropDownClosed();
    int PictureSize() const;

    QPixmap normal_, hot_, disabled_, down_;
    QIcon icon_;
    const std::vector<QPixmap> *images_ = nullptr;
    int imageIndex_ = -1;
    TGlowLayout layout_ = glSmall;
    bool transparent_ = true;
    bool hover_ = false;
    bool split_ = true;
    bool dropped_ = false;
    bool captionShown_ = true;
    QString shortCutHint_;
    QPointer<QMenu> menu_;
    QPointer<TFormPopup> popup_;
    QPointer<QAction> action_;
    QMetaObject::Connection actionChanged_, actionGone_;
};
