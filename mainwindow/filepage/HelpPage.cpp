/*
 * Shows the help catalogue as two columns, software entries on the left and hardware on the right,
 * with headings and an optional contact entry above the right column. Build reads a THelpSetup
 * from the catalogue file, and Fill turns its sections into list items that each own a copy of
 * their entry. A click or Enter on an item goes through OpenItem to the OnShowTopic or
 * OnOpenDocument callback. SetWebSite decides whether the contact entry appears, and Relayout
 * places both columns below the taller header and sizes each item to its wrapped description.
 */
#include "mainwindow/filepage/HelpPage.h"

#include "foundation/FolderUtils.h"
#include "foundation/UserInteraction.h"
#include "mainwindow/filepage/FilePagePictures.h"
#include "ui/kit/PolyList.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QUrl>

namespace {

// These tags tell the contact entry, catalogue entries and separators apart within the lists.
enum { ContactTag = 1, EntryTag = 10, SeparatorTag = 11 };

// Attached to each entry item so that a click or Enter can find the catalogue entry the item
// shows.
class THelpEntry : public TItemObject {
public:
    explicit THelpEntry(THelpObject entry) : entry(std::move(entry)) {}
    THelpObject entry;
};

// Catalogue texts are shown as they are: "&" is no mnemonic.
QString Literal(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

// Document entries get the "Project" picture, other entries whose path starts with "Hardware" get
// "Controller", and everything else gets "Project".
QString PictureFor(const THelpObject &entry)
{
    if (entry.Type == HelpItemDocument)
        return QStringLiteral("Project");
    if (entry.Path.startsWith(QLatin1String("Hardware")))
        return QStringLiteral("Controller");
    return QStringLiteral("Project");
}

} // namespace

THelpPage::THelpPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HelpPanel"));
    leftTitle_ = FilePageHeading(QStringLiteral("Help & Documentation\nfor Soft- and Hardware"), this, 1.25);
    leftTitle_->setObjectName(QStringLiteral("HelpHeaderLeftAVPL"));
    leftHeader_ = FilePageHeading(QStringLiteral("Software Documentation"), this, 1.1);
    leftHeader_->setObjectName(QStringLiteral("HelpSoftwareHeader"));
    rightHeader_ = MakeList(QStringLiteral("HelpHeaderRightAVPL"));
    auto *hwHeader = rightHeader_->AddItem<THeaderItem>();
    hwHeader->Caption = QStringLiteral("Hardware Documentation");
    // The contact entry is item 1 of the right header, after the heading at item 0; SetWebSite
    // finds it by that index.
    auto *contact = rightHeader_->AddItem<TImageTextItem>();
    contact->Tag = ContactTag;
    contact->Caption = QStringLiteral("Contact Talvener");
    contact->Description = QStringLiteral("Go to the contact web-site of Talvener");
    contact->Picture = FilePagePicture(QStringLiteral("Panel"), 32, devicePixelRatioF());
    contact->OnItemClick = [this](QObject *, TPolyItem *) { OpenContact(); };
    contact->CaptionMargin = 44;
    // Stays hidden until SetWebSite accepts an address.
    contact->Visible = false;
    software_ = MakeList(QStringLiteral("SwHelpAVPL"));
    hardware_ = MakeList(QStringLiteral("HwHelpAVPL"));
    // The default opener for web links; the owner can replace this callback.
    OnOpenWebLink = [](const QString &url) { ExploreFolder(url); };
}

THelpPage::~THelpPage() = default;

TPolyList *THelpPage::MakeList(const QString &name)
{
    auto *list = new TPolyList(this);
    list->setObjectName(name);
    list->SetReorder(false);
    list->TransparentItems = true;
    list->setFrameShape(QFrame::NoFrame);
    list->setFocusPolicy(Qt::StrongFocus);
    // The filter lets eventFilter move focus between the two columns with the arrow keys.
    list->installEventFilter(this);
    list->OnKeyDown = [this, list](QObject *, int &key, Qt::KeyboardModifiers) {
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return;
        TPolyItem *item = list->SelectedItem();
        // Enter is consumed even on a separator or when nothing is selected.
        key = 0;
        // The contact entry carries no THelpEntry, so it is recognised by its tag before EntryOf
        // is tried.
        if (item && item->Tag == ContactTag)
            OpenContact();
        else if (const THelpObject *entry = EntryOf(item))
            OpenItem(*entry);
    };
    return list;
}

