/*
 * Gives window tests a computer of their own and the means to drive and inspect the widgets on it.
 * UiSystem writes its files into a temporary directory, and createModel builds a model over that
 * system with the GUI thread as its main queue. Since the model's work arrives through that
 * thread, waiting has to keep events running, which waitFor does and endPairing relies on. The
 * remaining helpers check the result: a dark palette, a search for unnamed accessible widgets and
 * a gray pixel copy.
 */
#include "ui/UiFixture.hpp"

#include "setup/list/ConfigFile.hpp"
#include "ui/QtMainQueue.hpp"

#include <QImage>

#include <QAccessible>
#include <QApplication>
#include <QMetaEnum>
#include <QTest>

namespace UiTest {

// OwnDirectory is the first base, so the directory already exists when its path goes to
// TestSystem, and it is destroyed after it.
UiSystem::UiSystem() : TestSystem(directory.path())
{
    login = "alice";
    holdSetup = true;
}

UiSystem::~UiSystem()
{
    // A setup still held must not wait for a release that no test will give any more.
    releaseSetup();
}

void UiSystem::copyText(const std::string& text)
{
    TestSystem::copyText(text);
    desktop_.copyText(text);
}

void UiSystem::writeServers(const std::vector<PairEntry>& servers)
{
    PairKit::saveConfig(PairConfig{servers}, config);
}

void UiSystem::writeSshConfig(const std::string& text)
{
    directory.write(sshConfig.filename(), text);
}

void UiSystem::addDeviceFile(const std::string& tag)
{
    directory.write(devices.filename() / (tag + ".pub"), "ecdsa-sha2-nistp256 AAAA " + tag + "\n");
}

QPalette darkPalette()
{
    const QColor window(0x31, 0x36, 0x3b), text(0xfc, 0xfc, 0xfc), base(0x1b, 0x1e, 0x20);
    // The arguments run window text, button, light, dark, mid, text, bright text, base, window;
    // buttons thus share the window colour.
    QPalette palette(text, window, window.lighter(125), window.darker(150), window.darker(115), text, text, base, window);
    palette.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::Link, QColor(0x1d, 0x99, 0xf3));
    palette.setColor(QPalette::PlaceholderText, QColor(0xa1, 0xa9, 0xb1));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x6e, 0x73, 0x77));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x6e, 0x73, 0x77));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x6e, 0x73, 0x77));
    return palette;
}

bool waitFor(const std::function<bool()>& condition, double seconds)
{
    return QTest::qWaitFor(condition, static_cast<int>(seconds * 1000));
}

std::shared_ptr<PairModel> createModel(const std::shared_ptr<UiSystem>& system)
{
    return PairModel::create(std::make_shared<QtMainQueue>(qApp), system);
}

// Without a session it returns true at once and leaves the setup held.
bool endPairing(UiSystem& system, PairModel& model)
{
    if (!model.hasSession()) return true;
    system.releaseSetup();
    model.cancelPairing();
    return waitFor([&model] { return !model.hasSession(); });
}

namespace {

void collectUnnamed(QAccessibleInterface* node, std::vector<std::string>& found)
{
    // An invisible node ends the walk here, so its children are not reported either.
    if (!node || node->state().invisible) return;
    const QAccessible::Role role = node->role();
    const bool reads = role == QAccessible::Graphic || role == QAccessible::StaticText || role == QAccessible::PushButton ||
                       role == QAccessible::CheckBox;
    if (reads && node->text(QAccessible::Name).isEmpty()) {
        const char* className = node->object() ? node->object()->metaObject()->className() : "?";
        found.push_back(std::string(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role)) + " (" + className + ")");
    }
    for (int i = 0; i < node->childCount(); ++i) collectUnnamed(node->child(i), found);
}

} // namespace

std::vector<std::string> unnamedForScreenReader(QWidget* root)
{
    std::vector<std::string> found;
    collectUnnamed(QAccessible::queryAccessibleInterface(root), found);
    return found;
}

Platform::GrayImage grabGray(QWidget* widget)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    Platform::GrayImage gray{image.width(), image.height(), {}};
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        // Copies only the width, because QImage pads each line to four bytes: a 5-pixel line
        // occupies 8.
        gray.pixels.insert(gray.pixels.end(), line, line + image.width());
    }
    return gray;
}

} // namespace UiTest
