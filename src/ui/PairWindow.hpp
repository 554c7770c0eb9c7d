#pragma once

#include <QMainWindow>

#include <memory>

class PairModel;

// The app's only window, "Tarnwick Pair", around the pairing view. With a tray icon, closing it only
// hides it: the app and a running pairing live on in the tray. Without one, closing it quits.
class PairWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{820, 600};

    // `quitsOnClose` where no tray icon keeps the app reachable once the window is gone.
    PairWindow(std::shared_ptr<PairModel> model, bool quitsOnClose);

    // Shows the window (again), restores it when minimised and asks the desktop to put it in front.
    void bringForward();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    const bool quitsOnClose_;
};
