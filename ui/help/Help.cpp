#include "ui/help/Help.h"

#include "foundation/Dump.h"
#include "foundation/FolderUtils.h"
#include "foundation/HelpCatalogue.h"
#include "foundation/MyRegistry.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/dialogs/MyFormSave.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

THelp *&CurrentHelp()
{
    static THelp *help = nullptr;
    return help;
}

const QString kIndex = QStringLiteral("index.htm");

// How long after a page shown with kept focus an activation of the help
// window counts as the platform's doing rather than the user's click.
constexpr int kHandBackPause = 500;

bool IsInside(const QString &root, const QString &file)
{
    if (file.isEmpty())
        return false;
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const QString real = QFileInfo(file).canonicalFilePath();
    return !realRoot.isEmpty() && !real.isEmpty() && real.startsWith(realRoot + QLatin1Char('/'));
}

// The window's title for a page: "<page> - Panelsmith Help", and the name
// alone for a page without a title or one that carries the name itself.
QString HelpWindowTitle(const QString &pageTitle)
{
    const QString name = QStringLiteral("Panelsmith Help");
    const QString title = pageTitle.simplified();
    // The contents page carries the window's own name.
    if (title.isEmpty() || title.compare(name, Qt::CaseInsensitive) == 0)
        return name;
    return QStringLiteral("%1 - %2").arg(title, name);
}

} // namespace

// ------------------------------------------------------------ browser

THelpBrowser::THelpBrowser(const QString &root, QWidget *parent) : QTextBrowser(parent), root_(root)
{
    setObjectName(QStringLiteral("HelpBrowser"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    OnOpenWebLink = [](const QString &url) { ExploreFolder(url); };
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &link) { Follow(link); });
}

QString THelpBrowser::Resolve(const QUrl &link) const
{
    QString file;
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("file"))
        file = link.toLocalFile();
    else if (scheme.isEmpty() && source().isLocalFile())
        file = QFileInfo(source().toLocalFile()).absoluteDir().filePath(link.path());
    return IsInside(root_, file) && QFileInfo(file).isFile() ? QFileInfo(file).canonicalFilePath() : QString();
}

void THelpBrowser::Follow(const QUrl &link)
{
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (OnOpenWebLink)
            OnOpenWebLink(link.toString());
        return;
    }
    if (link.isRelative() && link.path().isEmpty() && link.hasFragment()) {
        scrollToAnchor(link.fragment());
        return;
    }
    const QString file = Resolve(link);
    if (!file.isEmpty())
        ShowFile(file, link.fragment());
}

bool THelpBrowser::ShowFile(const QString &file, const QString &fragment)
{
    if (!IsInside(root_, file) || !QFileInfo(file).isFile())
        return false;
    QUrl url = QUrl::fromLocalFile(QFileInfo(file).canonicalFilePath());
    if (!fragment.isEmpty())
        url.setFragment(fragment);
    setSource(url);
    return true;
}

QVariant THelpBrowser::loadResource(int type, const QUrl &name)
{
    // Local files inside the help folder only: no network, nothing elsewhere.
    const QString file = Resolve(name);
    if (file.isEmpty())
        return QVariant();
    return QTextBrowser::loadResource(type, QUrl::fromLocalFile(file));
}

// ------------------------------------------------------------ window

