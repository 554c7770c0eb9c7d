#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

class QDBusMessage;

// Whether the desktop has a system tray, and news whenever that changes: a StatusNotifierWatcher with a
// host on the session bus (most desktops, and every Wayland one), or an XEmbed tray manager (the owner
// of the _NET_SYSTEM_TRAY_S<screen> selection, on X11). Qt answers the tray question once per process
// and keeps the answer, so the app asks Qt (creates its tray icon) only once this watcher says that a
// tray is there; a tray that comes later, or comes back after a panel restart, is seen here.
class TrayWatcher : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Looks once, synchronously, so that a start knows at once whether there is a tray; afterwards
    // every change arrives as an event.
    explicit TrayWatcher(QObject* parent = nullptr);
    ~TrayWatcher() override;

    bool present() const { return statusNotifierHost_ || xembedTray_ != 0; }

Q_SIGNALS:
    // A tray came, went or was replaced by another (a restarted panel needs the icon anew).
    void changed();

private Q_SLOTS:
    void askStatusNotifierHost();

private:
    void watchStatusNotifier();
    void watchXEmbed();
    void setStatusNotifierHost(bool present);
    void setXEmbedTray(std::uint32_t owner);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    bool statusNotifierHost_ = false;
    std::uint32_t xembedTray_ = 0; // the tray manager's window; 0 when there is none
    std::uint8_t selectionNotifyEvent_ = 0; // the XFixes event type; 0 when not on X11
    std::uint32_t traySelection_ = 0;
};
