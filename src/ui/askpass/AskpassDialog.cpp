#include "ui/askpass/AskpassDialog.hpp"

#include "platform/language/Language.hpp"
#include "ui/desktop/WindowActivation.hpp"
#include "ui/look/AppIcon.hpp"
#include "ui/look/Style.hpp"
#include "ui/look/Widgets.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

using Kind = AskpassQuestion::Kind;
using Look::qs;

QString heading(const AskpassQuestion& question)
{
    if (question.server.empty()) return qs(i18n("Connecting to a server"));
    // TRANSLATORS: the heading of the dialogs that ask ssh's questions; {server} is the server's name in the list.
    return qs(i18n("Connecting to “{server}”", {{"server", question.server}}));
}

// Whole sentences for each secret: its word may change the others' form in a translation.
QString refusedNote(const AskpassQuestion& question)
{
    const std::string_view secret = question.secretName();
    if (secret == "password") return qs(i18n("That password was refused. Try again."));
    if (secret == "passphrase") return qs(i18n("That passphrase was refused. Try again."));
    // TRANSLATORS: after a wrong answer to another secret ssh asks for, such as a one-time code.
    return qs(i18n("That answer was refused. Try again."));
}

QLabel* textLabel(QWidget* parent, const QString& text, Style::Text style = Style::Text::body)
{
    QLabel* label = Look::plainLabel(text, style, parent);
    label->setWordWrap(true);
    return label;
}

// The copies of the secret outside the field: the field's text shares its buffer with the field, so
// wiping it through the shared data clears the field's own copy too, before the field lets it go.
void wipe(QString& text)
{
    explicit_bzero(const_cast<QChar*>(text.constData()), static_cast<std::size_t>(text.size()) * sizeof(QChar));
}

void wipe(QByteArray& bytes)
{
    explicit_bzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

AskpassDialog::AskpassDialog(AskpassQuestion question, std::chrono::milliseconds answerWithin, QWidget* parent)
    : QDialog(parent), question_(std::move(question))
{
    setWindowTitle(QString::fromStdString(question_.title()));
    setWindowIcon(appIcon());
    // A dialog to the window manager: a title and a close button, nothing to minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setMinimumWidth(minimumWidthPoints);
    Style::frameDialog(this);

    QVBoxLayout* column = Look::dialogColumn(this);
    addTexts(column);
    addButtons(column);
    if (password_) password_->setFocus();
    else default_->setFocus();

    QTimer::singleShot(answerWithin, this, &QDialog::reject);
}

AskpassDialog::~AskpassDialog() = default;

void AskpassDialog::addTexts(QVBoxLayout* column)
{
    column->addWidget(textLabel(this, heading(question_), Style::Text::headline));
    if (question_.kind == Kind::secret) {
        if (question_.refused) {
            QLabel* note = textLabel(this, refusedNote(question_));
            Style::setTextColor(note, Style::warning());
            column->addWidget(note);
        }
        QLabel* prompt = textLabel(this, qs(AskpassQuestion::trimmed(question_.prompt)));
        widenFor(prompt);
        password_ = new QLineEdit(this);
        password_->setEchoMode(QLineEdit::Password);
        password_->setAccessibleName(qs(i18n("Password")));
        passwordEvents_ = std::make_unique<PasswordEvents>(password_);
        column->addLayout(Look::captioned(prompt, password_));
        return;
    }
    const bool yesNo = question_.kind == Kind::yesNo;
    const bool asks = yesNo || question_.kind == Kind::changedKey;
    QLabel* text = textLabel(this, qs(asks ? AskpassQuestion::withoutClosingQuestion(question_.prompt)
                                           : AskpassQuestion::trimmed(question_.prompt)));
    // The fingerprint, to compare or copy.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    widenFor(text);
    column->addWidget(text);
    if (yesNo) column->addWidget(textLabel(this, qs(i18n("Trust it only if this is the server's own fingerprint."))));
    if (question_.kind == Kind::changedKey) {
        QLabel* note = textLabel(this, qs(i18n("This computer knows another key for this server. It may have been "
                                               "reinstalled, or someone may be in between: check it from a terminal "
                                               "before you trust it.")));
        Style::setTextColor(note, Style::warning());
        column->addWidget(note);
    }
}

// ssh's lines read best whole (the fingerprint's above all): the dialog is made wide enough for the
// longest one, up to a width at which longer ones wrap.
void AskpassDialog::widenFor(const QLabel* label)
{
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString& line : label->text().split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
    setMinimumWidth(std::clamp(widest + 2 * Look::dialogMargin + 2, minimumWidth(), maximumWidthPoints));
}

void AskpassDialog::addButtons(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    column->addLayout(row);
    switch (question_.kind) {
    case Kind::secret:
        addButton(row, qs(i18n("Cancel")), false);
        default_ = addButton(row, qs(i18n("OK")), true);
        Style::makeProminent(default_, false);
        break;
    case Kind::yesNo:
        // Trusting an unknown key is never what Return does by itself.
        default_ = addButton(row, qs(i18n("Cancel")), false);
        addButton(row, qs(i18n("Trust This Server")), true);
        break;
    case Kind::confirm:
        default_ = addButton(row, qs(i18n("Cancel")), false);
        addButton(row, qs(i18n("OK")), true);
        break;
    case Kind::changedKey: // never trusted from here
    case Kind::notice: default_ = addButton(row, qs(i18n("Close")), true); break;
    }
    default_->setDefault(true);
}

QPushButton* AskpassDialog::addButton(QHBoxLayout* row, const QString& text, bool accepts)
{
    auto* button = new QPushButton(text, this);
    connect(button, &QPushButton::clicked, this, accepts ? &QDialog::accept : &QDialog::reject);
    row->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

void AskpassDialog::present()
{
    // Its own size, fixed: also where the window type cannot say "dialog" (Wayland), the window manager
    // then offers no maximising.
    adjustSize();
    setFixedSize(size());
    nameWindowAfterLauncherEntry(*this);
    show();
    raise();
    activateWindow();
}

void AskpassDialog::useSecret(const std::function<void(std::string_view utf8)>& use)
{
    if (!password_) return;
    QString typed = password_->text();
    QByteArray utf8 = typed.toUtf8();
    use(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    wipe(utf8);
    wipe(typed);
    // setText, unlike clear(), also drops the field's undo history, which holds each character typed.
    password_->setText(QString());
}
