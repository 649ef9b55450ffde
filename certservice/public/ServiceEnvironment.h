#pragma once

// Where the service keeps its data and how it reaches the user. The window
// sets the hooks at start; tests set them to record what happened. The
// service itself never shows a widget.

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace certservice {

class ICertificate2;

struct ServicePaths {
    QString dataFolder;    // holds stores.sqlite (0700)
    QString configFolder;  // holds store.key (0600) and chancela.conf
};

// $XDG_DATA_HOME/chancela and $XDG_CONFIG_HOME/chancela (with the XDG
// defaults), read when first needed.
ServicePaths DefaultPaths();

// Overrides the folders (tests, benchmarks, the demo seeder). Closes any open
// database so the next store access uses the new place.
void SetPaths(const ServicePaths& paths);
// The folders set, else the defaults; throws after RefuseDefaultPaths() when
// none were set.
ServicePaths CurrentPaths();

// From now on the defaults (the user's own stores) are never used: every test
// executable calls this before main(), so a test must choose its folders.
void RefuseDefaultPaths();

// Shows the certificate dialog of ICertificate2::Display(), modally.
using DisplayHook = std::function<void(const std::shared_ptr<const ICertificate2>&)>;
void SetDisplayHook(DisplayHook hook);
const DisplayHook& CurrentDisplayHook();

// Asks the user to confirm a trust decision (adding to or removing from
// "Root"); gets the text to show, returns true to go on.
using ConfirmHook = std::function<bool(const QString& question)>;
void SetConfirmHook(ConfirmHook hook);
const ConfirmHook& CurrentConfirmHook();

// The time at which validity is judged (chains, the certificate dialog). The
// real clock unless a test fixes it.
using ClockHook = std::function<QDateTime()>;
void SetClock(ClockHook clock);
QDateTime Now();

// Loads OpenSSL's default and legacy providers once. Every creator calls it;
// the program calls it at start.
void InitialiseOpenSsl();

}  // namespace certservice
