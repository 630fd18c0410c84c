#pragma once
// The one drop-down of preview sizes that the graphic preview and the font
// preview share: fourteen fixed sizes in a landscape and a portrait column,
// "Landscape <-> Portrait", a custom size with its value fields. It keeps
// the shared size (section "Preview", "PreviewWidth"/"PreviewHeight") and
// the custom size ("CustomPreviewWidth"/"CustomPreviewHeight").
#include <QWidget>

#include <vector>

class QGridLayout;
class QSpinBox;
class QToolButton;
class TFormPopup;
class TPreviewFrame;

class TSizeMenuF final : public QWidget {
    Q_OBJECT
public:
    explicit TSizeMenuF(QWidget *parent = nullptr);
    ~TSizeMenuF() override;

    // The program's instance (the last one made, null once it is gone).
    static TSizeMenuF *Instance();

    void SetSize(int w, int h);
    void SetMinimumSize(int w, int h);
    void ValidateValues();
    void ReleaseCustomButton();
    void UpdateLayout();
    void SetCustomSize(int w, int h);

    int current_width = 0;
    int current_height = 0;
    int custom_width = 0;
    int custom_height = 0;
    TPreviewFrame *target_frame = nullptr;
    // The pop-up that shows the menu (closed by CloseMenu).
    TFormPopup *popup = nullptr;

    // ---- what the entries do (also for tests)
    void ClickSize(int w, int h);
    void Swap();
    void ClickCustom();
    void SetCustomButtonDown(bool down);
    void ConfirmValues();
    void CloseMenu();

    // The checked entry's size code (0 for none) and the custom caption.
    int CheckedCode() const;
    QString CustomCaption() const;
    bool ValuesShown() const;
    QToolButton *Entry(int w, int h) const;

    // Test window: the tests look inside through these; the program does not call them.
    QSpinBox *WidthField() const { return widthASE_; }
    QSpinBox *HeightField() const { return heightASE_; }
    QToolButton *CustomEntry() const { return customRI_; }
    // Types values into the fields and leaves them (rounding).
    void EnterValues(int w, int h);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void CheckEntries(int code);
    void ValueExit(QSpinBox *field);

    std::vector<QToolButton *> entries_;
    QToolButton *swapITI_ = nullptr;
    QToolButton *customRI_ = nullptr;
    QToolButton *customITBI_ = nullptr;
    QWidget *valuesPanel_ = nullptr;
    QSpinBox *widthASE_ = nullptr;
    QSpinBox *heightASE_ = nullptr;
    QToolButton *valueOkAGB_ = nullptr;
    bool updating_ = false;
};
