// The dialog's construction, Init, modes and view options, the conversion
// options the font page sets, and what it keeps in the settings.
#include "fonts/convert_dialog/FontForm.h"

#include "fonts/convert_dialog/CharClassLexer.h"
#include "fonts/convert_dialog/FilterEditingUi.h"
#include "fonts/convert_dialog/FilterTableView.h"
#include "fonts/convert_model/FilterGridModel.h"
#include "fonts/convert_model/FilterPictures.h"
#include "fonts/engine/FontConvert.h"
#include "foundation/Characters.h"
#include "foundation/Error.h"
#include "foundation/widgets/MessageBeep.h"
#include "foundation/MyRegistry.h"
#include "foundation/GuiThread.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/WindowProcHook.h"
#include "ui/dialogs/MyFormSave.h"
#include "ui/html/HtmlLayout.h"
#include "ui/kit/CodePageSelectors.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/KitStyles.h"
#include "ui/kit/OfficeSelector.h"
#include "ui/kit/OfficeStatusBar.h"
#include "ui/kit/Ribbon.h"
#include "ui/kit/SpinEdit.h"
#include "ui/memo/SyntaxMemo.h"

#include <QActionGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Holds the dialog registered with SetFontForm; GetFontForm hands it out, and the destructor
// clears it only while it still points to that dialog.
TFontForm *theFontForm = nullptr;

// Settings section for the conversion and view options; kSizes below is the section for the window
// placement and the two panel sizes.
const QString kConvert = QStringLiteral("FontConvert");
const QString kSizes = QStringLiteral("ConvertFontSizes");

// Unscaled defaults: the window size used when no placement was stored and by ResetLayout, and the
// panel sizes ApplyPanelSizes starts from.
constexpr int kDefaultWidth = 900;
constexpr int kDefaultHeight = 650;
constexpr int kFilterPanelDefault = 300;
constexpr int kPreviewPanelDefault = 200;
// Used unscaled by ApplyPanelSizes and through ScaleToFormDpi as the minimum width of both the
// Character Set and the filter panels in BuildPanels.
constexpr int kFilterPanelMin = 300;
constexpr int kPreviewPanelMin = 150;

// Builds a rich-text tool tip: the title in bold, then the notes with a small-font line break and
// a full break between each two. For title "Bold" and notes {"a", "b"} it gives
// "<b>Bold</b><br>a<font size="10"><br></font><br>b"; a single note gets no separator.
QString HintText(const QString &title, const QStringList &notes)
{
    return QStringLiteral("<b>") + title + QStringLiteral("</b><br>") +
           notes.join(QStringLiteral("<font size=\"10\"><br></font><br>"));
}

// Turns the filter picture with this index into a pixmap for buttons, menus and the status bar.
QPixmap Picture(int index)
{
    return QPixmap::fromImage(FilterPicture(index));
}

// The grid's editors: 80 characters for names, 6 for codes; codes in hex
// mode take the mask "0x" and four hexadecimal digits.
class TFilterCellDelegate : public QStyledItemDelegate {
public:
    // onKey receives the grid navigation keys typed inside an editor and returns true when it has
    // handled them.
    TFilterCellDelegate(TFontFormModel &model, std::function<bool(int, Qt::KeyboardModifiers)> onKey, QObject *parent)
        : QStyledItemDelegate(parent), model_(model), onKey_(std::move(onKey))
    {
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Only line-edit editors get limits; an editor of any other type is returned unchanged.
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            // Read back in eventFilter, which has only the editor object, to tell a code cell from
            // a name cell.
            edit->setProperty("codeColumn", index.column() != FILTER_COL_NAME);
            if (index.column() == FILTER_COL_NAME) {
                edit->setMaxLength(FilterNameMaxLength);
            } else {
                edit->setMaxLength(6);
                // The base is fixed when the editor is made; ShowHexAGBClick closes any open
                // editor before switching bases, so an editor never keeps the mask of the other
                // base. The mask's literal "0x", upper-case conversion and four required hex
                // digits make the six characters of the limit above.
                if (model_.HexBase)
                    edit->setInputMask(QStringLiteral("\\0\\x>HHHH;0"));
            }
        }
        return w;
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o = option;
        // Only the picture column is re-laid: style options are filled from the index so the
        // decoration can be centred on top.
        if (index.column() == FILTER_COL_IMAGE) {
            // The picture alone, centred.
            initStyleOption(&o, index);
            o.decorationAlignment = Qt::AlignCenter;
            o.decorationPosition = QStyleOptionViewItem::Top;
            o.displayAlignment = Qt::AlignCenter;
        }
        QStyledItemDelegate::paint(painter, o, index);
        // Drawn after the base paint so the 15-pixel mark sits over the cell's bottom-right corner
        // whatever the cell holds.
        if (index.data(FilterEditMarkRole).toBool()) {
            const QImage mark = FilterPicture(PICTURE_EDIT_MARK);
            painter->drawImage(QPoint(option.rect.right() - 15, option.rect.bottom() - 15), mark);
        }
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // Tab, Backtab, Up and Down go to onKey first; when it reports them handled they are
        // consumed, so the editor does not also act on them.
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // The grid's own navigation also from inside the editor.
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Up ||
                 key->key() == Qt::Key_Down) &&
                onKey_ && onKey_(key->key(), key->modifiers()))
                return true;
            auto *edit = qobject_cast<QLineEdit *>(object);
            const QString text = key->text();
            // In a code cell a printable character that is not a digit of the current base is
            // refused with a beep: in decimal mode "a" beeps, in hex mode "a" passes and the mask
            // upper-cases it. Backspace, Delete and arrows have no printable text and pass.
            if (edit && edit->property("codeColumn").toBool() && !text.isEmpty() && text[0].isPrint()) {
                const QChar c = text[0];
                const bool ok = model_.HexBase ? IsHexDigitChar(c) : c.isDigit();
                if (!ok) {
                    MessageBeep();
                    return true;
                }
            }
        }
        // Everything else, such as Enter and Escape, goes through the standard delegate handling.
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TFontFormModel &model_;
    std::function<bool(int, Qt::KeyboardModifiers)> onKey_;
};

} // namespace

TFontForm *GetFontForm() { return theFontForm; }
void SetFontForm(TFontForm *form) { theFontForm = form; }

// Runs the dialog modally and fills result only on OK; done() has already stored the close
// settings on OK and Cancel alike.
bool RunFontForm(TFontForm &form, TFontFormResult &result)
{
    if (form.exec() != QDialog::Accepted)
        return false;
    result = form.Result();
    return true;
}

// The program's registry when one exists; otherwise one made on the first call and kept with the
// dialog, so every later read and write of this run goes to that same object.
TMyRegistry &TFontForm::Settings()
{
    if (TMyRegistry *r = GetMyRegistry())
        return *r;
    if (!ownRegistry_)
        ownRegistry_ = std::make_unique<TMyRegistry>();
    return *ownRegistry_;
}

