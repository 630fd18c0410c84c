#pragma once
// The font page's two preview frames for the benchmarks: character editing
// and font preview over a size menu of their own, with their settings in a
// temporary folder. Declare it before the window that holds the frames: the
// frames let go of the size menu when they are freed.
#include "graphics/preview/PreviewFrame.h"
#include "graphics/preview/SizeMenu.h"

#include <QTemporaryDir>

namespace vyla_bench {

class TFontFrames {
public:
    TFontFrames() { qputenv("XDG_CONFIG_HOME", settings_.path().toLocal8Bit()); }

    void Make(QWidget *parent)
    {
        edit = new TPreviewFrame(parent);
        edit->SetMode(2);
        preview = new TPreviewFrame(parent);
        preview->SetMode(1);
        preview->SetSizeMenu(&menu_);
    }
    // After the controller is made: settings, first render, the page size.
    void Load(int width, int height)
    {
        preview->LoadSettings();
        edit->LoadSettings();
        preview->SetPreviewSize(width, height);
    }

    TPreviewFrame *edit = nullptr;
    TPreviewFrame *preview = nullptr;

private:
    QTemporaryDir settings_;
    TSizeMenuF menu_;
};

} // namespace vyla_bench
