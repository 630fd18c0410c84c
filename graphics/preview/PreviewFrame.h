#pragma once
// The zoomable preview pane. One class serves four uses, chosen once with
// SetMode: 0 the selected project graphic, 1 the font preview, 2 character
// editing (one character, strongly zoomed, with opacity steps), 3 the
// simulator's screen (optionally inside a photograph of the panel). The
// owner supplies the picture (OwnImage, or SetSourceImage with an image of
// its own), sets the layout state and calls RenderPreview; the frame
// composes the work image (graphics/preview/core) and shows it 1:1 in a
// scroll area.
#include "graphics/preview/SimulatorPreview.h"
#include "graphics/preview/core/PreviewPanel.h"
#include "graphics/preview/core/PreviewRender.h"
#include "ui/kit/DockPanelContent.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QScrollArea;
class QSlider;
class QSpinBox;
class QLineEdit;
class QScrollBar;
class QTimer;
class QToolBar;
class QToolButton;
class TFormPopup;
class TPreviewPaintBox;
class TProgressStatus;
class TSizeMenuF;

class TPreviewFrame final : public QWidget, public ISimulatorPreview, public TDockPanelContent {
    Q_OBJECT
public:
    explicit TPreviewFrame(QWidget *parent = nullptr);
    ~TPreviewFrame() override;

    // ---- setup and mode
    // 0 graphic, 1 font preview, 2 character editing, 3 simulator. Call once.
    void SetMode(int mode);
    int Mode() const { return mode_; }
    // Reads the mode's colours; the first call initialises the frame (start
    // zoom, first render). Call after the events are wired.
    void LoadSettings() override;
    QString GetSettingsSection() const override;
    bool IsInitialised() const override { return initialised_; }
    void SetColorDisplay(bool on);
    // Whether the frame's page is shown (the main window passes it).
    void SetActive(bool on);
    void FreeImages();
    // The shared size menu of modes 0 and 1; by default TSizeMenuF::Instance().
    TSizeMenuF *SizeMenu() const;
    // The panel for Send and CheckPanelScreen (none: Send stays disabled).
    void SetPanel(IPreviewPanel *panel) { panel_ = panel; }
    IPreviewPanel *Panel() const { return panel_; }
    // The main window's progress display, used while sending.
    void SetProgressStatus(TProgressStatus *status) { progressStatus_ = status; }

    // ---- picture and layout (RenderPreview reads them)
    // The frame's own picture; the source image unless the owner set another.
    QImage &OwnImage() { return ownImage_; }
    // An image of the owner's (not owned; null: back to OwnImage()).
    void SetSourceImage(const QImage *image);
    const QImage *SourceImage() const { return source_; }
    void RenderPreview() override;
    void InvalidateSimulator() override;
    // Mode 3: the panel photograph by quarter turns; empty file removes it.
    void SetPanelPicture(const QString &file, int quarterTurns, bool flag) override;
    bool HasPanelPicture() const { return !panelPicture_.image.isNull(); }
    void SetEmpty(bool on);
    void SetEmpty() override { SetEmpty(true); }
    bool IsEmpty() const { return empty_; }
    void SetDisabled(bool on);
    void SetXPos(int x);
    void SetYPos(int y);
    int XPos() const { return xOffset_; }
    int YPos() const { return yOffset_; }
    void SetCentered(bool on);
    void SetShowPictureBorder(bool on);
    void SetShowOutline(bool on);
    void SetShowSelection(bool on);
    void InitOutlineRect(int l, int t, int r, int b, bool show);
    void InitSelectionRect(int l, int t, int r, int b, bool show);
    void SetOutlineRect(int l, int t, int r, int b);
    void SetSelectionRect(int l, int t, int r, int b);
    bool PointInOutline(int x, int y) const;
    void SetHighQualityScaling(bool on) override;
    bool GetHighQualityScaling() const override { return smoothWholeZoom_; }
    void UpdateCaption();
    // The caption the dock panel shows (also when there is none).
    QString Caption() const { return caption_; }
    void ScrollToSelection();
    // A paint-box point to display pixels; false outside the drawn picture.
    bool ViewToDisplay(QPoint view, QPoint &display) const;
    bool PointInPickArea(int x, int y) const;
    const TPreviewLayout &Layout() const { return layout_; }

    // ---- size
    int GetPreviewWidth() const;
    int GetPreviewHeight() const;
    void SetPreviewWidth(int w) override;
    void SetPreviewHeight(int h) override;
    void SetPreviewSize(int w, int h);
    void SetCharSize(int w, int h);