THelpWindow::THelpWindow(const QString &root, QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Panelsmith Help"));
    index_ = root + QLatin1Char('/') + kIndex;
    auto button = [this](const char *name, const QString &text, const QString &tip, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(tip);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIcon(style()->standardIcon(icon));
        return b;
    };
    QToolButton *back = button("HelpBack", QStringLiteral("Back"), QStringLiteral("Back (Alt+Left)"), QStyle::SP_ArrowBack);
    QToolButton *forward = button("HelpForward", QStringLiteral("Forward"), QStringLiteral("Forward (Alt+Right)"),
                                  QStyle::SP_ArrowForward);
    QToolButton *contents =
        button("HelpContents", QStringLiteral("Contents"), QStringLiteral("Contents"), QStyle::SP_DirHomeIcon);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("HelpNote"));
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    note_->hide();
    browser_ = new THelpBrowser(root, this);

    auto *bar = new QHBoxLayout;
    bar->addWidget(back);
    bar->addWidget(forward);
    bar->addWidget(contents);
    bar->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(note_);
    layout->addWidget(browser_, 1);

    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(contents, &QToolButton::clicked, this, [this] { ShowPage(index_, QString()); });
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] { setWindowTitle(HelpWindowTitle(browser_->documentTitle())); });

    // Back and forward by the keys wherever the focus is in the window: a
    // tool button would take the arrows for moving the focus, and the page
    // handles them only while it has the focus.
    const std::pair<QKeySequence, void (QTextBrowser::*)()> keys[] = {
        {QKeySequence(Qt::ALT | Qt::Key_Left), &QTextBrowser::backward},
        {QKeySequence(Qt::ALT | Qt::Key_Right), &QTextBrowser::forward},
    };
    for (const auto &[key, move] : keys) {
        auto *action = new QAction(this);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, browser_, move);
        addAction(action);
    }

    // Its size follows the screen's text size, within the screen's work
    // area (large text, a small screen); the stored placement wins.
    const int line = fontMetrics().height();
    QSize size(line * 50, line * 40);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
    defaultSize_ = size;
    if (TMyRegistry *registry = GetMyRegistry()) {
        formSave_ = new TMyFormSave(this);
        formSave_->IniFileName = registry->FilePath();
        formSave_->RelativPath = false;
        formSave_->Location = TMyFormSave::slIniFile;
        formSave_->IniFileSection = QStringLiteral("HelpWindow");
        formSave_->DefPosition = TMyFormSave::dpNoChange;
        formSave_->SizePos = TMyFormSave::spBoth;
        placed_ = formSave_->GetHasData() != TMyFormSave::spNone;
        formSave_->LoadFormSettings();
        formSave_->SizePos = TMyFormSave::spNone;
    }
}

void THelpWindow::PlaceForFirstShow()
{
    if (placed_)
        return;
    placed_ = true;
    CenterOnOwner(this, GetMainForm());
}

void THelpWindow::PlaceClearOf(const QRect &typing, const QRect &caretLine)
{
    const QScreen *screen = QGuiApplication::screenAt(typing.center());
    if (screen == nullptr || typing.isEmpty()) {
        PlaceForFirstShow();
        return;
    }
    const QRect area = screen->availableGeometry();
    const QMargins frame = WindowFrameMargins(this);
    // Where the window stands now (a stored place, or where it was shown),
    // its frame included.
    const QRect now = geometry().marginsAdded(frame);
    // A window made smaller by an earlier placing grows back.
    const QSize wanted = size().expandedTo(defaultSize_);
    const int line = fontMetrics().height();
    const int left = typing.left() - area.left();
    const int right = area.right() - typing.right();
    const int room = std::max(left, right);
    // Narrower than 24 lines' height the page no longer reads well.
    if (room >= line * 24) {
        if (placed_ && !now.intersects(typing))
            return;
        placed_ = true;
        const int width = std::min(wanted.width(), room - frame.left() - frame.right());
        const int height = std::min(wanted.height(), area.height() - frame.top() - frame.bottom());
        resize(width, height);
        const int outer = width + frame.left() + frame.right();
        const int x = right >= left ? typing.right() + 1 : typing.left() - outer;
        const int y = std::clamp(typing.top(), area.top(),
                                 std::max(area.top(), area.bottom() + 1 - height - frame.top() - frame.bottom()));
        move(x, y);
        return;
    }
    // No room beside it (a maximised window, a wide editor): the page goes
    // above or below the caret's line, whichever side leaves more of it.
    const QRect keep = caretLine.isEmpty() ? typing : caretLine;
    if (placed_ && !now.intersects(keep))
        return;
    const int above = keep.top() - area.top();
    const int below = area.bottom() - keep.bottom();
    const int height = std::min(wanted.height(), std::max(above, below) - frame.top() - frame.bottom());
    // Not even a few lines fit on either side: a page over the text then
    // is better than none.
    if (height < line * 6) {
        PlaceForFirstShow();
        return;
    }
    const int width = std::min(wanted.width(), area.width() - frame.left() - frame.right());
    resize(width, height);
    const int outer = width + frame.left() + frame.right();
    // Across, it stays where it was; first shown, it stands over the
    // middle of the widget.
    const int from = placed_ ? now.left() : typing.center().x() - outer / 2;
    placed_ = true;
    const int x = std::clamp(from, area.left(), std::max(area.left(), area.right() + 1 - outer));
    const int y = below >= above ? keep.bottom() + 1 : keep.top() - height - frame.top() - frame.bottom();
    move(x, y);
}

THelpWindow::~THelpWindow()
{
    if (formSave_ && GetMyRegistry()) {
        formSave_->SizePos = TMyFormSave::spBoth;
        formSave_->SaveFormSettings();
        formSave_->SizePos = TMyFormSave::spNone;
    }
}

