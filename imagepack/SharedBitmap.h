#pragma once
// The picture that several views show at once (the preview and the full-screen view): one image,
// and a signal whenever it changes so every view repaints.
#include <QImage>
#include <QObject>

class TSharedBitmap : public QObject {
    Q_OBJECT
public:
    const QImage& Image() const { return image_; }
    void SetImage(QImage image);
    void Clear();
    // A blank view holds nothing or a single pixel: there is no image to work on.
    bool IsEmpty() const { return image_.width() <= 1 && image_.height() <= 1; }
    // Counts changes, so views can tell whether what they drew is still current.
    quint64 Generation() const { return generation_; }

signals:
    void Changed();

private:
    QImage image_;
    quint64 generation_ = 0;
};
