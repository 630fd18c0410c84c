/*
 * Checks a compiled flash image independently by following its header, directory and section
 * pointers. Run validates the header, trailer, byte sum and directory slots in a fixed order.
 * WalkGraphics, WalkFonts and WalkItems then each take the offset where the previous section ended
 * and return where their own section ends, so any gap or overlap shows up as a mismatch. Every
 * mismatch is added as a text to one shared list, and the walk carries on rather than stopping.
 */
#include "tests/image_compiler/ImageWalker.h"

#include <QCryptographicHash>
#include <functional>

namespace imagetest {

namespace {

class Walker {
public:
    Walker(const std::vector<uint8_t> &image, const TWalkOptions &o) : b(image), opt(o) {}

    QStringList Run();

private:
    const std::vector<uint8_t> &b;
    const TWalkOptions &opt;
    QStringList faults;
    // The upper bound Off accepts for pointer offsets. It is zero until Run sets it from the
    // trailer, so Off may only be called from Run onward.
    uint64_t length = 0;

    void Fault(const QString &text) { faults << text; }
    // Written as n <= size - at so that a huge n or at cannot wrap the sum. An offset exactly at
    // the end is accepted when n is 0.
    bool Has(uint64_t at, uint64_t n) const { return at <= b.size() && n <= b.size() - at; }
    // Reads outside the buffer give 0 instead of failing, so a truncated image yields zero fields
    // that then fail the later position checks.
    uint32_t R8(uint64_t at) const { return Has(at, 1) ? b[at] : 0; }
    uint32_t R16(uint64_t at) const { return Has(at, 2) ? uint32_t(b[at] | (b[at + 1] << 8)) : 0; }
    uint32_t R32(uint64_t at) const
    {
        return Has(at, 4) ? uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16)
                                | (uint32_t(b[at + 3]) << 24)
                          : 0;
    }
    uint64_t HeaderSize() const { return opt.fileForm ? 231 : 199; }
    // The offset a pointer names, or a fault.
    uint64_t Off(uint32_t pointer, const QString &what)
    {
        uint64_t base = opt.fileForm ? 0 : opt.base;
        if (pointer < base || pointer - base > length) {
            Fault(QStringLiteral("%1: pointer 0x%2 outside the image").arg(what).arg(pointer, 0, 16));
            return 0;
        }
        return pointer - base;
    }
    uint32_t Ptr(uint64_t offset) const { return uint32_t(offset + (opt.fileForm ? 0 : opt.base)); }
    struct Slot {
        uint32_t pointer, size, count;
    };
    // Slot numbers start at 1 and the directory starts at byte 135. File-form entries are 12 bytes
    // of three 32-bit fields, so slot 6 is at 195. Device-form entries are 8 bytes holding a
    // 32-bit pointer and 16-bit size and count, so slot 6 is at 175.
    Slot Dir(int slot) const
    {
        if (opt.fileForm) {
            uint64_t at = 135 + 12 * uint64_t(slot - 1);
            return {R32(at), R32(at + 4), R32(at + 8)};
        }
        uint64_t at = 135 + 8 * uint64_t(slot - 1);
        return {R32(at), R16(at + 4), R16(at + 6)};
    }
    void Expect(bool ok, const QString &text)
    {
        if (!ok)
            Fault(text);
    }

