#pragma once
// The filter grid's table model over the rows of a TFontFormModel: four
// columns (picture, name, From, To), the header as the view's header,
// editable cells as the model says, and setData running CommitFilterCell.
#include <QAbstractTableModel>
#include <QColor>

class TFontFormModel;

// Roles beyond Qt's for the grid's drawing.
enum : int {
    FilterEditMarkRole = Qt::UserRole + 1, // bool: draw the edit mark
    FilterObjectRole = Qt::UserRole + 2,   // quintptr of the row's filter
};

class TFilterGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TFilterGridModel(TFontFormModel &model, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Every From and To cell again (after a change of the number base).
    void RefreshLimits();
    // Default text colour of enabled filters.
    QColor TextColor;

private:
    TFontFormModel &model;
};
