#pragma once

#include <QDBusConnection>
#include <QObject>

#include <cstdint>
#include <optional>

namespace velorn {

// Holds the desktop's logout back while the document is modified, where the session bus
// has GNOME's session manager (org.gnome.SessionManager, also offered by other desktops
// that follow it): its logout dialog then names the program, and the user can come back
// and answer "Uložit změny?". Where there is no such service nothing happens; the signal
// and XSMP paths keep the text all the same.
class LogoutInhibitor : public QObject {
    Q_OBJECT

public:
    // On `bus`; without one, on the session bus once first needed, where the session
    // names one (no bus daemon is started for it).
    explicit LogoutInhibitor(std::optional<QDBusConnection> bus = std::nullopt,
                             QObject* parent = nullptr);
    ~LogoutInhibitor() override;
    LogoutInhibitor(const LogoutInhibitor&) = delete;
    LogoutInhibitor& operator=(const LogoutInhibitor&) = delete;

    // Asks for the inhibitor, or gives it back; `window` is the X11 window the desktop may
    // name (0 where there is none).
    void setHeld(bool held, std::uint32_t window = 0);
    // The session manager granted it, and it is not given back yet.
    bool isHeld() const { return cookie_.has_value(); }

private:
    void release();
    bool connected();

    std::optional<QDBusConnection> bus_;
    bool wanted_ = false;
    bool asking_ = false;
    std::optional<std::uint32_t> cookie_;
};

} // namespace velorn
