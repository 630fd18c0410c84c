/*
 * Maps cursor ids to QCursor objects: negative ids go to Qt's standard shapes, and ids 1 to 10 go
 * to pixmaps drawn at run time into a process-wide table that TMyCursors fills when constructed
 * and empties when destroyed. GetCursor checks the standard ids first, then the table, and falls
 * back to the arrow. SetControlCursor records the id on the widget as a dynamic property, so a
 * repeat call with the same id returns early, and it can mirror the cursor as the application
 * override cursor.
 */
#include "ui/Cursors.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>
#include <array>
#include <optional>

namespace {

// Eleven slots, so an id indexes its slot directly; slot 0, crDefault, is never filled here.
std::array<std::optional<QCursor>, 11> &CursorTable()
{
    static std::array<std::optional<QCursor>, 11> table;
    return table;
}

const char *const cursorProperty = "vylaCursorId";

// A diagonal, vertical or horizontal double arrow with a bar, pointing inwards.
QCursor DrawDecrease(double angleDegrees)
{
    // The arrow is drawn around the pixmap's centre after translate(16, 16), so any rotation keeps
    // it inside the 32 x 32 square and the hot spot 16,16 is its middle.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(16, 16);
    p.rotate(angleDegrees);
    QPainterPath arrow;
    arrow.moveTo(-2, -12);
    arrow.lineTo(2, -12);
    arrow.lineTo(2, -5);
    arrow.lineTo(6, -5);
    arrow.lineTo(0, 1);
    arrow.lineTo(-6, -5);
    arrow.lineTo(-2, -5);
    arrow.closeSubpath();
    // The same path and bar are drawn twice: first in a 2-pixel white pen as an outline, then
    // filled black on top, so the shape shows on both dark and light backgrounds.
    p.setPen(QPen(Qt::white, 2));
    p.drawPath(arrow);
    p.drawLine(-8, 4, 8, 4);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::black);
    p.drawPath(arrow);
    p.drawLine(-8, 4, 8, 4);
    p.end();
    return QCursor(pixmap, 16, 16);
}

QCursor DrawPipette()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(2, 29, 18, 13);
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(2, 29, 18, 13);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(22, 9), 6, 6);
    p.end();
    return QCursor(pixmap, 1, 30);
}

QCursor DrawPencil()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(15, 2, 15, 28);
    p.drawLine(2, 15, 28, 15);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(15, 2, 15, 28);
    p.drawLine(2, 15, 28, 15);
    p.fillRect(14, 14, 3, 3, Qt::red);
    p.end();
    return QCursor(pixmap, 15, 15);
}

} // namespace

TMyCursors::TMyCursors()
{
    auto &table = CursorTable();
    // 1 lower right, 2 upper left, 3 upper right, 4 lower left, 5 bottom
    // middle, 6 top middle, 7 left middle, 8 right middle: the arrow points
    // from that corner or edge inwards.
    table[1] = DrawDecrease(-45);
    table[2] = DrawDecrease(135);
    table[3] = DrawDecrease(-135);
    table[4] = DrawDecrease(45);
    table[5] = DrawDecrease(0);
    table[6] = DrawDecrease(180);
    table[7] = DrawDecrease(90);
    table[8] = DrawDecrease(-90);
    table[9] = DrawPipette();
    table[10] = DrawPencil();
}

TMyCursors::~TMyCursors()
{
    for (auto &slot : CursorTable())
        slot.reset();
}

// Ids outside 1 to 10 are rejected before indexing, so negative standard ids and 0 never touch the
// table; before construction or after destruction every slot is empty.
bool TMyCursors::IsLoaded(int slot) { return slot >= 1 && slot <= 10 && CursorTable()[size_t(slot)].has_value(); }

QCursor GetCursor(int id)
{
    switch (id) {
    case crArrow: return QCursor(Qt::ArrowCursor);
    case crCross: return QCursor(Qt::CrossCursor);
    case crIBeam: return QCursor(Qt::IBeamCursor);
    case crSizeNESW: return QCursor(Qt::SizeBDiagCursor);
    case crSizeNS: return QCursor(Qt::SizeVerCursor);
    case crSizeNWSE: return QCursor(Qt::SizeFDiagCursor);
    case crSizeWE: return QCursor(Qt::SizeHorCursor);
    case crHourGlass: return QCursor(Qt::WaitCursor);
    case crHandPoint: return QCursor(Qt::PointingHandCursor);
    case crSizeAll: return QCursor(Qt::SizeAllCursor);
    default: break;
    }
    if (TMyCursors::IsLoaded(id))
        return *CursorTable()[size_t(id)];
    return QCursor(Qt::ArrowCursor);
}

int GetControlCursor(const QWidget *control)
{
    // A control never given a cursor here has no such property, and toInt of an invalid QVariant
    // yields 0, the same as crDefault.
    return control ? control->property(cursorProperty).toInt() : 0;
}

void SetControlCursor(QWidget *control, int cursorId, bool screen)
{
    // Comparing with the stored id first makes a repeat call a no-op, including its screen part.
    if (!control || GetControlCursor(control) == cursorId)
        return;
    control->setProperty(cursorProperty, cursorId);
    if (cursorId == crDefault)
        control->unsetCursor();
    else
        control->setCursor(GetCursor(cursorId));
    if (!screen)
        return;
    if (cursorId == crDefault) {
        // Override cursors form a stack; popping until none is left clears every level, including
        // ones pushed elsewhere.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    } else if (QApplication::overrideCursor()) {
        // An existing override has its top entry replaced rather than a new one pushed, so
        // repeated calls do not deepen the stack.
        QApplication::changeOverrideCursor(GetCursor(cursorId));
    } else {
        QApplication::setOverrideCursor(GetCursor(cursorId));
    }
}
