/*
 * Turns a picture file into a project graphic in one of three modes, chosen from the colour mode
 * and index passed to LoadImage: add, replace or refresh. GIF files go through the frame loader
 * and .vyi files are taken as finished records. Other formats come from the file reader, or from a
 * picture offered beforehand by the dialog; they are widened and fitted to the display in a
 * cancellable picture step, then converted into frame 0. All work is done on a local graphic
 * record and a local file information. The project changes only in the commit at the end, except
 * when a refresh finds no file and clears has_source_file. Messages go through a helper that lifts
 * the wait cursor while a box is open.
 */
#include "graphics/import/GraphicImport.h"

#include "foundation/Error.h"
#include "graphics/files/ImportLimits.h"
#include "foundation/FileNames.h"
#include "foundation/UserInteraction.h"
#include "graphics/convert/ErrorDiffusion.h"
#include "graphics/convert/FrameConversion.h"
#include "graphics/convert/NewGraphic.h"
#include "graphics/files/ImageFileReader.h"
#include "graphics/import/GifFrames.h"
#include "graphics/import/PictureWork.h"
#include "graphics/import/Transparency.h"
#include "graphics/table/MyGraphics.h"
#include "project/Device.h"
#include "project/EEProm.h"

#include <QFileInfo>

#include <new>
#include <optional>

