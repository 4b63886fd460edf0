#pragma once
// The edits of a picture, without widgets: the preview's commands, the effects dialog's small
// previews, printing and the full-screen view all use them. Each takes a picture and gives the
// result, leaving the argument as it was (pass it with std::move to let the work happen in its
// buffer). An `area` in image pixels limits the work to that rectangle: it is clipped to the
// picture, pixels outside it are never written (though blur and sharpen read them), and a null
// area means the whole picture. Every operation gives back its input exactly at its neutral
// values. Channels are 8-bit; results are rounded to nearest and clamped to 0..255; alpha is
// never changed by the colour operations. A null input gives a null result.
#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdint>

// --- Geometry: exact copies and permutations of pixels ---

enum class TFlipDirection {
    Horizontal, // left and right swap (a mirror)
    Vertical,   // top and bottom swap
};
// Mirrors the picture, or only the pixels inside `area`. Keeps the format.
QImage Flip(QImage image, TFlipDirection direction, QRect area = QRect());

// Turns by quarterTurns x 90 degrees, counter-clockwise for a positive count; 0, 4, -4 ... give
// the picture back as it is. Keeps the format (formats of less than 8 bits a pixel come back as
// 32-bit colour).
QImage RotateQuarterTurns(const QImage& image, int quarterTurns);

// Turns by `degrees`, counter-clockwise for a positive angle. A multiple of 90 (after reduction
// modulo 360) is an exact quarter turn. Any other angle maps every target pixel back about the
// centres of both pictures and takes the bilinear blend of the four nearest source pixels, those
// outside the picture taking `fill`; the canvas is the rotated bounding box rounded up, so its
// corners and the blended edge show `fill`. Null when the canvas would exceed the default pixel
// budget.
QImage Rotate(const QImage& image, double degrees, const QColor& fill);
// The canvas a free rotation by `degrees` gives a width x height picture (the bounding box of the
// turned rectangle, rounded up); the size itself for multiples of 90. Components are 64-bit so a
// caller checks the budget before anything is allocated.
struct TCanvasSize {
    int64_t Width = 0;
    int64_t Height = 0;
};
TCanvasSize RotatedCanvas(int width, int height, double degrees);

// The part of the picture under `rect`; where `rect` reaches past the picture the canvas takes
// `fill` (so a larger rectangle puts the picture on a canvas). Inside the picture it is an exact
// copy, in the picture's format. Null for an empty rectangle or one above the pixel budget.
QImage CropImage(const QImage& image, QRect rect, const QColor& fill = Qt::white);

// --- Colour: one formula per operation, on the stored 8-bit values ---

// Y = (299 R + 587 G + 114 B + 500) div 1000; R = G = B = Y.
QImage ConvertToGray(QImage image, QRect area = QRect());
// v' = 255 - v on R, G and B.
QImage Negative(QImage image, QRect area = QRect());
// v' = (v - 128) x (100 + contrast) / 100 + 128 + brightness on R, G and B; then, unless
// saturation is 0, v'' = Y + (v' - Y) x (100 + saturation) / 100 with Y the Rec. 601 luma of v'.
QImage AdjustBrightnessContrastSaturation(QImage image, int brightness, int contrast,
                                          int saturation, QRect area = QRect());
// R' = R + red, G' = G + green, B' = B + blue.
QImage IntensityRGBall(QImage image, int red, int green, int blue, QRect area = QRect());
// RGB -> HSL (hexcone, H in degrees); H' = (H + hue) mod 360; S' = clamp01(S x (100 +
// saturation) / 100); L' = clamp01(L + lightness / 100 x (lightness > 0 ? 1 - L : L)); back to RGB.
QImage HSLvar(QImage image, int hue, int saturation, int lightness, QRect area = QRect());
// Rec. 601 YCbCr with (Cb, Cr) turned by `degrees` counter-clockwise and Y kept: a colour cast
// that keeps the brightness.
QImage AdjustTint(QImage image, int degrees, QRect area = QRect());
struct TChannels {
    bool Red = true;
    bool Green = true;
    bool Blue = true;
};
// v' = 255 x (v / 255)^(1 / gamma) on the chosen channels; gamma 1, or none chosen, changes
// nothing. A gamma that is not a positive finite number changes nothing either.
QImage GammaCorrect(QImage image, double gamma, TChannels channels, QRect area = QRect());
// Gaussian blur, separable: sigma = radius, kernel radius ceil(3 sigma), each weight the mean of
// the Gaussian at the pixel and a third of a pixel to either side, weights normalised, edges of
// the picture replicated. Pixels outside `area` are read, never written.
QImage Blur(QImage image, double radius, QRect area = QRect());
// Unsharp mask: v' = v + (intensity / 25) x (v - G(v)), G the Gaussian blur of sigma =
// neighbourhood / 2 (as Blur), threshold 0.
QImage Sharpen(QImage image, int intensity, int neighbourhood, QRect area = QRect());
// Inside `area` (the whole picture when null), where R > 64 and R > 1.5 x max(G, B):
// R' = (G + B) div 2.
QImage RemoveRedEyes(QImage image, QRect area = QRect());
