/*
 * Builds the multiple-export question in code as three stacked panels: the question with its two
 * choices, the folder and format part, and the buttons. The folder part is shown only while bulk
 * export is chosen, sliding its height in and out. The real folder lives in exportPath_; the path
 * edit shows it elided in the middle except while it has focus, when editing_ is set and the edit
 * holds the full text. OK runs the checks, may create the folder and writes the settings; Execute
 * builds the form, lets OnExecute drive it and returns the choice.
 */
#include "graphics/files/widgets/MultipleExportForm.h"

#include "foundation/MyRegistry.h"
#include "foundation/SystemErrorText.h"
#include "ui/MsgBox.h"
#include "ui/dialogs/DirectoryDialog.h"
#include "ui/html/HtmlLabel.h"
#include "ui/html/HtmlLayout.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cerrno>
#include <cstring>

namespace {

// Keys inside the section from SectionName, so graphics and fonts keep separate values.
const QString kPathKey = QStringLiteral("ExportPath");
const QString kStaticKey = QStringLiteral("StaticFileFormat");
const QString kAnimatedKey = QStringLiteral("AnimatedFileFormat");

// A stored format outside the two the dialog offers selects the image
// file, so a bulk export always has a format to write.
int StoredFormat(int value) { return value == 0 || value == 1 ? value : 1; }

// Prefers the system message for the Win32 code mapped from errno; with no mapping (a negative
// code) or an empty message, the C library's text is used.
QString ErrnoText(int err)
{
    const int64_t code = Win32ErrorFromErrno(err);
    QString text = code >= 0 ? GetSystemErrorText(uint32_t(code)) : QString();
    if (text.isEmpty())
        text = QString::fromLocal8Bit(std::strerror(err));
    return text;
}

} // namespace

