#pragma once
// A file-open dialog with a preview column right of the file list: a
// "Preview:" caption, a preview area drawn by the caller and a centred
// caption below. Always Qt's own dialog, since the column is added to it.
// The dialog itself decodes no file: the caller draws the preview.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QFileDialog;
class QLabel;

// The preview area: the caller paints it and hears of its resizes.
class TPictPreview : public QWidget {
    Q_OBJECT
public:
    explicit TPictPreview(QWidget *parent = nullptr);
    // handled false (the default) lets the area draw its plain background.
    std::function<void(QPainter &painter, const QRect &rect, bool &handled)> OnCustomDraw;
    std::function<void(TPictPreview *)> OnResize;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

class TOpenPictDialog : public QObject {
    Q_OBJECT
public:
    explicit TOpenPictDialog(QWidget *owner = nullptr);
    ~TOpenPictDialog() override;

    static QString DefaultFilter();

    QString Filter = DefaultFilter();
    QString InitialDir;
    QString Title;
    bool AllowMultiSelect = false;
    // The file under the cursor while the selection changes.
    QString FileName;
    // The confirmed files, in the dialog's order (after Execute gave true).
    QStringList Files;
    std::function<void(TOpenPictDialog *)> OnSelectionChange;

    // True when the user confirmed a file.
    bool Execute();

    TPictPreview *DialogListView() const { return preview_; }

    // Test window: the tests look inside through these; the program does not call them.
    QLabel *TopLabel() const { return topLabel_; }

    QLabel *BottomLabel() const { return bottomLabel_; }
    QFileDialog *Dialog() const { return dialog_.get(); }

private:
    std::unique_ptr<QFileDialog> dialog_;
    TPictPreview *preview_ = nullptr;
    QLabel *topLabel_ = nullptr;
    QLabel *bottomLabel_ = nullptr;
};
