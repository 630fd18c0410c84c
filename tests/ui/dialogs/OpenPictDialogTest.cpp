/*
 * Drives the picture-opening dialog through Qt's file dialog inside its modal loop, picking files
 * in the real file list or by name. The tests check the preview pane beside the list, its draw and
 * resize events, the selection callback, the Files result on accept and on cancel, and the filter
 * string. PumpUntil and RunDialog let each check wait for the dialog's asynchronous work.
 */
#include "ui/dialogs/OpenPictDialog.h"

#include <QAbstractItemView>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QCompleter>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Processes events in 5 ms slices until the condition holds or 5 seconds pass. It returns the
// condition's final value, so a timeout reads as false.
template <typename F> bool PumpUntil(F condition)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

class OpenPictDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Three small red images give the dialog two PNGs and a BMP to list and select.
        for (const char *name : {"a.png", "b.png", "c.bmp"}) {
            QImage image(4, 4, QImage::Format_RGB32);
            image.fill(Qt::red);
            ASSERT_TRUE(image.save(dir_.filePath(QString::fromLatin1(name))));
        }
    }
    bool RunDialog(TOpenPictDialog &dialog, std::function<void(QFileDialog &)> action)
    {
        // The action is queued to run inside Execute's modal loop. If it leaves the dialog open,
        // the dialog is rejected here so Execute can return.
        QTimer::singleShot(0, [&dialog, action] {
            QTRY_VERIFY(dialog.Dialog()->isVisible());
            action(*dialog.Dialog());
            if (dialog.Dialog()->isVisible())
                static_cast<QDialog *>(dialog.Dialog())->reject();
        });
        return dialog.Execute();
    }
    // The dialog's visible file list.
    static QAbstractItemView *FileList(QFileDialog &d)
    {
        // Matches the views by the object names that Qt's widget dialog gives them and takes the
        // one that is shown; returns nullptr if neither is.
        for (auto *view : d.findChildren<QAbstractItemView *>())
            if ((view->objectName() == QLatin1String("listView") || view->objectName() == QLatin1String("treeView")) &&
                view->isVisible())
                return view;
        return nullptr;
    }
    QTemporaryDir dir_;
};

TEST_F(OpenPictDialogTest, SelectionPreviewAndLevelColumn)
{
    TOpenPictDialog dialog;
    dialog.InitialDir = dir_.path();
    QStringList changes;
    QRect drawnRect;
    dialog.OnSelectionChange = [&](TOpenPictDialog *d) { changes << QFileInfo(d->FileName).fileName(); };
    // Marking the draw as handled takes over painting the preview. The rectangle it receives is
    // checked below to be the whole pane.
    dialog.DialogListView()->OnCustomDraw = [&](QPainter &p, const QRect &r, bool &handled) {
        drawnRect = r;
        p.fillRect(r, Qt::white);
        handled = true;
    };
    int resizes = 0;
    dialog.DialogListView()->OnResize = [&](TPictPreview *) { ++resizes; };
    const bool ok = RunDialog(dialog, [&](QFileDialog &d) {
        EXPECT_EQ(dialog.TopLabel()->text(), QStringLiteral("Preview:"));
        EXPECT_TRUE(dialog.BottomLabel()->alignment() & Qt::AlignHCenter);
        EXPECT_TRUE(dialog.DialogListView()->isVisible());
        // Selecting in the file list as a user does, once the folder is read.
        QAbstractItemView *list = FileList(d);
        ASSERT_NE(list, nullptr);
        QModelIndex item;
        EXPECT_TRUE(PumpUntil([&] {
            const QModelIndex root = list->rootIndex();
            for (int r = 0; r < list->model()->rowCount(root); ++r)
                if (list->model()->index(r, 0, root).data().toString() == QLatin1String("b.png"))
                    item = list->model()->index(r, 0, root);
            return item.isValid();
        }));
        ASSERT_TRUE(item.isValid());
        list->setFocus();
        // Setting the current index in the focused list, as a user would, triggers
        // OnSelectionChange with the dialog's FileName.
        list->setCurrentIndex(item);
        EXPECT_TRUE(PumpUntil([&] { return changes.contains(QStringLiteral("b.png")); })) << changes.join(',').toStdString();
        EXPECT_TRUE(PumpUntil([&] { return drawnRect.isValid(); }));
        EXPECT_EQ(drawnRect, dialog.DialogListView()->rect());
        // At two dialog sizes, the preview pane must stay level with the file list, within a pixel
        // at top and bottom, and lie to its right.
        for (const QSize &size : {QSize(900, 600), QSize(700, 520)}) {
            d.resize(size);
            QTest::qWait(0);
            QCoreApplication::processEvents();
            QAbstractItemView *list = FileList(d);
            ASSERT_NE(list, nullptr);
            const QRect listRect(list->mapTo(&d, QPoint(0, 0)), list->size());
            const QRect paneRect(dialog.DialogListView()->mapTo(&d, QPoint(0, 0)), dialog.DialogListView()->size());
            EXPECT_LE(std::abs(listRect.top() - paneRect.top()), 1) << size.width();
            EXPECT_LE(std::abs(listRect.bottom() - paneRect.bottom()), 1) << size.width();
            EXPECT_GT(paneRect.left(), listRect.right());
        }
        static_cast<QDialog &>(d).accept();
    });
    // Accepting with b.png current leaves exactly that file in Files, and the pane was resized at
    // least once.
    EXPECT_TRUE(ok);
    ASSERT_EQ(dialog.Files.size(), 1);
    EXPECT_EQ(QFileInfo(dialog.Files.first()).fileName(), QStringLiteral("b.png"));
    EXPECT_GT(resizes, 0);
}

