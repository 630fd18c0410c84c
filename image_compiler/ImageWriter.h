#pragma once
// The one way bytes go into an image under construction: every write is
// checked against the computed image size in 64-bit arithmetic, so a
// disagreement between the size accounting and a section writer ends the
// build with an error that names the section instead of running over the
// buffer.
#include "image_compiler/FlashLayout.h"

#include <array>
#include <cstddef>
#include <cstdint>

class TImageWriter {
public:
    // `buffer` holds at least `imageSize` bytes, all zero.
    TImageWriter(uint8_t *buffer, uint64_t imageSize, flashlayout::TImageForm form, uint32_t flashBase);

    flashlayout::TImageForm Form() const { return form_; }
    bool FileForm() const { return form_ == flashlayout::TImageForm::File; }
    uint8_t *Buffer() const { return buffer_; }

    // The running offset: where the next section goes.
    uint64_t offset = 0;

    // The pointer rule for an offset of this image.
    uint32_t Pointer(uint64_t at) const { return flashlayout::ImagePointer(form_, base_, at); }

    // The section name goes into the error text ("font section").
    void SetSection(const char *section) { section_ = section; }
    // Raises the program's error unless [at, at + length) lies inside the
    // image.
    void Check(uint64_t at, uint64_t length) const;
    void Put(uint64_t at, const uint8_t *bytes, size_t length);

    // The header under construction, copied to the buffer's start at the
    // end of the build.
    std::array<uint8_t, flashlayout::MaxHeaderSize> header{};
    void SetDirectory(int slot, const flashlayout::TDirectoryEntry &entry)
    {
        flashlayout::PutDirectoryEntry(header.data(), form_, slot, entry);
    }

private:
    uint8_t *buffer_;
    uint64_t size_;
    flashlayout::TImageForm form_;
    uint32_t base_;
    const char *section_ = "image";
};
