/*
 * Shows the filter rows of a TFontFormModel as a Qt table, one row per filter returned by
 * FilterAtRow and FILTER_COL_COUNT columns. Cell text, editability and commits all go through the
 * form model (CellText, CanEditFilterCell, CommitFilterCell). The grid keeps no row data of its
 * own apart from TextColor. The form model's RowsChanged signal resets the whole grid, and
 * RowDataChanged repaints a single row, so views see a change only after the form model emits one
 * of these signals.
 */
#include "fonts/convert_model/FilterGridModel.h"

#include "fonts/convert_model/FilterPictures.h"
#include "fonts/convert_model/FontFormModel.h"

#include <QColor>
#include <QPixmap>

TFilterGridModel::TFilterGridModel(TFontFormModel &m, QObject *parent)
    : QAbstractTableModel(parent), TextColor(Qt::black), model(m)
{
    // RowsChanged carries no positions and follows inserts, deletes and swaps alike, so the whole
    // model is reset rather than reporting rows inserted or removed.
    connect(&model, &TFontFormModel::RowsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
    // A row number that is no longer inside the grid, for example one removed in the meantime, is
    // ignored.
    connect(&model, &TFontFormModel::RowDataChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, FILTER_COL_COUNT - 1));
    });
}

int TFilterGridModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows, so no row ever has children.
    return parent.isValid() ? 0 : model.RowCount();
}

int TFilterGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FILTER_COL_COUNT;
}

QVariant TFilterGridModel::data(const QModelIndex &index, int role) const
{
    // Rows outside the form model give null here, so every role returns an empty variant for them.
    const TCharFilterObject *f = model.FilterAtRow(index.row());
    if (!f)
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return model.CellText(index.row(), column);
    case Qt::DecorationRole:
        if (column == FILTER_COL_IMAGE) {
            // A negative index means the filter has no picture, and the cell is then left
            // undecorated.
            const int picture = TFontFormModel::FilterImageIndex(f);
            if (picture >= 0)
                return FilterPicture(picture);
        }
        return QVariant();
    case Qt::TextAlignmentRole:
        return column == FILTER_COL_NAME ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    case Qt::ForegroundRole:
        // Fixed rows take this colour first, whatever their enabled state; other rows are grey
        // when disabled and TextColor when enabled.
        if (f->Fixed())
            return QColor(0x1D5EF3);
        return f->Enabled() ? TextColor : QColor(0x808080);
    case Qt::BackgroundRole:
        // The picture cell is highlighted only when the filter is both enabled and shown.
        if (column == FILTER_COL_IMAGE && f->Enabled() && f->Shown())
            return QColor(0xFFFF00);
        return QVariant();
    case Qt::ToolTipRole:
        return column == FILTER_COL_NAME ? f->Name() : QVariant();
    case FilterEditMarkRole:
        return model.CanEditFilterCell(index.row(), column);
    case FilterObjectRole:
        // The raw pointer as an integer; it stays valid only while the form model keeps that
        // object.
        return QVariant::fromValue(quintptr(f));
    default:
        return QVariant();
    }
}

QVariant TFilterGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case FILTER_COL_NAME:
        return QStringLiteral("Filter Name");
    case FILTER_COL_FROM:
        return QStringLiteral("From");
    case FILTER_COL_TO:
        return QStringLiteral("To");
    default:
        // The picture column, and any other section, has an empty header.
        return QString();
    }
}

Qt::ItemFlags TFilterGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Whether a cell is editable depends on the filter's kind and the column, both decided by
    // CanEditFilterCell.
    if (model.CanEditFilterCell(index.row(), index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TFilterGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !model.CanEditFilterCell(index.row(), index.column()))
        return false;
    // The text that CommitFilterCell returns is dropped here; the view rereads the cell through
    // data() after dataChanged.
    model.CommitFilterCell(index.row(), index.column(), value.toString());
    // The whole row is reported because committing From can also raise To.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), FILTER_COL_COUNT - 1));
    return true;
}

void TFilterGridModel::RefreshLimits()
{
    // Only the From..To block is refreshed, since names and pictures do not depend on the number
    // base; an empty grid emits nothing.
    if (rowCount() > 0)
        emit dataChanged(index(0, FILTER_COL_FROM), index(rowCount() - 1, FILTER_COL_TO));
}
