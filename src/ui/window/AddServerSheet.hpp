#pragma once

#include "model/PairModel.hpp"
#include "setup/edits/NewServer.hpp"

#include <QDialog>

#include <memory>

class QComboBox;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QPushButton;
class QStringListModel;
class QVBoxLayout;

// The dialog that adds one server from the user's ssh configuration: pick a host not yet listed (from
// the menu, or by typing part of its alias: the matches complete it, Enter picks), check the name,
// account and addresses the device will use, press "Add". Modal to the window it sits on.
class AddServerSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int widthPoints = 460;

    explicit AddServerSheet(std::shared_ptr<PairModel> model, QWidget* parent = nullptr);
    ~AddServerSheet() override;

    // The fields as the user sees them now.
    PairKit::NewServer form() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString chosenAlias() const;
    void pick(const QString& typed);
    QWidget* buildFields();
    QLineEdit* addField(QWidget* parent, QVBoxLayout* layout, const QString& label);
    void watchSshConfig();
    void watchSources(const std::vector<std::filesystem::path>& sources);
    void refreshHosts();
    void fitHeight();
    void hostChosen();
    void refreshHelp();
    void refreshState();
    void add();

    const std::shared_ptr<PairModel> model_;
    PairModel::ObserverId observer_ = 0;
    std::vector<PairKit::SSHHost> hosts_;
    PairKit::SSHHost chosen_; // the last host chosen, as ssh resolves it
    QFileSystemWatcher* watcher_ = nullptr;

    QLabel* emptyNote_;
    QWidget* fields_;
    QComboBox* picker_;
    QStringListModel* aliases_;
    QLineEdit* name_;
    QLineEdit* user_;
    QLineEdit* addresses_;
    QLabel* help_;
    QLabel* problem_;
    QPushButton* addButton_;
};