// Any kind other than ekFont becomes ekGraphic.
TMultipleExportForm::TMultipleExportForm(QWidget *owner, int count, int kind)
    : QDialog(owner), kind_(kind == ekFont ? ekFont : ekGraphic)
{
    setObjectName(QStringLiteral("MultipleExportForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    const bool graphics = kind_ == ekGraphic;
    setWindowTitle(graphics ? QStringLiteral("Save Graphic Items") : QStringLiteral("Save Font Items"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // ---- the question and the two ways
    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    auto *top = new QGridLayout(TopPanel);
    top->setContentsMargins(12, 12, 12, 8);
    IconImage = new QLabel(TopPanel);
    IconImage->setObjectName(QStringLiteral("IconImage"));
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this);
    if (!icon.isNull())
        IconImage->setPixmap(icon.pixmap(iconSize, iconSize));
    // The label keeps the icon's size even when the style gives no icon, so the text column stays
    // in place.
    IconImage->setFixedSize(iconSize, iconSize);
    top->addWidget(IconImage, 0, 0, Qt::AlignTop);
    TheHTMLabel = new THtmlLabel(TopPanel);
    TheHTMLabel->setObjectName(QStringLiteral("TheHTMLabel"));
    TheHTMLabel->setAutoSize(THtmlLabel::TAutoSize::HeightOnly);
    const QString noun = Noun();
    // arg(noun) fills both %1 places before arg(count) fills %2: three graphics give "You have
    // selected 3 graphic items".
    TheHTMLabel->setHtml(QStringLiteral("<b>Saving multiple %1 items</b><FONT size=\"8\" color=\"#000000\"><BR><BR>You have "
                                        "selected %2 %1 items to be stored to disk.<BR>You either can save these files "
                                        "individually or export all files to a certain directory.</FONT>")
                             .arg(noun)
                             .arg(count));
    top->addWidget(TheHTMLabel, 0, 1);
    StoreSingleRB = new QRadioButton(
        QStringLiteral("&Store files individually - the file dialog is opened for every item"), TopPanel);
    StoreSingleRB->setObjectName(QStringLiteral("StoreSingleRB"));
    StoreBulkRI = new QRadioButton(graphics ? QStringLiteral("&Bulk export files - graphic names and/or item indices "
                                                            "are used for file names")
                                            : QStringLiteral("&Bulk export files - font names and/or item indices are "
                                                             "used for file names"),
                                   TopPanel);
    StoreBulkRI->setObjectName(QStringLiteral("StoreBulkRI"));
    // Single saving is preselected, so the folder part starts hidden.
    StoreSingleRB->setChecked(true);
    top->addWidget(StoreSingleRB, 1, 1);
    top->addWidget(StoreBulkRI, 2, 1);
    top->setColumnStretch(1, 1);
    outer->addWidget(TopPanel);

    // ---- formats and folder
    BottomPanel = new QWidget(this);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    auto *bottom = new QVBoxLayout(BottomPanel);
    bottom->setContentsMargins(12, 4, 12, 8);
    ComboBoxPanel = new QWidget(BottomPanel);
    ComboBoxPanel->setObjectName(QStringLiteral("ComboBoxPanel"));
    auto *combos = new QGridLayout(ComboBoxPanel);
    combos->setContentsMargins(0, 0, 0, 0);
    auto *staticLabel = new QLabel(QStringLiteral("&Export static graphics as:"), ComboBoxPanel);
    StaticGraphicsACB = new QComboBox(ComboBoxPanel);
    StaticGraphicsACB->setObjectName(QStringLiteral("StaticGraphicsACB"));
    StaticGraphicsACB->addItems({QStringLiteral("Bitmap (*.bmp)"), QStringLiteral("Raw Vyla Graphics Image (*.vyi)")});
    staticLabel->setBuddy(StaticGraphicsACB);
    auto *animatedLabel = new QLabel(QStringLiteral("Export &animated graphics as:"), ComboBoxPanel);
    AnimatedGraphicsACB = new QComboBox(ComboBoxPanel);
    AnimatedGraphicsACB->setObjectName(QStringLiteral("AnimatedGraphicsACB"));
    AnimatedGraphicsACB->addItems(
        {QStringLiteral("Bitmap [first frame only] (*.bmp)"), QStringLiteral("Raw Vyla Graphics Image (*.vyi)")});
    animatedLabel->setBuddy(AnimatedGraphicsACB);
    combos->addWidget(staticLabel, 0, 0);
    combos->addWidget(StaticGraphicsACB, 0, 1);
    combos->addWidget(animatedLabel, 1, 0);
    combos->addWidget(AnimatedGraphicsACB, 1, 1);
    combos->setColumnStretch(1, 1);
    bottom->addWidget(ComboBoxPanel);
    PathLabel = new QLabel(graphics ? QStringLiteral("&Path to export graphic files to:")
                                    : QStringLiteral("&Path to export font files to:"),
                           BottomPanel);
    PathLabel->setObjectName(QStringLiteral("PathLabel"));
    bottom->addWidget(PathLabel);
    auto *pathRow = new QHBoxLayout;
    ExportPathAEB = new QLineEdit(BottomPanel);
    ExportPathAEB->setObjectName(QStringLiteral("ExportPathAEB"));
    ExportPathAEB->setPlaceholderText(QStringLiteral("No path defined"));
    // The filter catches focus, resize and Escape on the path edit.
    ExportPathAEB->installEventFilter(this);
    PathLabel->setBuddy(ExportPathAEB);
    ExportPathButton = new QToolButton(BottomPanel);
    ExportPathButton->setObjectName(QStringLiteral("ExportPathButton"));
    ExportPathButton->setText(QStringLiteral("..."));
    ExportPathButton->setToolTip(QStringLiteral("Choose the folder"));
    pathRow->addWidget(ExportPathAEB, 1);
    pathRow->addWidget(ExportPathButton);
    bottom->addLayout(pathRow);
    auto *note = new QLabel(QStringLiteral("Note: The export process can be cancelled by pressing the Escape key"),
                            BottomPanel);
    note->setObjectName(QStringLiteral("Label1"));
    bottom->addWidget(note);
    outer->addWidget(BottomPanel);
    // Fonts have no format choice; Choice leaves their formats at -1.
    if (!graphics)
        ComboBoxPanel->hide();

    // ---- buttons
    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    ButtonPanel->setAutoFillBackground(true);
    QPalette grey = ButtonPanel->palette();
    grey.setColor(QPalette::Window, QColor(240, 240, 240));
    ButtonPanel->setPalette(grey);
    auto *buttons = new QHBoxLayout(ButtonPanel);
    buttons->setContentsMargins(12, 8, 12, 8);
    buttons->addStretch(1);
    OkButton = new QPushButton(QStringLiteral("&OK"), ButtonPanel);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), ButtonPanel);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    outer->addWidget(ButtonPanel);
    outer->addStretch(0);

    // The dialog closes only when OkButtonClick's checks pass.
    connect(OkButton, &QPushButton::clicked, this, [this] {
        if (OkButtonClick())
            accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // toggled fires both when bulk is checked and when it is unchecked; ShowBottomPanel reads the
    // current state, so one connection serves both.
    connect(StoreBulkRI, &QRadioButton::toggled, this, [this] { ShowBottomPanel(true); });
    connect(ExportPathButton, &QToolButton::clicked, this, [this] { ExportPathButtonClick(); });

    const QFontMetrics fm(font());
    // 84 widths of 'x', at least 504 pixels: an 'x' of 7 pixels gives 588, one of 5 gives 504.
    setMinimumWidth(std::max(fm.horizontalAdvance(QLatin1Char('x')) * 84, 504));
    // The label's text width leaves room for the icon and 40 pixels of margins and spacing.
    TheHTMLabel->setTextWidth(minimumWidth() - iconSize - 40);

    // ---- remembered values
    TMyRegistry *registry = GetMyRegistry();
    const QString section = SectionName();
    // Without a settings store the kind's export folder is used.
    exportPath_ = registry ? registry->ReadString(kPathKey, GetExportFolder(kind_), section) : GetExportFolder(kind_);
    if (graphics) {
        StaticGraphicsACB->setCurrentIndex(StoredFormat(registry ? registry->ReadInteger(kStaticKey, 1, section) : 1));
        AnimatedGraphicsACB->setCurrentIndex(
            StoredFormat(registry ? registry->ReadInteger(kAnimatedKey, 1, section) : 1));
    }
    // Measured before the panel is hidden, as the height it opens to.
    bottomHeight_ = BottomPanel->sizeHint().height();
    ExportPathAEB->setText(exportPath_);
    // The form is not visible yet, so the panel is set without sliding.
    ShowBottomPanel(false);
    // editing_ is still false, so this only shows the loaded path elided.
    ExportPathExit();
}

TMultipleExportForm::~TMultipleExportForm() = default;

QString TMultipleExportForm::SectionName() const
{
    return kind_ == ekFont ? QStringLiteral("FontExport") : QStringLiteral("GraphicExport");
}

QString TMultipleExportForm::Noun() const { return kind_ == ekFont ? QStringLiteral("font") : QStringLiteral("graphic"); }

TMultipleExportChoice TMultipleExportForm::Choice() const
{
    TMultipleExportChoice choice;
    choice.bulk = !StoreSingleRB->isChecked();
    if (kind_ == ekGraphic) {
        // StoredFormat turns an index of -1 (no current item) into 1.
        choice.staticFormat = StoredFormat(StaticGraphicsACB->currentIndex());
        choice.animatedFormat = StoredFormat(AnimatedGraphicsACB->currentIndex());
    }
    choice.path = exportPath_;
    return choice;
}

void TMultipleExportForm::SetClientHeight(int bottomHeight)
{
    // Negative heights from the animation are clamped to zero; the whole dialog is then fixed to
    // the sum of the three panels.
    BottomPanel->setFixedHeight(std::max(0, bottomHeight));
    const int height = TopPanel->sizeHint().height() + ButtonPanel->sizeHint().height() + std::max(0, bottomHeight);
    setFixedHeight(height);
}

void TMultipleExportForm::ShowBottomPanel(bool slide)
{
    const bool visible = StoreBulkRI->isChecked();
    // A running slide is stopped and deleted first, so two animations never resize the dialog at
    // once.
    if (slide_) {
        slide_->stop();
        delete slide_;
        slide_ = nullptr;
    }
    // Without sliding, or while the form is hidden, the panel and height jump straight to their
    // end state.
    if (!slide || !isVisible()) {
        BottomPanel->setVisible(visible);
        SetClientHeight(visible ? bottomHeight_ : 0);
        return;
    }
    // A short slide of the client height; the panel is shown for its whole
    // run and hidden only once it has closed.
    BottomPanel->setVisible(true);
    slide_ = new QVariantAnimation(this);
    slide_->setDuration(120);
    const int from = BottomPanel->height();
    // Opening starts from the current height capped at the full one: a panel closed halfway to 40
    // of 90 pixels slides back from 40 to 90.
    slide_->setStartValue(visible ? std::min(from, bottomHeight_) : from);
    slide_->setEndValue(visible ? bottomHeight_ : 0);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { SetClientHeight(v.toInt()); });
    // The lambda keeps this run's target, so the panel is hidden only after a closing slide has
    // finished.
    connect(slide_, &QVariantAnimation::finished, this, [this, visible] {
        BottomPanel->setVisible(visible);
        SetClientHeight(visible ? bottomHeight_ : 0);
    });
    slide_->start();
}

void TMultipleExportForm::ExportPathEnter()
{
    editing_ = true;
    ExportPathAEB->setText(exportPath_);
}

void TMultipleExportForm::ExportPathExit()
{
    // Typed text is taken only after a focus-in; otherwise the edit holds elided text that must
    // not become the path.
    if (editing_)
        exportPath_ = ExportPathAEB->text();
    editing_ = false;
    // At least 10 pixels of room: a 250-pixel edit gives 240 pixels for the elided path.
    const int room = std::max(10, ExportPathAEB->width() - 10);
    const QFontMetrics fm(ExportPathAEB->font());
    ExportPathAEB->setText(fm.elidedText(exportPath_, Qt::ElideMiddle, room));
}

void TMultipleExportForm::ExportPathButtonClick()
{
    // While the edit has focus it holds the full, possibly changed text, so the folder dialog
    // starts from it.
    const QString start = editing_ ? ExportPathAEB->text() : exportPath_;
    QString result = start;
    TDirDialog dialog;
    dialog.SetDirectory(start);
    dialog.SetPrompt(QStringLiteral("Directory to export graphic files to"));
    if (dialog.Execute())
        result = dialog.GetDirectory();
    // A cancelled folder dialog leaves the start value, which still becomes exportPath_.
    exportPath_ = result;
    ExportPathAEB->setText(result);
    // Moves the cursor to the end without selecting text.
    ExportPathAEB->end(false);
    // With focus the full text stays until focus-out elides it.
    if (!ExportPathAEB->hasFocus())
        ExportPathExit();
}

bool TMultipleExportForm::OkButtonClick()
{
    // OK can be clicked while the edit still has focus, so the typed text is taken first.
    if (editing_)
        exportPath_ = ExportPathAEB->text();
    if (StoreBulkRI->isChecked()) {
        // The folder is checked only for bulk export; saving one by one accepts any path.
        if (exportPath_.isEmpty()) {
            ShowMsgBox(QStringLiteral("Export path is not defined yet\fPlease specify the export path first."),
                       MB_ICONHAND);
            return false;
        }
        if (!QFileInfo(exportPath_).isDir()) {
            if (ShowMsgBox(QStringLiteral("The selected export path for %1 files does not exist\fCreate the path now?")
                               .arg(Noun()),
                           MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
                return false;
            // errno is cleared so a stale value is not reported; if mkpath fails without setting
            // it, EACCES is shown.
            errno = 0;
            if (!QDir().mkpath(exportPath_)) {
                const int err = errno ? errno : EACCES;
                ShowMsgBox(QStringLiteral("Error on creating export path for %1 files\fError: '%2'")
                               .arg(Noun(), EscapeHtml(ErrnoText(err))),
                           MB_ICONHAND);
                return false;
            }
        }
    }
    // Settings are written only once every check has passed, in both modes.
    if (TMyRegistry *registry = GetMyRegistry()) {
        const QString section = SectionName();
        if (kind_ == ekGraphic) {
            registry->WriteInteger(kStaticKey, StoredFormat(StaticGraphicsACB->currentIndex()), section);
            registry->WriteInteger(kAnimatedKey, StoredFormat(AnimatedGraphicsACB->currentIndex()), section);
        }
        registry->WriteString(kPathKey, exportPath_, section);
    }
    return true;
}

bool TMultipleExportForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ExportPathAEB) {
        switch (event->type()) {
        case QEvent::FocusIn: ExportPathEnter(); break;
        case QEvent::FocusOut: ExportPathExit(); break;
        // A resize re-elides for the new width, except while the full text is being edited.
        case QEvent::Resize:
            if (!editing_)
                ExportPathExit();
            break;
        case QEvent::KeyPress:
            // Escape cancels from anywhere in the dialog.
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
                reject();
                // Returning true keeps Escape from reaching the edit.
                return true;
            }
            break;
        default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TMultipleExportForm::keyPressEvent(QKeyEvent *event)
{
    // Escape pressed on any other control cancels the same way.
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TMultipleExportForm::Execute(int kind, int count, TMultipleExportChoice &choice)
{
    TMultipleExportForm form(MainForm(), count, kind);
    if (OnExecute)
        OnExecute(form);
    if (form.exec() != QDialog::Accepted)
        return false;
    // The choice is read before the stack form is destroyed on return.
    choice = form.Choice();
    return true;
}
