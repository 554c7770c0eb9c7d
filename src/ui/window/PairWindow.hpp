#pragma once

#include "ui/window/PairView.hpp"

#include <QMainWindow>

#include <memory>

class PairModel;

// The app's only window, "Tarnwick Pair", around the pairing view, at 820 × 600 unless the view needs
// more. Whether closing it quits is the application's rule (quit on last window closed): not with a
// tray icon, where the app and a running pairing live on; yes without one.
class PairWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultSize = PairView::defaultSize;

    explicit PairWindow(std::shared_ptr<PairModel> model);

    // Shows the window (again), restores it when minimised and asks the desktop to put it in front.
    void bringForward();
    // Whether the user has it in front of them: shown, not minimised, and with the focus.
    bool isInFront() const;
};
