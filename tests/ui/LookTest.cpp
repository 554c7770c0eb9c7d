// How the window looks, measured: the contrast of the colours it sets in a light and a dark palette,
// and the QR code drawn at whole device pixels per module at the screen's scale (ctest runs this
// program again at 1.25x, 1.5x and 2x).

#include "platform/qr/QrCode.hpp"
#include "platform/qr/VerifiedQr.hpp"
#include "ui/WindowTest.hpp"
#include "ui/look/Style.hpp"
#include "ui/window/QrView.hpp"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>

#include <cmath>

namespace UiTest {
namespace {

using Strings = std::vector<std::string>;

class LookTest : public WindowTest {
protected:
    void SetUp() override
    {
        system->writeServers({{.name = "web1", .ssh = Strings{"web1"}, .user = "root", .hosts = Strings{"web1"}}});
        system->addDeviceFile("tarnwick-aaaa1111");
    }
};

// The background a label is drawn on: the list's base colour inside the server list, else the window's.
QColor backgroundOf(const QLabel* label)
{
    for (const QWidget* w = label; w; w = w->parentWidget())
        if (w->accessibleName() == "Servers" && qobject_cast<const QScrollArea*>(w))
            return QApplication::palette().color(QPalette::Base);
    return QApplication::palette().color(QPalette::Window);
}

TEST_F(LookTest, ColoursTheWindowSetsAreReadableInLightAndDarkPalettes)
{
    const QPalette light = QApplication::palette();
    for (const QPalette& palette : {light, darkPalette()}) {
        const QColor window = palette.color(QPalette::Window);
        SCOPED_TRACE("window " + window.name().toStdString());
        QApplication::setPalette(palette);

        for (const auto& [name, color] : {std::pair{"secondary", Style::secondary()}, {"green", Style::green()},
                                          {"red", Style::red()}, {"warning", Style::warning()}})
            EXPECT_GE(Style::contrast(color, window), Style::textContrast) << name;
        EXPECT_GE(Style::contrast(Style::prominentText(), Style::prominentFill()), Style::textContrast)
            << "the main button's text on its fill";
        EXPECT_GE(Style::contrast(Style::accent(), window), Style::graphicContrast) << "accent";
        EXPECT_GE(Style::contrast(Style::focusFrame(), window), Style::graphicContrast) << "focus frame";
        EXPECT_GE(Style::contrast(Style::tickBoxOutline(), palette.color(QPalette::Base)), Style::graphicContrast)
            << "a tick box on the server list";

        // Every text on screen, with the failure message shown too.
        open();
        startPairing();
        click("Cancel");
        ASSERT_TRUE(waitForPhase<PairModel::Failed>());
        int checked = 0;
        for (QLabel* label : view->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(view.get()) || label->text().isEmpty()) continue;
            const QColor text = label->palette().color(QPalette::WindowText);
            EXPECT_GE(Style::contrast(text, backgroundOf(label)), Style::textContrast) << label->text().toStdString();
            ++checked;
        }
        EXPECT_GE(checked, 6);
        view.reset();
        model.reset();
    }
    QApplication::setPalette(light);
}

// Dark (true) or light at a pixel of an 8-bit gray image.
bool dark(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

TEST_F(LookTest, QrModulesAreWholeDevicePixelsAtTheScreensScale)
{
    open();
    const std::string link = startPairing().toStdString();
    const double ratio = view->devicePixelRatioF();
    EXPECT_DOUBLE_EQ(ratio, qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble())
        << "not drawn at the scale this run is for";
    const auto modules = Platform::qrModules(link);
    ASSERT_TRUE(modules);
    const int n = static_cast<int>(modules->size());

    // The white square as the window draws it, a pixel in from its edges (which may fall between pixels).
    auto* qr = view->findChild<QrView*>();
    ASSERT_TRUE(qr && qr->isVisible());
    const QImage window = view->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    const QRectF area(QPointF(qr->mapTo(view.get(), QPoint(0, 0))) * ratio, QSizeF(qr->size()) * ratio);
    const QRect square(QPoint(static_cast<int>(std::ceil(area.left())) + 1, static_cast<int>(std::ceil(area.top())) + 1),
                       QPoint(static_cast<int>(std::floor(area.right())) - 2, static_cast<int>(std::floor(area.bottom())) - 2));
    const QImage shown = window.copy(square);

    QRect code;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const int gray = qGray(shown.pixel(x, y));
            ASSERT_TRUE(gray == 0 || gray == 255) << "a smoothed pixel at " << x << "," << y;
            if (gray == 0) code |= QRect(x, y, 1, 1);
        }
    ASSERT_EQ(code.width(), code.height());
    ASSERT_EQ(code.width() % n, 0) << code.width() << " pixels for " << n << " modules";
    const int m = code.width() / n;
    EXPECT_GE(m, 1);
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column)
            for (int y = 0; y < m; ++y)
                for (int x = 0; x < m; ++x)
                    ASSERT_EQ(dark(shown, code.x() + column * m + x, code.y() + row * m + y), (*modules)[row][column])
                        << "module " << row << "," << column << " is not a whole " << m << "-pixel square";
    EXPECT_GE(std::min({code.left(), code.top(), shown.width() - 1 - code.right(), shown.height() - 1 - code.bottom()}),
              4 * m - 2)
        << "the white margin is narrower than four modules";

    Platform::GrayImage gray{shown.width(), shown.height(), {}};
    for (int y = 0; y < shown.height(); ++y) gray.pixels.insert(gray.pixels.end(), shown.constScanLine(y), shown.constScanLine(y) + shown.width());
    EXPECT_EQ(Platform::qrDecode(gray), Strings{link});
}

} // namespace
} // namespace UiTest
