#pragma once
// The program's shared look, kept in one windowless holder: the UI font
// sizes and the sample looks that other widgets copy.
#include <QColor>
#include <QString>

class QMenu;

// The look of a sample item of the item lists.
struct TItemSampleLook {
    int Height = 54;
    int CaptionMargin = 56;
    int StatusLeftOffset = -25; // from the item's right edge
    int StatusTopOffset = 4;
    int ImageWidth = 48;
    int ImageHeight = 48;
    int DescriptionSize = 7;
    bool Enabled = true;
    QColor CaptionColor = QColor(0x00, 0x00, 0x00);
    QColor Background = QColor(0xFF, 0xFF, 0xFF);
    QColor Border = QColor(0xD5, 0xDF, 0xEC);
    // The thumbnail frame drawn behind an item's picture.
    QColor FrameFill = QColor(0xFF, 0xFF, 0xFF);
    QColor FrameBorder = QColor(0xB4, 0xC3, 0xD8);
};

// The look of the item lists (the sample poly list).
struct TPolyListLook {
    QColor Fill = QColor(0xFF, 0xFF, 0xFF);
    QColor Selection = QColor(0xFF, 0xD8, 0x8C);
    QColor SelectionBorder = QColor(0xC2, 0x9B, 0x3D);
    QColor Hot = QColor(0xFF, 0xF5, 0xCC);
    QColor Disabled = QColor(0xF0, 0xF0, 0xF0);
    int DisabledBorderWidth = 1;
    int HorizontalSpacing = 2;
    int VerticalSpacing = 2;
    int TopMargin = 2;
    int BottomMargin = 2;
    bool ShowFocus = true;
};

struct TGlowButtonLook {
    bool Transparent = true;
    bool Rounded = false;
    QString FontFace = QStringLiteral("Segoe UI");
    int FontSize = 8;
};

struct TTrackBarLook {
    QColor Thumb = QColor(0xDD, 0xE7, 0xF5);
    QColor ThumbBorder = QColor(0x7D, 0xA2, 0xCE);
};

struct TColorSelectorLook {
    QColor Border = QColor(0xA5, 0xBE, 0xDF);
    QColor Selection = QColor(0xFF, 0xD8, 0x8C);
    QColor SelectionBorder = QColor(0xC2, 0x9B, 0x3D);
};

class TStylesForm {
public:
    TStylesForm();
    ~TStylesForm();

    // The holder the program made at start, or null (the loader has none).
    static TStylesForm *Instance();

    int StyleFontSize = 8;      // the transparent sample button's font size
    int SmallStyleFontSize = 7; // the small sample label's font size
    QString FontFace = QStringLiteral("Tahoma");

    // Sample looks the widget kit copies.
    TPolyListLook PolySampleAPM;
    TItemSampleLook SampleWI;
    TItemSampleLook TaggedSampleWI = Tagged(TItemSampleLook());
    TItemSampleLook MacroWI = Macro(TItemSampleLook());
    TItemSampleLook TaggedMacroWI = Tagged(Macro(TItemSampleLook()));
    TItemSampleLook SampleITI = ImageText();
    QString EmptySampleCaption = QStringLiteral("No items to display");
    QColor EmptySampleCaptionColor = QColor(0x80, 0x80, 0x80);
    TGlowButtonLook TransparentAGB;
    TGlowButtonLook NonTransparentAGB = NonTransparent();
    TTrackBarLook SampleATB;
    TColorSelectorLook SampleAOCS;

    // How the tagged, numbered and image-text samples differ from the plain one.
    static TItemSampleLook Tagged(TItemSampleLook look)
    {
        look.Background = QColor(0xCE, 0xDB, 0xFD);
        look.Border = QColor(0x7D, 0xA2, 0xCE);
        return look;
    }
    static TItemSampleLook Macro(TItemSampleLook look)
    {
        look.CaptionMargin = 58;
        return look;
    }
    static TItemSampleLook ImageText()
    {
        TItemSampleLook look;
        look.Height = 42;
        look.ImageHeight = 36;
        return look;
    }
    static TGlowButtonLook NonTransparent()
    {
        TGlowButtonLook look;
        look.Transparent = false;
        return look;
    }
};

// 8 and 7 when no holder exists.
int GetStyleFontSize();
int GetSmallStyleFontSize();
