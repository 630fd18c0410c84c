#pragma once
// What the New page has chosen: the panel or controller to preselect, the
// stored most recent choice, the result of the last Auto-Set, the marks of
// the list's entries, and the new-project record handed to the main window.
// No widgets.
#include "project/ProjectGallery.h"

#include <QString>
#include <functional>

class TMyRegistry;
struct TPanelsAndControllersInfo;

class TNewProjectChoice {
public:
    // List levels of the entries below the two group headers.
    enum { PanelLevel = 10001, ControllerLevel = 10002 };
    enum { DefaultPanel = 1139, DefaultControllerModel = 38 };
    // Marks of an entry.
    enum { MarkNone = 0, MarkRecent = 1, MarkAutoSet = 2 };

    int ChosenPanel = DefaultPanel;
    int ChosenController = 2000 + DefaultControllerModel;
    int MostRecentPanel = 0;

    int AutoSetPanel = 0;
    int AutoSetController = 0;
    int AutoSetWidth = 0;
    int AutoSetHeight = 0;
    int AutoSetOrientation = 0;

    project_attributes_t Record;

    // Reads "MostRecentController" (1..55, else 38) and "MostRecentPanel"
    // (1001..1999, else 0) of "NewProject".
    void ReadStored(const TMyRegistry *registry);
    void ClearAutoSet();
    bool HasAutoSet() const { return AutoSetPanel != 0 || AutoSetController != 0; }

    int Mark(int tag) const;
    static QString MarkImage(int mark);
    static QString MarkHint(int mark, bool controller);

    // ---- Auto-Set
    // What the connected panel reported.
    struct TIdentity {
        int model = 0;
        int panelCode = 0;
        int width = 0;
        int height = 0;
        int setupByte = 0; // setup-table byte 313
    };
    static int AutoSetControllerId(int model);
    // The orientation 0..3 from byte 313: families 3 and 4 only, else 0.
    static int OrientationFromSetup(int model, int setupByte);
    // Applies an identification: the panel item when one exists, else the
    // controller item. Returns the matched catalogue id, 0 (nothing changed
    // then) when neither exists.
    int ApplyAutoSet(const TIdentity &identity, const std::function<bool(int id)> &hasItem);

    // ---- the record
    // Fills the record's target part for a panel entry; false for none.
    bool PreparePanel(const TPanelsAndControllersInfo *entry);
    // For a controller catalogue id; the model is 0 outside 2001..2055.
    void PrepareController(int id);
    // Remembers and stores a created or opened project's choice.
    void StorePanel(TMyRegistry *registry, int panelId, int chipId);
    void StoreController(TMyRegistry *registry, int model);
};