TFontForm::TFontForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Convert Installed Font"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    // The designed minimum is kept apart because FitOnWorkArea may lower the real minimum to what
    // a small screen can hold.
    designedMinimum_ = QSize(ScaleToFormDpi(this, 890), ScaleToFormDpi(this, 570));
    setMinimumSize(designedMinimum_);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    // State first, then the widgets, which read it.
    model_ = new TFontFormModel(this);
    // The grid's item model presents the filter rows of the form model and is the model the grid
    // view shows.
    gridModel_ = new TFilterGridModel(*model_, this);
    // Set while the widgets are built and first filled; ShowGlyphLessAGBClick returns early while
    // it is set, and Prepare and ApplyModeLayout use it the same way around their own programmatic
    // changes.
    updating_ = true;
    BuildToolBar();
    BuildPanels();
    BuildStatusBar();
    // Runs before initialised_ is set, so only the menu checks, the button state and status panel
    // 1 change; Prepare later applies the stored bits per pixel.
    SetBitsPerPixel(1);
    updating_ = false;

    // The code pages.
    FillCodePageList(FontCodePageAOS);

    // Code-page layout, filter groups hidden until Unicode mode.
    UnicodeAGB->SetDown(false);
    // The dialog starts in code-page mode: ApplyModeLayout hides the filter bars, the filter panel
    // and the sample-file submenu.
    model_->UnicodeMode = false;
    ApplyModeLayout();

    // View options and the ANSI page.
    TMyRegistry &s = Settings();
    // Hex is on when nothing is stored (default 1); glyph-less and filtered-only default to off.
    ShowHexAGB->SetDown(s.ReadInteger(QStringLiteral("FontHexNumberBase"), 1, kConvert) != 0);
    model_->HexBase = ShowHexAGB->Down();
    updating_ = true;
    ShowGlyphLessAGB->SetDown(s.ReadInteger(QStringLiteral("ShowGlyphLess"), 0, kConvert) != 0);
    model_->GlyphLessShown = ShowGlyphLessAGB->Down();
    ViewFilteredOnlyAGB->SetDown(s.ReadInteger(QStringLiteral("ViewFilteredOnly"), 0, kConvert) != 0);
    model_->FilteredOnly = ViewFilteredOnlyAGB->Down();
    // The selector shows the system code page; if that yields no page (zero or less), the ANSI
    // code page is used.
    model_->CodePage = SelectSystemCodePage(FontCodePageAOS);
    if (model_->CodePage <= 0)
        model_->CodePage = GetAnsiCodePage();
    updating_ = false;

    // The default face until Init restores the recent one.
    const std::vector<QString> faces = InstalledFaceNames();
    QStringList names;
    for (const QString &n : faces)
        names << n;
    FontNameAOFS->SetItems(names);
    model_->Font.Name = names.contains(QStringLiteral("DejaVu Sans")) ? QStringLiteral("DejaVu Sans")
                                                                      : (names.isEmpty() ? QString() : names.first());
    model_->Font.Size = 10;
    FillSizeList(model_->Font.Name);
    SyncFontSelectors();
    LoadSampleText();
    ShowCharStatus(0);

    // The Add menu from the script filters, the row actions and the "All
    // Filters" buttons.
    filterEditing_ = new TFilterEditingUi(*this);

    // The grid and its default rows.
    model_->FillDefaultFilterRows();

    // Placement.
    try {
        // Creating or querying the placement store may throw; then placement is not restored or
        // saved and formSave_ stays null for the rest of the dialog's life.
        formSave_ = new TMyFormSave(this);
        formSave_->IniFileName = Settings().FilePath();
        formSave_->RelativPath = false;
        formSave_->Location = TMyFormSave::slIniFile;
        formSave_->IniFileSection = kSizes;
        formSave_->DefPosition = TMyFormSave::dpNoChange;
        formSave_->SizePos = TMyFormSave::spBoth;
        // True only when the store already holds a size or position for this section.
        placementRestored_ = formSave_->GetHasData() != TMyFormSave::spNone;
    } catch (const std::exception &) {
        formSave_ = nullptr;
    }
    if (placementRestored_)
        formSave_->LoadFormSettings();
    // Stored at each close only: a run that never opened the dialog would
    // store the place of a window that was never shown, the screen's corner.
    if (formSave_)
        formSave_->SizePos = TMyFormSave::spNone;
    // Stored panel sizes are used only with a restored placement; otherwise the default window
    // size and panel sizes apply. Both go through ApplyPanelSizes, which clamps them to the
    // current window size.
    if (placementRestored_) {
        ApplyPanelSizes(s.ReadInteger(QStringLiteral("FilterPanelWidth"), kFilterPanelDefault, kSizes),
                        s.ReadInteger(QStringLiteral("PreviewPanelHeight"), kPreviewPanelDefault, kSizes));
    } else {
        resize(kDefaultWidth, kDefaultHeight);
        ApplyPanelSizes(kFilterPanelDefault, kPreviewPanelDefault);
    }

    ConnectHandlers();
    // Each restart of a single-shot timer postpones its timeout, so several resizes within 300 ms
    // rebuild the Character Set panel once, 300 ms after the last one.
    FontNameChangeTimer.setSingleShot(true);
    CharsetResizeTimer.setSingleShot(true);
    CharsetResizeTimer.setInterval(300);
    // The delayed font-name selection is the face preview started from the drop-down list in
    // ConnectHandlers.
    connect(&FontNameChangeTimer, &QTimer::timeout, this, [this] { FontNameAOFSSelect(true); });
    connect(&CharsetResizeTimer, &QTimer::timeout, this, [this] { UpdateCharsetPanel(); });
}

TFontForm::~TFontForm()
{
    // Panel sizes are kept for the next run, the placement at each close.
    TMyRegistry &s = Settings();
    // FilterPanelWidth and PreviewPanelHeight give the pending sizes when the dialog is hidden, so
    // a closed dialog writes the sizes captured at its last close.
    s.WriteInteger(QStringLiteral("FilterPanelWidth"), FilterPanelWidth(), kSizes);
    s.WriteInteger(QStringLiteral("PreviewPanelHeight"), PreviewPanelHeight(), kSizes);
    // The widgets outlive this object's members (the base class frees
    // them): nothing they do while going may reach a handler here.
    hooks_.clear();
    // Removes the filters from exactly the objects BuildPanels and ConnectHandlers installed them
    // on, the viewport and the size box's line edit included.
    for (QObject *watched : std::initializer_list<QObject *>{CharsetSM, CharsetSM->viewport(), SampleTextSM, FilterASG,
                                                             FontSizeAOFSS, FontSizeAOFSS->lineEdit()})
        watched->removeEventFilter(this);
    AntiAliasAGB->removeEventFilter(this);
    // The selectors' callbacks capture this dialog; clearing them keeps a selector that fires
    // while it is destroyed from calling into it.
    FontNameAOFS->OnSelect = nullptr;
    FontNameAOFS->OnEnter = nullptr;
    FontNameAOFS->OnExit = nullptr;
    FontCodePageAOS->OnEnter = nullptr;
    FontCodePageAOS->OnExit = nullptr;
    FontNameAOFS->OnDropDown = nullptr;
    FontCodePageAOS->OnSelect = nullptr;
    for (TKitFieldBase *field : std::initializer_list<TKitFieldBase *>{FontStartAOSE, FontEndAOSE, FontStartAOE, FontEndAOE}) {
        field->OnChange = nullptr;
        field->OnExit = nullptr;
    }
    StatusBar->OnDrawPanel = nullptr;
    FontNameChangeTimer.stop();
    CharsetResizeTimer.stop();
    // Cuts the model's connections to this dialog, including FiltersUpdated, which would otherwise
    // restyle the memos.
    model_->disconnect(this);
    // Blocks every descendant's signals so none emitted while the base classes delete the widgets
    // reaches the lambdas connected in BuildPanels and ConnectHandlers.
    for (QObject *child : findChildren<QObject *>())
        child->blockSignals(true);
    // Clears the registration only when it still names this dialog, so a dialog registered later
    // keeps its entry.
    if (theFontForm == this)
        theFontForm = nullptr;
}

// ---------------------------------------------------------------- layout

