/*
 * Holds three small debugger widgets. TInfoForm lists name and value pairs and sizes itself to its
 * rows: it starts at an empty height, grows one row height per added line and widens for long
 * values up to the screen width. TRuntimeExcepForm shows the class, method, source and line of a
 * runtime exception in read-only fields and answers with Goto or Close. TFileTreeView builds a
 * tree from slash-separated paths, keeps a flat list of its nodes for lookups by parent and name,
 * and works out a folder's picture state from its children.
 */
#include "java/debugger/widgets/SmallWindows.h"

#include "ui/html/HtmlLabel.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <QScreen>

#include <algorithm>

// ---------------------------------------------------------------- TInfoForm

TInfoForm::TInfoForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InfoForm"));
    setWindowTitle(QStringLiteral("InfoForm"));
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("InfoLV"));
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("Item"), QStringLiteral("Value")});
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setUniformRowHeights(true);
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // There is no vertical scroll bar because AddLineText grows the window's height per row
    // instead, so every row stays visible.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setMinimumHeight(0);
    close_ = new QPushButton(QStringLiteral("&Close"), this);
    close_->setObjectName(QStringLiteral("CloseB"));
    connect(close_, &QPushButton::clicked, this, &TInfoForm::CloseClicked);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    // SetNoConstraint lets resize shrink the dialog below its layout's size hint, which Clear
    // relies on.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumHeight(0);
    resize(fontMetrics().averageCharWidth() * 48, EmptyHeight());
}

int TInfoForm::RowHeight() const { return fontMetrics().height() + 6; }

// The list's header and frame plus 60 pixels (scaled), the button row and
// the margins.
int TInfoForm::EmptyHeight() const
{
    const QMargins m = layout()->contentsMargins();
    // The extra list space scales with the vertical DPI: 60 pixels at 96 dpi, 90 at 144 dpi.
    return m.top() + m.bottom() + layout()->spacing() + close_->sizeHint().height() +
           list_->header()->sizeHint().height() + 2 * list_->frameWidth() + logicalDpiY() * 60 / 96;
}

void TInfoForm::Clear()
{
    list_->setUpdatesEnabled(false);
    list_->clear();
    list_->setUpdatesEnabled(true);
    // The width is kept, so a window widened by a long value stays wide after clearing.
    resize(width(), EmptyHeight());
}

void TInfoForm::AddLineText(const QString &name, const QString &value)
{
    new QTreeWidgetItem(list_, {name, value});
    // A long value ("92% [938760 of 1020000 bytes]") widens the window
    // rather than being cut, up to the screen's width.
    const QMargins m = layout()->contentsMargins();
    // Starting width: the margins, the list frame on both sides and two average characters of
    // slack; each column's widest content or header width is then added.
    int wanted = m.left() + m.right() + 2 * list_->frameWidth() + fontMetrics().averageCharWidth() * 2;
    for (int column = 0; column < list_->columnCount(); ++column)
        wanted += std::max(static_cast<QAbstractItemView *>(list_)->sizeHintForColumn(column),
                           list_->header()->sectionSizeHint(column));
    if (const QScreen *s = screen())
        wanted = std::min(wanted, s->availableGeometry().width());
    // The window never narrows here, and its height grows by exactly one row per call.
    resize(std::max(width(), wanted), height() + RowHeight());
}

void TInfoForm::CloseClicked()
{
    // Modal use ends exec with 1; a modeless window is only hidden and can be shown again.
    if (isModal())
        done(1);
    else
        hide();
}

// -------------------------------------------------------- TRuntimeExcepForm

TRuntimeExcepForm::TRuntimeExcepForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RuntimeExcepForm"));
    setWindowTitle(QStringLiteral("Runtime Exception"));
    // The help and min/max buttons are removed, while the system menu and close button are kept.
    setWindowFlags((windowFlags() | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) &
                   ~(Qt::WindowContextHelpButtonHint | Qt::WindowMinMaxButtonsHint));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    heading_ = new THtmlLabel(this);
    heading_->setObjectName(QStringLiteral("HeadingL"));
    heading_->setHtml(QStringLiteral("<b>A runtime exception has occured</b>"));

    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(QStringLiteral("???"), this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setFrame(false);
        e->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
        return e;
    };
    class_ = edit("ClassE");
    method_ = edit("MethodE");
    source_ = edit("SourceE");
    line_ = edit("LineE");
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Class:"), class_);
    form->addRow(QStringLiteral("Method:"), method_);
    form->addRow(QStringLiteral("Source:"), source_);
    form->addRow(QStringLiteral("Line:"), line_);

    auto *note = new QLabel(QStringLiteral("Close and press the Run button to continue program execution."), this);
    note->setWordWrap(true);

    close_ = new QPushButton(QStringLiteral("&Close"), this);
    close_->setObjectName(QStringLiteral("CloseB"));
    close_->setDefault(true);
    goto_ = new QPushButton(QStringLiteral("&Goto"), this);
    goto_->setObjectName(QStringLiteral("GotoB"));
    dontShow_ = new QCheckBox(QStringLiteral("Don't show for the rest of this session"), this);
    dontShow_->setObjectName(QStringLiteral("DontShowCB"));
    // From exec, Close answers 2 and Goto answers 1.
    connect(close_, &QPushButton::clicked, this, [this] { done(2); });
    connect(goto_, &QPushButton::clicked, this, [this] { done(1); });

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(dontShow_);
    bottom->addStretch();
    bottom->addWidget(goto_);
    bottom->addWidget(close_);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addStretch();
    layout->addLayout(bottom);
}

