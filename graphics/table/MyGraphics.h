#pragma once
// The graphic table: the one object through which the program shows and
// handles the project's graphics. It draws any frame into its 32-bit
// preview image through the drawing surface, plays animations, names and
// describes graphics, answers and removes frame transparency and keeps the
// start-up picture with its graphic when graphics are reordered.
#include "graphics/table/AnimationTimer.h"

#include "foundation/Color.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TDraw;
class TEEProm;
struct graphic_qkt52xx_t;

// The start-up picture settings as one value; index -1: none.
struct startup_picture_t {
    int32_t index = -1;
    uint16_t x = 0;
    uint16_t y = 0;
    uint8_t animated = 0;
    uint16_t repetitions = 0;
    bool operator==(const startup_picture_t &) const = default;
};

// FrameRect in the form the program keeps it: left, top, right, bottom.
struct TFrameRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const TFrameRect &) const = default;
};

class TMyGraphics {
public:
    // The surface's target becomes Image for the object's life.
    TMyGraphics(TEEProm &project, TDraw &draw, std::unique_ptr<TAnimationTimer> timer);
    ~TMyGraphics();
    TMyGraphics(const TMyGraphics &) = delete;
    TMyGraphics &operator=(const TMyGraphics &) = delete;

    // The largest graphic the preview shows: 64 Mi pixels (256 MiB at 32
    // bits), which every colour graphic that fits the largest flash meets.
    static constexpr int64_t MaxPreviewPixels = int64_t(64) * 1024 * 1024;

    // ---- the object
    void SetImageSize(int32_t width, int32_t height, bool clear);
    // Ignores a width or height outside 1..65535.
    void SetDisplaySize(int32_t width, int32_t height);
    void SetColors(TColor background, TColor foreground, TColor frame);
    void SetProof(bool on);
    int32_t GetGraphicCount() const;
    void SelectGraphic(uint16_t index);
    QString GetGraphicName(int32_t index) const;

    // Test window: the tests look inside through these; the program does not call them.
    QString GetCurrentGraphicName() const { return GetGraphicName(CurrentGraphic); }

    // The project's memory usage recomputed; fires the project's OnChange.
    void UpdateProjectSize();

    // ---- animation
    bool IsAnimated();
    uint16_t GetLastFrameIndex();
    void StartAnimation();
    void StopAnimation();
    void SetAnimate(bool on);
    void RestartAnimation();
    void AnimationTick();

    // ---- rendering
    void DrawGraphic(int32_t graphic, int32_t frame, bool clear);
    void Redraw(bool clear) { DrawGraphic(CurrentGraphic, CurrentFrame, clear); }
    void DrawGraphicPlain(uint16_t graphic, uint16_t frame, bool restore);

    // ---- frame transparency (the current graphic)
    bool FrameHasTransparency(uint32_t frame);
    bool CurrentFrameHasTransparency() { return FrameHasTransparency(CurrentFrame); }
    bool AnyFrameHasTransparency();
    bool AllFramesHaveTransparency();
    void RemoveFrameTransparency(uint32_t frame);
    void RemoveAllTransparency();

    // ---- graphic-table operations
    void SetGraphicName(int32_t index, const QString &name);
    void SetCurrentGraphicName(const QString &name) { SetGraphicName(CurrentGraphic, name); }
    QString GetGraphicSizeText(int32_t index) const;
    QString GetGraphicInfoText();
    void SelectFrame(uint16_t frame);
    uint16_t GetRepetitions();
    void SetRepetitions(uint16_t count);
    bool IsGraphicDisabled() const;
    void SetGraphicDisabled(bool disabled);

    // ---- start-up picture and order
    startup_picture_t GetStartupPicture() const;
    void SetStartupPictureIndex(int32_t index);
    void SetStartupPicture(const startup_picture_t &value);
    void MoveGraphic(int32_t target);

    TEEProm &Project() const { return project_; }
    TDraw &Draw() const { return draw_; }

    QImage Image; // the preview, Format_RGB32; its address never changes
    TColor BackgroundColor = 0xFFFFFF;
    TColor ForegroundColor = 0x000000;
    TColor FrameColor = 0x0000FF;
    uint16_t CurrentGraphic = 0;
    uint16_t CurrentFrame = 0;
    bool Proof = false;
    bool Animate = false;
    TFrameRect FrameRect;
    // Fired by each animation tick to show CurrentFrame; the animation runs
    // only while it is set.
    std::function<void(TMyGraphics &)> OnFrameChange;
    int32_t DisplayWidth = 640;
    int32_t DisplayHeight = 480;

private:
    const graphic_qkt52xx_t &CurrentRecord() const;
    graphic_qkt52xx_t &CurrentRecord();

    TEEProm &project_;
    TDraw &draw_;
    std::unique_ptr<TAnimationTimer> timer_;
};
