#pragma once
// The one hook through which the main window learns that a message box is
// about to open and that the user clicked a link in one.
#include <QString>
#include <QStringList>
#include <functional>

class TMsgBoxHook {
public:
    using TBeforeShow = std::function<void()>;
    using TLink = std::function<void(const QString &name, int number)>;

    explicit TMsgBoxHook(TLink onLink = nullptr, TBeforeShow onBeforeShow = nullptr);
    ~TMsgBoxHook();
    TMsgBoxHook(const TMsgBoxHook &) = delete;
    TMsgBoxHook &operator=(const TMsgBoxHook &) = delete;

    // The hook the program made, or null.
    static TMsgBoxHook *Instance();

    TBeforeShow OnBeforeShow;
    TLink OnLink;
    // The component names of the main window's ribbon pages, in page order,
    // for "GoRibbon:" links.
    std::function<QStringList()> PageNames;

    void BeforeShow();
    // Splits "name:value" and calls OnLink; true when it did.
    bool HandleLink(const QString &link);
};
