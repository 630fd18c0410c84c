/*
 * Creates the three editor frames hidden, each named by its kind, and calls Setup on them only
 * after all three exist, in kind order. Active turns the ribbon page id into a frame, and Shutdown
 * reaches every frame still alive.
 */
#include "command_editor/frame/CommandEditors.h"

TCommandEditors::TCommandEditors(QWidget *parent)
{
    for (int kind = em_commands; kind <= em_messages; ++kind) {
        auto *frame = new TEditFrame(parent);
        frame->setObjectName(kind == em_commands ? QStringLiteral("CommandFrame")
                             : kind == em_macros ? QStringLiteral("MacroFrame")
                                                 : QStringLiteral("MessageFrame"));
        frame->hide();
        frames_[size_t(kind)] = frame;
    }
    for (int kind = em_commands; kind <= em_messages; ++kind)
        frames_[size_t(kind)]->Setup(kind);
}

TCommandEditors::~TCommandEditors() = default;

TEditFrame *TCommandEditors::Frame(int pageKind) const
{
    return pageKind >= 0 && pageKind < 3 ? frames_[size_t(pageKind)].data() : nullptr;
}

TEditFrame *TCommandEditors::Active() const
{
    // With no callback set, page id 6 is used, which falls to the default case and picks the
    // device-commands frame.
    const int page = ActiveRibbonPage ? ActiveRibbonPage() : 6;
    switch (page) {
    case 2: return Frame(em_macros);
    case 3: return Frame(em_messages);
    default: return Frame(em_commands);
    }
}

void TCommandEditors::Shutdown()
{
    for (int kind = em_commands; kind <= em_messages; ++kind) {
        if (TEditFrame *f = Frame(kind))
            f->Shutdown();
    }
}
