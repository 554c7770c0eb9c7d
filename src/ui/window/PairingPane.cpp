#include "ui/window/PairingPane.hpp"

#include "platform/language/Language.hpp"
#include "ui/look/Style.hpp"
#include "ui/look/Widgets.hpp"
#include "ui/window/AddressLine.hpp"
#include "ui/window/Decoration.hpp"
#include "ui/window/Glyphs.hpp"
#include "ui/window/LinkField.hpp"
#include "ui/window/LogBox.hpp"
#include "ui/window/QrView.hpp"
#include "ui/window/WindowWords.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

constexpr int itemSpacing = 14;
constexpr int iconPoints = 44;
constexpr int codePoints = 52;
constexpr int checkmarkPoints = 16;

using Look::qs;

// Used for the pane and for the screens nested in it, so the margins are zero to keep them from
// adding up.
QVBoxLayout* stack(QWidget* screen)
{
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(itemSpacing);
    return layout;
}

QLabel* text(const QString& content, Style::Text style, QWidget* parent, bool centredLines = false)
{
    QLabel* label = Look::plainLabel(content, style, parent);
    if (centredLines) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    return label;
}

// A code's lifetime as people say it: whole minutes when it is some ("10 minutes"), else seconds.
std::string lifetimeWords(double seconds)
{
    const auto whole = static_cast<long long>(std::ceil(seconds));
    if (whole >= 60 && whole % 60 == 0) {
        // TRANSLATORS: how long a pairing code lasts, put into "It works once and expires in {lifetime}."
        return i18np("{count} minute", "{count} minutes", static_cast<unsigned long>(whole / 60));
    }
    // TRANSLATORS: how long a pairing code lasts, put into "It works once and expires in {lifetime}."
    return i18np("{count} second", "{count} seconds", static_cast<unsigned long>(std::max(whole, 0LL)));
}

QString scanAdvice(double lifetimeSeconds)
{
    // TRANSLATORS: under the QR code; {lifetime} is "10 minutes" or "30 seconds". "Pair" is the button in
    // the phone's app.
    return qs(i18n("In Tarnwick, tap Pair and scan this code. It works once and expires in {lifetime}. You'll compare "
                   "a matching code here before anything is set up.",
                   {{"lifetime", lifetimeWords(lifetimeSeconds)}}));
}

// A wrapping label that asks for the width of its text on one line, so that, centred, it only wraps when
// the pane is narrower than the text.
class OneLineFirstLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override
    {
        // A text 300 wide with no margin asks for 302, and for the height it needs at that width.
        // The stock hint of a wrapping label may be narrower and break the line although there is
        // room.
        const int width = fontMetrics().horizontalAdvance(text()) + 2 * margin() + 2;
        return {width, heightForWidth(width)};
    }
};

QString copyLinkText()
{
    return qs(i18n("Copy Link"));
}

QString copiedText()
{
    // TRANSLATORS: what the "Copy Link" button reads for a moment after it copied the link.
    return qs(i18nc("the link was copied", "Copied"));
}

// Enter and Return press a button that has the focus (an auto-default button), as Space does.
QPushButton* button(const QString& title, QWidget* parent)
{
    auto* b = new QPushButton(title, parent);
    b->setAutoDefault(true);
    return b;
}

// "A", "A and B", "A, B and C", "A, B, C and 2 more".
QString listed(const std::vector<std::string>& names)
{
    constexpr std::size_t shownNames = 3;
    QStringList shown;
    for (std::size_t i = 0; i < names.size() && i < shownNames; ++i) shown << qs(names[i]);
    QString last;
    // TRANSLATORS: the end of a list of server names: "web1, web2, web3 and 2 more".
    if (names.size() > shownNames) last = qs(i18np("{count} more", "{count} more", names.size() - shownNames));
    else if (shown.size() > 1) last = shown.takeLast();
    const QString first = shown.join(QStringLiteral(", "));
    if (last.isEmpty()) return first;
    // TRANSLATORS: a list of server names: {first} is one name or several joined by commas, {last} the
    // last name or "2 more".
    return qs(i18n("{first} and {last}", {{"first", first.toStdString()}, {"last", last.toStdString()}}));
}

QString needKeySentence(const std::vector<std::string>& names)
{
    // TRANSLATORS: {servers} is a list of server names ("web1, web2 and web3").
    return qs(i18np("Paired, but {servers} still needs the key: the log below has the line to add.",
                    "Paired, but {servers} still need the key: the log below has the lines to add.", names.size(),
                    {{"servers", listed(names).toStdString()}}));
}

} // namespace

