/*
 * Writes project graphics to files chosen by extension: ".vyi" through ExportGraphic with all
 * frames, ".bmp" by drawing one frame into the graphics' Image and saving it through QSaveFile.
 * ExportGraphics is the bulk entry point: it checks the folder, graphic and frame, picks the
 * format from the frame count, builds a file name inside the folder and asks before replacing,
 * carrying a remembered answer in `answer` from one call to the next. The title and extension
 * helpers serve the save dialog.
 */
#include "graphics/import/GraphicExport.h"

#include "foundation/UserInteraction.h"
#include "graphics/files/ImageFileWriter.h"
#include "graphics/table/MyGraphics.h"
#include "project/EEProm.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

QString ExportMarkupText(const QString &text)
{
    // Escaping comes first, then control characters become '?': a form feed in a file name would
    // otherwise split the box's heading from its details.
    QString out = text.toHtmlEscaped();
    // The box reads control characters as its own marks (heading, details).
    for (QChar &c : out) {
        if (c.unicode() < 32 || c.unicode() == 127)
            c = QLatin1Char('?');
    }
    return out;
}

// A point counts as an extension only after the last slash: "dir.v/logo" has none and becomes
// "dir.v/logo.bmp".
void ReplaceExtension(QString &name, const QString &extension)
{
    if (name.isEmpty())
        return;
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    const int slash = int(name.lastIndexOf(QLatin1Char('/')));
    const bool hasExtension = dot > slash;
    const QString own = hasExtension ? name.mid(dot) : QString();
    if (own == extension)
        return;
    if (hasExtension)
        name.truncate(dot);
    name += extension;
}

QString SaveTypeExtension(int type) { return type == gtImageFile ? QStringLiteral(".vyi") : QStringLiteral(".bmp"); }

int TGraphicExport::FrameCount(int32_t graphic) const
{
    const TEEProm &project = graphics_.Project();
    // Both the table's count and the project's list must cover the index before frames are read.
    if (graphic < 0 || graphic >= graphics_.GetGraphicCount() || size_t(graphic) >= project.graphics.size())
        return 0;
    return int(project.graphics[size_t(graphic)].frames.size());
}

QString TGraphicExport::GetSaveTitle(int type) const
{
    const int frames = FrameCount(ExportGraphicIndex);
    if (type == gtImageFile)
        return ExportGraphicIndex >= 0 && frames > 1 ? QStringLiteral("Save Animated Graphic in Raw Vyla Format")
                                                     : QStringLiteral("Save Graphic in Raw Vyla Format");
    if (ExportGraphicIndex < 0)
        return QStringLiteral("Save Graphic");
    if (frames > 1)
        return QStringLiteral("Save Frame #%1 in Bitmap Format").arg(ExportFrameIndex);
    return QStringLiteral("Save Graphic in Bitmap Format");
}

bool TGraphicExport::WriteBitmap(const QString &fileName, int32_t graphic, int32_t frame)
{
    // The frame is drawn into the shared Image first; colour mode 0 is saved as a 1-bit bitmap by
    // threshold, other modes as 24-bit.
    graphics_.DrawGraphicPlain(uint16_t(graphic), uint16_t(frame), true);
    const bool mono = graphics_.Project().graphics[size_t(graphic)].entry.colour_mode() == 0;
    const QImage image = mono ? graphics_.Image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)
                              : graphics_.Image.convertToFormat(QImage::Format_RGB888);
    // QSaveFile writes to a temporary file and replaces the target only on commit; cancelWriting
    // discards it after any failure.
    QSaveFile file(fileName);
    QString reason;
    if (!file.open(QIODevice::WriteOnly))
        reason = file.errorString();
    else if (!image.save(&file, "BMP"))
        reason = file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("The bitmap could not be encoded.");
    else if (!file.commit())
        reason = file.errorString();
    else
        return true;
    file.cancelWriting();
    ShowMsgBox(QStringLiteral("Unable to write data\fFile name: '%1'\n%2")
                   .arg(ExportMarkupText(fileName), ExportMarkupText(reason)),
               MB_OK | MB_ICONHAND);
    return false;
}

