// The command editor frame: its controls, set-up per page kind, activation,
// layout rules, settings, timers, editor hooks and the response view.
#include "command_editor/frame/EditFrame.h"
#include "command_editor/frame/ResizeWatch.h"

#include "command_editor/codec/InterpretCommand.h"
#include "command_editor/editing/MemoHoverHint.h"
#include "command_editor/memo/SchemeLexer.h"
#include "command_editor/schemes/Scheme.h"
#include "command_editor/services/HexLayout.h"
#include "foundation/Characters.h"
#include "foundation/ProgramOptions.h"
#include "foundation/FileVersion.h"
#include "foundation/widgets/WindowHelpers.h"
#include "foundation/MyRegistry.h"
#include "foundation/UserInteraction.h"
#include "ui/WindowProcHook.h"
#include "ui/html/HtmlLayout.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/RichHint.h"
#include "ui/memo/SyntaxMemo.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Indexed by page kind clamped into 0..2: the settings section each frame's layout is read from
// and written to.
const char *const kSections[] = {"EditFrameCommands", "EditFrameMacros", "EditFrameTemplates"};
// Scheme names looked up in Setup, in the same kind order; the entry and scratch editors get one
// of these, while the response view always gets its own reply scheme.
const char *const kSchemes[] = {"Vyla Commands (Device)", "Vyla Commands (Macro)", "Vyla Commands (Message)"};

// Set by SetWelcomeFilePath and shared by every frame; while empty, the welcome file under the
// program folder is used.
QString &WelcomeOverride()
{
    static QString path;
    return path;
}

// The pressed state of the letter keys, from the application's key events.
class TModeKeyFilter : public QObject {
public:
    std::set<int> down;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto *k = static_cast<QKeyEvent *>(event);
            // Auto-repeat presses are skipped, so one release always removes a held key from the
            // set.
            if (!k->isAutoRepeat()) {
                if (event->type() == QEvent::KeyPress)
                    down.insert(k->key());
                else
                    down.erase(k->key());
            }
        } else if (event->type() == QEvent::ApplicationDeactivate) {
            // Losing application activation empties the set, so no key stays recorded as down.
            down.clear();
        }
        // Returning false only observes: every key event still reaches its target.
        return false;
    }
};

