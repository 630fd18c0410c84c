/*
 * Asks which controller model a project uses, unless the settings say not to ask. AskController
 * reads the most recent model and the don't-ask flag; with the flag set it shows nothing and
 * returns the stored model if it is one of the four listed ones or 55, else the default 38.
 * Otherwise the dialog opens on the stored model's entry, which TStatusDelegate marks with a
 * status caption. On any close, done runs FormCloseQuery once, which writes the chosen model and,
 * if checked, the don't-ask flag. The note's link closes the dialog and sets SettingsRequested.
 */
#include "ui/dialogs/AskController.h"

#include "foundation/MyRegistry.h"
#include "foundation/widgets/WindowHelpers.h"
#include "ui/Styles.h"
#include "ui/html/HtmlLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kNewProject = QStringLiteral("NewProject");
const QString kMostRecent = QStringLiteral("MostRecentQKT63xx");
const QString kMessages = QStringLiteral("Messages");
const QString kAskRecent = QStringLiteral("AskRecentQKT63xx");
constexpr int kDefaultModel = 38;

// The settings store of the program, or one of our own on the same file.
class TSettingsAccess {
public:
    // Uses the program's shared store when GetMyRegistry gives one, else owns a TMyRegistry for
    // the life of this object.
    TSettingsAccess()
    {
        store_ = GetMyRegistry();
        if (!store_) {
            own_ = std::make_unique<TMyRegistry>();
            store_ = own_.get();
        }
    }
    TMyRegistry *operator->() const { return store_; }

private:
    TMyRegistry *store_ = nullptr;
    std::unique_ptr<TMyRegistry> own_;
};

// Draws an entry's status caption right-aligned over the usual item.
class TStatusDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QString status = index.data(TAskController::StatusRole).toString();
        if (status.isEmpty())
            return;
        painter->save();
        QFont font = option.font;
        font.setItalic(true);
        painter->setFont(font);
        // Selected rows use the highlighted text color; other rows use the palette's disabled text
        // color.
        painter->setPen(option.state & QStyle::State_Selected ? option.palette.highlightedText().color()
                                                              : option.palette.color(QPalette::Disabled, QPalette::Text));
        painter->drawText(option.rect.adjusted(0, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter, status);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QString status = index.data(TAskController::StatusRole).toString();
        if (!status.isEmpty())
            size.rwidth() += option.fontMetrics.horizontalAdvance(status) + 18;
        return size;
    }
};

} // namespace

TAskController::TAskController(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("AskController"));
    setWindowTitle(QStringLiteral("Select Vyla Controller"));

    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("IconImage"));
    const int iconSize = ScaleToFormDpi(this, 32);
    icon_->setFixedSize(iconSize, iconSize);
    QPixmap question;
    if (LoadScaledIcon(QStyle::SP_MessageBoxQuestion, iconSize, iconSize, question))
        icon_->setPixmap(question);

    theLabel_ = new THtmlLabel(this);
    theLabel_->setObjectName(QStringLiteral("TheHTMLabel"));
    theLabel_->setAutoSize(THtmlLabel::TAutoSize::HeightOnly);
    noteLabel_ = new THtmlLabel(this);
    noteLabel_->setObjectName(QStringLiteral("NoteHTMLabel"));
    noteLabel_->setAutoSize(THtmlLabel::TAutoSize::HeightOnly);
    noteLabel_->setHtml(QStringLiteral("Note, that the Vyla controller type used for the project can be changed anytime by "
                                       "clicking to the <A href=\"GoSettings:0\">Settings page</A>."));
    connect(noteLabel_, &THtmlLabel::anchorClicked, this, &TAskController::NoteHTMLabelAnchorClick);

    controller_ = new QComboBox(this);
    controller_->setObjectName(QStringLiteral("ControllerFDDI"));
    controller_->addItems({QStringLiteral("QKT6390 Vyla Controller  (128 MByte memory)"),
                           QStringLiteral("QKT6380 Vyla Controller  (32 MByte memory)"),
                           QStringLiteral("QKT6350 Vyla Controller  (2 MByte memory)"),
                           QStringLiteral("QKT6320 Vyla Controller  (2 MByte memory)")});
    // The delegate is parented to the combo box, which keeps it alive.
    controller_->setItemDelegate(new TStatusDelegate(controller_));
    controller_->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    dontAskAgain_ = new QCheckBox(QStringLiteral("&Don't ask me this question again, always use most recently selected"), this);
    dontAskAgain_->setObjectName(QStringLiteral("DontAskAgainCB"));
    okButton_ = new QPushButton(QStringLiteral("&OK"), this);
    okButton_->setObjectName(QStringLiteral("OkButton"));
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);

    auto *top = new QHBoxLayout;
    top->addWidget(icon_, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(theLabel_);
    texts->addWidget(controller_);
    texts->addWidget(noteLabel_);
    top->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("ButtonPanel"));
    buttons->addWidget(dontAskAgain_, 1);
    buttons->addWidget(okButton_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(ScaleToFormDpi(this, 8));
    layout->addLayout(buttons);
    setMinimumWidth(ScaleToFormDpi(this, 520));
    setTabOrder(controller_, dontAskAgain_);
    setTabOrder(dontAskAgain_, okButton_);
}

