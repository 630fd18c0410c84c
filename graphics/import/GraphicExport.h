#pragma once
// Writing one project graphic to a file: a bitmap of one frame, drawn as
// the preview draws it with neutral settings, or an image file (".vyi") with
// all frames. Both replace an existing file atomically; a failed write says
// why and counts as failed, so a bulk run keeps the graphic selected.
#include <QString>

#include <cstdint>
#include <functional>

class TMyGraphics;

// Results of SaveGraphic and ExportGraphics: written, skipped, cancelled or failed.
enum : int { geWritten = 6, geSkipped = 7, geCancelled = 2 };
// Save dialog file types, numbered from 1.
enum : int { gtBitmap = 1, gtImageFile = 2 };

// Outside text made safe for the message box's mark-up.
QString ExportMarkupText(const QString &text);

// When the name is not empty and its own extension (from its last point,
// point included, case sensitive) differs: cut it before the last point and
// append `extension`. logo -> logo.bmp, logo.BMP -> logo.bmp.
void ReplaceExtension(QString &name, const QString &extension);
// ".bmp" for type 1, ".vyi" for type 2.
QString SaveTypeExtension(int type);

class TGraphicExport {
public:
    explicit TGraphicExport(TMyGraphics &graphics) : graphics_(graphics) {}

    // The save dialog's title for the type and ExportGraphicIndex/ExportFrameIndex.
    QString GetSaveTitle(int type) const;
    // Writes the graphic in the form the name's extension selects; false
    // after a message (unknown extension, failed write).
    bool ExportGraphicFile(const QString &fileName, int32_t graphic, int32_t frame);
    // Writes the graphic into `folder` as baseName + the extension of its
    // format (still: at most one frame); asks before replacing a file unless
    // `answer` already holds a remembered 13 or 14. Returns 6, 7 or 2.
    int ExportGraphics(const QString &baseName, int32_t graphic, int32_t frame, int &answer, bool moreItems,
                       int staticFormat, int animatedFormat, const QString &folder);
    // The frame count of a graphic, 0 outside the project's graphics.
    int FrameCount(int32_t graphic) const;

    // The question whose check box makes the answer count for all further
    // items (13 No, 14 Yes when ticked). The headless default is the plain
    // message box, which cannot remember; the window installs the real one.
    std::function<int(const QString &text, unsigned flags, const QString &checkCaption, const QString &button1,
                      const QString &button2)>
        AskRemember;

    int32_t ExportGraphicIndex = -1;
    int32_t ExportFrameIndex = 0;

    TMyGraphics &Graphics() const { return graphics_; }

    int AskRememberQuestion(const QString &text, unsigned flags);

private:
    bool WriteBitmap(const QString &fileName, int32_t graphic, int32_t frame);

    TMyGraphics &graphics_;
};
