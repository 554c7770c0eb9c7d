#include "ui/window/ServerColumn.hpp"

#include "platform/language/Language.hpp"
#include "ui/look/Style.hpp"
#include "ui/look/Widgets.hpp"
#include "ui/window/RemovalQuestion.hpp"
#include "ui/window/ServerColumnRows.hpp"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Look::qs;
using ServerColumnRows::itemSpacing;
using ServerColumnRows::listFrame;
constexpr int dividerMargin = 4;
constexpr const char* deviceProperty = "device";
constexpr const char* serverProperty = "server";

// Takes every item out of a layout; the widgets go once the current event is over, because one of
// them may be running the menu or button that caused the change.
void clear(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

ServerColumn::ServerColumn(std::shared_ptr<PairModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model))
{
    setMaximumWidth(widestPoints);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    // One point either side, where the server list's border is drawn.
    column->setContentsMargins(1, 0, 1, 0);
    column->setSpacing(itemSpacing);

    column->addWidget(Look::plainLabel(qs(i18n("Servers")), Style::Text::headline, this));
    auto* note = Look::plainLabel(qs(i18n("Checked servers get the device's key.")), Style::Text::caption, this);
    Style::setTextColor(note, Style::secondary());
    column->addWidget(note);
    column->addWidget(buildListTools());

    auto* list = new QScrollArea(this);
    list_ = list;
    list->setFrameShape(QFrame::NoFrame);
    list->setWidgetResizable(true);
    list->setMinimumHeight(listMinimumHeight);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setAccessibleName(qs(i18n("Servers")));
    list->setFocusPolicy(Qt::NoFocus); // the tick boxes are the tab stops; the list follows them
    list->installEventFilter(this);     // its border moves with it
    auto* rows = new QWidget(list);
    rows->setBackgroundRole(QPalette::Base);
    rows->setAutoFillBackground(true);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(listFrame - 1, listFrame, listFrame - 1, listFrame); // inside the border
    rowsLayout->setSpacing(0);
    serverRows_ = new QVBoxLayout();
    serverRows_->setSpacing(0);
    rowsLayout->addLayout(serverRows_);
    rowsLayout->addStretch(1);
    list->setWidget(rows);
    column->addWidget(list, 1);

    addButton_ = new QPushButton(qs(i18n("Add From SSH Config…")), this);
    addButton_->setAutoDefault(true); // Enter presses it when it has the focus
    connect(addButton_, &QPushButton::clicked, this, &ServerColumn::addServerRequested);
    column->addWidget(addButton_, 0, Qt::AlignLeft);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addSpacing(dividerMargin);
    column->addWidget(divider);
    column->addSpacing(dividerMargin);

    column->addWidget(Look::plainLabel(qs(i18n("Paired Devices")), Style::Text::headline, this));
    // TRANSLATORS: under "Paired Devices" while no device is paired.
    noDevices_ = Look::plainLabel(qs(i18n("None yet.")), Style::Text::body, this);
    Style::setTextColor(noDevices_, Style::secondary());
    column->addWidget(noDevices_);
    auto* devices = new DeviceList(this);
    devices_ = devices;
    deviceRows_ = devices->rows();
    column->addWidget(devices_);

    // Asked again while the answer is "none", so the row changes once the user starts a server; a
    // server that answers is not asked every few seconds (each check is a line in its log).
    sshCheck_ = new QTimer(this);
    sshCheck_->setInterval(sshCheckMilliseconds);
    connect(sshCheck_, &QTimer::timeout, this, [this] { model_->checkLocalSsh(); });

    refreshAll();
}

// Not a fixed minimum width, which would win over the layout's: the row of "Check All", "Check None"
// and the count is wider than `widthPoints` in some languages.
QSize ServerColumn::minimumSizeHint() const
{
    return QWidget::minimumSizeHint().expandedTo(QSize(widthPoints, 0));
}

