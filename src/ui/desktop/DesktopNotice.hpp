#pragma once

#include "ui/desktop/ActivationRequest.hpp"

#include <QObject>
#include <QString>

// One notification at a time on the desktop's notification service (org.freedesktop.Notifications on
// the session bus). Where the session has none, nothing shows and nothing fails.
//
// A click on the notice is the user asking for the app: its default action "Show" hands the server's
// activation token (its ActivationToken signal) to `activated`, so that the window may come forward on
// Wayland too, where a raise nobody asked for is refused. GNOME Shell gives a default action no token;
// a notice without one it opens itself, through the launcher entry the notice names, which brings the
// window forward (as a later start does): there the notice has no action.
class DesktopNotice : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotice(QObject* parent = nullptr);
    ~DesktopNotice() override;

    // Shows the notice, in place of the one shown before.
    void show(const QString& summary, const QString& body);
    // Takes the notice away once it no longer holds.
    void close();

    // Whether the notification server of this name opens the app itself on a click (see above).
    static bool opensTheAppItself(const QString& serverName);

Q_SIGNALS:
    // The user clicked the notice (or its "Show"), with the server's token when it gave one.
    void activated(const ActivationRequest& request);

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action);
    void activationTokenGiven(uint id, const QString& token);

private:
    void askServerName();

    unsigned shown_ = 0;   // the service's id of the notice on screen
    bool wanted_ = false;  // false once closed, also before the service has answered
    bool withAction_ = true; // false where the server opens the app itself
    QByteArray token_;     // the server's activation token for the notice on screen
};
