#include "ui/FileDialogScope.h"

namespace {
int g_fileDialogs = 0; // GUI thread only
}

TFileDialogScope::TFileDialogScope() { Begin(); }
TFileDialogScope::~TFileDialogScope() { End(); }

void TFileDialogScope::Begin() { ++g_fileDialogs; }

void TFileDialogScope::End()
{
    if (g_fileDialogs > 0)
        --g_fileDialogs;
}

int FileDialogsOpen() { return g_fileDialogs; }
