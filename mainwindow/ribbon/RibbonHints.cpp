/*
 * Maps ribbon button object names to two notes: what the button does, and what it waits for while
 * greyed. It fills in whichever of the two a button does not have yet. The table is a
 * function-local static, built the first time Table() is called. Lookups go by
 * QObject::objectName, so a button whose name is not in the table is left as it is.
 * ApplyRibbonHints walks a widget tree and hands each button to ApplyRibbonHint, so it only
 * reaches buttons that exist at the moment of the call.
 */
#include "mainwindow/ribbon/RibbonHints.h"

#include "ui/kit/GlowButton.h"
#include "ui/kit/HintNotes.h"

#include <QHash>
#include <QWidget>

namespace {

// These greyed notes are shared by many rows, so rewording one of them changes every row that
// names that constant. A row that needs other wording spells out its own string instead, as
// UpdateAGB and MoveAGB do.
const QString kNeedsGraphic = QStringLiteral("Waits for a graphic in the project.");
const QString kNeedsFont = QStringLiteral("Waits for a font in the project.");
const QString kNeedsMacro = QStringLiteral("Waits for a macro in the project.");
const QString kNeedsMessage = QStringLiteral("Waits for a message in the project.");
// kNeedsProject serves buttons that need an open project but no item in it: the macro and message
// load and import buttons, and the AllDefault, SaveSettings and LoadSettings buttons.
const QString kNeedsProject = QStringLiteral("Waits for an open project.");

// Returns the one shared table by reference. The static inside is built on the first call only, so
// later calls cost a single lookup and never rebuild the strings.
const QHash<QString, TRibbonHintText> &Table()
{
    // Keys are button object names and values are {note, greyed}. An empty QString in either field
    // means the table offers nothing for that field, so the button keeps whatever it has. For
    // example, CenterAGB gets only a note and FontFixedAGB only a greyed note. If a key were
    // listed twice, only one of its rows would take effect, so each button name stands once.
    static const QHash<QString, TRibbonHintText> table{
        // Graphics page
        {QStringLiteral("AddAGB"),
         {QStringLiteral("Add graphics to the project: from picture files, from the clipboard or read back from the "
                         "Vyla panel's screen (Ctrl+A)."),
          QStringLiteral("Waits for the Graphics page.")}},
        {QStringLiteral("RemoveAGB"), {QStringLiteral("Remove the selected graphics from the project."), kNeedsGraphic}},
        {QStringLiteral("SaveAsAGB"), {QStringLiteral("Save the current graphic to a picture file."), kNeedsGraphic}},
        {QStringLiteral("ReloadAGB"),
         {QStringLiteral("Replace the current graphic by a picture file of your choice, keeping its place and name."),
          kNeedsGraphic}},
        {QStringLiteral("UpdateAGB"),
         {QStringLiteral("Load the selected graphics again from their picture files, after the files changed."),
          QStringLiteral("Waits for a graphic loaded from a picture file.")}},
        {QStringLiteral("SelectGraphicsAGB"),
         {QStringLiteral("Tag several graphics in the list to remove, refresh or move them together."), kNeedsGraphic}},
        {QStringLiteral("MoveAGB"),
         {QStringLiteral("Move the current graphic to another place in the list."),
          QStringLiteral("Waits for two or more graphics in the project.")}},
        {QStringLiteral("DisableAGB"),
         {QStringLiteral("Leave the graphic out of the Vyla panel's flash without removing it from the project."),
          kNeedsGraphic}},
        {QStringLiteral("ColorAGB"),
         {QStringLiteral("Choose the colours the graphic is converted to: monochrome, 8 bit with palette or 16 bit."),
          QStringLiteral("Waits for a graphic from a picture file whose colours can be chosen.")}},
        {QStringLiteral("DitherAGB"),
         {QStringLiteral("Choose how the picture's colours are matched to the chosen colours: the nearest colour or "
                         "one of four dithering methods."),
          QStringLiteral("Waits for a graphic converted to monochrome or 8 bit colour from a picture file.")}},
        {QStringLiteral("TransparencyAGB"),
         {QStringLiteral("Pick the transparent colour of the graphic or a frame, make it transparent, or remove its "
                         "transparency."),
          QStringLiteral("Waits for a graphic; an animation that plays must be stopped first.")}},
        {QStringLiteral("AnimateAGB"),
         {QStringLiteral("Play the frames of an animated graphic in the preview (Ctrl+I)."),
          QStringLiteral("Waits for an animated graphic.")}},
        {QStringLiteral("CenterAGB"), {QStringLiteral("Show the graphic in the middle of the preview."), QString()}},
        {QStringLiteral("OutlineAGB"), {QStringLiteral("Draw a frame around the graphic in the preview."), QString()}},
        {QStringLiteral("ProofAGB"),
         {QStringLiteral("Show the graphic's transparent areas in the preview as the Vyla panel draws them."),
          QStringLiteral("Waits for a graphic with transparent areas; an animation that plays must be stopped "
                         "first.")}},
        {QStringLiteral("StartupGraphicAGB"),
         {QStringLiteral("Show the current graphic when the Vyla panel starts; the drop-down sets how long and how "
                         "often."),
          QStringLiteral("Waits for a graphic that is not disabled.")}},
        // Fonts page
        {QStringLiteral("AddFontAGB"),
         {QStringLiteral("Add a font to the project: convert an installed font or open a font file (Ctrl+A)."),
          QStringLiteral("Waits for the end of the font job that runs.")}},
        {QStringLiteral("SaveFontAsAGB"),
         {QStringLiteral("Save the current font to a font file."),
          QStringLiteral("Waits for a font in the project and the end of the font job that runs.")}},
        {QStringLiteral("ReloadFontAGB"),
         {QStringLiteral("Replace the current font by converting an installed font again or by opening a font file."),
          QStringLiteral("Waits for the end of the font job that runs.")}},
        {QStringLiteral("RefreshFontAGB"),
         {QStringLiteral("Convert or load the fonts again from their sources, after the sources changed."),
          QStringLiteral("Waits for a font converted from an installed font or loaded from a font file.")}},
        {QStringLiteral("RemoveFontAGB"), {QStringLiteral("Remove the selected fonts from the project."), kNeedsFont}},
        {QStringLiteral("MoveFontAGB"),
         {QStringLiteral("Move the current font to another place in the list."),
          QStringLiteral("Waits for two or more fonts in the project.")}},
        {QStringLiteral("SelectFontsAGB"),
         {QStringLiteral("Tag several fonts in the list to remove, refresh or move them together."), kNeedsFont}},
        {QStringLiteral("FontHexNumberBaseAGB"),
         {QStringLiteral("Show the character codes of the first and last character in hexadecimal."), QString()}},
        {QStringLiteral("FontFixedAGB"), {QString(), kNeedsFont}},
        {QStringLiteral("FontSymbolAGB"), {QString(), kNeedsFont}},
        {QStringLiteral("UnicodePropertiesAGB"),
         {QStringLiteral("Show the character filters the Unicode font was converted with."),
          QStringLiteral("Waits for a Unicode font converted with character filters.")}},
        // The greyed notes of Startup and System follow the current font
        // (TFontPageActions::UpdateFontFields); these hold until it runs.
        {QStringLiteral("FontStartupAGB"), {QString(), kNeedsFont}},
        {QStringLiteral("FontSystemAGB"), {QString(), kNeedsFont}},
        // Macros and Messages pages
        {QStringLiteral("AddMacroAGB"), {QStringLiteral("Add a new macro to the project (Ctrl+A)."), QString()}},
        {QStringLiteral("AddMessageAGB"), {QStringLiteral("Add a new message to the project (Ctrl+A)."), QString()}},
        {QStringLiteral("RemoveMacroAGB"), {QStringLiteral("Remove the selected macros from the project."), kNeedsMacro}},
        {QStringLiteral("RemoveMessageAGB"),
         {QStringLiteral("Remove the selected messages from the project."), kNeedsMessage}},
        {QStringLiteral("MoveMacroAGB"),
         {QStringLiteral("Move the current macro to another place in the list."),
          QStringLiteral("Waits for two or more macros in the project.")}},
        {QStringLiteral("MoveMessageAGB"),
         {QStringLiteral("Move the current message to another place in the list."),
          QStringLiteral("Waits for two or more messages in the project.")}},
        {QStringLiteral("SelectMacrosAGB"),
         {QStringLiteral("Tag several macros in the list to remove or move them together."), kNeedsMacro}},
        {QStringLiteral("SelectMessagesAGB"),
         {QStringLiteral("Tag several messages in the list to remove or move them together."), kNeedsMessage}},
        {QStringLiteral("MessageUnicodeAGB"),
         {QStringLiteral("Keep the message's text in Unicode instead of a code page."), kNeedsMessage}},
        {QStringLiteral("StartupMacroAGB"),
         {QStringLiteral("Run the current macro when the Vyla panel starts."), kNeedsMacro}},
        {QStringLiteral("MacroSaveAGB"), {QStringLiteral("Save all macros to a text file."), kNeedsMacro}},
        {QStringLiteral("MessageSaveAGB"), {QStringLiteral("Save all messages to a text file."), kNeedsMessage}},
        {QStringLiteral("MacroLoadAGB"),
         {QStringLiteral("Load the macros of a text file in place of the project's."), kNeedsProject}},
        {QStringLiteral("MessageLoadAGB"),
         {QStringLiteral("Load the messages of a text file in place of the project's."), kNeedsProject}},
        {QStringLiteral("MacroExportAGB"),
         {QStringLiteral("Save the selected macros to a text file each."), kNeedsMacro}},
        {QStringLiteral("MessageExportAGB"),
         {QStringLiteral("Save the selected messages to a text file each."), kNeedsMessage}},
        {QStringLiteral("MacroImportAGB"),
         {QStringLiteral("Add the macro of a text file to the project."), kNeedsProject}},
        {QStringLiteral("MessageImportAGB"),
         {QStringLiteral("Add the message of a text file to the project."), kNeedsProject}},
        {QStringLiteral("CallMacroAGB"),
         {QStringLiteral("Run the current macro on the Vyla panel (Shift+Enter)."), QStringLiteral("Waits for a macro in the project and a free link to the Vyla panel (no transfer "
                                    "and no debug session running).")}},
        // Device page
        {QStringLiteral("DeviceFDDI"),
         {QStringLiteral("Choose the Vyla panel to talk to among those found on USB or Ethernet."),
          QStringLiteral("Waits for a free link to the Vyla panel (no transfer and no debug session running).")}},
        {QStringLiteral("EnumDevicesAGB"),
         {QStringLiteral("Search USB or Ethernet for Vyla panels; the drop-down lists what was found."), QString()}},
        {QStringLiteral("SerialSettingsAGB"),
         {QStringLiteral("Settings of the serial port: closing it when idle, block size, speed limit and the CTS "
                         "line."),
          QString()}},
        {QStringLiteral("SendCommandAGB"),
         {QString(), QStringLiteral("Waits for the command editor and the end of what it sends now.")}},
        {QStringLiteral("Test_VYLA_AGB"), {QStringLiteral("Test the link to the Vyla panel."), QString()}},
        {QStringLiteral("ReadProjectAGB"),
         {QStringLiteral("Read the project stored on the Vyla panel back into the program."), QString()}},
        {QStringLiteral("WriteProjectDeviceAGB"),
         {QStringLiteral("Compile the project and write it into the Vyla panel's flash (Ctrl+W)."), QString()}},
        {QStringLiteral("SimulatorAGB"),
         {QStringLiteral("Start or stop the simulated Vyla panel: the panel last chosen in the simulator window, "
                         "whichever controller the project is made for. While it runs, the program talks to it, and "
                         "a project written to it takes its controller."),
          QString()}},
        {QStringLiteral("SaveCmdAGB"),
         {QStringLiteral("Save the commands of the editor to a file."),
          QStringLiteral("Waits for commands in the editor.")}},
        {QStringLiteral("LoadCmdAGB"), {QStringLiteral("Load commands from a file into the editor."), QString()}},
        {QStringLiteral("CmdEditOptionsAGB"),
         {QStringLiteral("Choose which spaces and line ends of the commands are sent to the Vyla panel."), QString()}},
        // Java page: the Edit group (its own hints say what the buttons do)
        {QStringLiteral("FindAGB"), {QString(), QStringLiteral("Waits for an open Java source tab.")}},
        {QStringLiteral("ReplaceAGB"), {QString(), QStringLiteral("Waits for an open Java source tab.")}},
        {QStringLiteral("FindNextAGB"),
         {QString(), QStringLiteral("Waits for an open Java source tab and a text searched before.")}},
        {QStringLiteral("CutAGB"), {QString(), QStringLiteral("Waits for selected text in a Java source tab.")}},
        {QStringLiteral("CopyAGB"), {QString(), QStringLiteral("Waits for selected text in a Java source tab.")}},
        {QStringLiteral("PasteAGB"),
         {QString(), QStringLiteral("Waits for an open Java source tab and text in the clipboard.")}},
        {QStringLiteral("UndoAGB"), {QString(), QStringLiteral("Waits for a change to undo in a Java source tab.")}},
        {QStringLiteral("RedoAGB"), {QString(), QStringLiteral("Waits for an undone change in a Java source tab.")}},
        {QStringLiteral("IndentAGB"), {QString(), QStringLiteral("Waits for an open Java source tab.")}},
        {QStringLiteral("UnindentAGB"), {QString(), QStringLiteral("Waits for an open Java source tab.")}},
        {QStringLiteral("CommentAGB"), {QString(), QStringLiteral("Waits for an open Java source tab.")}},
        {QStringLiteral("UncommentAGB"), {QString(), QStringLiteral("Waits for an open Java source tab.")}},
        {QStringLiteral("JavaFileSaveAGB"),
         {QString(), QStringLiteral("Waits for a change in the active Java source tab.")}},
        // Settings page
        {QStringLiteral("CategoryCheckAGB"), {QString(), QStringLiteral("Waits for an open project and a category.")}},
        {QStringLiteral("CategoryDefaultAGB"), {QString(), QStringLiteral("Waits for an open project and a category.")}},
        {QStringLiteral("AllDefaultAGB"), {QString(), kNeedsProject}},
        {QStringLiteral("SaveSettingsAGB"), {QString(), kNeedsProject}},
        {QStringLiteral("LoadSettingsAGB"), {QString(), kNeedsProject}},
    };
    // Callers get the static table itself and copy only the row they look up.
    return table;
}

} // namespace