void TFontForm::BuildToolBar()
{
    // A pager with its tab row hidden and a single page carries all tool bars.
    Pager = new TRibbonPager(this);
    Pager->SetTabRowVisible(false);
    page_ = new TRibbonPage(QStringLiteral("Convert"));
    Pager->AddPage(page_);

    // A picture index of -1 means a button without a picture; with check set the button stays down
    // after a click.
    auto glow = [this](const QString &caption, int picture, bool check) {
        auto *b = new TGlowButton(caption, this);
        if (picture >= 0)
            b->SetPicture(Picture(picture));
        b->SetCheckStyle(check);
        // The memo or the grid keeps the focus while the tool bar is used.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };

    appearanceBar_ = new TRibbonToolBar(QStringLiteral("Appearance  "));
    FontNameAOFS = new TOfficeSelector(this);
    FontNameAOFS->setObjectName(QStringLiteral("FontNameAOFS"));
    // The name selector shows 15 entries at a time and keeps recent faces on top.
    FontNameAOFS->DropDownCount = 15;
    FontNameAOFS->ShowRecent = true;
    FontNameAOFS->setMinimumWidth(ScaleToFormDpi(this, 160));
    FontNameAOFS->setToolTip(HintText(QStringLiteral("Font"), {QStringLiteral("Select font from list."),
                                                              QStringLiteral("Please note that not every font has "
                                                                             "glyphs for all selected characters.")}));
    FontSizeAOFSS = new QComboBox(this);
    FontSizeAOFSS->setObjectName(QStringLiteral("FontSizeAOFSS"));
    FontSizeAOFSS->setEditable(true);
    // Typed sizes are not added to the list; the size handlers connected in ConnectHandlers read
    // the text.
    FontSizeAOFSS->setInsertPolicy(QComboBox::NoInsert);
    FontSizeAOFSS->setMinimumWidth(ScaleToFormDpi(this, 55));
    FontSizeAOFSS->setToolTip(HintText(QStringLiteral("Font Size"),
                                       {QStringLiteral("Select font size from list or enter the size into the edit "
                                                       "field.")}));
    BoldAGB = glow(QStringLiteral("&Bold"), -1, true);
    BoldAGB->setToolTip(HintText(QStringLiteral("Bold"), {QStringLiteral("Use bold characters.")}));
    ItalicAGB = glow(QStringLiteral("&Italic"), -1, true);
    ItalicAGB->setToolTip(HintText(QStringLiteral("Italic"), {QStringLiteral("Use italic characters.")}));
    AntiAliasAGB = glow(QStringLiteral("&Anti-Aliasing"), -1, true);
    AntiAliasAGB->setToolTip(HintText(
        QStringLiteral("Use Anti-Aliased Characters"),
        {QStringLiteral("Smoothen fonts by using grayscale characters."),
         QStringLiteral("Note that the anti-aliasing effect will not be visible before converting."),
         QStringLiteral("Anti-aliased fonts will occupy bpp (bits per pixel) times the memory of a not anti-aliased "
                        "(1&nbsp;bbp) one."),
         QStringLiteral("Modes AA2 and AA3 need an outline font; bitmap fonts are converted with AA1. Mode AA2 "
                        "usually has no effects on small font sizes.")}));
    // The anti-aliasing menu holds two exclusive groups: bits per pixel and the mode.
    AntiAliasAPM = new QMenu(this);
    bppGroup_ = new QActionGroup(this);
    modeGroup_ = new QActionGroup(this);
    // Each action carries its bits per pixel as data; SetBitsPerPixel checks the one whose data
    // equals the new value.
    const std::pair<const char *, int> bpps[] = {{"&4 bpp Anti-Aliasing", 4},
                                                 {"&3 bpp Anti-Aliasing", 3},
                                                 {"&2 bpp Anti-Aliasing", 2},
                                                 {"&1 bpp (No Anti-Aliasing)", 1}};
    for (auto [caption, tag] : bpps) {
        QAction *a = AntiAliasAPM->addAction(QString::fromLatin1(caption));
        a->setCheckable(true);
        a->setData(tag);
        bppGroup_->addAction(a);
        bppActions_.push_back(a);
        // The init-capture copies the tag into the lambda; a click on the entry already in force
        // does nothing, so no preview refresh happens.
        connect(a, &QAction::triggered, this, [this, tag = tag] {
            if (tag != model_->Bpp)
                SetBitsPerPixel(tag);
        });
    }
    AntiAliasAPM->addSeparator();
    // The tags are the mode values stored as AntiAliasHinting: AA1 is 0, AA3 is 1 and AA2 is 2, so
    // the menu order is not the tag order.
    const std::pair<const char *, int> modes[] = {{"&Vyla Anti-Aliasing (AA1)", 0},
                                                  {"Hinted &Grid-Fit Anti-Aliasing (AA2)", 2},
                                                  {"&Smooth Anti-Aliasing (AA3)", 1}};
    // Mode entries stay enabled only above 1 bpp; SetBitsPerPixel and the menu's aboutToShow keep
    // that.
    for (auto [caption, tag] : modes) {
        QAction *a = AntiAliasAPM->addAction(QString::fromLatin1(caption));
        a->setCheckable(true);
        a->setData(tag);
        modeGroup_->addAction(a);
        modeActions_.push_back(a);
        connect(a, &QAction::triggered, this, [this, tag = tag] { SetAntiAliasMode(tag); });
    }
    // With a split drop-down the button's main part toggles anti-aliasing while its arrow opens
    // the menu.
    AntiAliasAGB->SetDropDownMenu(AntiAliasAPM);
    AntiAliasAGB->SetDropDownSplit(true);
    appearanceBar_->AddControl(FontNameAOFS, false);
    appearanceBar_->AddControl(FontSizeAOFSS, false);
    appearanceBar_->AddControl(BoldAGB, false);
    appearanceBar_->AddControl(ItalicAGB, false);
    appearanceBar_->AddControl(AntiAliasAGB, false);

    unicodeBar_ = new TRibbonToolBar(QStringLiteral("Unicode  "));
    UnicodeAGB = glow(QStringLiteral("&Unicode"), PICTURE_GLYPHS, true);
    UnicodeAGB->setToolTip(HintText(QStringLiteral("Unicode"),
                                    {QStringLiteral("Create Unicode characters (using 2 bytes per character) instead "
                                                    "of code-paged ASCII characters (1 byte per character) when the "
                                                    "button is down.")}));
    unicodeBar_->AddControl(UnicodeAGB, true);

    codePageBar_ = new TRibbonToolBar(QStringLiteral("Code Page  "));
    FontCodePageAOS = new TOfficeSelector(this);
    FontCodePageAOS->setObjectName(QStringLiteral("FontCodePageAOS"));
    FontCodePageAOS->DropDownWidth = ScaleToFormDpi(this, 220);
    FontCodePageAOS->ShowRecent = true;
    FontCodePageAOS->setMinimumWidth(ScaleToFormDpi(this, 150));
    FontCodePageAOS->setToolTip(HintText(QStringLiteral("Code Page"),
                                         {QStringLiteral("Select code page from list."),
                                          QStringLiteral("Please note that not every font has glyphs for all "
                                                         "characters of the selected code page.")}));
    codePageBar_->AddControl(FontCodePageAOS, false);

    rangeBar_ = new TRibbonToolBar(QStringLiteral("First/Last Character  "));
    // Spin fields start at the one-byte range 1..255 of code-page mode; UnicodeAGBClick sets that
    // range again when Unicode mode ends.
    auto spin = [this](const QString &name) {
        auto *s = new TKitSpinEdit(this);
        s->setObjectName(name);
        s->SetRange(1, 255);
        s->SetMaxLength(6);
        s->setMinimumWidth(ScaleToFormDpi(this, 70));
        return s;
    };
    // A character field takes one character, centred in a 28-pixel box.
    auto charEdit = [this](const QString &name) {
        auto *e = new TKitEdit(this);
        e->setObjectName(name);
        e->SetMaxLength(1);
        e->LineEdit()->setAlignment(Qt::AlignCenter);
        e->setFixedWidth(ScaleToFormDpi(this, 28));
        return e;
    };
    FontStartAOSE = spin(QStringLiteral("FontStartAOSE"));
    FontStartAOSE->setToolTip(HintText(QStringLiteral("First Character"),
                                       {QStringLiteral("Set first character to be used for the current font item by "
                                                       "selecting the appropriate decimal / hex ASCII value.")}));
    FontStartAOE = charEdit(QStringLiteral("FontStartAOE"));
    FontStartAOE->setToolTip(HintText(QStringLiteral("First Character (ASCII)"),
                                      {QStringLiteral("Set first character to be used for the current font item by "
                                                      "typing the appropriate character.")}));
    FontEndAOSE = spin(QStringLiteral("FontEndAOSE"));
    FontEndAOSE->setToolTip(HintText(QStringLiteral("Last Character"),
                                     {QStringLiteral("Set last character to be used for the current font item by "
                                                     "selecting the appropriate decimal / hex ASCII value.")}));
    FontEndAOE = charEdit(QStringLiteral("FontEndAOE"));
    FontEndAOE->setToolTip(HintText(QStringLiteral("Last Character (ASCII)"),
                                    {QStringLiteral("Set last character to be used for the current font item by "
                                                    "typing the appropriate character.")}));
    rangeBar_->AddControl(FontStartAOSE, false);
    rangeBar_->AddControl(FontStartAOE, false);
    rangeBar_->AddControl(FontEndAOSE, false);
    rangeBar_->AddControl(FontEndAOE, false);

    viewBar_ = new TRibbonToolBar(QStringLiteral("View  "));
    ShowHexAGB = glow(QStringLiteral("He&x"), -1, true);
    ShowHexAGB->setToolTip(HintText(QStringLiteral("Use Hex Number Base"),
                                    {QStringLiteral("Use Hex number base for all character codes when pressed."),
                                     QStringLiteral("When the button is released decimal values are used.")}));
    ShowGlyphLessAGB = glow(QStringLiteral("&Glyph-Less"), -1, true);
    ShowGlyphLessAGB->setToolTip(HintText(
        QStringLiteral("Show Glyph-Less Characters"),
        {QStringLiteral("Normally characters in the Character Set panel are not shown if they are not included in "
                        "the currently selected font."),
         QStringLiteral("When the button is down, these characters are displayed in orange by using a substitute "
                        "font."),
         QStringLiteral("Note: This option is not available in Unicode mode.")}));
    ViewFilteredOnlyAGB = glow(QStringLiteral("&Filtered Only"), -1, true);
    ViewFilteredOnlyAGB->setToolTip(HintText(
        QStringLiteral("Show Filtered Characters Only"),
        {QStringLiteral("Show only characters to be converted (black) in the Character Set panel."),
         QStringLiteral("Note that when pressing OK, excluded (gray) characters will not be be converted in any "
                        "case.")}));
    // The filtered-only button takes the glyph-less button's place: one
    // of the two is shown, by mode.
    viewSlot_ = new QWidget(this);
    viewStack_ = new QStackedLayout(viewSlot_);
    viewStack_->setContentsMargins(0, 0, 0, 0);
    viewStack_->addWidget(ShowGlyphLessAGB);
    viewStack_->addWidget(ViewFilteredOnlyAGB);
    // The slot is as wide as the wider button, so the View bar keeps its width when the mode swaps
    // the two.
    viewSlot_->setMinimumWidth(std::max(ShowGlyphLessAGB->sizeHint().width(), ViewFilteredOnlyAGB->sizeHint().width()));
    viewBar_->AddControl(ShowHexAGB, false);
    viewBar_->AddControl(viewSlot_, false);

    // Filled by the filter editing.
    filterBar_ = new TRibbonToolBar(QStringLiteral("Character Filter  "));
    allFiltersBar_ = new TRibbonToolBar(QStringLiteral("All Filters  "));

    // The bars appear on the page in this order; ApplyModeLayout shows or hides them by mode.
    for (TRibbonToolBar *bar : {appearanceBar_, unicodeBar_, codePageBar_, rangeBar_, viewBar_, filterBar_,
                                allFiltersBar_})
        page_->AddToolBar(bar);
}

// The null checks let this run from resizeEvent before BuildToolBar has created the pager and
// page.
void TFontForm::ArrangeToolBar()
{
    if (page_)
        page_->Arrange();
    if (Pager)
        Pager->UpdateLayout();
}

void TFontForm::BuildPanels()
{
    // Panel titles are bold plain text, so a caption is never read as markup.
    auto title = [this](const QString &text) {
        auto *l = new QLabel(text, this);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setTextFormat(Qt::PlainText);
        l->setContentsMargins(4, 2, 4, 2);
        return l;
    };

    CharsetSM = new TSyntaxMemo(this);
    CharsetSM->setObjectName(QStringLiteral("CharsetSM"));
    CharsetSM->setReadOnly(true);
    SampleTextSM = new TSyntaxMemo(this);
    SampleTextSM->setObjectName(QStringLiteral("SampleTextSM"));
    SampleTextSM->SetWordWrap(true);
    // Both lexers colour by the same form model; the last argument is true only for the Character
    // Set memo.
    charsetLexer_ = new TCharClassLexer(*model_, *CharsetSM, true);
    sampleLexer_ = new TCharClassLexer(*model_, *SampleTextSM, false);
    CharsetSM->setLexer(charsetLexer_);
    SampleTextSM->setLexer(sampleLexer_);

    auto *charsetPanel = new QWidget(this);
    auto *cl = new QVBoxLayout(charsetPanel);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    cl->addWidget(title(QStringLiteral("Character Set")));
    cl->addWidget(CharsetSM, 1);

    FilterPanel = new QWidget(this);
    auto *fl = new QVBoxLayout(FilterPanel);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(0);
    fl->addWidget(title(QStringLiteral("Character Filter")));
    FilterASG = new TFilterTableView(this);
    FilterASG->setObjectName(QStringLiteral("FilterASG"));
    FilterASG->setModel(gridModel_);
    // The delegate is owned by the grid; its navigation keys go to FilterKeyDown.
    FilterASG->setItemDelegate(new TFilterCellDelegate(
        *model_, [this](int key, Qt::KeyboardModifiers modifiers) { return FilterKeyDown(key, modifiers); }, FilterASG));
    FilterASG->verticalHeader()->setVisible(false);
    FilterASG->verticalHeader()->setDefaultSectionSize(ScaleToFormDpi(this, 22));
    // The Name column takes all spare width; picture, From and To keep fixed widths.
    FilterASG->horizontalHeader()->setSectionResizeMode(FILTER_COL_NAME, QHeaderView::Stretch);
    FilterASG->horizontalHeader()->resizeSection(FILTER_COL_IMAGE, ScaleToFormDpi(this, 22));
    FilterASG->horizontalHeader()->resizeSection(FILTER_COL_FROM, ScaleToFormDpi(this, 60));
    FilterASG->horizontalHeader()->resizeSection(FILTER_COL_TO, ScaleToFormDpi(this, 60));
    {
        QFont hf = FilterASG->horizontalHeader()->font();
        hf.setBold(true);
        FilterASG->horizontalHeader()->setFont(hf);
    }
    FilterASG->setSelectionMode(QAbstractItemView::SingleSelection);
    FilterASG->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With CurrentChanged and AnyKeyPressed, moving to a cell or typing on it opens its editor at
    // once.
    FilterASG->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                               QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    // The grid's own Tab navigation is off; Tab and Backtab are handled through FilterKeyDown.
    FilterASG->setTabKeyNavigation(false);
    FilterASG->setFrameShape(QFrame::NoFrame);
    fl->addWidget(FilterASG, 1);

    // Side by side: the Character Set panel gets all extra width and the filter panel keeps its
    // own, and neither can be collapsed.
    VerticalSplitter = new QSplitter(Qt::Horizontal, this);
    VerticalSplitter->addWidget(charsetPanel);
    VerticalSplitter->addWidget(FilterPanel);
    VerticalSplitter->setChildrenCollapsible(false);
    charsetPanel->setMinimumWidth(ScaleToFormDpi(this, kFilterPanelMin));
    FilterPanel->setMinimumWidth(ScaleToFormDpi(this, kFilterPanelMin));
    VerticalSplitter->setStretchFactor(0, 1);
    VerticalSplitter->setStretchFactor(1, 0);

    BottomPanel = new QWidget(this);
    auto *bl = new QVBoxLayout(BottomPanel);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(0);
    auto *titleBar = new QWidget(this);
    auto *tl = new QHBoxLayout(titleBar);
    tl->setContentsMargins(0, 0, 8, 0);
    tl->setSpacing(5);
    PreviewTitleLabel = title(QStringLiteral("Font Preview"));
    tl->addWidget(PreviewTitleLabel, 1);
    LoadPreviewAGB = new TGlowButton(QStringLiteral("&Load"), this);
    LoadPreviewAGB->setFocusPolicy(Qt::NoFocus);
    LoadPreviewAGB->setToolTip(HintText(QStringLiteral("Load Font Preview"),
                                        {QStringLiteral("Load font preview text either from any text file, from Vyla "
                                                        "text messages or macro strings or show a sample text.")}));
    RefreshPreviewAGB = new TGlowButton(QStringLiteral("&Refresh"), this);
    RefreshPreviewAGB->setFocusPolicy(Qt::NoFocus);
    RefreshPreviewAGB->setToolTip(HintText(QStringLiteral("Refresh"), {QStringLiteral("Refresh preview text by re-reading.")}));
    // Hidden from the start; nothing in this file shows it.
    RefreshPreviewAGB->setVisible(false);
    DefaultPreviewAGB = new TGlowButton(QStringLiteral("&Default"), this);
    DefaultPreviewAGB->setFocusPolicy(Qt::NoFocus);
    tl->addWidget(LoadPreviewAGB);
    tl->addWidget(RefreshPreviewAGB);
    tl->addWidget(DefaultPreviewAGB);
    LoadPreviewAPM = new QMenu(this);
    // The data of Messages and Macros is the same number their click passes to LoadPreviewItems.
    QAction *anyFile = LoadPreviewAPM->addAction(QStringLiteral("Any Text File"));
    anyFile->setData(6);
    LoadPreviewAPM->addSeparator();
    QAction *editable = LoadPreviewAPM->addAction(QStringLiteral("Editable Sample Text"));
    LoadPreviewAPM->addSeparator();
    QAction *messages = LoadPreviewAPM->addAction(QStringLiteral("Vyla Text Messages"));
    messages->setData(2);
    QAction *macros = LoadPreviewAPM->addAction(QStringLiteral("Vyla Macro Strings"));
    macros->setData(8);
    LoadPreviewAPM->addSeparator();
    // Filled anew each time the menu opens; ApplyModeLayout shows it only in Unicode mode.
    sampleFileMenu_ = LoadPreviewAPM->addMenu(Picture(PICTURE_TEXT_FILE), QStringLiteral("Text from Sample Text File Filter"));
    sampleFileMenu_->menuAction()->setData(3);
    LoadPreviewAGB->SetDropDownMenu(LoadPreviewAPM);
    LoadPreviewAGB->SetDropDownSplit(true);
    connect(anyFile, &QAction::triggered, this, [this] {
        // An open grid editor is closed before the file dialog, so it does not stay open behind
        // it.
        HideCellEditor();
        LoadPreviewFile(QString(), false);
    });
    connect(editable, &QAction::triggered, this, [this] { LoadSampleText(); });
    connect(messages, &QAction::triggered, this, [this] { LoadPreviewItems(2, false); });
    connect(macros, &QAction::triggered, this, [this] { LoadPreviewItems(8, false); });
    connect(LoadPreviewAPM, &QMenu::aboutToShow, this, [this] { FillSampleFileFilterMenu(); });
    bl->addWidget(titleBar);
    bl->addWidget(SampleTextSM, 1);

    auto *top = new QWidget(this);
    auto *tpl = new QVBoxLayout(top);
    tpl->setContentsMargins(0, 0, 0, 0);
    tpl->addWidget(VerticalSplitter);
    HorizontalSplitter = new QSplitter(Qt::Vertical, this);
    HorizontalSplitter->addWidget(top);
    HorizontalSplitter->addWidget(BottomPanel);
    HorizontalSplitter->setChildrenCollapsible(false);
    top->setMinimumHeight(ScaleToFormDpi(this, kPreviewPanelMin));
    BottomPanel->setMinimumHeight(ScaleToFormDpi(this, kPreviewPanelMin));
    HorizontalSplitter->setStretchFactor(0, 1);
    HorizontalSplitter->setStretchFactor(1, 0);

    // OK and Cancel end in done(), which stores the close settings either way.
    OkButton = new QPushButton(QStringLiteral("&OK"), this);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    buttons->setContentsMargins(8, 6, 8, 6);

    StatusBar = new TOfficeStatusBar(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Pager);
    layout->addWidget(HorizontalSplitter, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar);

    // Memo fonts: the Character Set memo has its own size.
    QFont charsetFont(model_->Font.Name);
    charsetFont.setPointSize(14);
    charsetLexer_->SetMemoFont(charsetFont);
    CharsetSM->installEventFilter(this);
    SampleTextSM->installEventFilter(this);
    FilterASG->installEventFilter(this);
    // The hooks are owned by hooks_; the destructor clears that list first and removes these event
    // filters.
    hooks_.push_back(std::make_unique<TWindowProcHook>(FilterASG, &TFontForm::GridHook, this));
    hooks_.push_back(std::make_unique<TWindowProcHook>(CharsetSM->viewport(), &TFontForm::MemoWheelHook, this));
    hooks_.push_back(std::make_unique<TWindowProcHook>(SampleTextSM->viewport(), &TFontForm::MemoWheelHook, this));
    CharsetSM->viewport()->installEventFilter(this);
}

void TFontForm::BuildStatusBar()
{
    // Four panels: the first three have fixed widths scaled from StatusPanelWidths, the fourth
    // stretches and is drawn by the callback below.
    StatusBar->SetPanelCount(4);
    for (int i = 0; i < FilterPictureCount; ++i)
        StatusBar->Images.push_back(Picture(i));
    for (int i = 0; i < 3; ++i)
        StatusBar->OfficePanel(i)->SetPanelWidth(ScaleToFormDpi(this, StatusPanelWidths[i]));
    StatusBar->OfficePanel(3)->SetStretch(true);
    StatusBar->OfficePanel(3)->SetStyle(spsOwnerDraw);
    StatusBar->OnDrawPanel = [this](QPainter &painter, const QRect &rect, int index) {
        // Only panel 3 is drawn here; the others draw their own text.
        if (index != 3)
            return;
        // In HTML style the text of panel 3 is laid out with pictures looked up by StatusPicture
        // and centred vertically 4 pixels from the left edge.
        if (panel3Style_ == TStatusPanel3Style::Html) {
            struct TPictures : IHtmlPictureSource {
                QPixmap HtmlPicture(const QString &src) const override { return QPixmap::fromImage(StatusPicture(src)); }
            } pictures;
            const THtmlLayout layout(panelTexts_[3], StatusBar->font(), StatusBar->TextColor, 0, &pictures);
            layout.paint(painter, QPointF(rect.left() + 4, rect.top() + (rect.height() - layout.Size().height()) / 2));
        } else {
            int x = rect.left() + 4;
            // In plain style an optional 16-pixel picture comes first, centred vertically, and the
            // text starts 18 pixels further right; a negative image index means text alone.
            if (panel3Image_ >= 0) {
                painter.drawImage(QPoint(x, rect.top() + (rect.height() - 16) / 2), FilterPicture(panel3Image_));
                x += 18;
            }
            painter.setPen(StatusBar->TextColor);
            painter.drawText(QRect(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                             panelTexts_[3]);
        }
    };
}

void TFontForm::ApplyPanelSizes(int filterWidth, int previewHeight)
{
    // Between the minimums and what the dialog can hold.
    const int maxFilter = std::max(kFilterPanelMin, width() - kFilterPanelMin - 10);
    const int maxPreview = std::max(kPreviewPanelMin, height() - kPreviewPanelMin - 200);
    const int fw = ClampPanelSize(filterWidth, kFilterPanelMin, maxFilter);
    const int ph = ClampPanelSize(previewHeight, kPreviewPanelMin, maxPreview);
    // Kept as pending because the splitters may not have their final size yet; resizeEvent sets
    // them again from these values.
    pendingFilterWidth_ = fw;
    pendingPreviewHeight_ = ph;
    sizesPending_ = true;
    // Before the dialog is laid out the splitter can be smaller than the window, so the larger of
    // the two is split; each side gets at least 1 pixel.
    const int totalW = std::max(VerticalSplitter->width(), width());
    const int totalH = std::max(HorizontalSplitter->height(), height() - 200);
    VerticalSplitter->setSizes({std::max(1, totalW - fw), fw});
    HorizontalSplitter->setSizes({std::max(1, totalH - ph), ph});
}

int TFontForm::FilterPanelWidth() const
{
    // Pending values are given while sizes are pending or the dialog is hidden; a hidden filter
    // panel, as in code-page mode, keeps its last known width.
    if (sizesPending_ || !isVisible())
        return pendingFilterWidth_;
    return FilterPanel->isVisible() ? FilterPanel->width() : pendingFilterWidth_;
}

int TFontForm::PreviewPanelHeight() const
{
    if (sizesPending_ || !isVisible())
        return pendingPreviewHeight_;
    return BottomPanel->height();
}

void TFontForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // sizesPending_ stays set until SaveCloseSettings, so every resize puts the filter and preview
    // panels back to the pending sizes, which a dragged splitter updates; the sizes are applied
    // only when both splitters are larger than them.
    if (sizesPending_) {
        const int totalW = VerticalSplitter->width();
        const int totalH = HorizontalSplitter->height();
        if (totalW > pendingFilterWidth_ && totalH > pendingPreviewHeight_) {
            VerticalSplitter->setSizes({totalW - pendingFilterWidth_, pendingFilterWidth_});
            HorizontalSplitter->setSizes({totalH - pendingPreviewHeight_, pendingPreviewHeight_});
        }
    }
    ArrangeToolBar();
}

void TFontForm::ResetLayout()
{
    resize(kDefaultWidth, kDefaultHeight);
    ApplyPanelSizes(kFilterPanelDefault, kPreviewPanelDefault);
}

// ---------------------------------------------------------------- Init

void TFontForm::Init(TFontItems *items)
{
    // A null item list is stored but leaves the dialog unprepared.
    fontItems_ = items;
    if (!items)
        return;
    Prepare();
}

void TFontForm::Prepare()
{
    // The stored options and recent entries are read on the first call only; every call refreshes
    // the codes, the Character Set panel and the focus.
    if (!initialised_) {
        TMyRegistry &s = Settings();
        updating_ = true;
        // LoadRecentCodePages also loads the name selector's recents; its result decides whether
        // the recent face is taken below.
        const bool recentName = LoadRecentCodePages(FontNameAOFS);
        LoadRecentCodePages(FontCodePageAOS);
        const int page = GetSelectedCodePage(FontCodePageAOS);
        if (page > 0)
            model_->CodePage = page;
        BoldAGB->SetDown(s.ReadInteger(QStringLiteral("FontBold"), 0, kConvert) != 0);
        ItalicAGB->SetDown(s.ReadInteger(QStringLiteral("FontItalic"), 0, kConvert) != 0);
        // Stored values pass the Checked functions before use; SetBitsPerPixel throws outside
        // 1..4. Without a stored value 4 bpp is used.
        SetBitsPerPixel(CheckedBitsPerPixelSetting(s.ReadInteger(QStringLiteral("BitsPerPixel"), 4, kConvert)));
        SetAntiAliasMode(CheckedAntiAliasModeSetting(s.ReadInteger(QStringLiteral("AntiAliasHinting"), 0, kConvert)));
        ApplyBold();
        ApplyItalic();
        ApplyPreviewQuality();
        // The recent face is taken only when the selector's text is one of its items, and then in
        // the item's own spelling.
        if (recentName && FontNameAOFS->IndexOfText(FontNameAOFS->Text()) >= 0) {
            model_->Font.Name = FontNameAOFS->Items().at(FontNameAOFS->IndexOfText(FontNameAOFS->Text()));
            FillSizeList(model_->Font.Name);
        }
        const QString recentSizes = s.ReadString(QStringLiteral("FontSizeAOFSS"), QString(), QStringLiteral("ComboBoxRecents"));
        // The recent sizes are comma text and the last one is used: "8,10,12" gives 12, kept only
        // when it is a whole number between FontSizeMin and FontSizeMax.
        const QStringList sizes = FromCommaText(recentSizes);
        if (!sizes.isEmpty()) {
            bool ok = false;
            const int size = sizes.last().toInt(&ok);
            if (ok && size >= FontSizeMin && size <= FontSizeMax)
                model_->Font.Size = size;
        }
        // Without a recent face the default face's name, size and style;
        // the bits per pixel stay as stored.
        SyncFontSelectors();
        // Cleared before ApplySizeText and the name selection so they apply the loaded size and
        // face.
        updating_ = false;
        ApplySizeText();
        FontNameAOFSSelect(false);
    }
    ShowCodes();
    initialised_ = true;
    // Ready is set after the first preparation; UpdateCharsetPanel then builds the panel.
    model_->Ready = true;
    UpdateCharsetPanel();
    SampleTextSM->setFocus();
}

TFontFormResult TFontForm::Result() const
{
    TFontFormResult r;
    r.Font = model_->Font;
    // Underline and strike-out are always off in the result, whatever the font holds.
    r.Font.Underline = r.Font.StrikeOut = false;
    r.Smooth = SmoothQuality();
    // Through GetCodePage: in Unicode mode the result carries UnicodeCodePage instead of the
    // selected page.
    r.CodePage = GetCodePage();
    r.StartChar = model_->StartChar;
    r.EndChar = model_->EndChar;
    r.Filters = GetCharFilters();
    r.Bpp = model_->Bpp;
    r.AntiAliasMode = model_->AntiAliasMode;
    return r;
}

void TFontForm::SetTextSources(TTextEnumerator messages, TTextEnumerator macros)
{
    model_->MessageTexts = std::move(messages);
    model_->MacroTexts = std::move(macros);
}

// ---------------------------------------------------------------- showing

void TFontForm::FitOnWorkArea()
{
    // Fits the window to the work area under its centre; an empty area leaves it untouched.
    const QRect area = GetWorkAreaAt(frameGeometry().center());
    if (area.isEmpty())
        return;
    const QMargins frame = WindowFrameMargins(this);
    const QSize room(std::max(1, area.width() - frame.left() - frame.right()),
                     std::max(1, area.height() - frame.top() - frame.bottom()));
    // The minimum may fall below the designed one to the room left after the frame, so a small
    // screen can still hold the window.
    setMinimumSize(designedMinimum_.boundedTo(room));
    const QRect fitted = FitIntoWorkArea(geometry(), area, frame);
    if (fitted != geometry())
        setGeometry(fitted);
}

void TFontForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows started by the program fit the window; a spontaneous show from the window system
    // leaves it where it is.
    if (!event->spontaneous())
        FitOnWorkArea();
    for (TOfficeSelector *selector : {FontNameAOFS, FontCodePageAOS})
        ApplyComboButtonAppearance(selector);
    const int rowHeight = ScaleToFormDpi(this, 22);
    FilterASG->verticalHeader()->setDefaultSectionSize(rowHeight);
    // A locked font means the dialog edits a character filter, which the title says; the Character
    // Set panel is rebuilt for it.
    if (fontLocked_) {
        setWindowTitle(QStringLiteral("Edit Unicode Character Filter"));
        UpdateCharsetPanel();
    } else {
        setWindowTitle(QStringLiteral("Convert Installed Font"));
    }
    ArrangeToolBar();
}

