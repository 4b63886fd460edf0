#pragma once
// A label for text that comes from outside (a server's reply, a host name): it wraps at spaces
// within the width its layout gives it and breaks inside a word only when that word alone is
// wider than a line, so a long text makes the label taller, never wider than the screen.
#include <QLabel>
#include <QStringList>

class QFontMetrics;

// The lines of `text` within `width` pixels: broken at spaces (which the breaks take), and inside
// a word only when the word alone is wider than `width`, as late in it as the width allows.
QStringList WrapAtSpaces(const QString& text, const QFontMetrics& metrics, int width);

class TWrappingLabel : public QLabel {
public:
    explicit TWrappingLabel(QWidget* parent);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The lines as they are painted at the label's present width.
    QStringList Lines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList LinesFor(int width) const;
};
