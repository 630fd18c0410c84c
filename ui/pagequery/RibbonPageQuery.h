#pragma once
// Which ribbon page the user is looking at, for code below the main window
// that words a message by it. The main window registers a query that
// answers from a value it keeps up to date, so any thread may ask.

// The fixed ids of the ribbon pages. A page keeps its id whichever other
// pages exist, so links, layouts and this query name the same page in every
// build of the program; a new page takes the next free id.
namespace RibbonPage {
enum : int { Graphics = 0, Fonts = 1, Macros = 2, Messages = 3, Java = 4, Settings = 5, Device = 6, File = 7 };
constexpr int kCount = 8;
} // namespace RibbonPage

// The main window's answer: a RibbonPage id (File: the file start page).
using RibbonPageQuery = int (*)(void *context);

// Remembers the query; a later registration replaces the earlier one.
void RegisterRibbonPageQuery(RibbonPageQuery query, void *context);
// -1 while no query is registered, else the query's answer.
int GetActiveRibbonPage();
