/*
 * Shows the model's servers as tick rows in a scrolling list and its paired devices as rows below,
 * and sends clicks back to the model. The constructor builds the fixed parts once; after that,
 * refresh() is told which model field changed and updates just the rows that depend on it. Rows
 * keep their own copy of the server or device name they act on, so a click doesn't rely on
 * positions in the model's lists. Click handlers only call the model; rows are added and dropped
 * by the rebuild methods.
 */
#include "ui/ServerColumn.hpp"

#include "ui/ServerSubtitle.hpp"
#include "ui/Style.hpp"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int itemSpacing = 10;
constexpr int dividerMargin = 4;
constexpr int rowLineSpacing = 2;
constexpr int rowPadding = 6;
constexpr int listFrame = 4; // the list's frame and inner margin on each side

QLabel* label(const QString& text, Style::Text style, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(Style::font(style));
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Takes every item out of a layout; the widgets go once the current event is over, because one of
// them may be running the menu or button that caused the change.
void clear(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deletion is deferred, so without hiding them the old widgets could still show among
            // the new rows for a moment.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the item to the caller, and deleting it doesn't delete the widget it
        // held.
        delete item;
    }
}

// One server: a tick box with the name, the subtitle under the name, "Remove From List" on secondary click.
class ServerRow : public QWidget {
public:
    ServerRow(const std::shared_ptr<PairModel>& model, const PairEntry& entry, const std::string& loginName,
              QWidget* parent)
        : QWidget(parent), model_(model), name_(entry.name)
    {
        const QString name = QString::fromStdString(entry.name);
        const QString subtitleText = QString::fromStdString(serverSubtitle(entry, loginName));
        tick_ = new QCheckBox(this);
        tick_->setChecked(model->isSelected(entry.name));
        tick_->setAccessibleName(name);
        tick_->setAccessibleDescription(subtitleText);
        // clicked comes from the user's action alone, unlike toggled, which setChecked() would
        // also emit. So refreshTick() can copy the model's state into the box without sending it
        // back to the model.
        connect(tick_, &QCheckBox::clicked, this, [this](bool on) {
            if (auto model = model_.lock()) model->setSelected(name_, on);
        });

        auto* subtitle = label(QString(), Style::Text::caption, this);
        Style::setTextColor(subtitle, Style::secondary());
        // The width of the tick mark plus its gap, so the subtitle starts under the first letter
        // of the name and not under the box.
        const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, tick_)
                           + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, tick_);
        subtitle->setContentsMargins(indent, 0, 0, 0);

        // Long names and subtitles end in an ellipsis rather than running under the list's edge.
        const int textWidth = ServerColumn::widthPoints - 2 * listFrame - 2 * rowPadding - indent
                              - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // The room for text is 320 - 2 × 4 - 2 × 6 = 300 points, less the indent and a scroll bar,
        // which is allowed for even while the list is too short to need one.
        const QString shownName = tick_->fontMetrics().elidedText(name, Qt::ElideRight, textWidth);
        // Doubling comes after shortening, so the width is measured on the text as it is drawn and
        // the cut can't split a doubled "&&".
        tick_->setText(QString(shownName).replace(QLatin1Char('&'), QStringLiteral("&&"))); // no mnemonics
        subtitle->setText(subtitle->fontMetrics().elidedText(subtitleText, Qt::ElideRight, textWidth));
        // Compares the shown texts with the full ones, so the tooltip appears only when at least
        // one of them was cut.
        if (shownName != name || subtitle->text() != subtitleText)
            setToolTip(name + QLatin1Char('\n') + subtitleText);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(rowPadding, rowPadding / 2, rowPadding, rowPadding / 2);
        layout->setSpacing(rowLineSpacing);
        layout->addWidget(tick_);
        layout->addWidget(subtitle);
    }

    void refreshTick(const PairModel& model) { tick_->setChecked(model.isSelected(name_)); }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu menu(this);
        QAction* remove = menu.addAction(QStringLiteral("Remove From List"));
        // exec() waits until the menu closes and returns null when it is dismissed, which differs
        // from `remove`, so nothing is removed then.
        if (menu.exec(event->globalPos()) != remove) return;
        if (auto model = model_.lock()) model->removeServer(name_);
    }

private:
    // Weak, so a row doesn't keep the model alive by itself; once the model is gone, the handlers
    // do nothing.
    std::weak_ptr<PairModel> model_;
    std::string name_;
    QCheckBox* tick_;
};

} // namespace

