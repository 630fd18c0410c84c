/*
 * Gives a test its own fontconfig setup for as long as the object lives. The constructor remembers
 * the current FONTCONFIG_FILE value, writes the optional face and a fonts.conf into the folder,
 * points FONTCONFIG_FILE at that file and reloads. Restore puts the old value back and reloads;
 * the destructor calls it too, so a test may restore early without a second reload.
 */
#pragma once
// A fontconfig configuration of a test's own, until the scope ends: the
// fonts of one folder, DejaVu when asked for, and when asked for a bitmap
// face "VylaBits" (6 x 8 pixels, a blank and an 'A') written into the
// folder.
#include "platform/fonts/FontFace.h"

#include <QFile>
#include <QString>

namespace fonttest {

class TFontConfig {
public:
    explicit TFontConfig(const QString &dir, bool withDejaVu, bool withBitmapFace)
    {
        // Read before qputenv below overwrites it; qgetenv gives an empty array when the variable
        // is unset.
        previous_ = qgetenv("FONTCONFIG_FILE");
        if (withBitmapFace) {
            QFile bdf(dir + QStringLiteral("/vylabits.bdf"));
            if (bdf.open(QIODevice::WriteOnly))
                bdf.write("STARTFONT 2.1\nFONT -Vyla-VylaBits-Medium-R-Normal--8-80-75-75-C-60-ISO10646-1\n"
                          "SIZE 8 75 75\nFONTBOUNDINGBOX 6 8 0 -2\nSTARTPROPERTIES 6\nFAMILY_NAME \"VylaBits\"\n"
                          "PIXEL_SIZE 8\nFONT_ASCENT 6\nFONT_DESCENT 2\nCHARSET_REGISTRY \"ISO10646\"\n"
                          "CHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 2\n"
                          "STARTCHAR space\nENCODING 32\nSWIDTH 750 0\nDWIDTH 6 0\nBBX 1 1 0 0\nBITMAP\n00\nENDCHAR\n"
                          "STARTCHAR A\nENCODING 65\nSWIDTH 750 0\nDWIDTH 6 0\nBBX 5 6 0 0\nBITMAP\n20\n50\n88\nF8\n88\n88\n"
                          "ENDCHAR\nENDFONT\n");
        }
        // The conf lists the folder itself, then the DejaVu folder when asked for, and keeps
        // fontconfig's cache in a cache folder inside the folder.
        QFile conf(dir + QStringLiteral("/fonts.conf"));
        if (conf.open(QIODevice::WriteOnly))
            conf.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                                      "<dir>%1</dir>\n%2<cachedir>%1/cache</cachedir>\n</fontconfig>\n")
                           .arg(dir, withDejaVu ? QStringLiteral("<dir>/usr/share/fonts/truetype/dejavu</dir>\n")
                                                : QString())
                           .toUtf8());
        // Closed before the reload below so the whole file is on disk when fontconfig reads it.
        conf.close();
        qputenv("FONTCONFIG_FILE", (dir + QStringLiteral("/fonts.conf")).toLocal8Bit());
        ReloadFontConfiguration();
    }
    ~TFontConfig() { Restore(); }
    void Restore()
    {
        // Stops a second reload when Restore was already called and the destructor calls it again.
        if (restored_)
            return;
        restored_ = true;
        // An unset variable and one that was set to an empty value both end up unset here.
        if (previous_.isEmpty())
            qunsetenv("FONTCONFIG_FILE");
        else
            qputenv("FONTCONFIG_FILE", previous_);
        ReloadFontConfiguration();
    }

private:
    QByteArray previous_;
    bool restored_ = false;
};

} // namespace fonttest