void THelpWindow::ShowPage(const QString &file, const QString &note)
{
    note_->setText(note);
    note_->setVisible(!note.isEmpty());
    browser_->ShowFile(file);
}

void THelpWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && OnActivated)
        OnActivated();
}

void THelpWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    // The same keys when they reach the window itself, the shortcuts aside.
    if (event->modifiers() == Qt::AltModifier && event->key() == Qt::Key_Left) {
        browser_->backward();
        return;
    }
    if (event->modifiers() == Qt::AltModifier && event->key() == Qt::Key_Right) {
        browser_->forward();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ------------------------------------------------------------ help

THelp::THelp(const QString &helpRoot) : root_(QDir::cleanPath(helpRoot))
{
    CurrentHelp() = this;
    lastOther_ = QGuiApplication::focusWindow();
}

THelp::~THelp()
{
    if (CurrentHelp() == this)
        CurrentHelp() = nullptr;
    delete window_.data();
}

THelp *THelp::Instance() { return CurrentHelp(); }

bool THelp::Available() const { return QFileInfo(root_ + QLatin1Char('/') + kIndex).isFile(); }

THelpWindow *THelp::EnsureWindow()
{
    if (!window_) {
        window_ = new THelpWindow(root_);
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
        window_->OnActivated = [this] { HandBackActivation(); };
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, window_, [this](QWindow *now) {
            if (now && (!window_ || now != window_->windowHandle()))
                lastOther_ = now;
        });
        // Open beside the program, it does not keep the program running
        // once the main window is closed: the end of help closes it.
        window_->setAttribute(Qt::WA_QuitOnClose, false);
    }
    return window_;
}

void THelp::HandBackActivation()
{
    if (!handBack_)
        return;
    handBack_ = false;
    if (lastOther_)
        lastOther_->requestActivate();
    if (focusBack_)
        focusBack_->setFocus(Qt::OtherFocusReason);
}

bool THelp::ShowContents()
{
    if (!Available())
        return false;
    THelpWindow *window = EnsureWindow();
    window->ShowPage(root_ + QLatin1Char('/') + kIndex, QString());
    window->PlaceForFirstShow();
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

bool THelp::ShowTopic(int kind, const QString &title, bool keepFocus, const QString &folder)
{
    if (!Available() || title.isEmpty())
        return false;
    const QString page = HelpPagePath(kind, title, folder);
    if (page.isEmpty())
        return false;
    QPointer<QWidget> noted = QApplication::activeWindow();
    if (!noted)
        noted = QApplication::focusWidget() ? QApplication::focusWidget()->window() : nullptr;
    if (!noted && keepFocus)
        return false;
    QPointer<QWidget> focused = QApplication::focusWidget();
    const QString index = root_ + QLatin1Char('/') + kIndex;
    QString file = ResolveHelpPage(root_, page);
    QString note;
    if (file.isEmpty()) {
        DebugLog(QStringLiteral("Help: the page %1 lies outside the help folder").arg(page));
        file = index;
    } else if (!QFileInfo(file).isFile()) {
        DebugLog(QStringLiteral("Help: no page %1").arg(file));
        note = QStringLiteral("No help page for \"%1\" yet.").arg(title);
        file = index;
    }
    THelpWindow *window = EnsureWindow();
    if (QWindow *now = QGuiApplication::focusWindow(); now && now != window->windowHandle())
        lastOther_ = now;
    window->ShowPage(file, note);
    if (keepFocus && focused)
        window->PlaceClearOf(QRect(focused->mapToGlobal(QPoint(0, 0)), focused->size()), CaretLineOnScreen(focused));
    else
        window->PlaceForFirstShow();
    // Kept focus: the window manager is told not to activate the window it
    // maps, so the keys typed meanwhile still reach the program; asking the
    // noted window back would take the activation from a pop-up that is
    // opening just now. Where the platform activates the shown window all
    // the same, its first activation goes back to the window before it.
    const bool keep = keepFocus && noted;
    window->setAttribute(Qt::WA_ShowWithoutActivating, keep);
    handBack_ = keep && !window->isActiveWindow();
    focusBack_ = keep ? focused : nullptr;
    if (handBack_)
        QTimer::singleShot(kHandBackPause, window, [this] { handBack_ = false; });
    window->show();
    window->raise();
    if (!keep)
        window->activateWindow();
    return true;
}
