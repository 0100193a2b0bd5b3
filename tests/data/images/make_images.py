#!/usr/bin/python3
"""Writes the image fixtures of the decoding and loader tests.

Run from this folder: /usr/bin/python3 make_images.py. The outputs are small
and committed; running it again gives the same files. EXIF blocks are built
here byte by byte, so every tag has exactly the type a test expects.
"""

import struct
import zlib

from PIL import Image, ImageOps

# Upright picture of the orientation fixtures: four quadrants of clearly
# different colours, on 16-pixel boundaries so JPEG keeps them apart.
QUADRANTS = {
    "top_left": (220, 30, 30),
    "top_right": (30, 200, 40),
    "bottom_left": (30, 40, 220),
    "bottom_right": (240, 230, 40),
}
UPRIGHT_SIZE = (64, 32)


def upright():
    w, h = UPRIGHT_SIZE
    im = Image.new("RGB", UPRIGHT_SIZE)
    px = im.load()
    for y in range(h):
        for x in range(w):
            key = ("top" if y < h // 2 else "bottom") + "_" + ("left" if x < w // 2 else "right")
            px[x, y] = QUADRANTS[key]
    return im


# How the stored pixels are made from the upright picture for each EXIF
# orientation: the inverse of what a viewer does to show them upright.
STORE = {
    1: None,
    2: Image.Transpose.FLIP_LEFT_RIGHT,
    3: Image.Transpose.ROTATE_180,
    4: Image.Transpose.FLIP_TOP_BOTTOM,
    5: Image.Transpose.TRANSPOSE,
    6: Image.Transpose.ROTATE_90,
    7: Image.Transpose.TRANSVERSE,
    8: Image.Transpose.ROTATE_270,
}

# TIFF field types.
BYTE, ASCII, SHORT, LONG, RATIONAL, UNDEFINED, SLONG, SRATIONAL, FLOAT = 1, 2, 3, 4, 5, 7, 9, 10, 11


def value(kind, v):
    if kind == ASCII:
        data = v.encode("utf-8") + b"\0"
        return len(data), data
    if kind in (BYTE, UNDEFINED):
        return len(v), bytes(v)
    if kind == FLOAT:
        return 1, struct.pack("<f", v)
    if kind == SHORT:
        return 1, struct.pack("<H", v)
    if kind == LONG:
        return 1, struct.pack("<I", v)
    if kind == SLONG:
        return 1, struct.pack("<i", v)
    if kind == RATIONAL:
        return 1, struct.pack("<II", *v)
    if kind == SRATIONAL:
        return 1, struct.pack("<ii", *v)
    raise ValueError(kind)


def ifd(entries, start, next_offset=0):
    """An IFD placed at |start|, its out-of-line values right after it."""
    entries = sorted(entries)
    table_size = 2 + 12 * len(entries) + 4
    data = b""
    table = struct.pack("<H", len(entries))
    for tag, kind, v in entries:
        count, raw = value(kind, v)
        if len(raw) <= 4:
            field = raw.ljust(4, b"\0")
        else:
            field = struct.pack("<I", start + table_size + len(data))
            data += raw + (b"\0" if len(raw) % 2 else b"")
        table += struct.pack("<HHI", tag, kind, count) + field
    table += struct.pack("<I", next_offset)
    return table + data


def exif(ifd0, exif_ifd=()):
    """'Exif\\0\\0' and a little-endian TIFF block with IFD0 and an EXIF IFD."""
    ifd0 = list(ifd0)
    if exif_ifd:
        # Two passes: the pointer's place depends on IFD0's size only.
        probe = ifd(ifd0 + [(0x8769, LONG, 0)], 8)
        ifd0.append((0x8769, LONG, 8 + len(probe)))
    block = ifd(ifd0, 8)
    tiff = b"II*\0" + struct.pack("<I", 8) + block
    if exif_ifd:
        tiff += ifd(list(exif_ifd), len(tiff))
    return b"Exif\0\0" + tiff


def orientation_fixtures():
    base = upright()
    for k, op in STORE.items():
        stored = base if op is None else base.transpose(op)
        name = f"orientation_{k}.jpg"
        stored.save(name, quality=95, subsampling=0, exif=exif([(274, SHORT, k)]))
        # What a viewer shows must be the upright picture again.
        shown = ImageOps.exif_transpose(Image.open(name)).convert("RGB")
        assert shown.size == UPRIGHT_SIZE, (name, shown.size)


def camera_fixtures():
    im = Image.new("RGB", (40, 30), (90, 120, 150))
    im.save("meta_camera.jpg", quality=80, exif=exif(
        [(271, ASCII, "Lumetra Optics"), (272, ASCII, "LX-100"), (274, SHORT, 6),
         (33432, ASCII, "(c) Ada Field")],
        [(33434, RATIONAL, (1, 250)), (33437, RATIONAL, (28, 10)), (34855, SHORT, 200),
         (36867, ASCII, "2008:05:01 10:20:30"), (37385, SHORT, 0x19),
         (37386, RATIONAL, (50, 1))]))
    # Other types and values: a whole exposure, a flash that did not fire, a
    # signed rational, a signed long, bytes, a long, types no text is made
    # for; no date taken.
    im.save("meta_types.jpg", quality=80, exif=exif(
        [(271, BYTE, [0x4B, 0x4C]), (272, LONG, 7), (33432, UNDEFINED, [1, 2, 3, 4, 5])],
        [(33434, RATIONAL, (2, 1)), (33437, SLONG, -5), (34855, SRATIONAL, (-1, 3)),
         (37385, SHORT, 0x10), (37386, FLOAT, 1.5)]))
    Image.new("RGB", (24, 12), (10, 200, 90)).save("meta_plain.png")


def png_fixtures():
    # Half-transparent red over transparent: premultiplication shows.
    im = Image.new("RGBA", (20, 10), (0, 0, 0, 0))
    px = im.load()
    for y in range(10):
        for x in range(10):
            px[x, y] = (255, 0, 0, 128)
    im.save("png_alpha.png")
    pal = Image.new("P", (16, 8))
    pal.putpalette([0, 0, 0, 255, 255, 255, 10, 20, 250] + [0] * (256 * 3 - 9))
    for y in range(8):
        for x in range(16):
            pal.putpixel((x, y), 0 if x < 8 else 2)
    pal.save("png_palette.png", transparency=0)
    gray = Image.new("I;16", (8, 8))
    for y in range(8):
        for x in range(8):
            gray.putpixel((x, y), 0x8080)
    gray.save("png_gray16.png")
    write_interlaced_png("png_interlaced.png", 33, 17)
    Image.new("RGB", (1500, 1000), (120, 60, 30)).save("png_1500x1000.png", optimize=True)


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def write_interlaced_png(name, w, h):
    """An Adam7 RGB image: left half orange, right half teal."""
    def colour(x, y):
        return (250, 140, 20) if x < w // 2 else (20, 160, 170)
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4),
              (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    raw = b""
    for x0, y0, dx, dy in passes:
        cols = range(x0, w, dx)
        rows = range(y0, h, dy)
        if not cols or not rows:
            continue
        for y in rows:
            raw += b"\0" + b"".join(bytes(colour(x, y)) for x in cols)
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 1)
    with open(name, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) +
                png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def gif_fixtures():
    red = Image.new("RGB", (16, 16), (255, 0, 0))
    blue = Image.new("RGB", (16, 16), (0, 0, 255))
    red.save("gif_animated.gif", save_all=True, append_images=[blue], duration=100, loop=0)
    p = Image.new("P", (12, 6))
    p.putpalette([0, 255, 0, 255, 0, 255] + [0] * (256 * 3 - 6))
    for y in range(6):
        for x in range(12):
            p.putpixel((x, y), 0 if x < 6 else 1)
    p.save("gif_transparent.gif", transparency=1)


