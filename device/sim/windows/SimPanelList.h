#pragma once
// The simulator's panel choice: a pop-up list of the simulatable panels of
// the catalogue (all, or only the current ones) with a footer to switch.
// Its columns are as wide as their texts, and it opens whole on the screen
// beside the button that opens it.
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

    // Test window: the tests look inside through these; the program does not call them.
    QPushButton *ShowAllButton() const { return showAll_; }
    QPushButton *ShowCurrentButton() const { return showCurrent_; }

    // Opens below the button (global rectangle `anchor`), or above it when
    // the screen has no room below, moved inside the screen's work area.
    void Popup(const QRect &anchor);
    // The size that shows every column whole and the rows up to the list's
    // height, before the screen limits it.
    QSize WholeSize();

    std::function<void(int panelId)> OnSelect;
    std::function<void()> OnClosed;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void FitColumns();

    const TPanelsAndControllers *catalogue_ = nullptr;
    bool all_ = false;
    QTreeWidget *tree_ = nullptr;
    QPushButton *showAll_ = nullptr;
    QPushButton *showCurrent_ = nullptr;
};
