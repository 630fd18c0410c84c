/*
 * A dialog that lists a class's fields, and those of its superclasses, in one tree and returns the
 * name the user picks. SetClass fills the tree by walking the superclass chain through the
 * caller's lookup function. Select turns the chosen row into result_ and accepts. The dialog's
 * position, size and first column width are restored from settings on its first show and saved on
 * every close through done.
 */
#include "java/debugger/widgets/FieldLookupWindow.h"

#include "foundation/UserInteraction.h"
#include "java/debugger/widgets/DebugWindowTools.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kPosKey = QStringLiteral("InspectFieldLookupPos");
}

TInspectFieldLookupForm::TInspectFieldLookupForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InspectFieldLookupForm"));
    setWindowTitle(QStringLiteral("Field Lookup"));
    classLabel_ = new QLabel(this);
    classLabel_->setObjectName(QStringLiteral("ClassLabel"));
    classLabel_->setTextFormat(Qt::PlainText);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("ObjectTV"));
    tree_->setColumnCount(2);
    tree_->setHeaderLabels({QStringLiteral("Field"), QStringLiteral("Type")});
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setColumnWidth(0, jdbgwin::Scaled(this, 130));
    tree_->setColumnWidth(1, jdbgwin::Scaled(this, 200));
    tree_->setExpandsOnDoubleClick(false);
    // Expanding on double click is off, so a double click selects the row instead of collapsing
    // the root.
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { Select(); });

    select_ = new QPushButton(QStringLiteral("&Select"), this);
    select_->setObjectName(QStringLiteral("SelectButton"));
    select_->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(select_, &QPushButton::clicked, this, &TInspectFieldLookupForm::Select);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(select_);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(classLabel_);
    layout->addWidget(tree_, 1);
    layout->addLayout(buttons);
    resize(jdbgwin::Scaled(this, 380), jdbgwin::Scaled(this, 300));
}

QString TInspectFieldLookupForm::ShortClassName(const QString &className)
{
    // The text after the last '/': "java/lang/String" gives "String". A name with no '/' stays
    // whole, because lastIndexOf gives -1.
    return className.mid(className.lastIndexOf(QLatin1Char('/')) + 1);
}

void TInspectFieldLookupForm::SetClass(const TLookupClass &cls, const TFindClass &findClass)
{
    tree_->clear();
    classLabel_->setText(cls.name);
    auto *root = new QTreeWidgetItem(tree_, {ShortClassName(cls.name)});
    root->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    std::optional<TLookupClass> current = cls;
    bool own = true;
    while (current) {
        // Inherited fields are prefixed with their class, as in "Object.hash", so a superclass
        // field with the same name as an own field gets its own row; the class's own fields have
        // no prefix.
        const QString prefix = own ? QString() : ShortClassName(current->name) + QLatin1Char('.');
        for (const TLookupField &f : current->fields)
            new QTreeWidgetItem(root, {prefix + f.name, f.typeName});
        if (current->superName.isEmpty())
            break;
        const QString super = current->superName;
        // With no lookup function, or a superclass it cannot find, the walk ends by throwing
        // TLookupClassMissing with that name, and the rows added so far stay in the tree.
        current = findClass ? findClass(super) : std::nullopt;
        if (!current)
            throw TLookupClassMissing(super);
        own = false;
    }
    tree_->setCurrentItem(root);
    root->setExpanded(true);
    tree_->setFocus();
    // When no class in the chain has fields, only the root exists and Select is disabled.
    select_->setEnabled(tree_->topLevelItem(0)->childCount() > 0);
}

void TInspectFieldLookupForm::showEvent(QShowEvent *event)
{
    // The stored position is applied on the first show only, so later shows keep wherever the user
    // moved the dialog.
    if (!positioned_) {
        positioned_ = true;
        jdbgwin::TStoredPos pos;
        // Five fields: left, top, width, height and the first column's width. A missing or
        // malformed setting leaves the designed size.
        if (jdbgwin::ParseStoredPos(jdbgwin::ReadSetting(kPosKey), 5, pos)) {
            jdbgwin::ApplyStoredPos(this, pos);
            if (pos.extra > 0)
                tree_->setColumnWidth(0, pos.extra);
        }
    }
    tree_->setFocus();
    QDialog::showEvent(event);
}

void TInspectFieldLookupForm::done(int result)
{
    // Saved on accept and cancel alike, with the first column width as the fifth field.
    jdbgwin::WriteSetting(kPosKey, jdbgwin::FormatStoredPos(this, true, tree_->columnWidth(0)));
    QDialog::done(result);
}

void TInspectFieldLookupForm::Select()
{
    QTreeWidgetItem *row = tree_->currentItem();
    // The root row has one column of text; a field row has two.
    if (row && row->parent() == nullptr && row->text(1).isEmpty()) {
        // Choosing the root row returns its short class name.
        result_ = row->text(0);
        accept();
        return;
    }
    if (!row || row->text(1).isEmpty()) {
        // With no current row, or a row without a type, the dialog stays open after the message.
        ShowMsgBox(QStringLiteral("Please select a field you would like to inspect."), MB_ICONASTERISK);
        return;
    }
    const QString field = row->text(0);
    // Only the part after the last dot is returned: "Object.hash" gives "hash", and an own field
    // "count" stays "count".
    result_ = field.mid(field.lastIndexOf(QLatin1Char('.')) + 1);
    accept();
}
