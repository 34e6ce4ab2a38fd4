#!/usr/bin/env python3
"""Draws Kestrune's own images (logo, eight pictures, background) into assets/.

Run once by hand when the art changes; the PNG files are committed.
Pure Python: no imaging library is needed.
"""
import math
import os
import random
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), "..", "assets")


def write_png(path, width, height, pixels):
    """pixels: bytearray of RGBA rows."""
    raw = bytearray()
    stride = width * 4
    for y in range(height):
        raw.append(0)
        raw += pixels[y * stride:(y + 1) * stride]

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(len(a)))


def clamp(v, lo=0.0, hi=1.0):
    return max(lo, min(hi, v))


def logo(size=256):
    px = bytearray(size * size * 4)
    c = size / 2
    top, bottom = (0xB3, 0x9A, 0xFF), (0x79, 0x61, 0xF5)
    for y in range(size):
        for x in range(size):
            dx, dy = x + 0.5 - c, y + 0.5 - c
            d = math.hypot(dx, dy)
            a = clamp(c - 6 - d + 0.5)
            col = mix(top, bottom, y / size)
            # a stylised wing: two arcs that meet in a point, cut out of the disc
            wing = abs(math.hypot(dx + 30, dy + 10) - 70) < 13 and dx > -40 and dy < 40
            wing2 = abs(math.hypot(dx - 30, dy + 10) - 70) < 13 and dx < 40 and dy < 40
            eye = math.hypot(dx, dy - 20) < 14
            if wing or wing2 or eye:
                col = (0xF4, 0xF4, 0xFB)
            i = (y * size + x) * 4
            px[i:i + 4] = bytes((*col, int(a * 255)))
    write_png(os.path.join(OUT, "logo.png"), size, size, px)


PET_COLOURS = [(0x79, 0x61, 0xEE), (0x23, 0x9B, 0x92), (0xE1, 0x6E, 0x88), (0x57, 0x7F, 0xD7),
               (0xCC, 0x80, 0x4D), (0x90, 0x71, 0xCF), (0x4C, 0x9F, 0x69), (0x41, 0x8B, 0xB6)]


def pet(index, size=160):
    rnd = random.Random(index)
    px = bytearray(size * size * 4)
    base = PET_COLOURS[index]
    light = mix(base, (255, 255, 255), 0.35)
    c = size / 2
    ear = rnd.choice([0, 1, 2])
    for y in range(size):
        for x in range(size):
            dx, dy = x + 0.5 - c, y + 0.5 - c
            body = math.hypot(dx, dy * 1.08) < 58
            if ear == 0:
                ears = (abs(dx) > 20 and abs(dx) < 52 and dy < -30 and dy > -70 + abs(abs(dx) - 36) * 1.6)
            elif ear == 1:
                ears = math.hypot(abs(dx) - 40, dy + 44) < 18
            else:
                ears = abs(abs(dx) - 30) < 9 and -74 < dy < -30
            col, a = (0, 0, 0), 0
            if body or ears:
                col, a = mix(light, base, clamp((dy + 60) / 120)), 255
                eye = math.hypot(abs(dx) - 20, dy + 6) < 8
                shine = math.hypot(abs(dx) - 17, dy + 9) < 2.5
                mouth = abs(math.hypot(dx, dy - 12) - 10) < 2 and dy > 14
                cheek = math.hypot(abs(dx) - 34, dy - 12) < 7
                if eye:
                    col = (0x1D, 0x1E, 0x26)
                if shine:
                    col = (0xF4, 0xF4, 0xFB)
                if mouth:
                    col = (0x1D, 0x1E, 0x26)
                elif cheek and not eye:
                    col = mix(col, (0xFF, 0x79, 0x88), 0.5)
            i = (y * size + x) * 4
            px[i:i + 4] = bytes((*col, a))
    write_png(os.path.join(OUT, "pet%d.png" % index), size, size, px)


def sky(width=1920, height=1080):
    rnd = random.Random(7)
    px = bytearray(width * height * 4)
    top, mid, low = (0x0B, 0x0C, 0x1A), (0x2A, 0x1E, 0x4A), (0x5B, 0x3A, 0x7A)
    glow = [(rnd.uniform(0, width), rnd.uniform(height * 0.3, height), rnd.uniform(250, 600)) for _ in range(5)]
    for y in range(height):
        t = y / height
        row = mix(top, mid, t / 0.6) if t < 0.6 else mix(mid, low, (t - 0.6) / 0.4)
        for x in range(width):
            r, g, b = row
            for gx, gy, gr in glow:
                d = ((x - gx) ** 2 + (y - gy) ** 2) / (gr * gr)
                if d < 1:
                    k = (1 - d) ** 2 * 0.25
                    r, g, b = r + (0x79 - r) * k, g + (0x61 - g) * k, b + (0xF5 - b) * k
            i = (y * width + x) * 4
            px[i:i + 4] = bytes((int(r), int(g), int(b), 255))
    for _ in range(900):
        x, y = rnd.randrange(width), rnd.randrange(int(height * 0.8))
        v = rnd.randint(120, 255)
        i = (y * width + x) * 4
        px[i:i + 3] = bytes((v, v, min(255, v + 10)))
    write_png(os.path.join(OUT, "sky.png"), width, height, px)


if __name__ == "__main__":
    logo()
    for n in range(8):
        pet(n)
    sky()
