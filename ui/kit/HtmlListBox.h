#pragma once
// A list box of mini-HTML rows (the hint pop-up's list, the completion
// list), and its variant that lets the form draw over each finished row.
#include "ui/html/HtmlLayout.h"
#include "ui/kit/KitEvent.h"

#include <QAbstractScrollArea>
#include <QStringList>
#include <functional>

// Row state bits for the after-draw handler.
enum : int { odSelected = 1, odFocused = 16 };

class THtmlListBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit THtmlListBox(QWidget *parent = nullptr);

    void SetItems(const QStringList &items);
    QStringList Items() const { return items_; }
    int Count() const { return int(items_.size()); }
    void BeginUpdate() { ++updating_; }
    void EndUpdate();

    void SetRowHeight(int height);
    int RowHeight() const { return rowHeight_; }
    int TopRow() const;
    void SetTopRow(int row);
    int SelectedRow() const { return selected_; }
    void SetSelectedRow(int row);
    int RowAt(const QPoint &pos) const;
    void SetPictures(const IHtmlPictureSource *pictures) { pictures_ = pictures; }

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TKeyPressEvent OnKeyPress;

    // Paints the visible rows into a painter (the widget's paint does this).
    void PaintRows(QPainter &painter, const QRect &area);

signals:
    void selectedRowChanged(int row);

protected:
    // Draws one row; derived lists draw over it afterwards.
    virtual void DrawItem(QPainter &painter, int row, const QRect &rect, int state);
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void UpdateScroll();

    QStringList items_;
    int rowHeight_ = 18;
    int selected_ = -1;
    int updating_ = 0;
    const IHtmlPictureSource *pictures_ = nullptr;
};

class TMyHTMListBox : public THtmlListBox {
    Q_OBJECT
public:
    explicit TMyHTMListBox(QWidget *parent = nullptr) : THtmlListBox(parent) {}
    std::function<void(QObject *control, int row, const QRect &rect, int state, QPainter &painter)> OnAfterDrawItem;

protected:
    void DrawItem(QPainter &painter, int row, const QRect &rect, int state) override;
};
