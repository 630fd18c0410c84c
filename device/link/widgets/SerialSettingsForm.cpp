/*
 * Builds the serial options pop-up and ties each check item to one setter of the device session.
 * Every show reloads the four check states from the session while updating_ is set. The toggled
 * signals that setChecked raises are therefore not written back, and only the user's own changes
 * reach the setters.
 */
#include "device/link/widgets/SerialSettingsForm.h"

#include "device/session/DeviceComm.h"

#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

TSerialSettingsForm::TSerialSettingsForm(TDeviceComm &session, QWidget *parent)
    : QWidget(parent, Qt::Popup), session_(session)
{
    setObjectName(QStringLiteral("SerialSettingsForm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);

    HeaderTI = new QLabel(QStringLiteral("Serial Port Settings"), this);
    HeaderTI->setObjectName(QStringLiteral("HeaderTI"));
    QFont bold = HeaderTI->font();
    bold.setBold(true);
    HeaderTI->setFont(bold);
    layout->addWidget(HeaderTI);

    // AddCheckItem appends to the layout, which must exist first. The items appear below the
    // header in the order of these calls.
    AutoClose_CI = AddCheckItem("AutoClose_CI", QStringLiteral("&Auto-Close Port When not in Use"),
                                QStringLiteral("Auto-close serial port automatically\nafter 5 seconds inactivity"));
    UseSmallBlocks_CI =
        AddCheckItem("UseSmallBlocks_CI", QStringLiteral("&Use Small Blocks for Data Transfer"),
                     QStringLiteral("Check when errors occur on reading flash memory (for slow computers)"));
    Limit115k_CI =
        AddCheckItem("Limit115k_CI", QStringLiteral("&Limit Data Transfer to 115k"),
                     QStringLiteral("Limit serial baud rate to 115200 bit/s in any case (even when writing flash)"));
    IgnoreCTS_CI = AddCheckItem("IgnoreCTS_CI", QStringLiteral("&Ignore CTS Control Line"),
                                QStringLiteral("Ignore CTS line for sending (enable option for RS-422/RS-485)"));

    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);

    CloseMenuITI = new QToolButton(this);
    CloseMenuITI->setObjectName(QStringLiteral("CloseMenuITI"));
    CloseMenuITI->setText(QStringLiteral("&Close Menu"));
    CloseMenuITI->setAutoRaise(true);
    CloseMenuITI->setToolButtonStyle(Qt::ToolButtonTextOnly);
    CloseMenuITI->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(CloseMenuITI);
    connect(CloseMenuITI, &QToolButton::clicked, this, &QWidget::close);

    connect(AutoClose_CI, &QCheckBox::toggled, this, [this](bool on) { AutoClose_CIItemCheckChanged(on); });
    connect(UseSmallBlocks_CI, &QCheckBox::toggled, this,
            [this](bool on) { UseSmallBlocks_CIItemCheckChanged(on); });
    connect(Limit115k_CI, &QCheckBox::toggled, this, [this](bool on) { Limit115k_CIItemCheckChanged(on); });
    connect(IgnoreCTS_CI, &QCheckBox::toggled, this, [this](bool on) { IgnoreCTS_CIItemCheckChanged(on); });

    // The height follows the items.
    adjustSize();
}

QCheckBox *TSerialSettingsForm::AddCheckItem(const char *name, const QString &caption, const QString &hint)
{
    auto *item = new QCheckBox(caption, this);
    item->setObjectName(QLatin1String(name));
    item->setToolTip(hint);
    layout()->addWidget(item);
    return item;
}

// FormShow runs before the base handler, so the items already hold the session's values when they
// are first painted.
void TSerialSettingsForm::showEvent(QShowEvent *event)
{
    FormShow();
    QWidget::showEvent(event);
}

void TSerialSettingsForm::FormShow()
{
    // The toggled handlers check this flag and skip their setter while the states are being
    // loaded.
    updating_ = true;
    AutoClose_CI->setChecked(session_.AutoClose());
    UseSmallBlocks_CI->setChecked(session_.SmallBlocks());
    Limit115k_CI->setChecked(session_.NoHighSpeed());
    IgnoreCTS_CI->setChecked(session_.IgnoreCts());
    // Clears the pressed look on every item, so none appears pressed when the pop-up opens.
    for (QCheckBox *item : {AutoClose_CI, UseSmallBlocks_CI, Limit115k_CI, IgnoreCTS_CI})
        item->setDown(false);
    CloseMenuITI->setDown(false);
    updating_ = false;
    // Refits the pop-up to its items on every show.
    adjustSize();
}

// Each handler forwards only changes the user makes, not the ones FormShow loads.
void TSerialSettingsForm::AutoClose_CIItemCheckChanged(bool on)
{
    if (!updating_)
        session_.SetAutoClose(on);
}

void TSerialSettingsForm::UseSmallBlocks_CIItemCheckChanged(bool on)
{
    if (!updating_)
        session_.SetSmallBlocks(on);
}

void TSerialSettingsForm::Limit115k_CIItemCheckChanged(bool on)
{
    if (!updating_)
        session_.SetNoHighSpeed(on);
}

void TSerialSettingsForm::IgnoreCTS_CIItemCheckChanged(bool on)
{
    if (!updating_)
        session_.SetIgnoreCts(on);
}