void TRuntimeExcepForm::Fill(const QString &className, const QString &method, const QString &source,
                             const QString &line)
{
    // Plain text edits: what the VM and the archive name is shown as it is.
    class_->setText(className);
    method_->setText(method);
    source_->setText(source);
    line_->setText(line);
    // Long texts are scrolled back to their start so the beginning of a class name or path shows
    // in the field.
    for (QLineEdit *e : {class_, method_, source_, line_})
        e->setCursorPosition(0);
}

// ------------------------------------------------------------ TFileTreeView

namespace {
// Both values are stored on column 0 of each item.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kDataRole = Qt::UserRole + 2;
} // namespace

TFileTreeView::TFileTreeView(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
}

int TFileTreeView::ImageIndex(const QTreeWidgetItem *node)
{
    const QVariant v = node->data(0, kImageRole);
    // A node whose image index was never set reads as -1.
    return v.isValid() ? v.toInt() : -1;
}

QVariant TFileTreeView::NodeData(const QTreeWidgetItem *node) { return node->data(0, kDataRole); }

void TFileTreeView::SetImageIndex(QTreeWidgetItem *node, int index)
{
    node->setData(0, kImageRole, index);
    // A folder keeps its folder picture whatever state its files give it.
    QStyle::StandardPixmap pixmap;
    // Index 0 gives a file icon, 1 a link icon and 2 a folder; any other value, including -1,
    // clears the icon. The stored index is kept in every case.
    switch (node->childCount() > 0 ? 2 : index) {
    case 2:
        pixmap = QStyle::SP_DirIcon;
        break;
    case 0:
        pixmap = QStyle::SP_FileIcon;
        break;
    case 1:
        pixmap = QStyle::SP_FileLinkIcon;
        break;
    default:
        node->setIcon(0, QIcon());
        return;
    }
    node->setIcon(0, style()->standardIcon(pixmap));
}

QTreeWidgetItem *TFileTreeView::NewNode(QTreeWidgetItem *parent, const QString &name, int image,
                                        const QVariant &data)
{
    auto *node = parent ? new QTreeWidgetItem(parent, {name}) : new QTreeWidgetItem(this, {name});
    SetImageIndex(node, image);
    if (data.isValid())
        node->setData(0, kDataRole, data);
    // Each node is also recorded with its parent and name so FindNode can find it without walking
    // the tree; this list must be emptied whenever the tree is, as ClearList does.
    nodes_.push_back({node, parent, name});
    return node;
}

QTreeWidgetItem *TFileTreeView::FindNode(QTreeWidgetItem *parent, const QString &name) const
{
    // Linear search; if one parent has two nodes of the same name, the one created first wins.
    for (const TNodeItem &n : nodes_)
        if (n.parent == parent && n.name == name)
            return n.node;
    return nullptr;
}

QTreeWidgetItem *TFileTreeView::AddNode(const QString &path, const QVariant &data)
{
    const QStringList elements = path.split(QLatin1Char('/'));
    QTreeWidgetItem *result = nullptr;
    // A path without '/' becomes a top-level leaf with no icon and is not looked up first, so
    // adding it twice gives two nodes; an empty path gives one top-level node with an empty name.
    if (elements.size() == 1) {
        result = NewNode(nullptr, path, -1, data);
    } else {
        // Folders are reused when present and otherwise created with image 2; the last element is
        // always a new leaf. E.g. "a/b/C" after "a/D" reuses folder a, creates folder b and leaf
        // C, and returns C.
        QTreeWidgetItem *current = FindNode(nullptr, elements.first());
        if (!current)
            current = NewNode(nullptr, elements.first(), 2, {});
        for (int i = 1; i < elements.size(); ++i) {
            if (i == elements.size() - 1) {
                result = NewNode(current, elements[i], -1, data);
            } else {
                QTreeWidgetItem *child = FindNode(current, elements[i]);
                current = child ? child : NewNode(current, elements[i], 2, {});
            }
        }
    }
    filled_ = true;
    return result;
}

void TFileTreeView::BeginUpdate()
{
    // Calls nest: only the outermost BeginUpdate turns updates off and only the matching last
    // EndUpdate turns them on again; an extra EndUpdate at zero is ignored.
    if (updates_++ == 0)
        setUpdatesEnabled(false);
}

void TFileTreeView::EndUpdate()
{
    if (updates_ > 0 && --updates_ == 0)
        setUpdatesEnabled(true);
}

void TFileTreeView::ExpandAll()
{
    BeginUpdate();
    expandAll();
    EndUpdate();
}

int TFileTreeView::CheckNodeLevelState(QTreeWidgetItem *node)
{
    // A node with no children ends with state -1.
    int state = -1;
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem *child = node->child(i);
        const int childState = child->childCount() > 0 ? CheckNodeLevelState(child) : ImageIndex(child);
        // A child state that differs from an earlier non-negative state gives 2, and once 2 it
        // stays 2: children 0 and 0 give 0, children 0 and 1 give 2. Folder children are evaluated
        // recursively, not read from their stored index.
        state = state >= 0 && state != childState ? 2 : childState;
    }
    // The node still shows a folder picture because it has children, but the stored index carries
    // the combined state.
    SetImageIndex(node, state);
    return state;
}

void TFileTreeView::ClearList()
{
    BeginUpdate();
    clear();
    // nodes_ is emptied as well, or FindNode would return items that clear has deleted.
    nodes_.clear();
    EndUpdate();
}