void TFontForm::done(int result)
{
    // Runs for OK and Cancel, before the dialog closes.
    SaveCloseSettings();
    QDialog::done(result);
}

void TFontForm::SaveCloseSettings()
{
    SaveSampleText();
    TMyRegistry &s = Settings();
    SaveRecentCodePages(FontNameAOFS);
    SaveRecentCodePages(FontCodePageAOS);
    s.WriteString(QStringLiteral("FontSizeAOFSS"), QString::number(model_->Font.Size), QStringLiteral("ComboBoxRecents"));
    s.WriteInteger(QStringLiteral("FontBold"), BoldAGB->Down() ? 1 : 0, kConvert);
    s.WriteInteger(QStringLiteral("FontItalic"), ItalicAGB->Down() ? 1 : 0, kConvert);
    s.WriteInteger(QStringLiteral("BitsPerPixel"), model_->Bpp, kConvert);
    s.WriteInteger(QStringLiteral("AntiAliasHinting"), model_->AntiAliasMode, kConvert);
    if (formSave_) {
        // Placement is switched on only for this save and off again after, so nothing else stores
        // the place of the window.
        formSave_->SizePos = TMyFormSave::spBoth;
        try {
            formSave_->SaveFormSettings();
        } catch (const std::exception &) {
            // The placement is a convenience; closing goes on.
        }
        formSave_->SizePos = TMyFormSave::spNone;
    }
    // The real panel sizes become the pending ones and pending ends, so later resizes no longer
    // force them and the destructor writes these sizes.
    sizesPending_ = false;
    pendingFilterWidth_ = FilterPanel->isVisible() ? FilterPanel->width() : pendingFilterWidth_;
    pendingPreviewHeight_ = BottomPanel->height();
}

