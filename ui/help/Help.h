#pragma once
// The program's help window: one window for the run that shows the pages
// of the help folder ("Documentation/Help/" below the program folder) with
// Back, Forward and Contents. Topics come from the ribbon's help button and
// F1, the command editor and the File view's Help page.
#include <QPointer>
#include <QString>
#include <QTextBrowser>
#include <QWidget>
#include <QWindow>

#include <functional>

class QToolButton;
class QLabel;
class TMyFormSave;

// Shows the pages of one folder: links to other pages stay inside it, web
// links go to the desktop's opener, and nothing else is loaded.
class THelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit THelpBrowser(const QString &root, QWidget *parent = nullptr);
    // Shows a page file inside the root; false (nothing changes) otherwise.
    bool ShowFile(const QString &file, const QString &fragment = QString());
    // Web links the user follows; by default the desktop's opener.
    std::function<void(const QString &)> OnOpenWebLink;
    // Local files inside the root only: no network, nothing elsewhere.
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QString Resolve(const QUrl &link) const;
    void Follow(const QUrl &link);
    QString root_;
};

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(const QString &root, QWidget *parent = nullptr);
    ~THelpWindow() override;
    THelpBrowser *Browser() const { return browser_; }
    // Shows the page with an optional note above it.
    void ShowPage(const QString &file, const QString &note);

    // Test window: the tests look inside through these; the program does not call them.
    QLabel *Note() const { return note_; }

    // Before the window's first show: without a stored place it opens
    // centred on the main window, not where the window manager puts it.
    void PlaceForFirstShow();
    // For a page shown while the program keeps the focus, at every show:
    // the window must not cover what is being typed. Beside the widget
    // being typed into (global rectangle), on the side of its screen with
    // more room, when that side holds a readable page; else above or below
    // the line the caret stands on (global; the whole widget when empty),
    // where there is more room. A window that already keeps clear of them
    // stays where it is, wherever the user or an earlier run put it.
    void PlaceClearOf(const QRect &typing, const QRect &caretLine);

    // The window became the active one.
    std::function<void()> OnActivated;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    THelpBrowser *browser_ = nullptr;
    QLabel *note_ = nullptr;
    QString index_;
    TMyFormSave *formSave_ = nullptr;
    QSize defaultSize_;
    bool placed_ = false;
};

class THelp {
public:
    // helpRoot: the help folder; help is available when it holds "index.htm".
    explicit THelp(const QString &helpRoot);
    // Closes the help window.
    ~THelp();
    THelp(const THelp &) = delete;
    THelp &operator=(const THelp &) = delete;

    bool Available() const;
    const QString &Root() const { return root_; }
    // Shows the page of a topic (kind 0 plain, 1 "Hlp - ", 2 "Int - ") in
    // the help window; a page that does not exist shows the contents with a
    // note. With keepFocus the window that had the focus gets it back.
    // False when nothing was shown.
    bool ShowTopic(int kind, const QString &title, bool keepFocus, const QString &folder = QString());
    THelpWindow *Window() const { return window_; }

    // Test window: the tests look inside through these; the program does not call them.
    // Shows the contents page.
    bool ShowContents();

    // The run's help, or null while none exists.
    static THelp *Instance();

private:
    THelpWindow *EnsureWindow();
    void HandBackActivation();
    QString root_;
    QPointer<THelpWindow> window_;
    // The last active window other than the help window, and whether an
    // activation the platform gives the help window for a page shown with
    // kept focus goes back to it (with the focus to focusBack_).
    QPointer<QWindow> lastOther_;
    QPointer<QWidget> focusBack_;
    bool handBack_ = false;
};
