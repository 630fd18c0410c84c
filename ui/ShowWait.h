#pragma once
// The small busy balloon shown over the main window while the GUI thread is
// busy with a long step. Its animation is advanced by a worker thread, so it
// turns whenever the GUI thread dispatches events.
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <vector>

class THtmlLabel;
class TProcessThread;

class TShowWait : public QWidget {
public:
    explicit TShowWait(QWidget *owner = nullptr);
    ~TShowWait() override;

    // The one balloon the program made at start, or null.
    static TShowWait *Instance();

    void Show(const QString &html, bool repaintThroughGuiThread = false);
    // Shows the balloon after 200 ms (or the given delay) unless Hide comes first.
    void ShowDelayed(const QString &html, int delayMs = 200);
    void Hide();
    void LayoutText(const QString &html);
    bool IsShown() const { return shown_; }

    int CurrentPicture() const { return state_->picture.load(); }

    THtmlLabel *TextLabel() const { return label_; }
    QWidget *Panel() const { return panel_; }
    QWidget *PaintBox() const { return paintBox_; }

    // Test window: the tests look inside through these; the program does not call them.
    // The animation pictures (the last one is not part of the cycle).
    void SetPictures(std::vector<QPixmap> pictures);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the animation thread shares with the balloon; it outlives the
    // balloon when the thread is still finishing its last sleep.
    struct TAnimation {
        std::atomic<bool> stop{false};
        std::atomic<int> picture{0};
        std::atomic<bool> repaintPending{false};
        int count = 0;
        QPointer<QWidget> box;
        void RequestRepaint();
    };
    int Scaled(int value) const;

    QWidget *panel_;
    THtmlLabel *label_;
    QWidget *paintBox_;
    std::vector<QPixmap> pictures_;
    QTimer timer_;
    std::shared_ptr<TAnimation> state_;
    TProcessThread *thread_ = nullptr;
    bool shown_ = false;
    QString pendingText_;
};
