#include "ui/PairWindow.hpp"

#include "ui/PairView.hpp"

PairWindow::PairWindow(std::shared_ptr<PairModel> model)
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
