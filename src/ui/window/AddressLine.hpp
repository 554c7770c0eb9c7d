#pragma once

#include "model/PairModel.hpp"

#include <QWidget>

#include <memory>

class QLabel;
class QMenu;
class QPushButton;

// Under the QR code: where the phone must be to reach the link ("Listening on Wi-Fi wlp2s0,
// 192.168.1.20"), a menu of this computer's other addresses, each with its network, that starts the
// pairing again on the one chosen, and above them the model's hint when nothing has connected.
class AddressLine : public QWidget {
    Q_OBJECT
public:
    explicit AddressLine(std::shared_ptr<PairModel> model, QWidget* parent = nullptr);
    // Shows the model's addresses and hint.
    void refresh();

private:
    const std::shared_ptr<PairModel> model_;
    QLabel* hint_;
    QLabel* where_;
    QPushButton* other_;
    QMenu* menu_;
};
