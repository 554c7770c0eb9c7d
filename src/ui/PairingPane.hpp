#pragma once

#include "model/PairModel.hpp"

#include <QWidget>

#include <memory>

class LinkField;
class LogBox;
class QLabel;
class QPushButton;
class QrView;

// The right side of the window: one screen per pairing phase, then the log box while the log has lines.
class PairingPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidthPoints = 360;

    explicit PairingPane(std::shared_ptr<PairModel> model, QWidget* parent = nullptr);
    void refresh(PairModel::Field field);
    void refreshAll();

private:
    QWidget* buildStartScreen();
    QWidget* buildWaitingScreen();
    QWidget* buildConfirmScreen();
    QWidget* buildWorkingScreen();
    void showPhase();
    void refreshStartScreen();

    const std::shared_ptr<PairModel> model_;

    QWidget* start_;
    QWidget* successRow_;
    QLabel* failure_;
    QPushButton* startButton_;

    QWidget* waiting_;
    QrView* qr_;
    LinkField* link_;

    QWidget* confirm_;
    QLabel* question_;
    QLabel* code_;
    QLabel* advice_;
    QLabel* keyTag_;

    QWidget* working_;
    LogBox* log_;
};
