#pragma once
// Reading one picture file of any kind (BMP, PNG, JPEG, GIF, .vyi) into the
// source picture of the import, with the selection state of the image
// dialog that owns the reader. Headless: the dialog forwards to it.
#include "graphics/convert/SourcePicture.h"

#include <QString>

class TEEProm;

class TGraphicFileReader {
public:
    explicit TGraphicFileReader(TEEProm &project);

    // Reads `path`. quiet: no hourglass and none of this reader's messages
    // (the GIF and .vyi readers report their own failures). forDisplay:
    // pictures with alpha are flattened on white, indexed PNGs get white
    // as their transparent colour. True when PreviewImage, ImageWidth,
    // ImageHeight and ImageFileName describe the new picture.
    bool LoadImageFile(const QString &path, bool quiet, bool forDisplay);
    void ResetSelection();

    // The picture as a screen shows it: flattened on white (pictures with
    // alpha, and the transparent colour of a palette picture) and, when
    // larger, scaled down to fit `side` x `side`.
    static QImage MakeDisplayImage(const TSourcePicture &picture, int side);

    // When above 0, each read also makes DisplayImage at this size, in the
    // same step as the decoding; 0: DisplayImage stays empty.
    int DisplaySide = 0;
    QImage DisplayImage;
    // Whether PreviewImage was read for display (flattened) or as the
    // import converts it.
    bool ReadForDisplay = false;

    TSourcePicture PreviewImage;
    int32_t ImageWidth = 0;
    int32_t ImageHeight = 0;
    QString ImageFileName;
    bool CropAllowed = true;
    int32_t SelectionX = 0;
    int32_t SelectionY = 0;
    int32_t SelectionWidth = -1;
    int32_t SelectionHeight = -1;
    double PreviewScale = 1.0;

private:
    TEEProm &Project;
};
