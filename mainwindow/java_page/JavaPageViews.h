#pragma once
// The Java page's editor services and views in the main window: the watch
// list's actions, F1 on the editor's completion, the console's menu.
#include <QString>
#include <map>

class TJavaIDEFrame;
class TKitAction;

void InstallJavaViews(TJavaIDEFrame &frame, const std::map<QString, TKitAction *> &actions);
