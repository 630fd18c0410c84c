#pragma once
// The right column of the File view's New page: a small browser whose home
// view offers "Create a new empty project", the demo projects and the sample
// projects; the demo and sample views list the projects shipped with the
// program, those that suit the panel or controller chosen on the left first
// (all of them with "Show All"), each with its description, and open the
// selected one.
#include "project/ProjectGallery.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QSplitter;
class QToolButton;
class TDescriptionViewer;
class TPanelsAndControllers;
class TImageTextButtonItem;
class TPolyItem;
class TPolyList;

class TProjectBrowser : public QWidget {
    Q_OBJECT
public:
    enum { ViewNone = 0, ViewHome = 1, ViewDemos = 2, ViewSamples = 3 };
    // Item levels: the home view's items, demo and sample entries that
    // suit the choice and those that do not, and "No items to display".
    enum {
        HomeLevel = 20000,
        DemoLevel = 20010,
        DemoOtherLevel = 20011,
        SampleLevel = 20020,
        SampleOtherLevel = 20021,
        NoItemsLevel = 20099
    };
    enum { CreateNewTag = 1, DemosTag = 2, SamplesTag = 3, NoItemsTag = 99, EntryTag = 1000 };

    explicit TProjectBrowser(QWidget *parent = nullptr);
    ~TProjectBrowser() override;

    // Takes the gallery's entries (read once); the items keep them.
    void SetEntries(std::vector<std::unique_ptr<TProjectObject>> entries);
    // The catalogue whose controllers name the projects' drawn pictures.
    void SetCatalogue(const TPanelsAndControllers *catalogue);
    // The page shown for entries without a description of their own.
    void SetDefaultPage(const QString &page) { defaultPage_ = page; }
    // The left column's choice the entries are matched against.
    void SetSelection(const TGallerySelection &selection);

    // Shows view 1, 2 or 3; refresh re-filters the current view after a
    // change of the choice or of "Show All".
    void ShowBrowser(int view, bool refresh);
    // Back to the home view with no last browsed view.
    void Reset();
    int View() const { return view_; }

    // The entry of an item (null for the home items).
    const TProjectObject *EntryOf(const TPolyItem *item) const;
    // Whether the item is an entry that does not suit the choice.
    static bool IsOtherLevel(int level) { return level == DemoOtherLevel || level == SampleOtherLevel; }
    // Opens the selected entry through OnOpenEntry.
    bool OpenSelectedProject();

    TPolyList *List() const { return list_; }
    // The width that shows every entry's title (and description) whole, of
    // every view, so that the column keeps its width between views.
    int WholeWidth(bool withDescriptions = true) const;
    TDescriptionViewer *Viewer() const { return viewer_; }
    QToolButton *BackButton() const { return back_; }

    // Test window: the tests look inside through these; the program does not call them.
    int LastBrowsed() const { return lastBrowsed_; }
    // The captions of the items shown, in order.
    QStringList ShownCaptions() const;
    QStringList ShownDescriptions() const;
    // Selects the shown entry with the caption; false when none.
    bool SelectEntry(const QString &caption);
    TPolyList *OpenList() const { return openList_; }
    QCheckBox *ShowAllBox() const { return showAll_; }
    QToolButton *ForwardButton() const { return forward_; }

    QLabel *Title() const { return title_; }

    // "Create a new empty project".
    std::function<void()> OnCreateNew;
    // Opens an entry; `suits`: the entry suits the choice (else the page
    // asks first). True when a project was opened.
    std::function<bool(const TProjectObject &entry, bool suits)> OnOpenEntry;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TImageTextButtonItem *AddHomeItem(int tag, const QString &caption, const QString &description,
                                      const QString &button, const QString &picture);
    void ItemActivated(TPolyItem *item);
    void ShowDescription(const TPolyItem *item);
    void Classify(int view, int &matching, int &others);
    void SayWhyNothingIsShown(TImageTextButtonItem &none, bool demos, bool noneInstalled);
    void SortShownEntries();
    void UpdateNavigation();

    std::vector<std::unique_ptr<TProjectObject>> entries_;
    TGallerySelection selection_;
    QString defaultPage_;
    int view_ = ViewNone;
    int lastBrowsed_ = ViewNone;

    QLabel *title_ = nullptr;
    QLabel *section_ = nullptr;
    QToolButton *back_ = nullptr;
    QToolButton *forward_ = nullptr;
    QToolButton *home_ = nullptr;
    QCheckBox *showAll_ = nullptr;
    QSplitter *splitter_ = nullptr;
    TDescriptionViewer *viewer_ = nullptr;
    const TPanelsAndControllers *catalogue_ = nullptr;
    TPolyList *list_ = nullptr;
    TPolyList *openList_ = nullptr;
};