// ---------------------------------------------------------------- options

void TFontForm::SetBitsPerPixel(int bpp)
{
    // Only 1 to 4 bits per pixel are accepted; any other value throws.
    if (bpp < 1 || bpp > 4)
        throw EVylaError(QStringLiteral("TFontForm::SetBitsPerPixel - bits_per_pixel must be between 1 and 4"));
    const int previous = model_->Bpp;
    const bool wasDown = AntiAliasAGB->Down();
    model_->Bpp = bpp;
    for (QAction *a : bppActions_)
        a->setChecked(a->data().toInt() == bpp);
    for (QAction *a : modeActions_)
        a->setEnabled(bpp > 1);
    AntiAliasAGB->SetDown(bpp > 1);
    // Preview quality, size estimate and Character Set panel are refreshed only after Prepare and
    // only when the value or the button state changed.
    if ((wasDown != AntiAliasAGB->Down() || previous != bpp) && initialised_) {
        ApplyPreviewQuality();
        UpdateSizeEstimate();
        UpdateCharsetPanel();
    }
    WriteStatus(1, model_->FormatText());
}

void TFontForm::SetAntiAliasMode(int mode)
{
    // The mode is taken as given; Prepare passes a stored value through
    // CheckedAntiAliasModeSetting first.
    model_->AntiAliasMode = mode;
    for (QAction *a : modeActions_)
        a->setChecked(a->data().toInt() == mode);
    WriteStatus(1, model_->FormatText());
}

