#include "ui/window/PairView.hpp"

#include "platform/language/Language.hpp"
#include "ui/look/Style.hpp"
#include "ui/look/Widgets.hpp"
#include "ui/window/AddServerSheet.hpp"
#include "ui/window/PairingPane.hpp"
#include "ui/window/ServerColumn.hpp"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int margin = 20;
constexpr int columnSpacing = 24;

} // namespace

PairView::PairView(std::shared_ptr<PairModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(margin, margin, margin, margin);
    row->setSpacing(columnSpacing);
    servers_ = new ServerColumn(model_, this);
    pane_ = new PairingPane(model_, this);
    // Spare width goes mostly to the pairing pane; the column takes its share up to its widest.
    row->addWidget(servers_, 1);
    row->addWidget(pane_, 2, Qt::AlignTop);
    // The window's own layout then never lets the content below its least height.
    row->addStrut(minimumHeightPoints - 2 * margin);
    connect(servers_, &ServerColumn::addServerRequested, this, &PairView::showAddServerSheet);

    observer_ = model_->observe([this](PairModel::Field field) { changed(field); });
}

PairView::~PairView()
{
    model_->unobserve(observer_);
}

AddServerSheet* PairView::addServerSheet() const
{
    return sheet_;
}

QMessageBox* PairView::problemAlert() const
{
    return alert_;
}

QSize PairView::minimumSizeHint() const
{
    return QWidget::minimumSizeHint().expandedTo(QSize(minimumWidthPoints, minimumHeightPoints));
}

QSize PairView::sizeHint() const
{
    return defaultSize.expandedTo(minimumSizeHint());
}

void PairView::changed(PairModel::Field field)
{
    servers_->refresh(field);
    pane_->refresh(field);
    if (field == PairModel::Field::problem) syncProblemAlert();
}

void PairView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once the window is up: an alert shown before its window would open behind it.
    QTimer::singleShot(0, this, &PairView::syncProblemAlert);
}

void PairView::showAddServerSheet()
{
    if (sheet_) {
        sheet_->raise();
        sheet_->activateWindow();
        return;
    }
    sheet_ = new AddServerSheet(model_, this);
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet_, &QDialog::finished, this, [this] {
        sheet_ = nullptr;
        syncProblemAlert();
    });
    sheet_->open();
}

void PairView::syncProblemAlert()
{
    const std::optional<std::string>& problem = model_->problem();
    if (!problem) {
        if (alert_) alert_->close();
        return;
    }
    // The alert waits for the sheet to close, and for the window to be on screen.
    if (sheet_ || !isVisible()) return;
    const QString text = QString::fromStdString(*problem);
    if (!alert_) {
        alert_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tarnwick Pair"), text, QMessageBox::Ok, this);
        alert_->button(QMessageBox::Ok)->setText(Look::qs(i18n("OK"))); // Qt's own word would stay English
        alert_->setWindowModality(Qt::WindowModal);
        alert_->setAttribute(Qt::WA_DeleteOnClose);
        alert_->setTextFormat(Qt::PlainText);
        Style::frameDialog(alert_);
        connect(alert_, &QMessageBox::finished, this, [this] {
            alert_ = nullptr;
            model_->dismissProblem();
        });
        alert_->open();
        // In front of the window, with the keyboard focus on "OK": Enter and Escape answer it.
        alert_->raise();
        alert_->activateWindow();
    } else {
        alert_->setText(text);
    }
}
