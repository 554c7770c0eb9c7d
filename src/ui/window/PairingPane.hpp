#pragma once

#include "model/PairModel.hpp"

#include <QWidget>

#include <initializer_list>
#include <memory>

class AddressLine;
class LinkField;
class LogBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QShortcut;
class QTimer;
class QVBoxLayout;
class QrView;

// The right side of the window: one screen per pairing phase, then the log box while the log has lines.
// Each screen but the start screen is built the first time its phase comes. When the screen changes,
// the keyboard focus goes to its main button ("Cancel" while waiting, the progress while working), and
// Escape cancels a pairing that waits or asks to compare codes.
//
// The done screen names the servers that still need the key, in the warning colour, and the log box
// then opens at the first failure; when the phone did not acknowledge the list, that is all it says.
// While more servers are ticked than the phone takes, the pair button is unavailable and a line under it
// says why.
class PairingPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidthPoints = 360;
    // How long "Copy Link" reads "Copied".
    static constexpr int copiedMilliseconds = 1500;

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
    void refreshConfirmScreen(const PairModel::Confirming& confirming);
    void refreshStartScreen();
    // The visible screen's widget that takes the focus when the screen comes.
    QWidget* focusTarget(QWidget* screen) const;
    void showCopied();

    QWidget* shownScreen_ = nullptr;
    QShortcut* escape_;
    const std::shared_ptr<PairModel> model_;
    QVBoxLayout* layout_;

    QWidget* start_;
    QWidget* successRow_;
    QLabel* needKey_;
    QLabel* unconfirmed_;
    QLabel* failure_;
    QPushButton* startButton_;
    QLabel* tooMany_;

    QWidget* waiting_ = nullptr;
    QrView* qr_ = nullptr;
    QLabel* scanAdvice_ = nullptr;
    AddressLine* addresses_ = nullptr;
    LinkField* link_ = nullptr;
    QPushButton* copy_ = nullptr;
    QTimer* copied_ = nullptr;
    QPushButton* cancel_ = nullptr;

    QWidget* confirm_ = nullptr;
    QLabel* question_ = nullptr;
    QLabel* code_ = nullptr;
    QLabel* advice_ = nullptr;
    QLabel* keyTag_ = nullptr;
    QPushButton* approve_ = nullptr;

    QWidget* working_ = nullptr;
    QProgressBar* progress_ = nullptr;
    LogBox* log_ = nullptr;
};
