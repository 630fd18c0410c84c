#pragma once
// Saving one graphic (or one frame) through a save dialog: the user picks a
// file and its type (bitmap or image file); the name's extension and the
// dialog's title follow the type. The dialog keeps its last type between
// calls and asks its own question before replacing a file.
#include "graphics/import/GraphicExport.h"

#include <QPointer>
#include <QString>

#include <functional>

class QFileDialog;

class TGraphicSaveDialog {
public:
    explicit TGraphicSaveDialog(TGraphicExport &exporter) : exporter_(exporter) {}

    // Returns 6 written, 7 skipped, 2 cancelled or failed. moreItems: more
    // graphics follow in the run (the question offers the remember box and
    // No skips); skipOnNo: No skips also for the last item instead of
    // reopening the dialog.
    int SaveGraphic(const QString &baseName, int32_t graphic, int32_t frame, int &answer, bool moreItems,
                    bool skipOnNo);
    // The type-change step: the name in the box gets the type's extension
    // and the dialog the type's title.
    void TypeChange(int type);

    // The last chosen type (1 bitmap, 2 image file).
    int LastType = gtBitmap;
    QFileDialog *Dialog() const { return dialog_; }
    // The text of the running dialog's file-name box.
    QString DialogFileName() const;

    // Called with the dialog just before it runs (tests drive it).
    static inline std::function<void(QFileDialog &)> OnExecute;

private:
    TGraphicExport &exporter_;
    QPointer<QFileDialog> dialog_;
};
