#pragma once
// The panel and controller catalogue: every display panel and controller
// model the program knows, read once from "PanelsAndControllers.vylp-cinfo"
// in the program's "Data/Projects/Info/" folder. Read-only.
#include <QString>
#include <vector>

struct TPanelsAndControllersInfo {
    int ID = 1000;
    bool Visible = false;
    QString HTMLFile;
    QString Description;
    QString Name;
    int Width = 0;
    int Height = 0;
    int Size = 0; // diagonal in tenths of an inch
    int SimFeatures = -1;
    QString SimBgImage;
    int Touch = 0; // 0 none, 1 resistive, 2 projected capacitive, 3 user's choice
    bool IsCurrent = false;
    QString URL;
    QString ImageName;
    QString SizeDescription;
    int ChipID = 0;
};

class TPanelsAndControllers {
public:
    // Reads the shipped catalogue. A missing or unreadable file gives empty lists.
    TPanelsAndControllers();
    // Reads the given catalogue file; its folder is the catalogue folder.
    explicit TPanelsAndControllers(const QString &catalogueFile);

    int PanelCount = 0;
    int ControllerCount = 0;
    QString PanelPrefix;
    QString ControllerPrefix;
    QString ImageNameMissing; // absolute; empty when the key is empty
    QString HTMLFileMissing;  // absolute; empty when the key is empty
    std::vector<TPanelsAndControllersInfo> Panels;
    std::vector<TPanelsAndControllersInfo> Controllers;

    const QString &CatalogueFolder() const { return folder_; }

    const TPanelsAndControllersInfo *FindPanel(int id) const;
    const TPanelsAndControllersInfo *FindController(int id) const;
    static bool IsPanelId(const TPanelsAndControllersInfo *entry);
    // Resolves the "(T)" touch marker: kind 1 makes it "T", kind 0 drops it.
    static QString PanelNameForTouch(const QString &name, int touch);
    // "4.3 inch (10.9 cm)" from a diagonal in tenths of an inch; empty for 0.
    static QString SizeText(int size);

    // "<program folder>/Data/Projects/Info/" and the catalogue in it.
    static QString InfoFolder();
    static QString DefaultCatalogueFile();

    // Counts of the numbered scheme are taken within these bounds.
    static constexpr int MaxItemCount = 1000;

private:
    void Read(const QString &file);
    QString folder_;
};

// The program's one catalogue while the file page exists; null otherwise.
extern TPanelsAndControllers *PanelsAndControllers;
