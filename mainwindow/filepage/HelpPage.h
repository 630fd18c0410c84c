#pragma once
// The File view's Help page: the program's documentation in two columns,
// software on the left and hardware on the right, as the documentation
// catalogue lists it. An entry opens a help page or a document; the
// contact entry opens the maker's web site when the build names one.
#include "foundation/HelpCatalogue.h"

#include <QWidget>
#include <functional>

class QLabel;
class TPolyList;
class TPolyItem;

class THelpPage : public QWidget {
    Q_OBJECT
public:
    explicit THelpPage(QWidget *parent = nullptr);
    ~THelpPage() override;

    // Reads the catalogue and fills both columns; a missing catalogue or one
    // without software or hardware entries tells the user that the
    // installation is incomplete and leaves the columns empty.
    bool Build(const QString &catalogueFile, const QString &documentationFolder);
    void Relayout(int width, int height);

    // Test window: the tests look inside through these; the program does not call them.
    TPolyList *SoftwareList() const { return software_; }
    TPolyList *HardwareList() const { return hardware_; }
    TPolyList *RightHeader() const { return rightHeader_; }

    // The entry an item shows, or null (separators, headers).
    const THelpObject *EntryOf(const TPolyItem *item) const;
    void OpenItem(const THelpObject &entry);
    void OpenContact();

    // A help topic (kind, title, keep focus, folder).
    std::function<void(int, const QString &, bool, const QString &)> OnShowTopic;
    // A document: its checked path, or empty when the entry names nothing
    // that may be opened; the handler reports failures.
    std::function<void(const QString &file)> OnOpenDocument;
    // A web address for the desktop's opener.
    std::function<void(const QString &url)> OnOpenWebLink;
    // The maker's web site ("https://..."); empty hides the contact entry.
    void SetWebSite(const QString &url);
    QString ContactUrl() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Fill(TPolyList *list, const THelpSetup &setup, const QStringList &sections);
    TPolyList *MakeList(const QString &name);
    // Entries as high as their wrapped texts need at the list's width.
    void FitItems(TPolyList *list);

    QLabel *leftTitle_ = nullptr;
    QLabel *leftHeader_ = nullptr;
    TPolyList *rightHeader_ = nullptr;
    TPolyList *software_ = nullptr;
    TPolyList *hardware_ = nullptr;
    QString documentation_;
    QString webSite_;
};
