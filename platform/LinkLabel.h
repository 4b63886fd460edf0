#pragma once
// A label that acts as a link: blue, underlined, a hand cursor, and a click signal. Its text is
// plain (it often comes from a setting or the network), never rich text.
#include <QLabel>

class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(QWidget* parent = nullptr);

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