namespace {

// Messages are shown with the default cursor; the hourglass comes back after.
int Message(const QString &text, unsigned flags = MB_OK | MB_ICONHAND, const QString &key = QString())
{
    // The caller holds a TWaitCursor for its whole run, so the hourglass is dropped only while the
    // box is up and then turned back on.
    SetWaitCursor(false);
    const int answer = ShowMsgBox(text, flags, key);
    SetWaitCursor(true);
    return answer;
}

// LoadImage picks the mode. Add appends a graphic, Replace puts a new file into an existing index,
// and Refresh converts the stored source again with a given colour mode.
enum class TMode { Add, Replace, Refresh };

// The graphic's name from its file: the name without its folder, cut before
// its last ".".
QString NameFromFile(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // Only the last dot counts. For example, "pics/logo.v2.png" gives "logo.v2", and a name with
    // no dot is returned whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// A stored path longer than this is not cut; LoadImage stores no path at all then.
constexpr int SourcePathUnits = 256; // the record holds 256 units and a zero

// The transparency of all frames that a conversion could not keep is not
// dropped without a word: the user set it and would not look for it.
void ReportLostMark(const QString &graphicName, TMarkCarried carried)
{
    // Kept returns at once, so a message appears only for the three cases that really lost the
    // mark.
    QString why;
    switch (carried) {
    case TMarkCarried::Kept:
        return;
    case TMarkCarried::OtherColourMode:
        why = QStringLiteral("The graphic now has another color mode, in which the transparent value would stand for "
                             "another color.");
        break;
    case TMarkCarried::NotAnimated:
        why = QStringLiteral("The picture of the graphic is no longer animated.");
        break;
    case TMarkCarried::OtherColours:
        why = QStringLiteral("The colors of the picture changed, and the transparent value would stand for "
                             "another color.");
        break;
    }
    // The graphic name is HTML-escaped before it goes into the message text.
    Message(QStringLiteral("Transparency removed\fConverting the graphic '%1' again removed the transparency of all "
                           "its frames.\n\n%2\n\nSet the transparency again with the Transparency button.")
                .arg(graphicName.toHtmlEscaped(), why),
            MB_OK | MB_ICONASTERISK);
}

} // namespace

TGraphicImport::TGraphicImport(TMyGraphics &graphics, TEEProm &project, const IProjectFileNames *document)
    : Reader(project)
    , Graphics(graphics)
    , Project(project)
    , Document(document)
{
    // The default answers the built-in defaults; CurrentOptions also falls back to them if Options
    // is later emptied.
    Options = [] { return TImportOptions(); };
}

void TGraphicImport::OfferPicture(const QString &fileName, const TSourcePicture &picture)
{
    // The offer is held only until the next LoadImage, which either takes it or throws it away.
    offeredFile_ = fileName;
    offered_ = picture;
}

bool TGraphicImport::IsSupportedImageFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    // A folder named like a picture is no picture.
    if (!info.isFile())
        return false;
    // The suffix is lower-cased first, so "PHOTO.JPEG" is accepted; "x.tif" is not.
    static const QStringList extensions = {QStringLiteral("gif"), QStringLiteral("vyi"), QStringLiteral("bmp"),
                                           QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg")};
    return extensions.contains(info.suffix().toLower());
}

bool TGraphicImport::LoadImage(int32_t index, const QString &fileNameIn, TSelectionRect selection,
                               int32_t &colourMode, uint8_t ditherIn, bool scaleDown)
{
    // For example, colourMode -1 with index -1 gives Add, -1 with index 3 gives Replace, and 1
    // with index 3 gives Refresh.
    const TMode mode = colourMode != -1 ? TMode::Refresh : index < 0 ? TMode::Add : TMode::Replace;
    // The dialog's picture of this very file; a refresh converts the file
    // as it is now.
    std::optional<TSourcePicture> offered;
    // The offer is used only for the same file name text, never on a refresh, and never when its
    // image is null; it is moved out, not copied.
    if (mode != TMode::Refresh && !offeredFile_.isEmpty() && offeredFile_ == fileNameIn && !offered_.image.isNull())
        offered = std::move(offered_);
    // The offer is cleared on every call, used or not, so a stale picture can never reach a later
    // import.
    offeredFile_.clear();
    offered_ = TSourcePicture();
    const int32_t count = int32_t(Project.graphics.size());
    // A refresh asked for with no graphic (a negative index) is refused like
    // one beyond the list, not left to a range error further down.
    if (mode != TMode::Add && (index < 0 || index >= count))
        throw EVylaError(QStringLiteral("LoadImage: Index is out of bounds"));
    // The hourglass stays for the rest of the call; Message lifts it only around each box.
    TWaitCursor cursor;
    QString fileName = fileNameIn;

    // Source file.
    if (mode == TMode::Refresh) {
        // Looks for the stored path, then the same place relative to the project file, then the
        // temporary folder.
        const QString found = ResolveGraphicPath(fileName);
        if (found.isEmpty()) {
            // This is the only project change a failed call makes.
            Project.graphic_file_infos.at(size_t(index)).set_has_source_file(0);
            Message(QStringLiteral("Unable to locate graphics file\fFile name: '%1'\vThe file may have been moved "
                                   "or deleted.\n\nNote, that graphics files will be searched on the original "
                                   "location and on the path relative to the project file as well.")
                        .arg(fileName.toHtmlEscaped()));
            return false;
        }
        fileName = found;
    } else if (!QFileInfo::exists(fileName)) {
        Message(QStringLiteral("Unable to open graphics file\fFile name: '%1'\vThe file does not exist.")
                    .arg(fileName.toHtmlEscaped()));
        // A failed add selects the last existing graphic again.
        if (mode == TMode::Add && count > 0)
            Graphics.SelectGraphic(uint16_t(count - 1));
        return false;
    }

    // Remembered for replace and refresh.
    QString previousName;
    uint16_t previousRepetitions = 0;
    bool previousDisabled = false;
    std::optional<TAllFramesMark> allFramesMark;
    if (mode != TMode::Add) {
        const graphic_qkt52xx_t &old = Project.graphics[size_t(index)];
        previousName = old.entry.graphic_name();
        // Repetitions count only for an animated graphic; otherwise 0 is kept.
        previousRepetitions = old.entry.animated() ? old.animation.repetitions() : 0;
        previousDisabled = old.entry.disabled();
        if (mode == TMode::Refresh)
            allFramesMark = AllFramesMarkOf(old);
    }

    // Built in locals; the project changes only when all of it succeeded.
    graphic_qkt52xx_t g;
    // Add starts from default file information; the other modes copy the current one, so fields
    // such as the transparency pick point survive.
    graphics_file_info_t info =
        mode == TMode::Add ? TEEProm::DefaultGraphicFileInfo() : Project.graphic_file_infos.at(size_t(index));
    const QString stored = NativePathToStored(fileName);
    // A path that does not fit the record is not stored cut (it would name
    // another file): the graphic then simply has no source file.
    const bool pathFits = !stored.isEmpty() && stored.size() <= SourcePathUnits;
    info.set_source_path(pathFits ? stored : QString());
    const QString ext = QFileInfo(fileName).suffix().toLower();
    // In a project of an older device family every branch forces colour mode 0.
    const bool colourModel = Project.Device().IsFamily3OrLater();
    const int32_t dw = Graphics.DisplayWidth, dh = Graphics.DisplayHeight;
    const TImportOptions options = CurrentOptions();
    // A stored dither value is a whole byte; only the kernels exist.
    int dither = IsValidDitherValue(ditherIn) ? ditherIn : 0;
    int32_t modeUsed = colourMode;
    bool isVyi = false;

    QString error;
    bool ok = false;
    try {
        // Anything thrown from here to the end of the try block, including by NewDefaultGraphic,
        // ends in the catch below.
        g = NewDefaultGraphic(dw, dh);
        if (ext == QLatin1String("gif")) {
            // With no mode given, the GIF takes the 8-bit options. A mode outside 0..2 becomes 2,
            // and every colour mode drops dithering. For example, mode 5 in a colour project gives
            // mode 2 with dither 0.
            if (modeUsed == -1) {
                modeUsed = options.Color8Bit;
                dither = options.Dither8Bit;
            }
            // No colour graphic in a monochrome project.
            if (!colourModel)
                modeUsed = 0;
            if (modeUsed < 0 || modeUsed > 2)
                modeUsed = 2;
            if (modeUsed != 0)
                dither = 0;
            if (!IsValidDitherValue(dither))
                dither = 0;
            int32_t gw = 0, gh = 0;
            bool scale = scaleDown;
            // LoadGifFrames may change selection and scale in place; the values stored next are
            // the ones it left.
            if (LoadGifFrames(fileName, g, selection, scale, modeUsed, dither, gw, gh, 0, 0, dw, dh)) {
                info.set_source_width(uint16_t(gw));
                info.set_source_height(uint16_t(gh));
                info.set_selection_left(selection.left);
                info.set_selection_top(selection.top);
                info.set_selection_right(selection.right);
                info.set_selection_bottom(selection.bottom);
                info.set_scale_down(scale ? 1 : 0);
                info.set_color_mode(modeUsed);
                info.set_dither(uint16_t(dither));
                // Only a monochrome GIF graphic offers dithering later.
                info.set_dither_selectable(modeUsed == 0 ? 1 : 0);
                info.set_color_mode_selectable(1);
                info.set_converted_from_image(1);
                ok = true;
            }
        } else if (ext == QLatin1String("vyi")) {
            isVyi = true;
            graphic_qkt52xx_t record;
            // A colour record in a monochrome project is refused with a message, and ok stays
            // false.
            if (LoadImageFile(Project, fileName, record)) {
                if (!colourModel && record.entry.colour_mode() != 0) {
                    Message(QStringLiteral("Unable to add graphic\fThe selected .vyi file contains a color image "
                                           "which can not be displayed on monochrome Vylas.\n\n\aTo enable color "
                                           "images for color Vyla panels, select QKT63xx on 'Settings'."));
                } else {
                    // A record larger than the display only warns; the graphic is still taken as
                    // it is. The last argument is a key passed on to ShowMsgBox.
                    if (record.entry.width() > dw || record.entry.height() > dh)
                        Message(QStringLiteral("Graphic size is larger than available space\fThe selected .vyi "
                                               "file contains an image which does not fit the selected screen "
                                               "size.\n\n\aPlease note that the image size will not be adjusted "
                                               "to the selected screen size when loading .vyi files but can be "
                                               "used as usual."),
                                MB_OK | MB_ICONEXCLAMATION, QStringLiteral("ImageNotFitting"));
                    // A .vyi graphic keeps its own colour mode and records its whole area as the
                    // selection. All selectable flags are cleared, so it cannot be converted again
                    // with other settings.
                    g = std::move(record);
                    modeUsed = g.entry.colour_mode();
                    dither = 0;
                    info.set_source_width(g.entry.width());
                    info.set_source_height(g.entry.height());
                    info.set_selection_left(0);
                    info.set_selection_top(0);
                    info.set_selection_right(g.entry.width());
                    info.set_selection_bottom(g.entry.height());
                    info.set_scale_down(0);
                    info.set_color_mode(modeUsed);
                    info.set_dither(0);
                    info.set_dither_selectable(0);
                    info.set_color_mode_selectable(0);
                    info.set_converted_from_image(0);
                    ok = true;
                }
            }
        } else if (offered || Reader.LoadImageFile(fileName, false, false)) {
            TSourcePicture source = offered ? std::move(*offered) : Reader.PreviewImage;
            // A picture of 8 bits or fewer per pixel takes the 8-bit options, deeper ones the
            // 16-bit options.
            const bool lowColour = source.image.depth() <= 8;
            if (modeUsed == -1) {
                modeUsed = lowColour ? options.Color8Bit : options.Color16Bit;
                dither = lowColour ? options.Dither8Bit : options.Dither16Bit;
            }
            if (!colourModel)
                modeUsed = 0;
            // Any mode other than 0 and 1 becomes 2.
            if (modeUsed != 0 && modeUsed != 1)
                modeUsed = 2;
            // Dithering is kept only for monochrome, or for mode 1 with a source deeper than 8
            // bits. For example, mode 1 with an 8-bit source gets dither 0.
            const bool ditherAllowed = modeUsed == 0 || (modeUsed == 1 && !lowColour);
            if (!ditherAllowed || !IsValidDitherValue(dither))
                dither = 0;
            const int64_t w = source.image.width(), h = source.image.height();
            // On a refresh whose source changed size, the stored selection is mapped onto the new
            // size.
            if (mode == TMode::Refresh && (w != info.source_width() || h != info.source_height()) &&
                info.source_width() > 0 && info.source_height() > 0) {
                const int64_t sw = info.source_width(), sh = info.source_height();
                // A selection as wide and high as the old source becomes the whole new picture;
                // for example, 200x100 grown to 400x300 gives 0,0,400,300.
                if (int64_t(selection.right) - selection.left == sw && int64_t(selection.bottom) - selection.top == sh) {
                    selection = {0, 0, int32_t(w), int32_t(h)};
                } else {
                    // Otherwise each edge is scaled and truncated: 50,20,150,80 on 200x100 grown
                    // to 400x200 gives 100,40,300,160.
                    const double fx = double(w) / double(sw), fy = double(h) / double(sh);
                    selection.left = int32_t(std::trunc(selection.left * fx));
                    selection.right = int32_t(std::trunc(selection.right * fx));
                    selection.top = int32_t(std::trunc(selection.top * fy));
                    selection.bottom = int32_t(std::trunc(selection.bottom * fy));
                }
            }
            // When the selection is wider than the picture or runs past its right edge, the whole
            // width is selected; the same rule follows for height. The 64-bit arithmetic keeps the
            // subtraction from overflowing.
            if (w < int64_t(selection.right) - selection.left || w < selection.right) {
                selection.left = 0;
                selection.right = int32_t(w);
            }
            if (h < int64_t(selection.bottom) - selection.top || h < selection.bottom) {
                selection.top = 0;
                selection.bottom = int32_t(h);
            }
            info.set_source_width(uint16_t(w));
            info.set_source_height(uint16_t(h));
            info.set_selection_left(selection.left);
            info.set_selection_top(selection.top);
            info.set_selection_right(selection.right);
            info.set_selection_bottom(selection.bottom);
            info.set_color_mode(modeUsed);
            info.set_dither(uint16_t(dither));
            info.set_dither_selectable(ditherAllowed ? 1 : 0);
            info.set_color_mode_selectable(1);
            info.set_converted_from_image(1);
            // Widening and fitting a large picture take a while: a picture
            // step, which the user may cancel (nothing changes then).
            struct TFitted {
                TSourcePicture target;
                TSelectionRect selection;
                bool scale = false;
            };
            auto fitted = std::make_shared<TFitted>();
            fitted->selection = selection;
            fitted->scale = scaleDown;
            auto work = std::make_shared<TPictureWork>();
            const bool done = RunPictureWork(QStringLiteral("Scaling picture"), work, [fitted, source, dw, dh]() mutable {
                // 8-bit sources are widened, keeping their transparent colour.
                if (source.image.format() == QImage::Format_Indexed8) {
                    QImage wide = source.image.convertToFormat(QImage::Format_RGB888);
                    // A failed conversion is treated as running out of memory, which the catch
                    // below turns into a message.
                    if (wide.isNull())
                        throw std::bad_alloc();
                    source.image = std::move(wide);
                }
                StretchToDisplay(source, &fitted->target, fitted->selection, fitted->scale, false, 0, 0, dw, dh);
            });
            // The local picture is released as soon as the step is over.
            source = TSourcePicture();
            // A cancelled or failed step returns with no message from here, and nothing in the
            // project has changed.
            if (!done) {
                if (mode == TMode::Add && count > 0)
                    Graphics.SelectGraphic(uint16_t(count - 1));
                return false;
            }
            TSourcePicture target = std::move(fitted->target);
            selection = fitted->selection;
            info.set_scale_down(fitted->scale ? 1 : 0);
            // Both the graphic entry and frame 0 take the size of the fitted picture, not of the
            // source.
            const int32_t W = target.image.width(), H = target.image.height();
            g.entry.set_width(uint16_t(W));
            g.entry.set_height(uint16_t(H));
            g.entry.set_colour_mode(modeUsed);
            g.frames.at(0).set_width(uint16_t(W));
            g.frames.at(0).set_height(uint16_t(H));
            g.frames.at(0).set_colour_mode(modeUsed);
            // The palettes are emptied so the conversion starts without any.
            g.palettes.clear();
            // The kind is read before ConvertFrame, and the transparent value it returns is set
            // only when the picture has transparency and the mode is not monochrome.
            const int kind = GetTransparencyKind(target);
            const uint16_t value = ConvertFrame(g, target, 0, dither);
            if (kind != 0 && modeUsed != 0) {
                g.entry.set_transparent(true);
                g.entry.set_transparent_color(value);
                g.frames[0].set_transparent(true);
                g.frames[0].set_transparent_color(value);
            }
            ok = true;
        }
    } catch (...) {
        // Every exception becomes a reason text; the given text is the fallback.
        error = importlimits::FailureReason(std::current_exception(), QStringLiteral("The file could not be read."));
    }
    if (!error.isEmpty())
        Message(QStringLiteral("Error in loading image file.\fFile '%1'\n%2")
                    .arg(fileName.toHtmlEscaped(), error.toHtmlEscaped()));
    // Any message about the failure has already been shown, by the catch, by a branch or by the
    // reader.
    if (!ok) {
        if (mode == TMode::Add && count > 0)
            Graphics.SelectGraphic(uint16_t(count - 1));
        return false;
    }

    // Commit.
    int32_t target = index;
    if (mode == TMode::Add) {
        // A blank last graphic with its file information, counted, which
        // the converted picture then fills.
        AddNewGraphic(Project, dw, dh);
        target = int32_t(Project.graphics.size()) - 1;
        Project.graphics[size_t(target)] = std::move(g);
        Project.graphic_file_infos[size_t(target)] = info;
    } else {
        // The file information for replace and refresh is written only at the end, after the pick
        // point has been merged in.
        Project.graphics[size_t(index)] = std::move(g);
    }
    Graphics.SelectGraphic(uint16_t(target));
    // Add names the graphic from the file, unless it came from a .vyi, which keeps the record's
    // own name. Replace keeps the old name, unless it was empty, then takes the file's name; a
    // .vyi replace keeps the old name even when empty.
    if (!isVyi && (mode == TMode::Add || (mode == TMode::Replace && previousName.isEmpty())))
        Graphics.SetCurrentGraphicName(NameFromFile(fileName));
    else if (mode == TMode::Replace)
        Graphics.SetCurrentGraphicName(previousName);
    // Refresh restores name, repetitions and the disabled state, then applies the stored pick
    // point again.
    if (mode == TMode::Refresh) {
        Graphics.SetCurrentGraphicName(previousName);
        Graphics.SetRepetitions(previousRepetitions);
        Graphics.SetGraphicDisabled(previousDisabled);
        // A negative coordinate means no pick point was stored.
        if (info.transparency_pick_x() >= 0 && info.transparency_pick_y() >= 0)
            SetTransparency(Project, target, 0, false, info.transparency_pick_x(), info.transparency_pick_y());
        if (allFramesMark)
            ReportLostMark(previousName, CarryAllFramesMark(Project, target, *allFramesMark));
    } else if (mode == TMode::Replace) {
        Graphics.SetGraphicDisabled(previousDisabled);
    }
    // SetTransparency may have stored the point again; keep the rest.
    const graphics_file_info_t &now = Project.graphic_file_infos[size_t(target)];
    info.set_transparency_pick_x(now.transparency_pick_x());
    info.set_transparency_pick_y(now.transparency_pick_y());
    if (mode == TMode::Add) {
        info.set_transparency_pick_x(-1);
        info.set_transparency_pick_y(-1);
    }
    // has_source_file follows whether the path fitted the record.
    info.set_has_source_file(pathFits ? 1 : 0);
    Project.graphic_file_infos[size_t(target)] = info;
    // The caller learns the mode actually used, for example 2 after asking for 5.
    colourMode = modeUsed;
    Project.SetModified(true);
    Graphics.UpdateProjectSize();
    return true;
}
