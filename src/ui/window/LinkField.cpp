/*
 * A read-only, frameless line that shows a link shortened in the middle until it gets focus, then
 * behaves as an ordinary line edit holding the full text. Painting alone shortens it, so text()
 * and copying keep the whole link.
 */
#include "ui/window/LinkField.hpp"

#include "ui/look/Style.hpp"

#include <QPainter>

LinkField::LinkField(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setFrame(false);
    setFont(Style::monospaced(Style::Text::caption2));
    setFocusPolicy(Qt::ClickFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LinkField::setLink(const QString& link)
{
    // An unchanged link returns early, which keeps the user's selection and cursor position.
    if (link == text()) return;
    setText(link);
    // setText leaves the cursor at the end, which would scroll a long link's beginning out of
    // view.
    setCursorPosition(0);
    setAccessibleName(link);
}

QRect LinkField::textArea() const
{
    const QMargins margins = textMargins();
    return contentsRect().marginsRemoved(margins).adjusted(2, 0, -2, 0);
}

QString LinkField::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, textArea().width());
}

QSize LinkField::sizeHint() const
{
    const QSize base = QLineEdit::sizeHint();
    // The extra 8 covers the 2 that textArea trims from each side, with 4 to spare.
    return {fontMetrics().horizontalAdvance(text()) + 8, base.height()};
}

QSize LinkField::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("tarnwick://…")) + 8, QLineEdit::minimumSizeHint().height()};
}

void LinkField::paintEvent(QPaintEvent* event)
{
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(textArea(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}
