#include "ui/window/AddressLine.hpp"

#include "platform/language/Language.hpp"
#include "ui/look/Style.hpp"
#include "ui/look/Widgets.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using Look::qs;

QString useAnother()
{
    return qs(i18n("Use Another Address"));
}

// "10.8.0.5 (VPN tun0)"
QString menuEntry(const Platform::NetworkAddress& address)
{
    // TRANSLATORS: a menu entry: an address of this computer and the network it is on ("10.8.0.5 (VPN tun0)").
    return qs(i18n("{address} ({network})", {{"address", address.address}, {"network", Platform::networkName(address)}}));
}

} // namespace

AddressLine::AddressLine(std::shared_ptr<PairModel> model, QWidget* parent) : QWidget(parent), model_(std::move(model))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    hint_ = Look::plainLabel(QString(), Style::Text::callout, this);
    hint_->setWordWrap(true);
    hint_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Style::setTextColor(hint_, Style::warning());
    column->addWidget(hint_);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch(1);
    where_ = Look::plainLabel(QString(), Style::Text::caption, this);
    Style::setTextColor(where_, Style::secondary());
    row->addWidget(where_, 0, Qt::AlignVCenter);

    // TRANSLATORS: a small button under the QR code that opens a menu of this computer's other addresses.
    other_ = new QPushButton(qs(i18nc("the address in the pairing link", "Change")), this);
    other_->setAccessibleName(useAnother());
    other_->setToolTip(useAnother());
    other_->setFont(Style::font(Style::Text::caption));
    menu_ = new QMenu(other_);
    menu_->setAccessibleName(useAnother());
    other_->setMenu(menu_);
    row->addWidget(other_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    column->addLayout(row);

    refresh();
}

void AddressLine::refresh()
{
    const auto& inLink = model_->linkAddress();
    // TRANSLATORS: under the QR code: {where} is the network and address the phone must reach, such as
    // "on Wi-Fi wlp2s0, 192.168.1.20".
    where_->setText(inLink ? qs(Platform::listeningOn(*inLink)) : QString());
    hint_->setText(qs(model_->addressHint()));
    hint_->setVisible(!model_->addressHint().empty());

    // The action chosen may be the one running this (the choice starts the pairing again): old actions
    // go once control is back in the event loop.
    for (QAction* action : menu_->actions()) {
        menu_->removeAction(action);
        action->deleteLater();
    }
    for (const Platform::NetworkAddress& address : model_->addresses()) {
        if (inLink && address == *inLink) continue;
        const std::string chosen = address.address;
        menu_->addAction(menuEntry(address), this, [this, chosen] { model_->useAddress(chosen); });
    }
    other_->setVisible(!menu_->isEmpty());
}