PairingPane::PairingPane(std::shared_ptr<PairModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model))
{
    setMinimumWidth(minimumWidthPoints);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // The start screen only: the others, and the log box, are built when first shown, which keeps
    // their widgets and fonts out of the app's start.
    layout_ = stack(this);
    start_ = buildStartScreen();
    layout_->addWidget(start_);
    // Must remain the last item, because refreshLog inserts the log box directly before it.
    layout_->addStretch(1);

    // Has to exist before refreshAll below, since showPhase switches it on and off. It is enabled
    // only while waiting or confirming; in other phases Escape does not reach the model from here.
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { model_->cancelPairing(); });
    escape_->setContext(Qt::WindowShortcut);

    refreshAll();
}

// Screens keep the order start, waiting, confirm, working, and the log box comes after them all.
void PairingPane::insertScreen(QWidget* screen, std::initializer_list<const QWidget*> before)
{
    // The position is the number of earlier screens that exist, so the caller must name all of
    // them. If the working screen comes when the start and confirm screens are built but the
    // waiting screen is not, the count is 2 and it lands right after the confirm screen. A waiting
    // screen built later gets index 1 and still ends up before both.
    const auto built = std::count_if(before.begin(), before.end(), [](const QWidget* w) { return w != nullptr; });
    layout_->insertWidget(static_cast<int>(built), screen);
}

QWidget* PairingPane::buildStartScreen()
{
    auto* screen = new QWidget(this);
    auto* layout = stack(screen);

    layout->addWidget(new Decoration(Glyphs::phoneWithArrow(iconPoints, Style::accent(), devicePixelRatioF()), screen), 0,
                      Qt::AlignHCenter);

    // A check mark beside the text, the pair centred under the icon.
    successRow_ = new QWidget(screen);
    auto* successLayout = new QHBoxLayout(successRow_);
    successLayout->setContentsMargins(0, 0, 0, 0);
    successLayout->setSpacing(6);
    successLayout->addWidget(
        new Decoration(Glyphs::checkmarkCircle(checkmarkPoints, Style::green(), devicePixelRatioF()), successRow_), 0,
        Qt::AlignTop);
    auto* success = new OneLineFirstLabel(
        qs(i18n("Paired. On your iPhone or iPad, tap a server and look at it to connect.")), successRow_);
    success->setTextFormat(Qt::PlainText);
    success->setWordWrap(true);
    Style::setTextColor(success, Style::green());
    successLayout->addWidget(success, 1);
    layout->addWidget(successRow_, 0, Qt::AlignHCenter);

    needKey_ = text(QString(), Style::Text::body, screen, true);
    Style::setTextColor(needKey_, Style::warning());
    layout->addWidget(needKey_);

    // A reply the phone did not acknowledge is no success: its line stands alone.
    unconfirmed_ = text(QString(), Style::Text::body, screen, true);
    Style::setTextColor(unconfirmed_, Style::warning());
    layout->addWidget(unconfirmed_);

    failure_ = text(QString(), Style::Text::body, screen, true);
    Style::setTextColor(failure_, Style::red());
    layout->addWidget(failure_);

    auto* explanation = text(qs(WindowWords::sameNetwork()), Style::Text::body, screen, true);
    Style::setTextColor(explanation, Style::secondary());
    layout->addWidget(explanation);

    startButton_ = button(qs(i18n("Pair iPhone Or iPad")), screen);
    Style::makeProminent(startButton_, true);
    connect(startButton_, &QPushButton::clicked, this, [this] { model_->startPairing(); });
    layout->addWidget(startButton_, 0, Qt::AlignHCenter);

    // Why the button is unavailable while more servers are ticked than the phone takes.
    tooMany_ = text(QString(), Style::Text::callout, screen, true);
    Style::setTextColor(tooMany_, Style::warning());
    layout->addWidget(tooMany_);
    return screen;
}

QWidget* PairingPane::buildWaitingScreen()
{
    auto* screen = new QWidget(this);
    auto* layout = stack(screen);

    qr_ = new QrView(screen);
    layout->addWidget(qr_, 0, Qt::AlignHCenter);
    addresses_ = new AddressLine(model_, screen);
    layout->addWidget(addresses_);

    scanAdvice_ = text(QString(), Style::Text::callout, screen, true);
    layout->addWidget(scanAdvice_);

    auto* linkRow = new QWidget(screen);
    auto* linkLayout = new QHBoxLayout(linkRow);
    linkLayout->setContentsMargins(0, 0, 0, 0);
    link_ = new LinkField(linkRow);
    linkLayout->addWidget(link_, 1, Qt::AlignVCenter);
    copy_ = button(copiedText(), linkRow);
    copy_->setMinimumWidth(copy_->sizeHint().width()); // the same width for both texts
    copy_->setText(copyLinkText());
    copy_->setMinimumWidth(std::max(copy_->minimumWidth(), copy_->sizeHint().width()));
    copied_ = new QTimer(copy_);
    copied_->setSingleShot(true);
    copied_->setInterval(copiedMilliseconds);
    connect(copied_, &QTimer::timeout, copy_, [this] {
        copy_->setText(copyLinkText());
        copy_->setAccessibleName(copyLinkText());
    });
    connect(copy_, &QPushButton::clicked, this, [this] {
        model_->copyLink();
        showCopied();
    });
    linkLayout->addWidget(copy_, 0, Qt::AlignVCenter);
    layout->addWidget(linkRow);

    cancel_ = button(qs(i18n("Cancel")), screen);
    connect(cancel_, &QPushButton::clicked, this, [this] { model_->cancelPairing(); });
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    return screen;
}

