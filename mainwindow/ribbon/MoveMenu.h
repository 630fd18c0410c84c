#pragma once
// The Move drop-down of the item pages: the user types the new index of the
// current item. Items are addressed on the controller by index, so a move
// renumbers the items behind it; the choice is checked against the list's
// range before anything moves.
#include "ui/kit/PolyList.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class TFormPopup;
class TKitSpinEdit;

enum TMoveKind { mkGraphic = 0, mkMacro = 1, mkMessage = 2, mkFont = 3 };

QString MoveKindWord(int kind);
QString MoveCaption(int kind, int current, int maximum);
// A click takes the field's value: -1 when it is empty or outside 0...maximum.
int MoveChoiceFromClick(const QString &text, int maximum);
// Enter chooses only a value in 0...maximum; nullopt keeps the form open.
std::optional<int> MoveChoiceFromEnter(const QString &text, int maximum);
// Whether a Move button can act: more than one item, fonts also a project.
bool MoveEnabled(int kind, int count, bool projectOpen);

// Any list a Move drop-down drives.
class TItemMoveTarget {
public:
    virtual ~TItemMoveTarget() = default;
    virtual int MoveKind() const = 0;
    virtual int Count() const = 0;
    virtual int CurrentIndex() const = 0;
    virtual void Move(int from, int to) = 0;
};

class TMoveForm : public TPolyList {
public:
    explicit TMoveForm(QWidget *parent = nullptr);

    // Algorithm 1: empty field, range and caption for the item to move.
    void Prepare(int kind, int current, int maximum);
    int Result() const { return result_; }
    int Kind() const { return kind_; }
    int Maximum() const { return maximum_; }
    TKitSpinEdit *SpinEdit() const { return spin_; }
    // A click on the item.
    void ClickItem();

    // Asked to close the pop-up that hosts the form.
    std::function<void()> OnCloseRequest;

    // Test window: the tests look inside through these; the program does not call them.
    QString Caption() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Finish(int result);

    TControlItem *item_ = nullptr;
    QWidget *host_ = nullptr;
    class QLabel *label_ = nullptr;
    TKitSpinEdit *spin_ = nullptr;
    int maximum_ = 1;
    int current_ = 0;
    int kind_ = mkGraphic;
    int result_ = -1;
};

// The drop-down that hosts the one move form and drives a target with it.
class TMoveMenu {
public:
    TMoveMenu();
    ~TMoveMenu();
    TMoveForm *Form() const { return form_; }
    TFormPopup *Popup() const { return popup_.get(); }
    // Opens under the anchor for the target; nothing when it cannot move.
    bool Open(QWidget *anchor, TItemMoveTarget *target, bool projectOpen = true);
    // Told the result after the move (or -1).
    std::function<void(int result)> OnClosed;

private:
    std::unique_ptr<TFormPopup> popup_;
    TMoveForm *form_ = nullptr;
    TItemMoveTarget *target_ = nullptr;
};
