/*
 * Links code-page selectors to apply callbacks. Each entry pairs a selector, a kind and an apply
 * function, and callbacks installed on the selector route user choices to it. The Unicode button
 * overrides the message entry. The settingUp_ flag, set through TSettingUp scopes, mutes the
 * reactions to selections the code makes itself, such as while filling lists or showing a page.
 */
#include "mainwindow/CodePageRules.h"

#include "foundation/Characters.h"
#include "foundation/GuiThread.h"
#include "ui/kit/CodePageSelectors.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/OfficeSelector.h"

namespace {

// Sets the flag for the scope, restoring what it was (scopes may nest).
class TSettingUp {
public:
    // Saves the old flag value and raises the flag until the scope ends.
    explicit TSettingUp(bool &flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~TSettingUp() { flag_ = old_; }
    TSettingUp(const TSettingUp &) = delete;
    TSettingUp &operator=(const TSettingUp &) = delete;

private:
    bool &flag_;
    bool old_;
};

} // namespace

TCodePageSelectorRules::TCodePageSelectorRules(QObject *parent) : QObject(parent) {}

TCodePageSelectorRules::~TCodePageSelectorRules() = default;

// Returns the first match, skipping entries whose selector is null.
TCodePageSelectorRules::TEntry *TCodePageSelectorRules::Find(TOfficeSelector *selector)
{
    for (TEntry &e : selectors_) {
        if (e.selector && e.selector == selector)
            return &e;
    }
    return nullptr;
}

// The first entry of that kind wins if several share it.
TCodePageSelectorRules::TEntry *TCodePageSelectorRules::FindKind(int kind)
{
    for (TEntry &e : selectors_) {
        if (e.selector && e.kind == kind)
            return &e;
    }
    return nullptr;
}

void TCodePageSelectorRules::AddSelector(TOfficeSelector *selector, int kind, std::function<void(int page)> apply)
{
    if (!selector)
        return;
    // Entries are never removed, and adding a selector twice keeps both entries.
    selectors_.push_back({selector, kind, std::move(apply)});
    selector->ShowRecent = true;
    // The guarded pointer makes the callbacks do nothing once the rules object is gone.
    QPointer<TCodePageSelectorRules> self(this);
    selector->OnSelect = [self](QObject *sender, int) {
        if (self)
            self->SelectorChanged(qobject_cast<TOfficeSelector *>(sender));
    };
    selector->OnEnter = [self](QObject *) {
        if (self)
            self->SelectorEntered();
    };
    selector->OnExit = [self](QObject *) {
        if (self)
            self->SelectorLeft();
    };
}

void TCodePageSelectorRules::SetUnicodeButton(TGlowButton *button)
{
    unicode_ = button;
    if (!button)
        return;
    button->SetCheckStyle(true);
    connect(button, &QAbstractButton::clicked, this, [this] { UnicodeButtonClick(); });
}

bool TCodePageSelectorRules::IsUnicodeDown() const { return unicode_ && unicode_->Down(); }

void TCodePageSelectorRules::SelectorChanged(TOfficeSelector *selector)
{
    // A selection made by the code itself must not call apply.
    if (settingUp_)
        return;
    TEntry *entry = Find(selector);
    if (!entry || !entry->apply)
        return;
    // While "Unicode" is down the message's page is 65001, whatever the
    // selector shows.
    if (entry->kind == csMessage && IsUnicodeDown())
        return;
    const int page = GetSelectedCodePage(selector);
    // Only a positive page is applied.
    if (page > 0)
        entry->apply(page);
}

void TCodePageSelectorRules::UnicodeButtonClick()
{
    TEntry *entry = FindKind(csMessage);
    if (!entry || !entry->apply)
        return;
    if (IsUnicodeDown()) {
        entry->apply(kUnicodePage);
        // The scope stops the selector's own change from reaching apply.
        TSettingUp scope(settingUp_);
        SelectSystemCodePage(entry->selector);
    } else {
        // Releasing the button restores the page the selector shows.
        const int page = GetSelectedCodePage(entry->selector);
        if (page > 0)
            entry->apply(page);
    }
}

// The mouse wheel goes to the selector while the pointer is over it.
void TCodePageSelectorRules::SelectorEntered() { SetMouseWheelRedirect(false); }

void TCodePageSelectorRules::SelectorLeft() { SetMouseWheelRedirect(true); }

void TCodePageSelectorRules::PrepareSelectors()
{
    // Filling and preselecting run under the flag, so no apply call follows.
    TSettingUp scope(settingUp_);
    for (TEntry &e : selectors_) {
        if (!e.selector)
            continue;
        FillCodePageList(e.selector);
        LoadRecentCodePages(e.selector);
        SelectSystemCodePage(e.selector);
    }
}

void TCodePageSelectorRules::StoreRecents()
{
    // Writes each selector's recent pages back.
    for (TEntry &e : selectors_) {
        if (e.selector)
            SaveRecentCodePages(e.selector);
    }
}

void TCodePageSelectorRules::ShowPage(int kind, int page)
{
    TEntry *entry = FindKind(kind);
    if (!entry)
        return;
    // Shows the page in the selector without calling apply.
    TSettingUp scope(settingUp_);
    SelectCodePage(entry->selector, page);
}