bool TGraphicExport::ExportGraphicFile(const QString &fileName, int32_t graphic, int32_t frame)
{
    const QFileInfo info(fileName);
    // The suffix is taken only when the file name itself has a point, and lowercased: "LOGO.BMP"
    // gives ".bmp", "logo." gives "." and counts as no extension below.
    const QString suffix = info.fileName().contains(QLatin1Char('.')) ? QLatin1Char('.') + info.suffix().toLower()
                                                                      : QString();
    if (suffix == QLatin1String(".vyi")) {
        image_file_header_t header;
        // The writer reports a failed write itself.
        return ExportGraphic(graphics_.Project(), graphic, fileName, header);
    }
    if (suffix == QLatin1String(".bmp")) {
        // An invalid frame fails without a message.
        if (frame < 0 || frame >= FrameCount(graphic))
            return false;
        return WriteBitmap(fileName, graphic, frame);
    }
    if (suffix.size() <= 1)
        ShowMsgBox(QStringLiteral("Unable to export graphic\fFile name does not include an extension."), MB_ICONHAND);
    else
        ShowMsgBox(QStringLiteral("Unable to export graphic\fFound unknown file extension '%1'")
                       .arg(ExportMarkupText(suffix)),
                   MB_ICONHAND);
    return false;
}

int TGraphicExport::AskRememberQuestion(const QString &text, unsigned flags)
{
    const QString check = QStringLiteral("&Remember my choice for all items");
    const QString yes = QStringLiteral("&Yes"), no = QStringLiteral("&No (Skip)");
    // The installed handler can remember the answer; the plain box offers the same texts.
    if (AskRemember)
        return AskRemember(text, flags, check, yes, no);
    return ShowMsgBox(text, flags, QString(), check, yes, no);
}

int TGraphicExport::ExportGraphics(const QString &baseName, int32_t graphic, int32_t frame, int &answer,
                                   bool moreItems, int staticFormat, int animatedFormat, const QString &folder)
{
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    if (graphic < 0 || graphic >= graphics_.GetGraphicCount())
        return geCancelled;
    if (!QFileInfo(dir).isDir()) {
        ShowMsgBox(QStringLiteral("Directory for exporting graphics does not exist"), MB_ICONHAND);
        return geCancelled;
    }
    const int frames = FrameCount(graphic);
    if (frame < 0 || frames <= frame)
        return geCancelled;
    // Format 0 is bitmap and 1 image file; any other value cancels.
    const int format = frames <= 1 ? staticFormat : animatedFormat;
    if (format != 0 && format != 1)
        return geCancelled;
    // The base name is one file name inside the folder, never a path.
    QString base = baseName;
    // Slashes become underscores, so "a/b" writes "a_b" in the folder; an empty name, "." or ".."
    // becomes "Graphic_00012" for graphic 12.
    base.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = QString::asprintf("Graphic_%05d", graphic);
    const QString name = dir + base + (format == 0 ? QStringLiteral(".bmp") : QStringLiteral(".vyi"));
    // A remembered answer skips the question; with more items the check-box question lets the user
    // answer for all of them.
    if (QFileInfo::exists(name) && answer != IDREMEMBER_NO && answer != IDREMEMBER_YES) {
        const unsigned flags = MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2;
        if (moreItems)
            answer = AskRememberQuestion(QStringLiteral("Graphic file already exists\fFile name: '%1'\n\nDo you want "
                                                        "to replace the existing file?")
                                             .arg(ExportMarkupText(name)),
                                         flags);
        else
            answer = ShowMsgBox(QStringLiteral("Graphic file already exists\fDo you want to replace the existing file?"),
                                flags);
    }
    // Only a yes replaces the file; a no skips this graphic and anything else cancels the run.
    if (QFileInfo::exists(name) && answer != IDYES && answer != IDREMEMBER_YES)
        return answer == IDNO || answer == IDREMEMBER_NO ? geSkipped : geCancelled;
    return ExportGraphicFile(name, graphic, frame) ? geWritten : geCancelled;
}
