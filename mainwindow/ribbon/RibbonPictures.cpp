/*
 * Picks an icon name for each ribbon button and sets that icon. The lookup goes first by the
 * button's own object name, then by the object name of its action, so buttons of one action look
 * alike wherever they stand. Both tables are function-local statics, built on first use.
 * ApplyRibbonPictures walks a widget tree and hands each button to SetRibbonPicture, which leaves
 * a button that already shows a picture untouched.
 */
#include "mainwindow/ribbon/RibbonPictures.h"

#include "ui/icons/ButtonIcons.h"
#include "ui/kit/GlowButton.h"

#include <QAction>
#include <QHash>

namespace {

// Maps button object names to icon names. Several buttons share one icon name, such as add, open,
// save or move, so they look alike across pages. ReadProjectAGB is listed twice with the same
// value, read, so whichever row the hash keeps, the result is the same.
const QHash<QString, QString> &ButtonPictures()
{
    // Keys must match the buttons' object names exactly, because any other name falls through to
    // the action table or gets no picture.
    static const QHash<QString, QString> table{
        // quick-access toolbar
        {QStringLiteral("SaveProjectAGB"), QStringLiteral("save")},
        {QStringLiteral("SaveProjectAsAGB"), QStringLiteral("save_as")},
        {QStringLiteral("LoadProjectAGB"), QStringLiteral("open")},
        {QStringLiteral("ProgOptionsAGB"), QStringLiteral("options")},
        {QStringLiteral("WriteProjectAGB"), QStringLiteral("write")},
        {QStringLiteral("ReadProjectAGB"), QStringLiteral("read")},
        {QStringLiteral("VylaPropertiesAGB"), QStringLiteral("properties")},
        {QStringLiteral("VylaTestAGB"), QStringLiteral("test")},
        {QStringLiteral("RunSimulatorAGB"), QStringLiteral("simulator")},
        {QStringLiteral("OpenDocumentationAGB"), QStringLiteral("open")},
        // Graphics page
        {QStringLiteral("AddAGB"), QStringLiteral("add")},
        {QStringLiteral("RemoveAGB"), QStringLiteral("remove")},
        {QStringLiteral("SaveAsAGB"), QStringLiteral("save_as")},
        {QStringLiteral("ReloadAGB"), QStringLiteral("reload")},
        {QStringLiteral("UpdateAGB"), QStringLiteral("refresh")},
        {QStringLiteral("SelectGraphicsAGB"), QStringLiteral("select")},
        {QStringLiteral("MoveAGB"), QStringLiteral("move")},
        {QStringLiteral("DisableAGB"), QStringLiteral("disable")},
        {QStringLiteral("ColorAGB"), QStringLiteral("colors")},
        {QStringLiteral("DitherAGB"), QStringLiteral("dither")},
        {QStringLiteral("AnimateAGB"), QStringLiteral("animate")},
        {QStringLiteral("CenterAGB"), QStringLiteral("center")},
        {QStringLiteral("OutlineAGB"), QStringLiteral("outline")},
        {QStringLiteral("ProofAGB"), QStringLiteral("proof")},
        {QStringLiteral("StartupGraphicAGB"), QStringLiteral("startup")},
        // Fonts page
        {QStringLiteral("AddFontAGB"), QStringLiteral("add")},
        {QStringLiteral("RemoveFontAGB"), QStringLiteral("remove")},
        {QStringLiteral("MoveFontAGB"), QStringLiteral("move")},
        {QStringLiteral("SelectFontsAGB"), QStringLiteral("select")},
        {QStringLiteral("SaveFontAsAGB"), QStringLiteral("save_as")},
        {QStringLiteral("ReloadFontAGB"), QStringLiteral("reload")},
        {QStringLiteral("RefreshFontAGB"), QStringLiteral("refresh")},
        {QStringLiteral("FontHexNumberBaseAGB"), QStringLiteral("hex")},
        {QStringLiteral("FontFixedAGB"), QStringLiteral("fixed")},
        {QStringLiteral("FontSymbolAGB"), QStringLiteral("symbol")},
        {QStringLiteral("UnicodePropertiesAGB"), QStringLiteral("filter")},
        {QStringLiteral("FontStartupAGB"), QStringLiteral("startup")},
        {QStringLiteral("FontSystemAGB"), QStringLiteral("system_font")},
        // Macros and Messages pages
        {QStringLiteral("AddMacroAGB"), QStringLiteral("add")},
        {QStringLiteral("AddMessageAGB"), QStringLiteral("add")},
        {QStringLiteral("RemoveMacroAGB"), QStringLiteral("remove")},
        {QStringLiteral("RemoveMessageAGB"), QStringLiteral("remove")},
        {QStringLiteral("MoveMacroAGB"), QStringLiteral("move")},
        {QStringLiteral("MoveMessageAGB"), QStringLiteral("move")},
        {QStringLiteral("SelectMacrosAGB"), QStringLiteral("select")},
        {QStringLiteral("SelectMessagesAGB"), QStringLiteral("select")},
        {QStringLiteral("MessageUnicodeAGB"), QStringLiteral("unicode")},
        {QStringLiteral("StartupMacroAGB"), QStringLiteral("startup")},
        {QStringLiteral("MacroSaveAGB"), QStringLiteral("save")},
        {QStringLiteral("MessageSaveAGB"), QStringLiteral("save")},
        {QStringLiteral("MacroLoadAGB"), QStringLiteral("open")},
        {QStringLiteral("MessageLoadAGB"), QStringLiteral("open")},
        {QStringLiteral("MacroExportAGB"), QStringLiteral("export")},
        {QStringLiteral("MessageExportAGB"), QStringLiteral("export")},
        {QStringLiteral("MacroImportAGB"), QStringLiteral("import")},
        {QStringLiteral("MessageImportAGB"), QStringLiteral("import")},
        {QStringLiteral("CallMacroAGB"), QStringLiteral("call_macro")},
        {QStringLiteral("MacroOpenDocumentationAGB"), QStringLiteral("open")},
        // Device page
        {QStringLiteral("EnumDevicesAGB"), QStringLiteral("devices")},
        {QStringLiteral("SerialSettingsAGB"), QStringLiteral("options")},
        {QStringLiteral("ReadProjectAGB"), QStringLiteral("read")},
        {QStringLiteral("WriteProjectDeviceAGB"), QStringLiteral("write")},
        {QStringLiteral("SimulatorAGB"), QStringLiteral("simulator")},
        {QStringLiteral("SaveCmdAGB"), QStringLiteral("save")},
        {QStringLiteral("LoadCmdAGB"), QStringLiteral("open")},
        {QStringLiteral("CmdEditOptionsAGB"), QStringLiteral("mode")},
        // Java page
        {QStringLiteral("FindAGB"), QStringLiteral("find")},
        {QStringLiteral("FindNextAGB"), QStringLiteral("find_next")},
        {QStringLiteral("ReplaceAGB"), QStringLiteral("replace")},
        {QStringLiteral("CutAGB"), QStringLiteral("cut")},
        {QStringLiteral("CopyAGB"), QStringLiteral("copy")},
        {QStringLiteral("PasteAGB"), QStringLiteral("paste")},
        {QStringLiteral("UndoAGB"), QStringLiteral("undo")},
        {QStringLiteral("RedoAGB"), QStringLiteral("redo")},
        {QStringLiteral("IndentAGB"), QStringLiteral("indent")},
        {QStringLiteral("UnindentAGB"), QStringLiteral("unindent")},
        {QStringLiteral("CommentAGB"), QStringLiteral("comment")},
        {QStringLiteral("UncommentAGB"), QStringLiteral("uncomment")},
        {QStringLiteral("NewTabAGB"), QStringLiteral("add")},
        {QStringLiteral("JavaFileLoadAGB"), QStringLiteral("open")},
        {QStringLiteral("JavaFileSaveAGB"), QStringLiteral("save")},
        {QStringLiteral("DeployAGB"), QStringLiteral("write")},
        {QStringLiteral("CreateNewJavaProjectAGB"), QStringLiteral("add")},
        {QStringLiteral("RebootAGB"), QStringLiteral("refresh")},
        {QStringLiteral("BuildAGB"), QStringLiteral("build")},
        {QStringLiteral("StartAGB"), QStringLiteral("simulator")},
        {QStringLiteral("StepIntoAGB"), QStringLiteral("step_into")},
        {QStringLiteral("StepOutAGB"), QStringLiteral("step_out")},
        {QStringLiteral("StepOverAGB"), QStringLiteral("step_over")},
        {QStringLiteral("CloseProjectAGB"), QStringLiteral("stop")},
        {QStringLiteral("RunAGB"), QStringLiteral("run")},
        {QStringLiteral("AddWatchAGB"), QStringLiteral("watch")},
        {QStringLiteral("PauseProgramAGB"), QStringLiteral("pause")},
        {QStringLiteral("BreakpointsAGB"), QStringLiteral("breakpoint")},
        {QStringLiteral("MemoryStatusAGB"), QStringLiteral("memory")},
        // Settings page
        {QStringLiteral("CategoryCheckAGB"), QStringLiteral("select")},
        {QStringLiteral("CategoryDefaultAGB"), QStringLiteral("reload")},
        {QStringLiteral("AllDefaultAGB"), QStringLiteral("reload")},
        {QStringLiteral("SaveSettingsAGB"), QStringLiteral("save")},
        {QStringLiteral("LoadSettingsAGB"), QStringLiteral("open")},
    };
    // The static is built once and handed out by reference, so each lookup only searches the hash.
    return table;
}

// Buttons of the same action look alike wherever they stand.
const QHash<QString, QString> &ActionPictures()
{
    // Maps action object names to icon names, for buttons whose own name is missing from the first
    // table. The values match the button table's, so both routes give one action the same look.
    static const QHash<QString, QString> table{
        {QStringLiteral("SaveProjectA"), QStringLiteral("save")},
        {QStringLiteral("SaveProjectAsA"), QStringLiteral("save_as")},
        {QStringLiteral("LoadProjectA"), QStringLiteral("open")},
        {QStringLiteral("OpenProgOptionsA"), QStringLiteral("options")},
        {QStringLiteral("WriteProjectA"), QStringLiteral("write")},
        {QStringLiteral("WriteProjectQAMAction"), QStringLiteral("write")},
        {QStringLiteral("ReadProjectA"), QStringLiteral("read")},
        {QStringLiteral("Get_Vyla_InfoA"), QStringLiteral("properties")},
        {QStringLiteral("Test_Vyla_A"), QStringLiteral("test")},
        {QStringLiteral("RunSimulatorA"), QStringLiteral("simulator")},
        {QStringLiteral("EnumDevicesA"), QStringLiteral("devices")},
        {QStringLiteral("SendCommandA"), QStringLiteral("send")},
        {QStringLiteral("SendCommandMenuA"), QStringLiteral("send")},
        {QStringLiteral("SendSingleCmdMenuA"), QStringLiteral("send")},
    };
    // Like the button table, this is returned by reference and never rebuilt.
    return table;
}

} // namespace

