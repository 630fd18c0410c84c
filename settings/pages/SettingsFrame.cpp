/*
 * Edits a project's setup record on pages chosen from a category list, with check marks on
 * category pages deciding which parts go to the panel. LoadFromProject copies project_.setup into
 * work_ and writes it to the controls through RecordToPages. StoreToProject first runs the focused
 * control's exit handling, then reads the controls back through PagesToRecord and stores the
 * category check marks as the setup_categories bit mask. The frame wraps its own writes to
 * controls in TUpdateBracket scopes; while updating_ is above zero, MarkCategoryModified and the
 * handlers that test IsUpdating skip their work. For families other than 1 the pin table lives in
 * PortsFrame and is copied into the record by ReadPortAssignment. A controller model is changed
 * through a debounced list pick, a flashing auto-detected pick or SyncControllerModel.
 */
#include "settings/pages/SettingsFrame.h"

#include "settings/core/LcdTypes.h"
#include "settings/core/SettingsFiles.h"
#include "settings/core/SetupFields.h"
#include "settings/pages/CategoryList.h"
#include "settings/pages/IpAddressEdit.h"
#include "settings/pages/KeyGrid.h"
#include "settings/pages/PortsFrame.h"
#include "settings/pages/SettingsFileDialogs.h"

#include "project/Device.h"
#include "project/EEProm.h"

#include "foundation/GuiThread.h"
#include "foundation/MyRegistry.h"
#include "foundation/SdNames.h"
#include "foundation/UserInteraction.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/Popup.h"
#include "ui/kit/Actions.h"
#include "ui/kit/GlowButton.h"
#include "ui/kit/OfficeControls.h"
#include "ui/kit/PolyList.h"
#include "ui/kit/SpinEdit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QFontMetrics>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <optional>

namespace {

// Pager indices: the same number selects a page in SettingsAPP, an entry in ListItems and
// ScrollBoxes, and that page's entry in SettingsPages(). kIo and kKeyboard also steer layout, the
// ribbon hint width and wheel paging.
constexpr int kGeneral = 0, kHardware = 1, kIo = 2, kMessages = 3, kPcControl = 4, kTcpIp = 5, kStartup = 6,
              kDisplay = 7, kKeyboard = 8;

// Draws a round lamp for the blink tests: a transparent square 20 px wide at form DPI, with a dark
// rim, filled with the lit colour when on and dark grey when off. The ellipse is inset by 1.5 px
// so the antialiased pen stays inside the pixmap.
QPixmap BlinkPixmap(const QWidget *owner, bool on, const QColor &lit)
{
    const int size = ScaleToFormDpi(owner, 20);
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(on ? lit : QColor(0x30, 0x30, 0x30));
    p.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
    return pixmap;
}


} // namespace

// Starts from a copy of the project's setup in work_, creates the two ribbon actions and the two
// timers, builds the list and pages, then places the category list to the left of the page stack
// and opens the General page.
TSettingsFrame::TSettingsFrame(TEEProm &project, std::function<bool()> isOpen, QWidget *parent)
    : QWidget(parent), project_(project), isOpen_(std::move(isOpen))
{
    setObjectName(QStringLiteral("SettingsFrame"));
    setAttribute(Qt::WA_Hover);
    // One clock shared by every frame, started by the first constructor. Clock returns its elapsed
    // milliseconds, which ScrollBoxMouseWheel uses to drop wheel events that come within 30 ms of
    // the last one.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    Clock = [] { return clock.elapsed(); };
    work_ = project_.setup;

    CategoryCheckedA = new TKitAction(QStringLiteral("Enable"), this);
    CategoryCheckedA->setObjectName(QStringLiteral("CategoryCheckedA"));
    CategoryCheckedA->setCheckable(true);
    CategoryCheckedA->OnExecute = TNotifyEvent([this](QObject *) { CategoryCheckedAExecute(); });
    // Enabled only while a project is open and a category page is selected (selectedCategory_ >=
    // 0); checked mirrors that page's check mark, so the ribbon button follows the list.
    CategoryCheckedA->OnUpdate = TNotifyEvent([this](QObject *) {
        const bool enabled = IsProjectOpen() && selectedCategory_ >= 0;
        CategoryCheckedA->setEnabled(enabled);
        CategoryCheckedA->setChecked(enabled && CategoryChecked(selectedCategory_));
    });
    CategorySetDefaultA = new TKitAction(QStringLiteral("Default"), this);
    CategorySetDefaultA->setObjectName(QStringLiteral("CategorySetDefaultA"));
    CategorySetDefaultA->OnExecute = TNotifyEvent([this](QObject *) { CategorySetDefaultAExecute(); });
    CategorySetDefaultA->OnUpdate = TNotifyEvent(
        [this](QObject *) { CategorySetDefaultA->setEnabled(IsProjectOpen() && selectedCategory_ >= 0); });
    addAction(CategoryCheckedA);
    addAction(CategorySetDefaultA);

    // Single shot of 100 ms between picking a controller in the list and acting on the pick.
    // ChooseControllerIndex restarts it on each pick, so only the last of several quick picks is
    // handled.
    ControllerSelectedTimer = new QTimer(this);
    ControllerSelectedTimer->setObjectName(QStringLiteral("ControllerSelectedTimer"));
    ControllerSelectedTimer->setSingleShot(true);
    ControllerSelectedTimer->setInterval(100);
    connect(ControllerSelectedTimer, &QTimer::timeout, this, [this] { ControllerSelectedTimerTimer(); });
    // Paces FlashTick's red and black caption steps; being single shot, each step chooses its own
    // delay.
    flashTimer_ = new QTimer(this);
    flashTimer_->setSingleShot(true);
    connect(flashTimer_, &QTimer::timeout, this, [this] { FlashTick(); });

    {
        // Building the list and the pages sets many controls; inside the bracket none of those
        // writes marks the project modified.
        TUpdateBracket bracket(*this);
        BuildList();
        BuildPages();
    }
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ScaleToFormDpi(this, 4));
    layout->addWidget(SettingsAPPList);
    layout->addWidget(SettingsAPP, 1);
    setTabOrder(SettingsAPPList, SettingsAPP);
    // General is selected both in the list and in the stack, so the list and the page start out
    // matching.
    SettingsAPPList->SelectItem(0);
    SettingsAPP->setCurrentIndex(kGeneral);
}

TSettingsFrame::~TSettingsFrame()
{
    // The children outlive this body: an edit that loses its focus while they
    // are deleted must not call back into a frame that is already gone.
    for (TKitSpinEdit *edit : findChildren<TKitSpinEdit *>()) {
        edit->OnExit = TNotifyEvent();
        edit->OnChange = TNotifyEvent();
    }
}

// False when no callback was given, as well as when the callback reports no open project.
bool TSettingsFrame::IsProjectOpen() const { return isOpen_ && isOpen_(); }
int TSettingsFrame::Family() const { return project_.Device().target_family; }
int TSettingsFrame::Model() const { return project_.Device().project_model; }
int TSettingsFrame::ActivePage() const { return SettingsAPP->currentIndex(); }
// Maps the active pager index to the page's own number in SettingsPages(), the number SelectPage
// takes.
int TSettingsFrame::ActivePageNumber() const { return SettingsPages()[size_t(ActivePage())].number; }

bool TSettingsFrame::CategoryChecked(int pagerIndex) const
{
    // Only check items carry a mark: indices out of range, missing items and plain items all count
    // as unchecked.
    if (pagerIndex < 0 || pagerIndex >= SettingsPageCount)
        return false;
    TPolyItem *item = ListItems[size_t(pagerIndex)];
    return item && item->ItemClass() == TPolyItemClass::Check && static_cast<TCheckItem *>(item)->Checked;
}

bool TSettingsFrame::CategoryEnabled(int pagerIndex) const
{
    // Pages that are not categories are always editable; a category page only while its mark is
    // set. pagerIndex must be a valid pager index, since it indexes SettingsPages() before any
    // check.
    const TSettingsPageInfo &info = SettingsPages()[size_t(pagerIndex)];
    return !info.category || CategoryChecked(pagerIndex);
}

// ------------------------------------------------------------ modifications

void TSettingsFrame::MarkCategoryModified(bool general, int pagerIndex)
{
    // Does nothing while the frame sets its own controls. A category change (general false) sets
    // the modified_ entry for the page's tag, taking the active page when pagerIndex is negative;
    // every accepted call also marks the whole project modified.
    if (updating_ > 0)
        return;
    if (!general) {
        const int page = pagerIndex >= 0 ? pagerIndex : ActivePage();
        modified_[size_t(SettingsPages()[size_t(page)].tag)] = true;
    }
    project_.SetModified(true);
}

// Marks only the project, never a category's modified_ entry.
void TSettingsFrame::MarkModified() { MarkCategoryModified(true); }

// ------------------------------------------------------------ categories

void TSettingsFrame::SetCheckMark(int pagerIndex, bool checked)
{
    // Sets the list mark alone, with no prompt and no page enabling; items that are not check
    // items are left untouched. The viewport repaint makes the new mark visible at once.
    TPolyItem *item = ListItems[size_t(pagerIndex)];
    if (!item || item->ItemClass() != TPolyItemClass::Check)
        return;
    static_cast<TCheckItem *>(item)->Checked = checked;
    SettingsAPPList->viewport()->update();
}

void TSettingsFrame::PolyPageItemCheckChanged(int pagerIndex, bool checked)
{
    // Handles the list check box of a page. On a page that is not a category, the click only marks
    // the project.
    if (pagerIndex < 0 || pagerIndex >= SettingsPageCount)
        return;
    const TSettingsPageInfo &info = SettingsPages()[size_t(pagerIndex)];
    if (!info.category) {
        MarkModified();
        return;
    }
    // The question is asked only for tags below 10, only outside updates and only when the
    // category holds edits; a No restores the mark and leaves the page as it was.
    if (!checked && info.tag < 10 && modified_[size_t(info.tag)] && updating_ == 0) {
        const QString text =
            QStringLiteral("Category '%1' has been modified\fDisabling this category causes modified data not to be "
                           "transferred when the project is written to the Vyla Panel. This may cause unwanted "
                           "results.\n\nDo you really want to disable this category?")
                .arg(QString::fromLatin1(info.caption));
        if (ShowMsgBox(text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, QStringLiteral("UnCheckSettingsCategory")) !=
            IDYES) {
            TUpdateBracket bracket(*this);
            SetCheckMark(pagerIndex, true);
            return;
        }
    }
    SetCheckMark(pagerIndex, checked);
    // The bracket lasts only for EnableCategoryPage, so the show handler and MarkModified after it
    // run as for a user change.
    if (TUpdateBracket bracket(*this); true)
        EnableCategoryPage(pagerIndex, checked);
    ShowPageHandler(pagerIndex);
    MarkModified();
}

