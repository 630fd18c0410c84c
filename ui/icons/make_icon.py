#!/usr/bin/env python3
"""Draws the program icon once (Panelsmith.png, 256 x 256): a display panel
with rising bars on the splash's blue. Plain Python, no imaging library."""
import struct
import zlib

SIZE = 256
BLUE_TOP = (0x3A, 0xAE, 0xE6)
BLUE_BOTTOM = (0x03, 0x64, 0x90)


def inside_rounded(x, y, left, top, right, bottom, radius):
    if x < left or x >= right or y < top or y >= bottom:
        return False
    cx = min(max(x, left + radius), right - 1 - radius)
    cy = min(max(y, top + radius), bottom - 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def coverage(px, py, test):
    # 4 x 4 samples per pixel for smooth edges.
    hits = 0
    for sy in range(4):
        for sx in range(4):
            if test(px + (sx + 0.5) / 4, py + (sy + 0.5) / 4):
                hits += 1
    return hits / 16


def blend(under, over, alpha):
    return tuple(round(u * (1 - alpha) + o * alpha) for u, o in zip(under, over))


def pixel(x, y):
    back = coverage(x, y, lambda u, v: inside_rounded(u, v, 8, 8, 248, 248, 44))
    if back == 0:
        return (0, 0, 0, 0)
    t = y / (SIZE - 1)
    rgb = tuple(round(a * (1 - t) + b * t) for a, b in zip(BLUE_TOP, BLUE_BOTTOM))
    # The panel: a white frame around a lighter screen.
    frame = coverage(x, y, lambda u, v: inside_rounded(u, v, 40, 56, 216, 200, 18))
    screen = coverage(x, y, lambda u, v: inside_rounded(u, v, 50, 66, 206, 190, 10))
    rgb = blend(rgb, (255, 255, 255), frame - screen)
    rgb = blend(rgb, (255, 255, 255), screen * 0.18)
    # Four rising bars on the screen.
    for i in range(4):
        left = 68 + i * 34
        top = 160 - i * 22
        bar = coverage(x, y, lambda u, v, l=left, tp=top: l <= u < l + 24 and tp <= v < 176)
        rgb = blend(rgb, (255, 255, 255), bar * 0.9)
    return rgb + (round(255 * back),)


def main():
    rows = []
    for y in range(SIZE):
        row = bytearray([0])
        for x in range(SIZE):
            row.extend(pixel(x, y))
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open("Panelsmith.png", "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
