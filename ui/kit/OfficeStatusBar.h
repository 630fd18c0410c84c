#pragma once
// A status bar of panels: text, picture and text, progress with level
// colours, owner-drawn and animated panels, each with a rich hint. Every
// panel is a status-panel host, so the transfer progress draws through it.
#include "ui/StatusPanel.h"
#include "ui/kit/RichHint.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

class TOfficeStatusBar;

enum TStatusPanelStyle { spsText, spsImageText, spsProgress, spsOwnerDraw, spsAnimation };

struct TPanelProgress {
    int Min = 0;
    int Max = 100;
    int Position = 0;
    QString Prefix;
    QString Suffix;
    bool ShowPercentage = true; // else the value
    bool Dark = false;
};

class TOfficeStatusPanel : public TStatusPanel {
    Q_OBJECT
public:
    TOfficeStatusPanel(TOfficeStatusBar *bar, int index);

    int Index() const { return index_; }
    void SetStyle(TStatusPanelStyle style);
    TStatusPanelStyle Style() const { return style_; }
    void SetPanelWidth(int width);
    int PanelWidth() const { return width_; }
    void SetStretch(bool stretch);
    bool Stretch() const { return stretch_; }
    void SetImageIndex(int index);
    int ImageIndex() const { return imageIndex_; }
    TPanelProgress &Progress() { return progress_; }
    // Frames shown one after the other at the interval.
    void SetAnimation(std::vector<QPixmap> frames, int intervalMs);
    void SetAnimating(bool on);
    bool Animating() const { return timer_.isActive(); }

    // Test window: the tests look inside through these; the program does not call them.
    int AnimationFrame() const { return frame_; }
    void SetProgress(const TPanelProgress &progress);

    // The rich hint of the panel; the transfer progress's title and notes
    // go there too.
    void SetHintTitle(const QString &title) override;
    void SetHintNotes(const QString &notes) override;
    void SetOwnerDraw(bool on) override;
    bool OwnerDraw() const override { return style_ == spsOwnerDraw || TStatusPanel::OwnerDraw(); }
    QColor ProgressBorderColor() const override;
    QColor ProgressBackgroundColor() const override;
    QColor ProgressLevel0Color() const override;

    // The colour the progress fill takes at a percentage.
    QColor LevelColor(int percent) const;
    QString ProgressText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void UpdateToolTip() override;

private:
    TOfficeStatusBar *bar_;
    int index_;
    TStatusPanelStyle style_ = spsText;
    int width_ = 100;
    bool stretch_ = false;
    int imageIndex_ = -1;
    TPanelProgress progress_;
    std::vector<QPixmap> frames_;
    int frame_ = 0;
    QTimer timer_;
};

class TOfficeStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TOfficeStatusBar(QWidget *parent = nullptr);

    // Makes count panels (of the class the factory gives, if set).
    void SetPanelCount(int count);
    int PanelCount() const { return int(panels_.size()); }
    TOfficeStatusPanel *OfficePanel(int index) const;
    void Relayout();

    // Test window: the tests look inside through these; the program does not call them.
    // The panel's rectangle in the bar.
    QRect PanelRect(int index) const;
    // The panel's rectangle in screen coordinates.
    QRect GlobalPanelRect(int index) const;

    std::vector<QPixmap> Images;
    QColor TextColor = QColor(0x15, 0x42, 0x8B);
    QColor BackgroundColor = QColor(0xDD, 0xE7, 0xF5);
    QColor BorderColor = QColor(0x3B, 0x3B, 0x3B);
    QColor ProgressBackground = QColor(0xD6, 0xD6, 0xD6);
    QColor LevelColors[4] = {QColor(0x06, 0xB0, 0x25), QColor(0xFF, 0xC0, 0x00), QColor(0xE0, 0x60, 0x00),
                             QColor(0xC0, 0x00, 0x00)};
    int Level1Percent = 70;
    int Level2Percent = 90;

    std::function<void(QPainter &painter, const QRect &rect, int index)> OnDrawPanel;
    std::function<void(int index)> OnPanelClick;

protected:
    using TPanelFactory = std::function<TOfficeStatusPanel *(TOfficeStatusBar *bar, int index)>;
    void SetPanelFactory(TPanelFactory factory) { factory_ = std::move(factory); }
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<TOfficeStatusPanel *> panels_;
    TPanelFactory factory_;
};
