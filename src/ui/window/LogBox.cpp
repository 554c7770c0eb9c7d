/*
 * Turns log entries into lines of a read-only text widget, one text block per line, and paints the
 * rounded background and focus frame behind it. The text document is the only record of what is
 * shown: each update compares the wanted lines with it, then either adds the missing tail or
 * refills it. Line lookups walk the same blocks and use the vertical scroll bar's value as a
 * document position.
 */
#include "ui/window/LogBox.hpp"

#include "platform/language/Language.hpp"
#include "ui/look/Style.hpp"
#include "ui/look/Widgets.hpp"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr double cornerRadius = 8;
constexpr double fillOpacity = 0.4;
constexpr int innerMargin = 8;
constexpr double focusFrameWidth = 2;

// Longer words than this are keys, fingerprints or paths: wrapping their line would not make it fit, only
// split what the user copies.
constexpr qsizetype longestWrappedWord = 40;

// One entry of the log can span several lines (a failure and the key line to add by hand).
QStringList shownLinesOf(const std::vector<std::string>& entries)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(entries.size()));
    // An entry "a\nb" gives two lines and an empty entry gives one blank line, so the reserved
    // size is only a lower bound.
    for (const std::string& entry : entries) list << QString::fromStdString(entry).split(QLatin1Char('\n'));
    return list;
}

bool keptWhole(const QString& line)
{
    // Only spaces separate words. A word of 40 characters still wraps; one of 41 keeps its entire
    // line unbroken.
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return std::any_of(words.begin(), words.end(), [](const QString& word) { return word.size() > longestWrappedWord; });
}

} // namespace

LogBox::LogBox(QWidget* parent) : QFrame(parent), text_(new QTextEdit(this))
{
    setFixedHeight(heightPoints);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    text_->setReadOnly(true);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setFont(Style::monospaced(Style::Text::caption));
    text_->setAcceptRichText(false);
    text_->setLineWrapMode(QTextEdit::WidgetWidth);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Focus goes to the inner widget, while the frame for it is painted here, so its focus events
    // have to be watched.
    text_->installEventFilter(this);
    // Must follow setReadOnly, which resets these flags to mouse selection only.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->document()->setDocumentMargin(innerMargin);
    text_->viewport()->setAutoFillBackground(false);
    text_->setStyleSheet(QStringLiteral(
        "QTextEdit { background: transparent; } QAbstractScrollArea::corner { background: transparent; border: none; }"));
    // TRANSLATORS: the screen reader's name of the box with the pairing's log lines.
    text_->setAccessibleName(Look::qs(i18nc("the pairing's log lines", "Log")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text_);
}

void LogBox::showLines(const std::vector<std::string>& lines)
{
    const QStringList wanted = shownLinesOf(lines);
    const QString shown = text_->toPlainText();
    if (wanted.join(QLatin1Char('\n')) == shown) return;

    QScrollBar* bar = text_->verticalScrollBar();
    // Read before the text changes, since added lines raise the maximum. An empty box counts as
    // being at its end.
    const bool followingEnd = bar->value() == bar->maximum();
    // New lines at the end keep the user's selection and scroll position; anything else starts over.
    const QStringList shownLines = shown.isEmpty() ? QStringList() : shown.split(QLatin1Char('\n'));
    // With "a, b" shown, "a, b, c" appends only "c"; "a" or "a, x" refills the box.
    if (shownLines.isEmpty() || wanted.size() <= shownLines.size() || wanted.mid(0, shownLines.size()) != shownLines) {
        text_->clear();
        appendLines(wanted);
    } else {
        appendLines(wanted.mid(shownLines.size()));
    }
    if (followingEnd) bar->setValue(bar->maximum());
}

// Inserted as plain text, whatever the line holds; a line that must stay whole is marked unbreakable.
void LogBox::appendLines(const QStringList& lines)
{
    QTextCursor cursor(text_->document());
    cursor.movePosition(QTextCursor::End);
    const bool empty = text_->document()->isEmpty();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // An empty document already has one block, which takes the first line; a break there would
        // leave a blank line on top.
        if (i > 0 || !empty) cursor.insertBlock();
        QTextBlockFormat format = cursor.blockFormat();
        // Set for every line, false included, because a new block inherits the format of the one
        // before it.
        format.setNonBreakableLines(keptWhole(lines[i]));
        cursor.setBlockFormat(format);
        cursor.insertText(lines[i]);
    }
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
    // Scrolling comes after the cursor is set, as setting it can scroll the view too. The bar
    // stops at its maximum, so a failure near the end may sit below the top.
    const QRectF place = text_->document()->documentLayout()->blockBoundingRect(failure);
    text_->verticalScrollBar()->setValue(static_cast<int>(place.top()));
    text_->horizontalScrollBar()->setValue(0);
    return true;
}

int LogBox::firstShownLine() const
{
    const int top = text_->verticalScrollBar()->value();
    const QAbstractTextDocumentLayout* layout = text_->document()->documentLayout();
    // A partly visible line counts as shown: with the top at 24, a block ending at 24 is passed
    // over and one ending at 25 is returned. The walk stops at the last block, so the result is
    // valid even for an empty log.
    QTextBlock block = text_->document()->firstBlock();
    while (block.next().isValid() && layout->blockBoundingRect(block).bottom() <= top) block = block.next();
    return block.blockNumber();
}

bool LogBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == text_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    // The event is passed on, so the text widget still handles its own focus change.
    return QFrame::eventFilter(watched, event);
}

void LogBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Style::quaternaryFill();
    // Scales the colour's own opacity: 0.5 would become 0.2.
    fill.setAlphaF(static_cast<float>(fill.alphaF() * fillOpacity));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, fill);
    if (text_->hasFocus()) {
        // A pen is centred on its path, so moving the path in by half the width (1 of 2) keeps the
        // stroke from being cut off at the widget's edge.
        const double inset = focusFrameWidth / 2;
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cornerRadius, cornerRadius);
        painter.strokePath(frame, QPen(Style::focusFrame(), focusFrameWidth));
    }
}
