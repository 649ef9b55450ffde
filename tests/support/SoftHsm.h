#pragma once

// SoftHSM2 as the token of the tests. Every test executable has a private
// SoftHSM configuration and token folder (TestIsolation.cpp sets
// SOFTHSM2_CONF before main), so no test sees another's tokens or the
// machine's. SoftHSM reads its token folder once, when the module is first
// loaded: make every token before the service first lists "My".
//
// Keys and certificates of the test PKI go on a token with pkcs11-tool, as
// a user would put them there; the module is made known to the program as
// a user would: a p11-kit module file in the test's own configuration
// folder, or a path in chancela.conf.

#include "TestPki.h"

#include <QByteArray>
#include <QString>

namespace softhsm {

// SoftHSM2's PKCS #11 module, as Debian installs it.
QString ModulePath();

// The test's own SOFTHSM2_CONF and token folder.
QString ConfigFile();

// A second SoftHSM for the process: its own configuration and token folder
// below the scratch folder, and its own copy of the module (the same file
// would be the same module, with the same tokens and logins).
struct Instance {
    QString configFile;
    QString modulePath;
};
Instance MakeInstance(const QString& name);

// A fresh token in the first free slot of the SoftHSM whose configuration
// is configFile. Fails the test (QVERIFY) on error.
void InitToken(const QString& label, const QString& pin, const QString& soPin = QStringLiteral("87654321"),
               const QString& configFile = ConfigFile());

struct Object {
    const testpki::Issued* issued = nullptr;
    QByteArray id;        // CKA_ID, shared by the key and the certificate
    QString label;        // CKA_LABEL of both
    bool withKey = true;  // false: the certificate alone (a CA of the chain)
    bool alwaysAuthenticate = false;  // CKA_ALWAYS_AUTHENTICATE on the key
};

// Writes the certificate and, unless withKey is false, its private key on
// the token. Returns false with pkcs11-tool's output in error.
bool Put(const QString& tokenLabel, const QString& pin, const Object& object, QString& error,
         const QString& configFile = ConfigFile());

// A p11-kit module file CONFIG/pkcs11/modules/NAME.module naming module,
// CONFIG being the test's $XDG_CONFIG_HOME unless given; returns its path.
QString RegisterWithP11Kit(const QString& name, const QString& module = ModulePath(),
                           const QString& configHome = qEnvironmentVariable("XDG_CONFIG_HOME"));

// tokens/modulos in chancela.conf of the service's configuration folder.
void RegisterInSettings(const QStringList& modules);

}  // namespace softhsm
