#pragma once
// Which ribbon page the user is looking at, for code below the main window
// that words a message by it. The main window registers a query that
// answers from a value it keeps up to date, so any thread may ask.

// The main window's answer: 0 Graphics, 1 Fonts, 2 Macros, 3 Messages,
// 4 Java, 5 Settings, 6 Device, 7 the file start page.
using RibbonPageQuery = int (*)(void *context);

// Remembers the query; a later registration replaces the earlier one.
void RegisterRibbonPageQuery(RibbonPageQuery query, void *context);
// -1 while no query is registered, else the query's answer.
int GetActiveRibbonPage();