int TFontForm::GetCodePage() const
{
    return model_->UnicodeMode ? UnicodeCodePage : model_->CodePage;
}

int TFontForm::SelectedCodePage() const
{
    return GetSelectedCodePage(FontCodePageAOS);
}

void TFontForm::SetCodePage(int codePage)
{
    // Unicode is a mode, not a list entry: the button goes down and its click handler switches the
    // layout.
    if (codePage == UnicodeCodePage) {
        UnicodeAGB->SetDown(true);
        UnicodeAGBClick();
        return;
    }
    updating_ = true;
    // A page missing from the list gives the system code page, and a result of zero or less gives
    // the ANSI code page.
    if (!SelectCodePage(FontCodePageAOS, codePage))
        codePage = SelectSystemCodePage(FontCodePageAOS);
    model_->CodePage = codePage > 0 ? codePage : GetAnsiCodePage();
    updating_ = false;
    // Any other page ends Unicode mode through the same click handler.
    UnicodeAGB->SetDown(false);
    UnicodeAGBClick();
}

void TFontForm::LockFontSettings(bool lock)
{
    fontLocked_ = lock;
    // Locks the face, size, style, anti-aliasing and Unicode controls together; showEvent then
    // shows the filter-editing title.
    for (QWidget *w : std::initializer_list<QWidget *>{UnicodeAGB, FontNameAOFS, FontSizeAOFSS, BoldAGB, ItalicAGB, AntiAliasAGB})
        w->setEnabled(!lock);
    for (TGlowButton *b : {BoldAGB, ItalicAGB, AntiAliasAGB})
        b->SetTransparent(lock);
}

