#include "mainwindow/filepage/InfoPage.h"

#include "document/Project.h"
#include "foundation/FileVersion.h"
#include "foundation/FolderUtils.h"
#include "foundation/MyRegistry.h"
#include "mainwindow/filepage/FilePagePictures.h"
#include "project/EEProm.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

// Walks the decimal digits left to right and puts the separator before each digit that has a
// multiple of three digits still to come. Example: 12345 has five digits, so the separator lands
// before index 2 (three digits remain), giving "12,345 Byte" with a comma separator. 999 gets
// none.
QString FormatByteCount(quint64 value, const QLocale &locale)
{
    const QString digits = QString::number(value);
    const QString separator = locale.groupSeparator();
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0 && digits.size() >= 4)
            out += separator;
        out += digits[i];
    }
    return out + QStringLiteral(" Byte");
}

// Returns 100 with red set when more is used than the flash holds; otherwise it works in whole
// KiB, so bytes below a full KiB are dropped on both sides.
int FlashUsePercent(quint32 used, quint32 flash, bool &red)
{
    red = used > flash;
    if (red)
        return 100;
    const quint32 usedKiB = used / 1024;
    const quint32 flashKiB = flash / 1024;
    // A flash below one KiB (no target, a model without a size) has no
    // share to compute: anything used fills it.
    if (flashKiB == 0) {
        red = used > 0;
        return used > 0 ? 100 : 0;
    }
    // Scaling by 1005 and then dividing by 10 adds half a percent before the cut, and the 64-bit
    // product cannot overflow. Example: 50 KiB of 100 KiB gives 50*1005/100 = 502, then 50; 99 of
    // 100 gives 994, then 99.
    const quint32 percent = quint32((quint64(usedKiB) * 1005 / flashKiB) / 10);
    // A non-zero use that rounds down to 0 % still shows 1 %, so the bar never looks empty for a
    // project that takes space. Because used <= flash here, the cap of 100 is only reached when
    // both KiB counts are equal.
    return used > 0 && percent == 0 ? 1 : int(std::min<quint32>(percent, 100));
}

TInfoPage::TInfoPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("InfoPanel"));
    left_ = new QWidget(this);
    left_->setObjectName(QStringLiteral("ProjectInfoAVPL"));
    right_ = new QWidget(this);
    right_->setObjectName(QStringLiteral("ProgInfoAVPL"));

    // ---- the project
    auto *leftLayout = new QVBoxLayout(left_);
    title_ = FilePageHeading(QStringLiteral("Information about the project file"), left_, 1.25);
    title_->setObjectName(QStringLiteral("PFI_TitleISI"));
    title_->setWordWrap(true);
    noProject_ = new QLabel(QStringLiteral("No project file opened"), left_);
    noProject_->setObjectName(QStringLiteral("PFI_NoProjectSI"));
    projectRows_ = new QWidget(left_);
    auto *grid = new QGridLayout(projectRows_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    AddHeader(grid, QStringLiteral("General information"));
    AddRow(grid, QStringLiteral("Description"), QStringLiteral("Description"));
    AddRow(grid, QStringLiteral("Controller"), QStringLiteral("Vyla controller"));
    AddRow(grid, QStringLiteral("Flash"), QStringLiteral("Flash memory size"));
    AddHeader(grid, QStringLiteral("Information about sizes used"));
    AddRow(grid, QStringLiteral("Setup"), QStringLiteral("Setup data"));
    AddRow(grid, QStringLiteral("Graphics"), QStringLiteral("Graphic items (0)"));
    AddRow(grid, QStringLiteral("Fonts"), QStringLiteral("Fonts (0)"));
    AddRow(grid, QStringLiteral("Messages"), QStringLiteral("Messages (0)"));
    AddRow(grid, QStringLiteral("Macros"), QStringLiteral("Macros (0)"));
    AddRow(grid, QStringLiteral("Java"), QStringLiteral("Java"));
    AddRow(grid, QStringLiteral("Total"), QStringLiteral("Total size in flash"));
    AddRow(grid, QStringLiteral("SdCard"), QStringLiteral("Total size on SD card"));
    // The bar goes on the row after the last AddRow and spans both columns; its 0..100 range
    // matches FlashUsePercent's result.
    bar_ = new QProgressBar(projectRows_);
    bar_->setObjectName(QStringLiteral("PFI_MemSizePercPI"));
    bar_->setRange(0, 100);
    grid->addWidget(bar_, grid->rowCount(), 0, 1, 2);
    leftLayout->addWidget(title_);
    leftLayout->addWidget(noProject_);
    leftLayout->addWidget(projectRows_);
    leftLayout->addStretch(1);

    // ---- the program
    auto *rightLayout = new QVBoxLayout(right_);
    auto *progTitle = FilePageHeading(QStringLiteral("Information about\nPanelsmith"), right_, 1.25);
    rightLayout->addWidget(progTitle);
    auto *progGrid = new QGridLayout;
    progGrid->setColumnStretch(1, 1);
    AddHeader(progGrid, QStringLiteral("Program information"));
    QString mainCopyright;
    // Empty version texts become "n/a", so the labels never show blank.
    const QString product = GetMainProgramVersion(mainCopyright, true, false);
    AddRow(progGrid, QStringLiteral("ProductVersion"), QStringLiteral("Vyla product version"))
        ->setText(product.isEmpty() ? QStringLiteral("n/a") : product);
    QString copyright;
    const QString own = GetFileVersionText(QCoreApplication::applicationFilePath(), copyright, true, false);
    AddRow(progGrid, QStringLiteral("SoftwareVersion"), QStringLiteral("Panelsmith software version"))
        ->setText(own.isEmpty() ? QStringLiteral("n/a") : own);
    copyright_ = new QPushButton(copyright.isEmpty() ? QStringLiteral("Talvener") : copyright, right_);
    copyright_->setObjectName(QStringLiteral("CopyrightITBI"));
    copyright_->setFlat(true);
    copyright_->setToolTip(QStringLiteral("Visit website of Talvener"));
    // The button only forwards to OpenWebSite, which checks for an accepted address itself.
    connect(copyright_, &QPushButton::clicked, this, [this] { OpenWebSite(); });
    progGrid->addWidget(copyright_, progGrid->rowCount(), 0, 1, 2, Qt::AlignLeft);
    updateHeader_ = AddHeader(progGrid, QStringLiteral("Update information"));
    AddRow(progGrid, QStringLiteral("LastChecking"), QStringLiteral("Last update check"));
    AddRow(progGrid, QStringLiteral("LastUpdated"), QStringLiteral("Last update"));
    updateButton_ = new QPushButton(QStringLiteral("Set up automatic update..."), right_);
    updateButton_->setObjectName(QStringLiteral("UpdateITBI"));
    updateButton_->setToolTip(QStringLiteral("Setup automatic update"));
    connect(updateButton_, &QPushButton::clicked, this, [this] {
        if (OnSetupUpdate)
            OnSetupUpdate();
    });
    progGrid->addWidget(updateButton_, progGrid->rowCount(), 0, 1, 2, Qt::AlignLeft);
    rightLayout->addLayout(progGrid);
    rightLayout->addStretch(1);
    // The logo is a child of the page, not of the right column, so Relayout can place it at the
    // page's bottom-right corner above both columns.
    logo_ = new QLabel(this);
    logo_->setObjectName(QStringLiteral("dp_Logo"));
    logo_->setPixmap(QPixmap(QStringLiteral(":/icons/Panelsmith.png"))
                         .scaled(64 * devicePixelRatioF(), 64 * devicePixelRatioF(), Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation));
    logo_->installEventFilter(this);
    // Default opener for the web site; a caller may replace it.
    OnOpenWebLink = [](const QString &url) { ExploreFolder(url); };
    SetWebSite(QString());
}