ServerColumn::ServerColumn(std::shared_ptr<PairModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model))
{
    setFixedWidth(widthPoints);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(itemSpacing);

    column->addWidget(label(QStringLiteral("Servers"), Style::Text::headline, this));
    auto* note = label(QStringLiteral("Checked servers get the device's key."), Style::Text::caption, this);
    Style::setTextColor(note, Style::secondary());
    column->addWidget(note);

    auto* list = new QScrollArea(this);
    list->setWidgetResizable(true);
    list->setMinimumHeight(listMinimumHeight);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setAccessibleName(QStringLiteral("Servers"));
    auto* rows = new QWidget(list);
    rows->setBackgroundRole(QPalette::Base);
    rows->setAutoFillBackground(true);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(2, 4, 2, 4); // with the frame: listFrame
    rowsLayout->setSpacing(0);
    // The server rows have a layout of their own inside rowsLayout. clear() can then empty it
    // without taking out the stretch below, which keeps a short list at the top.
    serverRows_ = new QVBoxLayout();
    serverRows_->setSpacing(0);
    rowsLayout->addLayout(serverRows_);
    rowsLayout->addStretch(1);
    list->setWidget(rows);
    // The only item in the column with a stretch factor, so the list takes the spare height when
    // the window grows.
    column->addWidget(list, 1);

    addButton_ = new QPushButton(QStringLiteral("Add From SSH Config…"), this);
    connect(addButton_, &QPushButton::clicked, this, &ServerColumn::addServerRequested);
    column->addWidget(addButton_, 0, Qt::AlignLeft);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addSpacing(dividerMargin);
    column->addWidget(divider);
    column->addSpacing(dividerMargin);

    column->addWidget(label(QStringLiteral("Paired Devices"), Style::Text::headline, this));
    noDevices_ = label(QStringLiteral("None yet."), Style::Text::body, this);
    Style::setTextColor(noDevices_, Style::secondary());
    column->addWidget(noDevices_);
    deviceRows_ = new QVBoxLayout();
    deviceRows_->setSpacing(itemSpacing);
    column->addLayout(deviceRows_);

    // Has to come after both row layouts and noDevices_ are created, because the rebuild methods
    // use these pointers and nothing sets them earlier.
    refreshAll();
}

void ServerColumn::refresh(PairModel::Field field)
{
    // A changed selection only updates the existing ticks, which keeps the clicked box and its
    // keyboard focus in place. A changed config can add, drop or alter servers, so it builds the
    // rows anew, and each new row reads its tick from the model.
    switch (field) {
    case PairModel::Field::config: rebuildServers(); break;
    case PairModel::Field::selected: refreshTicks(); break;
    case PairModel::Field::devices: rebuildDevices(); break;
    default: break;
    }
}

void ServerColumn::refreshAll()
{
    rebuildServers();
    rebuildDevices();
}

void ServerColumn::rebuildServers()
{
    clear(serverRows_);
    const std::string loginName = model_->system()->loginName();
    for (const PairEntry& entry : model_->config().servers)
        serverRows_->addWidget(new ServerRow(model_, entry, loginName, this));
}

void ServerColumn::refreshTicks()
{
    for (int i = 0; i < serverRows_->count(); ++i) {
        // ServerRow has no Q_OBJECT macro, so qobject_cast can't be used to recognise it.
        if (auto* row = dynamic_cast<ServerRow*>(serverRows_->itemAt(i)->widget())) row->refreshTick(*model_);
    }
}

void ServerColumn::rebuildDevices()
{
    clear(deviceRows_);
    const std::vector<std::string>& devices = model_->devices();
    noDevices_->setVisible(devices.empty());
    for (const std::string& device : devices) deviceRows_->addWidget(deviceRow(device));
}

QWidget* ServerColumn::deviceRow(const std::string& device)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* remove = new QPushButton(QStringLiteral("Remove From Servers"), row);
    remove->setToolTip(QStringLiteral("Removes this device's key from every server in the list"));

    const QString text = QString::fromStdString(device);
    auto* name = new QLabel(row);
    name->setTextFormat(Qt::PlainText);
    name->setFont(Style::monospaced(Style::Text::body));
    // What the button and the gap leave of the column: with a button 150 points wide, 320 - 150 -
    // 8 = 162 points. The gap is read back from the layout, so setSpacing() must come first.
    const int nameWidth = widthPoints - remove->sizeHint().width() - layout->spacing();
    // Cut in the middle, so both the start and the end of a long device name stay readable.
    name->setText(name->fontMetrics().elidedText(text, Qt::ElideMiddle, nameWidth));
    name->setAccessibleName(text);
    if (name->text() != text) name->setToolTip(text);
    layout->addWidget(name, 0, Qt::AlignVCenter);
    layout->addStretch(1);

    std::weak_ptr<PairModel> weak = model_;
    // Captures a copy of the device name, since the click comes long after the caller's reference
    // may have ended.
    connect(remove, &QPushButton::clicked, row, [weak, device] {
        if (auto model = weak.lock()) model->revokeDevice(device);
    });
    layout->addWidget(remove, 0, Qt::AlignVCenter);
    return row;
}
