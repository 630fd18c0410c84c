#pragma once
// TCmdHints: the "Control Sequences" panel of the command editors. It fills
// the panel's item list with the escapes of the command notation; a click on
// a row puts its template at the caret of the command editor of the page
// shown now. The device-commands and macro pages each remember whether the
// user wants the panel ("ProgramOptions", "CmdHintWindow_<page>").
#include "foundation/Color.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class QDockWidget;
class TCommonAdvPolyMenu;
class TEditFrame;
class TPolyItem;
class TPopup;

// One row of the panel.
struct TCmdHintRow {
    const char *picture;
    const char *caption;
    const char *line1;
    const char *line2;
    const char *insert; // the template; empty for the colour row
    int kind;           // 0 insert the template, 1 pick a colour
};

class TCmdHints : public QObject {
public:
    static constexpr int RowCount = 18;

    // The panel and its list belong to the main window; this object only
    // drives them.
    TCmdHints(QDockWidget *panel, TCommonAdvPolyMenu *list);
    ~TCmdHints() override;

    // Hint pages: 0 no command editor page, 1 macros, 2 device commands.
    // Pages outside 0 to 2 are ignored everywhere.
    // The page's toolbar: the re-open note points at it, and a ribbon group's
    // option button runs OptionClick.
    void SetToolBar(int page, QWidget *toolbar);
    void SetEditFrame(int page, TEditFrame *frame);
    void SetPageVisible(int page, bool visible);
    void ShowForPage(int page);
    int CurrentPage() const { return currentPage_; }
    // The toolbar's option button: the panel on or off for the page.
    void OptionClick();
    // Row index (0 based) clicked.
    void ItemClick(int row);
    // The user closed the panel with its own close button.
    void PanelHidden();
    // The list goes before this object: no click reaches it afterwards.
    void DetachList();

    // Set by the main window while it switches pages: the panel it hides
    // then is no choice of the user's.
    bool PageChanging = false;
    // The colour picker (the program's by default): true and the colour
    // when the user chose one.
    std::function<bool(TColor &color)> PickColor;
    QDockWidget *Panel() const { return panel_; }
    TCommonAdvPolyMenu *List() const { return list_; }

    // Test window: the tests look inside through these; the program does not call them.
    bool IsPageVisible(int page) const;
    // The balloon of the re-open note (the program's own, or one of this
    // object's when the program has none).
    TPopup *ReOpenNote() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void HidePanel();
    void StorePage(int page) const;

    QPointer<QDockWidget> panel_;
    TCommonAdvPolyMenu *list_ = nullptr;
    std::array<QPointer<TEditFrame>, 3> frames_;
    std::array<QPointer<QWidget>, 3> toolbars_;
    std::array<bool, 3> visible_{};
    int currentPage_ = 0;
    bool hiding_ = false;
    std::unique_ptr<TPopup> ownNote_;
};
