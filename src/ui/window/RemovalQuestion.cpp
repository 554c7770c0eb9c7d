/*
 * Builds a message box about one device, words its second line by the number of servers and opens
 * it without waiting, so the answer arrives through signals and only the Remove button runs the
 * callback.
 */
#include "ui/window/RemovalQuestion.hpp"

#include "ui/look/Style.hpp"

#include <QMessageBox>
#include <QPushButton>

namespace {

QString reach(std::size_t servers)
{
    if (servers == 0) return QStringLiteral("Your list has no servers, so only its entry under Paired Devices goes.");
    if (servers == 1) return QStringLiteral("Its key comes off the 1 server in your list.");
    return QStringLiteral("Its key comes off the %1 servers in your list.").arg(servers);
}

} // namespace

QMessageBox* askToRemoveDevice(QWidget* parent, const QString& device, std::size_t servers,
                               std::function<void()> remove)
{
    auto* question = new QMessageBox(QMessageBox::Question, QStringLiteral("Tarnwick Pair"),
                                     QStringLiteral("Remove %1 from your servers?").arg(device), QMessageBox::NoButton,
                                     parent);
    // A device name with HTML-like characters in it appears literally instead of being rendered.
    question->setTextFormat(Qt::PlainText);
    question->setInformativeText(reach(servers));
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    Style::frameDialog(question);
    QPushButton* cancel = question->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* removeButton = question->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    question->setDefaultButton(cancel);
    question->setEscapeButton(cancel);
    // With the question as context, the callback can't run once the box is gone.
    QObject::connect(removeButton, &QPushButton::clicked, question, std::move(remove));
    // The keyboard goes back to the window, also where no window manager hands it back.
    QObject::connect(question, &QMessageBox::finished, parent, [parent] { parent->window()->activateWindow(); });
    // Returns at once; the pointer handed back is good only until the box closes and deletes
    // itself.
    question->open();
    return question;
}
