/*
 * Adapts the IFontConvertDialog interface onto the program's single TFontForm, which Form() looks
 * up through GetFontForm on each call instead of storing it. Every setter and getter forwards one
 * to one, so the form holds all dialog state and this class holds only the font-items callback.
 * Calls made before the form exists throw EVylaError rather than failing silently. Init should
 * come before Execute, because it hands the form the font page it reads its roles from.
 */
#include "fonts/convert_dialog/FontFormConvertDialog.h"

#include "fonts/convert_dialog/FontForm.h"
#include "foundation/Error.h"

TFontFormConvertDialog::TFontFormConvertDialog(std::function<TFontItems *()> fontItems)
    : fontItems_(std::move(fontItems))
{
}

TFontForm &TFontFormConvertDialog::Form() const
{
    // The form is fetched fresh on each call, so an adapter built before the form exists still
    // reaches it once the form is made.
    TFontForm *form = GetFontForm();
    if (!form)
        throw EVylaError(QStringLiteral("The font conversion dialog does not exist."));
    return *form;
}

// An empty std::function passes nullptr to the form's Init instead of calling an empty target.
void TFontFormConvertDialog::Init() { Form().Init(fontItems_ ? fontItems_() : nullptr); }
void TFontFormConvertDialog::LockFontSettings(bool locked) { Form().LockFontSettings(locked); }
void TFontFormConvertDialog::SetFont(const TFontSpec &font) { Form().SetFont(font); }
void TFontFormConvertDialog::SetBitsPerPixel(int bitsPerPixel) { Form().SetBitsPerPixel(bitsPerPixel); }
void TFontFormConvertDialog::SetAntiAliasMode(int mode) { Form().SetAntiAliasMode(mode); }
void TFontFormConvertDialog::SetStartChar(uint16_t code) { Form().SetStartChar(code); }
void TFontFormConvertDialog::SetEndChar(uint16_t code) { Form().SetEndChar(code); }
// The form keeps the code page as int; GetCodePage casts it back to uint32_t.
void TFontFormConvertDialog::SetCodePage(uint32_t codePage) { Form().SetCodePage(int(codePage)); }
void TFontFormConvertDialog::SetCharFilters(const TVCharFilterList &filters) { Form().SetCharFilters(filters); }

bool TFontFormConvertDialog::Execute()
{
    TFontFormResult result;
    // The result is filled by RunFontForm and then dropped; only the accept/cancel flag is
    // returned.
    return RunFontForm(Form(), result);
}

bool TFontFormConvertDialog::RefreshFilters(bool silent) { return Form().RefreshFilters(silent); }

TFontSpec TFontFormConvertDialog::GetFont() const { return Form().GetFont(); }
uint32_t TFontFormConvertDialog::GetCodePage() const { return uint32_t(Form().GetCodePage()); }
uint16_t TFontFormConvertDialog::GetStartChar() const { return Form().StartChar(); }
uint16_t TFontFormConvertDialog::GetEndChar() const { return Form().EndChar(); }
TVCharFilterList TFontFormConvertDialog::GetCharFilters() const { return Form().GetCharFilters(); }
int TFontFormConvertDialog::GetBitsPerPixel() const { return Form().Bpp(); }
int TFontFormConvertDialog::GetAntiAliasMode() const { return Form().AntiAliasMode(); }