void TSettingsFrame::EnableCategoryPage(int pagerIndex, bool enabled)
{
    // The page is the widget inside the pager's scroll box; every control on it follows the check
    // mark.
    QWidget *page = ScrollBoxes[size_t(pagerIndex)]->widget();
    EnableCategoryControls(page, enabled);
    // Greyed fields say why, on the whole greyed area: a disabled control
    // without a hint of its own passes the question on to its page.
    page->setToolTip(enabled ? QString() : CategoryOffHint(pagerIndex));
}

QString TSettingsFrame::CategoryOffHint(int pagerIndex)
{
    return QStringLiteral("The category \"%1\" is off: its settings are not written to the panel.\nTick its check box "
                          "in the list, or click Enable on the ribbon, to edit them.")
        .arg(QString::fromLatin1(SettingsPages()[size_t(pagerIndex)].caption));
}

void TSettingsFrame::EnableCategoryControls(QWidget *container, bool enabled)
{
    if (!container)
        return;
    // Walks the direct children and descends into scroll areas and into plain containers. Windows
    // and menus are skipped. Combo boxes also get their text colour set by hand: the active
    // window-text colour when enabled, the disabled text colour otherwise.
    for (QObject *object : container->children()) {
        auto *control = qobject_cast<QWidget *>(object);
        if (!control || control->isWindow() || qobject_cast<QMenu *>(control))
            continue;
        if (auto *list = qobject_cast<QComboBox *>(control)) {
            list->setEnabled(enabled);
            QPalette palette = list->palette();
            palette.setColor(QPalette::Text, enabled ? palette.color(QPalette::Active, QPalette::WindowText)
                                                     : palette.color(QPalette::Disabled, QPalette::Text));
            list->setPalette(palette);
            continue;
        }
        if (qobject_cast<QScrollArea *>(control)) {
            EnableCategoryControls(control, enabled);
            continue;
        }
        // The ports frame is matched before the table case. As a plain QWidget it would otherwise
        // be walked as a container, and its grid would get SetGridLook and setEnabled directly
        // rather than SetGridEnabled.
        if (auto *ports = qobject_cast<TPortsFrame *>(control)) {
            ports->SetGridEnabled(enabled);
            continue;
        }
        if (auto *grid = qobject_cast<QTableWidget *>(control)) {
            TPortsFrame::SetGridLook(grid, enabled);
            grid->setEnabled(enabled);
            continue;
        }
        // Spin edits, buttons and line edits have children of their own but are switched as one;
        // any other widget with children is treated as a container.
        if (control->children().isEmpty() || qobject_cast<TKitSpinEdit *>(control) ||
            qobject_cast<QAbstractButton *>(control) || qobject_cast<QLineEdit *>(control))
            control->setEnabled(enabled);
        else
            EnableCategoryControls(control, enabled);
    }
}

void TSettingsFrame::SettingsAPPListItemSelect(int pagerIndex)
{
    // selectedCategory_ is -1 on pages that are not categories, which disables both ribbon actions
    // through their OnUpdate.
    const bool category = SettingsPages()[size_t(pagerIndex)].category;
    selectedCategory_ = category ? pagerIndex : -1;
    CategoryCheckedA->setChecked(category && CategoryChecked(pagerIndex));
    const int previous = SettingsAPP->currentIndex();
    // Picking the page already shown only refreshes the Enable action's check state.
    if (previous == pagerIndex)
        return;
    // Leaving the I/O page clears the ports frame's red change markers before the next page shows.
    if (previous == kIo)
        IO_APPHide();
    SettingsAPP->setCurrentIndex(pagerIndex);
    ShowPageHandler(pagerIndex, true);
    // The I/O and Keyboard pages carry long grid hints of their own.
    SetRibbonHintWidth(pagerIndex == kIo || pagerIndex == kKeyboard ? -1 : ScaleToFormDpi(this, 350));
    UpdateLayout(false);
}

// The action is checkable: its trigger has already turned it to the state
// the "Enable" button now shows.
void TSettingsFrame::CategoryCheckedAExecute()
{
    if (selectedCategory_ >= 0)
        SetCategoryChecked(CategoryCheckedA->isChecked());
}

void TSettingsFrame::SetCategoryChecked(bool checked)
{
    // Acts on the active page, and only when its mark really changes, so PolyPageItemCheckChanged
    // and its confirmation run just for a real switch.
    const int page = ActivePage();
    if (SettingsPages()[size_t(page)].category && CategoryChecked(page) != checked)
        PolyPageItemCheckChanged(page, checked);
}

void TSettingsFrame::BindCategoryCheckedAction(QWidget *control)
{
    // A control that is not a TGlowButton is left unbound.
    if (auto *button = dynamic_cast<TGlowButton *>(control))
        button->SetAction(CategoryCheckedA);
}

void TSettingsFrame::BindCategorySetDefaultAction(QWidget *control)
{
    if (auto *button = dynamic_cast<TGlowButton *>(control))
        button->SetAction(CategorySetDefaultA);
}

void TSettingsFrame::SelectPage(int number)
{
    // Takes a page number as found in SettingsPages()[i].number, not a pager index; an unknown
    // number does nothing. A visible list item is selected in the list; otherwise, for example
    // when GeneralAPPShow has hidden the TCP/IP item, the page is switched directly through
    // SettingsAPPListItemSelect.
    const int pager = PagerIndexOfPageNumber(number);
    if (pager < 0)
        return;
    TPolyItem *item = ListItems[size_t(pager)];
    const int listIndex = SettingsAPPList->IndexOf(item);
    if (listIndex >= 0 && item->Visible)
        SettingsAPPList->SelectItem(listIndex);
    else
        SettingsAPPListItemSelect(pager);
}

// ------------------------------------------------------------ load and store

void TSettingsFrame::LoadFromProject(bool fresh)
{
    // Refills every page from the project. With fresh, one bracket spans the whole load and the
    // modified_ flags are cleared at the end, so a newly opened project shows no edits. Without
    // it, as after defaults or a file load, the flags set along the way remain.
    if (!IsProjectOpen())
        return;
    std::optional<TUpdateBracket> freshBracket;
    if (fresh)
        freshBracket.emplace(*this);
    work_ = project_.setup;
    {
        TUpdateBracket bracket(*this);
        RebuildStartupPortList();
        RebuildLcdTypeList(work_.lcd_type());
        const auto &pages = SettingsPages();
        // Only categories with a tag below 10 take their mark from setup_categories. Marks that
        // already agree are left alone; the others are set together with their page enabling and
        // show handler.
        for (int i = 0; i < SettingsPageCount; ++i) {
            if (!pages[size_t(i)].category || pages[size_t(i)].tag >= 10)
                continue;
            // Bit tag of the mask gives the mark: for tag 5, a mask of 0x20 shifts down to 1 and
            // the category is checked.
            const bool checked = (project_.setup_categories >> pages[size_t(i)].tag) & 1;
            if (CategoryChecked(i) != checked) {
                SetCheckMark(i, checked);
                EnableCategoryPage(i, checked);
                ShowPageHandler(i);
            }
        }
        LoadGeneralPage();
        // RecordToPages can adjust work_ as it goes (the I2C address is normalised), which is why
        // work_ is copied back into the project just after.
        RecordToPages(work_);
    }
    project_.setup = work_;
    // CheckPortAssignment hands the record's pins and the current option boxes to the ports frame.
    // When its rules changed the table, the I/O category is switched on, and outside a fresh load
    // modified_[5] records the change so it counts as an edit.
    if (CheckPortAssignment()) {
        TUpdateBracket bracket(*this);
        SetCheckMark(kIo, true);
        EnableCategoryPage(kIo, true);
        if (!fresh)
            modified_[5] = true;
    }
    // The pin table the rules adjusted is the one the panel gets: it goes
    // into the project now, not only once the I/O page is shown.
    work_ = project_.setup;
    // Family 1 keeps its pins in the hardware page's own lists (read in PagesToRecord), so the
    // frame's table is not read for it.
    if (Family() != 1)
        ReadPortAssignment(work_);
    project_.setup = work_;
    if (fresh) {
        // The flags are cleared while the fresh bracket still holds. updating_ is then set to zero
        // after the bracket ends, so every edit made after the load is marked.
        modified_.fill(false);
        freshBracket.reset();
        updating_ = 0;
    }
    // Markers left by rules run during the load are cleared, so red only ever shows changes made
    // after it.
    PortsFrame->ClearChangedMarkers();
    ShowKeyTable();
}

void TSettingsFrame::LoadGeneralPage()
{
    // A stored SD path that IsValidShortPath rejects is shown empty. The shown text becomes
    // lastValidPath_, the value PathAEExit falls back to. PathAE is editable only while PathCB is
    // both checked and enabled.
    TUpdateBracket bracket(*this);
    DescriptionAE->setText(project_.GetDescription());
    ReadProtectCB->setChecked(work_.read_protect() != 0);
    PathCB->setChecked(work_.sd_card_graphics() != 0);
    PathAE->setEnabled(PathCB->isChecked() && PathCB->isEnabled());
    QString path = FieldToText(work_.sd_card_path());
    if (!IsValidShortPath(path))
        path.clear();
    PathAE->setText(path);
    lastValidPath_ = path;
    PathErrorLabel->hide();
}

void TSettingsFrame::SendExitToFocused()
{
    // Runs the exit handling of the focused control before the record is read, as leaving it
    // would. Focus outside the frame is ignored. An IP edit checks its address, the path field
    // gets PathAEExit, and any other control asks the key grid to commit its editor.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus))
        return;
    if (auto *ip = dynamic_cast<TIpAddressEdit *>(focus)) {
        ip->CheckIpAddress();
        return;
    }
    if (focus == PathAE) {
        PathAEExit();
        return;
    }
    // Focus can sit on a widget inside a spin edit, so the walk goes up towards the frame and
    // hands OnExit to the nearest spin edit it finds.
    for (QWidget *w = focus; w && w != this; w = w->parentWidget()) {
        if (auto *field = dynamic_cast<TKitSpinEdit *>(w)) {
            if (field->OnExit)
                field->OnExit(field);
            return;
        }
    }
    KeyMappingASG->CommitEditing();
}