QLabel *TInfoPage::AddHeader(QGridLayout *grid, const QString &text)
{
    // The right column's grid has no parent widget while it is being filled, so its labels are
    // created on the page itself until the grid joins a layout.
    QLabel *label = FilePageHeading(text, grid->parentWidget() ? grid->parentWidget() : this, 1.0);
    grid->addWidget(label, grid->rowCount(), 0, 1, 2);
    return label;
}

// Returns the value label so the caller can set its text straight away, as the constructor does
// for the version rows.
QLabel *TInfoPage::AddRow(QGridLayout *grid, const QString &key, const QString &caption)
{
    QWidget *owner = grid->parentWidget() ? grid->parentWidget() : this;
    auto *name = new QLabel(caption, owner);
    auto *value = new QLabel(owner);
    for (QLabel *l : {name, value})
        l->setTextFormat(Qt::PlainText);
    // A narrow column wraps the caption instead of cutting it.
    name->setWordWrap(true);
    value->setObjectName(key + QStringLiteral("Value"));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const int row = grid->rowCount();
    grid->addWidget(name, row, 0);
    grid->addWidget(value, row, 1);
    // A repeated key replaces the map entry; the older labels stay in the grid but can no longer
    // be reached through Value or Caption.
    rows_[key] = {name, value};
    return value;
}

// Null for a key AddRow never registered; UpdateProjectInfo uses its results unchecked, so its
// keys must match the constructor's.
QLabel *TInfoPage::Value(const QString &key) const
{
    auto it = rows_.find(key);
    return it == rows_.end() ? nullptr : it->second.second;
}

QLabel *TInfoPage::Caption(const QString &key) const
{
    auto it = rows_.find(key);
    return it == rows_.end() ? nullptr : it->second.first;
}