def webp_fixtures():
    Image.new("RGB", (30, 20), (200, 100, 50)).save("webp_lossy.webp", quality=90)
    im = Image.new("RGBA", (16, 16), (0, 0, 255, 255))
    for y in range(16):
        for x in range(8):
            im.putpixel((x, y), (0, 0, 0, 0))
    im.save("webp_alpha.webp", lossless=True)
    a = Image.new("RGB", (16, 16), (0, 255, 0))
    b = Image.new("RGB", (16, 16), (255, 0, 255))
    a.save("webp_animated.webp", save_all=True, append_images=[b], duration=100,
           lossless=True)


def jpeg_fixtures():
    Image.new("CMYK", (16, 16), (0, 255, 255, 0)).save("jpeg_cmyk.jpg", quality=95)
    Image.new("L", (16, 16), 128).save("jpeg_gray.jpg", quality=95)
    Image.new("RGB", (40, 24), (20, 90, 200)).save("jpeg_progressive.jpg", quality=95,
                                                   progressive=True)
    # Side-by-side stereo: the same JPEG data under the stereo extension.
    Image.new("RGB", (64, 16), (60, 60, 60)).save("stereo.jps", "JPEG", quality=90)


def bomb_fixtures():
    """Headers that claim 60000 x 60000 pixels over a few bytes of data."""
    ihdr = struct.pack(">IIBBBBB", 60000, 60000, 8, 6, 0, 0, 0)
    with open("bomb_60000.png", "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) +
                png_chunk(b"IDAT", zlib.compress(b"\0" * 64)) + png_chunk(b"IEND", b""))
    small = open("jpeg_gray.jpg", "rb").read()
    sof = small.index(b"\xff\xc0")
    # SOF0: length(2) precision(1) height(2) width(2).
    bomb = small[:sof + 5] + struct.pack(">HH", 60000, 60000) + small[sof + 9:]
    open("bomb_60000.jpg", "wb").write(bomb)
    gif = bytearray(open("gif_transparent.gif", "rb").read())
    gif[6:10] = struct.pack("<HH", 60000, 60000)
    # The first image descriptor claims the whole screen too.
    desc = gif.index(b"\x2c")
    gif[desc + 5:desc + 9] = struct.pack("<HH", 60000, 60000)
    open("bomb_60000.gif", "wb").write(bytes(gif))
    # VP8X canvas of 16384 x 16384 (the format's largest) around a tiny frame.
    canvas = struct.pack("<I", 16383)[:3] + struct.pack("<I", 16383)[:3]
    vp8x = b"VP8X" + struct.pack("<I", 10) + b"\x00\x00\x00\x00" + canvas
    inner = open("webp_lossy.webp", "rb").read()[12:]
    body = b"WEBP" + vp8x + inner
    open("bomb_16384.webp", "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)


if __name__ == "__main__":
    orientation_fixtures()
    camera_fixtures()
    png_fixtures()
    gif_fixtures()
    webp_fixtures()
    jpeg_fixtures()
    bomb_fixtures()