void TFontForm::SetCharFilters(const TVCharFilterList &list)
{
    // An open editor is closed before the rows are replaced, so it cannot write into rows of the
    // new list.
    HideCellEditor();
    model_->SetCharFilters(list);
    if (model_->RowCount() > 0)
        GoToFilterRow(0);
}

// ---------------------------------------------------------------- modes

void TFontForm::ApplyModeLayout()
{
    // Code-page mode shows the code page and range bars, Unicode mode the filter bars and the
    // filter panel; the glyph-less and filtered-only buttons share one slot.
    const bool unicode = model_->UnicodeMode;
    codePageBar_->setVisible(!unicode);
    rangeBar_->setVisible(!unicode);
    filterBar_->setVisible(unicode);
    allFiltersBar_->setVisible(unicode);
    FilterPanel->setVisible(unicode);
    viewStack_->setCurrentWidget(unicode ? static_cast<QWidget *>(ViewFilteredOnlyAGB) : ShowGlyphLessAGB);
    ShowGlyphLessAGB->setEnabled(!unicode);
    // Glyph-less is not available in Unicode mode, so it is turned off there; this does not pass
    // through ShowGlyphLessAGBClick, so the stored setting is kept.
    if (unicode && ShowGlyphLessAGB->Down()) {
        updating_ = true;
        ShowGlyphLessAGB->SetDown(false);
        model_->GlyphLessShown = false;
        updating_ = false;
    }
    sampleFileMenu_->menuAction()->setVisible(unicode);
    // The filter panel just became visible, so its pending width is applied again.
    if (unicode)
        ApplyPanelSizes(pendingFilterWidth_, PreviewPanelHeight());
    ArrangeToolBar();
}

void TFontForm::UnicodeAGBClick()
{
    model_->UnicodeMode = UnicodeAGB->Down();
    if (!model_->UnicodeMode) {
        // A code-page font holds one-byte codes only, whatever range a
        // Unicode font left behind.
        model_->ClampToCodePageRange();
        updating_ = true;
        FontStartAOSE->SetRange(1, 255);
        FontEndAOSE->SetRange(1, 255);
        updating_ = false;
        ShowCodes();
    }
    ApplyModeLayout();
    // Switching modes changes which filters apply, so they are re-evaluated before the panel is
    // rebuilt.
    FiltersChanged();
    UpdateCharsetPanel();
    // The status is reset only when no memo or grid shows its own caret status.
    if (!CharsetSM->hasFocus() && !SampleTextSM->hasFocus() && !GridHasFocusOrEditing())
        ShowCharStatus(0);
}

void TFontForm::ShowHexAGBClick()
{
    // A click that leaves the button as the model already has it does nothing.
    if (ShowHexAGB->Down() == model_->HexBase)
        return;
    // An open editor was set up with the old base's mask and character check, so it is closed
    // before the base changes.
    HideCellEditor();
    model_->HexBase = ShowHexAGB->Down();
    ShowCodes();
    RefreshCaretStatus();
    // The grid's code limits depend on the base, so they are refreshed.
    gridModel_->RefreshLimits();
    Settings().WriteInteger(QStringLiteral("FontHexNumberBase"), model_->HexBase ? 1 : 0, kConvert);
}