QWidget* PairingPane::buildConfirmScreen()
{
    auto* screen = new QWidget(this);
    auto* layout = stack(screen);

    question_ = text(QString(), Style::Text::headline, screen, true);
    layout->addWidget(question_);

    code_ = new QLabel(screen);
    code_->setTextFormat(Qt::PlainText);
    code_->setFont(Style::pointSized(codePoints, true, true));
    layout->addWidget(code_, 0, Qt::AlignHCenter);

    advice_ = text(QString(), Style::Text::callout, screen, true);
    layout->addWidget(advice_);

    keyTag_ = new QLabel(screen);
    keyTag_->setTextFormat(Qt::PlainText);
    keyTag_->setFont(Style::monospaced(Style::Text::caption));
    Style::setTextColor(keyTag_, Style::secondary());
    layout->addWidget(keyTag_, 0, Qt::AlignHCenter);

    approve_ = button(qs(i18n("Codes Match, Set Up Servers")), screen);
    Style::makeProminent(approve_, true);
    connect(approve_, &QPushButton::clicked, this, [this] { model_->confirmCodes(); });
    layout->addWidget(approve_, 0, Qt::AlignHCenter);

    auto* reject = button(qs(i18n("Codes Don't Match")), screen);
    connect(reject, &QPushButton::clicked, this, [this] { model_->rejectCodes(); });
    layout->addWidget(reject, 0, Qt::AlignHCenter);
    return screen;
}

QWidget* PairingPane::buildWorkingScreen()
{
    auto* screen = new QWidget(this);
    auto* layout = stack(screen);
    layout->setSpacing(8);

    const QString label = qs(WindowWords::settingUp());
    progress_ = new QProgressBar(screen);
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(200);
    progress_->setAccessibleName(label);
    layout->addWidget(progress_, 0, Qt::AlignHCenter);
    layout->addWidget(text(label, Style::Text::body, screen, true));
    return screen;
}

void PairingPane::refresh(PairModel::Field field)
{
    switch (field) {
    case PairModel::Field::phase: showPhase(); break;
    case PairModel::Field::selected: refreshStartScreen(); break;
    case PairModel::Field::qr:
        // A change that arrives before the waiting screen exists is not lost: showPhase asks for
        // the picture and the link again right after building it.
        if (!waiting_) break;
        qr_->setPicture(model_->qr());
        qr_->setVisible(model_->qr().has_value());
        break;
    case PairModel::Field::link:
        if (waiting_) link_->setLink(qs(model_->link()));
        break;
    case PairModel::Field::log: refreshLog(); break;
    case PairModel::Field::addresses:
        if (waiting_) addresses_->refresh();
        break;
    default: break;
    }
}

void PairingPane::refreshAll()
{
    // The selection needs no entry of its own, because showPhase also refreshes the start screen.
    // This brings the pane in line with a model that may already be past its first phase.
    for (auto field : {PairModel::Field::phase, PairModel::Field::qr, PairModel::Field::link, PairModel::Field::log})
        refresh(field);
}

void PairingPane::refreshLog()
{
    const std::vector<std::string>& lines = model_->log();
    // The box is created with the first lines and kept from then on. When the log becomes empty it
    // is cleared and hidden, not deleted.
    if (!log_) {
        if (lines.empty()) return;
        log_ = new LogBox(this);
        // With the start screen, the confirm screen and the stretch in place, the count is 3 and
        // the box goes in at index 2.
        layout_->insertWidget(layout_->count() - 1, log_); // before the closing stretch
    }
    log_->showLines(lines);
    log_->setVisible(!lines.empty());
}

