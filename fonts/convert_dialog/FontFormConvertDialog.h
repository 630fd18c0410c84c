#pragma once
// The conversion dialog as the font page sees it: every call goes to the
// program's one TFontForm (GetFontForm), which may be made after this.
#include "fonts/convert_model/FontConvertDialog.h"

#include <functional>

class TFontForm;
class TFontItems;

class TFontFormConvertDialog : public IFontConvertDialog {
public:
    // fontItems answers the font page the dialog reads its roles from.
    explicit TFontFormConvertDialog(std::function<TFontItems *()> fontItems);

    void Init() override;
    void LockFontSettings(bool locked) override;
    void SetFont(const TFontSpec &font) override;
    void SetBitsPerPixel(int bitsPerPixel) override;
    void SetAntiAliasMode(int mode) override;
    void SetStartChar(uint16_t code) override;
    void SetEndChar(uint16_t code) override;
    void SetCodePage(uint32_t codePage) override;
    void SetCharFilters(const TVCharFilterList &filters) override;
    bool Execute() override;
    bool RefreshFilters(bool silent) override;

    TFontSpec GetFont() const override;
    uint32_t GetCodePage() const override;
    uint16_t GetStartChar() const override;
    uint16_t GetEndChar() const override;
    TVCharFilterList GetCharFilters() const override;
    int GetBitsPerPixel() const override;
    int GetAntiAliasMode() const override;

private:
    // The dialog; raises when the program has none (a wiring fault).
    TFontForm &Form() const;

    std::function<TFontItems *()> fontItems_;
};
