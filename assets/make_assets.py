#!/usr/bin/env python3
"""Draw Dorvo's icons and bitmaps and write them into this folder.

Run from the repository root:  python3 assets/make_assets.py
Needs Pillow and the DejaVu fonts (Debian: python3-pil, fonts-dejavu-core).
Output is deterministic, so re-running only changes files if this script does.

ICO and BMP files are written by hand as classic DIBs (BITMAPINFOHEADER,
bottom-up rows, 1-bpp AND mask in icons) rather than PNG-compressed icon
entries, so that plain LoadImage can read them on every Windows version.

Pictures:
  tray.ico          Notification-area icon: a black eject glyph (triangle
                    above a bar) on a transparent background.  16x16 in
                    256 colours and 24x24 in 24-bit colour, hard-edged.
  dorvo.ico         Program icon: grey rounded square, white eject glyph in
                    its upper part above the name "Dorvo" in white.  16, 32,
                    48 and 128 px, 24-bit; 16 and 32 px show the glyph only.
  check_closed.bmp  16x16, 16 colours (standard VGA palette): a little
                    compact disc in the upper-left 12x12 pixels, on white.
  check_open.bmp    The same disc with a red X across it.
  eject.bmp         231x222, 24-bit: light grey rounded square (211x206)
                    with a large white eject glyph casting a soft shadow;
                    black strips on the right and at the bottom.
  banner.jpg        300x100 start-up banner: light grey, a compact disc cut
                    off by the top right corner and a big light "Dorvo"
                    with a dark shadow; the left 130 columns stay empty for
                    the "Loading..." caption the program draws.
  banner.bmp        banner.jpg decoded again and stored as a 24-bit BMP.
"""
import os
import struct

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

OUT = os.path.dirname(os.path.abspath(__file__))
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
SS = 8  # supersampling factor
SMOOTH = Image.Resampling.LANCZOS
BOX = Image.Resampling.BOX


# --------------------------------------------------------------------------
# DIB / ICO / BMP writers

def dib(img, bpp, palette=None, and_mask=None, ppm=0):
    """BITMAPINFOHEADER + palette + bottom-up pixel rows (+ AND mask).

    img is RGB for 24 bpp, or mode "P"/"L" holding palette indices for
    4 and 8 bpp.  and_mask is an "L" image (nonzero = transparent); when
    given, the header height is doubled as icon entries require.
    """
    w, h = img.size
    px = img.load()
    stride = (w * bpp + 31) // 32 * 4
    rows = []
    for y in reversed(range(h)):
        if bpp == 24:
            row = b"".join(bytes(px[x, y][2::-1]) for x in range(w))
        elif bpp == 8:
            row = bytes(px[x, y] for x in range(w))
        else:  # 4 bpp: two pixels per byte, high nibble first
            idx = [px[x, y] for x in range(w)] + [0]
            row = bytes(idx[x] << 4 | idx[x + 1] for x in range(0, w, 2))
        rows.append(row.ljust(stride, b"\0"))
    bits = b"".join(rows)
    if and_mask is not None:
        m = and_mask.load()
        mstride = (w + 31) // 32 * 4
        for y in reversed(range(h)):
            row = bytearray(mstride)
            for x in range(w):
                if m[x, y]:
                    row[x // 8] |= 0x80 >> (x % 8)
            bits += bytes(row)
    pal = b""
    if palette is not None:
        colours = list(palette) + [(0, 0, 0)] * ((1 << bpp) - len(palette))
        pal = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
    hdr_h = h * 2 if and_mask is not None else h
    header = struct.pack("<IiiHHIIiiII", 40, w, hdr_h, 1, bpp, 0,
                         len(bits), ppm, ppm, 0, 0)
    return header + pal + bits


def write_bmp(name, img, bpp=24, palette=None):
    body = dib(img, bpp, palette, ppm=2835)
    offset = 14 + 40 + (4 << bpp if palette is not None else 0)
    data = struct.pack("<2sIHHI", b"BM", 14 + len(body), 0, 0, offset) + body
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def icon_entry(rgba, bpp):
    """Turn an RGBA image into (width, height, bpp, dib bytes).

    Pixels at least half opaque are kept; the rest go to the AND mask
    and are written black in the colour bitmap.
    """
    alpha = rgba.getchannel("A")
    mask = alpha.point(lambda a: 255 if a < 128 else 0)
    rgb = Image.new("RGB", rgba.size)
    rgb.paste(rgba.convert("RGB"), mask=ImageChops.invert(mask))
    if bpp == 8:
        colours = sorted(set(rgb.getdata()))
        assert len(colours) <= 256, "too many colours for an 8-bpp entry"
        lookup = {c: i for i, c in enumerate(colours)}
        idx = Image.new("L", rgb.size)
        idx.putdata([lookup[c] for c in rgb.getdata()])
        return rgba.width, rgba.height, 8, dib(idx, 8, colours, mask)
    return rgba.width, rgba.height, 24, dib(rgb, 24, None, mask)


def write_ico(name, entries):
    data = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    blobs = b""
    for w, h, bpp, blob in entries:
        data += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, bpp,
                            len(blob), offset + len(blobs))
        blobs += blob
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data + blobs)


