/*
 * Builds the Export page: a scrolling left column with the file-format and controller radio groups
 * and Auto-Set, and a right grid of information rows with the Export button. Checking a choice
 * runs ApplyExportChoice; a controller choice becomes the device's target and refills each row
 * from the project's figures. Auto-Set asks the device session for the model, checks its button
 * and flashes the caption on a 100 ms timer. The host must call SetTargetObjects and set the
 * callbacks first; until then the rows stay empty and the export does nothing.
 */
#include "mainwindow/filepage/ExportPage.h"

#include "document/Project.h"
#include "foundation/DialogFolders.h"
#include "foundation/FileNames.h"
#include "foundation/MyRegistry.h"
#include "foundation/UserInteraction.h"
#include "mainwindow/filepage/FilePagePictures.h"
#include "project/Device.h"
#include "project/EEProm.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One controller choice: tag is both the button id in the controllers group and the model handed
// to TEEProm.
struct TControllerRow {
    int tag;
    const char *caption;
    const char *description;
};

// The order here is the order of the buttons on the page. Tag 8 is the one button for both
// monochrome models that share it.
const TControllerRow kControllers[] = {
    {55, "QKM7550 Vyla Controller (32 MByte memory)", "Color Vyla controller with Ethernet and SD card support"},
    {39, "QKT6390 Vyla Controller (128 MByte memory)", "Color Vyla controller with Ethernet and SD card support"},
    {38, "QKT6380 Vyla Controller (32 MByte memory)", "Color Vyla controller with Ethernet and SD card support"},
    {35, "QKT6350 Vyla Controller (2 MByte memory)", "Color Vyla controller for small Vyla panels"},
    {32, "QKT6320 Vyla Controller (2 MByte memory)", "Color Vyla controller (not used in new designs)"},
    {10, "QKT5260 Vyla Controller (372 kByte memory)", "Monochrome Vyla controller"},
    {8, "QKT4130 / QKT4150 Vyla Controller (192 kByte memory)", "Monochrome Vyla controller (not used in new designs)"},
};

// The settings key under which the folder of the last export is remembered.
const QString kFolderKey = QStringLiteral("ProjectExport");

QLabel *Bold(const QString &text, QWidget *parent, qreal scale = 1.0)
{
    QLabel *label = FilePageHeading(text, parent, scale);
    label->setWordWrap(true);
    return label;
}

QLabel *Small(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Indents the description by one text line height plus 4 pixels, so it sits apart from the
    // radio button above it.
    label->setIndent(label->fontMetrics().height() + 4);
    return label;
}

} // namespace

void SetTargetKeepingModified(TDevice &device, TEEProm *eeprom, int family, int model)
{
    // Read before any change: DataChanged below may set the modified flag, and the flag is cleared
    // only when it was clear before. With no EEPROM, only the device's family and model change.
    const bool modified = eeprom && eeprom->modified;
    device.SetFamily(family);
    device.SetProjectModel(model);
    if (!eeprom)
        return;
    eeprom->DataChanged();
    if (!modified && eeprom->modified)
        eeprom->SetModified(false);
}

QString TExportPage::FilterOf(int kind)
{
    return kind == KindRawFlash ? QStringLiteral("Flash Raw Data (*.vylp-rflash)")
                                : QStringLiteral("Raw Vyla Application Data (*.vyd)");
}

QString TExportPage::SuffixOf(int kind) { return kind == KindRawFlash ? QStringLiteral("vylp-rflash") : QStringLiteral("vyd"); }

