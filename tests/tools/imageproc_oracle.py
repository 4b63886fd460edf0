#!/usr/bin/env python3
"""Independent numpy implementation of the colour operations and the free rotation, for checking
the C++ image operations. Each operation is the formula the C++ header states, written again.

Pictures are raw files of R, G, B bytes per pixel, rows from the top, no padding.

  imageproc_oracle.py selftest
  imageproc_oracle.py batch IN OUTDIR --width W --height H --ops OP[:A,B,C][;OP[:...]]...
      Each OP is one of gray, negative, bcs (brightness,contrast,saturation), rgb (r,g,b),
      hsl (hue,saturation,lightness), tint (degrees), gamma (gamma,red,green,blue),
      redeye, rotate (degrees,fill red,fill green,fill blue). The result of the n-th operation
      (from 0) goes to OUTDIR/n.rgb, and its "width height" is printed on the n-th line.
"""
import argparse
import math
import sys

import numpy as np


def level(v):
    return np.clip(np.floor(np.asarray(v, dtype=np.float64) + 0.5), 0, 255).astype(np.uint8)


def gray(p):
    r, g, b = (p[..., i].astype(np.int64) for i in range(3))
    y = (299 * r + 587 * g + 114 * b + 500) // 1000
    return np.stack([y, y, y], axis=-1).astype(np.uint8)


def negative(p):
    return (255 - p.astype(np.int64)).astype(np.uint8)


def bcs(p, b, c, s):
    v = p.astype(np.float64)
    v = (v - 128) * (100 + c) / 100 + 128 + b
    v = level(v).astype(np.float64)
    if s != 0:
        y = 0.299 * v[..., 0] + 0.587 * v[..., 1] + 0.114 * v[..., 2]
        v = y[..., None] + (v - y[..., None]) * (100 + s) / 100
    return level(v)


def rgb(p, r, g, b):
    return level(p.astype(np.float64) + np.array([r, g, b], dtype=np.float64))


def to_hsl(v):
    r, g, b = v[..., 0], v[..., 1], v[..., 2]
    mx = v.max(axis=-1)
    mn = v.min(axis=-1)
    l = (mx + mn) / 2
    d = mx - mn
    grey = d == 0
    dd = np.where(grey, 1, d)
    s = np.where(l > 0.5, d / np.where(grey, 1, 2 - mx - mn), d / np.where(grey, 1, mx + mn))
    h = np.where(mx == r, (g - b) / dd + np.where(g < b, 6, 0),
                 np.where(mx == g, (b - r) / dd + 2, (r - g) / dd + 4))
    h = np.where(grey, 0, h * 60)
    s = np.where(grey, 0, s)
    return h, s, l


def hue_to_channel(p, q, t):
    t = np.where(t < 0, t + 1, t)
    t = np.where(t > 1, t - 1, t)
    return np.where(t < 1 / 6, p + (q - p) * 6 * t,
                    np.where(t < 0.5, q, np.where(t < 2 / 3, p + (q - p) * (2 / 3 - t) * 6, p)))


def hsl(p, dh, ds, dl):
    h, s, l = to_hsl(p.astype(np.float64) / 255)
    h = np.mod(h + dh, 360)
    s = np.clip(s * (100 + ds) / 100, 0, 1)
    l = np.clip(l + dl / 100 * ((1 - l) if dl > 0 else l), 0, 1)
    q = np.where(l < 0.5, l * (1 + s), l + s - l * s)
    pp = 2 * l - q
    hh = h / 360
    out = np.stack([hue_to_channel(pp, q, hh + 1 / 3), hue_to_channel(pp, q, hh),
                    hue_to_channel(pp, q, hh - 1 / 3)], axis=-1)
    out = np.where((s == 0)[..., None], l[..., None], out)
    return level(out * 255)


def tint(p, degrees):
    v = p.astype(np.float64)
    r, g, b = v[..., 0], v[..., 1], v[..., 2]
    y = 0.299 * r + 0.587 * g + 0.114 * b
    cb = -0.168736 * r - 0.331264 * g + 0.5 * b
    cr = 0.5 * r - 0.418688 * g - 0.081312 * b
    t = math.radians(degrees)
    cb2 = cb * math.cos(t) - cr * math.sin(t)
    cr2 = cb * math.sin(t) + cr * math.cos(t)
    return level(np.stack([y + 1.402 * cr2, y - 0.344136 * cb2 - 0.714136 * cr2, y + 1.772 * cb2],
                          axis=-1))


