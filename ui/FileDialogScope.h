#pragma once
// Counts the file and folder dialogs that are open, so that the main window
// does not count as focused while one of them runs (its keyboard hook and
// activation steps then stay quiet).
class TFileDialogScope {
public:
    TFileDialogScope();
    ~TFileDialogScope();
    TFileDialogScope(const TFileDialogScope &) = delete;
    TFileDialogScope &operator=(const TFileDialogScope &) = delete;

    // For callers that cannot hold a scope object; End never goes below 0.
    static void Begin();
    static void End();
};

int FileDialogsOpen();

class QDialog;
// The file name's completer pop-up is a window of its own: it goes when the
// dialog closes, however the dialog was closed.
void CloseCompletersWithDialog(QDialog &dialog);