TModeKeyFilter *ModeKeys()
{
    // One filter for the whole application, made on first use and parented to the application
    // object. Null is returned before an application exists, and the QPointer lets a destroyed
    // filter be made again.
    static QPointer<TModeKeyFilter> filter;
    if (!filter && QCoreApplication::instance()) {
        filter = new TModeKeyFilter;
        filter->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
    return filter;
}

std::vector<TMemoUserStyle> MemoStyles()
{
    std::vector<TMemoUserStyle> out;
    // Background-kind styles get foreground -1, and any negative foreground is normalised to -1 as
    // well.
    for (const TUserStyle &s : UserStyles())
        out.push_back({s.name, s.kind == sk_background ? -1 : (s.fore >= 0 ? s.fore : -1), s.back, s.underline,
                       s.underlineColor, s.readOnly});
    return out;
}

TGlowButton *MakeButton(const QString &caption, QWidget *parent, const QString &title, const QStringList &notes)
{
    auto *b = new TGlowButton(caption, parent);
    b->SetOfficeHint({title, notes, QPixmap()});
    // A click leaves the focus in the editor the button acts on; Tab still
    // reaches the button.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// Builds a title strip fixed at 25 pixels and hands its row layout back through row for labels and
// buttons; row is overwritten on every call.
QWidget *TitleRow(QWidget *parent, QHBoxLayout *&row)
{
    auto *w = new QWidget(parent);
    w->setFixedHeight(25);
    row = new QHBoxLayout(w);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(3);
    return w;
}

} // namespace

// Named control bytes first; any other byte outside printable ASCII becomes two upper-case hex
// digits in brackets. For example, 0x1B gives "[1B]", 0x0A gives "[0A]" and 0x41 gives "A".
// AppendResponse uses it when ReplyByteText is unset.
QString DefaultReplyByteText(uint8_t byte)
{
    switch (byte) {
    case 6: return QStringLiteral("[ACK]");
    case 21: return QStringLiteral("[NACK]");
    case 25: return QStringLiteral("[OVR]");
    case 16: return QStringLiteral("[EERR]");
    case 23: return QStringLiteral("[CSERR]");
    case 4: return QStringLiteral("[BLACK]");
    case 17: return QStringLiteral("[XON]");
    case 19: return QStringLiteral("[XOFF]");
    default: break;
    }
    if (byte < 0x20 || byte > 0x7E)
        return QStringLiteral("[%1]").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    return QString(QChar(byte));
}

// BuildControls runs here, before any page kind is known, so the frame has widgets but no lexers
// until Setup.
TEditFrame::TEditFrame(QWidget *parent) : QWidget(parent)
{
    entryCodePage_ = GetAnsiCodePage();
    BuildControls();
    // The timers below are single-shot apart from the 3-second error-message timer, which repeats
    // until stopped.
    changeTimer_.setSingleShot(true);
    changeTimer_.setInterval(200);
    connect(&changeTimer_, &QTimer::timeout, this, [this] { ChangeTimerTimer(); });
    syntaxCheckTimer_.setSingleShot(true);
    syntaxCheckTimer_.setInterval(200);
    // Nothing is connected to its timeout; only whether it is running matters, because
    // EditorWindowHook swallows double-clicks while it is active.
    popupCloseTimer_.setSingleShot(true);
    popupCloseTimer_.setInterval(100);
    connect(&syntaxCheckTimer_, &QTimer::timeout, this, [this] { SyntaxCheckTimerTimer(); });
    syntaxErrorMsgTimer_.setInterval(3000);
    connect(&syntaxErrorMsgTimer_, &QTimer::timeout, this, [this] { SyntaxErrorMsgTimerTimer(); });
}

TEditFrame::~TEditFrame()
{
    // The memos are destroyed with the widget's children, after this
    // destructor; the focus leaving one of them then must not call back
    // into a frame that is already gone.
    for (TSyntaxMemo *memo : {entryAM_, entryHexAM_, responseAM_, responseHexAM_}) {
        if (memo)
            memo->disconnect(this);
    }
    // These are the same releases Shutdown makes, for a frame destroyed without it.
    ShutdownHex();
    changeTimer_.stop();
    editorHooks_.clear();
    ReleaseCommandPopup();
    // Without Shutdown the program's codec must not keep calling into the
    // lookup that goes with this frame.
    if (pageKind_ == em_macros && assist_) {
        if (TInterpretCommand *codec = GetProgramInterpretCommand())
            codec->OnFormatCommand = nullptr;
    }
}

// Builds every widget once, from the constructor. Schemes, kind-specific visibility and services
// come later, in Setup.
void TEditFrame::BuildControls()
{
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    commandATBP_ = new QToolBar(this);
    commandATBP_->setObjectName(QStringLiteral("CommandATBP"));
    commandATBP_->setFixedHeight(36);
    pasteAGB_ = MakeButton(tr("Paste"), commandATBP_, QStringLiteral("Paste Text from Clipboard (Ctrl+V)"),
                           {QStringLiteral("Paste a text from the clipboard to the editor window.")});
    copyAGB_ = MakeButton(tr("Copy"), commandATBP_, QStringLiteral("Copy Text to Clipboard (Ctrl+C)"),
                          {QStringLiteral("Copy the selected text to the clipboard.")});
    cutAGB_ = MakeButton(tr("Cut"), commandATBP_, QStringLiteral("Cut Text to Clipboard (Ctrl+X)"),
                         {QStringLiteral("Cut the selected text to the clipboard.")});
    redoAGB_ = MakeButton(tr("Redo"), commandATBP_, QStringLiteral("Redo (Alt+Shift+Backspace)"),
                          {QStringLiteral("Redo changes in the text editor window.")});
    undoAGB_ = MakeButton(tr("Undo"), commandATBP_, QStringLiteral("Undo (Alt+Backspace)"),
                          {QStringLiteral("Undo changes in the text editor window.")});
    pasteAGB_->setObjectName(QStringLiteral("PasteAGB"));
    copyAGB_->setObjectName(QStringLiteral("CopyAGB"));
    cutAGB_->setObjectName(QStringLiteral("CutAGB"));
    redoAGB_->setObjectName(QStringLiteral("RedoAGB"));
    undoAGB_->setObjectName(QStringLiteral("UndoAGB"));
    // Toolbar order is Paste, Copy, Cut, Undo, Redo, which differs from the creation order above.
    for (TGlowButton *b : {pasteAGB_, copyAGB_, cutAGB_, undoAGB_, redoAGB_})
        commandATBP_->addWidget(b);
    // The commands and next-error buttons share one toolbar widget, kept as an action so Setup can
    // hide both on the messages page.
    paramATB_ = new QWidget(commandATBP_);
    auto *paramRow = new QHBoxLayout(paramATB_);
    paramRow->setContentsMargins(0, 0, 0, 0);
    paramAGB_ = MakeButton(tr("Commands"), paramATB_, QStringLiteral("Vyla Commands"),
                           {QStringLiteral("Insert or edit command via an interactive command list.")});
    paramRow->addWidget(paramAGB_);
    syntaxErrorAGB_ = MakeButton(tr("Next Error"), paramATB_, QStringLiteral("Goto Next Syntax Error"),
                                 {QStringLiteral("Move caret to the next syntax error."),
                                  QStringLiteral("If no next error is found, wrap around to the previous error is done.")});
    syntaxErrorAGB_->setObjectName(QStringLiteral("SyntaxErrorAGB"));
    syntaxErrorAGB_->setEnabled(false);
    paramRow->addWidget(syntaxErrorAGB_);
    connect(syntaxErrorAGB_, &QAbstractButton::clicked, this, [this] { NextSyntaxErrorAExecute(); });
    paramATBAction_ = commandATBP_->addWidget(paramATB_);
    // Shown by Setup where the commands pop-up exists.
    paramAGB_->hide();
    main->addWidget(commandATBP_);

    // Stacks entry above response. Index 1 is the response panel, whose size the handler at the
    // end stores as responseHeight_.
    horizontalAS_ = new QSplitter(Qt::Vertical, this);
    horizontalAS_->setObjectName(QStringLiteral("HorizontalAS"));
    horizontalAS_->setHandleWidth(4);
    horizontalAS_->setChildrenCollapsible(false);
    main->addWidget(horizontalAS_, 1);

    // ---- entry
    entryPanel_ = new QWidget(horizontalAS_);
    // These minimums, 150 for entry and 70 for response, bound the splitter; SetResponseHeight
    // reserves 150 plus the 4-pixel handle for the entry.
    entryPanel_->setMinimumHeight(150);
    auto *entryBox = new QVBoxLayout(entryPanel_);
    entryBox->setContentsMargins(0, 0, 0, 0);
    entryBox->setSpacing(0);
    QHBoxLayout *row = nullptr;
    entryBox->addWidget(TitleRow(entryPanel_, row));
    entryLabel_ = new QLabel(tr("Commands to Vyla"), entryPanel_);
    entryLabel_->setObjectName(QStringLiteral("EntryLabel"));
    row->addWidget(entryLabel_, 1);
    entryEraseAGB_ = MakeButton(tr("Erase"), entryPanel_, QStringLiteral("Erase Commands"),
                                {QStringLiteral("Erase commands to be sent to the Vyla panel.")});
    entryHexAGB_ = MakeButton(tr("Hex"), entryPanel_, QStringLiteral("Show Commands in Hex"),
                              {QStringLiteral("Show commands to be sent to the Vyla panel in Hex as well.")});
    entryHexAGB_->SetCheckStyle(true);
    row->addWidget(entryEraseAGB_);
    row->addWidget(entryHexAGB_);
    // Text editor at index 0 and hex panel at index 1, each at least 200 pixels wide;
    // SetEntryHexWidth relies on that order.
    entryAS_ = new QSplitter(Qt::Horizontal, entryPanel_);
    entryAS_->setHandleWidth(4);
    entryAS_->setChildrenCollapsible(false);
    entryBox->addWidget(entryAS_, 1);
    entryLeftPanel_ = new QWidget(entryAS_);
    entryLeftPanel_->setMinimumWidth(200);
    auto *entryLeftBox = new QVBoxLayout(entryLeftPanel_);
    entryLeftBox->setContentsMargins(0, 0, 0, 0);
    entryAM_ = new TSyntaxMemo(entryLeftPanel_);
    entryAM_->setObjectName(QStringLiteral("EntryAM"));
    entryLeftBox->addWidget(entryAM_);
    entryHexPanel_ = new QWidget(entryAS_);
    entryHexPanel_->setMinimumWidth(200);
    auto *entryHexBox = new QVBoxLayout(entryHexPanel_);
    entryHexBox->setContentsMargins(0, 0, 0, 0);
    entryHexBox->setSpacing(0);
    entryHexBox->addWidget(TitleRow(entryHexPanel_, row));
    row->addWidget(new QLabel(tr("Offset"), entryHexPanel_));
    row->addWidget(new QLabel(QStringLiteral("01 02 03"), entryHexPanel_), 1);
    row->itemAt(row->count() - 1)->widget()->setObjectName(QStringLiteral("EntryHexCaptionLabel"));
    entryHexAM_ = new TSyntaxMemo(entryHexPanel_);
    entryHexAM_->setObjectName(QStringLiteral("EntryHexAM"));
    entryHexBox->addWidget(entryHexAM_, 1);

    // ---- response
    responsePanel_ = new QWidget(horizontalAS_);
    responsePanel_->setMinimumHeight(70);
    auto *responseBox = new QVBoxLayout(responsePanel_);
    responseBox->setContentsMargins(0, 0, 0, 0);
    responseBox->setSpacing(0);
    responseBox->addWidget(TitleRow(responsePanel_, row));
    row->addWidget(new QLabel(tr("Response from Vyla"), responsePanel_), 1);
    responseEraseAGB_ = MakeButton(tr("Erase"), responsePanel_, QStringLiteral("Erase Response"),
                                   {QStringLiteral("Erase response sent by the Vyla panel.")});
    responseHexAGB_ = MakeButton(tr("Hex"), responsePanel_, QStringLiteral("Show Response in Hex"),
                                 {QStringLiteral("Show response sent by the Vyla panel in Hex as well.")});
    responseHexAGB_->SetCheckStyle(true);
    closeResponseAGB_ = MakeButton(QStringLiteral("\u00D7"), responsePanel_, QStringLiteral("Close Response Panel"),
                                   {QStringLiteral("Close the reponse panel. It will re-open automatically when the "
                                                   "next reponse is received.")});
    row->addWidget(responseEraseAGB_);
    row->addWidget(responseHexAGB_);
    row->addWidget(closeResponseAGB_);
    responseAS_ = new QSplitter(Qt::Horizontal, responsePanel_);
    responseAS_->setHandleWidth(4);
    responseAS_->setChildrenCollapsible(false);
    responseBox->addWidget(responseAS_, 1);
    responseLeftPanel_ = new QWidget(responseAS_);
    responseLeftPanel_->setMinimumWidth(200);
    auto *responseLeftBox = new QVBoxLayout(responseLeftPanel_);
    responseLeftBox->setContentsMargins(0, 0, 0, 0);
    responseAM_ = new TSyntaxMemo(responseLeftPanel_);
    responseAM_->setObjectName(QStringLiteral("ResponseAM"));
    responseLeftBox->addWidget(responseAM_);
    responseHexPanel_ = new QWidget(responseAS_);
    responseHexPanel_->setMinimumWidth(200);
    auto *responseHexBox = new QVBoxLayout(responseHexPanel_);
    responseHexBox->setContentsMargins(0, 0, 0, 0);
    responseHexBox->setSpacing(0);
    responseHexBox->addWidget(TitleRow(responseHexPanel_, row));
    row->addWidget(new QLabel(tr("Offset"), responseHexPanel_));
    row->addWidget(new QLabel(QStringLiteral("01 02 03"), responseHexPanel_), 1);
    row->itemAt(row->count() - 1)->widget()->setObjectName(QStringLiteral("ResponseHexCaptionLabel"));
    responseHexAM_ = new TSyntaxMemo(responseHexPanel_);
    responseHexAM_->setObjectName(QStringLiteral("ResponseHexAM"));
    responseHexBox->addWidget(responseHexAM_, 1);

    // Hidden scratch editor outside the layouts; Setup gives it the page's scheme.
    tempAM_ = new TSyntaxMemo(this);
    tempAM_->setObjectName(QStringLiteral("TempAM"));
    tempAM_->hide();
    tempAM_->SetText(QStringLiteral("Temporary Editor"));

    for (TSyntaxMemo *m : {entryAM_, entryHexAM_, responseAM_, responseHexAM_, tempAM_})
        m->SetMemoFont(EditorFont());
    // Ctrl+A is the page's Add (a macro, a message), also while an editor
    // has the keys; Select All stays in the editors' context menu.
    for (TSyntaxMemo *m : {entryAM_, entryHexAM_, responseAM_, responseHexAM_}) {
        if (QsciCommand *selectAll = m->standardCommands()->find(QsciCommand::SelectAll)) {
            selectAll->setKey(0);
            selectAll->setAlternateKey(0);
        }
    }
    entryAM_->SetWordWrap(true);
    entryAM_->SetGutter(48, true);
    entryAM_->SetUserStyles(MemoStyles());
    // Only the entry editor takes input; the two hex views and the response view are read-only,
    // and the response view draws whitespace.
    entryHexAM_->setReadOnly(true);
    entryHexAM_->SetGutter(40, true);
    responseAM_->setReadOnly(true);
    responseAM_->SetWordWrap(true);
    responseAM_->setWhitespaceVisibility(QsciScintilla::WsVisible);
    // The reply's lines break where ReplyWrapPoints says, anew when the text,
    // the width or the zoom changed.
    replyWrapTimer_.setSingleShot(true);
    // Interval 0 merges text, zoom and resize signals from one event-loop round into a single
    // UpdateReplyWrap.
    replyWrapTimer_.setInterval(0);
    connect(&replyWrapTimer_, &QTimer::timeout, this, [this] { UpdateReplyWrap(); });
    connect(responseAM_, &QsciScintilla::textChanged, &replyWrapTimer_, qOverload<>(&QTimer::start));
    connect(responseAM_, &QsciScintillaBase::SCN_ZOOM, &replyWrapTimer_, qOverload<>(&QTimer::start));
    // Only appends keep what the wrap found.
    connect(responseAM_, &QsciScintillaBase::SCN_MODIFIED, this, [this](int position, int type) {
        const int textChange = QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT;
        // An insert or delete before knownBytes, the length the last wrap scan covered, drops the
        // cached breaks. A change at or past it, that is an append, keeps them so the scan can
        // resume.
        if ((type & textChange) && position < replyWrap_.knownBytes)
            replyWrap_ = TReplyWrap{};
    });
    // The watch holds the timer through a QPointer, so a resize after the timer is gone does
    // nothing.
    responseAM_->viewport()->installEventFilter(new TResizeWatch(responseAM_, [timer = QPointer<QTimer>(&replyWrapTimer_)] {
        if (timer)
            timer->start();
    }));
    responseHexAM_->setReadOnly(true);
    responseHexAM_->SetGutter(40, true);

    connect(entryAM_, &TSyntaxMemo::TextChanged, this, [this] { EntryAMChange(); });
    connect(entryAM_, &TSyntaxMemo::CaretMoved, this, [this] { EntryAMCaretPosChanged(); });
    connect(entryAM_, &TSyntaxMemo::FocusLeft, this, [this] { EntryAMExit(); });
    for (TSyntaxMemo *m : {entryAM_, entryHexAM_, responseAM_, responseHexAM_})
        connect(m, &TSyntaxMemo::FocusEntered, this, [this, m] { lastFocusedMemo_ = m; });
    connect(pasteAGB_, &QAbstractButton::clicked, this, [this] {
        // Paste goes to the focused or last-focused editor only when that editor is writable. Copy
        // works on any editor, while Cut, Undo, Redo and Erase always act on the entry editor.
        if (TSyntaxMemo *m = ActiveMemo(); m && !m->isReadOnly())
            m->ExecuteCommand(mc_Paste);
    });
    connect(copyAGB_, &QAbstractButton::clicked, this, [this] {
        if (TSyntaxMemo *m = ActiveMemo())
            m->ExecuteCommand(mc_Copy);
    });
    connect(cutAGB_, &QAbstractButton::clicked, this, [this] { entryAM_->ExecuteCommand(mc_Cut); });
    connect(undoAGB_, &QAbstractButton::clicked, this, [this] { entryAM_->ExecuteCommand(mc_Undo); });
    connect(redoAGB_, &QAbstractButton::clicked, this, [this] { entryAM_->ExecuteCommand(mc_Redo); });
    connect(entryEraseAGB_, &QAbstractButton::clicked, this, [this] { entryAM_->ExecuteCommand(mc_ClearAll); });
    connect(entryHexAGB_, &QAbstractButton::clicked, this, [this] { EntryHexAGBClick(); });
    connect(responseHexAGB_, &QAbstractButton::clicked, this, [this] { ResponseHexAGBClick(); });
    connect(responseEraseAGB_, &QAbstractButton::clicked, this, [this] { ClearResponse(); });
    connect(closeResponseAGB_, &QAbstractButton::clicked, this, [this] { SetResponseVisible(false); });
    // The width is stored only while the hex panel is visible, so a hidden panel's size never
    // replaces the remembered one.
    connect(entryAS_, &QSplitter::splitterMoved, this, [this] {
        if (entryHexPanel_->isVisible())
            entryHexWidth_ = entryAS_->sizes().value(1, entryHexWidth_);
    });
    connect(responseAS_, &QSplitter::splitterMoved, this, [this] {
        if (responseHexPanel_->isVisible())
            responseHexWidth_ = responseAS_->sizes().value(1, responseHexWidth_);
    });
    // The same applies to the response height: it is stored only while the response panel is
    // shown.
    connect(horizontalAS_, &QSplitter::splitterMoved, this, [this] {
        if (responseVisible_)
            responseHeight_ = horizontalAS_->sizes().value(1, responseHeight_);
    });
}

// ------------------------------------------------------------------ life

QString TEditFrame::GetSettingsSection() const
{
    // The kind is clamped into the table's range before indexing.
    return QString::fromLatin1(kSections[std::clamp(pageKind_, 0, 2)]);
}

void TEditFrame::InstallModeKeyFilter() { ModeKeys(); }

// Reads the application-wide key set; false when there is no filter because no application exists
// yet.
bool TEditFrame::IsLetterKeyDown(int key)
{
    TModeKeyFilter *f = ModeKeys();
    return f && f->down.count(key) != 0;
}

bool TEditFrame::IsModeKeyDown() const
{
    // D, M or T by page kind: each frame checks its own mode letter.
    static const int keys[] = {Qt::Key_D, Qt::Key_M, Qt::Key_T};
    return IsLetterKeyDown(keys[std::clamp(pageKind_, 0, 2)]);
}

void TEditFrame::SetWelcomeFilePath(const QString &path) { WelcomeOverride() = path; }

QString TEditFrame::WelcomeFilePath()
{
    if (!WelcomeOverride().isEmpty())
        return WelcomeOverride();
    return GetProgramFolder() + QStringLiteral("/Data/Commands/Welcome.vylp-cmd");
}

QString TEditFrame::LastCommandPath() const
{
    return TMyRegistry::SettingsFolder() + QStringLiteral("LastCommand.txt");
}

// Runs once after construction. The lexers are set before the layout settings and hex refresh.
// BindCommandPopup precedes the codec hook, which is installed only if an assist exists. The entry
// text is loaded before the hooks and services go in.
void TEditFrame::Setup(int pageKind)
{
    // Out-of-range kinds clamp to 0..2, and the messages page starts in text mode 4.
    pageKind_ = std::clamp(pageKind, 0, 2);
    if (pageKind_ == em_messages)
        textMode_ = 4;
    InstallModeKeyFilter();

    // The page's scheme on the entry and the scratch editor, the reply
    // scheme on the response view.
    const TSyntaxScheme *scheme = FindSyntaxScheme(QString::fromLatin1(kSchemes[pageKind_]));
    const QFont font = EditorFont();
    entryLexer_ = new TSchemeLexer(*scheme, font, entryAM_);
    entryAM_->setLexer(entryLexer_);
    tempLexer_ = new TSchemeLexer(*scheme, font, tempAM_);
    tempAM_->setLexer(tempLexer_);
    responseLexer_ = new TSchemeLexer(*FindSyntaxScheme(QStringLiteral("Vyla Response")), font, responseAM_);
    responseAM_->setLexer(responseLexer_);

    // Only the device-commands page keeps the entry Erase button.
    if (pageKind_ != em_commands)
        entryEraseAGB_->hide();
    // Restores the button states and sizes; the two click handlers then apply them as if the user
    // had toggled Hex, showing or hiding each hex panel.
    ReadLayoutSettings();
    EntryHexAGBClick();
    ResponseHexAGBClick();
    SetButtonHints();
    // isSetUp_ gates Shutdown's save of the last commands, so a frame that never ran Setup writes
    // nothing to that file.
    isSetUp_ = true;

    BindCommandPopup();
    // On the macros page the program codec renders commands through this assist. The lambda
    // captures a raw pointer, so Shutdown and the destructor clear the hook while the assist still
    // exists.
    if (pageKind_ == em_macros && assist_) {
        if (TInterpretCommand *codec = GetProgramInterpretCommand()) {
            ICommandAssist *assist = assist_.get();
            codec->OnFormatCommand = [assist](QString &text, const QByteArray &bytes, int codePage) {
                return assist->FormatCommand(text, bytes, codePage);
            };
        }
    }
    if (pageKind_ == em_messages)
        paramATBAction_->setVisible(false);

    // Only the device-commands page keeps the response view and restores text: the last session's
    // commands first, else the welcome file.
    if (pageKind_ != em_commands) {
        SetResponseVisible(false);
    } else {
        // A missing file is no error; a file that fails the checks says so
        // only through the plain-text check.
        const QString last = LastCommandPath();
        if (QFileInfo::exists(last))
            LoadEntryFromFile(last);
        else if (QFileInfo::exists(WelcomeFilePath()))
            LoadEntryFromFile(WelcomeFilePath());
    }
    InstallEditorHooks();
    InstallCommandServices();
    InstallCompletionServices();
    InstallItemServices();
    InstallZoom();
}

void TEditFrame::SetButtonHints()
{
    // The completion shortcut is copied onto the commands button's title.
    if (pageKind_ != em_messages)
        paramAGB_->SetOfficeHint({QStringLiteral("Vyla Commands (Ctrl+Space)"),
                                  {QStringLiteral("Insert or edit command via an interactive command list.")},
                                  QPixmap()});
}

void TEditFrame::Activate()
{
    // Marks the page active, refits the gutters and hex panels to the current width, and turns
    // listening on except on the messages page.
    pageActive_ = true;
    FitGutters();
    FitHexPanels();
    if (pageKind_ != em_messages && OnListenMode)
        OnListenMode(true);
    EntryAMChange();
    if (pageKind_ != em_messages) {
        // The options are reread on each activation, so a changed option takes effect the next
        // time the page is activated; the messages page always keeps auto-help off.
        TMyRegistry registry;
        autoParmEnabled_ = ReadProgramOptionInt(registry, QStringLiteral("AutoParmShow")) != 0;
        autoHelpEnabled_ = ReadProgramOptionInt(registry, QStringLiteral("AutoHelpShow")) != 0;
    } else {
        autoHelpEnabled_ = false;
    }
    // assist_ is null when no factory was installed, and the frame then runs without it.
    if (assist_)
        assist_->SetAutoHelp(autoHelpEnabled_);
    UpdateCompletionItems();
    // A summary that waited for this page shows at once.
    int withErrors = 0;
    if (CountSyntaxErrors(withErrors) > 0)
        SyntaxErrorMsgTimerTimer();
}

// Undoes Activate: stops the error summary, empties the status text, stops listening and removes
// the entry's hint.
void TEditFrame::Deactivate()
{
    syntaxErrorMsgTimer_.stop();
    if (OnStatusText)
        OnStatusText(0, QString());
    if (pageKind_ != em_messages && OnListenMode)
        OnListenMode(false);
    SetOfficeHint(entryAM_, {});
    pageActive_ = false;
}

void TEditFrame::Shutdown()
{
    // shuttingDown_ makes repeated calls return at once.
    if (shuttingDown_)
        return;
    shuttingDown_ = true;
    // Timers and the hover hook stop first so nothing fires during teardown. Layout and, for
    // device commands, the entry text are saved before the assist and the hooks go.
    changeTimer_.stop();
    syntaxCheckTimer_.stop();
    syntaxErrorMsgTimer_.stop();
    autoParmTimer_.stop();
    if (hover_)
        hover_->Hook(false);
    ShutdownHex();
    WriteLayoutSettings();
    if (pageKind_ == em_commands && isSetUp_)
        SaveMemoToFile(entryAM_, LastCommandPath(), true, 0, 1);
    // The codec hook is cleared before assist_.reset() because it holds a raw pointer to the
    // assist.
    if (pageKind_ == em_macros) {
        if (TInterpretCommand *codec = GetProgramInterpretCommand())
            codec->OnFormatCommand = nullptr;
    }
    ReleaseCommandPopup();
    assist_.reset();
    editorHooks_.clear();
}

void TEditFrame::ReadLayoutSettings()
{
    TMyRegistry registry;
    const QString section = GetSettingsSection();
    // When nothing is stored, both hex panels are hidden and 300 pixels wide, and the response is
    // 200 pixels high.
    entryHexAGB_->SetDown(registry.ReadInteger(QStringLiteral("HexEntryVisible"), 0, section) != 0);
    SetEntryHexWidth(registry.ReadInteger(QStringLiteral("HexEntryWidth"), 300, section));
    responseHexAGB_->SetDown(registry.ReadInteger(QStringLiteral("HexResponseVisible"), 0, section) != 0);
    SetResponseHexWidth(registry.ReadInteger(QStringLiteral("HexResponseWidth"), 300, section));
    SetResponseHeight(registry.ReadInteger(QStringLiteral("ResponseHeight"), 200, section));
}

void TEditFrame::WriteLayoutSettings()
{
    TMyRegistry registry;
    const QString section = GetSettingsSection();
    registry.WriteInteger(QStringLiteral("HexEntryVisible"), entryHexAGB_->Down() ? 1 : 0, section);
    registry.WriteInteger(QStringLiteral("HexEntryWidth"), entryHexWidth_, section);
    registry.WriteInteger(QStringLiteral("HexResponseVisible"), responseHexAGB_->Down() ? 1 : 0, section);
    registry.WriteInteger(QStringLiteral("HexResponseWidth"), responseHexWidth_, section);
    registry.WriteInteger(QStringLiteral("ResponseHeight"), responseHeight_, section);
}

// ------------------------------------------------------------------ layout

int &TEditFrame::FitRememberedWidth()
{
    // One width shared by all frames, so FitHexPanels' growth test compares with whichever frame
    // fitted last.
    static int width = 0;
    return width;
}

// The total is at least the width plus 204, the left panel's 200-pixel minimum plus the 4-pixel
// handle. An 800-pixel splitter with width 300 gets sizes 496 and 300; a 400-pixel one gets 200
// and 300 from a total of 504.
void TEditFrame::SetEntryHexWidth(int width)
{
    entryHexWidth_ = std::max(0, width);
    const int total = std::max(entryAS_->width(), entryHexWidth_ + 204);
    entryAS_->setSizes({total - entryHexWidth_ - 4, entryHexWidth_});
}

void TEditFrame::SetResponseHexWidth(int width)
{
    responseHexWidth_ = std::max(0, width);
    const int total = std::max(responseAS_->width(), responseHexWidth_ + 204);
    responseAS_->setSizes({total - responseHexWidth_ - 4, responseHexWidth_});
}

// The same rule vertically with 154: the entry panel's 150-pixel minimum plus the handle. A
// 600-pixel splitter with height 200 gets sizes 396 and 200.
void TEditFrame::SetResponseHeight(int height)
{
    responseHeight_ = std::max(0, height);
    const int total = std::max(horizontalAS_->height(), responseHeight_ + 154);
    horizontalAS_->setSizes({total - responseHeight_ - 4, responseHeight_});
}

int TEditFrame::EntryHexWidth() const { return entryHexWidth_; }
int TEditFrame::ResponseHexWidth() const { return responseHexWidth_; }
int TEditFrame::ResponseHeight() const { return responseHeight_; }

// The width is taken from the parent, and is at least 404. A hex panel shrinks only when the frame
// has not grown since the last fit and the text side would fall to 200 pixels or less; the hex
// width then becomes w - 204. For example, with w 600 and hex width 450 the left side is 146, so
// the hex width becomes 396.
void TEditFrame::FitHexPanels()
{
    const int client = parentWidget() ? parentWidget()->width() : width();
    const int w = std::max(404, client);
    const bool wider = w > FitRememberedWidth();
    FitRememberedWidth() = w;
    auto fit = [&](int hexWidth, auto setWidth) {
        const int leftWidth = w - hexWidth - 4;
        if (!wider && leftWidth <= 200 && hexWidth > w - 204) {
            hexPanelFitting_ = true;
            setWidth(w - 204);
            hexPanelFitting_ = false;
        }
    };
    fit(entryHexWidth_, [this](int v) { SetEntryHexWidth(v); });
    fit(responseHexWidth_, [this](int v) { SetResponseHexWidth(v); });
}

bool TEditFrame::IsResponseVisible() const { return responseVisible_; }

// Showing restores the remembered height; hiding leaves that height stored for next time.
void TEditFrame::SetResponseVisible(bool visible)
{
    if (visible == responseVisible_)
        return;
    responseVisible_ = visible;
    responsePanel_->setVisible(visible);
    if (visible)
        SetResponseHeight(responseHeight_);
}

// Turning hex off cancels a pending hex job before the panel hides; turning it on reapplies the
// stored width and refreshes the dump.
void TEditFrame::EntryHexAGBClick()
{
    if (!entryHexAGB_->Down())
        CancelEntryHexJob();
    entryHexPanel_->setVisible(entryHexAGB_->Down());
    if (entryHexAGB_->Down()) {
        SetEntryHexWidth(entryHexWidth_);
        UpdateEntryHex(false);
    }
}

void TEditFrame::ResponseHexAGBClick()
{
    // Unlike the entry side, no job is cancelled when the response dump is hidden.
    responseHexPanel_->setVisible(responseHexAGB_->Down());
    if (responseHexAGB_->Down()) {
        SetResponseHexWidth(responseHexWidth_);
        UpdateResponseHex();
    }
}

// A real mode change rebuilds the hex entry view; setting the same mode does nothing.
void TEditFrame::SetWhiteSpaceMode(int mode)
{
    if (mode == textMode_)
        return;
    textMode_ = mode;
    UpdateHexEntry(true);
}

bool TEditFrame::HasSelection() const { return entryAM_->SelLength() > 0; }

// Only the four layout editors are checked; the scratch editor is never returned.
TSyntaxMemo *TEditFrame::GetFocusedMemo() const
{
    for (TSyntaxMemo *m : {entryAM_, entryHexAM_, responseAM_, responseHexAM_}) {
        if (m->hasFocus())
            return m;
    }
    return nullptr;
}

// Focused editor first, then the last one focused, then the entry editor.
TSyntaxMemo *TEditFrame::ActiveMemo() const
{
    if (TSyntaxMemo *m = GetFocusedMemo())
        return m;
    return lastFocusedMemo_ ? lastFocusedMemo_ : entryAM_;
}

// ------------------------------------------------------------ hooks

void TEditFrame::InstallEditorHooks()
{
    // Cleared first so a repeated call does not hook twice. Every editor's viewport is hooked for
    // mouse events, and the entry editor also gets a key hook on the widget itself.
    editorHooks_.clear();
    for (TSyntaxMemo *m : {entryAM_, responseAM_, entryHexAM_, responseHexAM_})
        editorHooks_.push_back(std::make_unique<TWindowProcHook>(m->viewport(), &TEditFrame::EditorWindowHook, this));
    editorHooks_.push_back(std::make_unique<TWindowProcHook>(entryAM_, &TEditFrame::EntryKeyHook, this));
}

void TEditFrame::EditorWindowHook(void *context, QWidget *control, QEvent *event, bool &handled)
{
    auto *self = static_cast<TEditFrame *>(context);
    // The hooks sit on viewports, so the memo is the viewport's parent; any other control is
    // ignored.
    auto *memo = qobject_cast<TSyntaxMemo *>(control ? control->parentWidget() : nullptr);
    if (!memo)
        return;
    if (memo == self->entryAM_) {
        // The hover hint follows the mouse over the entry editor only.
        if (event->type() == QEvent::MouseMove) {
            auto *move = static_cast<QMouseEvent *>(event);
            self->EntryAMMouseMove(move->modifiers(), move->globalPosition().toPoint());
        } else if (event->type() == QEvent::Enter) {
            self->HookShowHint(true);
        } else if (event->type() == QEvent::Leave) {
            self->HookShowHint(false);
        }
    }
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint global = wheel->globalPosition().toPoint();
        // A wheel event whose point lies outside the memo is swallowed.
        if (!memo->rect().contains(memo->mapFromGlobal(global))) {
            handled = true;
            return;
        }
        // Ctrl zooms the editor under the mouse, focused or not.
        if (wheel->modifiers() & Qt::ControlModifier) {
            const QPoint delta = wheel->angleDelta();
            // The larger axis is used, so a horizontal wheel also zooms; each event zooms by one
            // step, whatever the delta's size.
            const int d = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
            if (d != 0)
                self->ZoomMemo(memo, d > 0 ? 1 : -1);
            handled = true;
            return;
        }
        // A focused editor scrolls itself. An unfocused one under the mouse scrolls three lines
        // per event here: a positive delta, wheel up, scrolls 3 lines up.
        if (memo->hasFocus())
            return;
        const int delta = wheel->angleDelta().y();
        memo->SendScintilla(QsciScintillaBase::SCI_LINESCROLL, 0UL, long(delta > 0 ? -3 : 3));
        handled = true;
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        // While the popup-close timer runs, a double-click is swallowed and does not reach the
        // editor.
        if (self->popupCloseTimer_.isActive())
            handled = true;
    }
}

