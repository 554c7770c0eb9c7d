/*
 * Builds the question that stands between a device's removal button and the callback that removes
 * it, and returns while the question is still open. The answer arrives later through the button's
 * signal, so nothing here waits for it. The box belongs to the parent and deletes itself once
 * closed.
 */
#include "ui/window/RemovalQuestion.hpp"

#include "platform/language/Language.hpp"
#include "ui/look/Style.hpp"
#include "ui/look/Widgets.hpp"

#include <QMessageBox>
#include <QPushButton>

namespace {

using Look::qs;

QString reach(std::size_t servers)
{
    // Zero is settled before the plural forms, which both speak of a key coming off servers.
    if (servers == 0) return qs(i18n("Your list has no servers, so only its entry under Paired Devices goes."));
    return qs(i18np("Its key comes off the {count} server in your list.", "Its key comes off the {count} servers in your list.",
                    servers));
}

} // namespace

QMessageBox* askToRemoveDevice(QWidget* parent, const QString& device, std::size_t servers,
                               std::function<void()> remove)
{
    // TRANSLATORS: {device} is the name of a paired phone or tablet.
    const QString asked = qs(i18n("Remove {device} from your servers?", {{"device", device.toStdString()}}));
    auto* question =
        new QMessageBox(QMessageBox::Question, QStringLiteral("Tarnwick Pair"), asked, QMessageBox::NoButton, parent);
    // The default format guesses, and a device name that looks like markup would be rendered
    // instead of shown as written.
    question->setTextFormat(Qt::PlainText);
    question->setInformativeText(reach(servers));
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    Style::frameDialog(question);
    QPushButton* cancel = question->addButton(qs(i18n("Cancel")), QMessageBox::RejectRole);
    QPushButton* removeButton = question->addButton(qs(i18nc("removes a paired device from the servers", "Remove")), QMessageBox::DestructiveRole);
    question->setDefaultButton(cancel);
    question->setEscapeButton(cancel);
    // The question is the connection's context, so the callback goes away with it.
    QObject::connect(removeButton, &QPushButton::clicked, question, std::move(remove));
    // The keyboard goes back to the window, also where no window manager hands it back.
    QObject::connect(question, &QMessageBox::finished, parent, [parent] { parent->window()->activateWindow(); });
    // Returns at once, unlike exec(); the returned pointer is good only until the box closes and
    // is deleted.
    question->open();
    return question;
}
