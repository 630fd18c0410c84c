#pragma once
// Makes a dialog resizable down to its minimum size, or fixes its size, and
// puts a size grip into the bottom-right corner of the form or of a chosen
// control. The window manager performs the resize itself.
#include <QObject>
#include <QPointer>
#include <QSize>

class QSizeGrip;
class QWidget;

class TDialogResizer : public QObject {
    Q_OBJECT
public:
    explicit TDialogResizer(QWidget *form);

    void SetEnableResize(bool on);
    void SetShowGrip(bool on);
    // The control whose corner holds the grip; null (and a deleted control) means the form.
    void SetGripDrawControl(QWidget *control);
    // Accepted for the form's sake; the style draws the grip.
    bool GripThemed = true;

    // The smallest size the user can drag the form to.
    void SetMinimumSize(const QSize &size);

    // Test window: the tests look inside through these; the program does not call them.
    QWidget *GripDrawControl() const { return gripControl_; }
    QSizeGrip *Grip() const { return grip_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void PlaceGrip();

    QWidget *form_;
    QPointer<QWidget> gripControl_;
    QSizeGrip *grip_ = nullptr;
    QSize minimum_;
    bool enableResize_ = true;
    bool showGrip_ = false;
};
