#!/usr/bin/env python3
"""Independent check of a built slideshow program, for testing the C++ builder.

Built on hashlib and the `cryptography` module only, so that it shares nothing with the C++ code.
It takes the show's header where the stub file ends, checks the layout of the records and blobs
(each JPEG, then its sound, no gaps, nothing after the last), recomputes the password check value,
deciphers every blob under its own nonce and checks the JPEG markers and the sounds.

  slideshow_oracle.py selftest
  slideshow_oracle.py check SHOW --stub STUB [--password PW] [--sound INDEX=WAV ...]

`check` prints one line of header fields, then one line per slide; it exits with 1 and a reason
on the first thing that is wrong. Slides not named by --sound must have no sound.
"""
import argparse
import hashlib
import struct
import sys
import warnings

warnings.simplefilter("ignore")
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402

HEADER = struct.Struct("<4s101sBiiBBiiIB8sI")
RECORD = struct.Struct("<ii16sii16s")
assert HEADER.size == 141 and RECORD.size == 48


def derive(password, salt):
    key = hashlib.sha256(password + salt).digest()
    check = 0
    for word in struct.unpack("<8I", hashlib.sha256(key).digest()):
        check ^= word
    return key, check


def decipher(key, nonce, data):
    # The counter is the nonce taken as a 128-bit big-endian number, as CTR mode here counts.
    d = Cipher(algorithms.AES(key), modes.CTR(nonce)).decryptor()
    return d.update(data) + d.finalize()


class Bad(Exception):
    pass


def check(show_path, stub_path, password, sounds):
    show = open(show_path, "rb").read()
    stub = open(stub_path, "rb").read()
    start = len(stub)
    if show[:start] != stub:
        raise Bad("the program does not begin with the stub byte for byte")
    if len(show) < start + HEADER.size:
        raise Bad("no room for the header")
    (magic, caption, reserved, count, time, loop, fade, width, height, color, encrypted, salt,
     stored_check) = HEADER.unpack_from(show, start)
    if magic != b"TVRO" or count <= 0:
        raise Bad("bad magic or count")
    if caption[0] > 100 or any(caption[1 + caption[0]:]):
        raise Bad("caption length byte or padding wrong")
    if reserved != 0 or loop not in (0, 1) or fade not in (0, 1) or encrypted not in (0, 1):
        raise Bad("a flag byte is not 0 or 1")
    key = None
    if encrypted:
        if password is None:
            raise Bad("encrypted show and no password given")
        key, value = derive(password.encode("cp1252"), salt)
        if value != stored_check:
            raise Bad("check value does not match the password")
    elif any(salt) or stored_check:
        raise Bad("plain show with salt or check value")
    print("header count=%d time=%d loop=%d fade=%d width=%d height=%d color=%08x encrypted=%d "
          "caption=%s" % (count, time, loop, fade, width, height, color, encrypted,
                          caption[1:1 + caption[0]].hex()))
    pos = start + HEADER.size + RECORD.size * count
    for i in range(count):
        il, io, inonce, sl, so, snonce = RECORD.unpack_from(show, start + HEADER.size + RECORD.size * i)
        if io != pos or il <= 0:
            raise Bad("slide %d: image at %d, expected %d" % (i, io, pos))
        jpeg = show[io:io + il]
        if len(jpeg) != il:
            raise Bad("slide %d: image outside the file" % i)
        if encrypted:
            jpeg = decipher(key, inonce, jpeg)
        elif any(inonce):
            raise Bad("slide %d: plain show with an image nonce" % i)
        if jpeg[:3] != b"\xff\xd8\xff" or jpeg[-2:] != b"\xff\xd9":
            raise Bad("slide %d: no JPEG start and end markers" % i)
        pos = io + il
        sound_line = ""
        if i in sounds:
            want = open(sounds[i], "rb").read()
            if sl != len(want) or so != pos:
                raise Bad("slide %d: sound at %d length %d, expected %d length %d"
                          % (i, so, sl, pos, len(want)))
            sound = show[so:so + sl]
            if encrypted:
                sound = decipher(key, snonce, sound)
            elif any(snonce):
                raise Bad("slide %d: plain show with a sound nonce" % i)
            if sound != want:
                raise Bad("slide %d: the sound differs from its file" % i)
            pos = so + sl
            sound_line = " sound=%d" % sl
        elif sl != 0 or so != 0 or any(snonce):
            raise Bad("slide %d: a sound where none was expected" % i)
        print("slide %d image=%d%s" % (i, il, sound_line))
    if pos != len(show):
        raise Bad("%d bytes after the last blob" % (len(show) - pos))


def selftest():
    key, value = derive(b"secret", bytes(range(8)))
    assert len(key) == 32 and isinstance(value, int)
    data = b"slideshow" * 5
    assert decipher(key, bytes(16), decipher(key, bytes(16), data)) == data


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    sub.add_parser("selftest")
    c = sub.add_parser("check")
    c.add_argument("show")
    c.add_argument("--stub", required=True)
    c.add_argument("--password")
    c.add_argument("--sound", action="append", default=[])
    args = parser.parse_args()
    if args.command == "selftest":
        selftest()
        print("ok")
        return 0
    sounds = {}
    for item in args.sound:
        index, path = item.split("=", 1)
        sounds[int(index)] = path
    try:
        check(args.show, args.stub, args.password, sounds)
    except Bad as e:
        print("invalid: %s" % e)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
