#!/usr/bin/env python3
"""Writes the hand-made TIFF seeds of fuzz/seeds/fuzz_tiff/ that libtiff's writer cannot
make (codecs claimed for samples they do not code, strips that decode far more than their
bytes): python3 fuzz/make_tiff_seeds.py [FOLDER]. Each name says what the file tries."""
import os
import struct
import sys
import zlib

SHORT, LONG = 3, 4


def tiff(entries, data):
    """A little-endian TIFF of one directory: entries are (tag, type, values); the strip
    data follows the header, and StripOffsets (273) points at it unless given."""
    entries = dict((tag, (kind, values)) for tag, kind, values in entries)
    entries.setdefault(273, (LONG, [8]))
    entries.setdefault(279, (LONG, [len(data)]))
    count = len(entries)
    directory = 8 + len(data) + (len(data) & 1)
    extra = directory + 2 + 12 * count + 4
    body, tail = b"", b""
    for tag in sorted(entries):
        kind, values = entries[tag]
        size = 2 if kind == SHORT else 4
        packed = b"".join(struct.pack("<H" if kind == SHORT else "<I", v) for v in values)
        if len(packed) <= 4:
            body += struct.pack("<HHI", tag, kind, len(values)) + packed.ljust(4, b"\0")
        else:
            body += struct.pack("<HHII", tag, kind, len(values), extra + len(tail))
            tail += packed
    head = b"II*\0" + struct.pack("<I", directory) + data + b"\0" * (len(data) & 1)
    return head + struct.pack("<H", count) + body + b"\0\0\0\0" + tail


def picture(width, height, compression, photometric, bits, data, rows=None):
    samples = len(bits)
    return tiff(
        [
            (256, LONG, [width]),
            (257, LONG, [height]),
            (258, SHORT, bits),
            (259, SHORT, [compression]),
            (262, SHORT, [photometric]),
            (277, SHORT, [samples]),
            (278, LONG, [rows if rows is not None else height]),
        ],
        data,
    )


# Group 3 coding, 2-D with uncompressed mode off: Group3Options (292) = 0.
G3, G4, RLE, RLEW = 3, 4, 2, 32771
SEEDS = {
    # A fax codec claimed for three 8-bit samples of a picture 2^24 + 2 pixels wide.
    "fax_g3_of_three_8bit_samples.tif": picture(16777218, 2, G3, 2, [8, 8, 8], b"\0" * 16),
    # The same as YCbCr, which libtiff's RGBA interface would take on.
    "fax_g3_of_three_8bit_ycbcr_samples.tif": picture(16777218, 2, G3, 6, [8, 8, 8], b"\0" * 16),
    # Fax codecs code one bilevel sample: 8-bit grey and two-sample pictures are refused too.
    "fax_g4_of_8bit_grey.tif": picture(4096, 4096, G4, 1, [8], b"\x00\x10\x01" * 8),
    "fax_rle_of_two_bilevel_samples.tif": picture(4096, 4096, RLE, 1, [1, 1], b"\xff" * 16),
    "fax_rlew_of_16bit_grey.tif": picture(4096, 4096, RLEW, 1, [16], b"\xff" * 16),
    # A fax strip of a few bytes for 3,146,240 rows two pixels wide: libtiff takes a strip
    # that ends early as ending there, so a few bytes would stand for every row.
    "fax_g4_3146240_rows_of_a_few_bytes.tif": picture(2, 3146240, G4, 0, [1], b"\x80" * 40),
    # The same rows in a deflated strip of 3 KB: a genuine file whose cost is all per row.
    "deflate_3146240_rows_two_wide.tif": picture(
        2, 3146240, 8, 1, [1], zlib.compress(b"\x40" * 3146240, 9)),
    # A deflated strip inflating far beyond what deflate can code in its bytes.
    "deflate_strip_claiming_past_its_expansion.tif": picture(
        16384, 16384, 8, 1, [8], zlib.compress(b"\0" * 65536, 9)),
    # PackBits: one run byte stands for at most 128 bytes.
    "packbits_strip_claiming_past_its_expansion.tif": picture(
        16384, 16384, 32773, 1, [8], b"\x81\x00" * 16),
    # LZW: a code of 9 to 12 bits stands for at most 4096 bytes.
    "lzw_strip_claiming_past_its_expansion.tif": picture(
        16384, 16384, 5, 1, [8], b"\x80\x00\x20\x08\x02\x00\x80\x20\x08" * 4),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "seeds", "fuzz_tiff")
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
