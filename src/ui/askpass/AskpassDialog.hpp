#pragma once

#include "ui/askpass/AskpassQuestion.hpp"
#include "ui/askpass/PasswordEvents.hpp"

#include <QDialog>

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The dialog for one question ssh asks, titled after the question and its server (AskpassQuestion::title),
// a dialog to the window manager (no minimising or maximising), its heading naming the server.
// - A secret (password, passphrase): ssh's prompt, a password field named "Password" (its typing
//   announced to screen readers in mask characters), "Cancel" and the default "OK". A repeated prompt
//   says first that the last answer was refused.
// - A yes/no question (an unknown host key): ssh's text with the fingerprint, a sentence of ours in place
//   of ssh's closing question, "Cancel" (the default) and "Trust This Server".
// - A confirmation: ssh's text, "Cancel" (the default) and "OK". A notice: ssh's text and "Close".
// Accepting is OK, Trust, or Close; Cancel, Escape, closing the window and `answerWithin` passing
// without an answer reject.
class AskpassDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int minimumWidthPoints = 440;
    static constexpr int maximumWidthPoints = 680;

    AskpassDialog(AskpassQuestion question, std::chrono::milliseconds answerWithin, QWidget* parent = nullptr);
    ~AskpassDialog() override;

    const AskpassQuestion& question() const { return question_; }

    // Shows the dialog above other windows and asks for the keyboard focus, which starts in the
    // password field, or on the default button.
    void present();

    // Hands the typed secret to `use` as UTF-8, then wipes the copies this dialog holds and empties the
    // field. Nothing for other questions.
    void useSecret(const std::function<void(std::string_view utf8)>& use);

private:
    void addTexts(QVBoxLayout* column);
    void widenFor(const QLabel* label);
    void addButtons(QVBoxLayout* column);
    QPushButton* addButton(QHBoxLayout* row, const QString& text, bool accepts);

    const AskpassQuestion question_;
    QLineEdit* password_ = nullptr;
    std::unique_ptr<PasswordEvents> passwordEvents_;
    QPushButton* default_ = nullptr;
};
