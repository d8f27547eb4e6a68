#!/usr/bin/python3
"""Draws the seven built-in pictures of the desktop window into app/pics/.

Run from anywhere: tools/make_pictures.py. Needs Python 3 with Pillow (Debian: python3-pil)
and, for the banner title, the DejaVu fonts (fonts-dejavu-core). The generated files are
committed; the build does not run this script.

Formats (the window and its tests rely on them):
  bkg.png             960 x 540, 8-bit RGBA, opaque, not interlaced: dark blue field (0, 65, 99),
                      title banner in rows 0-78, orange line (255, 88, 0) in rows 79-81
  icon.ico            nine images in this order: 32/4bpp, 16/4bpp, 48/8bpp, 32/8bpp, 16/8bpp,
                      256/32bpp as PNG, 48/32bpp, 32/32bpp, 16/32bpp; all but the PNG are
                      bitmaps with an AND mask
  status_*.png        24 x 24, 8-bit RGBA, transparent surround: idle, pending, success, fail
  status_processing.gif
                      GIF89a, 24 x 24 screen, 256-entry global table, background index 255,
                      four 24 x 24 frames at 0,0 without local tables, disposal 2,
                      transparent index 255, 50/100 s each, NETSCAPE2.0 loop count 0
"""

import io
import math
import os
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "pics")

FIELD = (0, 65, 99)
ORANGE = (255, 88, 0)
SS = 8  # supersampling factor of the small pictures


# ---------------------------------------------------------------- helpers

def font(size, bold=True):
    names = ["DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"]
    for d in ("/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu"):
        for n in names:
            p = os.path.join(d, n)
            if os.path.exists(p):
                return ImageFont.truetype(p, size)
    return ImageFont.load_default()


def save_png(img, name):
    assert img.mode == "RGBA"
    img.save(os.path.join(OUT, name), "PNG", optimize=False)


def downscale(img, size):
    return img.resize((size, size), Image.LANCZOS)


# ---------------------------------------------------------------- background

def make_background():
    w, h = 960, 540
    img = Image.new("RGBA", (w, h), FIELD + (255,))
    d = ImageDraw.Draw(img)
    # Banner: a vertical gradient from a deeper blue to the field colour.
    for y in range(79):
        t = y / 78.0
        c = tuple(int(round(a + (b - a) * t)) for a, b in zip((0, 28, 48), (0, 58, 90)))
        d.line([(0, y), (w - 1, y)], fill=c + (255,))
    # A small chip mark at the left of the title.
    x0, y0 = 22, 17
    d.rounded_rectangle([x0, y0, x0 + 44, y0 + 44], radius=6, fill=(0, 97, 152, 255),
                        outline=(210, 230, 245, 255), width=2)
    for i in range(4):
        yy = y0 + 9 + i * 9
        d.line([(x0 - 6, yy), (x0, yy)], fill=(210, 230, 245, 255), width=2)
        d.line([(x0 + 44, yy), (x0 + 50, yy)], fill=(210, 230, 245, 255), width=2)
    d.polygon([(x0 + 22, y0 + 34), (x0 + 11, y0 + 21), (x0 + 18, y0 + 21), (x0 + 18, y0 + 9),
               (x0 + 26, y0 + 9), (x0 + 26, y0 + 21), (x0 + 33, y0 + 21)], fill=ORANGE + (255,))
    d.text((88, 12), "Korvalith SSD Firmware Updater", font=font(30), fill=(255, 255, 255, 255))
    d.text((90, 50), "Update the firmware of your Korvalith solid-state drives",
           font=font(14, bold=False), fill=(170, 205, 230, 255))
    # The orange line just above the table.
    d.rectangle([0, 79, w - 1, 81], fill=ORANGE + (255,))
    assert img.getextrema()[3] == (255, 255)
    save_png(img, "bkg.png")


# ---------------------------------------------------------------- status pictures

def drive_symbol(s=24 * SS):
    """Grey drive seen from the front, drawn at s x s with a transparent surround."""
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    u = s / 24.0
    d.rounded_rectangle([2 * u, 5 * u, 21 * u, 18 * u], radius=2 * u, fill=(150, 150, 150, 255),
                        outline=(80, 80, 80, 255), width=int(u))
    d.rectangle([3.5 * u, 6.5 * u, 19.5 * u, 9 * u], fill=(185, 185, 185, 255))
    d.rectangle([4 * u, 14.5 * u, 10 * u, 16 * u], fill=(95, 95, 95, 255))
    d.ellipse([16 * u, 14 * u, 18 * u, 16 * u], fill=(60, 200, 80, 255))
    return img, d, u


def badge_pending(d, u):
    for x in (13.5, 18.5):
        d.rounded_rectangle([x * u, 12 * u, (x + 3.5) * u, 23 * u], radius=u, fill=(30, 100, 220, 255),
                            outline=(255, 255, 255, 255), width=int(u))


