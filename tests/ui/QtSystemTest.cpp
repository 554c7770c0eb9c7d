// Where the desktop app's ssh runs ask: through dialogs of this program while there is a display,
// nowhere (batch mode) without one; and a --host given to the app as the only address of its links.
#include "support/EnvironmentVariable.hpp"
#include "ui/QtSystem.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using PairKit::Prompting;
using TestSupport::EnvironmentVariable;

TEST(QtSystem, AsksThroughDialogsOnlyWhileADisplayIsNamed)
{
    struct Case {
        std::optional<std::string> x11, wayland;
        Prompting::Way way;
    };
    const Case cases[] = {
        {":0", std::nullopt, Prompting::Way::dialogs},
        {std::nullopt, "wayland-0", Prompting::Way::dialogs},
        {"", "wayland-1", Prompting::Way::dialogs},
        {std::nullopt, std::nullopt, Prompting::Way::never},
        {"", "", Prompting::Way::never},
    };
    QtSystem system;
    for (const auto& [x11, wayland, way] : cases) {
        SCOPED_TRACE(x11.value_or("(unset)") + " / " + wayland.value_or("(unset)"));
        const EnvironmentVariable display("DISPLAY", x11);
        const EnvironmentVariable waylandDisplay("WAYLAND_DISPLAY", wayland);
        const Prompting prompting = system.prompting();
        EXPECT_EQ(prompting.way, way);
        EXPECT_EQ(prompting.askpassProgram,
                  way == Prompting::Way::dialogs ? QCoreApplication::applicationFilePath().toStdString() : "");
    }
}

TEST(QtSystem, AGivenHostIsTheOnlyAddress)
{
    QtSystem given("192.0.2.7");
    EXPECT_EQ(given.addresses(), std::vector{Platform::givenAddress("192.0.2.7")});
}