# --------------------------------------------------------------------------
# Drawing helpers (coordinates in final pixels; canvases are SS times larger)

def eject_glyph(draw, cx, top, n, gap, bar, fill, left=None, right=None):
    """Triangle with apex at (cx, top), n px tall and 2n px wide at its
    base, then a gap and a bar `bar` px tall.  left/right override the
    bar's extent (it defaults to the triangle's base width)."""
    left = cx - n if left is None else left
    right = cx + n if right is None else right
    s = SS
    draw.polygon([(cx * s, top * s), ((cx + n) * s, (top + n) * s),
                  ((cx - n) * s, (top + n) * s)], fill=fill)
    y = top + n + gap
    draw.rectangle([left * s, y * s, right * s - 1, (y + bar) * s - 1],
                   fill=fill)


def coverage(size, paint):
    """Render paint(draw) into a supersampled mask and return it at size."""
    w, h = size
    big = Image.new("L", (w * SS, h * SS), 0)
    paint(ImageDraw.Draw(big))
    return big.resize(size, BOX)


def rounded(size, box, radius):
    """Antialiased coverage mask of a rounded rectangle (pixel coords)."""
    x0, y0, x1, y1 = box
    return coverage(size, lambda d: d.rounded_rectangle(
        [x0 * SS, y0 * SS, x1 * SS - 1, y1 * SS - 1], radius * SS, fill=255))


def text_mask(size, text, font_px, cx, cy):
    """Coverage mask of text whose ink box is centred on (cx, cy)."""
    font = ImageFont.truetype(FONT, font_px * SS)

    def paint(d):
        x0, y0, x1, y1 = d.textbbox((0, 0), text, font=font)
        d.text((cx * SS - (x0 + x1) / 2, cy * SS - (y0 + y1) / 2), text,
               font=font, fill=255)
    return coverage(size, paint)


def layer(size, colour, mask):
    img = Image.new("RGBA", size, colour + (255,))
    img.putalpha(mask)
    return img


# --------------------------------------------------------------------------
# Pictures

def tray_icon(size):
    """Black eject glyph; rows of the triangle grow by exactly 2 px."""
    if size == 16:
        n, top, gap, bar = 7, 2, 1, 3
    else:
        n, top, gap, bar = 10, 4, 2, 4
    m = coverage((size, size), lambda d: eject_glyph(
        d, size / 2, top, n, gap, bar, 255))
    # The slanted edge columns are half covered; keep them as solid pixels.
    m = m.point(lambda a: 255 if a >= 96 else 0)
    return layer((size, size), (0, 0, 0), m)