def badge_success(d, u):
    pts = [(12.5 * u, 17.5 * u), (16 * u, 21 * u), (22.5 * u, 12.5 * u)]
    d.line(pts, fill=(255, 255, 255, 255), width=int(5.5 * u), joint="curve")
    d.line(pts, fill=(30, 160, 50, 255), width=int(3.2 * u), joint="curve")


def badge_fail(d, u):
    for a, b in (((13 * u, 13 * u), (22 * u, 22 * u)), ((22 * u, 13 * u), (13 * u, 22 * u))):
        d.line([a, b], fill=(255, 255, 255, 255), width=int(5.5 * u))
    for a, b in (((13 * u, 13 * u), (22 * u, 22 * u)), ((22 * u, 13 * u), (13 * u, 22 * u))):
        d.line([a, b], fill=(215, 30, 30, 255), width=int(3.2 * u))


def make_status_pngs():
    for name, badge in (("status_idle.png", None), ("status_pending.png", badge_pending),
                        ("status_success.png", badge_success), ("status_fail.png", badge_fail)):
        img, d, u = drive_symbol()
        if badge:
            badge(d, u)
        small = downscale(img, 24)
        assert small.getpixel((0, 0))[3] == 0 and small.getpixel((23, 0))[3] == 0
        save_png(small, name)


# ---------------------------------------------------------------- animated GIF

def gif_palette():
    """255 colours (a 6x6x6 cube and 39 greys) and index 255 for transparency."""
    pal = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    pal += [(int(round(i * 255 / 40)),) * 3 for i in range(1, 40)]
    assert len(pal) == 255
    pal.append((0, 0, 0))
    return pal


def quantise(img, pal):
    cache = {}
    out = []
    for y in range(img.height):
        for x in range(img.width):
            r, g, b, a = img.getpixel((x, y))
            if a < 128:
                out.append(255)
                continue
            key = (r, g, b)
            if key not in cache:
                cache[key] = min(range(255), key=lambda i: (pal[i][0] - r) ** 2 * 3 + (pal[i][1] - g) ** 2 * 4
                                 + (pal[i][2] - b) ** 2 * 2)
            out.append(cache[key])
    return out


def lzw_encode(indices, min_code_size=8):
    clear = 1 << min_code_size
    eoi = clear + 1
    out = bytearray()

    def reset():
        return {(i,): i for i in range(clear)}, eoi + 1, min_code_size + 1

    table, free, size = reset()
    state = {"acc": 0, "nacc": 0}

    def emit(code, size):
        state["acc"] |= code << state["nacc"]
        state["nacc"] += size
        while state["nacc"] >= 8:
            out.append(state["acc"] & 0xFF)
            state["acc"] >>= 8
            state["nacc"] -= 8

    emit(clear, size)
    w = ()
    for k in indices:
        wk = w + (k,)
        if wk in table:
            w = wk
            continue
        emit(table[w], size)
        if free < 4096:
            table[wk] = free
            free += 1
            if free > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table, free, size = reset()
        w = (k,)
    if w:
        emit(table[w], size)
    emit(eoi, size)
    if state["nacc"]:
        out.append(state["acc"] & 0xFF)
    return bytes(out)


def sub_blocks(data):
    b = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        b.append(len(chunk))
        b += chunk
    b.append(0)
    return bytes(b)


def processing_frames():
    frames = []
    for f in range(4):
        img, d, u = drive_symbol()
        # An activity bar of four cells over the drive's front strip; the lit cell moves
        # one place to the right per frame.
        d.rectangle([3.5 * u, 13.5 * u, 19.5 * u, 17 * u], fill=(70, 70, 70, 255))
        for i in range(4):
            x = 4 * u + i * 4 * u
            col = (255, 102, 0, 255) if i == f else (120, 120, 120, 255)
            d.rectangle([x + 0.5 * u, 14 * u, x + 3.5 * u, 16.5 * u], fill=col)
        frames.append(downscale(img, 24))
    return frames


def make_processing_gif():
    pal = gif_palette()
    b = bytearray(b"GIF89a")
    b += struct.pack("<HHBBB", 24, 24, 0xF7, 255, 0)
    for c in pal:
        b += bytes(c)
    b += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01" + struct.pack("<H", 0) + b"\x00"
    for frame in processing_frames():
        idx = quantise(frame, pal)
        b += b"\x21\xF9\x04" + bytes([(2 << 2) | 1]) + struct.pack("<H", 50) + bytes([255]) + b"\x00"
        b += b"\x2C" + struct.pack("<HHHH", 0, 0, 24, 24) + b"\x00"
        b.append(8)
        b += sub_blocks(lzw_encode(idx))
    b += b"\x3B"
    with open(os.path.join(OUT, "status_processing.gif"), "wb") as f:
        f.write(b)
    # Check: Pillow decodes the same indices back.
    # Check: Pillow decodes the same pixels back (it hands later frames over as RGBA).
    check = Image.open(os.path.join(OUT, "status_processing.gif"))
    assert check.n_frames == 4
    for i, frame in enumerate(processing_frames()):
        check.seek(i)
        expected = [(0, 0, 0, 0) if k == 255 else pal[k] + (255,) for k in quantise(frame, pal)]
        got = [p if p[3] else (0, 0, 0, 0) for p in check.convert("RGBA").getdata()]
        assert got == expected, "GIF frame %d does not decode to what was drawn" % i


