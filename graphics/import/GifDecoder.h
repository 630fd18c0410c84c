#pragma once
// A streaming GIF reader over giflib: frames are decoded one at a time as
// the file is read, with their image descriptor, colour table, graphic
// control values and the application extensions that precede them. Every
// size from the file is checked before it is used.
#include <QList>
#include <QString>
#include <QtGui/qrgb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct TGifFrame {
    int index = 0;
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> indices;  // width x height, rows top to bottom
    QList<QRgb> colours;           // the local or the global table, 256 entries (missing ones black)
    bool hasControl = false;       // a graphic control extension came with it
    bool transparent = false;
    int transparentIndex = -1;
    int delay = 0;                 // 1/100 s
    int disposal = 0;
    bool hasLoopCount = false;     // its first application extension was NETSCAPE's
    int loopCount = 0;
};

class TGifDecoder {
public:
    TGifDecoder();
    ~TGifDecoder();
    TGifDecoder(const TGifDecoder &) = delete;
    TGifDecoder &operator=(const TGifDecoder &) = delete;

    // Opens the file and reads the screen descriptor. Raises EVylaError
    // with a text for the user (not giflib's) on failure.
    void Open(const QString &fileName);
    int ScreenWidth() const { return Width; }
    int ScreenHeight() const { return Height; }

    // Reads the next frame; false at the end of the file. With `decode`
    // false the pixels are skipped (frame.indices stays empty).
    bool Next(TGifFrame &frame, bool decode = true);

private:
    struct TState;
    std::unique_ptr<TState> State;
    int Width = 0;
    int Height = 0;
    int Count = 0;
};