// ------------------------------------------------------------ response

void TEditFrame::AppendResponse(const QByteArray &received)
{
    // Any received data reopens the response panel, even after the user closed it.
    SetResponseVisible(true);
    // Each byte's text as the view keeps it, every line end CR LF: the
    // positions counted here are then those of the view's text, and a line
    // end never grows into the next byte's.
    const auto byteText = [this](char c) {
        if (!ReplyByteText)
            return DefaultReplyByteText(uint8_t(c));
        QString text = ReplyByteText(uint8_t(c));
        if (std::any_of(text.cbegin(), text.cend(), [](QChar ch) { return ch == u'\r' || ch == u'\n'; })) {
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            text.replace(u'\r', u'\n');
            text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        }
        return text;
    };
    // The session hands over everything received so far: when that only
    // grew, and the view still shows what was built last time, only the new
    // bytes are converted and appended. A long reply costs its length, not
    // its length squared.
    const qsizetype known = responseBytes_.size();
    // The fast path needs four things: something shown before, new data that starts with the old,
    // one position record per old byte, and a view length unchanged since the last call. For
    // example, old "AB" and new "ABC" converts and appends only "C".
    const bool grown = known > 0 && received.size() >= known && received.startsWith(responseBytes_) &&
                       responsePositions_.size() == size_t(known) &&
                       ResponseViewLength() == responseViewLength_;
    bool changed = false;
    if (grown) {
        if (received.size() > known) {
            QString t;
            // Each new record starts at the previous byte's end, so record i covers view
            // characters [TextStart, TextEnd). If the old end is 10 and the new byte gives
            // "[ACK]", the record covers 10 to 15.
            int end = responsePositions_.back().TextEnd;
            for (qsizetype i = known; i < received.size(); ++i) {
                const QString one = byteText(received[i]);
                TRawPosInfo record;
                record.TextStart = end;
                end += int(one.size());
                record.TextEnd = end;
                responsePositions_.push_back(record);
                t += one;
            }
            // Wrapped, the component would lay out the whole reply line at
            // every append; the new end is wrapped when it is shown.
            const long wrap = responseAM_->SendScintilla(QsciScintillaBase::SCI_GETWRAPMODE);
            if (wrap != QsciScintillaBase::SC_WRAP_NONE)
                responseAM_->SendScintilla(QsciScintillaBase::SCI_SETWRAPMODE, long(QsciScintillaBase::SC_WRAP_NONE));
            // Inserts at the last old byte's text end, which is the view's end given the length
            // check.
            responseAM_->InsertText(responsePositions_[size_t(known) - 1].TextEnd, t);
            if (wrap != QsciScintillaBase::SC_WRAP_NONE) {
                responseAM_->SendScintilla(QsciScintillaBase::SCI_SETWRAPMODE, wrap);
                // A shown view may be drawn, and so wrapped, before the
                // timer's round: the new end gets its breaks now, and the
                // component wraps it once.
                if (responseAM_->isVisible())
                    UpdateReplyWrap();
            }
            changed = true;
        }
    } else {
        // Full rebuild: positions start from zero. If the view already shows a prefix, only the
        // rest is appended; otherwise all the text is replaced.
        responsePositions_.clear();
        responsePositions_.reserve(size_t(received.size()));
        QString t;
        for (char c : received) {
            const int before = int(t.size());
            t += byteText(c);
            TRawPosInfo record;
            record.TextStart = before;
            record.TextEnd = int(t.size());
            responsePositions_.push_back(record);
        }
        const QString shown = responseAM_->Text();
        if (t.startsWith(shown)) {
            if (t.size() > shown.size()) {
                responseAM_->InsertText(int(shown.size()), t.mid(shown.size()));
                changed = true;
            }
        } else {
            responseAM_->SetText(t);
            changed = true;
        }
    }
    // Other bytes than those the hex view shows: it is dumped anew.
    if (!grown)
        responseHexShown_ = -1;
    // Stored after the update, so the next call's checks compare against this call's result.
    responseBytes_ = received;
    responseViewLength_ = ResponseViewLength();
    if (changed) {
        responseAM_->update();
        UpdateResponseHex();
    }
}

