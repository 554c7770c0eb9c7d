// The window with hundreds of servers, in this process under Qt's offscreen platform: one keystroke in
// the server filter, from the key until the rows are laid out and the window is drawn again.
// The start of the app with 300 servers beside 3 is in AppStartBench.cpp.
#include "ServerLists.hpp"

#include "model/PairModel.hpp"
#include "model/PairSystem.hpp"
#include "ui/QtMainQueue.hpp"
#include "ui/window/PairView.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

QApplication& offscreenApplication()
{
    static int argc = 1;
    static char name[] = "bench_app";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1); // the started apps are told xcb explicitly
    static QApplication app(argc, argv);
    return app;
}

void BM_FilterKeystrokeWith300Servers(benchmark::State& state)
{
    static const BenchSupport::ServerListHome home(300);
    QApplication& app = offscreenApplication();
    setenv("HOME", home.path().c_str(), 1);
    setenv("TARNWICK_PAIR_CONFIG", (home.path() / "pair.json").c_str(), 1);
    const auto model = PairModel::create(std::make_shared<QtMainQueue>(&app), std::make_shared<HostSystem>());
    PairView view(model);
    view.show();
    QApplication::processEvents();
    auto* filter = view.findChild<QLineEdit*>();
    if (!filter || filter->accessibleName() != "Filter Servers") {
        state.SkipWithError("no server filter in the window");
        return;
    }
    // Typing "server-1" narrows 300 rows to 111, then to 11; the same keys taken back widen them again.
    const QString typed = QStringLiteral("server-1");
    int at = 0;
    bool typing = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (typing) QTest::keyClick(filter, typed[at].toLatin1());
        else QTest::keyClick(filter, Qt::Key_Backspace);
        QApplication::processEvents();
        view.repaint();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        at += typing ? 1 : -1;
        if (at == typed.size()) typing = false;
        if (at == 0) typing = true;
    }
}

BENCHMARK(BM_FilterKeystrokeWith300Servers)->UseManualTime()->Iterations(32)->Unit(benchmark::kMillisecond);

} // namespace
