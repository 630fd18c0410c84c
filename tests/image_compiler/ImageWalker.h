#pragma once
// A second reading of a compiled image, written from the layout tables and
// sharing no code with the compiler: it follows the header, the directory
// and every section's pointers and checks that the sections lie back to
// back, that the counts and lengths agree with the bytes, and that the
// checksum and the device form's digest hold.
#include <QStringList>
#include <cstdint>
#include <vector>

namespace imagetest {

struct TWalkOptions {
    bool fileForm = true;
    uint32_t base = 0;          // the device form's flash base
    uint32_t javaSize = 0;      // the Java section size counted in the image size
    bool sdCardGraphics = false;
};

// The faults found; empty for a sound image. `image` is the buffer up to
// the computed image size.
QStringList WalkImage(const std::vector<uint8_t> &image, const TWalkOptions &options);

} // namespace imagetest
