// The font page controller: the history of character edits, one undo stack
// for the font shown, with Ctrl+Z and Ctrl+Y on the character editor and
// its Undo and Redo buttons.
#include "fonts/font_page/FontItems.h"

#include "graphics/preview/PreviewFrame.h"
#include "project/EEProm.h"

#include <QAction>
#include <QToolBar>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>

namespace {

// Stroke commands share this id, so QUndoStack calls mergeWith on two of them pushed in a row.
// Commands without a stroke return -1 and are never merged.
constexpr int StrokeCommandId = 0x43484152; // merges the edits of one mouse stroke
// With 100 commands on the stack, QUndoStack deletes the oldest command on each new push.
constexpr int UndoLimit = 100;

// Binary search, so `chars` must be sorted by ascending code. Example with codes {32, 65, 66}:
// code 65 gives index 1, while code 64 lands on 65, does not match and gives nullptr. The pointer
// goes into the vector and is only valid until the vector reallocates.
unichar_data_t *FindChar(std::vector<unichar_data_t> &chars, uint16_t code)
{
    const auto it = std::lower_bound(chars.begin(), chars.end(), code,
                                     [](const unichar_data_t &c, uint16_t value) { return c.code < value; });
    return it != chars.end() && it->code == code ? &*it : nullptr;
}

// Reuses the writable search. The returned pointer is const, so nothing is written through the
// cast.
const unichar_data_t *FindChar(const std::vector<unichar_data_t> &chars, uint16_t code)
{
    return FindChar(const_cast<std::vector<unichar_data_t> &>(chars), code);
}

// One undo step: the before and after states of the changed characters, as parallel vectors paired
// by index. ApplyCharEdit puts one or the other back into the font. When that fails, the command
// marks itself obsolete and QUndoStack deletes it.
class TCharEditCommand final : public QUndoCommand {
public:
    TCharEditCommand(TFontItems &items, TFontItems::TCharEdit edit, const QString &text)
        : QUndoCommand(text), items_(items), edit_(std::move(edit))
    {
    }

    // The edit is in the font already when the command is pushed.
    void redo() override
    {
        // QUndoStack::push calls redo() at once. That first call only sets pushed_, because
        // RecordCharEdit has already made the change. Later redos write `after` back.
        if (pushed_ && !items_.ApplyCharEdit(edit_, true))
            setObsolete(true);
        pushed_ = true;
    }
    void undo() override
    {
        if (!items_.ApplyCharEdit(edit_, false))
            setObsolete(true);
    }
    int id() const override { return edit_.stroke >= 0 ? StrokeCommandId : -1; }
    bool mergeWith(const QUndoCommand *other) override
    {
        // The static_cast holds only while no other command type returns StrokeCommandId, since Qt
        // calls mergeWith only for equal ids.
        const auto *next = static_cast<const TCharEditCommand *>(other);
        // A new stroke number or another font starts a separate command.
        if (next->edit_.stroke != edit_.stroke || next->edit_.font != edit_.font)
            return false;
        // The stroke's first state of a character stays; its last wins.
        for (size_t i = 0; i < next->edit_.after.size(); ++i) {
            // For a character already in this edit, its `after` is replaced and its `before` stays
            // the stroke's first state. Example: A0→A1 merged with A1→A2 gives A0→A2. New
            // characters append a before/after pair.
            const unichar_data_t &after = next->edit_.after[i];
            const auto same = [&after](const unichar_data_t &c) { return c.code == after.code; };
            const auto known = std::find_if(edit_.after.begin(), edit_.after.end(), same);
            if (known != edit_.after.end()) {
                *known = after;
            } else {
                edit_.before.push_back(next->edit_.before[i]);
                edit_.after.push_back(after);
            }
        }
        return true;
    }

private:
    // A reference, not ownership: the stack holding this command is owned by the same TFontItems.
    TFontItems &items_;
    TFontItems::TCharEdit edit_;
    // Tells the push-time redo apart from a real redo.
    bool pushed_ = false;
};

} // namespace

