#pragma once
// The picture that several views show at once (the preview and the full-screen view): one image,
// and a signal whenever it changes so every view repaints.
//
// A large photo shown fitted may be held as a reduced copy (decoded at a smaller scale) together
// with the way to decode it at its full size. Views draw the reduced copy while it has enough
// pixels for their zoom; everything that works on the pixels (edits, saving, hidden data, copying,
// counting colours) asks for Image(), which decodes the full picture the first time it is asked.
#include <QImage>
#include <QObject>
#include <QSize>
#include <QSizeF>
#include <functional>

// Zeroes an image's pixels when this image is their only holder (a copy held elsewhere, such as the
// clipboard's, keeps them), then empties it.
void WipeImage(QImage& image);
// For tests: called with the pixels of every image WipeImage zeroed, after zeroing and before they
// are freed. Null (the default): no call.
using TImageWipeHook = void (*)(const uchar* bits, qsizetype size);
void SetImageWipeHook(TImageWipeHook hook);

class TSharedBitmap : public QObject {
    Q_OBJECT
public:
    ~TSharedBitmap() override;

    // Makes the picture at its full size; false when it cannot (the copy stays as it was).
    using TFullDecode = std::function<bool(QImage& image)>;

    // The picture at its full size, decoded now when only a reduced copy was read. Null when there
    // is no picture, or when that decode failed: nothing then works on the reduced pixels.
    const QImage& Image() const;
    // The full size of the picture, known without decoding it.
    QSize Size() const;
    bool HasAlpha() const;
    // What a view draws when the picture is shown at `content` size: the reduced copy while it
    // has at least that many pixels in both directions, else the full picture. `extent` gets the
    // size the whole picture takes in the pixels of what is returned (a scaled decode rounds its
    // last row and column up, so the copy may hold a part of a pixel more than the picture).
    const QImage& Shown(QSize content, QSizeF& extent) const;
    // True while the full picture has not been decoded yet.
    bool IsReduced() const { return bool(decodeFull_); }

    void SetImage(QImage image);
    // Shows `reduced`, a copy of a picture of `fullSize` at `scale` (a pixel of the picture is
    // `scale` pixels of the copy); `decodeFull` makes the full picture when something needs it.
    void SetReduced(QImage reduced, QSize fullSize, double scale, TFullDecode decodeFull);
    void Clear();
    // A secret picture (the decrypted picture of a protected file and what was made from it) has
    // its pixels zeroed whenever it is replaced, cleared or freed.
    void SetSecret(bool secret) { secret_ = secret; }
    bool IsSecret() const { return secret_; }
    // A blank view holds nothing or a single pixel: there is no image to work on.
    bool IsEmpty() const { return Size().width() <= 1 && Size().height() <= 1; }
    // Counts changes, so views can tell whether what they drew is still current.
    quint64 Generation() const { return generation_; }

signals:
    void Changed();

private:
    void DecodeFull() const;

    // The full picture is made on the first call of Image(), which is a reading call for its
    // users: the picture it gives is the one the copy stands for, so it is no change.
    mutable QImage image_;
    mutable TFullDecode decodeFull_;
    mutable bool decoding_ = false;
    QImage reduced_;
    QSize size_;
    double scale_ = 1;
    quint64 generation_ = 0;
    bool secret_ = false;
};
