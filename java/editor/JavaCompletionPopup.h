#pragma once
// The completion pop-up: a frameless window that never takes the focus,
// with the header "Auto Completion", its Close and Help buttons, and the
// list of entries in mini-HTML. Typing goes on in the editor; the editor
// hands the pop-up its keys.
#include "ui/html/HtmlLayout.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;
class TMyHTMListBox;

class TJavaCompletionPopup : public QWidget {
    Q_OBJECT
public:
    explicit TJavaCompletionPopup(QWidget *owner);
    ~TJavaCompletionPopup() override;

    // Entries, each ending in its class-list line as a hidden comment.
    void SetEntries(const QStringList &entries);
    int Count() const;
    int Selected() const;
    void Select(int row);
    QString SelectedLine() const;
    TMyHTMListBox *List() const { return list_; }
    QToolButton *CloseButton() const { return close_; }
    QToolButton *HelpButton() const { return help_; }
    int RowHeight() const;
    // The rows a page key moves.
    int PageRows() const;
    static const IHtmlPictureSource &Pictures();

    std::function<void()> OnClose;
    std::function<void()> OnHelp;
    // A double click on an entry; ctrl: Ctrl was held.
    std::function<void(bool ctrl)> OnAccept;
    // A click in the pop-up: the editor takes the focus back.
    std::function<void()> OnKeepFocus;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *owner_;
    QLabel *caption_ = nullptr;
    QToolButton *close_ = nullptr;
    QToolButton *help_ = nullptr;
    TMyHTMListBox *list_ = nullptr;
};