QString TAskController::MostRecentCaption() { return QStringLiteral("Most recently used") + QChar(0x2007); }

// Maps a model number to its list entry: 39 and 55 share the first entry, 35 and 32 take the third
// and fourth, and anything else, 38 included, takes the second. ModelForPosition maps back, so 55
// comes back as 39.
int TAskController::PositionForModel(int modelId)
{
    switch (modelId) {
    case 39:
    case 55:
        return 0;
    case 35:
        return 2;
    case 32:
        return 3;
    default:
        return 1;
    }
}

int TAskController::ModelForPosition(int position)
{
    static const int models[] = {39, 38, 35, 32};
    // Out-of-range positions, such as -1 for an empty selection, give -1, which FormCloseQuery
    // ignores.
    return position >= 0 && position < 4 ? models[position] : -1;
}

void TAskController::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TAskController::FormShow()
{
    theLabel_->setHtml(QStringLiteral("Select Vyla controller to calculate memory usage<BR><FONT color=\"#000000\" size=\"%1\" "
                                      "face=\"Tahoma\">The project file does not contain the Vyla controller type, but the "
                                      "family name only.<BR>To calculate memory usage automatically the controller type must "
                                      "be selected first.</FONT>")
                           .arg(GetStyleFontSize()));
    // For example, ModelId 55 selects entry 0 and puts the caption there; the loop also clears
    // captions left by earlier shows.
    const int position = PositionForModel(ModelId);
    for (int i = 0; i < controller_->count(); ++i)
        controller_->setItemData(i, i == position ? MostRecentCaption() : QString(), StatusRole);
    controller_->setCurrentIndex(position);
    controller_->setFocus();
}

void TAskController::FormCloseQuery()
{
    // With no valid selection, the model set by the caller is kept and is still written.
    const int model = ModelForPosition(controller_->currentIndex());
    if (model >= 0)
        ModelId = model;
    TSettingsAccess settings;
    // Written on every close, Escape included, so the stored most recent model is the one the
    // dialog held last.
    settings->WriteInteger(kMostRecent, ModelId, kNewProject);
    if (dontAskAgain_->isChecked())
        settings->WriteInteger(kAskRecent, 1, kMessages);
}

void TAskController::done(int result)
{
    // OK, Escape, the close box and the note link all end here.
    if (!closeHandled_) {
        closeHandled_ = true;
        FormCloseQuery();
    }
    QDialog::done(result);
}

void TAskController::NoteHTMLabelAnchorClick(const QString &href)
{
    if (href != QLatin1String("GoSettings:0"))
        return;
    // Accept rather than reject: the close still goes through done, so the selected model is
    // stored before the settings page opens.
    SettingsRequested = true;
    accept();
}

int AskController(bool &openSettings, QWidget *owner)
{
    openSettings = false;
    int mostRecent;
    {
        TSettingsAccess settings;
        mostRecent = settings->ReadInteger(kMostRecent, kDefaultModel, kNewProject);
        if (settings->ReadInteger(kAskRecent, 0, kMessages) != 0) {
            // A stored model counts when it survives the round trip through the list mapping; for
            // example, 35 goes to position 2 and back to 35. 55 maps to 39, so it is let through
            // by its number. 40 comes back as 38, so the default is returned.
            if (TAskController::ModelForPosition(TAskController::PositionForModel(mostRecent)) == mostRecent || mostRecent == 55)
                return mostRecent;
            return kDefaultModel;
        }
    }
    // Without an owner, the main form becomes the parent.
    TAskController dialog(owner ? owner : GetMainForm());
    dialog.ModelId = mostRecent;
    dialog.exec();
    openSettings = dialog.SettingsRequested;
    // After done, ModelId holds the selected model, or the stored one when no valid entry was
    // selected.
    return dialog.ModelId;
}
