/*
 * Holds the rows of the two lists: servers with a tick box and subtitle, and paired devices in a
 * scroll area sized by its rows. A server row keeps its whole texts apart from what its labels
 * show: refreshing the subtitle works them out from the model, and each resize shortens them again
 * to the new width. Ticks and removals go to the model, which a row holds weakly and locks for
 * each action. Device names follow the same pattern, with the whole name kept beside the shortened
 * one.
 */
#include "ui/window/ServerColumnRows.hpp"

#include "platform/language/Language.hpp"
#include "ui/look/Style.hpp"
#include "ui/look/Widgets.hpp"
#include "ui/window/ServerColumn.hpp"
#include "ui/window/ServerSubtitle.hpp"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Look::qs;
using ServerColumnRows::itemSpacing;
using ServerColumnRows::listFrame;
using ServerColumnRows::scrollBarGap;
constexpr int rowLineSpacing = 2;
constexpr int rowPadding = 6;

// What the filter looks in: the name, the account the phone signs in as, and the addresses.
QStringList searchedTexts(const PairEntry& entry, const std::optional<std::string>& account)
{
    QStringList texts{Look::qs(entry.name)};
    if (account) texts << Look::qs(*account);
    for (const std::string& host : entry.hosts.value_or(std::vector<std::string>{})) texts << Look::qs(host);
    return texts;
}

} // namespace

ServerRow::ServerRow(const std::shared_ptr<PairModel>& model, const PairEntry& entry, QWidget* parent)
    : QWidget(parent), model_(model), entry_(entry), entryName_(entry.name)
{
    const QString name = QString::fromStdString(entry.name);
    tick_ = new QCheckBox(this);
    tick_->setChecked(model->isSelected(entry.name));
    tick_->setAccessibleName(name);
    // clicked comes from the user alone; setChecked in refreshTick does not emit it, so a change
    // from the model is not sent back to it.
    connect(tick_, &QCheckBox::clicked, this, [this](bool on) {
        if (auto model = model_.lock()) model->setSelected(entryName_, on);
    });

    subtitle_ = Look::plainLabel(QString(), Style::Text::caption, this);
    // The distance from the tick box's left edge to its label, so that the subtitle starts under
    // the name.
    indent_ = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, tick_)
              + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, tick_);
    subtitle_->setContentsMargins(indent_, 0, 0, 0);
    // The texts are shortened to the row's width, whatever it is: their own lengths ask for none.
    tick_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    name_ = name;
    // Comes after the labels, the indent and the name are set, because it ends in elide, which
    // uses them all.
    refreshSubtitle(*model);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(rowPadding, rowPadding / 2, rowPadding, rowPadding / 2);
    layout->setSpacing(rowLineSpacing);
    layout->addWidget(tick_);
    layout->addWidget(subtitle_);
}

void ServerRow::refreshTick(const PairModel& model)
{
    tick_->setChecked(model.isSelected(entryName_));
}

void ServerRow::focusTick() { tick_->setFocus(Qt::OtherFocusReason); }

// A refusal replaces the usual subtitle, disables the tick box and keeps the missing SSH server
// from being mentioned. The filter's texts are renewed here too, so a filter applied afterwards
// sees the current account.
void ServerRow::refreshSubtitle(const PairModel& model)
{
    const auto refusal = model.phoneRefusal(entry_);
    const auto account = model.account(entry_);
    searched_ = searchedTexts(entry_, account);
    std::string text = refusal ? *refusal : serverSubtitle(entry_, account);
    const bool noSshServer = !refusal && model.localSshMissing(entry_);
    // TRANSLATORS: at the end of a server's subtitle: this computer's own server answers on no ssh port.
    if (noSshServer) text += " \u00b7 " + i18n("no SSH server running");
    subtitleText_ = Look::qs(text);
    tick_->setEnabled(!refusal);
    tick_->setAccessibleDescription(subtitleText_);
    Style::setTextColor(subtitle_, refusal || noSshServer ? Style::warning() : Style::secondary());
    // A row not yet on screen has no dependable width, so the column's base width less the list's
    // frame and the row's padding stands in until a resize brings the real one.
    elide(width() > 0 && isVisible() ? width() - 2 * rowPadding : ServerColumn::widthPoints - 2 * listFrame - 2 * rowPadding);
}

