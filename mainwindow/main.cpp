// VylaStudio: the main program.
#include "foundation/CommandLine.h"
#include "mainwindow/MainApplication.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/StepList.h"
#include "ui/MsgBox.h"
#include "ui/Popup.h"
#include "ui/ShowWait.h"
#include "ui/Styles.h"
#include "ui/ThreadSave.h"
#include "ui/kit/Actions.h"
#include "ui/kit/OfficeHint.h"

#include <memory>

namespace {

// The forms of the program in their order of creation; each part of the
// program that brings a form binds it here.
const QStringList kForms{
    "TMForm", "TStylesForm", "TStartupPictureForm", "TSizeMenuF", "TQAT_MenuForm", "TMoveForm", "TGraphicFileForm",
    "TFileIO", "TSerialSettingsForm", "TDeviceMenuForm", "TPopup", "TDevicePropertiesForm", "TShowWait",
    "TCmdModeForm", "TColorPickerForm", "TUpdateForm", "TDirectoryDialog", "TScreenForm", "TFontForm",
    "TFontRefreshForm", "TSimForm", "TSimInputForm", "TSimKeyboardForm", "TFileSelectListForm", "TBreakPropForm",
    "TBreaksForm", "TDiffTimeForm", "TInfoForm"};

} // namespace

int main(int argc, char **argv)
{
    TMainApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VylaStudio"));
    QApplication::setOrganizationName(QStringLiteral("Talvener"));
    InitDebugAreas(QApplication::arguments());
    InitUserInterface();
    try {
        // The application's hint window and action updates exist before any form.
        TOfficeHint::Install();
        TActionUpdater actionUpdater;
        std::unique_ptr<TMForm> mainForm;
        std::unique_ptr<TStylesForm> styles;
        std::unique_ptr<TPopup> popup;
        std::unique_ptr<TShowWait> showWait;
        TStepList forms(QStringLiteral("Forms"), kForms);
        forms.BindAction("TMForm", [&] { mainForm = std::make_unique<TMForm>(QApplication::arguments().mid(1)); });
        forms.BindAction("TStylesForm", [&] { styles = std::make_unique<TStylesForm>(); });
        forms.BindAction("TPopup", [&] { popup = std::make_unique<TPopup>(mainForm.get()); });
        forms.BindAction("TShowWait", [&] { showWait = std::make_unique<TShowWait>(mainForm.get()); });
        forms.Run();
        mainForm->show();
        const int rc = app.exec();
        (void)rc;
        showWait.reset();
        popup.reset();
        styles.reset();
        mainForm.reset();
    } catch (...) {
        TMainApplication::ShowException(std::current_exception());
    }
    return 0;
}