# ---------------------------------------------------------------- icon

VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
         (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
         (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def icon_master(s=512):
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    u = s / 32.0
    d.rounded_rectangle([1 * u, 1 * u, 31 * u, 31 * u], radius=5 * u, fill=(0, 65, 101, 255),
                        outline=(0, 32, 50, 255), width=int(u))
    d.rectangle([2 * u, 21 * u, 30 * u, 23 * u], fill=ORANGE + (255,))
    # A white arrow pointing down onto the orange line: new firmware going into the drive.
    d.polygon([(16 * u, 19.5 * u), (8.5 * u, 11.5 * u), (13 * u, 11.5 * u), (13 * u, 4.5 * u),
               (19 * u, 4.5 * u), (19 * u, 11.5 * u), (23.5 * u, 11.5 * u)], fill=(255, 255, 255, 255))
    d.rectangle([9 * u, 25 * u, 23 * u, 28 * u], fill=(170, 205, 230, 255))
    return img


def row_pad(n):
    return (4 - n % 4) % 4


def nearest(pal, rgb):
    r, g, b = rgb
    return min(range(len(pal)), key=lambda i: (pal[i][0] - r) ** 2 + (pal[i][1] - g) ** 2 + (pal[i][2] - b) ** 2)


def dib(img, bpp):
    """A bitmap icon image: BITMAPINFOHEADER, palette, XOR rows bottom-up, AND mask."""
    w, h = img.size
    px = [img.getpixel((x, y)) for y in range(h) for x in range(w)]
    transparent = [p[3] < 128 for p in px]
    if bpp == 32:
        pal = []
        rows = []
        for y in range(h - 1, -1, -1):
            r = bytearray()
            for x in range(w):
                p = px[y * w + x]
                r += bytes((p[2], p[1], p[0], p[3]))
            rows.append(bytes(r))
    else:
        pal = VGA16 if bpp == 4 else gif_palette()[:255] + [(0, 0, 0)]
        cache = {}
        idx = []
        for p, t in zip(px, transparent):
            if t:
                idx.append(0)
                continue
            key = p[:3]
            if key not in cache:
                cache[key] = nearest(pal[:255] if bpp == 8 else pal, key)
            idx.append(cache[key])
        rows = []
        for y in range(h - 1, -1, -1):
            line = idx[y * w:(y + 1) * w]
            if bpp == 8:
                r = bytes(line)
            else:
                r = bytes((line[i] << 4) | line[i + 1] for i in range(0, w, 2))
            rows.append(r + b"\x00" * row_pad(len(r)))
    xor = b"".join(rows)
    mask_rows = []
    for y in range(h - 1, -1, -1):
        bits = bytearray((w + 7) // 8)
        for x in range(w):
            if transparent[y * w + x]:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask_rows.append(bytes(bits) + b"\x00" * row_pad(len(bits)))
    andmask = b"".join(mask_rows)
    ncolours = len(pal)
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, bpp, 0, len(xor) + len(andmask), 0, 0,
                         ncolours if bpp < 32 else 0, 0)
    palbytes = b"".join(bytes((c[2], c[1], c[0], 0)) for c in pal)
    return header + palbytes + xor + andmask


def make_icon():
    master = icon_master()
    order = [(32, 4), (16, 4), (48, 8), (32, 8), (16, 8), (256, 32), (48, 32), (32, 32), (16, 32)]
    images = []
    for size, bpp in order:
        img = master.resize((size, size), Image.LANCZOS)
        if size == 256:
            buf = io.BytesIO()
            img.save(buf, "PNG")
            images.append(buf.getvalue())
        else:
            images.append(dib(img, bpp))
    out = bytearray(struct.pack("<HHH", 0, 1, len(order)))
    offset = 6 + 16 * len(order)
    for (size, bpp), data in zip(order, images):
        dim = 0 if size == 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 16 if bpp == 4 else 0, 0, 1, bpp, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    with open(os.path.join(OUT, "icon.ico"), "wb") as f:
        f.write(out)


def main():
    os.makedirs(OUT, exist_ok=True)
    make_background()
    make_status_pngs()
    make_processing_gif()
    make_icon()
    print("pictures written to", os.path.normpath(OUT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
