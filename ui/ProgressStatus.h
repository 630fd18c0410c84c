#pragma once
// Transfer progress in a status-bar panel: an animation, the percentage and
// a thin bar, a hint, and once per transfer a keep-working balloon; the same
// progress on the taskbar.
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QPainter;
class QRect;
class QWidget;
class TPopup;
class TStatusPanelHost;

class TTaskbarProgress {
public:
    enum : unsigned { TBPF_NOPROGRESS = 0, TBPF_INDETERMINATE = 1, TBPF_NORMAL = 2, TBPF_ERROR = 4, TBPF_PAUSED = 8 };

    explicit TTaskbarProgress(QWidget *form = nullptr);
    ~TTaskbarProgress();
    static TTaskbarProgress *Instance();

    void SetWindow(QWidget *control) { window_ = control; }
    void SetState(unsigned state) { state_ = state; }
    void SetPosition(unsigned value);
    void SetMaximum(unsigned value);

    unsigned State() const { return state_; }
    unsigned Position() const { return position_; }
    unsigned Maximum() const { return maximum_; }
    QWidget *Window() const { return window_; }

private:
    QPointer<QWidget> window_;
    unsigned state_ = TBPF_NOPROGRESS;
    unsigned maximum_ = 100;
    unsigned position_ = 0;
};

class TProgressStatus {
public:
    TProgressStatus(TStatusPanelHost *panel, int panelIndex = 6);
    ~TProgressStatus();

    bool UseHintKey = true;
    QString BackgroundHintText = QStringLiteral("Keep working while data is<br>transferred in the background.");
    std::function<void(int percent)> ProgressCallback;
    std::function<void(TStatusPanelHost *panel)> OnPanelClick;
    std::function<bool()> OnQueryBackgroundHint;
    // The balloon to use; the program's one when not set.
    TPopup *Popup = nullptr;
    TTaskbarProgress *Taskbar = nullptr;
    // Milliseconds of a steady clock; replaceable for tests.
    std::function<quint32()> Clock;

    void SetHintTitle(const QString &text);
    void SetHintNotes(const QString &text);
    void SetActive(bool on);
    void OnProgress(int percent);
    void SetBackgroundHint(bool on);
    // Paints the panel (called from the panel's paint event).
    void DrawPanel(QPainter &painter, const QRect &rect);
    void ShowBackgroundHint();
    void HideBackgroundHint();
    void PanelClick();
    void SetTaskbarProgress(bool on);

    int LastPercent() const { return lastPercent_; }
    bool IsActive() const { return active_; }

    // Test window: the tests look inside through these; the program does not call them.
    bool HintShown() const { return hintShown_; }
    bool HidePending() const { return hidePending_; }
    QString DrawnText() const { return drawnText_; }

    int Frame() const { return frame_; }

private:
    TPopup *ThePopup() const;

    TStatusPanelHost *panel_;
    int panelIndex_;
    int lastPercent_ = -1;
    bool backgroundHint_ = false;
    bool hintShown_ = false;
    bool active_ = false;
    bool hidePending_ = false;
    bool opening_ = false;
    quint32 startTime_ = 0;
    int frame_ = 0;
    QString drawnText_;
    QString hintTitle_ = QStringLiteral("Transferring Data");
    QString hintNotes_ = QStringLiteral("Data is currently transferred to or from the Vyla panel.");
    QTimer timer_;
    std::shared_ptr<bool> alive_;
};
