#pragma once
// What the program update needs of its wizard window. The window knows
// nothing of updating: the update sets texts, numbers and the state and
// installs the button callbacks.
#include <QString>
#include <QStringList>

#include <functional>

class IUpdateWizard {
public:
    enum TState {
        wsInitial = 0,
        wsReady = 1,
        wsWhatsNewAvailable = 2,
        wsWhatsNewShown = 3,
        wsDownloading = 4,
        wsRestart = 5,
        wsWaitingForRestart = 6,
        wsFinished = 7,
        wsClosing = 8,
    };

    virtual ~IUpdateWizard() = default;

    std::function<void()> OnStart;
    std::function<void()> OnNext;
    std::function<void()> OnAbort;
    std::function<void()> OnRestart;
    // Closing the window in any way.
    std::function<void()> OnWizardClose;
    std::function<void()> OnWizardShow;

    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void ResetProgress() = 0;
    virtual void SetTitle(const QString &text) = 0;
    virtual void SetDescription(const QString &text) = 0;
    virtual void SetHint(const QString &text) = 0;
    virtual void SetComponents(const QStringList &components) = 0;
    // Markdown; empty leaves the what's-new page empty.
    virtual void SetWhatsNew(const QString &markdown) = 0;
    virtual void SetTotalCaption(const QString &text) = 0;
    virtual void SetFileCaption(const QString &text) = 0;
    virtual void SetTotalPercent(int percent) = 0;
    virtual void SetFilePercent(int percent) = 0;
    virtual void SetTotalBytes(qint64 bytes) = 0;
    virtual void SetFileBytes(qint64 bytes) = 0;
    virtual void SetState(int state) = 0;
    virtual int State() const = 0;
    virtual bool IsShown() const = 0;
    // Shows the window modally: returns when it closes.
    virtual void ShowWizard() = 0;
    virtual void CloseWizard() = 0;
    // Raises the window over the others when it is on the screen.
    virtual void BringToTop() = 0;
};
