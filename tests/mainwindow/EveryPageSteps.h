#pragma once
// Every page and dialog step the program registers before it makes its
// window, for tests that walk the whole window as a user meets it.
#include "mainwindow/MainFilePage.h"
#include "mainwindow/commands_page/CommandEditorSteps.h"
#include "mainwindow/dialogs/DialogSteps.h"
#include "mainwindow/fonts_page/FontPageActions.h"
#include "mainwindow/graphics_page/GraphicsPage.h"
#include "mainwindow/items_page/MsgPageActions.h"
#include "mainwindow/java_page/JavaPageSteps.h"
#include "mainwindow/settings_page/SettingsPageSteps.h"

namespace vylatest {

inline void RegisterEveryPageSteps()
{
    RegisterProgramDialogSteps();
    RegisterFilePageSteps();
    RegisterCommandEditorSteps();
    RegisterGraphicsPageSteps();
    RegisterFontPageSteps();
    RegisterMsgPageSteps();
    RegisterJavaPageSteps();
    RegisterSettingsPageSteps();
}

} // namespace vylatest
