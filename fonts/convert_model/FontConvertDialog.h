#pragma once
// What the main window's font handlers need of the font conversion dialog.
// The dialog implements it; the main window's font page knows only this,
// so the page's roads (add, reload, Unicode update, silent refresh) are
// built and tested without the dialog's widgets.
#include "platform/fonts/FontFace.h"
#include "project/CharFilter.h"

#include <cstdint>

class IFontConvertDialog {
public:
    virtual ~IFontConvertDialog() = default;

    // Prepares the dialog for the font page (before each showing).
    virtual void Init() = 0;
    virtual void LockFontSettings(bool locked) = 0;
    virtual void SetFont(const TFontSpec &font) = 0;
    virtual void SetBitsPerPixel(int bitsPerPixel) = 0;
    virtual void SetAntiAliasMode(int mode) = 0;
    virtual void SetStartChar(uint16_t code) = 0;
    virtual void SetEndChar(uint16_t code) = 0;
    virtual void SetCodePage(uint32_t codePage) = 0;
    virtual void SetCharFilters(const TVCharFilterList &filters) = 0;
    // Shown modally; true when ended with OK.
    virtual bool Execute() = 0;
    // Brings the variable filters up to date (silent: no question); false
    // when one of them could not be read again (the dialog told the user).
    virtual bool RefreshFilters(bool silent) = 0;

    virtual TFontSpec GetFont() const = 0;
    virtual uint32_t GetCodePage() const = 0;
    virtual uint16_t GetStartChar() const = 0;
    virtual uint16_t GetEndChar() const = 0;
    virtual TVCharFilterList GetCharFilters() const = 0;
    virtual int GetBitsPerPixel() const = 0;
    virtual int GetAntiAliasMode() const = 0;
};
