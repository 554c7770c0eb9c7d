#pragma once

#include "model/PairModel.hpp"

#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;
class ServerRow;

// The window's left column: the servers with their tick boxes, the button that opens the add-server
// sheet, and the paired devices with their "Remove From Servers" buttons, each of which asks first.
// Both lists scroll when the column is too short for them. Above the servers, a filter (part of a
// name, an account or an address; Escape clears it) shows fewer rows, "Check All" and "Check None" tick
// what it shows, and a count says how many are ticked; hidden rows keep their ticks.
// While this computer has no SSH server, its row says so; the column asks again every few seconds
// while it is shown, and whenever the window is activated.
class ServerColumn : public QWidget {
    Q_OBJECT
public:
    // The column's width: this much (more where its texts need it, as in German), and up to the widest
    // when the window has room to spare.
    static constexpr int widthPoints = 320;
    static constexpr int widestPoints = 480;
    static constexpr int listMinimumHeight = 170;

    static constexpr int sshCheckMilliseconds = 5000;

    explicit ServerColumn(std::shared_ptr<PairModel> model, QWidget* parent = nullptr);
    void refresh(PairModel::Field field);
    // Shows the rows that match `text` (all when it is empty), as typing it in the filter field does.
    void setFilter(const QString& text);
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void addServerRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildListTools();
    void refreshAll();
    void rebuildServers();
    void refreshTicks();
    void refreshSubtitles();
    void refreshCount();
    void applyFilter();
    void tickShown(bool on);
    std::vector<ServerRow*> rows() const;
    void rebuildDevices();
    QWidget* deviceRow(const std::string& device);

    const std::shared_ptr<PairModel> model_;
    QWidget* list_;
    QVBoxLayout* serverRows_;
    QLineEdit* filter_;
    QLabel* count_;
    QTimer* sshCheck_;
    QWidget* devices_;
    QVBoxLayout* deviceRows_;
    QLabel* noDevices_;
    QPushButton* addButton_;
};
