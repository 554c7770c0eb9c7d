#pragma once

#include "platform/files/FileDescriptor.hpp"
#include "ui/desktop/ActivationRequest.hpp"

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// One running app per server list: a later start asks the running one to bring its window forward and
// leaves, instead of starting a second model over the same file. The meeting point is a local socket in
// the abstract namespace, so a crashed app leaves nothing behind; both ends check that the other side
// runs as the same account. The later start sends its launch's activation token along, so that the
// desktop lets the running app's window take the focus.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket name for the app that uses `configFile`, specific to this account.
    static QByteArray socketName(const QString& configFile);

    explicit SingleInstance(QByteArray name, QObject* parent = nullptr);

    // Whether an app of this account already runs under this name; if so, it has been asked to show
    // its window, with `request`.
    bool askRunningToShow(const ActivationRequest& request = {});
    // Starts answering later starts. False when the name is taken (the app then runs alone).
    bool listen();

Q_SIGNALS:
    void showRequested(const ActivationRequest& request);

private:
    void acceptWaiting();
    void readRequest(Platform::FileDescriptor connection);

    const QByteArray name_;
    Platform::FileDescriptor listener_;
    QSocketNotifier* notifier_ = nullptr;
};