void TSettingsFrame::StoreToProject()
{
    // Starts from the project's current record, so fields no control shows keep their values, then
    // overwrites it from the controls.
    if (!IsProjectOpen())
        return;
    SendExitToFocused();
    setup_record_t record = project_.setup;
    record.set_read_protect(ReadProtectCB->isChecked() ? 1 : 0);
    // The path is cut to 40 characters before TextToField puts it into a field of size 41.
    record.set_sd_card_path(TextToField(PathAE->text().left(40), 41));
    record.set_sd_card_graphics(PathCB->isChecked() ? 1 : 0);
    PagesToRecord(record);
    std::array<bool, SettingsPageCount> checked{};
    for (int i = 0; i < SettingsPageCount; ++i)
        checked[size_t(i)] = CategoryChecked(i);
    // The category mask is built from the list marks by BuildCategoryMask, in the same tag bits
    // LoadFromProject reads back.
    const uint32_t mask = BuildCategoryMask(checked);
    // Families 3 and 4 always store touch as enabled and axes unswapped, whatever the check boxes
    // hold; HardwareAPPShow shows the touch panel only for families up to 2.
    if (Family() == 3 || Family() == 4) {
        record.set_touch_enabled(1);
        record.set_touch_swap_xy(0);
    }
    // The record goes in first, then the description, then the mask, so all three change within
    // this one call.
    project_.setup = record;
    project_.SetDescription(DescriptionAE->text());
    project_.setup_categories = mask;
}

void TSettingsFrame::RecordToPages(setup_record_t &r)
{
    // Everything runs in one bracket, so no control write marks the project and the option
    // handlers run no pin rules. The I2C address is normalised in r itself, so the caller's record
    // changes too.
    TUpdateBracket bracket(*this);
    // Hardware
    r.set_i2c_address(NormaliseI2cAddress(r.i2c_address()));
    {
        // An LCD type code with no item falls back to the list's first entry.
        const TLcdType *type = FindLcdType(r.lcd_type());
        int index = type ? ControllerACB->findText(LcdTypeItemText(*type)) : -1;
        ControllerACB->setCurrentIndex(index >= 0 ? index : 0);
    }
    // The first call gives the spin edits the selected type's range before the stored sizes go in;
    // the second clamps those sizes into that range.
    ApplyLcdSizeLimits();
    // Capped at 100000 before the cast, so a large unsigned field never turns into a negative int.
    LCDWidth_ASE->SetValue(int(std::min<uint32_t>(r.lcd_width(), 100000)));
    LCDHeight_ASE->SetValue(int(std::min<uint32_t>(r.lcd_height(), 100000)));
    ApplyLcdSizeLimits();
    I2CAddressASE->SetValue(int(r.i2c_address()));
    // One SPI mode byte feeds two lists, mode and bit order; JoinSpiMode in PagesToRecord puts the
    // two back together.
    SpiModeACB->setCurrentIndex(SpiModeItem(r.spi_mode()));
    BitOrderACB->setCurrentIndex(BitOrderItem(r.spi_mode()));
    Serial_1_CB->setChecked(r.serial1_enabled() != 0);
    RS422_CB->setChecked(r.rs422_enabled() != 0);
    // RS422_10xx_CB mirrors RS422_CB and is the one shown on family 1; OptionSwitched keeps the
    // two in step.
    RS422_10xx_CB->setChecked(r.rs422_enabled() != 0);
    Enable_I2C_CB->setChecked(r.i2c_enabled() != 0);
    SPI_CB->setChecked(r.spi_enabled() != 0);
    Enable_Touch_CB->setChecked(r.touch_enabled() != 0);
    Swap_Touch_CB->setChecked(r.touch_swap_xy() != 0);
    // A rate the list holds selects its item. Any other rate leaves the list with no selection and
    // shows ShowBaudRate's edit text instead.
    for (auto [list, rate] : {std::pair{BaudRate_0_ACB, r.baud_serial0()}, std::pair{BaudRate_1_ACB, r.baud_serial1()}}) {
        const TBaudRateShow show = ShowBaudRate(rate);
        if (show.item >= 0)
            list->setCurrentIndex(show.item);
        else {
            list->setCurrentIndex(-1);
            list->setEditText(show.editText);
        }
    }
    EncoderCB->setChecked(EncoderChecked(r.encoder_enabled()));
    EncoderReportASE->SetValue(int(std::min<uint32_t>(r.encoder_report_ms(), 100000)));
    // The four pin lists take pins 0 to 3 of the table. Each of the six LED lists is derived from
    // the startup high and pulse masks at its own position.
    for (int n = 0; n < 4; ++n)
        PortACB[size_t(n)]->setCurrentIndex(PortKindItem(r.pin(n)));
    // I/O
    for (int n = 0; n < 6; ++n)
        LedACB[size_t(n)]->setCurrentIndex(LedItem(r.startup_high_mask(), r.startup_pulse_mask(), n));
    LedBlinkFreqASB->SetValue(int(std::min<uint32_t>(r.led_blink_ms(), 100000)));
    Relais0_CB->setChecked(r.relay0_on() != 0);
    Relais1_CB->setChecked(r.relay1_on() != 0);
    // PC control
    NotifyPwrACB->setCurrentIndex(SwitchItem(r.power_key_notify()));
    // Capped at 1000000 before the cast to int.
    auto spin = [](TKitSpinEdit *edit, uint32_t v) { edit->SetValue(int(std::min<uint32_t>(v, 1000000))); };
    spin(PwrKeyDebounceASB, r.power_key_debounce_ms());
    spin(WaitPwrDnASB, r.power_down_wait_s());
    spin(PwrDnImpulsASB, r.power_down_pulse_ms());
    spin(LngPwrDnASB, r.long_power_down_pulse_ms());
    spin(ResetImpulsASB, r.reset_pulse_ms());
    spin(WaitAfterResetASB, r.wait_after_reset_ms());
    spin(NotifyIntervalASB, r.power_key_notify_interval_ms());
    PwrKeyTermModeAE->setText(FieldToText(r.power_key_text()));
    // Messages
    InvSysMsgCB->setChecked(r.sysmsg_inverted() != 0);
    SysMsgPwrDwnAE->setText(FieldToText(r.sysmsg_power_down()));
    SysMsgWDResAE->setText(FieldToText(r.sysmsg_watchdog_reset()));
    SysMsgShutdownAE->setText(FieldToText(r.sysmsg_shutdown()));
    SysMsgHardDownAE->setText(FieldToText(r.sysmsg_hard_shutdown()));
    // Startup
    const QString portText = [&] {
        for (const TStartupPort &port : StartupPorts())
            if (port.code == r.startup_port())
                return QString::fromLatin1(port.text);
        return QString();
    }();
    // The stored startup port code is looked up in StartupPorts and its text selected. A code with
    // no entry, or a text the model's list lacks, selects the first entry.
    const int portIndex = StartupPortACB->findText(portText);
    StartupPortACB->setCurrentIndex(portIndex >= 0 ? portIndex : 0);
    StartupMsgACB->setCurrentIndex(SwitchItem(r.startup_message()));
    spin(TabSpaceASE, r.tab_width());
    TerminalModeACB->setCurrentIndex(SwitchItem(r.terminal_mode()));
    XonXoffModeACB->setCurrentIndex(SwitchItem(r.xon_xoff()));
    AnsiACB->setCurrentIndex(SwitchItem(r.ansi()));
    AutoLinefeedACB->setCurrentIndex(SwitchItem(r.auto_linefeed()));
    HorzWrapACB->setCurrentIndex(SwitchItem(r.horizontal_wrap()));
    VertWrapACB->setCurrentIndex(SwitchItem(r.vertical_wrap()));
    KeepExtrasACB->setCurrentIndex(SwitchItem(r.keep_extras()));
    // Display
    spin(LCDContrastASE, r.contrast());
    spin(LCDGammaASE, r.gamma());
    // An orientation without a button (OrientationButton below 0) leaves the buttons as they were.
    const int orientation = OrientationButton(r.orientation());
    if (orientation >= 0)
        OrientationRB[size_t(orientation)]->setChecked(true);
    spin(BL_IntensityASE, r.backlight_intensity());
    spin(BacklightFreqASE, r.backlight_blink_ms());
    BacklightStateACB->setCurrentIndex(ClampedItem(r.backlight_state(), BacklightStateACB->count()));
    // Keyboard
    KeybEnableCB->setChecked(r.keyboard_enabled() != 0);
    KeyReportCB->setChecked(r.key_report() != 0);
    // TCP/IP
    TcpIPEnabledCB->setChecked(r.tcpip_enabled() != 0);
    DHCP_EnabledCB->setChecked(r.dhcp_enabled() != 0);
    PasswordModeACB->setCurrentIndex(ClampedItem(r.password_mode(), PasswordModeACB->count()));
    PasswordAE->setText(FieldToText(r.password()));
    DeviceAddrAME->SetAddress(IpAddressValue(r.ip_address()));
    AccessAddrAME->SetAddress(IpAddressValue(r.access_address()));
    GatewayAddrAME->SetAddress(IpAddressValue(r.gateway()));
    NetmaskAME->SetAddress(IpAddressValue(r.netmask()));
    // Panels follow their switches at once.
    for (QCheckBox *box : {Serial_1_CB, SPI_CB, Enable_I2C_CB, EncoderCB})
        OptionSwitched(box);
    // Panels follow their switches inside the bracket, so SlidePanel switches them at once and
    // ApplyOptionPinRules returns early because IsUpdating holds. The TCP/IP, password and startup
    // message states follow the loaded values as well.
    SlidePanel(TCP_IP_ValuePanel, TcpIPEnabledCB->isChecked(), 2);
    TcpIpEnabling();
    PasswordModeACBChange();
    StartupPortACBChange();
}

