#include "ui/LogBox.hpp"

#include "ui/Style.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr double cornerRadius = 8;
constexpr double fillOpacity = 0.4;
constexpr int innerMargin = 8;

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
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->document()->setDocumentMargin(innerMargin);
    text_->viewport()->setAutoFillBackground(false);
    text_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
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
    const bool followingEnd = bar->value() == bar->maximum();
    // New lines at the end keep the user's selection and scroll position; anything else starts over.
    if (!shown.isEmpty() && wanted.startsWith(shown + QLatin1Char('\n'))) {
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

void LogBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Style::quaternaryFill();
    fill.setAlphaF(static_cast<float>(fill.alphaF() * fillOpacity));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, fill);
}
