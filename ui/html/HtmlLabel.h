#pragma once
// A label that shows mini-HTML, sizes itself to its text and reports clicked
// anchors (it never follows them itself).
#include "ui/html/HtmlLayout.h"

#include <QWidget>
#include <memory>

class THtmlLabel : public QWidget {
    Q_OBJECT
public:
    enum class TAutoSize { Both, HeightOnly, Fixed };

    explicit THtmlLabel(QWidget *parent = nullptr);
    ~THtmlLabel() override;

    void setHtml(const QString &markup);

    void setAutoSize(TAutoSize mode);
    // Fixes the width and lets the label size only its height from then on.
    void setTextWidth(int width);
    TAutoSize autoSize() const { return autoSize_; }

    void setTextColor(const QColor &color);
    QColor textColor() const { return color_; }
    void setLinkColors(const QColor &link, const QColor &hover);

    // Test window: the tests look inside through these; the program does not call them.
    // The layout as drawn now (at the label's width when it wraps).
    const THtmlLayout &layout() const;
    QString html() const { return markup_; }
    QString hoveredAnchor() const { return hover_; }

    QSize sizeHint() const override;

signals:
    void anchorClicked(const QString &href);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void Relayout();
    void SetHover(const QString &href);

    QString markup_;
    TAutoSize autoSize_ = TAutoSize::Both;
    QColor color_ = Qt::black;
    QColor linkColor_ = QColor(0x17, 0x57, 0xFF);
    QColor hoverColor_ = QColor(0xFE, 0x7B, 0x1B);
    const IHtmlPictureSource *pictures_ = nullptr;
    std::unique_ptr<THtmlLayout> layout_;
    QString hover_;
    QString pressed_;
    bool resizing_ = false;
};