// Reads the controls into r; fields with no control keep their values in r. With no valid LCD type
// selected, r keeps its stored type.
void TSettingsFrame::PagesToRecord(setup_record_t &r)
{
    // A spin edit's value reaches the record within the edit's limits, even
    // when it was never left (the exit clamps it for the eye as well).
    const auto bounded = [](const TKitSpinEdit *edit) { return uint32_t(std::max(0, edit->BoundedValue())); };
    // Hardware
    if (const int type = SelectedLcdType(); type >= 0)
        r.set_lcd_type(LcdTypes()[size_t(type)].code);
    r.set_lcd_width(bounded(LCDWidth_ASE));
    r.set_lcd_height(bounded(LCDHeight_ASE));
    r.set_i2c_address(bounded(I2CAddressASE));
    r.set_spi_mode(JoinSpiMode(SpiModeACB->currentIndex(), BitOrderACB->currentIndex()));
    r.set_serial1_enabled(Serial_1_CB->isChecked());
    r.set_rs422_enabled(RS422_CB->isChecked());
    r.set_i2c_enabled(Enable_I2C_CB->isChecked());
    r.set_spi_enabled(SPI_CB->isChecked());
    r.set_touch_enabled(Enable_Touch_CB->isChecked());
    r.set_touch_swap_xy(Swap_Touch_CB->isChecked());
    // When the list shows exactly its selected item's text, that item text is stored; a rate typed
    // into the list is stored as typed. StoreBaudRate turns either into the record's value.
    auto baud = [](QComboBox *list) {
        return StoreBaudRate(list->currentIndex() >= 0 && list->currentText() == list->itemText(list->currentIndex())
                                 ? list->itemText(list->currentIndex())
                                 : list->currentText());
    };
    r.set_baud_serial0(baud(BaudRate_0_ACB));
    r.set_baud_serial1(baud(BaudRate_1_ACB));
    r.set_encoder_enabled(EncoderValue(EncoderCB->isChecked()));
    r.set_encoder_report_ms(bounded(EncoderReportASE));
    // Family 1 stores its four pin lists and folds the six LED lists into high and pulse masks
    // with StoreLedItems. Other families take the pins and both masks from the ports frame.
    if (Family() == 1) {
        for (int n = 0; n < 4; ++n)
            r.set_pin(n, PortCodeFromItem(PortACB[size_t(n)]->currentIndex(), n));
        std::array<int, 6> items{};
        for (int n = 0; n < 6; ++n)
            items[size_t(n)] = LedACB[size_t(n)]->currentIndex();
        uint32_t high = 0, pulse = 0;
        StoreLedItems(items, high, pulse);
        r.set_startup_high_mask(high);
        r.set_startup_pulse_mask(pulse);
    } else {
        ReadPortAssignment(r);
    }
    r.set_led_blink_ms(bounded(LedBlinkFreqASB));
    r.set_relay0_on(Relais0_CB->isChecked());
    r.set_relay1_on(Relais1_CB->isChecked());
    // PC control
    r.set_power_key_notify(uint8_t(std::max(0, NotifyPwrACB->currentIndex())));
    r.set_power_key_debounce_ms(bounded(PwrKeyDebounceASB));
    r.set_power_down_wait_s(bounded(WaitPwrDnASB));
    r.set_power_down_pulse_ms(bounded(PwrDnImpulsASB));
    r.set_long_power_down_pulse_ms(bounded(LngPwrDnASB));
    r.set_reset_pulse_ms(bounded(ResetImpulsASB));
    r.set_wait_after_reset_ms(bounded(WaitAfterResetASB));
    r.set_power_key_notify_interval_ms(bounded(NotifyIntervalASB));
    r.set_power_key_text(TextToField(PwrKeyTermModeAE->text(), 16));
    // Messages
    r.set_sysmsg_inverted(InvSysMsgCB->isChecked());
    r.set_sysmsg_power_down(TextToField(SysMsgPwrDwnAE->text(), 16));
    r.set_sysmsg_watchdog_reset(TextToField(SysMsgWDResAE->text(), 16));
    r.set_sysmsg_shutdown(TextToField(SysMsgShutdownAE->text(), 16));
    r.set_sysmsg_hard_shutdown(TextToField(SysMsgHardDownAE->text(), 16));
    // Startup
    r.set_startup_port(uint8_t(StartupPortCode(StartupPortACB->currentText())));
    r.set_startup_message(uint8_t(std::max(0, StartupMsgACB->currentIndex())));
    r.set_tab_width(bounded(TabSpaceASE));
    r.set_terminal_mode(uint8_t(std::max(0, TerminalModeACB->currentIndex())));
    r.set_xon_xoff(uint8_t(std::max(0, XonXoffModeACB->currentIndex())));
    r.set_ansi(uint8_t(std::max(0, AnsiACB->currentIndex())));
    r.set_auto_linefeed(uint8_t(std::max(0, AutoLinefeedACB->currentIndex())));
    r.set_horizontal_wrap(uint8_t(std::max(0, HorzWrapACB->currentIndex())));
    r.set_vertical_wrap(uint8_t(std::max(0, VertWrapACB->currentIndex())));
    r.set_keep_extras(uint8_t(std::max(0, KeepExtrasACB->currentIndex())));
    // Display
    r.set_contrast(bounded(LCDContrastASE));
    r.set_gamma(bounded(LCDGammaASE));
    // Only buttons 1 to 3 are read; with none of them checked, OrientationFromButtons gets three
    // false values.
    r.set_orientation(OrientationFromButtons(OrientationRB[1]->isChecked(), OrientationRB[2]->isChecked(),
                                             OrientationRB[3]->isChecked()));
    r.set_backlight_intensity(bounded(BL_IntensityASE));
    r.set_backlight_blink_ms(bounded(BacklightFreqASE));
    r.set_backlight_state(uint8_t(std::max(0, BacklightStateACB->currentIndex())));
    // Keyboard: the grid writes the key table itself.
    r.set_keyboard_enabled(KeybEnableCB->isChecked());
    r.set_key_report(KeyReportCB->isChecked());
    // TCP/IP
    r.set_tcpip_enabled(TcpIPEnabledCB->isChecked());
    r.set_dhcp_enabled(DHCP_EnabledCB->isChecked());
    r.set_password_mode(uint8_t(std::max(0, PasswordModeACB->currentIndex())));
    r.set_password(TextToField(PasswordAE->text(), 17));
    r.set_ip_address(StoredIpAddress(DeviceAddrAME->text()));
    r.set_access_address(StoredIpAddress(AccessAddrAME->text()));
    r.set_gateway(StoredIpAddress(GatewayAddrAME->text()));
    r.set_netmask(StoredIpAddress(NetmaskAME->text()));
}

// ------------------------------------------------------------ defaults

void TSettingsFrame::ResetToDefaults(bool all, bool enable)
{
    // With all, every category page is reset after a confirmation; otherwise only the active page,
    // and only when it is a category. enable also switches each reset category on in the mask.
    if (!IsProjectOpen())
        return;
    if (all) {
        const QString text = QStringLiteral(
            "Reset <b>all</b> categories to default?\fDo you really want to set default values and enable all "
            "categories?\vBe aware that all settings will be overwritten when transferring the project to the Vyla "
            "panel. All settings stored in the Vyla will be lost!\n\nTo prevent overwriting, disable the according "
            "category afterwards.");
        if (ShowMsgBox(text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return;
    }
    // The controls are stored first, so the reset starts from the current edits and categories
    // that are not reset keep them.
    StoreToProject();
    setup_record_t record = project_.setup;
    uint32_t mask = project_.setup_categories;
    const auto &pages = SettingsPages();
    for (int i = 0; i < SettingsPageCount; ++i) {
        const TSettingsPageInfo &info = pages[size_t(i)];
        if (!info.category || info.tag >= 10)
            continue;
        if (!all && i != ActivePage())
            continue;
        // LoadDefaultSettings gets a one-bit mask for the category's tag: tag 3 gives 1u << 3 =
        // 0x8, which resets that category's fields in record.
        project_.Device().LoadDefaultSettings(record, 1u << info.tag);
        modified_[size_t(info.tag)] = true;
        if (enable)
            mask |= 1u << info.tag;
        if (!all)
            break;
    }
    project_.setup = record;
    project_.setup_categories = mask;
    // The project is marked only when something was reset: always with all, otherwise only when
    // the active page is a category.
    if (all || SettingsPages()[size_t(ActivePage())].category)
        project_.SetModified(true);
    // A non-fresh load keeps the modified_ flags set above, so the reset categories count as
    // edited.
    LoadFromProject(false);
    ShowPageHandler(ActivePage());
}

// ------------------------------------------------------------ show and layout

void TSettingsFrame::PrepareShow()
{
    // On the first call only, the key grid's columns are made wide enough for the widest
    // KeyCellText of codes 1 to 255 plus 8 px, and at least 75 px at form DPI. At 100 % DPI a
    // widest text of 90 px gives max(75, 98) = 98 px columns.
    if (firstPrepare_) {
        firstPrepare_ = false;
        // Wide enough for every cell text, control codes' names included.
        int widest = 0;
        const QFontMetrics metrics = KeyMappingASG->fontMetrics();
        for (int code = 1; code < 256; ++code)
            widest = std::max(widest, metrics.horizontalAdvance(KeyCellText(uint8_t(code))));
        const int column = std::max(ScaleToFormDpi(this, 75), widest + ScaleToFormDpi(this, 8));
        const int fixed = ScaleToFormDpi(this, 40);
        const int row = ScaleToFormDpi(this, 20);
        KeyMappingASG->DefaultColumnWidth = column;
        KeyMappingASG->FixedColumnWidth = fixed;
        KeyMappingASG->horizontalHeader()->setDefaultSectionSize(column);
        // The header minimum is the smaller of the two widths, so the narrower column can still be
        // set to its width.
        KeyMappingASG->horizontalHeader()->setMinimumSectionSize(std::min(column, fixed));
        for (int c = 1; c < KeyMappingASG->columnCount(); ++c)
            KeyMappingASG->setColumnWidth(c, column);
        KeyMappingASG->setColumnWidth(0, fixed);
        KeyMappingASG->verticalHeader()->setMinimumSectionSize(std::min(row, 10));
        KeyMappingASG->verticalHeader()->setDefaultSectionSize(row);
        for (int r = 0; r < KeyMappingASG->rowCount(); ++r)
            KeyMappingASG->setRowHeight(r, row);
    }
    // Focus goes to the page stack only when the frame is on screen.
    if (isVisible())
        SettingsAPP->setFocus();
    // From now on, picks in the controller list start the selection timer; before the first
    // PrepareShow, ChooseControllerIndex ignores them.
    selectionArmed_ = true;
    {
        TUpdateBracket bracket(*this);
        // Panels follow their switches under a bracket, so nothing is marked and no pin rule
        // prompts.
        for (QCheckBox *box : {Serial_1_CB, SPI_CB, Enable_I2C_CB, EncoderCB})
            OptionSwitched(box);
    }
    // The controller list and the General page reflect the project only when one is open.
    if (IsProjectOpen()) {
        ShowControllerModel(Model());
        GeneralAPPShow(false);
    }
}

void TSettingsFrame::UpdateLayout(bool nudge)
{
    // Only the shown page's grid is refitted. With nudge, the assignment panel's minimum height
    // goes up one pixel and back, which asks its layout to update before FitGridHeight measures.
    if (ActivePage() == kIo && AssignmentPanel->isVisible()) {
        if (nudge) {
            AssignmentPanel->setMinimumHeight(AssignmentPanel->minimumHeight() + 1);
            AssignmentPanel->setMinimumHeight(AssignmentPanel->minimumHeight() - 1);
        }
        PortsFrame->FitGridHeight();
    }
    if (ActivePage() == kKeyboard)
        PlaceKeyButtons();
}

void TSettingsFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    UpdateLayout(false);
}

void TSettingsFrame::enterEvent(QEnterEvent *event)
{
    // The ribbon hint width is -1 on the I/O and Keyboard pages and 350 px at form DPI on the
    // others; leaveEvent sets -1 again.
    QWidget::enterEvent(event);
    const int page = ActivePage();
    SetRibbonHintWidth(page == kIo || page == kKeyboard ? -1 : ScaleToFormDpi(this, 350));
}

void TSettingsFrame::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    SetRibbonHintWidth(-1);
}