// Merges the table's row for this button into the notes it already has. The button's object name
// selects the row, and each of the two notes is filled independently.
void ApplyRibbonHint(TGlowButton *button)
{
    // A null button is ignored, so callers may pass the result of a failed lookup or cast without
    // checking it.
    if (!button)
        return;
    // For a name not in the table, value() returns a default-built TRibbonHintText with both notes
    // empty. The two tests below then change nothing, so unknown buttons need no special case. The
    // row is copied, and no reference into the hash is kept.
    const TRibbonHintText text = Table().value(button->objectName());
    // A note the button already carries is never replaced, and an empty table note never clears
    // one. A page that wrote its own hint before this call keeps it, and calling twice changes
    // nothing. For example, AddAGB with no note gets the table's sentence about adding graphics;
    // if it has its own note, it keeps that.
    if (HintNote(button).isEmpty() && !text.note.isEmpty())
        SetHintNote(button, text.note);
    // The greyed note is tested on its own. A button may therefore keep its own note yet take the
    // table's greyed text, or take the table's note while keeping its own greyed text.
    if (GreyedNote(button).isEmpty() && !text.greyed.isEmpty())
        SetGreyedNote(button, text.greyed);
}

// Applies the table to every button under root, recursively, through ApplyRibbonHint.
void ApplyRibbonHints(QWidget *root)
{
    // A null root does nothing.
    if (!root)
        return;
    // findChildren searches the whole subtree by default, so buttons nested in groups and panels
    // are reached. root itself is not part of the result, even when it is a TGlowButton. Buttons
    // created after this call get no table notes unless ApplyRibbonHint is called for them.
    for (TGlowButton *button : root->findChildren<TGlowButton *>())
        ApplyRibbonHint(button);
}