    uint64_t WalkGraphics(uint64_t table, uint32_t count);
    uint64_t WalkFonts(uint64_t table, const Slot &slot);
    uint64_t WalkItems(int slotNumber, uint64_t at, const char *what);
};

// Monochrome (mode 0) packs columns of 8 pixels in the file form but rows of 8 in the device form.
// For example, 3×9 takes 3×2 = 6 bytes in the file form and 1×9 = 9 bytes in the device form.
// Modes 1 and 2 use 1 and 2 bytes per pixel, and any other mode uses 3.
uint64_t BitmapBytes(int mode, bool fileForm, uint32_t w, uint32_t h)
{
    switch (mode) {
    case 0: return fileForm ? uint64_t(w) * ((h + 7) / 8) : uint64_t((w + 7) / 8) * h;
    case 1: return uint64_t(w) * h;
    case 2: return uint64_t(w) * h * 2;
    default: return uint64_t(w) * h * 3;
    }
}

uint64_t Walker::WalkGraphics(uint64_t table, uint32_t count)
{
    // Entries are 55 bytes each, and the pixel and palette data starts right after the last entry.
    uint64_t cursor = table + 55ull * count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t e = table + 55ull * i;
        const QString name = QStringLiteral("graphic %1").arg(i);
        const uint32_t data = R32(e + 34), palette = R32(e + 38), flags = R8(e + 50);
        const uint32_t w = R16(e + 51), h = R16(e + 53);
        const int mode = int((flags >> 3) & 3);
        const bool animated = flags & 1, disabled = flags & 0x80;
        // SD-card entries and disabled device-form entries own no bytes, so the cursor does not
        // move for them.
        if (opt.sdCardGraphics && !opt.fileForm) {
            Expect(data == 0 && palette == 0 && R32(e + 42) == 0, name + ": SD-card entry carries pointers");
            continue;
        }
        if (!opt.fileForm && disabled) {
            Expect(data == 0, name + ": disabled graphic has data");
            continue;
        }
        if (mode == 1) {
            Expect(Off(palette, name) == cursor, name + ": palette not at the data start");
            cursor += 512;
        }
        if (!animated) {
            Expect(Off(data, name) == cursor, name + ": pixels not behind the palette");
            cursor += BitmapBytes(mode, opt.fileForm, w, h);
            continue;
        }
        const uint64_t header = Off(data, name);
        // Several 512-byte palettes may sit ahead of the animation header. Only their total size
        // is checked, and the cursor jumps to the header.
        if (mode == 1) {
            Expect(header >= cursor && (header - cursor) % 512 == 0, name + ": palettes do not fill up to the header");
            cursor = header;
        }
        Expect(header == cursor, name + ": animation header misplaced");
        const uint32_t frames = R16(header + 4);
        // The header is 8 bytes (first bitmap pointer, then the frame count at +4), followed by
        // 27-byte frame records. With two frames the bitmaps begin at header + 62.
        uint64_t bitmap = header + 8 + 27ull * frames;
        Expect(Off(R32(header), name) == bitmap, name + ": first bitmap pointer");
        const uint64_t palettes = mode == 1 ? (header - Off(palette, name)) / 512 : 0;
        for (uint32_t j = 0; j < frames; ++j) {
            const uint64_t f = header + 8 + 27ull * j;
            Expect(Off(R32(f), name) == bitmap, name + QStringLiteral(": frame %1 bitmap pointer").arg(j));
            uint32_t expectedPalette = 0;
            // When there is more than one palette, frame j uses palette j; otherwise every frame
            // shares the first one.
            if (mode == 1)
                expectedPalette = Ptr(Off(palette, name) + (palettes > 1 ? 512ull * j : 0));
            Expect(R32(f + 4) == expectedPalette, name + QStringLiteral(": frame %1 palette pointer").arg(j));
            // Each frame's bitmap size comes from that frame's own mode, width and height, not
            // from the entry's.
            bitmap += BitmapBytes(int((R8(f + 16) >> 3) & 3), opt.fileForm, R16(f + 17), R16(f + 19));
        }
        cursor = bitmap;
    }
    return cursor;
}

