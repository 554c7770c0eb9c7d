#pragma once

class QLineEdit;

// Qt announces each change of a line edit's text on the accessibility bus with the text inserted or
// removed, for password fields too, where any program listening there could read it keystroke by
// keystroke. While a PasswordEvents lives, the announcements of its field carry the field's mask
// characters instead, one per character, so a screen reader still follows the typing. One at a time.
class PasswordEvents {
public:
    explicit PasswordEvents(const QLineEdit* field);
    ~PasswordEvents();
    PasswordEvents(const PasswordEvents&) = delete;
    PasswordEvents& operator=(const PasswordEvents&) = delete;
};
