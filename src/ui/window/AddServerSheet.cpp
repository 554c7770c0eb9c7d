#include "ui/window/AddServerSheet.hpp"

#include "platform/language/Language.hpp"
#include "ui/look/Style.hpp"
#include "ui/look/Widgets.hpp"
#include "ui/window/WindowWords.hpp"

#include <QComboBox>
#include <QCompleter>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Look::qs;

// The help line's `ssh …` command in a monospaced face, as the backticks around it ask.
QString withCodeSpans(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('`'));
    QString html;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString escaped = parts[i].toHtmlEscaped();
        const bool code = i % 2 == 1 && i + 1 < parts.size();
        html += code ? QStringLiteral("<code>%1</code>").arg(escaped) : escaped;
        if (i % 2 == 1 && !code) html.prepend(QLatin1Char('`')); // an unpaired backtick stays visible
    }
    return html;
}

} // namespace

AddServerSheet::AddServerSheet(std::shared_ptr<PairModel> model, QWidget* parent)
    : QDialog(parent), model_(std::move(model))
{
    const QString heading = qs(i18n("Add A Server From Your SSH Config"));
    setWindowTitle(heading);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(widthPoints);

    Style::frameDialog(this);
    QVBoxLayout* layout = Look::dialogColumn(this);

    auto* title = new QLabel(heading, this);
    title->setFont(Style::font(Style::Text::headline));
    layout->addWidget(title);

    emptyNote_ = new QLabel(qs(i18n("Every host in ~/.ssh/config is already listed.")), this);
    emptyNote_->setTextFormat(Qt::PlainText);
    Style::setTextColor(emptyNote_, Style::secondary());
    layout->addWidget(emptyNote_);

    fields_ = buildFields();
    layout->addWidget(fields_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(qs(i18n("Cancel")), this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel, 0, Qt::AlignVCenter);
    addButton_ = new QPushButton(qs(i18nc("adds the chosen host to the server list", "Add")), this);
    addButton_->setDefault(true);
    Style::makeProminent(addButton_, false);
    connect(addButton_, &QPushButton::clicked, this, &AddServerSheet::add);
    buttons->addWidget(addButton_, 0, Qt::AlignVCenter);
    layout->addLayout(buttons);

    // Hosts come and go with the server list: a host disappears once a server uses its alias.
    observer_ = model_->observe([this](PairModel::Field field) {
        if (field == PairModel::Field::config) refreshHosts();
    });
    watchSshConfig();
    refreshHosts();
}

// A host added to the ssh configuration, or to a file it includes, while the sheet is open shows up in
// the picker at once.
void AddServerSheet::watchSshConfig()
{
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &AddServerSheet::refreshHosts);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &AddServerSheet::refreshHosts);
}

// Watches every file and folder the hosts were read from. Editors often save by renaming a new file
// over the old one, which ends the watch on the file; the folder's watch sees that, and the new file
// is watched from the reading that follows, as is a file that a new Include line names.
void AddServerSheet::watchSources(const std::vector<std::filesystem::path>& sources)
{
    QStringList unwatched;
    for (const std::filesystem::path& source : sources) {
        const QString path = qs(source.string());
        if (!watcher_->files().contains(path) && !watcher_->directories().contains(path) && QFileInfo::exists(path))
            unwatched << path;
    }
    if (!unwatched.isEmpty()) watcher_->addPaths(unwatched);
}

AddServerSheet::~AddServerSheet()
{
    model_->unobserve(observer_);
}

QWidget* AddServerSheet::buildFields()
{
    auto* fields = new QWidget(this);
    auto* layout = new QVBoxLayout(fields);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Look::dialogItemSpacing);

    auto* pickerRow = new QHBoxLayout();
    // TRANSLATORS: the caption of the field that picks a host of the ssh configuration.
    const QString host = qs(i18nc("an ssh host", "Host"));
    auto* pickerLabel = new QLabel(host, fields);
    picker_ = new QComboBox(fields);
    picker_->setAccessibleName(host);
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker_->setMinimumWidth(160);
    // Hundreds of hosts are found by typing part of an alias; Enter picks the match.
    picker_->setEditable(true);
    picker_->setInsertPolicy(QComboBox::NoInsert);
    picker_->lineEdit()->setPlaceholderText(qs(i18n("Type or choose…")));
    picker_->lineEdit()->installEventFilter(this);
    aliases_ = new QStringListModel(this);
    auto* completer = new QCompleter(aliases_, picker_);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    picker_->setCompleter(completer);
    connect(completer, qOverload<const QString&>(&QCompleter::activated), this, &AddServerSheet::pick);
    connect(picker_->lineEdit(), &QLineEdit::textEdited, this, &AddServerSheet::refreshState);
    pickerLabel->setBuddy(picker_);
    pickerRow->addWidget(pickerLabel);
    pickerRow->addWidget(picker_);
    pickerRow->addStretch(1);
    layout->addLayout(pickerRow);
    connect(picker_, &QComboBox::currentIndexChanged, this, &AddServerSheet::hostChosen);

    name_ = addField(fields, layout, qs(i18n("Name shown on the device")));
    user_ = addField(fields, layout, qs(i18n("Account the device signs in as")));
    // TRANSLATORS: the field takes several addresses separated by commas.
    addresses_ = addField(fields, layout, qs(i18n("Addresses the device tries, in order (commas)")));

    help_ = new QLabel(fields);
    help_->setTextFormat(Qt::RichText);
    help_->setWordWrap(true);
    help_->setFont(Style::font(Style::Text::caption));
    Style::setTextColor(help_, Style::secondary());
    layout->addWidget(help_);

    // Why "Add" is unavailable for the host chosen, as the server list would refuse it.
    problem_ = Look::plainLabel(QString(), Style::Text::callout, fields);
    problem_->setWordWrap(true);
    Style::setTextColor(problem_, Style::warning());
    problem_->setVisible(false);
    layout->addWidget(problem_);
    return fields;
}