// The character width is averaged from a probe of 100 zeros in the reply's default style; the
// result is 0 when that width or the text area is not positive. For example, an area of 800 with
// characters 8 wide and no end mark gives ceil(100) - 1 = 99 characters that fit, and 98 is
// returned.
int TEditFrame::ReplyViewColumns() const
{
    using B = QsciScintillaBase;
    TSyntaxMemo *m = responseAM_;
    // The text area as the component wraps it: the viewport less the
    // margins, less one character kept for a wrap mark at the line end
    // when one is drawn. A break ends a line only when the character behind
    // it still fits.
    long left = m->SendScintilla(B::SCI_GETMARGINLEFT);
    // The left text margin plus the widths of margins 0 to 4.
    for (int i = 0; i <= 4; ++i)
        left += m->SendScintilla(B::SCI_GETMARGINWIDTHN, (unsigned long)i);
    const double area = double(m->viewport()->width() - left - m->SendScintilla(B::SCI_GETMARGINRIGHT));
    const int style = responseLexer_ ? responseLexer_->StyleId(-1, false) : int(B::STYLE_DEFAULT);
    const QByteArray probe(100, '0');
    const double ch = double(m->SendScintilla(B::SCI_TEXTWIDTH, (unsigned long)style, probe.constData())) / 100.0;
    if (ch <= 0 || area <= 0)
        return 0;
    const bool endMark = m->SendScintilla(B::SCI_GETWRAPVISUALFLAGS) & B::SC_WRAPVISUALFLAG_END;
    const double wrapWidth = endMark ? area - double(int(ch)) : area;
    // n characters fit while their right edge stays left of the wrap width.
    const int fit = int(std::ceil(wrapWidth / ch)) - 1;
    return std::max(fit - 1, 0);
}

