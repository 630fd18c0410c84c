#pragma once
// A pop-up window that hosts one widget (a colour grid, a list, a tool bar's
// controls) under an anchor. A click outside, Escape or the application
// becoming inactive close it as not chosen.
#include "ui/kit/KitEvent.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class TFormPopup : public QObject {
    Q_OBJECT
public:
    explicit TFormPopup(QObject *parent = nullptr);
    ~TFormPopup() override;

    // The hosted widget; the pop-up window takes it over.
    void SetContent(QWidget *content);
    QWidget *Content() const { return content_; }
    QWidget *PopupWindow() const { return window_; }

    // Places the window under the anchor (above it when there is no room
    // below), kept on the anchor's screen, and focuses the hosted widget.
    void Popup(QWidget *anchor);
    void PopupAt(const QPoint &globalPos, QWidget *anchor = nullptr);
    void ClosePopup(bool chosen);
    bool IsOpen() const { return open_; }

    TNotifyEvent OnPopup;
    std::function<void(QObject *sender, bool chosen)> OnClosePopup;

signals:
    void closed(bool chosen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Finish(bool chosen);

    QWidget *window_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<QWidget> anchor_;
    bool open_ = false;
    bool closing_ = false;
};
