#pragma once
// The Java page's Edit tool bar: find, clipboard, undo, indentation and
// line comments on the active editor tab, each button bound to an action
// whose rule follows that tab.
#include <QString>

#include <map>

class TJavaIDE;
class TKitAction;
class TMForm;
class TRibbonToolBar;

void InstallJavaEditBar(TMForm &form, TJavaIDE &ide, TRibbonToolBar &bar, std::map<QString, TKitAction *> &actions);