    // ---- zoom
    void ZoomTo(int percent) override;
    void ZoomIn() override;
    void ZoomOut() override;
    void SetFitMode(int mode) override;
    // The zoom menu's choice: choosing the fit mode already set switches it off.
    void ChangeFitMode(int mode, bool toggle);
    int GetZoom() const override { return zoom_; }
    int GetFitMode() const override { return fitMode_; }

    // ---- colours (0x00BBGGRR)
    uint32_t BackgroundColor() const { return backgroundColor_; }
    uint32_t ForegroundColor() const { return foregroundColor_; }
    uint32_t FrameColor() const { return frameColor_; }
    // What the colour selectors do when a colour is chosen (stores, raises
    // the event, renders as the selector's handler does).
    void SelectBackgroundColor(uint32_t color);
    void SelectForegroundColor(uint32_t color);
    void SelectFrameColor(uint32_t color);
    void SelectGridColor(uint32_t color);
    // "More Colors...": the colour picker on the selector's colour; the
    // chosen colour, or the unchanged one after a cancel. Replaceable in tests.
    std::function<bool(uint32_t &color)> PickColor;
    // 0 background, 1 foreground, 2 frame, 3 grid: opens the picker and
    // hands the result to the selector's handler.
    void MoreColors(int selector);
    // The colour picker's custom colours into the custom rows of the four
    // colour menus (their entries "Custom Color 0" ... "Custom Color 7").
    void LoadSelectorCustomColors();
    // Where the custom colours come from; the picker's by default.
    std::function<std::array<uint32_t, 8>()> CustomColors;

    // ---- character editing and font views
    void SetAlphaColors(int n);
    void SetLeftAlphaStep(int step);
    void SetRightAlphaStep(int step);
    int LeftAlphaStep() const { return leftAlphaStep_; }
    int RightAlphaStep() const { return rightAlphaStep_; }
    void SetCurrentChar(int code);
    void SetHexCharCode(bool on);
    void SetLastPage(int n);
    void SetPage(int i);
    int Page() const;
    void SetToolBarsEnabled(bool on);
    void SetToolBarEnabled(bool on) override;
    void UpdateEditCursor(bool ctrlDown);
    // Mode 3: the simulator buttons enabled unless a Java debug session is open.
    void UpdateSimulatorButtons();
    bool unicode_chars = false;
    int code_page = 1252;
    int send_max_width = 0;
    int send_max_height = 0;

    // ---- main window (mode 0)
    void SetPickColorMode(bool on);
    bool PickColorMode() const { return pickColorMode_; }
    // Reads the panel's model and size; asks (remembered under
    // "AlwaysChangeDisplaySize") whether the preview size takes the panel's.
    // False when the panel cannot be read, when colour is required from a
    // monochrome controller, or when the question was not answered Yes/No.
    bool CheckPanelScreen(int &model, int &width, int &height, bool requireColor);
    // The previewed graphic has colour (set by the main window).
    bool color_graphic = false;
    void ArrangeToolBars(int width, int height) override;
    // Several layout changes at once: between BeginUpdate and EndUpdate the
    // setters only store what they would render, and the outermost EndUpdate
    // renders once if any of them (or RenderPreview) asked for it.
    void BeginUpdate() { ++updateDepth_; }
    void EndUpdate();

    // ---- commands
    void Copy();
    void CopyScreen() override { Copy(); }
    void Send();
    QAction *CopyAction() const { return copyA_; }
    QAction *PasteCurrCharAction() const { return pasteCurrCharA_; }
    QAction *CutCurrCharAction() const { return cutCurrCharA_; }
    // Mode 0: the Receive and Paste buttons run the main window's actions
    // (screenshot and picture from the clipboard).
    void SetReceiveAction(QAction *action);
    void SetPasteAction(QAction *action);
    // Re-evaluates the enabled state of the actions (also on a timer).
    void UpdateActions();
    // Whether the clipboard holds a picture; replaceable in tests.
    std::function<bool()> ClipboardHasBitmap;
    // Whether a Java debug session is open ("none" until a debugger exists).
    std::function<bool()> IsDebugging;

    // ---- ISimulatorPreview
    QWidget *Widget() override { return this; }
    QImage &DisplayImage() override { return ownImage_; }
    QToolButton *PanelAGB() override { return panelAGB_; }
    QToolButton *SettingsAGB() override { return settingsAGB_; }
    QToolButton *RebootAGB() override { return rebootAGB_; }
    QToolButton *EraseFlashAGB() override { return eraseFlashAGB_; }

    // ---- widgets tests and owners reach
    QWidget *PaintBox() const;
    QScrollArea *ScrollBox() const { return scrollBox_; }
    QWidget *VertMenu() const { return vertMenu_; }
    QToolBar *FontCharEditATB() const { return fontCharEditATB_; }
    QToolBar *FontCharMoveATB() const { return fontCharMoveATB_; }

