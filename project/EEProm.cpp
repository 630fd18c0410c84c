#include "project/EEProm.h"

#include "foundation/Error.h"
#include "foundation/GuiThread.h"
#include "foundation/UserInteraction.h"

#include <cstring>

namespace {
const char *const InvalidDataHead = "Found invalid flash data\f";
const char *const ConversionHead = "Error on converting data\f";
} // namespace

TEEProm::TEEProm(TDevice &device, bool isProject) : device_(device), is_project_(isProject)
{
    Clear();
}

TEEProm::~TEEProm()
{
    // The handlers are not called while the container goes away.
    OnModifiedChange = nullptr;
    OnChange = nullptr;
    OnBeforeCompile = nullptr;
    // Nothing reads the figures of a container that goes away; skipping the
    // update also keeps the target model from changing here.
    is_project_ = false;
    Clear();
}

void TEEProm::Clear()
{
    old_fonts.clear();
    flash_fonts.clear();
    fonts.clear();
    old_graphics.clear();
    graphics.clear();
    SetModified(false);
    rebuild_needed = true;
    ImagePresent = false;
    setup_count = 1;
    GraphicCount = 0;
    FontCount = 0;
    if (is_project_)
        UpdateMemoryUsage(false, false);
    flash_buffer.reset();
    buffer_capacity_ = 0;
    buffer_size = 0;
}

void TEEProm::AllocateBuffer(uint32_t size)
{
    // Building the same image again (the usual case) keeps the block: a
    // fresh one of many megabytes costs a page fault per page every time.
    const uint64_t wanted = RoundedBufferSize(size);
    if (flash_buffer && wanted != 0 && wanted == buffer_capacity_) {
        std::memset(flash_buffer.get(), 0, size_t(wanted));
        buffer_size = size;
        return;
    }
    flash_buffer.reset();
    buffer_capacity_ = 0;
    buffer_size = 0;
    // Rounded in 64-bit: a size within 63 of 2^32 must not wrap to a tiny
    // block while buffer_size claims the full size.
    uint64_t rounded = RoundedBufferSize(size);
    if (rounded > SIZE_MAX)
        throw EVylaError(QStringLiteral("Out of memory"));
    void *p = std::calloc(rounded == 0 ? 1 : size_t(rounded), 1);
    if (p == nullptr)
        throw EVylaError(QStringLiteral("Out of memory"));
    flash_buffer.reset(static_cast<uint8_t *>(p));
    buffer_capacity_ = rounded;
    buffer_size = size;
}

void TEEProm::SetModified(bool flag)
{
    if (flag)
        rebuild_needed = true;
    if (flag == modified)
        return;
    modified = flag;
    FireModifiedChange();
}

void TEEProm::Fire(Event TEEProm::*event)
{
    if (!(this->*event))
        return;
    if (IsGuiThread()) {
        (this->*event)(*this);
        return;
    }
    std::weak_ptr<int> alive = alive_;
    PostMainThreadCall(TPostTarget::Application, [this, alive, event] {
        if (alive.expired())
            return;
        if (this->*event)
            (this->*event)(*this);
    });
}

void TEEProm::FireModifiedChange() { Fire(&TEEProm::OnModifiedChange); }
void TEEProm::FireChange() { Fire(&TEEProm::OnChange); }
void TEEProm::FireBeforeCompile() { Fire(&TEEProm::OnBeforeCompile); }

bool TEEProm::Report(const QString &heading, const QString &detail)
{
    if (quiet_reports) {
        report_detail = detail;
        report_head = heading;
        return false;
    }
    ShowMsgBox(heading + detail, MB_OK | MB_ICONHAND);
    return false;
}

bool TEEProm::ReportInvalidData(const QString &detail)
{
    return Report(QString::fromLatin1(InvalidDataHead), detail);
}

bool TEEProm::ReportConversionError(const QString &detail)
{
    return Report(QString::fromLatin1(ConversionHead), detail);
}

graphics_file_info_t TEEProm::DefaultGraphicFileInfo()
{
    graphics_file_info_t info;
    info.set_transparency_pick_x(-1);
    info.set_transparency_pick_y(-1);
    return info;
}

void TEEProm::ResizeGraphicFileInfos(size_t count)
{
    graphic_file_infos.clear();
    graphic_file_infos.resize(count, DefaultGraphicFileInfo());
}

void TEEProm::ClearFont(unifont_t &font)
{
    ClearFontInfo(&font.info);
    font.filters.clear();
}

void TEEProm::ClearFontInfo(font_file_info_t *info)
{
    if (info != nullptr)
        info->bytes.fill(0);
}
