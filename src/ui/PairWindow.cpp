#include "ui/PairWindow.hpp"

#include "ui/PairView.hpp"

#include <QApplication>
#include <QCloseEvent>

PairWindow::PairWindow(std::shared_ptr<PairModel> model, bool quitsOnClose) : quitsOnClose_(quitsOnClose)
{
    setWindowTitle(QStringLiteral("Tarnwick Pair"));
    setCentralWidget(new PairView(std::move(model)));
    // The view states its own minimum; the window never goes below it.
    setMinimumSize(minimumSizeHint());
    resize(defaultSize.expandedTo(minimumSizeHint()));
}

void PairWindow::bringForward()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void PairWindow::closeEvent(QCloseEvent* event)
{
    // With a tray icon the window is only hidden (the app does not quit on its last window closing), so
    // the model and any pairing it runs stay alive.
    QMainWindow::closeEvent(event);
    if (quitsOnClose_ && event->isAccepted()) QApplication::quit();
}
