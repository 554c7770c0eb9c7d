#pragma once

#include "model/PairModel.hpp"

#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The window's left column: the servers with their tick boxes, the button that opens the add-server
// sheet, and the paired devices with their "Remove From Servers" buttons.
class ServerColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int widthPoints = 320;
    static constexpr int listMinimumHeight = 170;

    explicit ServerColumn(std::shared_ptr<PairModel> model, QWidget* parent = nullptr);
    void refresh(PairModel::Field field);

Q_SIGNALS:
    void addServerRequested();

private:
    void refreshAll();
    void rebuildServers();
    void refreshTicks();
    void rebuildDevices();
    QWidget* deviceRow(const std::string& device);

    const std::shared_ptr<PairModel> model_;
    QVBoxLayout* serverRows_;
    QVBoxLayout* deviceRows_;
    QLabel* noDevices_;
    QPushButton* addButton_;
};
