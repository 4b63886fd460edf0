/*
 * Lays out plain text in lines that fit a pixel width. WrapAtSpaces fills lines word by word and
 * hands a word wider than a whole line to BreakWord. The label asks for its lines at a width both
 * to report a height for that width and to paint, so the lines it measures and the lines it draws
 * come from the same wrapping.
 */
#include "app/WrappingLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// About the column the version dialog's design gives its answer.
constexpr int kHintWidth = 220;

// Breaks a word wider than a line into pieces that fill lines, between characters as a reader
// sees them (a surrogate pair or a combining mark stays with its letter); the last piece may be
// short. Every piece holds at least one character, however narrow the line.
QStringList BreakWord(const QString& word, const QFontMetrics& metrics, int width) {
    QStringList pieces;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    qsizetype start = 0;
    qsizetype end = 0;
    // With letters 10 pixels wide and a width of 25, "abcd" gives "ab" and "cd": at the boundary
    // after c, "abc" measures 30, so the piece up to the previous boundary is kept. Because end
    // must pass start first, a single character wider than the line still becomes a piece of its
    // own.
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        if (end > start && metrics.horizontalAdvance(word.mid(start, next - start)) > width) {
            pieces << word.mid(start, end - start);
            start = end;
        }
        end = next;
    }
    if (end > start) {
        pieces << word.mid(start, end - start);
    }
    return pieces;
}

} // namespace

QStringList WrapAtSpaces(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        // Runs of spaces give empty parts, which are skipped, so no line starts or ends with a
        // space.
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (metrics.horizontalAdvance(longer) <= width) {
                line = longer;
                continue;
            }
            if (!line.isEmpty()) {
                lines << line;
            }
            if (metrics.horizontalAdvance(word) <= width) {
                line = word;
                continue;
            }
            QStringList pieces = BreakWord(word, metrics, width);
            // The last piece stays open as the current line, so the next word may join it.
            line = pieces.takeLast();
            lines << pieces;
        }
        // An empty paragraph still adds an empty line.
        lines << line;
    }
    return lines;
}

TWrappingLabel::TWrappingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QStringList TWrappingLabel::LinesFor(int width) const {
    const QMargins m = contentsMargins();
    return WrapAtSpaces(text(), fontMetrics(), std::max(1, width - m.left() - m.right()));
}

QStringList TWrappingLabel::Lines() const {
    return LinesFor(width());
}

int TWrappingLabel::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const QFontMetrics metrics = fontMetrics();
    // Three lines, for example, take one font height plus two line spacings, with the top and
    // bottom margins added.
    const auto lines = std::max<qsizetype>(1, LinesFor(width).size());
    return metrics.height() + int(lines - 1) * metrics.lineSpacing() + m.top() + m.bottom();
}

QSize TWrappingLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    const int line = std::min(fontMetrics().horizontalAdvance(text()), kHintWidth);
    const int width = std::max(line, 1) + m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize TWrappingLabel::minimumSizeHint() const {
    const int width = fontMetrics().averageCharWidth() * 4;
    return {width, heightForWidth(std::max(width, this->width()))};
}

void TWrappingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics = fontMetrics();
    const QRect area = contentsRect();
    int baseline = area.top() + metrics.ascent();
    for (const QString& line : Lines()) {
        painter.drawText(QPoint(area.left(), baseline), line);
        baseline += metrics.lineSpacing();
    }
}