void TSettingsFrame::ShowPageHandler(int pagerIndex, bool withSender)
{
    // Pages that need no extra showing (Messages, PC control) fall to default and do nothing.
    switch (pagerIndex) {
    case kGeneral:
        GeneralAPPShow(withSender);
        break;
    case kHardware:
        HardwareAPPShow(withSender);
        break;
    case kIo:
        IO_APPShow(withSender);
        break;
    case kTcpIp:
        TCP_IP_APPShow();
        break;
    case kStartup:
        StartupAPPShow();
        break;
    case kDisplay:
        AppearanceAPPShow();
        break;
    case kKeyboard:
        KeyboardAPPShow();
        break;
    default:
        break;
    }
}

void TSettingsFrame::SlidePanel(QWidget *panel, bool visible, int step)
{
    // While the frame itself updates, panels switch at once.
    SlideControlVisible(panel, visible, updating_ == 0 && isVisible(), step);
}

// Read protection needs family 3 or higher, a model other than 32 and an enabled General category.
void TSettingsFrame::GeneralAPPShow(bool withSender)
{
    const int family = Family();
    const int model = Model();
    const bool newer = family >= 3;
    ReadProtectCB->setEnabled(newer && model != 32 && CategoryEnabled(kGeneral));
    // The TCP/IP list item and the development panel both show only for family 3 or higher with a
    // model other than 32 and 35. withSender shows the panel at once; otherwise it slides, or
    // switches at once during updates.
    const bool network = newer && model != 32 && model != 35;
    ListItems[kTcpIp]->Visible = network;
    SettingsAPPList->viewport()->update();
    SettingsAPPList->SetColumns(1);
    const bool development = network;
    if (withSender)
        DevelopmentPanel->setVisible(development);
    else
        SlidePanel(DevelopmentPanel, development);
}

void TSettingsFrame::HardwareAPPShow(bool withSender)
{
    // Family 1 shows its own RS422 box, the four pin lists with their labels and a combined touch
    // and pins caption; other families show serial 1, SPI and a note. Display and touch show only
    // for families up to 2, the encoder only for family 3 or higher with a model above 34.
    TUpdateBracket bracket(*this);
    const int family = Family();
    Serial0Panel->setVisible(true);
    RS422_10xx_CB->setVisible(family == 1);
    Serial0NoteLabel->setVisible(family != 1);
    Serial1Panel->setVisible(family != 1);
    SpiPanel->setVisible(family != 1);
    I2CPanel->setVisible(true);
    EncoderPanel->setVisible(family >= 3 && Model() > 34);
    DisplayPanel->setVisible(family <= 2);
    TouchPanel->setVisible(family <= 2);
    const bool pins = family == 1;
    for (QComboBox *list : PortACB) {
        list->setVisible(pins);
        // Form layout labels are widgets of their own, so each is hidden or shown together with
        // its field.
        if (auto *form = qobject_cast<QFormLayout *>(list->parentWidget()->layout()))
            if (QWidget *label = form->labelForField(list))
                label->setVisible(pins);
    }
    if (auto *caption = TouchPanel->findChild<TOfficeLabelImage *>(QStringLiteral("TouchOLI")))
        caption->SetCaption(pins ? QStringLiteral("Touch Panel Control and General Purpose Pins")
                                 : QStringLiteral("Touch Panel Control"));
    // Each option then reapplies its panel under the bracket, so nothing is marked and no pin rule
    // runs.
    for (QCheckBox *box : {Serial_1_CB, SPI_CB, EncoderCB, Enable_Touch_CB, Enable_I2C_CB})
        OptionSwitched(box);
    if (withSender)
        Serial0Panel->updateGeometry();
}

void TSettingsFrame::IO_APPShow(bool withSender)
{
    // Family 1 edits its LEDs on this page; other families use the pin grid. With a project open,
    // the ports frame is reloaded from the project each time the page shows.
    const bool family1 = Family() == 1;
    LEDPanel->setVisible(family1);
    AssignmentPanel->setVisible(!family1);
    if (IsProjectOpen())
        CheckPortAssignment();
    if (withSender)
        UpdateLayout(true);
}

void TSettingsFrame::IO_APPHide() { PortsFrame->ClearChangedMarkers(); }

bool TSettingsFrame::CheckPortAssignment()
{
    const setup_record_t &r = project_.setup;
    // The frame gets the project's pins and masks plus the current state of the option boxes, not
    // the stored one; true means its rules changed the table.
    const bool changed =
        PortsFrame->SetPortAssignment(r.pin_table(), r.startup_high_mask(), r.startup_pulse_mask(),
                                      Enable_Touch_CB->isChecked(), Serial_1_CB->isChecked(), RS422_CB->isChecked(),
                                      SPI_CB->isChecked(), Enable_I2C_CB->isChecked(), EncoderCB->isChecked());
    // For families other than 1, the table the rules may have adjusted goes straight back into the
    // project. portCheckDone_ then lets PortsChanged take the frame's later edits.
    if (Family() != 1) {
        ReadPortAssignment(project_.setup);
    }
    portCheckDone_ = true;
    return changed;
}

void TSettingsFrame::ReadPortAssignment(setup_record_t &record) const
{
    // Overwrites only the pin table and the two startup masks in record; every other field stays.
    TDevice::PinTable pins;
    uint32_t high = 0, pulse = 0;
    PortsFrame->GetPortAssignment(pins, high, pulse);
    record.set_pin_table(pins);
    record.set_startup_high_mask(high);
    record.set_startup_pulse_mask(pulse);
}

bool TSettingsFrame::ApplyFramePinRules(bool mark)
{
    // The rules use the option check boxes as they stand now, which can differ from the stored
    // record.
    return PortsFrame->ApplyPinRules(Enable_Touch_CB->isChecked(), Serial_1_CB->isChecked(), RS422_CB->isChecked(),
                                     SPI_CB->isChecked(), Enable_I2C_CB->isChecked(), EncoderCB->isChecked(), mark);
}

void TSettingsFrame::PortsChanged()
{
    // Ignored without a project, on family 1, and before the first CheckPortAssignment has loaded
    // the frame.
    if (!IsProjectOpen() || Family() == 1 || !portCheckDone_)
        return;
    ReadPortAssignment(project_.setup);
    MarkCategoryModified(false, kIo);
    // The Keyboard page names its columns after the pins assigned to key columns, so it is
    // refreshed when it is shown.
    if (ActivePage() == kKeyboard)
        KeyboardAPPShow();
}

void TSettingsFrame::StartupAPPShow()
{
    // Keep-extras shows only for family 3 or higher with a model above 34; its form label follows
    // the list's own visibility.
    KeepExtrasACB->setVisible(Family() >= 3 && Model() > 34);
    if (auto *form = qobject_cast<QFormLayout *>(KeepExtrasACB->parentWidget()->layout()))
        if (QWidget *label = form->labelForField(KeepExtrasACB))
            label->setVisible(KeepExtrasACB->isVisibleTo(KeepExtrasACB->parentWidget()));
    TUpdateBracket bracket(*this);
    StartupPortACBChange();
}

void TSettingsFrame::StartupPortACBChange()
{
    // On an enabled Startup category the message list is usable except for the USB and Ethernet
    // ports.
    if (CategoryEnabled(kStartup)) {
        const int code = StartupPortCode(StartupPortACB->currentText());
        StartupMsgACB->setEnabled(code != StartupPortUsb && code != StartupPortEthernet);
    }
    // A disabled message list, whether turned off just above or by a switched-off category, is
    // reset to its first entry.
    if (!StartupMsgACB->isEnabled())
        StartupMsgACB->setCurrentIndex(0);
}

void TSettingsFrame::RebuildStartupPortList()
{
    // The entries depend on the model. The shown text is kept when the new list has it; otherwise
    // the first entry is selected.
    TUpdateBracket bracket(*this);
    const QString current = StartupPortACB->currentText();
    StartupPortACB->clear();
    StartupPortACB->addItems(StartupPortTexts(Model()));
    const int index = StartupPortACB->findText(current);
    StartupPortACB->setCurrentIndex(index >= 0 ? index : 0);
}

void TSettingsFrame::AppearanceAPPShow()
{
    // Family 3 and up get the orientation buttons; the matching hint goes both onto the caption's
    // tooltip and onto the page's text label.
    const bool newer = Family() >= 3;
    OrientationPanel->setVisible(newer);
    const QString hint =
        newer ? QStringLiteral("Set display orientation and initial backligh blink period.\n\nNote, that setting a "
                               "different display orientation at run-time is based on the initial orientation. That "
                               "means if you e.g. set 90° here and set 90° at run-time as well, the resulting "
                               "orientation is 180°.")
              : QStringLiteral("Set initial backlight blink period.\nThe backlight blink period can be set at "
                               "run-time as well.");
    if (auto *caption = findChild<TOfficeLabelImage *>(QStringLiteral("GeneralDisplayOLI")))
        caption->setToolTip(hint);
    DisplayCaption->setText(hint);
}

void TSettingsFrame::TCP_IP_APPShow()
{
    GatewayLabel->setText(QStringLiteral("Standard gate&way: "));
    AccessLabel->setText(QStringLiteral("&Access IP address: "));
    TUpdateBracket bracket(*this);
    // Under the bracket the value panel switches at once, then the address and password fields
    // follow.
    SlidePanel(TCP_IP_ValuePanel, TcpIPEnabledCB->isChecked(), 2);
    TcpIpEnabling();
    PasswordModeACBChange();
}

void TSettingsFrame::TcpIpEnabling()
{
    // Leaves the fields alone while the value panel or the category is disabled, so it never
    // re-enables what the category switch turned off. With DHCP the device, gateway and netmask
    // addresses are greyed; the access address stays editable.
    if (!TCP_IP_ValuePanel->isEnabled() || !CategoryEnabled(kTcpIp))
        return;
    const bool manual = !DHCP_EnabledCB->isChecked();
    DeviceAddrAME->setEnabled(manual);
    GatewayAddrAME->setEnabled(manual);
    NetmaskAME->setEnabled(manual);
    AccessAddrAME->setEnabled(true);
}

void TSettingsFrame::PasswordModeACBChange()
{
    // Index 0 of the mode list greys the password; nothing changes while the category is off.
    if (CategoryEnabled(kTcpIp))
        PasswordAE->setEnabled(PasswordModeACB->currentIndex() != 0);
}

// ------------------------------------------------------------ options

