#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One running app per server list: a later start asks the running one to bring its window forward and
// leaves, instead of starting a second model over the same file.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The name of the local socket for the app that uses `configFile`, private to this account.
    static QString socketName(const QString& configFile);

    explicit SingleInstance(QString name, QObject* parent = nullptr);

    // Whether an app already runs under this name; if so, it has been asked to show its window.
    bool askRunningToShow();
    // Starts answering later starts. False when the socket cannot be opened (the app then runs alone).
    bool listen();

signals:
    void showRequested();

private:
    const QString name_;
    QLocalServer* server_ = nullptr;
};
