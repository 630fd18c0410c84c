#pragma once
// The mini-HTML used by message boxes, hints and item lists: a tolerant
// parser, a line layout with wrapping and pixel columns, and a painter.
// The renderer opens nothing: pictures come only from a source the caller
// hands in, and anchors are only reported, never followed.
#include "foundation/HtmlEscape.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QPainter;

// Where IMG pictures come from: the program's own pictures by name or by
// "idx:N". An unknown picture is a null pixmap and draws nothing.
class IHtmlPictureSource {
public:
    virtual ~IHtmlPictureSource() = default;
    virtual QPixmap HtmlPicture(const QString &src) const = 0;
};

// A simple picture source: a list of pictures, each optionally named.
class THtmlPictureList : public IHtmlPictureSource {
public:
    void Add(const QPixmap &picture, const QString &name = QString());
    int Count() const { return int(pictures_.size()); }
    QPixmap HtmlPicture(const QString &src) const override;

private:
    std::vector<QPixmap> pictures_;
    QStringList names_;
};


// A piece of laid-out text or a picture with one style.
struct THtmlRun {
    QString text;       // empty for a picture
    QFont font;
    QColor color;       // the text colour (links get theirs when painted)
    QColor background;  // invalid: none
    QString href;       // non-empty inside an anchor
    QPixmap picture;    // for IMG
    QRectF rect;        // the run's box, relative to the layout's origin
    double baseline = 0;
    int line = 0;
};

enum class THtmlAlign { Left, Center, Right };

class THtmlLayout {
public:
    // Lays the mark-up out in the given font and text colour. maxWidth <= 0
    // lays out without wrapping (only BR and P break lines).
    THtmlLayout(const QString &markup, const QFont &font, const QColor &color, double maxWidth,
                const IHtmlPictureSource *pictures = nullptr);

    QSizeF Size() const { return size_; }
    // The size rounded up to whole pixels.
    QSize PixelSize() const;
    int LineCount() const { return lineCount_; }

    // Test window: the tests look inside through these; the program does not call them.
    const std::vector<THtmlRun> &Runs() const { return runs_; }

    // The anchor target under the point (layout coordinates), or empty.
    QString anchorAt(const QPointF &point) const;

    // Paints at the origin; anchors in the link colour, the hovered anchor
    // in the hover colour.
    void paint(QPainter &painter, const QPointF &origin, const QColor &linkColor = QColor(0x17, 0x57, 0xFF),
               const QColor &hoverColor = QColor(0xFE, 0x7B, 0x1B), const QString &hoverHref = QString()) const;

private:
    std::vector<THtmlRun> runs_;
    QSizeF size_;
    int lineCount_ = 0;
};

// The size the mark-up takes when laid out within maxWidth.
QSize MeasureHtml(const QString &markup, const QFont &font, const QColor &color, int maxWidth,
                  const IHtmlPictureSource *pictures = nullptr);

// Parses a colour as the mark-up writes it: "#" and 1 to 6 hex digits, or
// one of a few names. Returns an invalid colour for anything else.
QColor ParseHtmlColor(const QString &text);

// Maps the fonts the program's texts name to the DejaVu families; called
// once when the user interface starts.
void InstallHtmlFontSubstitutions();