// The filter field, "Check All", "Check None" and the count of ticked servers.
QWidget* ServerColumn::buildListTools()
{
    auto* tools = new QWidget(this);
    auto* layout = new QVBoxLayout(tools);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    filter_ = new QLineEdit(tools);
    filter_->setPlaceholderText(qs(i18n("Filter by name, account or address")));
    filter_->setAccessibleName(qs(i18n("Filter Servers")));
    filter_->setClearButtonEnabled(true);
    filter_->installEventFilter(this); // Escape clears it
    connect(filter_, &QLineEdit::textChanged, this, &ServerColumn::applyFilter);
    layout->addWidget(filter_);

    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    for (const auto& [label, on] : {std::pair{qs(i18n("Check All")), true}, {qs(i18n("Check None")), false}}) {
        auto* button = new QPushButton(label, tools);
        button->setAutoDefault(true);
        connect(button, &QPushButton::clicked, this, [this, on] { tickShown(on); });
        row->addWidget(button);
    }
    row->addStretch(1);
    count_ = Look::plainLabel(QString(), Style::Text::caption, tools);
    Style::setTextColor(count_, Style::secondary());
    row->addWidget(count_, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    return tools;
}

// The list's border, drawn here a point outside the list rather than by the list on its own edge: at a
// fractional scale the list's last column of pixels may fall outside what it may paint, and a side of
// its border would go missing.
void ServerColumn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Mid), 0)); // one device pixel at every scale
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(list_->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5));
}

bool ServerColumn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) update();
    // Escape empties a filter that holds text; an empty one lets Escape do what it does in the window.
    if (watched == filter_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
        && !filter_->text().isEmpty()) {
        filter_->clear();
        return true;
    }
    if (watched == window() && event->type() == QEvent::WindowActivate) model_->checkLocalSsh();
    return QWidget::eventFilter(watched, event);
}

void ServerColumn::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    window()->installEventFilter(this); // its activation
    model_->checkLocalSsh();
    refreshSubtitles();
}

void ServerColumn::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    sshCheck_->stop();
}

void ServerColumn::refresh(PairModel::Field field)
{
    switch (field) {
    case PairModel::Field::config: rebuildServers(); break;
    case PairModel::Field::selected:
        refreshTicks();
        refreshCount();
        break;
    case PairModel::Field::localSsh: refreshSubtitles(); break;
    case PairModel::Field::accounts:
        refreshSubtitles(); // the filter looks in the accounts too
        applyFilter();
        break;
    case PairModel::Field::devices: rebuildDevices(); break;
    default: break;
    }
}

void ServerColumn::setFilter(const QString& text) { filter_->setText(text); }

std::vector<ServerRow*> ServerColumn::rows() const
{
    std::vector<ServerRow*> found;
    for (int i = 0; i < serverRows_->count(); ++i) {
        if (auto* row = dynamic_cast<ServerRow*>(serverRows_->itemAt(i)->widget())) found.push_back(row);
    }
    return found;
}

void ServerColumn::applyFilter()
{
    const QString text = filter_->text().trimmed();
    for (ServerRow* row : rows()) row->setVisible(text.isEmpty() || row->matches(text));
}

void ServerColumn::tickShown(bool on)
{
    std::vector<std::string> names;
    for (ServerRow* row : rows()) {
        if (!row->isHidden()) names.push_back(row->entryName());
    }
    model_->setSelected(names, on);
}

void ServerColumn::refreshCount()
{
    const auto& servers = model_->config().servers;
    const auto ticked = std::ranges::count_if(servers, [&](const PairEntry& e) { return model_->isSelected(e.name); });
    const std::string total = std::to_string(servers.size());
    // TRANSLATORS: beside "Check None": {count} of the {total} servers in the list are checked.
    count_->setText(qs(i18np("{count} of {total} checked", "{count} of {total} checked", static_cast<unsigned long>(ticked),
                             {{"total", total}})));
}

