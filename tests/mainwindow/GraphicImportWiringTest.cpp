// The picture import as the main window makes it: options from the
// settings store, a real PNG added to a new project, the temporary file of
// a clipboard picture deleted at the save, and the moved project finding its
// picture when it is opened again.
#include "document/Project.h"
#include "device/session/DeviceComm.h"
#include "project/ProjectServices.h"
#include "foundation/MyRegistry.h"
#include "graphics/import/GraphicImport.h"
#include "graphics/import/TempFileNames.h"
#include "graphics/import/widgets/ImageSources.h"
#include "graphics/table/MyGraphics.h"
#include "mainwindow/MainForm.h"
#include "platform/SharedMailslot.h"
#include "project/EEProm.h"
#include "tests/support/AnsweringUserInteraction.h"
#include "tests/support/TestEnvironment.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QDir>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QImage Picture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 6, 140));
    return image;
}

TEST(GraphicImportWiring, AddSaveAndReopenThroughTheMainWindow)
{
    qputenv("VYLA_MAILSLOT_SCOPE", QByteArray("gi") + QByteArray::number(::getpid()));
    QTemporaryDir dir;
    const QString tempFolder = dir.filePath(QStringLiteral("temporary"));
    ASSERT_TRUE(QDir().mkpath(tempFolder));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("A/pic"))));
    const QString png = dir.filePath(QStringLiteral("A/pic/x.png"));
    ASSERT_TRUE(QImageWriter(png).write(Picture(60, 40)));

    auto form = std::make_unique<TMForm>(QStringList{});
    TGraphicImport *import = form->GraphicImport();
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(GetGraphicSources(), import);
    vylatest::AnsweringUserInteraction user; // after the window, which installs the program's own

    TMyRegistry &reg = *GetMyRegistry();
    const QString section = QStringLiteral("ProgramOptions");
    reg.WriteInteger(QStringLiteral("Color16Bit"), 1, section);
    reg.WriteInteger(QStringLiteral("Dither16Bit"), 3, section);
    reg.WriteInteger(QStringLiteral("TempGraphFiles"), 1, section);
    reg.WriteString(QStringLiteral("TempGraphPath"), tempFolder + QLatin1Char('/'), section);

    TProject &project = *form->Project();
    TEEProm &eeprom = *form->EEProm();
    project.defaults_folder = vylatest::ProgramDir() + QStringLiteral("/Data/Projects/Defaults/");
    ASSERT_TRUE(project.NewFromTemplate(38)) << user.texts.join(u'|').toStdString();
    ASSERT_EQ(eeprom.GraphicCount, 0);

    // A real picture file, converted with the options the settings hold.
    int32_t mode = -1;
    ASSERT_TRUE(import->LoadImage(-1, png, {}, mode, 0, false)) << user.texts.join(u'|').toStdString();
    EXPECT_EQ(mode, 1);
    ASSERT_EQ(eeprom.GraphicCount, 1);
    EXPECT_EQ(eeprom.graphics[0].entry.graphic_name(), QStringLiteral("x"));
    EXPECT_EQ(eeprom.graphic_file_infos[0].dither(), 3);
    EXPECT_EQ(QSize(eeprom.graphics[0].entry.width(), eeprom.graphics[0].entry.height()), QSize(60, 40));

    // A clipboard picture, stored by the program's picture sources as a
    // temporary file, is the second graphic's source.
    TImageSources *sources = form->ImageSources();
    ASSERT_NE(sources, nullptr);
    EXPECT_EQ(sources->Session, static_cast<IScreenshotSession *>(form->DeviceComm()));
    QGuiApplication::clipboard()->setImage(Picture(8, 8));
    ASSERT_TRUE(sources->LoadFromClipboard()) << user.texts.join(u'|').toStdString();
    QGuiApplication::clipboard()->clear();
    const QString temporary = sources->FileList.value(0);
    EXPECT_EQ(QFileInfo(temporary).absolutePath(), tempFolder);
    mode = -1;
    ASSERT_TRUE(import->LoadImage(-1, temporary, {}, mode, 0, false));
    ASSERT_TRUE(import->IsTemporaryFile(1));

    // The save deletes it (option 1) before the file is written.
    const QString saved = dir.filePath(QStringLiteral("A/p.vylp-flash"));
    ASSERT_TRUE(project.Save(saved)) << user.texts.join(u'|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(temporary));
    EXPECT_EQ(eeprom.graphic_file_infos[1].has_source_file(), 0);

    // The project moves with its picture folder and is opened again.
    ASSERT_TRUE(QDir().rename(dir.filePath(QStringLiteral("A")), dir.filePath(QStringLiteral("B"))));
    const QString moved = dir.filePath(QStringLiteral("B/p.vylp-flash"));
    ASSERT_TRUE(project.Open(moved, TProject::KIND_FILE)) << user.texts.join(u'|').toStdString();
    ASSERT_EQ(eeprom.GraphicCount, 2);
    EXPECT_EQ(eeprom.graphic_file_infos[0].has_source_file(), 1);
    EXPECT_EQ(eeprom.graphic_file_infos[1].has_source_file(), 0);
    EXPECT_EQ(QDir::cleanPath(import->ResolveGraphicPath(import->GetSourceFileName(0))),
              dir.filePath(QStringLiteral("B/pic/x.png")));
    // ... and converts again from the new place with another dither value.
    form->Graphics()->SelectGraphic(0);
    ASSERT_TRUE(import->CanDither());
    import->SetDither(1);
    EXPECT_EQ(eeprom.graphic_file_infos[0].dither(), 1);
    EXPECT_TRUE(eeprom.modified);

    // A cancelled question keeps the project unsaved.
    reg.WriteInteger(QStringLiteral("TempGraphFiles"), 0, section);
    QString error;
    const QString again = CreateTempFile(tempFolder, Picture(4, 4), error);
    mode = -1;
    ASSERT_TRUE(import->LoadImage(-1, again, {}, mode, 0, false));
    const QDateTime before = QFileInfo(moved).lastModified();
    const qint64 sizeBefore = QFileInfo(moved).size();
    user.texts.clear();
    user.answers = {IDCANCEL};
    EXPECT_FALSE(project.Save(moved));
    EXPECT_EQ(user.texts.size(), 1);
    EXPECT_EQ(QFileInfo(moved).lastModified(), before);
    EXPECT_EQ(QFileInfo(moved).size(), sizeBefore);
    EXPECT_TRUE(QFileInfo::exists(again));

    form.reset();
    EXPECT_EQ(GetGraphicSources(), nullptr);
    TSharedMailslot::RemoveGroupTable("VylaStudio");
}

} // namespace
