/*
 * Holds per-form size settings and a table of per-class fixes keyed by meta-object class name. The
 * first THighDPI constructed becomes the one Instance returns, until it is destroyed.
 * FixChildControls walks the widget tree depth-first through direct children, runs the registered
 * fix for each child's exact class name, and descends only when that fix returns true or no fix
 * exists.
 */
#include "ui/HighDPI.h"

#include "foundation/widgets/WindowHelpers.h"
#include "ui/PictureScaling.h"

#include <QApplication>
#include <QHash>
#include <QWidget>

namespace {
THighDPI *instance = nullptr;

// Controls whose inner parts are their own business: the fix stops there.
bool LeaveInsideAlone(THighDPI &, QWidget *) { return false; }
bool LookInside(THighDPI &, QWidget *) { return true; }

// Built on first use; RegisterFix inserts into this same table, and QHash::insert overwrites, so a
// later registration for a name replaces the earlier fix.
QHash<QString, THighDPI::TFix> &Fixes()
{
    static QHash<QString, THighDPI::TFix> fixes{
        {QStringLiteral("QLineEdit"), &LeaveInsideAlone},
        {QStringLiteral("QSpinBox"), &LeaveInsideAlone},
        {QStringLiteral("QDoubleSpinBox"), &LeaveInsideAlone},
        {QStringLiteral("QComboBox"), &LeaveInsideAlone},
        {QStringLiteral("QToolBar"), &LookInside},
    };
    return fixes;
}

} // namespace

THighDPI::THighDPI()
{
    if (!instance)
        instance = this;
    Init();
}

THighDPI::~THighDPI()
{
    if (instance == this)
        instance = nullptr;
}

THighDPI *THighDPI::Instance() { return instance; }

void THighDPI::Init()
{
    EditHeight = 21;
    ItemHeight = 15;
    ColumnEditHeight = 16;
    FixButtonFonts = false;
    ScaleButtonPictures = true;
    ScaleTrackBars = false;
    Form = GetMainForm();
}

void THighDPI::Init(QWidget *form, int editHeight)
{
    Init();
    if (form)
        Form = form;
    EditHeight = editHeight;
}

int THighDPI::Scale(int value) const { return ScaleToFormDpi(Form, value); }

void THighDPI::RegisterFix(const QString &className, TFix fix) { Fixes().insert(className, fix); }

void THighDPI::FixControl(QWidget *control, bool &lookInside)
{
    lookInside = true;
    if (!control)
        return;
    // Only the exact class name is looked up: a subclass of QLineEdit gets no fix unless it is
    // registered under its own name.
    const auto it = Fixes().constFind(QString::fromLatin1(control->metaObject()->className()));
    if (it != Fixes().constEnd())
        lookInside = it.value()(*this, control);
}

void THighDPI::FixChildControls(QWidget *container)
{
    if (!container)
        return;
    const auto children = container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        bool lookInside = true;
        FixControl(child, lookInside);
        // A child without widget children is not recursed into, which saves a findChildren call
        // one level down.
        if (lookInside && !child->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty())
            FixChildControls(child);
    }
}
