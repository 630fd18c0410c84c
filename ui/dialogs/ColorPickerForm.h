#pragma once
// The program's colour dialog: a hexagon of standard colours, a
// hue-saturation field with a luminance bar, RGB and HSL fields, a screen
// pick, eight custom colours kept between runs, and the controller's two
// colour literals ("\#RRGGBB" and the 16-bit "\XLLHH").
#include "foundation/Color.h"

#include <QDialog>

#include <array>
#include <functional>

class QLineEdit;
class QPushButton;
class QTabWidget;
class TColorSwatch;
class TDialogResizer;
class THexaColorPicker;
class THslColorPicker;
class TKitSpinEdit;
class TMyDeskPickerButton;
class TOfficeColorSelector;

class TColorPickerForm : public QDialog {
    Q_OBJECT
public:
    explicit TColorPickerForm(QWidget *owner = nullptr);
    ~TColorPickerForm() override;

    // The instance the program made (the first one alive), or null.
    static TColorPickerForm *Instance();

    // Prepares the dialog with the colour (clNone: the colour it showed when
    // it last closed) and shows it modally; 1 (the colour becomes the chosen
    // one) or 2 (the colour is left alone).
    int PickColor(TColor &color, bool customPage);
    // Gives the selector's tools "Custom Color 0" ... "Custom Color 7" the
    // stored custom colours.
    void LoadCustomColors(TOfficeColorSelector *selector);
    // The eight custom colours: the program's dialog's own (which may be
    // newer than the settings until it closes), else the stored ones.
    static std::array<TColor, 8> CustomColors();
    // Called once the dialog is shown (the parameter pop-up raises itself).
    std::function<void(TColorPickerForm *)> OnAfterShow;

    QTabWidget *Pages = nullptr;
    THexaColorPicker *Hexa = nullptr;
    THslColorPicker *HSL = nullptr;
    TKitSpinEdit *ERed = nullptr, *EGreen = nullptr, *EBlue = nullptr;
    TKitSpinEdit *EHue = nullptr, *ESat = nullptr, *ELum = nullptr;
    QLineEdit *EHex = nullptr, *E16bit = nullptr;
    TColorSwatch *NewSwatch = nullptr, *OldSwatch = nullptr;
    std::array<TColorSwatch *, 8> CustomPreviews{};
    TMyDeskPickerButton *PickerButton = nullptr;
    QPushButton *OKbtn = nullptr, *Cancelbtn = nullptr;
    TDialogResizer *DialogResizer = nullptr;

    // The literal fields' change handling, on the text the field reports.
    void EHexChange(const QString &text);
    void E16bitChange(const QString &text);
    // The hint markup of a swatch (custom: with the Ctrl+Click note).
    static QString SwatchHint(TColor color, bool custom);

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TUpdateGuard;
    void BuildControls();
    void ReadCustomColors();
    void WriteCustomColors();
    void SetNewColor(TColor color);
    void UpdateRgbFields(TColor color);
    void UpdateHslFields(int hue, int sat, int lum);
    void UpdateLiteralFields(TColor color);
    void UpdateSwatchHints();
    void RgbChange();
    void HslFieldChange();
    void HslPickerChange();
    void HexaChange();
    void PageChange(int index);
    void CustomMouseDown(int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void PickStart();
    void PickColorChange(TColor color);
    void PickKey(int key);
    void PickDone();

    int updating_ = 0;
    TColor beforePick_ = 0;
    bool pickCancelled_ = false;
    bool customLoaded_ = false;
    bool afterShowPosted_ = false;
    TColor lastShown_ = 0;
    int savedReshowDelay_ = -1;
};