TExportPage::TExportPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ExportPanel"));
    // The choices scroll when a small or scaled window cannot show them all.
    leftScroll_ = new QScrollArea(this);
    leftScroll_->setFrameShape(QFrame::NoFrame);
    leftScroll_->setWidgetResizable(true);
    leftScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Created without a parent; setWidget below hands it to the scroll area.
    left_ = new QWidget;
    left_->setObjectName(QStringLiteral("ExportAVPL"));
    right_ = new QWidget(this);
    right_->setObjectName(QStringLiteral("ExportInfoAVPL"));

    auto *leftLayout = new QVBoxLayout(left_);
    title_ = Bold(QStringLiteral("Export\nNew file"), left_, 1.25);
    title_->setObjectName(QStringLiteral("ExpTitleISI"));
    description_ = new QLabel(QStringLiteral("Vyla project files can be exported to raw files containing a flash image "
                                             "only.\nPlease select the file format and the Vyla panel's controller below."),
                              left_);
    description_->setObjectName(QStringLiteral("ExpDescriptionSI"));
    description_->setWordWrap(true);
    description_->setTextFormat(Qt::PlainText);
    leftLayout->addWidget(title_);
    leftLayout->addWidget(description_);

    kinds_ = new QButtonGroup(this);
    controllers_ = new QButtonGroup(this);
    // Exclusive groups: a click on the checked item keeps it checked, so
    // each group always has exactly one choice.
    kinds_->setExclusive(true);
    controllers_->setExclusive(true);
    const struct {
        int tag;
        const char *caption;
        const char *description;
    } kinds[] = {{KindRawFlash, "Flash Raw Data (*.vylp-rflash)", "A raw flash image for a flash programming tool"},
                 {KindData, "Raw Vyla Application Data (*.vyd)", "Raw image file data used for SD card storage"}};
    leftLayout->addWidget(Bold(QStringLiteral("File format"), left_));
    for (const auto &k : kinds) {
        auto *radio = new QRadioButton(QString::fromLatin1(k.caption), left_);
        radio->setObjectName(QStringLiteral("RadioKind%1").arg(k.tag));
        kinds_->addButton(radio, k.tag);
        leftLayout->addWidget(radio);
        leftLayout->addWidget(Small(QString::fromLatin1(k.description), left_));
    }
    leftLayout->addWidget(Bold(QStringLiteral("Vyla controller"), left_));
    for (const TControllerRow &c : kControllers) {
        auto *radio = new QRadioButton(QString::fromLatin1(c.caption), left_);
        radio->setObjectName(QStringLiteral("RadioModel%1").arg(c.tag));
        controllers_->addButton(radio, c.tag);
        leftLayout->addWidget(radio);
        leftLayout->addWidget(Small(QString::fromLatin1(c.description), left_));
    }
    autoSet_ = new QPushButton(QStringLiteral("Auto-&Set"), left_);
    autoSet_->setObjectName(QStringLiteral("ExpAutoDetectBI"));
    autoSet_->setToolTip(QStringLiteral("Select the target Vyla controller of the connected panel"));
    leftLayout->addWidget(autoSet_, 0, Qt::AlignLeft);
    leftLayout->addWidget(Small(QStringLiteral("The destination Vyla panel must be connected to the PC"), left_));
    leftLayout->addStretch(1);
    leftScroll_->setWidget(left_);
    // These defaults match the initial kind_ and model_. They are checked before the connects
    // below, so no ApplyExportChoice runs here and the target is left alone until
    // RefreshExportChoices.
    kinds_->button(KindData)->setChecked(true);
    controllers_->button(38)->setChecked(true);
    connect(kinds_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            ApplyExportChoice(1, id);
    });
    connect(controllers_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            ApplyExportChoice(2, id);
    });
    connect(autoSet_, &QPushButton::clicked, this, [this] { RunAutoSet(); });
    // Red for 100 ms, then the normal colour for 100 ms, six times.
    flashTimer_ = new QTimer(this);
    flashTimer_->setInterval(100);
    // Steps 1 to 11 alternate: odd steps show the normal colour and even steps red, so with the
    // red set at step 0 in RunAutoSet the caption is red six times. At step 12, or once flashing_
    // is cleared, the timer stops and the palette is reset.
    connect(flashTimer_, &QTimer::timeout, this, [this] {
        ++flashStep_;
        if (!flashing_ || flashStep_ >= 12) {
            flashTimer_->stop();
            if (flashing_)
                flashing_->setPalette(QPalette());
            flashing_ = nullptr;
            return;
        }
        QPalette palette;
        if (flashStep_ % 2 == 0)
            palette.setColor(QPalette::WindowText, QColor(0xE0, 0x00, 0x00));
        flashing_->setPalette(palette);
    });

    auto *grid = new QGridLayout(right_);
    grid->setColumnStretch(1, 1);
    grid->addWidget(Bold(QStringLiteral("Export information"), right_, 1.25), 0, 0, 1, 3);
    const char *captions[] = {"Vyla Controller", "Can show color graphics", "Supports big fonts",
                              "Supports anti-aliased fonts", "Supports Unicode fonts and messages",
                              "Flash memory size", "Supports SD card", "Supports Java"};
    // Each caption is indexed by the row enum from InfoController (0) to InfoJava (7); grid row 0
    // holds the heading, so row r goes to grid row r + 1.
    for (int row = InfoController; row <= InfoJava; ++row) {
        auto *mark = new QLabel(right_);
        mark->setObjectName(QStringLiteral("ExpInfoMark%1").arg(row));
        auto *caption = new QLabel(QString::fromLatin1(captions[row]), right_);
        auto *status = new QLabel(right_);
        status->setObjectName(QStringLiteral("ExpInfoStatus%1").arg(row));
        for (QLabel *l : {mark, caption, status})
            l->setTextFormat(Qt::PlainText);
        // A narrow column wraps the caption instead of cutting it.
        caption->setWordWrap(true);
        grid->addWidget(mark, row + 1, 0);
        grid->addWidget(caption, row + 1, 1);
        grid->addWidget(status, row + 1, 2);
        rows_[row] = {caption, status, mark};
    }
    // The Java line shows once a controller was chosen.
    for (QLabel *l : {std::get<0>(rows_[InfoJava]), std::get<1>(rows_[InfoJava]), std::get<2>(rows_[InfoJava])})
        l->hide();
    exportButton_ = new QPushButton(QStringLiteral("E&xport File..."), right_);
    exportButton_->setObjectName(QStringLiteral("LargeButtonedItem1"));
    exportButton_->setToolTip(QStringLiteral("Export the project file now: select the file name in the dialog box"));
    // The button sits at grid row 9, below the last information row at 8; row 10 takes the spare
    // height.
    grid->addWidget(exportButton_, InfoJava + 2, 0, 1, 3, Qt::AlignLeft);
    grid->setRowStretch(InfoJava + 3, 1);
    connect(exportButton_, &QPushButton::clicked, this, [this] { ExportButtonClick(); });

    AskFileName = [this](const QString &folder, const QString &name, int kind) {
        QFileDialog dialog(window(), QStringLiteral("Export Project"), folder, FilterOf(kind));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(SuffixOf(kind));
        // Only the page's own question is asked before a file is replaced.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (!name.isEmpty())
            dialog.selectFile(name);
        // An accepted dialog gives its first selected file. A cancel, or an accept with nothing
        // selected, gives the empty string that the caller reads as cancel.
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                        : QString();
    };
}

