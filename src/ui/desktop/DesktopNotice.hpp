#pragma once

#include <QObject>
#include <QString>

// One notification at a time on the desktop's notification service (org.freedesktop.Notifications on
// the session bus). Where the session has none, nothing shows and nothing fails.
class DesktopNotice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DesktopNotice() override;

    // Shows the notice, in place of the one shown before.
    void show(const QString& summary, const QString& body);
    // Takes the notice away once it no longer holds.
    void close();

private:
    unsigned shown_ = 0;   // the service's id of the notice on screen
    bool wanted_ = false;  // false once closed, also before the service has answered
};
