#pragma once
// The simulator's panel choice: a pop-up list of the simulatable panels of
// the catalogue (all, or only the current ones) with a footer to switch.
#include <QFrame>
#include <QString>

#include <functional>
#include <vector>

class QPushButton;
class QTreeWidget;
class TPanelsAndControllers;

struct TSimPanelRow {
    int panelId = 0;
    QString name, pixels, size, controller, flash, touch;
};

// The rows of the list: panels with "SimFeatures" not negative and, unless
// all are asked for, "IsCurrent".
std::vector<TSimPanelRow> SimPanelRows(const TPanelsAndControllers &catalogue, bool all);

class TSimPanelList final : public QFrame {
    Q_OBJECT
public:
    explicit TSimPanelList(QWidget *parent);

    void SetCatalogue(const TPanelsAndControllers *catalogue) { catalogue_ = catalogue; }
    void Fill(bool all);
    bool ShowsAll() const { return all_; }
    // Selects the panel's row; false when it is not listed.
    bool SelectPanel(int panelId);
    int SelectedPanel() const;
    QTreeWidget *Tree() const { return tree_; }
    QPushButton *ShowAllButton() const { return showAll_; }
    QPushButton *ShowCurrentButton() const { return showCurrent_; }
    void Popup(const QPoint &at);

    std::function<void(int panelId)> OnSelect;
    std::function<void()> OnClosed;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    const TPanelsAndControllers *catalogue_ = nullptr;
    bool all_ = false;
    QTreeWidget *tree_ = nullptr;
    QPushButton *showAll_ = nullptr;
    QPushButton *showCurrent_ = nullptr;
};
