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
