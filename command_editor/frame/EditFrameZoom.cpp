// The editors' font and zoom. Every style of the lexers and the line numbers
// use one fixed-pitch face at a point size, so the text follows the screen's
// resolution and the scale factor; the user zooms each editor with Ctrl+wheel
// or the zoom keys, and the zoom of each editor is kept in the page's section.
#include "command_editor/frame/EditFrame.h"

#include "command_editor/services/HexLayout.h"
#include "foundation/MyRegistry.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/memo/SyntaxMemo.h"

#include <QAction>
#include <QFontDatabase>

namespace {

constexpr int kFontPoints = 10;
constexpr int kEntryGutter = 48;
// Where the zoom of each editor is kept, in the order of ZoomedMemos.
const char *const kZoomKeys[] = {"EntryZoom", "EntryHexZoom", "ResponseZoom", "ResponseHexZoom"};

// The designed face where it is installed, else the desktop's fixed-pitch
// face (fontconfig's "monospace").
QString EditorFamily()
{
    static const QString family = [] {
        const QString designed = QStringLiteral("Courier New");
        if (QFontDatabase::hasFamily(designed))
            return designed;
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return family;
}

} // namespace

QFont TEditFrame::EditorFont()
{
    QFont font(EditorFamily());
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(kFontPoints);
    return font;
}

std::array<TSyntaxMemo *, 4> TEditFrame::ZoomedMemos() const
{
    return {entryAM_, entryHexAM_, responseAM_, responseHexAM_};
}

int TEditFrame::MemoZoom(TSyntaxMemo *memo) const
{
    return memo ? int(memo->SendScintilla(QsciScintillaBase::SCI_GETZOOM)) : 0;
}

void TEditFrame::ZoomMemo(TSyntaxMemo *memo, int step)
{
    if (!memo)
        return;
    if (step > 0)
        memo->zoomIn();
    else if (step < 0)
        memo->zoomOut();
    else
        memo->zoomTo(0);
}

void TEditFrame::InstallZoom()
{
    // The lexers brought their own fonts: the line numbers get the face
    // again after them.
    for (TSyntaxMemo *memo : ZoomedMemos())
        memo->setMarginsFont(EditorFont());
    TMyRegistry registry;
    const QString section = GetSettingsSection();
    const auto memos = ZoomedMemos();
    for (size_t i = 0; i < memos.size(); ++i) {
        TSyntaxMemo *memo = memos[i];
        memo->zoomTo(registry.ReadInteger(QString::fromLatin1(kZoomKeys[i]), 0, section));
        const QString key = QString::fromLatin1(kZoomKeys[i]);
        connect(memo, &QsciScintillaBase::SCN_ZOOM, this, [this, memo, key] {
            TMyRegistry().WriteInteger(key, MemoZoom(memo), GetSettingsSection());
            FitGutters();
        });
    }
    // The keys act on the editor that has the focus. Ctrl with the keypad's
    // plus and minus folds the item blocks, Ctrl+0 goes to bookmark 0: the
    // zoom keys are those of the main keyboard, and Ctrl+Num/ resets.
    const auto make = [this](const char *name, const QString &caption, const QList<QKeySequence> &keys, int step) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, [this, step] { ZoomMemo(ActiveMemo(), step); });
        addAction(a);
        return a;
    };
    zoomInA_ = make("ZoomInA", tr("Zoom &In"),
                    {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}, 1);
    zoomOutA_ = make("ZoomOutA", tr("Zoom &Out"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, -1);
    zoomResetA_ = make("ZoomResetA", tr("&Reset Zoom"),
                       {QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Slash))}, 0);
    FitGutters();
}

void TEditFrame::FitGutters()
{
    // The line numbers of five digits fit at any zoom; the designed width
    // stays the least.
    const int digits = entryAM_->TextWidth(QsciScintillaBase::STYLE_LINENUMBER, QStringLiteral("99999"));
    entryAM_->SetGutter(std::max(ScaleToFormDpi(this, kEntryGutter), digits + ScaleToFormDpi(this, 8)), true);
    for (TSyntaxMemo *view : {entryHexAM_, responseHexAM_}) {
        const int bytesPerLine = GetHexBytesPerLine(view);
        const QString widest = HexGutterText(std::max(0, view->LineTotal() - 1), bytesPerLine);
        view->setMarginWidth(0, view->TextWidth(0, widest) + 8);
    }
    if (isSetUp_) {
        EntryHexPanelResize();
        ResponseHexPanelResize();
    }
}