void TExportPage::SetTargetObjects(TDevice *device, TEEProm *eeprom, TProject *project)
{
    device_ = device;
    eeprom_ = eeprom;
    project_ = project;
}

QRadioButton *TExportPage::KindButton(int tag) const { return qobject_cast<QRadioButton *>(kinds_->button(tag)); }

QRadioButton *TExportPage::ControllerButton(int tag) const
{
    return qobject_cast<QRadioButton *>(controllers_->button(tag));
}

QLabel *TExportPage::Status(int row) const
{
    // An unknown row gives null instead of inserting an empty entry, which operator[] would do.
    auto it = rows_.find(row);
    return it == rows_.end() ? nullptr : std::get<1>(it->second);
}

bool TExportPage::IsRowShown(int row) const
{
    auto it = rows_.find(row);
    // isVisibleTo(this) ignores whether the page itself is shown, so the answer does not depend on
    // the File view showing this page.
    return it != rows_.end() && std::get<1>(it->second)->isVisibleTo(this);
}

void TExportPage::SetRow(int row, const QString &status, bool fine, bool present)
{
    // Used only for rows the constructor created; for any other row, operator[] would give null
    // labels.
    auto &[caption, text, mark] = rows_[row];
    text->setText(status);
    mark->setProperty("fine", fine);
    // A tick for what the controller has and the project may use, a cross
    // for what the project needs and the controller lacks, and a grey dash
    // for what the controller lacks but the project does not need: a
    // missing feature never looks like one that is there.
    if (!fine) {
        mark->setText(QStringLiteral("\u2718"));
        mark->setStyleSheet(QStringLiteral("color: rgb(210, 0, 0)"));
        mark->setToolTip(QStringLiteral("The project needs this and the controller lacks it"));
        text->setStyleSheet(QString());
    } else if (present) {
        mark->setText(QStringLiteral("\u2714"));
        mark->setStyleSheet(QStringLiteral("color: rgb(46, 125, 50)"));
        mark->setToolTip(QString());
        text->setStyleSheet(QString());
    } else {
        mark->setText(QStringLiteral("\u2014"));
        mark->setStyleSheet(QStringLiteral("color: rgb(128, 128, 128)"));
        mark->setToolTip(QStringLiteral("Not available on this controller; the project does not need it"));
        text->setStyleSheet(QStringLiteral("color: rgb(128, 128, 128)"));
    }
}

