#pragma once

#include <QByteArray>

// What a later start hands to the running app besides "show your window": the proofs of a user's launch
// that let the desktop give that window the focus. A Wayland compositor's xdg-activation token, and the
// X11 startup-notification id, each empty when the launcher gave none.
struct ActivationRequest {
    QByteArray token;
    QByteArray startupId;

    // One value's limit. Launchers' tokens and ids are a few dozen characters.
    static constexpr qsizetype maxValueBytes = 256;
    // A whole message: both values with their names.
    static constexpr qsizetype maxMessageBytes = 2 * maxValueBytes + 64;

    // The ones this process was started with (read before QApplication, which takes the X11 id away).
    static ActivationRequest fromEnvironment();

    // A token a desktop service handed over for a user's click (a notification server's): a Wayland
    // activation token there, an X11 startup id on X11. Empty when it is no value a launcher could give.
    static ActivationRequest fromServiceToken(const QByteArray& token);

    // What the Wayland compositor gets as the token: the xdg-activation token, else the startup id.
    // Launchers built on GLib before 2.76 (file managers, docks, app grids) pass their token only as
    // DESKTOP_STARTUP_ID, on Wayland too, as GTK reads it.
    QByteArray waylandToken() const { return token.isEmpty() ? startupId : token; }

    // The message sent to the running app, and back. Reading is lenient about what it does not know and
    // strict about values: one that is too long or has other than visible ASCII characters is dropped.
    QByteArray encoded() const;
    static ActivationRequest parse(const QByteArray& message);

    friend bool operator==(const ActivationRequest&, const ActivationRequest&) = default;
};
