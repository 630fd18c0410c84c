/*
 * Keeps one program-wide hook: the first TMsgBoxHook constructed becomes the instance, and it
 * unregisters itself when destroyed. HandleLink splits link text into a name and a number for
 * OnLink.
 */
#include "ui/MsgBoxHook.h"

namespace {
TMsgBoxHook *instance = nullptr;
}

TMsgBoxHook::TMsgBoxHook(TLink onLink, TBeforeShow onBeforeShow)
    : OnBeforeShow(std::move(onBeforeShow)), OnLink(std::move(onLink))
{
    // Later hooks stay unregistered while the first one lives.
    if (!instance)
        instance = this;
}

TMsgBoxHook::~TMsgBoxHook()
{
    if (instance == this)
        instance = nullptr;
}

TMsgBoxHook *TMsgBoxHook::Instance() { return instance; }

void TMsgBoxHook::BeforeShow()
{
    if (OnBeforeShow)
        OnBeforeShow();
}

bool TMsgBoxHook::HandleLink(const QString &link)
{
    if (!OnLink)
        return false;
    const qsizetype colon = link.indexOf(QLatin1Char(':'));
    // Rejects ":3", "GoRibbon:" and text without a colon.
    if (colon <= 0 || colon == link.size() - 1)
        return false;
    const QString name = link.left(colon);
    const QString value = link.mid(colon + 1);
    int number = 0;
    // The value is a page name mapped to its index. An unknown name, or no PageNames, leaves 0.
    // With duplicate names the last match wins.
    if (name == QLatin1String("GoRibbon")) {
        const QStringList pages = PageNames ? PageNames() : QStringList();
        for (int i = 0; i < pages.size(); ++i)
            if (pages[i] == value)
                number = i;
    } else {
        bool ok = false;
        number = value.toInt(&ok, 10);
        if (!ok)
            return false;
    }
    const TLink call = OnLink; // the callback may replace the hook's handler
    call(name, number);
    return true;
}
