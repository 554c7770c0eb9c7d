#pragma once

#include "ui/UiFixture.hpp"
#include "ui/window/PairView.hpp"

#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace UiTest {

// A shown pairing window over a real model, at the window's default size.
class WindowTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Creates the model from the system's files, and the view.
    void open();
    // The visible button with this text; fails the test when there is none.
    QPushButton* button(const QString& text);
    void click(const QString& text);

    // Presses the start button and waits for the waiting screen; returns the link shown.
    QString startPairing();
    // Starts a pairing and lets the phone scan it; returns the matching code the phone derived, once
    // the window asks to compare it.
    std::string pairUntilConfirming();

    template <typename Phase>
    bool waitForPhase(double seconds = 10.0)
    {
        return UiTest::waitForPhase<Phase>(*model, seconds);
    }

    std::shared_ptr<UiSystem> system = std::make_shared<UiSystem>();
    std::shared_ptr<PairModel> model;
    std::unique_ptr<PairView> view;
    std::unique_ptr<Phone> phone;
};

} // namespace UiTest