QLabel *TExportPage::Mark(int row) const
{
    auto it = rows_.find(row);
    return it == rows_.end() ? nullptr : std::get<2>(it->second);
}

void TExportPage::UpdateExportHeader()
{
    // With no open project, the title and checked controller stay as they were; the checked
    // choices are still applied again below.
    if (project_ && project_->is_open) {
        const QString file = QFileInfo(project_->file_name).fileName();
        title_->setText(file.isEmpty() ? QStringLiteral("Export\nNew file") : QStringLiteral("Export file\n%1").arg(file));
        // The page opens on the target's controller: the project's own, or
        // the one chosen here while the File view kept it as the target.
        if (device_) {
            // Family 1 maps to tag 8, the shared button for those models. A model with no button
            // leaves the current check unchanged.
            const int tag = device_->target_family == 1 ? 8 : device_->project_model;
            if (QAbstractButton *own = controllers_->button(tag))
                own->setChecked(true);
        }
    }
    RefreshExportChoices();
}

void TExportPage::RefreshExportChoices()
{
    // Kind first, then controller, so the rows are recomputed for the controller that is checked
    // now.
    ApplyExportChoice(1, kinds_->checkedId());
    ApplyExportChoice(2, controllers_->checkedId());
}

void TExportPage::ApplyExportChoice(int group, int tag)
{
    if (group == 1) {
        // Unknown kind tags are ignored, so kind_ always stays one of the two kinds.
        if (tag == KindRawFlash || tag == KindData)
            kind_ = tag;
        return;
    }
    const QByteArray name = TEEProm::GetControllerName(TEEProm::GetFamily(tag), tag);
    // A tag that TEEProm cannot name changes nothing, not even model_.
    if (name.isEmpty())
        return;
    int model = 0;
    // The family is worked out from the controller name, and model is set through the out
    // parameter.
    const int family = TEEProm::GetFamilyFromName(name, model);
    // Without a device and EEPROM, only model_ and the controller row are updated; the figure rows
    // and the Java line stay as they were.
    if (device_ && eeprom_) {
        SetTargetKeepingModified(*device_, eeprom_, family, model);
        const quint32 flash = eeprom_->GetFlashSize();
        // Fine while the controller's flash is at least the size the project uses. For example, 2
        // MByte of flash against 3 MByte used gives a red cross.
        SetRow(InfoFlash, FormatByteSize(flash, false, false), flash >= eeprom_->GetUsedFlashSize());
        const bool sd = TEEProm::SupportsFeature(model, 5);
        // A project with no SD card data counts as fine even on a controller without SD support,
        // which gives a grey dash instead of a cross.
        SetRow(InfoSdCard, sd ? QStringLiteral("Yes") : QStringLiteral("No"), sd || eeprom_->SdCardSize == 0, sd);
        const struct {
            int row;
            int feature;
        } features[] = {{InfoJava, 11}, {InfoUniFonts, 4}, {InfoColor, 1}, {InfoBigFonts, 2}, {InfoAAFonts, 3}};
        for (const auto &f : features) {
            const bool supported = TEEProm::SupportsFeature(model, f.feature);
            SetRow(f.row, supported ? QStringLiteral("Yes") : QStringLiteral("No"),
                   supported || !eeprom_->UsesFeature(f.feature), supported);
        }
        auto &[caption, text, mark] = rows_[InfoJava];
        for (QLabel *l : {caption, text, mark})
            l->setVisible(true);
    }
    model_ = tag;
    // The controller row is always fine. Family 1 shows the shared caption instead of the name
    // TEEProm gives.
    SetRow(InfoController, family == 1 ? QStringLiteral("QKT4130 / QKT4150") : QString::fromLatin1(name), true);
}

QString TExportPage::DefaultFileName() const
{
    if (!project_ || project_->file_name.isEmpty())
        return QString();
    // completeBaseName keeps everything before the last dot; for example "plant.v2.vylp-flash"
    // with the data kind gives "plant.v2.vyd".
    return QFileInfo(project_->file_name).completeBaseName() + QLatin1Char('.') + SuffixOf(kind_);
}

