#pragma once
// The font page's two preview frames for the benchmarks: character editing
// and font preview over a size menu of their own, with their settings in a
// temporary folder. Declare it before the window that holds the frames: the
// frames let go of the size menu when they are freed.
#include "fonts/font_page/FontItems.h"
#include "graphics/draw/Draw.h"
#include "graphics/preview/PreviewFrame.h"
#include "graphics/preview/SizeMenu.h"
#include "project/Device.h"
#include "project/EEProm.h"
#include "ui/kit/ItemListMenu.h"

#include <QDockWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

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

// The font page's controller over the two frames and a font list of its own,
// in one shown window, for a family-3 project (model 39). Members go in the
// reverse order of their making.
class TFontPageRig {
public:
    TFontPageRig(int width, int height)
    {
        auto *listDock = new QDockWidget(&window_);
        auto *listContent = new QWidget(listDock);
        new QVBoxLayout(listContent);
        listDock->setWidget(listContent);
        list_ = std::make_unique<TCommonAdvPolyMenu>(listContent, nullptr, 3);
        frames_.Make(&window_);
        device_.target_family = 3;
        device_.project_model = 39;
        eeprom_ = std::make_unique<TEEProm>(device_);
        items_ = std::make_unique<TFontItems>(new QDockWidget(&window_), new QDockWidget(&window_), listDock,
                                              frames_.edit, frames_.preview, list_.get(), nullptr, *eeprom_, draw_);
        frames_.Load(width, height);
        window_.show();
    }

    TFontItems &Items() { return *items_; }
    TEEProm &EEProm() { return *eeprom_; }

private:
    TFontFrames frames_;
    QWidget window_;
    std::unique_ptr<TCommonAdvPolyMenu> list_;
    TDevice device_;
    std::unique_ptr<TEEProm> eeprom_;
    TDraw draw_;
    std::unique_ptr<TFontItems> items_;
};

} // namespace vyla_bench
