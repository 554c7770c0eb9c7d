#pragma once

#include "model/PairModel.hpp"

#include <QWidget>

#include <initializer_list>
#include <memory>

class LinkField;
class LogBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QrView;

// The right side of the window: one screen per pairing phase, then the log box while the log has lines.
// Each screen but the start screen is built the first time its phase comes.
class PairingPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidthPoints = 360;

    explicit PairingPane(std::shared_ptr<PairModel> model, QWidget* parent = nullptr);
    void refresh(PairModel::Field field);

private:
    void refreshAll();
    QWidget* buildStartScreen();
    QWidget* buildWaitingScreen();
    QWidget* buildConfirmScreen();
    QWidget* buildWorkingScreen();
    void insertScreen(QWidget* screen, std::initializer_list<const QWidget*> before);
    void refreshLog();
    void showPhase();
    void refreshStartScreen();

    const std::shared_ptr<PairModel> model_;
    QVBoxLayout* layout_;

    QWidget* start_;
    QWidget* successRow_;
    QLabel* failure_;
    QPushButton* startButton_;

    QWidget* waiting_ = nullptr;
    QrView* qr_ = nullptr;
    LinkField* link_ = nullptr;

    QWidget* confirm_ = nullptr;
    QLabel* question_ = nullptr;
    QLabel* code_ = nullptr;
    QLabel* advice_ = nullptr;
    QLabel* keyTag_ = nullptr;

    QWidget* working_ = nullptr;
    LogBox* log_ = nullptr;
};