void TSettingsFrame::OptionSwitched(QCheckBox *box)
{
    // Handles every option check box: it slides the box's value panel, runs the pin rules for the
    // option and keeps the two RS422 boxes in step.
    const bool on = box->isChecked();
    const int family = Family();
    struct TOption {
        QCheckBox *box;
        QWidget *panel;
        QString caption;
        int code;
        bool allFamilies;
    };
    // code is the function recommended when the option is switched on, 0 for none; allFamilies
    // false limits the pin rules to family 2 and up. Both touch boxes share one caption.
    const TOption options[] = {
        {Serial_1_CB, Serial_1_ValuePanel, QStringLiteral("Serial Port 1"), 0, true},
        {SPI_CB, SPI_ValuePanel, QStringLiteral("SPI"), 141, true},
        {Enable_I2C_CB, I2C_ValuePanel, QStringLiteral("I2C"), 143, false},
        {EncoderCB, EncoderValuePanel, QStringLiteral("Rotary Encoder"), 0, true},
        {RS422_CB, nullptr, QStringLiteral("Enable RS422 / RS485"), 145, true},
        {Enable_Touch_CB, nullptr, QStringLiteral("Control touch panel"), 0, false},
        {Swap_Touch_CB, nullptr, QStringLiteral("Control touch panel"), 0, false},
    };
    // The family 1 RS422 box warns about the I2C alert pin and copies itself to RS422_CB inside a
    // bracket, where ApplyOptionPinRules returns at once.
    if (box == RS422_10xx_CB) {
        if (IsUpdating())
            return;
        ShowRs422AlertWarning();
        {
            TUpdateBracket bracket(*this);
            RS422_CB->setChecked(RS422_10xx_CB->isChecked());
        }
        Modified();
        return;
    }
    for (const TOption &option : options) {
        if (option.box != box)
            continue;
        if (option.panel)
            SlidePanel(option.panel, on);
        // On family 1 the I2C box runs no pin rules; outside updates it only gives the RS422 alert
        // warning.
        if (box == Enable_I2C_CB && family == 1) {
            if (!IsUpdating())
                ShowRs422AlertWarning();
        } else if (option.allFamilies || family >= 2) {
            // Switching off passes code 0, so the message recommends no function.
            ApplyOptionPinRules(on, option.caption, on ? option.code : 0);
        }
        // The other way round: RS422_CB is copied to the family 1 box inside a bracket.
        if (box == RS422_CB) {
            TUpdateBracket bracket(*this);
            RS422_10xx_CB->setChecked(RS422_CB->isChecked());
        }
        if (box == Enable_Touch_CB || box == Swap_Touch_CB)
            ApplyTouchEnabling();
        break;
    }
    Modified();
}

void TSettingsFrame::ApplyTouchEnabling()
{
    // Skipped while the touch panel or the Hardware category is disabled. With touch on, the first
    // two pin lists are greyed and the swap box becomes usable.
    if (!TouchPanel->isEnabled() || !CategoryEnabled(kHardware))
        return;
    const bool touch = Enable_Touch_CB->isChecked();
    PortACB[0]->setEnabled(!touch);
    PortACB[1]->setEnabled(!touch);
    Swap_Touch_CB->setEnabled(touch);
}

void TSettingsFrame::ShowRs422AlertWarning()
{
    // Warns only when an RS422 box is checked together with I2C.
    if (RS422_CB->isChecked() || RS422_10xx_CB->isChecked()) {
        if (Enable_I2C_CB->isChecked())
            ShowMsgBox(QStringLiteral("Alert Pin disabled\fUsing the RS422/485 mode disables the I2C Alert Pin. This "
                                      "forces your application to poll the I2C port for data availability instead of "
                                      "getting notified by the I2C Alert Pin."),
                       MB_OK | MB_ICONASTERISK);
    }
}

void TSettingsFrame::ApplyOptionPinRules(bool on, const QString &caption, int code)
{
    // Nothing happens during updates or without a project. The rules run with red markers and the
    // result is copied into the project; only when the table really differs from before is the
    // user told.
    if (IsUpdating() || !IsProjectOpen())
        return;
    const TDevice::PinTable before = project_.setup.pin_table();
    ApplyFramePinRules(true);
    ReadPortAssignment(project_.setup);
    if (project_.setup.pin_table() == before)
        return;
    QString functionName;
    QString recommended;
    // A function is recommended only when an option was switched on and no pin holds that function
    // yet.
    if (code != 0 && !PortsFrame->IsFunctionAssigned(code, functionName))
        recommended = functionName;
    ShowMsgBox(PinRuleMessage(on, caption, recommended), MB_OK | MB_ICONASTERISK,
               QStringLiteral("AutoPortAssignmentChange"));
    // portCheckDone_ lets PortsChanged copy the table again and mark the I/O category modified.
    portCheckDone_ = true;
    PortsChanged();
    // The changed pins reach the panel only with the I/O category on, so it is switched on here.
    if (!CategoryChecked(kIo)) {
        SetCheckMark(kIo, true);
        TUpdateBracket bracket(*this);
        EnableCategoryPage(kIo, true);
    }
}

void TSettingsFrame::ShowSdCardHint()
{
    // Nothing is shown when there is no popup instance.
    TPopup *popup = TPopup::Instance();
    if (!popup)
        return;
    popup->SetTitle(QStringLiteral("Information"));
    popup->Timeout = 20000;
    popup->ShowAtControl(PathCB,
                         QStringLiteral("Check this check box and set the path field below.<br>When done, start "
                                        "writing the project again."),
                         QStringLiteral("SDCardSetup"));
}

// ------------------------------------------------------------ editors

void TSettingsFrame::RoundUpDownChange(TKitSpinEdit *edit, int step)
{
    // Nothing happens during updates. While typing_ is set, the value stays as typed; otherwise it
    // is rounded by RoundToStep within the edit's limits, and the rewrite marks nothing.
    if (IsUpdating())
        return;
    if (!typing_) {
        TUpdateBracket bracket(*this);
        const int v = edit->Value();
        const int rounded = RoundToStep(v, edit->MinValue(), edit->MaxValue(), step);
        if (rounded != v)
            edit->SetValue(rounded);
    }
    Modified();
}

void TSettingsFrame::I2CAddressASEChange()
{
    if (IsUpdating())
        return;
    // As in RoundUpDownChange: outside typing, CheckI2CAddress corrects the value, and the rewrite
    // happens under a bracket.
    if (!typing_) {
        TUpdateBracket bracket(*this);
        const int v = I2CAddressASE->Value();
        const int checked = CheckI2CAddress(v);
        if (checked != v)
            I2CAddressASE->SetValue(checked);
    }
    Modified();
}

int TSettingsFrame::SelectedLcdType() const
{
    // Maps the shown item text back to its type and returns that type's index in LcdTypes(), or
    // -1. Pointers are compared, so LcdTypeOfItem has to return an element of LcdTypes() itself.
    const TLcdType *type = LcdTypeOfItem(ControllerACB->currentText());
    if (!type)
        return -1;
    const auto &types = LcdTypes();
    for (size_t i = 0; i < types.size(); ++i)
        if (&types[i] == type)
            return int(i);
    return -1;
}

void TSettingsFrame::RebuildLcdTypeList(int code)
{
    // The items depend on the code passed; that code's own type is selected, or the first item
    // when it has none.
    TUpdateBracket bracket(*this);
    ControllerACB->clear();
    ControllerACB->addItems(LcdTypeItems(code));
    const TLcdType *type = FindLcdType(code);
    const int index = type ? ControllerACB->findText(LcdTypeItemText(*type)) : -1;
    ControllerACB->setCurrentIndex(index >= 0 ? index : 0);
}

void TSettingsFrame::RefreshLcdTypeList()
{
    // Rebuilds for the current type, passing NoLcdType when no type is selected.
    const int index = SelectedLcdType();
    const int code = index >= 0 ? LcdTypes()[size_t(index)].code : NoLcdType;
    RebuildLcdTypeList(code);
}

void TSettingsFrame::ApplyLcdSizeLimits()
{
    // No type selected means no limits. The sizes are read before the ranges change and set back
    // clamped into the type's range; height first, then width.
    const int index = SelectedLcdType();
    if (index < 0)
        return;
    const TLcdType &type = LcdTypes()[size_t(index)];
    const int width = LCDWidth_ASE->Value();
    const int height = LCDHeight_ASE->Value();
    TUpdateBracket bracket(*this);
    LCDWidth_ASE->SetRange(type.widthMin, type.widthMax);
    LCDHeight_ASE->SetRange(type.heightMin, type.heightMax);
    LCDHeight_ASE->SetValue(std::clamp(height, type.heightMin, type.heightMax));
    LCDWidth_ASE->SetValue(std::clamp(width, type.widthMin, type.widthMax));
}

void TSettingsFrame::LCDWidthExit()
{
    if (IsUpdating())
        return;
    // The type's limits first (their ends are even), then the pixel rounding.
    ClampOnExit(LCDWidth_ASE);
    // Character LCD types keep any width. For graphic types an odd width is rounded down by one,
    // so 241 becomes 240.
    const int index = SelectedLcdType();
    if (index < 0 || LcdTypes()[size_t(index)].code == CharacterLcdType)
        return;
    const int width = LCDWidth_ASE->Value();
    if (width & 1) {
        TUpdateBracket bracket(*this);
        LCDWidth_ASE->SetValue(width - 1);
    }
}

void TSettingsFrame::LCDHeightExit()
{
    // The type's limits first (their ends are multiples of 8), then the
    // pixel rounding.
    ClampOnExit(LCDHeight_ASE);
    // For graphic types the height is rounded down to a multiple of 8, so 130 becomes 128;
    // character types keep their value.
    const int index = SelectedLcdType();
    if (index < 0 || LcdTypes()[size_t(index)].code == CharacterLcdType)
        return;
    const int height = LCDHeight_ASE->Value();
    if (height % 8 != 0) {
        TUpdateBracket bracket(*this);
        LCDHeight_ASE->SetValue(height - height % 8);
    }
}

void TSettingsFrame::PathAEKeyUp()
{
    // A valid text becomes the fallback at once. An invalid one only shows the error label; the
    // text stays until the field is left.
    if (IsValidShortPath(PathAE->text())) {
        PathErrorLabel->hide();
        lastValidPath_ = PathAE->text();
    } else {
        PathErrorLabel->show();
    }
}

void TSettingsFrame::PathAEExit()
{
    // An invalid path is replaced by the last valid one, so on exit the field always ends with a
    // path IsValidShortPath accepts.
    if (IsValidShortPath(PathAE->text()))
        lastValidPath_ = PathAE->text();
    else
        PathAE->setText(lastValidPath_);
    PathErrorLabel->hide();
}