uint64_t Walker::WalkFonts(uint64_t table, const Slot &slot)
{
    const uint32_t k = slot.size;
    uint32_t searchFonts = 0;
    for (uint32_t i = 0; i < slot.count; ++i)
        if (R32(table + uint64_t(k) * i + 48) & 0x0C)
            ++searchFonts;
    // In the device form, each font flagged with bits 0x0C owns a 2058-byte search table, and
    // these tables all come before the first character block.
    uint64_t search = table + uint64_t(k) * slot.count;
    uint64_t cursor = search + (opt.fileForm ? 0 : 2058ull * searchFonts);
    bool anySearch = false;
    for (uint32_t i = 0; i < slot.count; ++i) {
        const uint64_t e = table + uint64_t(k) * i;
        const QString name = QStringLiteral("font %1").arg(i);
        const uint32_t props = R32(e + 48), chars = R16(e + 38), height = R16(e + 46), cell = R16(e + 44);
        // Bits 4–5 of the properties hold bits per pixel minus one.
        const uint32_t bpp = ((props >> 4) & 3) + 1;
        if (R32(e + 34) != 0)
            Expect(Off(R32(e + 34), name) == cursor, name + ": character table not at its block");
        if (k == 60) {
            if (!opt.fileForm && (props & 0x0C)) {
                anySearch = true;
                Expect(Off(R32(e + 56), name) == search, name + ": search table pointer");
                Expect(R32(search) == 2058 && R32(search + 4) == 1 && R32(search + 8) == 1, name + ": search table header");
                search += 2058;
            } else {
                Expect(R32(e + 56) == 0, name + ": extras not 0");
            }
        }
        // These fonts have 8-byte per-character entries (width at +2, address at +4), followed by
        // the bitmaps. For example, width 5, 1 bpp and height 3 takes 1×3 = 3 bytes. Fonts without
        // these bits have fixed cells of equal size.
        if (props & 0x0D) {
            uint64_t bitmap = cursor + 8ull * chars;
            for (uint32_t c = 0; c < chars; ++c) {
                const uint64_t entry = cursor + 8ull * c;
                const uint32_t address = R32(entry + 4);
                if (opt.fileForm)
                    Expect(address == 0, name + ": file-form character address");
                else
                    Expect(Off(address, name) == bitmap, name + QStringLiteral(": character %1 address").arg(c));
                bitmap += uint64_t((R16(entry + 2) * bpp + 7) / 8) * height;
            }
            cursor = bitmap;
        } else {
            cursor += uint64_t(chars) * ((cell * bpp + 7) / 8) * height;
        }
    }
    // The 60-byte entry, which has the extras field at 56, is required in the file form or
    // whenever a search font exists; otherwise the entry is 56 bytes.
    Expect(k == (opt.fileForm || anySearch ? 60u : 56u), QStringLiteral("font entry size %1").arg(k));
    return cursor;
}

uint64_t Walker::WalkItems(int slotNumber, uint64_t at, const char *what)
{
    const Slot slot = Dir(slotNumber);
    // An empty slot does not move the cursor, and all its fields have to be zero.
    if (slot.count == 0) {
        Expect(slot.pointer == 0 && slot.size == 0, QStringLiteral("%1: empty slot not zero").arg(what));
        return at;
    }
    Expect(Off(slot.pointer, what) == at && slot.size == 42, QStringLiteral("%1: table not where the last section ended").arg(what));
    // The texts follow the 42-byte entries in order. Each text's length at +38 counts 2-byte units
    // in the file form and bytes in the device form.
    uint64_t text = at + 42ull * slot.count;
    for (uint32_t i = 0; i < slot.count; ++i) {
        const uint64_t e = at + 42ull * i;
        bool nul = false;
        for (int n = 0; n < 32; ++n)
            nul = nul || R8(e + n) == 0;
        Expect(nul, QStringLiteral("%1 %2: name without NUL").arg(what).arg(i));
        Expect(R16(e + 32) == i, QStringLiteral("%1 %2: number").arg(what).arg(i));
        Expect(Off(R32(e + 34), what) == text, QStringLiteral("%1 %2: text pointer").arg(what).arg(i));
        text += uint64_t(R16(e + 38)) * (opt.fileForm ? 2 : 1);
    }
    return text;
}

