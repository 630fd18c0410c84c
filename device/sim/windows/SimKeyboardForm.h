#pragma once
// "Set Vyla's Matrix Keyboard Keys": 16 columns by 8 rows of keys. The
// firmware's column assignment, key codes and keyboard state come from
// TSimState; the pressed rows go there, where the firmware scans them.
#include <QFont>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

class QAction;
class QCheckBox;
class QIcon;
class QToolButton;
class TSimState;

class TSimKeyboardForm final : public QWidget {
    Q_OBJECT
public:
    enum TFormat { fmtAscii = 0, fmtDecimal = 1, fmtHex = 2 };
    enum TMode { modePush = 0, modeToggle = 1 };

    explicit TSimKeyboardForm(QWidget *owner);

    void SetState(TSimState *state);
    // From the state at each change.
    void SetKeyboardConfig(uint32_t columnMask);
    void SetKeyboardLayout(const std::array<uint8_t, 128> &layout);
    void SetKeyboardState(bool scanning, bool reporting);
    void SetFormat(int format);
    int Format() const { return format_; }
    void SetMode(int mode);
    int Mode() const { return mode_; }
    void AllUp();
    void PlaceAt(int x, int y);

    // The caption of a key code: ASCII (when the key font has the
    // character of the ANSI code page), decimal or "x%02X".
    static QString KeyCaption(uint8_t code, int format, const QFont &font);

    QToolButton *Key(int column, int row) const { return keys_[size_t(column * 8 + row)]; }
    uint8_t KeyCode(int column, int row) const { return codes_[size_t(column * 8 + row)]; }

    // Test window: the tests look inside through these; the program does not call them.
    uint8_t PressedRows(int column) const { return pressed_[size_t(column)]; }
    uint32_t ColumnMask() const { return columnMask_; }
    QAction *AllUpAction() const { return allUpAction_; }
    // Whether a key shows its switch picture lit (its bit is what the
    // firmware reads) and is drawn down.
    bool KeyShownDown(int column, int row) const;

    QCheckBox *KeybEnableCB() const { return enableBox_; }
    QCheckBox *KeyReportCB() const { return reportBox_; }
    // Press or release a key as the mouse or Space does.
    void SetKeyDown(int column, int row, bool down);

    // The device session's keyboard-enable and key-report commands (the
    // check boxes); unset: nothing is sent.
    std::function<bool(int enableKeyboard, int enableKeyReport)> OnKeyboardScan;

private:
    // Image 0 (released) and 1 (pressed) of a key's switch.
    static QIcon SwitchPicture(bool pressed);
    void ShowKeyState(int column, int row, bool down);
    void UpdateCaptions();
    void UpdateEnabled();
    void UpdateAllUp();
    void CheckBoxClicked();

    TSimState *state_ = nullptr;
    std::array<QToolButton *, 128> keys_{};
    std::array<uint8_t, 128> codes_{};
    std::array<uint8_t, 16> pressed_{};
    uint32_t columnMask_ = 0;
    int format_ = fmtAscii;
    int mode_ = modePush;
    bool updating_ = false;
    QToolButton *formatButton_ = nullptr;
    QToolButton *modeButton_ = nullptr;
    QAction *allUpAction_ = nullptr;
    std::array<QAction *, 3> formatItems_{};
    std::array<QAction *, 2> modeItems_{};
    QCheckBox *enableBox_ = nullptr;
    QCheckBox *reportBox_ = nullptr;
};