void TEditFrame::UpdateReplyWrap()
{
    using B = QsciScintillaBase;
    if (!responseLexer_)
        return;
    // With wrapping off the column count is 0, which clears the twin ranges below.
    const int columns = responseAM_->wrapMode() != QsciScintilla::WrapNone ? ReplyViewColumns() : 0;
    TReplyWrap &w = replyWrap_;
    // A new column count throws away every cached break and twin range.
    if (columns != w.columns) {
        w = TReplyWrap{};
        w.columns = columns;
    }
    if (columns <= 0) {
        responseLexer_->SetTwinRanges({});
        return;
    }
    // Every other piece after a break in the twin style.
    const auto addTwins = [](std::vector<std::pair<int, int>> &twins, const std::vector<int> &breaks, int end) {
        // Pairs breaks 0 with 1, 2 with 3 and so on, and an odd last break runs to end. Breaks 10,
        // 20 and 30 with end 35 give 10 to 20 and 30 to 35.
        for (size_t i = 0; i < breaks.size(); i += 2)
            twins.emplace_back(breaks[i], i + 1 < breaks.size() ? breaks[i + 1] : end);
    };
    // The greedy scan of ReplyWrapPoints finds each break from the text
    // behind the one before: the breaks found stay while text is only
    // appended, and the scan goes on from the last of them.
    const int lines = responseAM_->lines();
    int end = w.resume;
    // Resumes at the first unfinished line, w.lines, from resumeByte in the view and resume in
    // characters; each later line starts at its own line start.
    for (int line = w.lines; line < lines; ++line) {
        const long lineEnd = responseAM_->SendScintilla(B::SCI_GETLINEENDPOSITION, (unsigned long)line);
        const long from = line == w.lines ? w.resumeByte
                                          : responseAM_->SendScintilla(B::SCI_POSITIONFROMLINE, (unsigned long)line);
        const QString rest = lineEnd > from ? responseAM_->text(int(from), int(lineEnd)) : QString();
        const int start = line == w.lines ? w.resume : end;
        std::vector<int> found = ReplyWrapPoints(rest, columns - 1);
        for (int &b : found)
            b += start;
        end = start + int(rest.size());
        if (line + 1 < lines) {
            // The line is complete.
            w.breaks.insert(w.breaks.end(), found.begin(), found.end());
            addTwins(w.twins, w.breaks, end);
            w.breaks.clear();
            w.lines = line + 1;
            const long next = responseAM_->SendScintilla(B::SCI_POSITIONFROMLINE, (unsigned long)(line + 1));
            // resume counts characters including the line end, so break positions stay in the same
            // units as ReplyWrapPoints' results.
            w.resume = end + int(responseAM_->text(int(lineEnd), int(next)).size());
            w.resumeByte = next;
            end = w.resume;
        } else if (!found.empty()) {
            w.breaks.insert(w.breaks.end(), found.begin(), found.end());
            // Turns the last break's character offset on this line into a byte position for the
            // next resume.
            w.resumeByte = responseAM_->SendScintilla(B::SCI_POSITIONRELATIVECODEUNITS, (unsigned long)from,
                                                      long(found.back() - start));
            w.resume = found.back();
        }
    }
    // Records the length covered, which the SCN_MODIFIED handler compares against.
    w.knownBytes = responseAM_->SendScintilla(B::SCI_GETLENGTH);
    // The finished lines' twins are copied and the open line's pieces added to the copy, so the
    // cache keeps only finished lines.
    std::vector<std::pair<int, int>> twins(w.twins);
    addTwins(twins, w.breaks, end);
    responseLexer_->SetTwinRanges(std::move(twins));
}

