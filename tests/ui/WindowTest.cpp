/*
 * Drives a shown pairing window through its buttons, from opening to the confirmation screen.
 * Tests call open first, since the other steps use the view and model it creates.
 */
#include "ui/WindowTest.hpp"

#include <QApplication>
#include <QTest>

namespace UiTest {

void WindowTest::open()
{
    model = createModel(system);
    view = std::make_unique<PairView>(model);
    view->resize(PairView::defaultSize);
    view->show();
    // A failed ASSERT leaves only this function; the calling test carries on unless it checks for
    // the failure.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
}

void WindowTest::TearDown()
{
    if (model) {
        EXPECT_TRUE(endPairing(*system, *model)) << "the session did not end";
    }
    // The session ends while phone and view still exist; then the view goes before the fixture
    // drops its model.
    phone.reset();
    view.reset();
    model.reset();
}

QPushButton* WindowTest::button(const QString& text)
{
    QPushButton* found = showing<QPushButton>(view.get(), text);
    // EXPECT does not stop the test, so callers must handle null, as click does.
    EXPECT_NE(found, nullptr) << "no visible button " << text.toStdString();
    return found;
}

void WindowTest::click(const QString& text)
{
    if (QPushButton* b = button(text)) QTest::mouseClick(b, Qt::LeftButton);
}

QString WindowTest::startPairing()
{
    click("Pair iPhone Or iPad");
    EXPECT_TRUE(waitForPhase<PairModel::Waiting>()) << "no waiting screen";
    return QString::fromStdString(model->link());
}

std::string WindowTest::pairUntilConfirming()
{
    const QString link = startPairing();
    phone = std::make_unique<Phone>(link.toStdString());
    const std::optional<std::string> code = phone->matchingCode();
    EXPECT_TRUE(code) << "the phone derived no matching code";
    EXPECT_TRUE(waitForPhase<PairModel::Confirming>()) << "no confirmation screen";
    return code.value_or("");
}

} // namespace UiTest