// The filter must occur whole within one text, in any case of letters: "WEB" finds "web-1", but a
// name and an address typed together find nothing.
bool ServerRow::matches(const QString& filter) const
{
    return std::ranges::any_of(searched_, [&](const QString& text) { return text.contains(filter, Qt::CaseInsensitive); });
}

void ServerRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elide(width() - 2 * rowPadding);
}

void ServerRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* remove = menu.addAction(qs(i18n("Remove From List")));
    // Dismissing the menu gives null, which differs from the action and leaves the list alone.
    if (menu.exec(event->globalPos()) != remove) return;
    if (auto model = model_.lock()) model->removeServer(entryName_);
}

// Long names and subtitles end in an ellipsis rather than running under the list's edge; the whole texts
// are then in the tooltip.
void ServerRow::elide(int rowTextWidth)
{
    // Both texts start after the indent, so it comes off: a row text width of 288 with an indent
    // of 20 leaves 268.
    const int textWidth = rowTextWidth - indent_;
    const QString shownName = tick_->fontMetrics().elidedText(name_, Qt::ElideRight, textWidth);
    // Doubled only after measuring: "A&B" is set as "A&&B" and drawn as "A&B".
    tick_->setText(QString(shownName).replace(QLatin1Char('&'), QStringLiteral("&&"))); // no mnemonics
    subtitle_->setText(subtitle_->fontMetrics().elidedText(subtitleText_, Qt::ElideRight, textWidth));
    // Compares the name before its ampersands were doubled; the tick box's own text would count
    // "A&B" as shortened.
    const bool shortened = shownName != name_ || subtitle_->text() != subtitleText_;
    setToolTip(shortened ? name_ + QLatin1Char('\n') + subtitleText_ : QString());
}

DeviceName::DeviceName(const QString& device, QWidget* parent) : QLabel(parent), device_(device)
{
    setTextFormat(Qt::PlainText);
    setFont(Style::monospaced(Style::Text::body));
    setAccessibleName(device);
    // With its width hint ignored, a long name can be squeezed by the row, and setting a shorter
    // text on resize does not ask for another width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(device);
}

// Measured from the whole name, since the label may hold a shortened one.
QSize DeviceName::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(device_), QLabel::sizeHint().height()};
}

void DeviceName::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // Cut in the middle, so that names differing only at their start or end stay distinguishable.
    setText(fontMetrics().elidedText(device_, Qt::ElideMiddle, width()));
    setToolTip(text() != device_ ? device_ : QString());
}

DeviceList::DeviceList(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus); // the buttons in it are the tab stops
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* content = new QWidget(this);
    content->setAutoFillBackground(false);
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(itemSpacing);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    // The buttons keep a gap from the scroll bar once there is one; without it they line up with the list.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int maximum) { rows_->setContentsMargins(0, 0, maximum > 0 ? scrollBarGap : 0, 0); });
}

// The preferred height stops growing at rowsAtMost rows, and the minimum below at rowsAtLeast;
// further rows are reached by scrolling. A width of 0 leaves the width to the column.
QSize DeviceList::sizeHint() const
{
    return {0, heightOfRows(rowsAtMost)};
}

QSize DeviceList::minimumSizeHint() const
{
    return {0, heightOfRows(rowsAtLeast)};
}

// Adds the heights of the first rows, with spacing only between them: three rows of 30 with a
// spacing of 8 give 106, and no rows give 0. A hidden row's layout item reports no height, so rows
// must be shown before this is asked.
int DeviceList::heightOfRows(int most) const
{
    int height = 0;
    for (int i = 0; i < rows_->count() && i < most; ++i)
        height += (i > 0 ? rows_->spacing() : 0) + rows_->itemAt(i)->sizeHint().height();
    return height;
}