bool THelpPage::eventFilter(QObject *watched, QEvent *event)
{
    // The columns are connected: the arrows move between them.
    if (event->type() == QEvent::KeyPress && (watched == software_ || watched == hardware_)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Only Right from the software column and Left from the hardware column are taken; every
        // other key reaches the list.
        if (key == Qt::Key_Right && watched == software_) {
            hardware_->setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (key == Qt::Key_Left && watched == hardware_) {
            software_->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void THelpPage::SetWebSite(const QString &url)
{
    // Only a secure web address; anything else leaves the entry out.
    const QUrl parsed(url, QUrl::StrictMode);
    // The string is kept as given, not in QUrl's parsed form.
    webSite_ = parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty()
                   ? url
                   : QString();
    // Showing or hiding the contact entry changes the right header's height, and with it the top
    // of both columns, so the page is laid out again.
    if (TPolyItem *contact = rightHeader_->Item(1)) {
        contact->Visible = !webSite_.isEmpty();
        rightHeader_->viewport()->update();
        Relayout(width(), height());
    }
}

QString THelpPage::ContactUrl() const
{
    if (webSite_.isEmpty())
        return QString();
    QString base = webSite_;
    // Removes every trailing "/" so that exactly one slash separates the address from
    // "/en/contact".
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral("/en/contact");
}

void THelpPage::OpenContact()
{
    const QString url = ContactUrl();
    if (!url.isEmpty() && OnOpenWebLink)
        OnOpenWebLink(url);
}

const THelpObject *THelpPage::EntryOf(const TPolyItem *item) const
{
    // Header, separator and contact items carry no THelpEntry, so they give null.
    const auto *ref = item ? dynamic_cast<const THelpEntry *>(item->ItemObject()) : nullptr;
    return ref ? &ref->entry : nullptr;
}

void THelpPage::Fill(TPolyList *list, const THelpSetup &setup, const QStringList &sections)
{
    list->BeginUpdate();
    // The list is cleared first, so a second Build replaces the entries instead of adding to them.
    list->Clear();
    const qreal ratio = devicePixelRatioF();
    for (const QString &section : sections) {
        // Each section name is looked up in the setup, in the order given.
        THelpObject entry = setup.Item(section);
        if (entry.Type == HelpItemSeparator) {
            list->AddItem<TSeparatorItem>()->Tag = SeparatorTag;
            continue;
        }
        auto *item = list->AddItem<TImageTextItem>();
        item->Tag = EntryTag;
        item->Caption = Literal(entry.Caption);
        item->Description = entry.Description;
        item->Picture = FilePagePicture(PictureFor(entry), 32, ratio);
        item->CaptionMargin = 44;
        item->OnItemClick = [this](QObject *, TPolyItem *clicked) {
            if (const THelpObject *e = EntryOf(clicked))
                OpenItem(*e);
        };
        // The item owns its entry through unique_ptr; entry has been moved and is not used
        // afterwards.
        item->SetItemObject(std::make_unique<THelpEntry>(std::move(entry)));
    }
    list->EndUpdate();
    // Heights depend on the final list contents, so fitting runs after EndUpdate.
    FitItems(list);
}

bool THelpPage::Build(const QString &catalogueFile, const QString &documentationFolder)
{
    documentation_ = documentationFolder;
    const THelpSetup setup(catalogueFile);
    // Both columns need at least one entry. Otherwise both lists are emptied, the user is told to
    // reinstall, and false is returned.
    if (setup.SoftwareItemCount() == 0 || setup.HardwareItemCount() == 0) {
        software_->Clear();
        hardware_->Clear();
        ShowMsgBox(QStringLiteral("Installation issues encountered\fFound no or invalid information for help "
                                  "items.<br><br><b>Please re-install your software!</b>"),
                   MB_OK | MB_ICONHAND);
        return false;
    }
    Fill(software_, setup, setup.SoftwareSections());
    Fill(hardware_, setup, setup.HardwareSections());
    return true;
}

void THelpPage::OpenItem(const THelpObject &entry)
{
    switch (entry.Type) {
    // The three topic kinds pass their type, data, false and path to OnShowTopic when it is set.
    case HelpKindPlain:
    case HelpKindRibbon:
    case HelpKindInternal:
        if (OnShowTopic)
            OnShowTopic(entry.Type, entry.Data, false, entry.Path);
        return;
    case HelpItemDocument:
        // Only a plain file inside the documentation folder is handed on.
        if (OnOpenDocument)
            OnOpenDocument(ResolveDocumentFile(documentation_, entry.Data));
        return;
    // Any other type, separators included, does nothing.
    default:
        return;
    }
}

void THelpPage::FitItems(TPolyList *list)
{
    QFont bold = list->font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    const QFontMetrics plain(list->font());
    list->BeginUpdate();
    for (int i = 0; i < list->Count(); ++i) {
        auto *item = dynamic_cast<TImageTextItem *>(list->Item(i));
        if (!item)
            continue;
        // The wrap width is the viewport width minus the caption margin and 8 pixels, never less
        // than 1.
        const int textWidth = std::max(1, list->viewport()->width() - item->CaptionMargin - 8);
        const int description =
            plain.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, item->Description).height();
        // Height is 8 plus one bold caption line plus the wrapped description, never below 42.
        // With a 16-pixel bold line and two 15-pixel description lines this gives 8 + 16 + 30 =
        // 54.
        item->Height = std::max(42, 8 + boldMetrics.height() + description);
    }
    list->EndUpdate();
}

void THelpPage::Relayout(int width, int height)
{
    // The left column gets width / 2 and the right column the rest, so a width of 801 splits into
    // 400 and 401.
    const int half = width / 2;
    const int titleHeight = leftTitle_->sizeHint().height();
    const int headerHeight = leftHeader_->sizeHint().height();
    leftTitle_->setGeometry(8, 4, half - 12, titleHeight);
    leftHeader_->setGeometry(8, 8 + titleHeight, half - 12, headerHeight);
    // The right header holds "Hardware Documentation" and the contact entry;
    // the entry lists of both columns start below the taller header.
    rightHeader_->resize(width - half - 8, std::max(1, rightHeader_->height()));
    // The header is resized first so that FitItems measures wrapping at the new width.
    FitItems(rightHeader_);
    // Adds up the visible rows' heights and spacing plus both margins; the hidden contact entry
    // adds nothing.
    int rightHeaderHeight = rightHeader_->TopMargin + rightHeader_->BottomMargin;
    for (int i = 0; i < rightHeader_->Count(); ++i)
        if (rightHeader_->Item(i)->Visible)
            rightHeaderHeight += rightHeader_->Item(i)->Height + rightHeader_->VerticalSpacing;
    // The lists start below whichever is taller: the left title-and-heading stack, or the right
    // header plus 8.
    const int top = std::max(12 + titleHeight + headerHeight, rightHeaderHeight + 8);
    // The left heading moves down so its bottom sits 4 pixels above the lists, level with the
    // right header's bottom.
    leftHeader_->move(8, top - 4 - headerHeight);
    software_->setGeometry(4, top, half - 8, std::max(1, height - top));
    rightHeader_->setGeometry(half + 4, top - 4 - rightHeaderHeight, width - half - 8, rightHeaderHeight);
    hardware_->setGeometry(half + 4, top, width - half - 8, std::max(1, height - top));
    // Items are fitted again after the lists take their new widths.
    for (TPolyList *list : {software_, hardware_})
        FitItems(list);
}
