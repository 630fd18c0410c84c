#pragma once
// The image reader's window on the loaded image: every read goes through a
// range check against the bytes actually loaded, in 64-bit arithmetic, and
// the bytes the reading copies out are counted against the image's size, so
// that no image value sizes an allocation beyond what the image holds.
#include "image_compiler/FlashLayout.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

class TEEProm;

class TImageView {
public:
    // The project's buffer up to `buffer_size`.
    TImageView(const TEEProm &project, bool fileForm);

    uint64_t Size() const { return size_; }
    bool FileForm() const { return form_ == flashlayout::TImageForm::File; }
    flashlayout::TImageForm Form() const { return form_; }
    uint32_t Base() const { return base_; }

    bool Contains(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
    // The offset of `count` records of `step` bytes, the last `length`
    // bytes long, when all lie inside.
    bool ContainsTable(uint64_t offset, uint64_t count, uint64_t step, uint64_t length) const
    {
        if (count == 0)
            return true;
        // count and step are at most 32 bits wide: the product fits.
        return Contains(offset, 0) && Contains(offset + (count - 1) * step, length);
    }
    // The buffer offset a pointer of this form names; nothing for a device
    // pointer below the flash base.
    std::optional<uint64_t> Offset(uint32_t pointer) const
    {
        return flashlayout::PointerOffset(form_, base_, pointer);
    }
    // The offset when `length` bytes at the pointer lie inside.
    std::optional<uint64_t> Range(uint32_t pointer, uint64_t length) const
    {
        std::optional<uint64_t> at = Offset(pointer);
        if (!at || !Contains(*at, length))
            return std::nullopt;
        return at;
    }
    // Only after Contains() passed.
    const uint8_t *At(uint64_t offset) const { return data_ + offset; }

    // Takes `length` bytes of the budget of copied bytes; false when the
    // reading would copy out more than the image holds.
    bool Spend(uint64_t length)
    {
        if (length > budget_)
            return false;
        budget_ -= length;
        return true;
    }
    // Takes `length` bytes of what blank bitmaps of graphics without data
    // may take together: no controller has more flash than the largest
    // model, so no image needs more blanks than that.
    bool SpendBlank(uint64_t length)
    {
        if (length > blank_budget_)
            return false;
        blank_budget_ -= length;
        return true;
    }
    void LimitBlanks(uint64_t length) { blank_budget_ = std::min(blank_budget_, length); }
    // A copy of `length` bytes at `offset`, which passed Contains().
    std::vector<uint8_t> Copy(uint64_t offset, uint64_t length) const
    {
        return std::vector<uint8_t>(data_ + offset, data_ + offset + length);
    }

private:
    const uint8_t *data_;
    uint64_t size_;
    uint64_t budget_;
    uint64_t blank_budget_;
    flashlayout::TImageForm form_;
    uint32_t base_;
};
