#include "mainwindow/commands_page/CommandEditorSteps.h"

#include "command_editor/frame/CommandEditors.h"
#include "command_editor/hints/CmdHints.h"
#include "command_reference/popup/HTMLPopup.h"
#include "mainwindow/device_page/DevicePage.h"
#include "mainwindow/fonts_page/FontPageActions.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/ribbon/RibbonPageTable.h"
#include "ui/kit/ItemListMenu.h"
#include "ui/kit/Ribbon.h"

#include <QDockWidget>
#include <QVBoxLayout>

namespace {

// Keeps the panel's list and the hints object with the form.
class TCmdHintHolder : public QObject {
public:
    explicit TCmdHintHolder(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("CmdHintHolder")); }
    std::unique_ptr<TCommonAdvPolyMenu> menu;
    std::unique_ptr<TCmdHints> hints;
};

TCmdHintHolder *HolderOf(TMForm &form)
{
    return form.findChild<TCmdHintHolder *>(QStringLiteral("CmdHintHolder"), Qt::FindDirectChildrenOnly);
}

// The hint page of a ribbon page: 2 device commands, 1 macros, else 0.
int HintPageOf(int ribbonPage)
{
    return ribbonPage == RibbonPage::Device ? 2 : ribbonPage == RibbonPage::Macros ? 1 : 0;
}

} // namespace

TCmdHints *CmdHintsOf(TMForm &form)
{
    TCmdHintHolder *holder = HolderOf(form);
    return holder ? holder->hints.get() : nullptr;
}

void RegisterCommandEditorSteps()
{
    TMForm::RegisterStep(QStringLiteral("FormShow"), QStringLiteral("control-sequence menu"), [](TMForm &form) {
        if (!form.IsFirstShow() || HolderOf(form))
            return true;
        auto *holder = new TCmdHintHolder(&form);
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        holder->menu = std::make_unique<TCommonAdvPolyMenu>(content, nullptr, 4);
        QDockWidget *dock = form.AddDockPanel(QStringLiteral("CmdHintLDP"), content);
        holder->hints = std::make_unique<TCmdHints>(dock, holder->menu.get());
        TCmdHints *hints = holder->hints.get();
        // The editor pages' "Documentation" groups carry the panel's option
        // button, and the re-open note points at them.
        if (TDevicePage *device = form.DevicePageObject())
            hints->SetToolBar(2, device->DocumentationATB);
        if (TRibbonPage *macros = form.RibbonPage(RibbonPage::Macros))
            hints->SetToolBar(1, macros->findChild<TRibbonToolBar *>(QStringLiteral("MacroDocumentationATB")));
        if (TCommandEditors *editors = form.CommandEditors()) {
            hints->SetEditFrame(2, editors->Frame(em_commands));
            hints->SetEditFrame(1, editors->Frame(em_macros));
        }
        // The panel follows the page shown; the change's own hiding of
        // panels is no choice of the user's.
        TMForm *owner = &form;
        auto previous = form.Pager()->OnPageChanged;
        form.Pager()->OnPageChanged = [previous, owner](QObject *sender, int index) {
            previous(sender, index);
            if (TCmdHints *h = CmdHintsOf(*owner)) {
                h->PageChanging = true;
                h->ShowForPage(HintPageOf(owner->GetRibbonPageIndex()));
                h->PageChanging = false;
            }
        };
        // Resetting the window layout brings the panel back on both pages.
        form.AddResetLayoutHook([owner] {
            if (TCmdHints *h = CmdHintsOf(*owner)) {
                h->SetPageVisible(1, true);
                h->SetPageVisible(2, true);
                h->ShowForPage(HintPageOf(owner->GetRibbonPageIndex()));
            }
        });
        hints->ShowForPage(HintPageOf(form.GetRibbonPageIndex()));
        return true;
    });
    // The font page's list goes to the parameter editor's item field once
    // the page has made it (this step runs after the page's own).
    TMForm::RegisterStep(QStringLiteral("FormShow"), QStringLiteral("font list menu"), [](TMForm &form) {
        THTMLPopup *popup = GetHTMLPopup();
        TFontPageActions *fonts = FontPageActionsOf(form);
        if (popup && fonts && fonts->List())
            popup->SetItemMenu(THTMLPopup::ik_Fonts, fonts->List());
        return true;
    });
    // The font list goes at shut-down (this runs after the page's own
    // step, before anything could open the pop-up again).
    TMForm::RegisterStep(QStringLiteral("FormDestroy"), QStringLiteral("font list menu"), [](TMForm &) {
        if (THTMLPopup *popup = GetHTMLPopup())
            popup->SetItemMenu(THTMLPopup::ik_Fonts, nullptr);
        return true;
    });
    TMForm::RegisterStep(QStringLiteral("FormDestroy"), QStringLiteral("control-sequence menu"), [](TMForm &form) {
        if (TCmdHintHolder *holder = HolderOf(form)) {
            if (holder->hints)
                holder->hints->DetachList();
            holder->menu.reset();
        }
        return true;
    });
    TMForm::RegisterStep(QStringLiteral("FormDestroy"), QStringLiteral("TCmdHints"), [](TMForm &form) {
        delete HolderOf(form);
        return true;
    });
}
