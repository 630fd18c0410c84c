#pragma once
// The drop-down of the Startup button: three radio items (static, animated
// with a repetition count, none) and the repetition field inside the
// animated item. The page applies the choice when the pop-up closes.
#include "ui/kit/PolyList.h"

#include <functional>

class TCheckItem;
class TKitSpinEdit;

class TStartupPictureForm : public TPolyList {
public:
    enum TChoice { scStatic = 0, scAnimated = 1, scNone = 2 };

    explicit TStartupPictureForm(QWidget *parent = nullptr);

    TChoice Choice() const;
    void SetChoice(TChoice choice);
    // Enables the animated item and the repetition field (the graphic is
    // animated) and colours their texts.
    void SetAnimatedEnabled(bool on);
    int Repetitions() const;
    void SetRepetitions(int value);

    // The form is shown: focus the field, remember its value, clear the mark.
    void Opened();
    // A click on one of the radio items (0...2).
    void ClickItem(int index);
    bool Chosen() const { return chosen_; }

    TCheckItem *StaticItem = nullptr, *AnimatedItem = nullptr, *NoneItem = nullptr;
    TKitSpinEdit *RepetitionsEdit = nullptr;

    // Asked to close the pop-up that hosts the form.
    std::function<void()> OnCloseRequest;

    // Test window: the tests look inside through these; the program does not call them.
    bool AnimatedEnabled() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int FieldWidth() const;
    // The repetition field inside the animated item.
    void PlaceField();

    bool chosen_ = false;
    int openingValue_ = 0;
};
