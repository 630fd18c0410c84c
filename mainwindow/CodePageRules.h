#pragma once
// The rules the program's three code-page selectors share (the macro and
// message selectors and the command editor's device selector): a change
// while the selectors are being set up does nothing, only pages above 0
// are passed on, the message selector's "Unicode" button stands for 65001
// and blocks the selector while down, entering a selector switches the
// main window's wheel re-routing off and leaving switches it on again, and
// each selector's recent choices are kept in "ComboBoxRecents". The
// selectors' owners bind them here.
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class TGlowButton;
class TOfficeSelector;

class TCodePageSelectorRules : public QObject {
public:
    enum TSelectorKind { csMacro = 0, csMessage = 1, csDevice = 2 };
    static constexpr int kUnicodePage = 65001;

    explicit TCodePageSelectorRules(QObject *parent = nullptr);
    ~TCodePageSelectorRules() override;

    // apply(page): the page of the selected item (macro, message) or of the
    // editor. The rules take the selector's OnSelect, OnEnter and OnExit.
    void AddSelector(TOfficeSelector *selector, int kind, std::function<void(int page)> apply);
    // The message selector's "Unicode" button (checkable); its clicks run
    // UnicodeButtonClick.
    void SetUnicodeButton(TGlowButton *button);

    bool IsUnicodeDown() const;

    // A selector's change (the rules' OnSelect).
    void SelectorChanged(TOfficeSelector *selector);
    // "Unicode" pressed down: 65001, and the selector shows the ANSI page;
    // released: the selector's page.
    void UnicodeButtonClick();
    // Entering and leaving a selector (mouse-wheel redirection off, then on).
    void SelectorEntered();
    void SelectorLeft();

    // The main window's show: every selector is filled with the machine's
    // single-byte pages, gets its recent choices back and selects the ANSI
    // page, all under the setting-up flag.
    void PrepareSelectors();
    // The main window's close: each selector stores its recent choices.
    void StoreRecents();

    // Shows the page in the selector of that kind without passing it on
    // (the owners, when their current item changes).
    void ShowPage(int kind, int page);

private:
    struct TEntry {
        QPointer<TOfficeSelector> selector;
        int kind = 0;
        std::function<void(int page)> apply;
    };
    TEntry *Find(TOfficeSelector *selector);
    TEntry *FindKind(int kind);

    std::vector<TEntry> selectors_;
    QPointer<TGlowButton> unicode_;
    bool settingUp_ = false;
};