void PairingPane::showPhase()
{
    const PairModel::Phase& phase = model_->phase();
    const bool waiting = std::holds_alternative<PairModel::Waiting>(phase);
    const auto* confirming = std::get_if<PairModel::Confirming>(&phase);
    const bool working = std::holds_alternative<PairModel::Working>(phase);
    if (waiting && !waiting_) {
        insertScreen(waiting_ = buildWaitingScreen(), {start_});
        refresh(PairModel::Field::qr);
        refresh(PairModel::Field::link);
    }
    if (confirming && !confirm_) insertScreen(confirm_ = buildConfirmScreen(), {start_, waiting_});
    if (working && !working_) insertScreen(working_ = buildWorkingScreen(), {start_, waiting_, confirm_});

    if (waiting) scanAdvice_->setText(scanAdvice(model_->codeLifetimeSeconds()));
    if (confirming) refreshConfirmScreen(*confirming);
    refreshStartScreen();
    escape_->setEnabled(waiting || confirming);

    QWidget* screen = waiting ? waiting_ : confirming ? confirm_ : working ? working_ : start_;
    const bool changed = screen != shownScreen_;
    shownScreen_ = screen;
    // The new screen and its focus first: a focused button that is hidden hands the focus to the next
    // one in the tab chain, which may be a device's "Remove From Servers".
    screen->setVisible(true);
    if (changed) focusTarget(screen)->setFocus(Qt::OtherFocusReason);
    for (QWidget* other : {start_, waiting_, confirm_, working_})
        if (other && other != screen) other->setVisible(false);

    const auto* done = std::get_if<PairModel::Done>(&phase);
    if (changed && done && !done->needKey.empty() && log_) log_->showFirstFailure();
}

void PairingPane::refreshConfirmScreen(const PairModel::Confirming& confirming)
{
    // TRANSLATORS: {device} is the name the asking phone or tablet gives itself ("iPhone", "Anna's iPad").
    question_->setText(qs(i18n("Set Up Your {device}?", {{"device", confirming.device}})));
    code_->setText(qs(confirming.code));
    // TRANSLATORS: the screen reader's name of the code shown in large digits; {code} is those digits.
    code_->setAccessibleName(qs(i18n("Matching Code {code}", {{"code", confirming.code}})));
    // TRANSLATORS: {device} is the name the asking phone or tablet gives itself ("iPhone", "Anna's iPad").
    advice_->setText(qs(i18n("Check that your {device} shows this same code. If it doesn't, someone else may have "
                             "scanned this QR code.",
                             {{"device", confirming.device}})));
    // TRANSLATORS: under the matching code: {tag} is a short fingerprint of the device's key.
    keyTag_->setText(qs(i18n("Key {tag}", {{"tag", confirming.tag}})));
}

// The screen passed in must already be built, and the start button's state must be up to date.
QWidget* PairingPane::focusTarget(QWidget* screen) const
{
    if (screen == waiting_) return cancel_;
    if (screen == confirm_) return approve_;
    if (screen == working_) return progress_;
    // With nothing ticked the start button is disabled: the screen itself holds the focus, off the
    // device buttons.
    return startButton_->isEnabled() ? static_cast<QWidget*>(startButton_) : start_;
}

void PairingPane::showCopied()
{
    copy_->setText(copiedText());
    copy_->setAccessibleName(copiedText());
    copied_->start();
}

void PairingPane::refreshStartScreen()
{
    const PairModel::Phase& phase = model_->phase();
    const auto* failed = std::get_if<PairModel::Failed>(&phase);
    const auto* done = std::get_if<PairModel::Done>(&phase);
    // The unconfirmed value holds a message when it is set, and it overrides the other two results
    // of a finished pairing. Done with no message and no names shows the success row; with names,
    // the key sentence; with a message, that message alone. Failed shows its own line, and other
    // phases show none of these.
    const bool confirmed = done && !done->unconfirmed;
    successRow_->setVisible(confirmed && done->needKey.empty());
    needKey_->setVisible(confirmed && !done->needKey.empty());
    // The condition is repeated because needKeySentence has no sensible wording for an empty list.
    // Hidden lines are also emptied, so no text from an earlier pairing stays behind.
    needKey_->setText(confirmed && !done->needKey.empty() ? needKeySentence(done->needKey) : QString());
    unconfirmed_->setVisible(done && done->unconfirmed);
    unconfirmed_->setText(done && done->unconfirmed ? qs(*done->unconfirmed) : QString());
    failure_->setVisible(failed != nullptr);
    failure_->setText(failed ? qs(failed->message) : QString());
    const auto tooMany = model_->tooManyChecked();
    tooMany_->setVisible(tooMany.has_value());
    tooMany_->setText(qs(tooMany.value_or("")));
    // At least one server has to be selected, and the model must report no excess. The line above
    // gives the reason only in the second case.
    startButton_->setEnabled(!model_->selected().empty() && !tooMany);
}
