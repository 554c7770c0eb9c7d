/*
 * Builds the shared labels and layouts with the look's fonts and spacings already applied, so
 * callers only place the result.
 */
#include "ui/look/Widgets.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace Look {

QLabel* plainLabel(const QString& text, Style::Text style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Style::font(style));
    return label;
}

QVBoxLayout* dialogColumn(QWidget* dialog)
{
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(dialogMargin, dialogMargin, dialogMargin, dialogMargin);
    column->setSpacing(dialogItemSpacing);
    return column;
}

QVBoxLayout* captioned(QLabel* caption, QWidget* field)
{
    caption->setBuddy(field);
    // Created without a parent: the caller must add it to a layout, which then owns it and parents
    // both widgets.
    auto* item = new QVBoxLayout();
    item->setSpacing(captionSpacing);
    item->addWidget(caption);
    item->addWidget(field);
    return item;
}

} // namespace Look