void TSettingsFrame::ToggleBlink(int test)
{
    // Test 0 is the LED blink test with its red lamp; test 1 is the backlight with its yellow
    // lamp. The lamp shows the current phase, then the phase flips for the next tick.
    const size_t t = size_t(test);
    blinkPicture_[t] = blinkPhase_[t];
    QLabel *picture = test == 0 ? BlinkPeriodAGB : DisplayAGB;
    picture->setPixmap(BlinkPixmap(this, blinkPicture_[t] != 0,
                                   test == 0 ? QColor(0xFF, 0x30, 0x30) : QColor(0xFF, 0xE0, 0x40)));
    blinkPhase_[t] ^= 1;
}

void TSettingsFrame::StartBlinkTest(int test, bool on)
{
    QTimer *timer = test == 0 ? BlinkTimer : BacklightBlinkTimer;
    TKitSpinEdit *period = test == 0 ? LedBlinkFreqASB : BacklightFreqASE;
    // Starting sets phase 1, so the lamp lights at once. The timer ticks every half period, at
    // least 1 ms: a 500 ms period toggles every 250 ms. Stopping shows the lamp off.
    if (on) {
        blinkPhase_[size_t(test)] = 1;
        ToggleBlink(test);
        timer->setInterval(std::max(1, period->Value() / 2));
        timer->start();
    } else {
        timer->stop();
        blinkPhase_[size_t(test)] = 0;
        ToggleBlink(test);
    }
}

void TSettingsFrame::BlinkTimerTimer() { ToggleBlink(0); }

// ------------------------------------------------------------ key grid

void TSettingsFrame::SetKeyEditFormat(TKeyFormat format)
{
    // format indexes both the menu's actions and the three captions, so it has to be 0 to 2 in
    // menu order: ASCII, decimal, hex.
    keyFormat_ = format;
    const auto actions = EditFormatMenu->actions();
    for (int i = 0; i < actions.size(); ++i)
        actions[i]->setChecked(i == int(format));
    static const char *captions[3] = {"&Format (ASCII)", "&Format (Dec)", "&Format (Hex)"};
    EditFormatAGB->SetCaption(QString::fromLatin1(captions[int(format)]));
}

void TSettingsFrame::ShowKeyTable()
{
    // Family 1 shows four key columns; the other columns of the sixteen are hidden.
    const int columns = Family() == 1 ? 4 : 16;
    for (int c = 0; c < 16; ++c) {
        KeyMappingASG->setColumnHidden(c + TKeyGrid::FixedColumns, c >= columns);
        for (int r = 0; r < 8; ++r) {
            // The key table is column-major, 8 codes per column: column 2, row 3 lies at
            // KeyTableOffset + 2 * 8 + 3 = KeyTableOffset + 19.
            const uint8_t code = project_.setup.bytes[setup_record_t::KeyTableOffset + size_t(c * 8 + r)];
            // Cells sit after the fixed header rows and columns; a cell without an item is
            // skipped.
            if (QTableWidgetItem *item = KeyMappingASG->item(r + TKeyGrid::FixedRows, c + TKeyGrid::FixedColumns))
                item->setText(KeyCellText(code));
        }
    }
}

bool TSettingsFrame::ValidateKeyCell(int column, int row, const QString &text)
{
    // Turns grid coordinates into key column and row and refuses any cell outside the 16 by 8
    // table.
    const int c = column - TKeyGrid::FixedColumns;
    const int r = row - TKeyGrid::FixedRows;
    if (c < 0 || c >= 16 || r < 0 || r >= 8)
        return false;
    uint8_t &entry = project_.setup.bytes[setup_record_t::KeyTableOffset + size_t(c * 8 + r)];
    // The text is read in the current edit format; a text that gives no code falls into the
    // refusal below.
    const std::optional<uint8_t> typed = KeyCodeOfEditedText(keyFormat_, text);
    if (!typed) {
        // The cell keeps its code. The box waits until the view has closed
        // the editor that asked.
        if (QTableWidgetItem *item = KeyMappingASG->item(row, column))
            item->setText(KeyCellText(entry));
        // The refusal quotes the text without the format's prefix.
        const QString refusal = KeyCodeRefusal(text.mid(KeyFormatPrefix(keyFormat_).size()));
        QTimer::singleShot(0, this, [refusal] { ShowMsgBox(refusal, MB_OK | MB_ICONHAND); });
        return false;
    }
    const uint8_t code = *typed;
    // Only a real change writes the project and marks the Keyboard category. The cell is rewritten
    // in either case, so it shows KeyCellText's form of the code.
    if (entry != code) {
        entry = code;
        MarkCategoryModified(false, kKeyboard);
    }
    if (QTableWidgetItem *item = KeyMappingASG->item(row, column))
        item->setText(KeyCellText(code));
    return true;
}