    // Test window: the tests look inside through these; the program does not call them.
    bool ColorDisplay() const { return colorDisplay_; }
    void SetSizeMenu(TSizeMenuF *menu) { sizeMenu_ = menu; }
    const QImage &WorkImage() const { return workImage_; }
    // The zoom shown by the zoom button (set also before initialisation).
    int ShownZoom() const { return shownZoom_; }
    int AlphaCount() const { return alphaCount_; }
    int AlphaUnderCursor() const { return alphaUnderCursor_; }
    int CurrentChar() const { return currentChar_; }
    QAction *SendAction() const { return sendA_; }
    QToolButton *SizeAGB() const { return sizeAGB_; }
    QMenu *ZoomMenu() const { return zoomMenu_; }
    QSlider *ZoomATB() const { return zoomATB_; }
    QScrollBar *PageBar() const { return pageBar_; }
    bool CharToolBarsInTwoColumns() const { return twoColumns_; }
    // Where display pixel (0, 0) lies in the work image; the render takes
    // the same point from its layout.
    QPoint GetDisplayOrigin() const;
    // The captions of the opacity-step list, top down.
    QStringList AlphaStepCaptions() const;

    // Whether the picture is scaled smoothly at the current zoom.
    bool SmoothAtZoom() const;

    // ---- events (raised only when assigned)
    std::function<void(QObject *sender)> OnForegroundColorChange;
    std::function<void(QObject *sender)> OnBackgroundColorChange;
    std::function<void(QObject *sender)> OnFrameColorChange;
    std::function<void(QObject *sender)> OnGridColorChange;
    std::function<void(QObject *sender)> OnDropDown;
    std::function<void(QObject *sender)> OnDropDownClose;
    std::function<void(QObject *sender)> OnMonochromeSend;
    std::function<void(QObject *sender)> OnCopy;
    std::function<void(QObject *sender)> OnPasteChar;
    std::function<void(QObject *sender)> OnCutChar;
    std::function<void(QObject *sender, int position)> OnPageChange;
    std::function<void(QObject *sender, int width, int height)> OnSizeChange;
    // The settings were read (LoadSettings); the owner restores what the
    // reading reset, such as the colour display.
    std::function<void(QObject *sender)> OnSettingsLoaded;
    // OnDisplayMouseDown/Up/Move (display pixels) come from ISimulatorPreview.
    // The same mouse move with the buttons the event carried, for painting
    // owners that must not ask for the button state afterwards; (-1, -1)
    // outside the picture.
    std::function<void(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y)>
        OnDisplayMouseMoveButtons;

    // Mode 2 owners that keep character fields of their own: the frame's
    // code, character and width fields give way to them on the same tool bar.
    void ReplaceCharFields(const QList<QWidget *> &fields);

