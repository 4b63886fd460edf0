#!/usr/bin/env python3
"""Independent writer and reader of protected image files, for checking the C++ code.

Built on hashlib and the `cryptography` module only, so that the C++ reader and writer are checked
against code that shares nothing with them.

  protected_oracle.py selftest
  protected_oracle.py write OUT --password PW --name NAME --times C,A,W --thumb F --image F [--sound F]
  protected_oracle.py read IN --password PW --index N --out F
  protected_oracle.py legacy-write OUT --version V --cipher C --case-sensitive 0|1 --password PW
                      --thumb F --image F --ext EXT [--sound F] [--name NAME] [--v10-seed S --v10-mult M]
"""
import argparse
import hashlib
import os
import struct
import sys
import warnings

warnings.simplefilter("ignore")
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402

try:  # newer releases keep the old ciphers apart
    from cryptography.hazmat.decrepit.ciphers.algorithms import ARC4, Blowfish
except ImportError:  # pragma: no cover
    ARC4, Blowfish = algorithms.ARC4, algorithms.Blowfish

MASK = 0xFFFFFFFF

# ---------------------------------------------------------------- current format


def derive(password, salt):
    key = hashlib.sha256(password + salt).digest()
    words = struct.unpack("<8I", hashlib.sha256(key).digest())
    check = 0
    for w in words:
        check ^= w
    return key, check


def aes_ctr(key, nonce, data):
    c = Cipher(algorithms.AES(key), modes.CTR(nonce)).encryptor()
    return c.update(data) + c.finalize()


def write_current(password, name, times, thumb, image, sound):
    salt = os.urandom(8)
    header_nonce = os.urandom(16)
    key, check = derive(password, salt)
    pad_count = os.urandom(1)[0]
    out = bytearray(salt + struct.pack("<I", check) + header_nonce)
    out += bytes(118)
    out += os.urandom(4 * pad_count)
    entries = [None] * 4
    name_block = bytes([len(name)]) + name + bytes(255 - len(name)) + struct.pack("<3Q", *times)
    for index, data in ((1, thumb), (0, name_block), (2, image), (3, sound)):
        if data is None:
            continue
        nonce = os.urandom(16)
        entries[index] = (nonce, len(data), len(out))
        out += aes_ctr(key, nonce, data)
    header = bytearray(b"TVRO" + bytes([30, 5]))
    for e in entries:
        header += bytes(28) if e is None else e[0] + struct.pack("<Iq", e[1], e[2])
    out[28:146] = aes_ctr(key, header_nonce, bytes(header))
    return bytes(out)


def read_current(blob, password, index):
    salt, check, header_nonce = blob[:8], struct.unpack("<I", blob[8:12])[0], blob[12:28]
    key, mine = derive(password, salt)
    if mine != check:
        raise SystemExit("wrong password")
    header = aes_ctr(key, header_nonce, blob[28:146])
    if header[:4] != b"TVRO" or header[4] != 30 or header[5] != 5:
        raise SystemExit("bad header")
    e = header[6 + 28 * index: 6 + 28 * (index + 1)]
    nonce, length, offset = e[:16], *struct.unpack("<Iq", e[16:28])
    if length == 0 and offset == 0:
        raise SystemExit("no data")
    return aes_ctr(key, nonce, blob[offset:offset + length])


# ---------------------------------------------------------------- legacy format


def legacy_hash(s):
    """SHA-1 compression with the legacy padding (16-bit bit count, at most three blocks);
    digest words H4..H0, each little-endian."""
    bitlen = (8 * len(s)) & 0xFFFF
    msg = bytearray(s) + b"\x80"
    if len(msg) < 192:
        msg += bytes(192 - len(msg))
    blocks = 1 if bitlen < 448 else 2 if bitlen < 960 else 3
    msg[blocks * 64 - 2] = bitlen >> 8
    msg[blocks * 64 - 1] = bitlen & 255
    h = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0]
    rotl = lambda x, n: ((x << n) | (x >> (32 - n))) & MASK  # noqa: E731
    for b in range(blocks):
        w = list(struct.unpack(">16I", msg[64 * b: 64 * b + 64]))
        for t in range(16, 80):
            w.append(rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1))
        a, bb, c, d, e = h
        for t in range(80):
            if t < 20:
                f, k = (bb & c) | (~bb & d), 0x5A827999
            elif t < 40:
                f, k = bb ^ c ^ d, 0x6ED9EBA1
            elif t < 60:
                f, k = (bb & c) | (bb & d) | (c & d), 0x8F1BBCDC
            else:
                f, k = bb ^ c ^ d, 0xCA62C1D6
            a, bb, c, d, e = (rotl(a, 5) + f + e + k + w[t]) & MASK, a, rotl(bb, 30), c, d
        h = [(x + y) & MASK for x, y in zip(h, (a, bb, c, d, e))]
    return b"".join(struct.pack("<I", x) for x in reversed(h))


