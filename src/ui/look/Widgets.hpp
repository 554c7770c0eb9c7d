#pragma once

#include "ui/look/Style.hpp"

#include <QString>

#include <string_view>

class QLabel;
class QVBoxLayout;
class QWidget;

// The pieces every screen and dialog of the app builds the same way.
namespace Look {

// Margin and spacings of the app's dialogs, in points.
constexpr int dialogMargin = 20;
constexpr int dialogItemSpacing = 12;
constexpr int captionSpacing = 4; // between a field's caption and the field

// UTF-8 text for Qt.
inline QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A label that shows its text as it is (never as markup) in one of the look's text styles.
QLabel* plainLabel(const QString& text, Style::Text style, QWidget* parent);

// A dialog's column of items, with the dialog margin and spacing.
QVBoxLayout* dialogColumn(QWidget* dialog);

// A caption over its field, the caption naming the field for the keyboard and for screen readers.
QVBoxLayout* captioned(QLabel* caption, QWidget* field);

} // namespace Look