void TExportPage::ExportButtonClick()
{
    // Every way out puts the earlier target back.
    struct TRestore {
        TExportPage *page;
        ~TRestore()
        {
            if (page->OnRestoreTarget)
                page->OnRestoreTarget();
        }
    } restore{this};
    if (!project_ || !project_->is_open || !device_ || !eeprom_)
        return;
    // The target may have been put back by an earlier export or Auto-Set, so the chosen controller
    // is made the target again before the check.
    SetTargetKeepingModified(*device_, eeprom_, TEEProm::GetFamily(model_), model_);
    if (!eeprom_->CheckControllerSupport(model_, true, QStringLiteral("Unable to export data"), nullptr))
        return;
    TMyRegistry *registry = GetMyRegistry();
    const QString folder = DialogStartFolder(
        registry ? registry->ReadFilePath(kFolderKey, GetUserDocumentsFolder()) : GetUserDocumentsFolder());
    QString name = DefaultFileName();
    QString file;
    for (;;) {
        file = AskFileName ? AskFileName(folder, name, kind_) : QString();
        if (file.isEmpty())
            return;
        // A new file name leaves the loop at once. For an existing file, Yes keeps it, No asks
        // again with no proposed name, and Cancel or any other answer ends without exporting.
        if (!QFileInfo::exists(file))
            break;
        const int answer = ShowMsgBox(QStringLiteral("File already exists\fDo you want to replace the existing file?"),
                                      MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
        if (answer == IDYES)
            break;
        if (answer != IDNO)
            return;
        name.clear();
    }
    project_->ExportAs(file, kind_ == KindRawFlash ? TProject::SAVE_RAW_FLASH : TProject::SAVE_DATA_FILE);
    // The folder is remembered only after ExportAs has returned.
    if (registry) {
        try {
            registry->WriteFilePath(kFolderKey, QFileInfo(file).absolutePath() + QLatin1Char('/'));
        } catch (...) {
            // A settings file that cannot be written costs only the remembered folder.
        }
    }
}

bool TExportPage::RunAutoSet()
{
    // Auto-Set needs both callbacks and an idle link; otherwise nothing changes and the result is
    // false.
    if (!IsLinkIdle || !IsLinkIdle() || !IdentifyModel)
        return false;
    int model = 0;
    {
        // The wait cursor is scoped to the identification only, and is gone before the page
        // updates.
        TWaitCursor wait;
        if (!IdentifyModel(model))
            return false;
    }
    // A family 1 model maps to the shared button 8. A model with no button returns false and
    // leaves the checked choice alone.
    const int tag = TEEProm::GetFamily(model) == 1 ? 8 : model;
    QRadioButton *radio = ControllerButton(tag);
    if (!radio)
        return false;
    // Checking the button runs ApplyExportChoice through the group's toggle signal, so the rows
    // follow the identified controller.
    radio->setChecked(true);
    radio->setFocus(Qt::OtherFocusReason);
    // A caption still flashing from an earlier Auto-Set is set back to normal before the new one
    // starts, so only one stays red.
    if (flashing_ && flashing_ != radio)
        flashing_->setPalette(QPalette());
    flashing_ = radio;
    flashStep_ = 0;
    QPalette red;
    red.setColor(QPalette::WindowText, QColor(0xE0, 0x00, 0x00));
    radio->setPalette(red);
    flashTimer_->start();
    return true;
}

bool TExportPage::IsFlashing() const { return flashTimer_->isActive(); }

void TExportPage::IdleUpdate()
{
    const bool idle = IsLinkIdle && IsLinkIdle();
    // lastIdle_ starts at -1, so the first call always sets the button. Later calls touch it only
    // when the idle state changes.
    if (int(idle) == lastIdle_)
        return;
    lastIdle_ = int(idle);
    autoSet_->setEnabled(idle);
}

void TExportPage::Relayout(int width, int height)
{
    // Half each, but the choices' captions (radio buttons, which cannot
    // wrap) get the width they need as long as the information column,
    // whose captions wrap, keeps a third.
    const int scrollBar = leftScroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, leftScroll_);
    const int needed = left_->minimumSizeHint().width() + scrollBar + 2 * leftScroll_->frameWidth();
    // For example, at width 900 the left gets at least 450 and at most 600. A needed width of 500
    // gives 500, 700 is held to 600, and 300 gives 450.
    const int left = std::max(width / 2, std::min(needed, width - width / 3));
    leftScroll_->setGeometry(0, 0, left, height);
    right_->setGeometry(left, 0, width - left, height);
}