def program_icon(size):
    s = (size, size)
    radius = max(3, round(size * 0.16))
    border = max(1, size // 48)
    img = layer(s, (72, 72, 72), rounded(s, (0, 0, size, size), radius))
    inner = rounded(s, (border, border, size - border, size - border),
                    radius - border)
    img.alpha_composite(layer(s, (128, 128, 128), inner))
    # Restore the outer shape's alpha (the inner layer only adds colour).
    img.putalpha(rounded(s, (0, 0, size, size), radius))

    named = size >= 48
    n = round(size * (0.22 if named else 0.31))
    gap, bar = max(1, round(n / 5)), max(2, round(n * 0.37))
    top = round(size * 0.13) if named else (size - n - gap - bar) // 2
    white = (255, 255, 255)
    glyph = coverage(s, lambda d: eject_glyph(d, size / 2, top, n, gap, bar,
                                              255))
    img.alpha_composite(layer(s, white, glyph))
    if named:
        name = text_mask(s, "Dorvo", round(size * 0.25), size / 2,
                         size * 0.74)
        img.alpha_composite(layer(s, white, name))
    return img


# 16-colour disc, one character per pixel (see PALETTE_KEYS).  The lower
# right half is the upper left half turned round, with yellow for cyan.
DISC_TOP = [
    "....dddd....",
    "..ddssssdd..",
    ".dsccsssssd.",
    ".dcgcsssssd.",
    "dscgsddssssd",
    "dsscd..dsssd",
]
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
       (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
       (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
       (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
PALETTE_KEYS = {".": 15, "d": 8, "s": 7, "c": 14, "g": 10, "y": 11, "r": 9}


def check_bitmap(crossed):
    bottom = [row[::-1].replace("c", "y") for row in reversed(DISC_TOP)]
    rows = [list(r) for r in DISC_TOP + bottom]
    if crossed:
        for i in range(1, 11):
            for x, y in ((i, i), (i + 1, i), (11 - i, i), (10 - i, i)):
                rows[y][x] = "r"
    img = Image.new("P", (16, 16), 15)
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            img.putpixel((x, y), PALETTE_KEYS[ch])
    return img


def eject_bitmap():
    size = (231, 222)
    img = Image.new("RGBA", size, (0, 0, 0, 255))
    img.alpha_composite(layer(size, (212, 212, 212),
                              rounded(size, (0, 0, 211, 206), 20)))

    def glyph(d):
        # Apex over columns 106-107 of row 64, base on row 104 (69..145),
        # bar over columns 67..147, rows 112..126.
        d.polygon([(107 * SS, 64 * SS), (146 * SS, 105 * SS),
                   (69 * SS, 105 * SS)], fill=255)
        d.rectangle([67 * SS, 112 * SS, 148 * SS - 1, 127 * SS - 1],
                    fill=255)
    shape = coverage(size, glyph)
    shadow = ImageChops.offset(shape, 0, 3).filter(ImageFilter.GaussianBlur(2))
    img.alpha_composite(layer(size, (120, 120, 120),
                              shadow.point(lambda a: a * 3 // 4)))
    img.alpha_composite(layer(size, (255, 255, 255), shape))
    return img.convert("RGB")


def banner():
    size = (300, 100)
    img = Image.new("RGBA", size, (204, 204, 204, 255))
    cx, cy, r = 268, 8, 50

    def disc(radius, dx=0, dy=0):
        return lambda d: d.ellipse(
            [(cx + dx - radius) * SS, (cy + dy - radius) * SS,
             (cx + dx + radius) * SS, (cy + dy + radius) * SS], fill=255)

    def paint(radius, colour):
        img.alpha_composite(layer(size, colour, coverage(size, disc(radius))))

    shadow = coverage(size, disc(r, -3, 4)).filter(ImageFilter.GaussianBlur(4))
    img.alpha_composite(layer(size, (90, 90, 90),
                              shadow.point(lambda a: a // 2)))
    # Dark rim, then silver tracks alternating light and dark.
    paint(r, (120, 122, 128))
    for i, rad in enumerate(range(r - 1, 20, -3)):
        shade = 200 + 2 * i + (10 if i % 2 else 0)
        paint(rad, (shade, shade + 1, shade + 5))
    # Light catching the surface in two opposite wedges.
    box = [(cx - r + 1) * SS, (cy - r + 1) * SS,
           (cx + r - 1) * SS, (cy + r - 1) * SS]
    for start, tint in ((110, (210, 255, 250)), (290, (255, 250, 210))):
        wedge = coverage(size, lambda d: d.pieslice(box, start, start + 30,
                                                    fill=255))
        wedge = wedge.filter(ImageFilter.GaussianBlur(3))
        img.alpha_composite(layer(size, tint,
                                  wedge.point(lambda a: a * 2 // 3)))
    # Clear plastic hub with its stacking ring, and the hole.
    for rad, colour in ((19, (150, 152, 158)), (18, (236, 237, 240)),
                        (12, (170, 170, 176)), (11, (222, 223, 226)),
                        (6.5, (140, 140, 140)), (5.5, (204, 204, 204))):
        paint(rad, colour)

    text = "Dorvo"
    cx_t, cy_t = 214, 75
    shade = text_mask(size, text, 44, cx_t + 3, cy_t + 3)
    img.alpha_composite(layer(size, (40, 40, 40),
                              shade.filter(ImageFilter.GaussianBlur(2.5))))
    img.alpha_composite(layer(size, (246, 246, 246),
                              text_mask(size, text, 44, cx_t, cy_t)))
    return img.convert("RGB")


def main():
    write_ico("tray.ico", [icon_entry(tray_icon(16), 8),
                           icon_entry(tray_icon(24), 24)])
    write_ico("dorvo.ico", [icon_entry(program_icon(s), 24)
                            for s in (16, 32, 48, 128)])
    write_bmp("check_closed.bmp", check_bitmap(False), 4, VGA)
    write_bmp("check_open.bmp", check_bitmap(True), 4, VGA)
    write_bmp("eject.bmp", eject_bitmap())
    jpg = os.path.join(OUT, "banner.jpg")
    banner().save(jpg, "JPEG", quality=90)
    with Image.open(jpg) as decoded:
        write_bmp("banner.bmp", decoded.convert("RGB"))


if __name__ == "__main__":
    main()
