// Feeds arbitrary bytes to the certificate parser and then reads every part
// the details report and the certificate dialog read, so that a damaged
// certificate from a file or a store can only ever fail with a service error.

#include "CertService.h"
#include "CertServiceError.h"
#include "ServiceEnvironment.h"
#include "certificate/Certificate.h"
#include "chain/StoreIndex.h"

#include <cstddef>
#include <cstdint>

using namespace certservice;

namespace {

void ReadEveryPart(const ICertificate2& certificate) {
    (void)certificate.Version();
    (void)certificate.SerialNumber();
    (void)certificate.SubjectName();
    (void)certificate.IssuerName();
    (void)certificate.ValidFromDate();
    (void)certificate.ValidToDate();
    (void)certificate.Thumbprint();
    for (int type = CertInfo::SubjectSimpleName; type <= CertInfo::IssuerDnsName; ++type) {
        (void)certificate.GetInfo(type);
    }
    const auto keyUsage = certificate.KeyUsage();
    if (keyUsage->IsPresent()) {
        (void)keyUsage->IsCritical();
        (void)keyUsage->IsDigitalSignatureEnabled();
        (void)keyUsage->IsDecipherOnlyEnabled();
    }
    const auto extendedKeyUsage = certificate.ExtendedKeyUsage();
    const auto ekus = extendedKeyUsage->EKUs();
    for (int i = 1; i <= ekus->Count(); ++i) {
        const auto eku = As<IEKU>(ekus->Item(i));
        (void)eku->Name();
        (void)eku->OID();
    }
    const auto extensions = certificate.Extensions();
    for (int i = 1; i <= extensions->Count(); ++i) {
        const auto extension = As<IExtension>(extensions->Item(i));
        (void)extension->OID()->FriendlyName();
        (void)extension->OID()->Value();
        (void)extension->EncodedData()->Format(true);
        (void)extension->EncodedData()->Format(false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = (InitialiseOpenSsl(), true);
    (void)initialised;
    const QByteArray der(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The chain builder reads a stored certificate's subject name before it
    // parses the rest: the same bytes as one store entry, looked up by an
    // empty name and by the subject that a whole parse finds.
    const StoreIndex index({der});
    const X509NamePtr empty(X509_NAME_new());
    (void)index.WithSubject(empty.get());
    const auto* bytes = data;
    if (const X509Ptr parsed{d2i_X509(nullptr, &bytes, static_cast<long>(size))}) {
        (void)index.WithSubject(X509_get_subject_name(parsed.get()));
        (void)index.Contains(der, X509_get_subject_name(parsed.get()));
    }
    DrainOpenSslErrors();
    try {
        ReadEveryPart(*Certificate::FromDer(der));
    } catch (const CertServiceError&) {
        // A clear refusal is the expected answer to damaged input.
    }
    return 0;
}