def gamma(p, g, red, green, blue):
    out = p.copy()
    curve = level(255 * (np.arange(256) / 255.0) ** (1 / g))
    for i, on in enumerate((red, green, blue)):
        if on:
            out[..., i] = curve[p[..., i]]
    return out


def redeye(p):
    v = p.astype(np.int64)
    r, g, b = v[..., 0], v[..., 1], v[..., 2]
    red = (r > 64) & (2 * r > 3 * np.maximum(g, b))
    out = v.copy()
    out[..., 0] = np.where(red, (g + b) // 2, r)
    return out.astype(np.uint8)


def rotate(p, degrees, fill):
    h, w = p.shape[:2]
    t = math.radians(degrees)
    c, s = math.cos(t), math.sin(t)
    ow = math.ceil(w * abs(c) + h * abs(s) - 1e-6)
    oh = math.ceil(w * abs(s) + h * abs(c) - 1e-6)
    ys, xs = np.mgrid[0:oh, 0:ow].astype(np.float64)
    dx = xs + 0.5 - ow / 2
    dy = ys + 0.5 - oh / 2
    u = dx * c - dy * s + w / 2 - 0.5
    v = dx * s + dy * c + h / 2 - 0.5
    x0 = np.floor(u)
    y0 = np.floor(v)
    ax = (u - x0)[..., None]
    ay = (v - y0)[..., None]
    x0 = x0.astype(np.int64)
    y0 = y0.astype(np.int64)
    fillv = np.array(fill, dtype=np.float64)

    def sample(sx, sy):
        inside = (sx >= 0) & (sy >= 0) & (sx < w) & (sy < h)
        got = p[np.clip(sy, 0, h - 1), np.clip(sx, 0, w - 1)].astype(np.float64)
        return np.where(inside[..., None], got, fillv)

    out = ((1 - ax) * (1 - ay) * sample(x0, y0) + ax * (1 - ay) * sample(x0 + 1, y0) +
           (1 - ax) * ay * sample(x0, y0 + 1) + ax * ay * sample(x0 + 1, y0 + 1))
    return level(out)


def run(op, p, args):
    if op == "gray":
        return gray(p)
    if op == "negative":
        return negative(p)
    if op == "bcs":
        return bcs(p, *args)
    if op == "rgb":
        return rgb(p, *args)
    if op == "hsl":
        return hsl(p, *args)
    if op == "tint":
        return tint(p, *args)
    if op == "gamma":
        return gamma(p, *args)
    if op == "redeye":
        return redeye(p)
    if op == "rotate":
        return rotate(p, args[0], args[1:4])
    raise SystemExit("unknown operation " + op)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("op")
    ap.add_argument("files", nargs="*")
    ap.add_argument("--width", type=int)
    ap.add_argument("--height", type=int)
    ap.add_argument("--ops", default="")
    a = ap.parse_args()
    if a.op == "selftest":
        p = np.arange(2 * 3 * 3, dtype=np.uint8).reshape(2, 3, 3) * 13
        assert (negative(negative(p)) == p).all()
        assert (hsl(p, 0, 0, 0) == p).all()
        assert rotate(p, 30, (255, 255, 255)).shape[2] == 3
        return 0
    if a.op != "batch":
        raise SystemExit("unknown command " + a.op)
    p = np.frombuffer(open(a.files[0], "rb").read(), dtype=np.uint8)
    p = p.reshape(a.height, a.width, 3)
    for n, step in enumerate(a.ops.split(";")):
        op, _, text = step.partition(":")
        args = [float(x) for x in text.split(",")] if text else []
        out = run(op, p, args)
        open("%s/%d.rgb" % (a.files[1], n), "wb").write(np.ascontiguousarray(out).tobytes())
        print(out.shape[1], out.shape[0])
    return 0


if __name__ == "__main__":
    sys.exit(main())