class RC4:
    def __init__(self, key):
        s = list(range(256))
        j = 0
        for i in range(256):
            j = (j + s[i] + key[i % len(key)]) & 255
            s[i], s[j] = s[j], s[i]
        self.s, self.i, self.j = s, 0, 0

    def stream(self, n):
        s, out = self.s, bytearray(n)
        for k in range(n):
            self.i = (self.i + 1) & 255
            self.j = (self.j + s[self.i]) & 255
            s[self.i], s[self.j] = s[self.j], s[self.i]
            out[k] = s[(s[self.i] + s[self.j]) & 255]
        return bytes(out)


def rc4_stream(key, n):
    """RC4 keystream; through `cryptography` where its key sizes allow (a key repeated to an
    allowed length gives the same schedule when the length divides it)."""
    for size in (5, 7, 8, 10, 16, 20, 24, 32):
        if size % len(key) == 0:
            enc = Cipher(ARC4(key * (size // len(key))), mode=None).encryptor()
            return enc.update(bytes(n))
    return RC4(key).stream(n)


def pi_words(count):
    def atan_inv(x, one):
        total = term = one // x
        n, sign = 1, -1
        while term:
            term //= x * x
            n += 2
            total += sign * (term // n)
            sign = -sign
        return total
    bits = count * 32 + 64
    one = 1 << bits
    frac = 16 * atan_inv(5, one) - 4 * atan_inv(239, one) - (3 << bits)
    words = []
    for _ in range(count):
        frac <<= 32
        words.append(frac >> bits)
        frac &= one - 1
    return words


class PyBlowfish:
    """Blowfish with the key read as little-endian words, from given initial tables."""

    def __init__(self, key, table_words):
        self.p = table_words[:18]
        self.s = [table_words[18 + 256 * k: 18 + 256 * (k + 1)] for k in range(4)]
        kw = struct.unpack("<5I", key)
        self.p = [x ^ kw[i % 5] for i, x in enumerate(self.p)]
        l = r = 0
        for i in range(0, 18, 2):
            l, r = self.encrypt(l, r)
            self.p[i], self.p[i + 1] = l, r
        for box in self.s:
            for i in range(0, 256, 2):
                l, r = self.encrypt(l, r)
                box[i], box[i + 1] = l, r

    def f(self, x):
        s = self.s
        return ((((s[0][x >> 24] + s[1][(x >> 16) & 255]) & MASK) ^ s[2][(x >> 8) & 255])
                + s[3][x & 255]) & MASK

    def encrypt(self, l, r):
        for i in range(16):
            l ^= self.p[i]
            r ^= self.f(l)
            l, r = r, l
        l, r = r, l
        return l ^ self.p[17], r ^ self.p[16]


def lcg_words(seed, mult, count):
    x, out = seed, []
    for _ in range(count):
        x = (x * mult + 1) & MASK
        out.append(x)
    return out


def swap_words(b):
    """Reverses the bytes of each 32-bit word."""
    return b"".join(b[i:i + 4][::-1] for i in range(0, len(b), 4))


class LegacyCipher:
    def __init__(self, version, cipher, digest, v10_tables):
        self.version, self.cipher, self.digest = version, cipher, digest
        self.n = {1: 10, 2: 15, 4: 12}.get(cipher)
        if cipher == 3 and version == 10:
            self.bf = PyBlowfish(digest, v10_tables)

    def check(self, check_iv):
        if self.cipher == 3:
            block = self.cbc_encrypt(check_iv, bytes(8))
            return block[0] | block[1] << 8
        ks = rc4_stream(check_iv[:5] + self.digest[:self.n - 5], 10002)
        return ks[10000] | ks[10001] << 8

    def cbc_encrypt(self, iv, data):
        if self.version == 10:
            # data words little-endian, generated tables: our own Blowfish
            out, cl, cr = bytearray(), *struct.unpack("<2I", iv)
            for k in range(0, len(data), 8):
                l, r = struct.unpack("<2I", data[k:k + 8])
                cl, cr = self.bf.encrypt(l ^ cl, r ^ cr)
                out += struct.pack("<2I", cl, cr)
            return bytes(out)
        # versions 20 and 21 are standard Blowfish-CBC once key and IV words are byte-swapped
        enc = Cipher(Blowfish(swap_words(self.digest)), modes.CBC(swap_words(iv))).encryptor()
        return enc.update(data) + enc.finalize()

    def section(self, iv, data):
        padded = data + bytes(-len(data) % 8)
        if self.cipher == 3:
            return self.cbc_encrypt(iv, padded)
        ks = rc4_stream(iv[:5] + self.digest[:self.n - 5], len(padded))
        return bytes(a ^ b for a, b in zip(padded, ks))


def write_legacy(a, thumb, image, sound):
    password = a.password.encode("latin-1")
    if a.case_sensitive == 0:
        password = password.upper()
    salt, check_iv = os.urandom(5), os.urandom(8)
    tables = lcg_words(a.v10_seed, a.v10_mult, 18 + 1024)
    ciph = LegacyCipher(a.version, a.cipher, legacy_hash(password + salt), tables)
    body = bytearray()
    offsets = {}
    parts = [("thumb", thumb, None), ("image", image, a.ext.encode("latin-1")), ("sound", sound, None)]
    if a.version != 10 and a.name is not None:
        parts.append(("name", a.name.encode("latin-1"), None))
    for key, data, ext in parts:
        if data is None:
            offsets[key] = 0
            continue
        offsets[key] = 38 + len(body)
        iv = os.urandom(8)
        body += os.urandom(6)
        if ext is not None:
            body += bytes([len(ext)]) + ext + bytes(3 - len(ext))
        body += struct.pack("<I", len(data)) + iv + ciph.section(iv, data)
    header = (b"TVRO" + bytes([a.version, a.cipher, a.case_sensitive]) + salt + check_iv
              + struct.pack("<H4i", ciph.check(check_iv), offsets["image"], offsets["thumb"],
                            offsets["sound"], offsets.get("name", 0)))
    return header + bytes(body)


def selftest():
    for n in (0, 1, 55, 56, 63, 64, 119, 120, 183):
        s = bytes(range(n))
        assert legacy_hash(s) == hashlib.sha1(s).digest()[::-1], n
    words = pi_words(18 + 1024)
    assert words[0] == 0x243F6A88 and words[-1] == 0x3AC372E6
    key = os.urandom(20)
    iv = os.urandom(8)
    data = os.urandom(64)
    ours = PyBlowfish(key, words)
    out, cl, cr = bytearray(), *struct.unpack(">2I", swap_words(iv))
    for k in range(0, 64, 8):
        l, r = struct.unpack(">2I", data[k:k + 8])
        cl, cr = ours.encrypt(l ^ cl, r ^ cr)
        out += struct.pack(">2I", cl, cr)
    ref = Cipher(Blowfish(swap_words(key)), modes.CBC(swap_words(iv))).encryptor().update(data)
    assert bytes(out) == ref
    assert RC4(b"0123456789").stream(300) == rc4_stream(b"0123456789", 300)
    print("selftest ok")


def read_file(path):
    if path is None:
        return None
    with open(path, "rb") as f:
        return f.read()


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="cmd", required=True)
    sub.add_parser("selftest")
    w = sub.add_parser("write")
    w.add_argument("out")
    w.add_argument("--password", required=True)
    w.add_argument("--name", required=True)
    w.add_argument("--times", default="0,0,0")
    w.add_argument("--thumb", required=True)
    w.add_argument("--image", required=True)
    w.add_argument("--sound")
    r = sub.add_parser("read")
    r.add_argument("input")
    r.add_argument("--password", required=True)
    r.add_argument("--index", type=int, required=True)
    r.add_argument("--out", required=True)
    lw = sub.add_parser("legacy-write")
    lw.add_argument("out")
    lw.add_argument("--version", type=int, required=True)
    lw.add_argument("--cipher", type=int, required=True)
    lw.add_argument("--case-sensitive", type=int, default=1)
    lw.add_argument("--password", required=True)
    lw.add_argument("--thumb", required=True)
    lw.add_argument("--image", required=True)
    lw.add_argument("--ext", default="jpg")
    lw.add_argument("--sound")
    lw.add_argument("--name")
    lw.add_argument("--v10-seed", type=lambda s: int(s, 0), default=0)
    lw.add_argument("--v10-mult", type=lambda s: int(s, 0), default=0)
    a = ap.parse_args()
    if a.cmd == "selftest":
        selftest()
    elif a.cmd == "write":
        times = [int(x) for x in a.times.split(",")]
        blob = write_current(a.password.encode("latin-1"), a.name.encode("latin-1"), times,
                             read_file(a.thumb), read_file(a.image), read_file(a.sound))
        with open(a.out, "wb") as f:
            f.write(blob)
    elif a.cmd == "read":
        data = read_current(read_file(a.input), a.password.encode("latin-1"), a.index)
        with open(a.out, "wb") as f:
            f.write(data)
    else:
        blob = write_legacy(a, read_file(a.thumb), read_file(a.image), read_file(a.sound))
        with open(a.out, "wb") as f:
            f.write(blob)


if __name__ == "__main__":
    main()