// Names typed into the file field open the completer's list; it goes with
// the dialog, before the caller reads the picture.
TEST_F(OpenPictDialogTest, TheNamesListGoesWithTheDialog)
{
    TOpenPictDialog dialog;
    dialog.InitialDir = dir_.path();
    QAbstractItemView *shownList = nullptr;
    EXPECT_TRUE(RunDialog(dialog, [&](QFileDialog &d) {
        auto *field = d.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(field, nullptr);
        ASSERT_NE(field->completer(), nullptr);
        // As the list stands when typed names match.
        shownList = field->completer()->popup();
        shownList->show();
        ASSERT_TRUE(shownList->isVisible());
        d.selectFile(QStringLiteral("a.png"));
        static_cast<QDialog &>(d).accept();
    }));
    ASSERT_NE(shownList, nullptr);
    // Closing the dialog has also hidden the popup.
    EXPECT_FALSE(shownList->isVisible());
    ASSERT_EQ(dialog.Files.size(), 1);
    EXPECT_EQ(QFileInfo(dialog.Files.first()).fileName(), "a.png");
}

TEST_F(OpenPictDialogTest, MultipleSelectionCancelAndFilter)
{
    TOpenPictDialog dialog;
    dialog.InitialDir = dir_.path();
    dialog.AllowMultiSelect = true;
    EXPECT_TRUE(RunDialog(dialog, [&](QFileDialog &d) {
        EXPECT_EQ(d.fileMode(), QFileDialog::ExistingFiles);
        // Several quoted names select several files, and Files keeps the order they were typed in,
        // not alphabetical order.
        d.selectFile(QStringLiteral("\"c.bmp\" \"a.png\""));
        static_cast<QDialog &>(d).accept();
    }));
    QStringList names;
    for (const QString &f : dialog.Files)
        names << QFileInfo(f).fileName();
    EXPECT_EQ(names, (QStringList{"c.bmp", "a.png"}));

    // Cancelling clears Files left from the previous run.
    EXPECT_FALSE(RunDialog(dialog, [](QFileDialog &d) { static_cast<QDialog &>(d).reject(); }));
    EXPECT_TRUE(dialog.Files.isEmpty());

    // Filters are separated by ";;". The first one covers every supported extension, and each
    // extension then appears in exactly one of the others.
    const QStringList filters = TOpenPictDialog::DefaultFilter().split(QStringLiteral(";;"));
    EXPECT_EQ(filters.first(), QStringLiteral("All supported images (*.bmp *.gif *.jpeg *.jpg *.png)"));
    for (const char *ext : {"*.bmp", "*.gif", "*.jpeg", "*.jpg", "*.png"}) {
        int entries = 0;
        for (const QString &f : filters.mid(1))
            entries += f.contains(QString::fromLatin1(ext));
        EXPECT_EQ(entries, 1) << ext;
    }
}

} // namespace