// Builds the stack and the two actions, and routes their state into the tooltips. The shortcuts
// act only inside the character editor frame.
void TFontItems::WireUndo()
{
    undo_stack = std::make_unique<QUndoStack>();
    undo_stack->setUndoLimit(UndoLimit);
    // Without an edit frame, the actions are children of the stack and are deleted with it.
    QObject *owner = edit_frame ? static_cast<QObject *>(edit_frame.data()) : undo_stack.get();
    undo_action = new QAction(QStringLiteral("Undo"), owner);
    undo_action->setObjectName(QStringLiteral("UndoCharA"));
    undo_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redo_action = new QAction(QStringLiteral("Redo"), owner);
    redo_action->setObjectName(QStringLiteral("RedoCharA"));
    redo_action->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    QUndoStack *stack = undo_stack.get();
    // Nothing is undone while the page is busy with the font.
    QObject::connect(undo_action, &QAction::triggered, stack, [this, stack] {
        // The canUndo check keeps a key press on an empty stack from doing anything.
        if (!busy && stack->canUndo())
            stack->undo();
    });
    QObject::connect(redo_action, &QAction::triggered, stack, [this, stack] {
        if (!busy && stack->canRedo())
            stack->redo();
    });
    // The tips name the step and the key.
    const auto follow = [](QAction *action, const QString &verb, const QString &key, bool can, const QString &step) {
        action->setEnabled(can);
        action->setToolTip(step.isEmpty() ? QStringLiteral("%1 (%2)").arg(verb, key)
                                          : QStringLiteral("%1 %2 (%3)").arg(verb, step, key));
    };
    const auto update = [stack, follow, undo = undo_action, redo = redo_action] {
        follow(undo, QStringLiteral("Undo"), QStringLiteral("Ctrl+Z"), stack->canUndo(), stack->undoText());
        follow(redo, QStringLiteral("Redo"), QStringLiteral("Ctrl+Y"), stack->canRedo(), stack->redoText());
    };
    // With undo_action as context, the connection ends when that action is destroyed.
    QObject::connect(stack, &QUndoStack::indexChanged, undo_action, update);
    QObject::connect(stack, &QUndoStack::cleanChanged, undo_action, update);
    // Sets the enabled state and tooltips before the first change to the stack.
    update();
    // A click on the character takes the focus into the editor, where the
    // keys act.
    if (edit_frame && edit_frame->PaintBox() && edit_frame->PaintBox()->focusPolicy() == Qt::NoFocus)
        edit_frame->PaintBox()->setFocusPolicy(Qt::ClickFocus);
    for (QAction *action : {undo_action, redo_action}) {
        // Only while the character editor has the focus: the command
        // editors keep their own Ctrl+Z.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Without a frame, no widget holds the actions, so their shortcuts never fire.
        if (!edit_frame)
            continue;
        edit_frame->addAction(action);
        if (QToolBar *bar = edit_frame->FontCharEditATB()) {
            bar->addAction(action);
            if (QWidget *button = bar->widgetForAction(action))
                button->setObjectName(action == undo_action ? QStringLiteral("UndoCurrCharAGB")
                                                            : QStringLiteral("RedoCurrCharAGB"));
        }
    }
}

// Ignored while ApplyCharEdit runs, so a clear reached from its refresh calls cannot empty the
// stack during its own undo or redo.
void TFontItems::ClearUndo()
{
    if (undo_stack && !applying_undo)
        undo_stack->clear();
}

// Returns copies. The result is empty for a font index out of range or a missing character, and
// holds every character when allChars is set.
std::vector<unichar_data_t> TFontItems::CharSnapshot(int font, uint16_t code, bool allChars) const
{
    if (font < 0 || size_t(font) >= fonts->size())
        return {};
    const std::vector<unichar_data_t> &chars = (*fonts)[size_t(font)].chars;
    if (allChars)
        return chars;
    if (const unichar_data_t *c = FindChar(chars, code))
        return {*c};
    return {};
}

// Captures the font and current character before `edit` runs, then compares snapshots. Nothing is
// pushed when there is no stack, no such character, or no change. With allChars, the characters
// are compared by position.
void TFontItems::RecordCharEdit(const QString &text, bool allChars, int stroke, const std::function<void()> &edit)
{
    const int font = SelectedIndex();
    const uint16_t code = curr_char;
    std::vector<unichar_data_t> before = CharSnapshot(font, code, allChars);
    edit();
    std::vector<unichar_data_t> after = CharSnapshot(font, code, allChars);
    if (!undo_stack || before.empty() || before == after)
        return;
    TCharEdit step;
    step.font = font;
    step.code = code;
    step.stroke = stroke;
    // Example: three characters with only index 1 changed give a step holding one pair.
    if (before.size() == after.size()) {
        // Only the characters that changed are kept.
        for (size_t i = 0; i < before.size(); ++i)
            if (!(before[i] == after[i])) {
                step.before.push_back(std::move(before[i]));
                step.after.push_back(std::move(after[i]));
            }
    } else {
        return; // characters came or went: not an edit of characters
    }
    // Qt may merge this command into the previous one when both belong to the same stroke.
    undo_stack->push(new TCharEditCommand(*this, std::move(step), text));
}

bool TFontItems::ApplyCharEdit(const TCharEdit &edit, bool forward)
{
    // A step recorded for another font than the one shown fails here, and the command becomes
    // obsolete.
    if (edit.font != SelectedIndex() || edit.font < 0 || size_t(edit.font) >= fonts->size())
        return false;
    std::vector<unichar_data_t> &chars = (*fonts)[size_t(edit.font)].chars;
    const std::vector<unichar_data_t> &expected = forward ? edit.before : edit.after;
    const std::vector<unichar_data_t> &wanted = forward ? edit.after : edit.before;
    // The font must hold what the step left, character for character.
    for (const unichar_data_t &c : expected) {
        const unichar_data_t *now = FindChar(chars, c.code);
        if (!now || !(*now == c))
            return false;
    }
    // Only a width change needs the pages and the list item refreshed.
    bool widthChanged = false;
    for (const unichar_data_t &c : wanted) {
        unichar_data_t *now = FindChar(chars, c.code);
        widthChanged = widthChanged || now->width != c.width;
        *now = c;
    }
    // Set only around the refresh calls that follow; ClearUndo tests it.
    applying_undo = true;
    ResetDrawState();
    // Shows the character the step belongs to, if another one is selected.
    if (curr_char != edit.code) {
        SetCurrChar(edit.code);
        SelectChar(curr_char);
    }
    if (widthChanged) {
        UpdatePages(true);
        RefreshItem(SelectedIndex());
    }
    CharEdited(true);
    applying_undo = false;
    return true;
}