void TInfoPage::SetWebSite(const QString &url)
{
    // Only an address that parses strictly, uses the https scheme and has a host is kept; anything
    // else clears the site, so OpenWebSite stays silent.
    const QUrl parsed(url, QUrl::StrictMode);
    webSite_ = parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty()
                   ? url
                   : QString();
    copyright_->setEnabled(!webSite_.isEmpty() || !copyright_->text().isEmpty());
    copyright_->setCursor(webSite_.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    logo_->setCursor(webSite_.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void TInfoPage::OpenWebSite()
{
    // Does nothing when no site was accepted or no opener is set.
    if (!webSite_.isEmpty() && OnOpenWebLink)
        OnOpenWebLink(webSite_);
}

bool TInfoPage::eventFilter(QObject *watched, QEvent *event)
{
    // The release is not consumed; the event still goes on to the base filter.
    if (watched == logo_ && event->type() == QEvent::MouseButtonRelease)
        OpenWebSite();
    return QWidget::eventFilter(watched, event);
}

void TInfoPage::UpdateProjectInfo(TProject *project, TEEProm *eeprom)
{
    // Both objects are needed as well as an open project; otherwise only the "No project file
    // opened" label shows and the title goes back to its neutral text.
    const bool open = project && eeprom && project->is_open;
    noProject_->setVisible(!open);
    projectRows_->setVisible(open);
    if (!open) {
        title_->setText(QStringLiteral("Information about the project file"));
        return;
    }
    const QString file = QFileInfo(project->file_name).fileName();
    // Only the file name without its folder is shown; a project with no file name yet reads "New
    // file".
    title_->setText(QStringLiteral("Information about\n%1").arg(file.isEmpty() ? QStringLiteral("New file") : file));
    const quint32 used = eeprom->GetUsedFlashSize();
    const quint32 flash = eeprom->GetFlashSize();
    Value(QStringLiteral("Description"))->setText(eeprom->GetDescription());
    Value(QStringLiteral("Controller"))->setText(QString::fromLatin1(eeprom->GetTargetName()));
    Value(QStringLiteral("Flash"))->setText(FormatByteCount(flash));
    Value(QStringLiteral("Setup"))->setText(FormatByteCount(eeprom->HeaderSize));
    Caption(QStringLiteral("Graphics"))->setText(QStringLiteral("Graphic items (%1)").arg(eeprom->GraphicCount));
    Value(QStringLiteral("Graphics"))->setText(FormatByteCount(eeprom->GraphicsSizeShown));
    Caption(QStringLiteral("Fonts"))->setText(QStringLiteral("Fonts (%1)").arg(eeprom->FontCount));
    Value(QStringLiteral("Fonts"))->setText(FormatByteCount(eeprom->FontsSize));
    Caption(QStringLiteral("Messages"))->setText(QStringLiteral("Messages (%1)").arg(eeprom->MessageCount));
    Value(QStringLiteral("Messages"))->setText(FormatByteCount(eeprom->MessagesSize));
    Caption(QStringLiteral("Macros"))->setText(QStringLiteral("Macros (%1)").arg(eeprom->MacroCount));
    Value(QStringLiteral("Macros"))->setText(FormatByteCount(eeprom->MacrosSize));
    Value(QStringLiteral("Java"))->setText(FormatByteCount(eeprom->JavaSize));
    Value(QStringLiteral("Total"))->setText(FormatByteCount(used));
    Value(QStringLiteral("SdCard"))->setText(FormatByteCount(eeprom->SdCardSize));
    // The SD card row is hidden when that size is zero.
    Caption(QStringLiteral("SdCard"))->setVisible(eeprom->SdCardSize != 0);
    Value(QStringLiteral("SdCard"))->setVisible(eeprom->SdCardSize != 0);
    bool red = false;
    bar_->setValue(FlashUsePercent(used, flash, red));
    // The total turns red exactly when FlashUsePercent reports it: more used than the flash holds,
    // or use on a flash smaller than one KiB.
    Value(QStringLiteral("Total"))->setStyleSheet(red ? QStringLiteral("color: rgb(210, 0, 0)") : QString());
}

void TInfoPage::UpdateProgramInfo(bool updatePageListed)
{
    const TMyRegistry *registry = GetMyRegistry();
    const QString section = QStringLiteral("ProgramUpdate");
    const QString na = QStringLiteral("n/a");
    // Without a settings store, or without the entry in the "ProgramUpdate" section, the text
    // reads "n/a".
    Value(QStringLiteral("LastChecking"))
        ->setText(registry ? registry->ReadString(QStringLiteral("LastChecking"), na, section) : na);
    Value(QStringLiteral("LastUpdated"))
        ->setText(registry ? registry->ReadString(QStringLiteral("LastUpdated"), na, section) : na);
    // Without the update options there is nothing to set up.
    updateButton_->setVisible(updatePageListed);
    updateHeader_->setVisible(updatePageListed);
}

void TInfoPage::Relayout(int width, int height)
{
    // An odd width gives the spare pixel to the right column: 801 makes 400 and 401.
    const int half = width / 2;
    left_->setGeometry(0, 0, half, height);
    right_->setGeometry(half, 0, width - half, height);
    const QSize logo = logo_->sizeHint();
    // The logo keeps an 8-pixel margin from the bottom-right corner; raise puts it on top of the
    // two column widgets it overlaps.
    logo_->setGeometry(width - logo.width() - 8, height - logo.height() - 8, logo.width(), logo.height());
    logo_->raise();
}
