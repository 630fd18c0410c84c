#pragma once
// The Java page's commands in the main window: the frame that runs them
// over the program's device session and transfer jobs, their actions'
// rules and handlers, the ribbon's buttons and menus, the App tree in its
// panel, the write lock and the device link's questions.
#include <QString>
#include <map>

class TJavaIDE;
class TJavaIDEFrame;
class TJavaProjectTree;
class TKitAction;
class TMForm;
class TRibbonPage;

TJavaIDEFrame *InstallJavaCommands(TMForm &form, TJavaIDE &ide, const std::map<QString, TKitAction *> &actions,
                                   TRibbonPage &page);
void UninstallJavaCommands(TMForm &form);
// The Program Options' Java page, once both exist.
void AttachJavaOptions(TMForm &form);
// The form's frame and App tree, or null.
TJavaIDEFrame *JavaFrameOf(TMForm &form);
TJavaProjectTree *JavaTreeOf(TMForm &form);