void ServerColumn::refreshSubtitles()
{
    for (ServerRow* row : rows()) row->refreshSubtitle(*model_);
    const bool missing = !model_->silentLocalPorts().empty();
    if (missing && isVisible()) sshCheck_->start();
    else sshCheck_->stop();
}

void ServerColumn::refreshAll()
{
    rebuildServers();
    rebuildDevices();
}

// The list may change while the user works in it (another program edits the file): a server whose
// tick box has the focus keeps it in the new rows.
void ServerColumn::rebuildServers()
{
    const QWidget* focus = window()->focusWidget();
    QString focused;
    for (int i = 0; i < serverRows_->count(); ++i)
        if (QWidget* row = serverRows_->itemAt(i)->widget(); row && row->isAncestorOf(focus))
            focused = row->property(serverProperty).toString();
    clear(serverRows_);
    for (const PairEntry& entry : model_->config().servers) {
        const QString name = QString::fromStdString(entry.name);
        auto* row = new ServerRow(model_, entry, this);
        row->setProperty(serverProperty, name);
        serverRows_->addWidget(row);
        if (!focused.isEmpty() && name == focused) {
            row->show();
            row->focusTick();
            focused.clear();
        }
    }
    if (!focused.isEmpty()) addButton_->setFocus(Qt::OtherFocusReason);
    applyFilter();
    refreshCount();
}

void ServerColumn::refreshTicks()
{
    for (ServerRow* row : rows()) row->refreshTick(*model_);
}

void ServerColumn::rebuildDevices()
{
    // The device whose button has the focus keeps it in the new rows; a removed one's goes to "Add From
    // SSH Config…". Moved before the old rows go, or Qt would hand it to the next device's button.
    QString focused;
    for (int i = 0; i < deviceRows_->count(); ++i)
        if (QWidget* row = deviceRows_->itemAt(i)->widget(); row && row->isAncestorOf(window()->focusWidget()))
            focused = row->property(deviceProperty).toString();
    std::vector<QWidget*> old;
    while (QLayoutItem* item = deviceRows_->takeAt(0)) {
        if (item->widget()) old.push_back(item->widget());
        delete item;
    }

    const std::vector<std::string>& devices = model_->devices();
    noDevices_->setVisible(devices.empty());
    for (const std::string& device : devices) {
        QWidget* row = deviceRow(device);
        deviceRows_->addWidget(row);
        row->show(); // now rather than after the event: the list's height counts shown rows only
        if (!focused.isEmpty() && row->property(deviceProperty).toString() == focused) {
            row->findChild<QPushButton*>()->setFocus(Qt::OtherFocusReason);
            static_cast<QScrollArea*>(devices_)->ensureWidgetVisible(row);
            focused.clear();
        }
    }
    if (!focused.isEmpty()) addButton_->setFocus(Qt::OtherFocusReason);
    for (QWidget* row : old) {
        row->hide();
        row->deleteLater(); // after the current event, which may come from the row's own button
    }
    devices_->updateGeometry();
}

QWidget* ServerColumn::deviceRow(const std::string& device)
{
    const QString text = QString::fromStdString(device);
    auto* row = new QWidget(this); // reparented into the list by its layout
    row->setProperty(deviceProperty, text);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new DeviceName(text, row), 1, Qt::AlignVCenter);

    auto* remove = new QPushButton(qs(i18n("Remove From Servers")), row);
    remove->setAutoDefault(true);
    remove->setToolTip(qs(i18n("Removes this device's key from every server in the list")));
    std::weak_ptr<PairModel> weak = model_;
    connect(remove, &QPushButton::clicked, row, [this, weak, device, text] {
        const std::size_t servers = model_->config().servers.size();
        askToRemoveDevice(this, text, servers, [weak, device] {
            if (auto model = weak.lock()) model->revokeDevice(device);
        });
    });
    layout->addWidget(remove, 0, Qt::AlignVCenter);
    return row;
}