QStringList Walker::Run()
{
    if (!Has(0, HeaderSize())) {
        Fault(QStringLiteral("shorter than a header"));
        return faults;
    }
    Expect(b[0] == 'l' && b[1] == 'p' && b[2] == 'v' && b[3] == 'y', QStringLiteral("signature"));
    Expect(b[4] == 20 && b[5] == 1 && b[6] == 4, QStringLiteral("prefix bytes 4-6"));
    Expect(R32(8) == 0 && R32(16) == 0, QStringLiteral("prefix zeros"));
    Expect(b[20] == 115, QStringLiteral("panel information size"));

    // The trailer pointer is first checked against the whole buffer. The bound is then narrowed to
    // the trailer plus its 4-byte signature, so every later pointer must land inside the image
    // proper.
    length = b.size();
    const uint64_t trailer = Off(R32(12), QStringLiteral("trailer"));
    length = trailer + 4;
    if (!Has(trailer, 4)) {
        Fault(QStringLiteral("trailer beyond the image"));
        return faults;
    }
    Expect(b[trailer] == 'l' && b[trailer + 1] == 'p' && b[trailer + 2] == 'v' && b[trailer + 3] == 'y',
           QStringLiteral("trailing signature"));
    // All bytes up to and including the trailer have to sum to 0 modulo 256. Only the first
    // non-zero byte after that is reported.
    uint8_t sum = 0;
    for (uint64_t i = 0; i < length; ++i)
        sum = uint8_t(sum + b[i]);
    Expect(sum == 0, QStringLiteral("byte sum %1").arg(sum));
    for (uint64_t i = length; i < b.size(); ++i)
        if (b[i] != 0) {
            Fault(QStringLiteral("non-zero byte after the image at %1").arg(i));
            break;
        }

    const Slot setup = Dir(1);
    Expect(Off(setup.pointer, "setup") == HeaderSize() && setup.size == 374 && (setup.count == 1 || setup.count == 2),
           QStringLiteral("setup slot"));
    // One or two 374-byte setup records follow the header, and the graphics table comes after
    // them.
    const uint64_t graphics = HeaderSize() + 374ull * setup.count;
    const Slot g = Dir(2);
    Expect(Off(g.pointer, "graphics") == graphics && g.size == 55, QStringLiteral("graphics slot"));
    const uint64_t fontsAt = WalkGraphics(graphics, g.count);
    const Slot f = Dir(3);
    Expect(Off(f.pointer, "fonts") == fontsAt, QStringLiteral("font table not behind the graphics"));
    uint64_t end = WalkFonts(fontsAt, f);
    end = WalkItems(4, end, "macro");
    end = WalkItems(5, end, "message");

    const Slot java = Dir(6);
    if (java.pointer != 0) {
        // The Java section starts at the next multiple of 4 after the items; for example, end 1001
        // gives 1004. The trailer check below, however, adds javaSize to the unaligned end.
        Expect(Off(java.pointer, "java") == ((end + 3) & ~uint64_t(3)) && java.size == 256, QStringLiteral("Java slot"));
    } else {
        Expect(java.size == 0 && java.count == 0, QStringLiteral("Java slot not zero"));
    }
    Expect(trailer == end + opt.javaSize, QStringLiteral("trailer at %1, sections end at %2 + Java %3").arg(trailer).arg(end).arg(opt.javaSize));
    for (int slot = 7; slot <= 8; ++slot) {
        const Slot s = Dir(slot);
        Expect(s.pointer == 0 && s.size == 0 && s.count == 0, QStringLiteral("slot %1 not zero").arg(slot));
    }

    // The device-form digest is the MD5 of the bytes up to the end of the sections, with the
    // 199-byte header zeroed (which includes the digest's own 16 bytes at 119). It is skipped when
    // the image is shorter than that end.
    if (!opt.fileForm && Has(0, end)) {
        std::vector<uint8_t> body(b.begin(), b.begin() + end);
        std::fill(body.begin(), body.begin() + 199, 0);
        const QByteArray md5 =
            QCryptographicHash::hash(QByteArrayView(body.data(), qsizetype(body.size())), QCryptographicHash::Md5);
        Expect(QByteArray(reinterpret_cast<const char *>(b.data() + 119), 16) == md5, QStringLiteral("digest"));
    }
    return faults;
}

} // namespace

// The Walker keeps references to image and options, so it lives only for this one call.
QStringList WalkImage(const std::vector<uint8_t> &image, const TWalkOptions &options)
{
    return Walker(image, options).Run();
}

} // namespace imagetest
