#include "ui/window/PairWindow.hpp"

#include "ui/window/PairView.hpp"

PairWindow::PairWindow(std::shared_ptr<PairModel> model)
{
    setWindowTitle(QStringLiteral("Tarnwick Pair"));
    setCentralWidget(new PairView(std::move(model)));
    // No minimum size of its own: the window's layout keeps it at least as large as the view's content,
    // also when that grows later (more devices, a longer message).
    resize(defaultSize.expandedTo(minimumSizeHint()));
}

void PairWindow::bringForward()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

// Not isActiveWindow() alone: on X11 Qt goes on calling a window just closed the active one until the
// window manager's focus change arrives, a moment later.
bool PairWindow::isInFront() const
{
    return isVisible() && !isMinimized() && isActiveWindow();
}