QLineEdit* AddServerSheet::addField(QWidget* parent, QVBoxLayout* layout, const QString& label)
{
    auto* caption = new QLabel(label, parent);
    // A longer language's caption takes a second line rather than running past the sheet's edge.
    caption->setWordWrap(true);
    auto* field = new QLineEdit(parent);
    field->setAccessibleName(label);
    layout->addLayout(Look::captioned(caption, field));
    connect(field, &QLineEdit::textEdited, this, &AddServerSheet::refreshState);
    return field;
}

PairKit::NewServer AddServerSheet::form() const
{
    const std::string alias = chosenAlias().toStdString();
    return {.host = alias == chosen_.alias ? chosen_ : PairKit::SSHHost{.alias = alias},
            .name = name_->text().toStdString(),
            .user = user_->text().toStdString(),
            .addresses = addresses_->text().toStdString()};
}

// The host chosen, unless what is typed in the host field has moved away from it.
QString AddServerSheet::chosenAlias() const
{
    const QString alias = picker_->currentData().toString();
    return picker_->lineEdit()->text() == alias ? alias : QString();
}

bool AddServerSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == picker_->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            pick(picker_->lineEdit()->text());
            return true; // Enter picks here; "Add" is pressed on purpose
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The alias typed or completed: the one spelled so (letter case aside), else the first that contains it.
void AddServerSheet::pick(const QString& typed)
{
    const QString wanted = typed.trimmed();
    if (wanted.isEmpty()) return;
    int found = -1;
    for (int i = 1; i < picker_->count() && found < 0; ++i) {
        if (picker_->itemData(i).toString().compare(wanted, Qt::CaseInsensitive) == 0) found = i;
    }
    for (int i = 1; i < picker_->count() && found < 0; ++i) {
        if (picker_->itemData(i).toString().contains(wanted, Qt::CaseInsensitive)) found = i;
    }
    if (found < 0) return;
    if (found == picker_->currentIndex()) picker_->lineEdit()->setText(picker_->itemText(found));
    else picker_->setCurrentIndex(found);
    refreshState();
}

void AddServerSheet::refreshHosts()
{
    PairKit::SSHConfigRead read = model_->readAvailableHosts();
    hosts_ = std::move(read.hosts);
    watchSources(read.sources);
    const QString chosen = picker_->currentData().toString();

    const QSignalBlocker quiet(picker_);
    picker_->clear();
    // TRANSLATORS: the first entry of the host picker, while no host is chosen.
    picker_->addItem(qs(i18n("Choose…")), QString());
    QStringList aliases;
    for (const PairKit::SSHHost& host : hosts_) {
        picker_->addItem(qs(host.alias), qs(host.alias));
        aliases << qs(host.alias);
    }
    aliases_->setStringList(aliases);
    picker_->setCurrentIndex(std::max(0, picker_->findData(chosen)));
    if (picker_->currentIndex() == 0) picker_->lineEdit()->clear(); // "Choose…" is the hint, not a host

    emptyNote_->setVisible(hosts_.empty());
    fields_->setVisible(!hosts_.empty());
    refreshHelp();
    refreshState();
}

void AddServerSheet::fitHeight()
{
    // The width is fixed; the height follows what is shown, with the help line wrapped to that width.
    QLayout* items = layout();
    setFixedHeight(items->hasHeightForWidth() ? items->totalHeightForWidth(widthPoints) : items->totalSizeHint().height());
}

// Only the chosen host is resolved as ssh resolves it, so a long ssh configuration costs one ssh run.
void AddServerSheet::hostChosen()
{
    if (picker_->currentIndex() == 0) picker_->lineEdit()->clear();
    const std::string alias = picker_->currentData().toString().toStdString();
    const auto chosen = std::ranges::find(hosts_, alias, &PairKit::SSHHost::alias);
    if (chosen != hosts_.end()) {
        chosen_ = model_->resolvedHost(*chosen);
        const auto fields = PairKit::NewServer::filledFrom(chosen_, model_->loginName());
        name_->setText(qs(fields.name));
        user_->setText(qs(fields.user));
        addresses_->setText(qs(fields.addresses));
    }
    refreshHelp();
    refreshState();
}

// The help line names the chosen host, so it and the height it wraps to change only with the choice.
void AddServerSheet::refreshHelp()
{
    const QString alias = chosenAlias();
    help_->setText(withCodeSpans(qs(WindowWords::sheetHelp(alias.isEmpty() ? "<host>" : alias.toStdString()))));
    fitHeight();
}

void AddServerSheet::refreshState()
{
    const auto problem = PairKit::fieldsProblem(form());
    addButton_->setEnabled(!problem);
    const bool shown = problem && !chosenAlias().isEmpty();
    problem_->setText(shown ? qs(*problem) : QString());
    if (shown != problem_->isVisibleTo(this)) {
        problem_->setVisible(shown);
        fitHeight();
    }
}

void AddServerSheet::add()
{
    const PairKit::NewServer fields = form();
    if (PairKit::fieldsProblem(fields)) return;
    // Closes whether or not the model took it: the window shows a refusal once the sheet is gone.
    model_->addServer(fields);
    accept();
}
