/*
 * Shows log lines in a read-only text field laid over a frame that paints the rounded background
 * and the focus ring itself. showLines replaces the text only when it has to and otherwise
 * appends, so selection and scroll position survive a growing log. showFirstFailure moves the
 * cursor and both scroll bars to the first line that starts with the failure mark.
 */
#include "ui/LogBox.hpp"

#include "ui/Style.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr double cornerRadius = 8;
constexpr double fillOpacity = 0.4;
constexpr int innerMargin = 8;
constexpr double focusFrameWidth = 2;

QString joined(const std::vector<std::string>& lines)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines) list << QString::fromStdString(line);
    return list.join(QLatin1Char('\n'));
}

} // namespace

LogBox::LogBox(QWidget* parent) : QFrame(parent), text_(new QPlainTextEdit(this))
{
    setFixedHeight(heightPoints);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    text_->setReadOnly(true);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setFont(Style::monospaced(Style::Text::caption));
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text_->installEventFilter(this);
    // Comes after setReadOnly, which sets interaction flags of its own and would overwrite these.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->document()->setDocumentMargin(innerMargin);
    text_->viewport()->setAutoFillBackground(false);
    text_->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { background: transparent; } QAbstractScrollArea::corner { background: transparent; border: none; }"));
    text_->setAccessibleName(QStringLiteral("Log"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text_);
}

void LogBox::showLines(const std::vector<std::string>& lines)
{
    const QString wanted = joined(lines);
    const QString shown = text_->toPlainText();
    if (wanted == shown) return;

    QScrollBar* bar = text_->verticalScrollBar();
    // Read before the text changes, because added lines raise the maximum and the old position
    // would no longer count as the end.
    const bool followingEnd = bar->value() == bar->maximum();
    // New lines at the end keep the user's selection and scroll position; anything else starts over.
    if (!shown.isEmpty() && wanted.startsWith(shown + QLatin1Char('\n'))) {
        // appendPlainText starts a new line by itself, so the separating newline is skipped: with
        // "a\nb" shown and "a\nb\nc" wanted, mid(4) leaves "c".
        text_->appendPlainText(wanted.mid(shown.size() + 1));
    } else {
        text_->setPlainText(wanted);
    }
    if (followingEnd) bar->setValue(bar->maximum());
}

QString LogBox::text() const
{
    return text_->toPlainText();
}

bool LogBox::showFirstFailure()
{
    QTextBlock failure = text_->document()->firstBlock();
    while (failure.isValid() && !failure.text().startsWith(failureMark)) failure = failure.next();
    if (!failure.isValid()) return false;
    // Keyboard selection starts there too.
    text_->setTextCursor(QTextCursor(failure));
    // Without wrapping each block is one line and the bar counts lines, so the block number is the
    // scroll value. The bar caps it at its maximum, so a failure near the end appears below the
    // top.
    text_->verticalScrollBar()->setValue(failure.blockNumber());
    text_->horizontalScrollBar()->setValue(0);
    return true;
}

int LogBox::firstShownLine() const
{
    return text_->verticalScrollBar()->value();
}

bool LogBox::eventFilter(QObject* watched, QEvent* event)
{
    // The focus belongs to the text field but the ring is drawn by this frame, so a focus change
    // must ask for a repaint here. The event itself still goes on to its target.
    if (watched == text_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    return QFrame::eventFilter(watched, event);
}

void LogBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Style::quaternaryFill();
    fill.setAlphaF(static_cast<float>(fill.alphaF() * fillOpacity));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, fill);
    if (text_->hasFocus()) {
        // A stroke is centred on its path, so moving the path in by half the width (1 of 2) keeps
        // the whole ring inside the widget.
        const double inset = focusFrameWidth / 2;
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cornerRadius, cornerRadius);
        painter.strokePath(frame, QPen(Style::focusFrame(), focusFrameWidth));
    }
}
