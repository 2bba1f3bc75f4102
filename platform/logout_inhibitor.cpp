/*
 * Keeps a logout inhibitor from the session manager over D-Bus, identified by the cookie its reply
 * carries. setHeld records the latest wish and sends a request; the reply comes later through the
 * event loop, stores the cookie and is checked against that wish. release hands the cookie back,
 * also on destruction.
 */
#include "platform/logout_inhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace velorn {

namespace {

const char* const Service = "org.gnome.SessionManager";
const char* const Path = "/org/gnome/SessionManager";
const char* const Interface = "org.gnome.SessionManager";
// GNOME's flag for holding back a logout.
constexpr std::uint32_t InhibitLogout = 1;
const char16_t* const Reason = u"Dokument obsahuje neuložené změny";

} // namespace

LogoutInhibitor::LogoutInhibitor(std::optional<QDBusConnection> bus, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus)) {}

LogoutInhibitor::~LogoutInhibitor() {
    release();
}

// Without a session address bus_ stays empty, so the next call looks again.
bool LogoutInhibitor::connected() {
    if (!bus_ && qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        bus_ = QDBusConnection::sessionBus();
    return bus_ && bus_->isConnected();
}

void LogoutInhibitor::setHeld(bool held, std::uint32_t window) {
    wanted_ = held;
    if (!held) {
        release();
        return;
    }
    // One request serves repeated calls: true, false, true before the reply sends a single
    // Inhibit, and its cookie is kept.
    if (cookie_ || asking_ || !connected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, "Inhibit");
    call << QStringLiteral("cz.velorn.editor") << window << QString::fromUtf16(Reason)
         << InhibitLogout;
    // Asked without waiting: a slow or absent manager never holds the typing up.
    asking_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                asking_ = false;
                const QDBusPendingReply<std::uint32_t> reply = *finished;
                // By now asking_ is false and cookie_ still empty, so a later setHeld(true) asks
                // again.
                if (reply.isError())
                    return; // no session manager of that kind: nothing to hold
                cookie_ = reply.value();
                // Saved or discarded meanwhile: given back at once.
                if (!wanted_)
                    release();
            });
}

void LogoutInhibitor::release() {
    if (!cookie_)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, "Uninhibit");
    call << *cookie_;
    // Emptied before sending, so a second release sends nothing.
    cookie_.reset();
    bus_->call(call, QDBus::NoBlock);
}

} // namespace velorn
