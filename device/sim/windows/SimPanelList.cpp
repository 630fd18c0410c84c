#include "device/sim/windows/SimPanelList.h"

#include "project/EEProm.h"
#include "project/PanelsAndControllers.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

std::vector<TSimPanelRow> SimPanelRows(const TPanelsAndControllers &catalogue, bool all)
{
    std::vector<TSimPanelRow> rows;
    for (const TPanelsAndControllersInfo &panel : catalogue.Panels) {
        if (panel.SimFeatures < 0 || (!all && !panel.IsCurrent))
            continue;
        TSimPanelRow row;
        row.panelId = panel.ID;
        row.name = panel.Name;
        row.pixels = QStringLiteral("%1x%2").arg(panel.Width).arg(panel.Height);
        row.size = QStringLiteral("%1.%2\"").arg(panel.Size / 10).arg(panel.Size % 10);
        row.controller = QString::fromLatin1(TEEProm::GetControllerName(TEEProm::GetFamily(panel.ChipID), panel.ChipID));
        switch (panel.ChipID) {
        case 35:
            row.flash = QStringLiteral("2 MB");
            break;
        case 38:
        case 55:
            row.flash = QStringLiteral("32 MB");
            break;
        case 39:
            row.flash = QStringLiteral("128 MB");
            break;
        default:
            break;
        }
        static const char *const touchTexts[] = {"", "Resistive", "PCAP", "(Res.)/None"};
        row.touch = panel.Touch >= 0 && panel.Touch <= 3 ? QString::fromLatin1(touchTexts[panel.Touch]) : QString();
        rows.push_back(row);
    }
    return rows;
}

TSimPanelList::TSimPanelList(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("PanelsAMCDD"));
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    tree_ = new QTreeWidget(this);
    tree_->setRootIsDecorated(false);
    tree_->setColumnCount(6);
    tree_->setHeaderLabels({tr("Panel Name"), tr("Pixels"), tr("Size"), tr("Controller"), tr("Flash"), tr("Touch")});
    const int widths[] = {90, 55, 33, 55, 45, 70};
    for (int i = 0; i < 6; ++i)
        tree_->setColumnWidth(i, widths[i]);
    tree_->setMinimumHeight(200);
    tree_->setMinimumWidth(90 + 55 + 33 + 55 + 45 + 70 + 20);
    layout->addWidget(tree_);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(2, 2, 2, 2);
    showAll_ = new QPushButton(tr("Show All"), this);
    showAll_->setFixedWidth(80);
    showCurrent_ = new QPushButton(tr("Show Current"), this);
    showCurrent_->setFixedWidth(100);
    footer->addWidget(showAll_);
    footer->addWidget(showCurrent_);
    footer->addStretch(1);
    layout->addLayout(footer);
    const auto refill = [this](bool all) {
        const int shown = SelectedPanel();
        Fill(all);
        SelectPanel(shown);
    };
    connect(showAll_, &QPushButton::clicked, this, [refill] { refill(true); });
    connect(showCurrent_, &QPushButton::clicked, this, [refill] { refill(false); });
    // Enter or a click chooses; Esc closes (the pop-up's own behaviour).
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        const int id = item->data(0, Qt::UserRole).toInt();
        hide();
        if (OnSelect)
            OnSelect(id);
    });
}

void TSimPanelList::Fill(bool all)
{
    tree_->clear();
    all_ = all;
    if (catalogue_ != nullptr)
        for (const TSimPanelRow &row : SimPanelRows(*catalogue_, all)) {
            auto *item = new QTreeWidgetItem(tree_, {row.name, row.pixels, row.size, row.controller, row.flash, row.touch});
            item->setData(0, Qt::UserRole, row.panelId);
        }
    showAll_->setEnabled(!all);
    showCurrent_->setEnabled(all);
}

bool TSimPanelList::SelectPanel(int panelId)
{
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tree_->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toInt() == panelId) {
            tree_->setCurrentItem(item);
            return true;
        }
    }
    tree_->setCurrentItem(nullptr);
    return false;
}

int TSimPanelList::SelectedPanel() const
{
    const QTreeWidgetItem *item = tree_->currentItem();
    return item != nullptr ? item->data(0, Qt::UserRole).toInt() : 0;
}

void TSimPanelList::Popup(const QPoint &at)
{
    move(at);
    show();
    tree_->setFocus();
}

void TSimPanelList::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    if (OnClosed)
        OnClosed();
}