void TSettingsFrame::KeyboardAPPShow()
{
    // IO_APPShow first reloads the ports frame from the project, so the column titles below use
    // the current pin assignment.
    IO_APPShow(false);
    PlaceKeyButtons();
    const bool family1 = Family() == 1;
    const int columns = family1 ? 4 : 16;
    for (int c = 0; c < 16; ++c) {
        QString title;
        // Family 1 names its columns by number. Other families name the pin the ports frame
        // assigns to that key column, or Undefined when there is none.
        if (family1) {
            title = QStringLiteral("Column %1").arg(c);
        } else {
            QString pin;
            int index = 0;
            title = PortsFrame->FindKeyColumnPin(c, pin, index) ? pin : QStringLiteral("Undefined");
        }
        if (QTableWidgetItem *item = KeyMappingASG->item(1, c + TKeyGrid::FixedColumns))
            item->setText(title);
        KeyMappingASG->setColumnHidden(c + TKeyGrid::FixedColumns, c >= columns);
    }
    // Family 1's four columns get a fixed width: the fixed column, four default columns and 4 px,
    // so at 100 % DPI 40 + 4 * 98 + 4 = 436 px. Other families take back any width.
    if (family1) {
        const int width = KeyMappingASG->FixedColumnWidth + 4 * KeyMappingASG->DefaultColumnWidth + 4;
        KeyMappingASG->setMinimumWidth(width);
        KeyMappingASG->setMaximumWidth(width);
    } else {
        KeyMappingASG->setMinimumWidth(0);
        KeyMappingASG->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    ShowKeyTable();
}

void TSettingsFrame::PlaceKeyButtons()
{
    // The buttons sit at the right end of the "Key Assignment" caption row
    // (a layout keeps them there; nothing to place by hand).
}

void TSettingsFrame::ScrollKeyGrid(int delta)
{
    // A disabled grid does not scroll. An open editor is closed without taking its value before
    // the view moves.
    if (!KeyMappingASG->isEnabled())
        return;
    if (KeyMappingASG->IsEditing())
        KeyMappingASG->EndEditing();
    // Counts the shown columns, fixed ones included. PagedKeyLeftColumn works out the new left
    // column from the viewport width and the column widths, and a negative delta picks its
    // direction flag.
    int shown = 0;
    for (int c = 0; c < KeyMappingASG->columnCount(); ++c)
        shown += KeyMappingASG->isColumnHidden(c) ? 0 : 1;
    const int left = KeyMappingASG->LeftColumn();
    const int next = PagedKeyLeftColumn(left, KeyMappingASG->viewport()->width(), KeyMappingASG->FixedColumnWidth,
                                        KeyMappingASG->DefaultColumnWidth, shown, TKeyGrid::FixedColumns, delta < 0);
    // The view moves only when the page can.
    if (next != left)
        KeyMappingASG->SetLeftColumn(next);
}

void TSettingsFrame::SaveKeysAGBClick()
{
    // A cancelled or unbound dialog gives an empty path, and nothing is saved.
    const QString path = AskSaveSettingsFile(fio_keyboard);
    if (path.isEmpty())
        return;
    SaveKeyFile(path, project_.setup.key_table());
}

void TSettingsFrame::LoadKeysAGBClick()
{
    // Focus sits on the button while the dialog is open and goes back to the grid after it.
    LoadKeysAGB->setFocus();
    const QString path = AskOpenSettingsFile(fio_keyboard);
    KeyMappingASG->setFocus();
    if (path.isEmpty())
        return;
    // The file is read into a copy, so a failed load leaves the project's table as it was.
    TKeyTable table = project_.setup.key_table();
    if (!LoadKeyFile(path, table))
        return;
    project_.setup.set_key_table(table);
    ShowKeyTable();
    MarkCategoryModified(false, kKeyboard);
}

// ------------------------------------------------------------ files

bool TSettingsFrame::SaveToFile()
{
    if (!IsProjectOpen())
        return false;
    // The controls are stored first, so the file holds what the pages show. False means no
    // project, a cancelled dialog or a failed save.
    StoreToProject();
    const QString path = AskSaveSettingsFile(fio_settings);
    if (path.isEmpty())
        return false;
    return SaveSettingsFile(path, project_);
}

bool TSettingsFrame::LoadFromFile()
{
    if (!IsProjectOpen())
        return false;
    // Current edits go into the project before the question, so they are kept even when the load
    // is cancelled or not taken.
    StoreToProject();
    const QString path = AskOpenSettingsFile(fio_settings);
    if (path.isEmpty())
        return false;
    const TSettingsLoadResult result = LoadSettingsFile(path, project_, project_.Device());
    if (!result.taken)
        return false;
    // The loaded record is then shown: the pages are refilled, the controller list and panels
    // updated, and the active page's handler run.
    LoadFromProject(false);
    PrepareShow();
    ShowPageHandler(ActivePage());
    // Marked after the pages show the loaded values (outside their update
    // bracket), so the project asks to be saved even when the file held the
    // same model and nothing else marked it.
    const auto &pages = SettingsPages();
    for (int i = 0; i < SettingsPageCount; ++i)
        if (pages[size_t(i)].category && std::ranges::find(result.modifiedPages, pages[size_t(i)].tag) !=
                                             result.modifiedPages.end())
            MarkCategoryModified(false, i);
    MarkModified();
    return true;
}

// ------------------------------------------------------------ controller model

void TSettingsFrame::ShowControllerModel(int model)
{
    // Under a bracket; a model with no list entry clears the selection.
    TUpdateBracket bracket(*this);
    const int index = ControllerIndexOfModel(model);
    if (index < 0)
        ControllerAVPL->Unselect();
    else
        ControllerAVPL->SelectItem(index);
}

void TSettingsFrame::ChooseControllerIndex(int index)
{
    Q_UNUSED(index);
    // Ignored before the first PrepareShow. Each pick restarts the 100 ms timer, so only the last
    // of several quick picks is handled.
    if (!selectionArmed_)
        return;
    ControllerSelectedTimer->start(100);
}

void TSettingsFrame::ControllerSelectedTimerTimer()
{
    // Nothing happens without a project, for an empty list entry (model 0), or for the project's
    // own model. When the check allows the model, the project switches to it.
    ControllerSelectedTimer->stop();
    if (!IsProjectOpen())
        return;
    const int model = ControllerModelOfIndex(ControllerAVPL->SelectedIndex());
    if (model == 0 || model == Model())
        return;
    QString report;
    if (project_.CheckControllerSupport(model, false, QStringLiteral("Unable to convert data"), &report)) {
        SwitchControllerModel(model);
        return;
    }
    // On refusal the list goes back to the project's model, and the check runs again with a
    // caption that names the refused controller and without a report.
    ShowControllerModel(Model());
    const QString caption = QStringLiteral("Unable to convert data for Vyla controller ") +
                            QString::fromLatin1(TEEProm::GetControllerName(TEEProm::GetFamily(model), model));
    project_.CheckControllerSupport(model, false, caption, nullptr);
}

void TSettingsFrame::SwitchControllerModel(int model)
{
    // The family follows from the model. The project is marked modified and told its data changed.
    // The registry records the model as the most recent controller, and families 3 and 4 also
    // record it per family.
    TDevice &device = project_.Device();
    const int family = TEEProm::GetFamily(model);
    device.SetFamily(family);
    device.SetProjectModel(model);
    project_.SetModified(true);
    project_.DataChanged();
    if (TMyRegistry *registry = GetMyRegistry()) {
        const QString section = QStringLiteral("NewProject");
        registry->WriteInteger(QStringLiteral("MostRecentController"), model, section);
        if (family == 3)
            registry->WriteInteger(QStringLiteral("MostRecentQKT63xx"), model, section);
        else if (family == 4)
            registry->WriteInteger(QStringLiteral("MostRecentQKM75xx"), model, section);
    }
    // The new model's fixed pins hold at once, in the frame and in the project.
    ApplyFramePinRules(false);
    if (family != 1) {
        ReadPortAssignment(project_.setup);
    }
    // The General page, the startup port list and the LCD type list are rebuilt for the new model,
    // and the list shows it.
    GeneralAPPShow(false);
    RebuildStartupPortList();
    RefreshLcdTypeList();
    ShowControllerModel(model);
}

void TSettingsFrame::SelectControllerModel(int model, bool flash)
{
    // A model with no list entry, and any call during a flash, is ignored. flashChanged_ records
    // whether the list selection moved, and only then does FinishSelect switch the project.
    const int index = ControllerIndexOfModel(model);
    if (index < 0 || flashStep_ >= 0)
        return;
    flashChanged_ = ControllerAVPL->SelectedIndex() != index;
    if (flashChanged_) {
        TUpdateBracket bracket(*this);
        ControllerAVPL->SelectItem(index);
    }
    if (!flash) {
        FinishSelect(model);
        return;
    }
    // With flash the caption flashes first; the auto button stays disabled until FlashTick ends.
    flashModel_ = model;
    flashStep_ = 0;
    AutoSetButton->setEnabled(false);
    FlashTick();
}

void TSettingsFrame::FlashTick()
{
    // Twelve half-rounds: red, black, red, black ... with a longer pause
    // after the fourth round.
    const int index = ControllerIndexOfModel(flashModel_);
    TPolyItem *item = ControllerAVPL->Item(index);
    if (flashStep_ >= 12) {
        if (item)
            item->CaptionColor = QColor(0, 0, 0);
        ControllerAVPL->viewport()->update();
        flashStep_ = -1;
        AutoSetButton->setEnabled(true);
        FinishSelect(flashModel_);
        return;
    }
    // Even steps are red and wait 100 ms; odd steps are black and wait 0 ms, except the black step
    // of round 3 (step 7), which waits 200 ms. At step 12 the caption turns black, the button
    // comes back and FinishSelect runs.
    const bool red = flashStep_ % 2 == 0;
    if (item)
        item->CaptionColor = red ? QColor(255, 0, 0) : QColor(0, 0, 0);
    ControllerAVPL->viewport()->update();
    const int round = flashStep_ / 2;
    ++flashStep_;
    flashTimer_->start(!red && round == 3 ? 200 : (red ? 100 : 0));
}

void TSettingsFrame::FinishSelect(int model)
{
    // Acts once for each changed selection. The model argument is not used;
    // ControllerSelectedTimerTimer reads the list.
    if (!flashChanged_)
        return;
    flashChanged_ = false;
    Q_UNUSED(model);
    ControllerSelectedTimerTimer();
}

void TSettingsFrame::AutoSetButtonClick()
{
    // Needs QueryPanelModel and no running flash. The query runs under a wait cursor, and only a
    // successful answer selects and flashes the model.
    if (flashStep_ >= 0 || !QueryPanelModel)
        return;
    int model = 0;
    bool ok = false;
    {
        TWaitCursor wait;
        ok = QueryPanelModel(model);
    }
    if (ok)
        SelectControllerModel(model, true);
}

void TSettingsFrame::SyncControllerModel()
{
    // syncing_ keeps the body from running again inside itself. When the list entry differs from
    // the project model's own entry, the list is set without flashing and the project switches to
    // that model.
    if (syncing_)
        return;
    syncing_ = true;
    const int listed = ControllerModelOfIndex(ControllerAVPL->SelectedIndex());
    const int model = Model();
    if (IsProjectOpen() && model != 0 && listed != ControllerModelOfIndex(ControllerIndexOfModel(model))) {
        SelectControllerModel(model, false);
        SwitchControllerModel(model);
    }
    syncing_ = false;
}

// ------------------------------------------------------------ wheel and events

bool TSettingsFrame::ScrollBoxMouseWheel(int pagerIndex, int delta, const QPoint &globalPos)
{
    // An event within 30 ms of the last is swallowed but still moves lastWheel_, so a fast spin
    // keeps being swallowed until it pauses.
    const qint64 now = Clock ? Clock() : 0;
    if (now - lastWheel_ < 30) {
        lastWheel_ = now;
        return true;
    }
    lastWheel_ = now;
    // Over the visible port grid of a checked I/O category, the wheel pages that grid instead of
    // the page; the key grid on the Keyboard page is handled the same way.
    if (pagerIndex == kIo && CategoryChecked(kIo) && PortsFrame->PortMappingASG->isVisible() &&
        PortsFrame->PortMappingASG->rect().contains(PortsFrame->PortMappingASG->mapFromGlobal(globalPos))) {
        PortsFrame->ScrollGridPage(delta < 0 ? -1 : 1);
        return true;
    }
    if (pagerIndex == kKeyboard && CategoryChecked(kKeyboard) && KeyMappingASG->isVisible() &&
        KeyMappingASG->rect().contains(KeyMappingASG->mapFromGlobal(globalPos))) {
        ScrollKeyGrid(delta);
        return true;
    }
    // Otherwise the page's scroll bar moves by the wheel delta. In Qt one notch is usually 120,
    // and a wheel turned down (negative) raises the value and scrolls down.
    QScrollBar *bar = ScrollBoxes[size_t(pagerIndex)]->verticalScrollBar();
    bar->setValue(bar->value() - delta);
    return true;
}

bool TSettingsFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Wheel events on a page's scroll viewport or on the key grid's viewport are routed to
    // ScrollBoxMouseWheel and consumed; the key grid always counts as the Keyboard page.
    if (event->type() == QEvent::Wheel) {
        for (int i = 0; i < SettingsPageCount; ++i) {
            QWidget *w = qobject_cast<QWidget *>(watched);
            if (ScrollBoxes[size_t(i)] && w &&
                (w == ScrollBoxes[size_t(i)]->viewport() || w == KeyMappingASG->viewport())) {
                auto *wheel = static_cast<QWheelEvent *>(event);
                const int page = w == KeyMappingASG->viewport() ? kKeyboard : i;
                ScrollBoxMouseWheel(page, wheel->angleDelta().y(), wheel->globalPosition().toPoint());
                return true;
            }
        }
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Key events are traced to the nearest enclosing spin edit. typing_ keeps the change
        // handlers from rewriting a value while it is being typed.
        for (QWidget *w = qobject_cast<QWidget *>(watched); w; w = w->parentWidget()) {
            auto *spin = dynamic_cast<TKitSpinEdit *>(w);
            if (!spin)
                continue;
            // A key release ends typing_. On the I2C address field the caret is kept after the hex
            // prefix.
            if (event->type() == QEvent::KeyRelease) {
                typing_ = false;
                if (spin == I2CAddressASE)
                    I2CAddressASE->KeepCaretAfterHexPrefix();
                break;
            }
            // Enter ends typing and runs OnChange at once, so the value gets rounded or checked
            // without leaving the field.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                typing_ = false;
                if (spin->OnChange)
                    spin->OnChange(spin);
            } else if (spin == I2CAddressASE && key->modifiers() == Qt::NoModifier &&
                       (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
                // On the I2C address, a plain Down below the minimum or Up above the maximum snaps
                // to that limit and eats the key.
                const int v = spin->Value();
                if (key->key() == Qt::Key_Down && v < spin->MinValue()) {
                    TUpdateBracket bracket(*this);
                    spin->SetValue(spin->MinValue());
                    return true;
                }
                if (key->key() == Qt::Key_Up && v > spin->MaxValue()) {
                    TUpdateBracket bracket(*this);
                    spin->SetValue(spin->MaxValue());
                    return true;
                }
            } else if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) {
                typing_ = true;
            }
            break;
        }
        // In the path field a backslash is typed as a slash and counts as a global change.
        if (watched == PathAE && event->type() == QEvent::KeyPress) {
            const QString typed = key->text();
            if (key->key() == Qt::Key_Backslash || typed == QStringLiteral("\\")) {
                PathAE->insert(QStringLiteral("/"));
                PathAEKeyUp();
                GlobalModified();
                return true;
            }
            // Printable characters IsValidNameChar rejects beep and are dropped.
            if (!typed.isEmpty() && typed.at(0).isPrint() && !IsValidNameChar(typed.at(0), true)) {
                QApplication::beep();
                return true;
            }
        }
    }
    // Leaving the path field validates it; entering it with a valid text makes that text the
    // fallback.
    if (watched == PathAE && event->type() == QEvent::FocusOut)
        PathAEExit();
    if (watched == PathAE && event->type() == QEvent::FocusIn && IsValidShortPath(PathAE->text()))
        lastValidPath_ = PathAE->text();
    // Hovering the encoder caption widens the ribbon hint to 350.
    if (event->type() == QEvent::Enter && watched->objectName() == QLatin1String("EncoderOLI"))
        SetRibbonHintWidth(350);
    return QWidget::eventFilter(watched, event);
}