long TEditFrame::ResponseViewLength() const { return responseAM_->SendScintilla(QsciScintillaBase::SCI_GETLENGTH); }

// Tells the owner first, then cancels hex work and resets the bytes, positions, both views and the
// stored view length, so the next AppendResponse rebuilds from scratch.
void TEditFrame::ClearResponse()
{
    if (OnClearResponse)
        OnClearResponse();
    CancelResponseHexJob();
    responseBytes_.clear();
    responsePositions_.clear();
    responseAM_->SetText(QString());
    responseViewLength_ = 0;
    responseHexAM_->SetText(QString());
    responseHexShown_ = -1;
}

// ------------------------------------------------------------ the parameter editor's view

int TEditFrame::CaretPosition() const { return entryAM_->CaretPos(); }

QPoint TEditFrame::TextPosToScreen(int position) const
{
    // The text position becomes the component's position, and the point just below its line is
    // mapped to global coordinates for a pop-up.
    const long byte = entryAM_->ByteOfPos(position);
    const int x = int(entryAM_->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, byte));
    const int y = int(entryAM_->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, byte));
    const int lineHeight = int(entryAM_->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
    return entryAM_->viewport()->mapToGlobal(QPoint(x, y + lineHeight));
}

void TEditFrame::FocusEditor() { entryAM_->setFocus(Qt::OtherFocusReason); }

void TEditFrame::SetCaretIndicator(bool on)
{
    // Turns caret stickiness off and shows or hides the current-line highlight as the caret
    // indicator.
    entryAM_->SendScintilla(QsciScintillaBase::SCI_SETCARETSTICKY, 0UL);
    entryAM_->setCaretLineVisible(on);
}

void TEditFrame::ReportInternalError(const std::exception &e)
{
    // The exception text is HTML-escaped before it goes into the message.
    ShowMsgBox(QStringLiteral("Internal error\f%1").arg(EscapeHtml(QString::fromUtf8(e.what()))), MB_ICONHAND);
}