void TFontForm::ShowGlyphLessAGBClick()
{
    if (ShowGlyphLessAGB->Down() == model_->GlyphLessShown)
        return;
    model_->GlyphLessShown = ShowGlyphLessAGB->Down();
    // The model follows even during programmatic changes, but the panel and the stored setting
    // change only on a real click.
    if (updating_)
        return;
    UpdateCharsetPanel();
    Settings().WriteInteger(QStringLiteral("ShowGlyphLess"), model_->GlyphLessShown ? 1 : 0, kConvert);
}

void TFontForm::ViewFilteredOnlyAGBClick()
{
    if (ViewFilteredOnlyAGB->Down() == model_->FilteredOnly)
        return;
    model_->FilteredOnly = ViewFilteredOnlyAGB->Down();
    Settings().WriteInteger(QStringLiteral("ViewFilteredOnly"), model_->FilteredOnly ? 1 : 0, kConvert);
    UpdateCharsetPanel();
}

void TFontForm::ConnectHandlers()
{
    connect(UnicodeAGB, &QAbstractButton::clicked, this, [this] { UnicodeAGBClick(); });
    connect(ShowHexAGB, &QAbstractButton::clicked, this, [this] { ShowHexAGBClick(); });
    connect(ShowGlyphLessAGB, &QAbstractButton::clicked, this, [this] { ShowGlyphLessAGBClick(); });
    connect(ViewFilteredOnlyAGB, &QAbstractButton::clicked, this, [this] { ViewFilteredOnlyAGBClick(); });
    connect(BoldAGB, &QAbstractButton::clicked, this, [this] { BoldAGBClick(); });
    connect(ItalicAGB, &QAbstractButton::clicked, this, [this] { ItalicAGBClick(); });
    connect(AntiAliasAGB, &QAbstractButton::clicked, this, [this] { AntiAliasAGBClick(); });
    // The mode entries are enabled again each time the menu opens, following the current bits per
    // pixel.
    connect(AntiAliasAPM, &QMenu::aboutToShow, this, [this] {
        for (QAction *a : modeActions_)
            a->setEnabled(model_->Bpp > 1);
    });
    FontNameAOFS->OnSelect = [this](QObject *, int) { FontNameAOFSSelect(true); };
    // While a selector has the focus the wheel scrolls its list, not the
    // window under the mouse.
    FontNameAOFS->OnEnter = [this](QObject *) {
        if (isVisible())
            SetMouseWheelRedirect(false);
    };
    FontNameAOFS->OnExit = [this](QObject *) {
        SyncFontSelectors();
        if (isVisible())
            SetMouseWheelRedirect(true);
    };
    // Both selectors share the same OnEnter; on leaving, only the face selector also syncs the
    // font selectors.
    FontCodePageAOS->OnEnter = FontNameAOFS->OnEnter;
    FontCodePageAOS->OnExit = [this](QObject *) {
        if (isVisible())
            SetMouseWheelRedirect(true);
    };
    AntiAliasAGB->installEventFilter(this);
    // The list exists once the drop-down opened: moving through it
    // previews each face 800 ms after the last move.
    FontNameAOFS->OnDropDown = [this](QObject *) {
        // Posted with zero delay so the drop-down list exists when it is looked up; with no list
        // nothing is connected.
        QTimer::singleShot(0, this, [this] {
            if (QListWidget *list = FontNameAOFS->DropDownList())
                connect(list, &QListWidget::currentRowChanged, this, [this] { FontNameAOFSChange(); });
        });
    };
    // Picking from the list selects a size; typing reports each change of the edit text.
    connect(FontSizeAOFSS, &QComboBox::activated, this, [this] { FontSizeAOFSSSelect(); });
    connect(FontSizeAOFSS, &QComboBox::editTextChanged, this, [this] { FontSizeAOFSSChange(); });
    FontSizeAOFSS->installEventFilter(this);
    FontSizeAOFSS->lineEdit()->installEventFilter(this);
    FontCodePageAOS->OnSelect = [this](QObject *, int) { FontCodePageAOSChange(); };
    FontStartAOSE->OnChange = [this](QObject *) { FontStartAOSEChange(); };
    FontEndAOSE->OnChange = [this](QObject *) { FontEndAOSEChange(); };
    FontStartAOE->OnChange = [this](QObject *) { FontStartAOEChange(); };
    FontEndAOE->OnChange = [this](QObject *) { FontEndAOEChange(); };
    // A code beyond a field's limits is not taken while it is typed; leaving
    // the field brings it to the nearer limit, which the change then takes.
    for (TKitSpinEdit *field : {FontStartAOSE, FontEndAOSE})
        field->OnExit = [field](QObject *) { field->ClampToLimits(); };
    FontStartAOE->OnExit = [this](QObject *) { FontStartAOEExit(); };
    FontEndAOE->OnExit = [this](QObject *) { FontEndAOEExit(); };

    connect(DefaultPreviewAGB, &QAbstractButton::clicked, this, [this] {
        HideCellEditor();
        SetDefaultSampleText();
    });
    connect(LoadPreviewAGB, &QAbstractButton::clicked, this, [this] {
        HideCellEditor();
        LoadPreviewFile(QString(), false);
    });
    connect(RefreshPreviewAGB, &QAbstractButton::clicked, this, [this] { RefreshPreview(); });
    // A dragged splitter is the size the panel keeps when the window is
    // resized and what is stored at the end.
    connect(VerticalSplitter, &QSplitter::splitterMoved, this, [this] {
        // The filter panel's width is taken only while it is visible, so code-page mode never
        // stores a zero width.
        if (FilterPanel->isVisible())
            pendingFilterWidth_ = FilterPanel->width();
    });
    connect(HorizontalSplitter, &QSplitter::splitterMoved, this,
            [this] { pendingPreviewHeight_ = BottomPanel->height(); });

    connect(CharsetSM, &TSyntaxMemo::CaretMoved, this, [this] { ShowMemoCaretStatus(CharsetSM); });
    connect(SampleTextSM, &TSyntaxMemo::CaretMoved, this, [this] { ShowMemoCaretStatus(SampleTextSM); });
    connect(CharsetSM, &TSyntaxMemo::FocusEntered, this, [this] { ShowMemoCaretStatus(CharsetSM); });
    connect(SampleTextSM, &TSyntaxMemo::FocusEntered, this, [this] { ShowMemoCaretStatus(SampleTextSM); });
    connect(CharsetSM, &TSyntaxMemo::FocusLeft, this, [this] { ShowCharStatus(0); });
    connect(SampleTextSM, &TSyntaxMemo::FocusLeft, this, [this] { ShowCharStatus(0); });

    // In filtered-only mode the set of shown characters changes, so the panel is rebuilt;
    // otherwise restyling the memos is enough.
    connect(model_, &TFontFormModel::FiltersUpdated, this, [this] {
        if (model_->FilteredOnly)
            UpdateCharsetPanel();
        else
            RestyleMemos();
        UpdateSizeEstimate();
        FilterRowSelected(model_->CurrentRow);
    });
    connect(FilterASG->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // The model keeps the current row, -1 when the grid has none; FilterRowSelected
                // follows it.
                model_->CurrentRow = current.isValid() ? current.row() : -1;
                FilterRowSelected(model_->CurrentRow);
            });
    connect(gridModel_, &QAbstractItemModel::modelReset, this, [this] {
        // A reset clears the view's current index, so it is set back to the model's row while that
        // row still exists.
        if (model_->CurrentRow >= 0 && model_->CurrentRow < model_->RowCount())
            FilterASG->setCurrentIndex(gridModel_->index(model_->CurrentRow, FILTER_COL_NAME));
    });
}
