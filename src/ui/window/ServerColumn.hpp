#pragma once

#include "model/PairModel.hpp"

#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The window's left column: the servers with their tick boxes, the button that opens the add-server
// sheet, and the paired devices with their "Remove From Servers" buttons, each of which asks first.
// Both lists scroll when the column is too short for them.
class ServerColumn : public QWidget {
    Q_OBJECT
public:
    // The column's width: this much, and up to the widest when the window has room to spare.
    static constexpr int widthPoints = 320;
    static constexpr int widestPoints = 480;
    static constexpr int listMinimumHeight = 170;

    explicit ServerColumn(std::shared_ptr<PairModel> model, QWidget* parent = nullptr);
    void refresh(PairModel::Field field);

Q_SIGNALS:
    void addServerRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshAll();
    void rebuildServers();
    void refreshTicks();
    void rebuildDevices();
    QWidget* deviceRow(const std::string& device);

    const std::shared_ptr<PairModel> model_;
    QWidget* list_;
    QVBoxLayout* serverRows_;
    QWidget* devices_;
    QVBoxLayout* deviceRows_;
    QLabel* noDevices_;
    QPushButton* addButton_;
};