// Resolves an icon name with the button table first. WriteProjectDeviceAGB gets write from its own
// row, whatever its action is. Only a button name that is not in that table falls through to the
// action. For example, an unlisted button whose action is SendCommandA gets send. The result is an
// empty string when neither table has a match.
QString RibbonPictureName(const QString &buttonName, const QString &actionName)
{
    // Each if-initialiser keeps its iterator local to its own test, so the two lookups cannot mix
    // iterators of the two tables.
    if (auto it = ButtonPictures().constFind(buttonName); it != ButtonPictures().constEnd())
        return *it;
    if (auto it = ActionPictures().constFind(actionName); it != ActionPictures().constEnd())
        return *it;
    // Callers take an empty result to mean there is no picture for this button.
    return QString();
}

// Gives the button an icon from the tables unless it already shows one. Returns true when the
// button has a picture afterwards, whether old or new, and false when it was null, had no table
// entry, or the icon did not load.
bool SetRibbonPicture(TGlowButton *button)
{
    // A null button gets nothing and reports that no picture was set.
    if (!button)
        return false;
    // Any picture already present is kept and counts as done: a bitmap, an icon, or an image index
    // of 0 or more. A page's own picture therefore survives, and a second call changes nothing.
    if (!button->Picture().isNull() || !button->Icon().isNull() || button->ImageIndex() >= 0)
        return true;
    // A button without an action is looked up by its own name only.
    const QString name =
        RibbonPictureName(button->objectName(), button->Action() ? button->Action()->objectName() : QString());
    // With no table entry, the button is left as it is.
    if (name.isEmpty())
        return false;
    // The icon is fetched by the name from the tables.
    const QIcon icon = VylaIcon(name);
    // If the name yields no icon, nothing is set, so the button stays without a picture rather
    // than showing an empty icon.
    if (icon.isNull())
        return false;
    // Only the icon is set; the button's existing picture and image index were both empty, as the
    // check above ensured.
    button->SetIcon(icon);
    return true;
}

// Sets table pictures on every button under root, recursively.
void ApplyRibbonPictures(QWidget *root)
{
    // A null root does nothing.
    if (!root)
        return;
    // The return values are dropped: a button that gets no picture is simply left without one.
    // findChildren recurses through the whole subtree but does not include root itself.
    for (TGlowButton *button : root->findChildren<TGlowButton *>())
        SetRibbonPicture(button);
}
