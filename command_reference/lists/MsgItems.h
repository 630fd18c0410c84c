#pragma once
// TMsgItems: one of the project's two lists of named command texts (kind 0
// macros, kind 1 messages). It keeps three views in step: the project's
// records (saved and compiled into the image), the item list on the page's
// dock panel with its index field, and one protected block per item in the
// page's command editor. Edits flow back into the records 3 s after the
// last one, and whenever the project is about to be compiled.
#include "command_reference/items/MsgItemsCore.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;
class TCommonAdvPolyMenu;
#include "command_editor/frame/EditFrame.h"
class TEEProm;
class TEditFields;
class TKitSpinEdit;
class TShowWait;

class TMsgItems : public QObject {
public:
    TMsgItems(int kind, QWidget *editorPanel, QWidget *listPanel, TEditFrame *editor, TCommonAdvPolyMenu *list,
              TKitSpinEdit *indexEdit, TEEProm &eeprom, TEditFields *fields = nullptr);
    ~TMsgItems() override;

    // ---- notifications
    std::function<void(int index)> OnItemSelected;
    std::function<void(TMsgItems *sender)> OnItemsChanged;
    // Whether a project is open; unset: always.
    std::function<bool()> IsProjectOpen;
    // The first of the dropped files the import takes (its kind); unset:
    // the first file.
    std::function<QString(int kind, const QStringList &files)> AcceptDroppedFile;
    // Whether a modifier key or a mouse button is held now; tests replace it.
    static std::function<bool()> &InputHeld();

    // Timer intervals (ms); tests shorten them.
    int FocusInterval = 100;
    int ChangeInterval = 500;
    int StoreInterval = 3000;

    int Kind() const { return kind_; }
    TEditFrame *Editor() const { return editor_.data(); }
    TCommonAdvPolyMenu *List() const { return list_; }
    bool Updating() const { return updating_; }
    QTimer &ChangeTimer() { return changeTimer_; }

    // Test window: the tests look inside through these; the program does not call them.
    QTimer &FocusTimer() { return focusTimer_; }
    QTimer &StoreTimer() { return storeTimer_; }

    // ---- views from the records and back
    void RebuildAll(bool fillList, bool openBracket);
    void RebuildAndCheck();
    // Macros: "Syntax errors found" with the editor's summary when it has
    // errors (silenced by "ShowProjectSyntaxErrors"); messages: nothing.
    void ShowSyntaxReport();
    void StoreItem(int n);
    void StoreAllItems();
    void ClearAll();
    void UpdateListCaption();
    void UpdateIndexRange();
    // Above 10000 bytes the busy notice; true when it shows.
    bool ShowProcessing(int64_t size);
    void HideProcessing();
    void SetModified();
    void ShowItem(int n);
    void SetActive(bool on) { active_ = on; }
    bool IsActive() const { return active_; }

    // ---- operations
    int GetCount() const;
    int GetSelectedIndex() const;
    void AddItem();
    void RemoveItem();
    void DeleteSelected();
    void MoveItem(int from, int to);
    void ApplyMove(int from, int to, bool &allow);
    int GetStartupMacro() const;
    void SetStartupMacro(int n);
    QString GetItemName(int n) const;
    QString GetSelectedName() const;
    void RenameItem(int n, const QString &name);
    void RenameSelected(const QString &name);
    int GetSelectedCodePage() const;
    void SetSelectedCodePage(int codePage);
    QString GetNextItemText(bool restart, int &index);

    // ---- files
    void LoadFromFile(const QString &fileName = QString());
    void SaveAsText();
    void ExportSelected();
    void ImportTextFile(const QStringList &droppedFiles = QStringList());
    // The dialog kinds of the file operations.
    int LoadKind() const { return kind_ == 1 ? 9 : 7; }
    int ImportKind() const { return kind_ == 1 ? 8 : 6; }

    // ---- handlers of the views
    void EditorItemChanged(int n);
    void EditorTextChanged();
    void ListItemSelected(int n);
    void IndexChange();
    void IndexSpinClick();
    void IndexKeyPress(QChar key);
    bool CanFocusEditor() const;
    void StartFocusTimer();
    void FocusTimerTick();
    void ChangeTimerTick();
    void StoreTimerTick();
    // The focus coming into the editor's or the list's dock panel.
    void EditorPanelEnter();
    void ListPanelEnter();
    // The field's number is shown when the list shows another one: after
    // the field registry corrected it (Enter or leaving the field on a
    // number out of range) or held it back as handed over already.
    void IndexCorrected();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::vector<message_qkt52xx_t> &Records() const;
    bool ProjectOpen() const;
    QString ItemWord() const { return kind_ == 1 ? QStringLiteral("message") : QStringLiteral("macro"); }
    void StopTimers();
    // After a rebuild the list shows the first item, as the fields do.
    void SelectFirst();
    void RestoreCollapsed(const std::vector<uint8_t> &collapsed);
    // Asks before a save whose file would not load again; true: go on.
    bool ConfirmKeywordLines(bool startOnly, int onlyItem);
    bool CheckFileSize(const QString &fileName) const;
    TShowWait *Wait();

    int kind_;
    QPointer<QWidget> editorPanel_;
    QPointer<QWidget> listPanel_;
    QPointer<TEditFrame> editor_;
    TCommonAdvPolyMenu *list_;
    TKitSpinEdit *indexEdit_;
    TEEProm &eeprom_;
    bool updating_ = false;
    bool arrowKeyDown_ = false;
    bool focusWanted_ = false;
    int focusTicks_ = 0;
    bool active_ = false;
    int textCursor_ = 0;
    TBlockFileReader reader_;
    TEditFields *fields_ = nullptr;
    QTimer focusTimer_, changeTimer_, storeTimer_;
    std::unique_ptr<TShowWait> ownWait_;
    QMetaObject::Connection focusChanged_;
    static bool indexChangeGuard_;
};
