#pragma once

#include "model/PairModel.hpp"

#include <QLabel>
#include <QScrollArea>
#include <QWidget>

#include <memory>
#include <string>

class QCheckBox;
class QVBoxLayout;

// The rows of the server column's two lists.
namespace ServerColumnRows {

constexpr int itemSpacing = 10;
constexpr int listFrame = 4; // the server list's frame and inner margin on each side
constexpr int scrollBarGap = 6; // between the paired devices' buttons and their scroll bar

} // namespace ServerColumnRows

// One server: a tick box with the name, the subtitle under the name, "Remove From List" on secondary click.
// An entry the phone can't take has its box unavailable and says why in its subtitle, in the warning colour.
class ServerRow : public QWidget {
public:
    ServerRow(const std::shared_ptr<PairModel>& model, const PairEntry& entry, QWidget* parent);

    const std::string& entryName() const { return entryName_; }
    void refreshTick(const PairModel& model);
    void focusTick();
    // The subtitle and the texts the filter looks in again: for this computer's entry when its SSH server
    // comes or goes, for another when ssh has told its account.
    void refreshSubtitle(const PairModel& model);
    // Whether the filter's text is part of the name, the account or an address (letter case aside).
    bool matches(const QString& filter) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void elide(int rowTextWidth);

    std::weak_ptr<PairModel> model_;
    PairEntry entry_;
    std::string entryName_;
    QStringList searched_; // name, account and addresses
    QString name_;
    QString subtitleText_;
    QCheckBox* tick_;
    QLabel* subtitle_;
    int indent_ = 0;
};

// A device's text, shortened in the middle to the width it gets; the whole text is its accessible name
// and, when shortened, its tooltip.
class DeviceName : public QLabel {
public:
    DeviceName(const QString& device, QWidget* parent);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString device_;
};

// The paired devices' rows: all of them while they are few, scrolling when they are many or the column
// is short; the server list above keeps the rest of the height.
class DeviceList : public QScrollArea {
public:
    static constexpr int rowsAtLeast = 3;
    static constexpr int rowsAtMost = 6;

    explicit DeviceList(QWidget* parent);

    QVBoxLayout* rows() const { return rows_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int heightOfRows(int most) const;

    QVBoxLayout* rows_;
};
