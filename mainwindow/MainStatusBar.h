#pragma once
// The main window's status bar: eight panels (busy animation, status text
// or progress, position, editor information, controller model, flash use,
// transfer progress and time, connection state).
#include "mainwindow/StatusFormat.h"
#include "ui/kit/OfficeStatusBar.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>

class QProgressBar;

// The paints of a widget whose value may change faster than the screen
// shows it: a change within one refresh interval of the last paint is made
// with the widget's paints held back, and one paint follows once the
// interval is over.
class TPaintThrottle {
public:
    // updateOnResume: the widget does not paint itself on a change, so a
    // resume asks for a paint even when nothing was held back.
    void Bind(QWidget *widget, bool updateOnResume);
    // A change now comes within a refresh interval of the last paint.
    bool TooSoon() const;
    // The widget's paints wait for the end of the interval.
    void Hold();
    // Paints what was held back now, and a new interval starts.
    void Resume();

private:
    QWidget *widget_ = nullptr;
    bool updateOnResume_ = false;
    QElapsedTimer painted_;
    QTimer catchUp_;
};

class TMainStatusPanel : public TOfficeStatusPanel {
public:
    using TOfficeStatusPanel::TOfficeStatusPanel;
    int PictureIndex() const { return TStatusPanel::PictureIndex(); }
    // The panel width that shows the whole of its text, picture and
    // margins included, in the panel's font.
    int WidthForText() const;
    // The lines its text takes wrapped at its words in a panel this wide;
    // 1 when it fits on one.
    int LinesForWidth(int panelWidth) const;
    // The bar fits the panels' widths to the new text (FitEditorInfoPanel).
    void SetPanelText(const QString &text) override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// An office status bar, so its panels' hints show as rich hints.
class TMainStatusBar : public TOfficeStatusBar {
public:
    static constexpr int kPanels = 8;

    explicit TMainStatusBar(QWidget *parent = nullptr);

    TMainStatusPanel *Panel(int index) const { return panels_[static_cast<size_t>(index)]; }

    // Panel 1 (and the animation of panel 0).
    void ShowStatusText(const QString &text);
    // Panel 1 with a note on something that has ended: no busy animation;
    // it takes the room its text needs, as panel 3 does, and goes after a
    // while.
    void ShowStatusNote(const QString &text);
    void ClearStatusText();
    void ShowStatusProgress(const QString &suffixFormat, int maximum, int position);
    bool Animating() const { return animation_.isActive(); }

    // Panel 3.
    void ShowEditorInfo(int kind, const QString &text);
    // Panel 4: the controller model's name; empty without a project.
    void ShowControllerModel(const QString &modelName, bool settingsPageActive);
    // Panel 5; hasProject false empties it.
    void ShowFlashUse(bool hasProject, uint32_t used, uint32_t flash);
    // Panel 6.
    void ShowProcessingTime(int64_t ms);
    // Panel 7.
    void ShowConnectionState(int state);
    void ClearConnectionIcon();

    // Test window: the tests look inside through these; the program does not call them.
    QProgressBar *ProgressBar() const { return progress_; }
    bool NoteWaitsToGo() const { return noteTimer_.isActive(); }
    int ConnectionUpdates() const { return connectionUpdates_; }

    // Panel clicks that the main window answers come through the bar's
    // OnPanelClick.

    // The program's status icons, by image index.
    static QPixmap Icon(int index);

    // Panel 3 grows to its text's width, into the room the other panels
    // leave, and borrows from an empty position panel, then from the
    // controller's and the flash use's panels when the bar is narrow; where
    // even that is too little its text wraps and the bar grows to the
    // lines. Then panel 1's text takes the room it needs from the panels
    // with nothing to show (position, editor information, controller, flash
    // use); a note there also from the controller's and the flash use's,
    // and wraps as panel 3 does, while an ordinary text is cut with "...".
    // All are back at their own widths and height when the texts are gone.
    void FitEditorInfoPanel();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void PaintFlashUse(QPainter &painter, const QRect &rect);
    void Repaint(int panel);

    std::array<TMainStatusPanel *, kPanels> panels_{};
    QProgressBar *progress_ = nullptr;
    // The bar's steps and the flash-use panel's values, painted no more
    // often than the screen shows them.
    TPaintThrottle progressPaint_;
    TPaintThrottle flashPaint_;
    QTimer animation_;
    // Runs while panel 1 holds a note, until the note goes.
    QTimer noteTimer_;
    bool NoteShown() const { return noteTimer_.isActive(); }
    int animationFrame_ = 0;
    int rememberedConnectionImage_ = -2;
    int connectionUpdates_ = 0;
    bool flashDark_ = false;
};