    // Called by the size menu when the shared size changed with this frame
    // as its target: offsets limited, rendered, OnSizeChange raised.
    void SharedSizeChanged(QObject *sender, int w, int h);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TPreviewPaintBox;
    void BuildToolBars();
    void SetZoomSteps(int start);
    void ApplyZoom(int percent);
    void ApplyFitMode();
    void UpdateZoomControls();
    void FrameResize();
    void RebuildAlphaSteps();
    void WriteColor(const char *key, uint32_t color);
    bool PickAlphaStep(int x, int y, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void PaintBoxMouseMove(QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void PaintBoxMouseDown(QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
                           Qt::KeyboardModifiers modifiers);
    void PaintBoxMouseUp(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void PaintBoxMouseLeave();
    void UpdatePageBar();
    TPreviewRenderInput RenderInput() const;
    void Raise(const std::function<void(QObject *)> &event);

    int mode_ = 0;
    bool initialised_ = false;
    bool colorDisplay_ = false;
    bool active_ = false;
    int zoom_ = 100;
    int shownZoom_ = 100;
    int fitMode_ = 0;
    bool freeZoom_ = false;
    int startZoom_ = 100;
    bool zoomFromCode_ = false;
    std::vector<int> zoomSteps_;
    int xOffset_ = 0;
    int yOffset_ = 0;
    int charWidth_ = 20;
    int charHeight_ = 30;
    int simWidth_ = 640;
    int simHeight_ = 480;
    int alphaCount_ = 16;
    int leftAlphaStep_ = 15;
    int rightAlphaStep_ = 0;
    int alphaUnderCursor_ = -1;
    int currentChar_ = 0;
    bool hexCharCode_ = true;
    QRect outlineRect_;
    QRect selectionRect_;
    bool centered_ = true;
    bool showPictureBorder_ = false;
    bool showOutline_ = false;
    bool showSelection_ = false;
    bool gridEnabled_ = false;
    bool disabled_ = false;
    bool empty_ = true;
    bool pickColorMode_ = false;
    bool smoothWholeZoom_ = false;
    bool twoColumns_ = false;
    uint32_t foregroundColor_ = 0x000000;
    uint32_t backgroundColor_ = 0xFFFFFF;
    uint32_t frameColor_ = 0x0000FF;
    uint32_t gridColor_ = 0xC0C0C0;
    // Per colour menu, its eight custom colour entries (the colour is the
    // entry's data).
    std::array<std::array<QAction *, 8>, 4> customColorActions_{};
    int toolbarHeightThreshold_ = 370;
    QImage ownImage_;
    const QImage *source_ = nullptr;
    QImage workImage_;
    TPreviewLayout layout_;
    TPanelPicture panelPicture_;
    QString panelFile_;
    int panelTurns_ = 0;
    bool panelFlag_ = false;
    QString caption_;
    TSizeMenuF *sizeMenu_ = nullptr;
    IPreviewPanel *panel_ = nullptr;
    TProgressStatus *progressStatus_ = nullptr;

    QToolBar *colorToolBar_ = nullptr;
    QToolBar *zoomToolBar_ = nullptr;
    QToolBar *sizeToolBar_ = nullptr;
    QToolBar *rxTxATB_ = nullptr;
    QToolBar *copyPasteATB_ = nullptr;
    QToolBar *fontCharATB_ = nullptr;
    QToolBar *fontPreviewPageATB_ = nullptr;
    QToolBar *simulatorATB_ = nullptr;
    QToolBar *fontCharEditATB_ = nullptr;
    QToolBar *fontCharMoveATB_ = nullptr;
    QWidget *toolPager_ = nullptr;
    QWidget *vertMenu_ = nullptr;
    QWidget *leftBorderPanel_ = nullptr;
    QScrollArea *scrollBox_ = nullptr;
    TPreviewPaintBox *paintBox_ = nullptr;
    QLabel *disabledASL_ = nullptr;
    QToolButton *zoomAGB_ = nullptr;
    QMenu *zoomMenu_ = nullptr;
    QActionGroup *zoomGroup_ = nullptr;
    QSlider *zoomATB_ = nullptr;
    QToolButton *sizeAGB_ = nullptr;
    TFormPopup *sizePopup_ = nullptr;
    QToolButton *backgroundAOCS_ = nullptr;
    QToolButton *foregroundAOCS_ = nullptr;
    QToolButton *frameAOCS_ = nullptr;
    QToolButton *gridAOCS_ = nullptr;
    QToolButton *alphaAOCS_ = nullptr;
    QMenu *alphaMenu_ = nullptr;
    QToolButton *sendAGB_ = nullptr;
    QToolButton *receiveAGB_ = nullptr;
    QToolButton *copyAGB_ = nullptr;
    QToolButton *pasteAGB_ = nullptr;
    QSpinBox *currCharAOSE_ = nullptr;
    QLineEdit *currCharAOE_ = nullptr;
    QSpinBox *charWidthAOSE_ = nullptr;
    QScrollBar *pageBar_ = nullptr;
    QToolButton *panelAGB_ = nullptr;
    QToolButton *settingsAGB_ = nullptr;
    QToolButton *rebootAGB_ = nullptr;
    QToolButton *eraseFlashAGB_ = nullptr;
    QAction *copyA_ = nullptr;
    QAction *sendA_ = nullptr;
    QAction *pasteCurrCharA_ = nullptr;
    QAction *cutCurrCharA_ = nullptr;
    QAction *receiveA_ = nullptr;
    std::vector<QAction *> zoomShortcuts_;
    QTimer *resizeTimer_ = nullptr;
    QTimer *updateTimer_ = nullptr;
    bool resizing_ = false;
    int updateDepth_ = 0;
    bool renderPending_ = false;
};

// The mouse-wheel hook of the zoom tool bars: a wheel event that reaches a
// registered zoom tool bar while it is the wheel target is swallowed, so
// that scrolling over the zoom slider does not change the zoom by accident.
// Three slots: the graphics preview, the font preview, character editing.
class TZoomBarWheelHook : public QObject {
public:
    enum Slot { GraphicPreview = 0, FontPreview = 1, FontEdit = 2 };
    static TZoomBarWheelHook &Instance();
    void Register(Slot slot, QWidget *zoomBar);
    void Unregister(Slot slot);
    QWidget *Bar(Slot slot) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *bars_[3] = {nullptr, nullptr, nullptr};
};
