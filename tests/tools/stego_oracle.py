#!/usr/bin/env python3
"""Independent writer and reader of data hidden in a 24-bit picture, for checking the C++ engine.

Built on hashlib, zlib and the `cryptography` module only. Pictures are raw files of R, G, B bytes
per pixel, rows from the top, no padding.

  stego_oracle.py selftest
  stego_oracle.py embed IN OUT --width W --height H --password PW --type T --data FILE
                  [--name NAME] [--times C,A,W]
  stego_oracle.py extract IN --width W --height H --password PW --out FILE
      prints "type=T size=S name=HEX times=C,A,W crc=ok|bad" and writes the data to FILE;
      exits 3 when the password does not match.
"""
import argparse
import hashlib
import struct
import sys
import warnings
import zlib

warnings.simplefilter("ignore")
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402

HEADER = 293


def signature(pix, w, h):
    m = min(w, h, 40)
    bits = []
    for i in range(m):
        p = 3 * (i * w + i)
        for c in range(3):  # red, green, blue
            bits.append((pix[p + c] >> 3) & 1)
    out = bytearray()
    for b in range(len(bits) // 8):
        out.append(sum(bits[8 * b + t] << t for t in range(8)))
    return bytes(out)


def key_and_check(password, sig):
    key = hashlib.sha256(password + sig).digest()
    check = 0
    for word in struct.unpack("<8I", hashlib.sha256(key).digest()):
        check ^= word
    return key, check


def draws(key, count):
    stream = Cipher(algorithms.AES(key), modes.CTR(bytes(16))).encryptor().update(bytes(4 * count))
    return struct.unpack("<%dI" % count, stream)


def permutation(key, pixels, n):
    """order[i] = the original index of the pixel standing at position i after n shuffle steps."""
    order = list(range(pixels))
    for i, word in enumerate(draws(key, n)):
        j = i + (word * (pixels - i) >> 32)
        order[i], order[j] = order[j], order[i]
    return order


def stream_positions(pixels, count):
    """(pixel position, channel, plane) of the first `count` stream bits."""
    for k in range(count):
        yield (k // 3) % pixels, k % 3, k // (3 * pixels)


def shuffle_length(pixels, stream_bytes):
    return min((8 * stream_bytes + 2) // 3, pixels)


def embed(pix, w, h, password, header_fields, data):
    pixels = w * h
    key, check = key_and_check(password, signature(pix, w, h))
    dtype, name, times = header_fields
    head = struct.pack("<I", check) + bytes([len(name)]) + name + bytes(255 - len(name))
    head += bytes([dtype]) + struct.pack("<i3QI", len(data), *times, zlib.crc32(data))
    assert len(head) == HEADER
    stream = head + data
    order = permutation(key, pixels, shuffle_length(pixels, len(stream)))
    out = bytearray(pix)
    for k, (pos, ch, plane) in enumerate(stream_positions(pixels, 8 * len(stream))):
        bit = (stream[k // 8] >> (k % 8)) & 1
        at = 3 * order[pos] + ch
        out[at] = (out[at] & ~(1 << plane)) | (bit << plane)
    return bytes(out)


def read_stream(pix, w, h, key, count):
    pixels = w * h
    order = permutation(key, pixels, shuffle_length(pixels, count))
    out = bytearray(count)
    for k, (pos, ch, plane) in enumerate(stream_positions(pixels, 8 * count)):
        if (pix[3 * order[pos] + ch] >> plane) & 1:
            out[k // 8] |= 1 << (k % 8)
    return bytes(out)


def extract(pix, w, h, password):
    key, check = key_and_check(password, signature(pix, w, h))
    head = read_stream(pix, w, h, key, HEADER)
    if struct.unpack_from("<I", head)[0] != check:
        return None
    name = head[5:5 + head[4]]
    dtype = head[260]
    size, c, a, wr, crc = struct.unpack_from("<i3QI", head, 261)
    data = read_stream(pix, w, h, key, HEADER + size)[HEADER:]
    return dtype, size, name, (c, a, wr), zlib.crc32(data) == crc, data


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("command")
    ap.add_argument("files", nargs="*")
    ap.add_argument("--width", type=int)
    ap.add_argument("--height", type=int)
    ap.add_argument("--password", default="")
    ap.add_argument("--type", type=int, default=1)
    ap.add_argument("--data")
    ap.add_argument("--name", default="")
    ap.add_argument("--times", default="0,0,0")
    ap.add_argument("--out")
    a = ap.parse_args()
    if a.command == "selftest":
        pix = bytes(range(256)) * 3 * 4
        hidden = embed(pix, 32, 32, b"pw", (2, b"", (0, 0, 0)), b"hello")
        assert extract(hidden, 32, 32, b"pw")[5] == b"hello"
        return 0
    pix = open(a.files[0], "rb").read()
    assert len(pix) == 3 * a.width * a.height
    password = a.password.encode("cp1252")
    if a.command == "embed":
        data = open(a.data, "rb").read()
        times = tuple(int(t) for t in a.times.split(","))
        name = a.name.encode("cp1252")
        out = embed(pix, a.width, a.height, password, (a.type, name, times), data)
        open(a.files[1], "wb").write(out)
        return 0
    if a.command == "extract":
        found = extract(pix, a.width, a.height, password)
        if found is None:
            return 3
        dtype, size, name, times, crc_ok, data = found
        open(a.out, "wb").write(data)
        print("type=%d size=%d name=%s times=%d,%d,%d crc=%s"
              % (dtype, size, name.hex(), *times, "ok" if crc_ok else "bad"))
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main())
