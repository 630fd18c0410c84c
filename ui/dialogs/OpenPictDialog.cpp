/*
 * Provides an open-file dialog for pictures with a preview column added on its right, and a
 * preview widget whose painting and resizing can be taken over through callbacks. The dialog is
 * built once in the constructor and reused by each Execute, which first resets its title, filters,
 * file mode and folder from the public fields and then runs it modally. As the user moves through
 * the entries, the current path goes into FileName, OnSelectionChange is called and the preview is
 * repainted, so a handler can draw the highlighted picture through the preview's OnCustomDraw.
 */
#include "ui/dialogs/OpenPictDialog.h"

#include "foundation/DialogFolders.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/FileDialogScope.h"
#include "ui/kit/OfficeHint.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>

TPictPreview::TPictPreview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ListView"));
    // Qt does not clear the background first; when no handler takes over, the whole rectangle is
    // filled below.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setMinimumWidth(ScaleToFormDpi(this, 200));
}

QSize TPictPreview::sizeHint() const { return QSize(ScaleToFormDpi(this, 200), ScaleToFormDpi(this, 169)); }

void TPictPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    bool handled = false;
    if (OnCustomDraw)
        OnCustomDraw(painter, rect(), handled);
    if (!handled) {
        painter.fillRect(rect(), palette().base());
        painter.setPen(palette().mid().color());
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TPictPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (OnResize)
        OnResize(this);
}

QString TOpenPictDialog::DefaultFilter()
{
    // The formats the image import reads.
    return QStringLiteral("All supported images (*.bmp *.gif *.jpeg *.jpg *.png);;Bitmaps (*.bmp);;GIF images (*.gif);;"
                          "JPEG images (*.jpeg *.jpg);;PNG images (*.png)");
}

TOpenPictDialog::TOpenPictDialog(QWidget *owner) : QObject(owner)
{
    dialog_ = std::make_unique<QFileDialog>(owner ? owner : GetMainForm());
    // The widget-based dialog is used, because the preview column is added to its own layout
    // below.
    dialog_->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    // The names list typed into the file field would stay on the screen
    // while the chosen picture is read.
    CloseCompletersWithDialog(*dialog_);
    topLabel_ = new QLabel(QStringLiteral("Preview:"), dialog_.get());
    topLabel_->setObjectName(QStringLiteral("TopLabel"));
    topLabel_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    preview_ = new TPictPreview(dialog_.get());
    bottomLabel_ = new QLabel(dialog_.get());
    bottomLabel_->setObjectName(QStringLiteral("BottomLabel"));
    bottomLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // A column right of the dialog's own: the preview shares the file
    // list's row, so it stays level with it however the dialog is sized.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog_->layout())) {
        // columnCount is the first free column: a grid with three columns gets the preview in
        // column 3, beside the file list's row 1.
        const int column = grid->columnCount();
        grid->addWidget(topLabel_, 0, column);
        grid->addWidget(preview_, 1, column);
        grid->addWidget(bottomLabel_, 2, column);
    }
    connect(dialog_.get(), &QFileDialog::currentChanged, this, [this](const QString &path) {
        // FileName follows the highlighted entry, which may also be a folder; Execute clears it
        // before each run.
        FileName = path;
        if (OnSelectionChange)
            OnSelectionChange(this);
        preview_->update();
    });
    // Closing the dialog, whether accepted or not, cancels any hint still showing.
    connect(dialog_.get(), &QDialog::finished, this, [] {
        if (TOfficeHint *hint = TOfficeHint::Instance())
            hint->CancelHint();
    });
}

TOpenPictDialog::~TOpenPictDialog() = default;

bool TOpenPictDialog::Execute()
{
    TFileDialogScope scope;
    dialog_->setWindowTitle(Title.isEmpty() ? QStringLiteral("Open") : Title);
    // Filter entries are separated by ";;" as in DefaultFilter, and empty entries are dropped.
    dialog_->setNameFilters(Filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts));
    dialog_->setFileMode(AllowMultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog_->setDirectory(DialogStartFolder(InitialDir));
    FileName.clear();
    Files.clear();
    // Files is filled only when the dialog is accepted, and an accepted dialog with no selection
    // still returns false.
    const bool confirmed = dialog_->exec() == QDialog::Accepted;
    if (confirmed)
        Files = dialog_->selectedFiles();
    return confirmed && !Files.isEmpty();
}
