/*
 * Puts a function of its own in Qt's one accessibility update handler slot, so that text changes
 * of one field are announced masked. An event goes through maskTextEvents, which rebuilds it if it
 * carries the field's text, and then through pass to whoever handled events before. The handler is
 * a plain function pointer without room for context, so the field and the earlier handler sit in
 * file-level variables, and a second PasswordEvents would overwrite them.
 */
#include "ui/askpass/PasswordEvents.hpp"

#include <QAccessible>
#include <QLineEdit>
#include <QStyle>

namespace {

const QLineEdit* maskedField = nullptr;
QAccessible::UpdateHandler previousHandler = nullptr;

void maskTextEvents(QAccessibleEvent* event);

QString masked(const QString& text)
{
    // Asks the field's own style, so the announced character matches the one on screen. The length
    // counts UTF-16 units, which keeps the event's text positions valid.
    const QChar mask(maskedField->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, maskedField));
    return QString(text.size(), mask);
}

void pass(QAccessibleEvent* event)
{
    if (previousHandler) {
        previousHandler(event);
        return;
    }
    // Without a handler Qt hands the event to the platform's accessibility bridge; there is no public
    // way to do that from inside one.
    QAccessible::installUpdateHandler(nullptr);
    // With our handler still installed, this call would come straight back to maskTextEvents and
    // recurse without end.
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&maskTextEvents);
}

void maskTextEvents(QAccessibleEvent* event)
{
    if (event->object() != maskedField) return pass(event);
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        // A new event with the same position and length; it lives on the stack, just for the
        // duration of pass.
        QAccessibleTextInsertEvent safe(event->object(), inserted->changePosition(), masked(inserted->textInserted()));
        return pass(&safe);
    }
    case QAccessible::TextRemoved: {
        const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent safe(event->object(), removed->changePosition(), masked(removed->textRemoved()));
        return pass(&safe);
    }
    case QAccessible::TextUpdated: {
        const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent safe(event->object(), updated->changePosition(), masked(updated->textRemoved()),
                                        masked(updated->textInserted()));
        return pass(&safe);
    }
    default: return pass(event);
    }
}

} // namespace

PasswordEvents::PasswordEvents(const QLineEdit* field)
{
    // Set before the handler is installed, which compares each event's object with it.
    maskedField = field;
    previousHandler = QAccessible::installUpdateHandler(&maskTextEvents);
}

PasswordEvents::~PasswordEvents()
{
    QAccessible::installUpdateHandler(previousHandler);
    maskedField = nullptr;
    previousHandler = nullptr;
}
