#pragma once
// The breakpoint list and the properties dialog of one breakpoint. The list
// removes breakpoints at once through the session; the properties dialog
// changes a breakpoint's pass count and thread; the session hands every
// change to the VM when the list has closed.
#include <QDialog>

#include <cstdint>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// One breakpoint as the windows see it (lines from 1, thread 0 = any).
struct TBreakRowData {
    QString file;
    int line = 0;
    int thread = 0;
    int passCount = 0;
    bool valid = true;
};

// One thread of the VM: id, thread object's class-relative address and the
// name of the class whose code range holds it ("???" when none).
struct TVMThreadInfo {
    int id = 0;
    uint32_t codeAddress = 0;
    QString name;
};

// What the list needs of the session's breakpoints.
class IBreakpointListHost {
public:
    virtual ~IBreakpointListHost() = default;
    virtual int BreakpointCount() const = 0;
    virtual TBreakRowData BreakpointAt(int index) const = 0;
    virtual void SetBreakpointOptions(int index, int passCount, int thread) = 0;
    // Removes it (and clears it in the VM during a session).
    virtual void RemoveBreakpointAt(int index) = 0;
    virtual void ClearAllBreakpoints() = 0;
    // The VM's threads while the link is open; empty without a link or
    // when reading fails.
    virtual std::vector<TVMThreadInfo> ReadThreads() = 0;
};

class TBreaksForm : public QDialog {
    Q_OBJECT
public:
    explicit TBreaksForm(QWidget *parent = nullptr);

    void ShowBreakpoints(IBreakpointListHost &host);
    // The breakpoint the user chose with Goto, -1 none.
    int GotoIndex() const { return gotoIndex_; }
    int FindBreakpoint(const QTreeWidgetItem *row) const;

    void Remove();
    void RemoveAll();
    void Goto();
    void Properties();

    QTreeWidget *List() const { return list_; }
    // Prepares the context menu's items; false when it does not open.
    bool PreparePopup();
    const std::vector<TVMThreadInfo> &Threads() const { return threads_; }

    // Test window: the tests look inside through these; the program does not call them.
    QMenu *PopupMenu() const { return menu_; }

private:
    QString ThreadText(int thread, const TVMThreadInfo **info) const;

    IBreakpointListHost *host_ = nullptr;
    std::vector<TVMThreadInfo> threads_;
    int gotoIndex_ = -1;
    QTreeWidget *list_ = nullptr;
    QMenu *menu_ = nullptr;
    QAction *removeA_ = nullptr;
    QAction *gotoA_ = nullptr;
    QAction *propertiesA_ = nullptr;
    QAction *removeAllA_ = nullptr;
    QPushButton *properties_ = nullptr;
};

class TBreakPropForm : public QDialog {
    Q_OBJECT
public:
    explicit TBreakPropForm(QWidget *parent = nullptr);

    void FillThreads(int thread, const std::vector<TVMThreadInfo> &threads);
    QLineEdit *LineEdit() const { return line_; }
    QLineEdit *FileEdit() const { return file_; }
    QLineEdit *PassEdit() const { return pass_; }
    QComboBox *ThreadBox() const { return thread_; }
    QPushButton *OkButton() const { return ok_; }
    // The pass count of a dialog closed with OK.
    int PassCount() const { return passCount_; }

private:
    void OkClicked();

    QLineEdit *line_ = nullptr;
    QLineEdit *file_ = nullptr;
    QLabel *fileLabel_ = nullptr;
    QLineEdit *pass_ = nullptr;
    QComboBox *thread_ = nullptr;
    QPushButton *ok_ = nullptr;
    int passCount_ = 0;
};
