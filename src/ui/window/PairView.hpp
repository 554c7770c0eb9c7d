#pragma once

#include "model/PairModel.hpp"

#include <QPointer>
#include <QWidget>

#include <memory>

class AddServerSheet;
class PairingPane;
class QMessageBox;
class ServerColumn;

// The content of the pairing window: the servers and paired devices on the left, the current pairing
// screen and its log on the right. It reads everything from the model at each change and turns every
// button into one model operation. It presents the add-server sheet and, for the model's `problem`, an
// alert titled "Tarnwick Pair"; both are modal to the window that holds the view.
//
// Accessible names, for screen readers and tests driving the window from outside: every button is named
// by its text ("Pair iPhone Or iPad", "Copy Link", "Cancel", "Codes Match, Set Up Servers", "Codes Don't
// Match", "Add From SSH Config…", "Remove From Servers"); the QR picture is "Pairing QR Code"; the matching
// code is "Matching Code {code}"; the link field's name and text are the whole link; a server's tick box
// is named by the server; a device row's label is the device's text.
class PairView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidthPoints = 740;
    static constexpr int minimumHeightPoints = 560;

    explicit PairView(std::shared_ptr<PairModel> model, QWidget* parent = nullptr);
    ~PairView() override;

    // Presents the add-server sheet (what "Add From SSH Config…" does); brings an open one forward.
    void showAddServerSheet();
    // The open sheet and alert, or null.
    AddServerSheet* addServerSheet() const;
    QMessageBox* problemAlert() const;

    // The size the window opens at, unless the content needs more.
    static constexpr QSize defaultSize{820, 600};

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void changed(PairModel::Field field);
    // Shows, updates or closes the alert to match `problem`; waits while the sheet is open.
    void syncProblemAlert();

    const std::shared_ptr<PairModel> model_;
    PairModel::ObserverId observer_ = 0;
    ServerColumn* servers_;
    PairingPane* pane_;
    QPointer<AddServerSheet> sheet_;
    QPointer<QMessageBox> alert_;
};
