// No password outlives its use in freed memory: while the service exports
// and imports PFX files, every block the process frees is searched, as it is
// freed, for the password in UTF-8 (what OpenSSL is given), as a BMPString
// (UTF-16 big-endian, what PKCS #12 derives from) and in UTF-16
// little-endian (a QString's own). This executable replaces the C library's
// free and realloc with ones that look before they release.

#include "StoreFiles.h"

#include "CertService.h"
#include "ServiceEnvironment.h"
#include "StoreAdmin.h"

#include <QTemporaryDir>

#include <openssl/crypto.h>

#include <malloc.h>

#include <array>
#include <atomic>
#include <cstring>

using namespace certservice;
using storefiles::Chain;

namespace {

// Filled before a watch starts and only read while it runs, from any
// thread, inside free: nothing here allocates.
struct Pattern {
    std::array<char, 256> bytes{};
    std::size_t size = 0;
};
std::array<Pattern, 3> patterns;
std::array<std::atomic<int>, 3> hits{};
std::atomic<bool> watching{false};

int FoundIn(const void* block) {
    const std::size_t size = malloc_usable_size(const_cast<void*>(block));
    int found = 0;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (patterns[i].size > 0 && memmem(block, size, patterns[i].bytes.data(), patterns[i].size) != nullptr) {
            found |= 1 << i;
        }
    }
    return found;
}

void Count(int found) {
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if ((found & (1 << i)) != 0) {
            hits[i].fetch_add(1);
        }
    }
}

}  // namespace

extern "C" void __libc_free(void* block);
extern "C" void* __libc_realloc(void* block, std::size_t size);

extern "C" void free(void* block) noexcept {
    if (block != nullptr && watching.load()) {
        Count(FoundIn(block));
    }
    __libc_free(block);
}

// A block realloc moves is freed as it was.
extern "C" void* realloc(void* block, std::size_t size) noexcept {
    const int found = block != nullptr && watching.load() ? FoundIn(block) : 0;
    void* moved = __libc_realloc(block, size);
    if (moved != block && (moved != nullptr || size == 0)) {
        Count(found);
    }
    return moved;
}

namespace {

void Set(Pattern& pattern, const QByteArray& bytes) {
    QVERIFY(bytes.size() <= static_cast<qsizetype>(pattern.bytes.size()));
    std::memcpy(pattern.bytes.data(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
    pattern.size = static_cast<std::size_t>(bytes.size());
}

QByteArray Utf16(const QString& text, bool bigEndian) {
    QByteArray bytes;
    for (const QChar c : text) {
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xFF);
        bytes += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1} : QByteArray{&low, 1} + QByteArray{&high, 1};
    }
    return bytes;
}

// What freed blocks held the password in each encoding, while `work` ran.
struct Seen {
    int utf8 = 0;
    int bmp = 0;
    int utf16le = 0;
};

template <class Work>
Seen Watch(const QString& password, Work work) {
    Set(patterns[0], password.toUtf8());
    Set(patterns[1], Utf16(password, true));
    Set(patterns[2], Utf16(password, false));
    for (auto& count : hits) {
        count.store(0);
    }
    watching.store(true);
    work();
    watching.store(false);
    return {hits[0].load(), hits[1].load(), hits[2].load()};
}

}  // namespace

class FreedPasswordsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder_{storetest::ScratchFolder() + QStringLiteral("/files-XXXXXX")};

    QString Path(const QString& name) const { return folder_.filePath(name); }

    QString OpensslPfx(const QString& password, const QStringList& options) {
        Chain::Shared().WritePem(folder_.path());
        const QString out = Path(QStringLiteral("openssl.pfx"));
        QFile::remove(out);
        const auto made = storefiles::Openssl(
            QStringList{"pkcs12", "-export", "-in", Path("signer.pem"), "-inkey", Path("key.pem"), "-certfile",
                        Path("chain.pem"), "-passout", "pass:" + password, "-out", out} +
            options);
        if (made.exitCode != 0) {
            qWarning("openssl pkcs12 -export: %s", made.err.constData());
        }
        return out;
    }

private slots:
    void initTestCase() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer owns free and realloc");
#endif
        QVERIFY(folder_.isValid());
        InitialiseOpenSsl();
        SetConfirmHook([](const QString&) { return true; });
    }

    void init() { storetest::UseFreshStores(); }

    // The watch itself: a copy freed as it is, here by Qt, is seen.
    void aCopyFreedUnwipedIsSeen() {
        const QString password = QStringLiteral("vigia-Ç-7");
        const Seen seen = Watch(password, [&] {
            QByteArray copy = password.toUtf8();
            copy.detach();
        });
        QVERIFY(seen.utf8 >= 1);
    }

    void noPasswordLeftInFreedMemory_data() {
        QTest::addColumn<QString>("work");
        QTest::newRow("a block OpenSSL allocates and frees") << "openssl-block";
        QTest::newRow("PFX export") << "export";
        QTest::newRow("PFX import, as openssl writes it") << "import";
        QTest::newRow("legacy PFX import (3DES, RC2-40, SHA-1 MAC)") << "import-legacy";
        QTest::newRow("PFX import under a wrong password") << "import-wrong";
    }

    void noPasswordLeftInFreedMemory() {
        QFETCH(QString, work);
        const QString password = QStringLiteral("Senha-PFX-ç-%1").arg(work);
        const Chain& chain = Chain::Shared();
        const QString file = Path(QStringLiteral("%1.pfx").arg(work));
        // Made before the watch and kept past it: the test's own copy.
        const QByteArray utf8 = password.toUtf8();
        std::function<void()> step;
        if (work == QLatin1String("openssl-block")) {
            step = [&utf8] {
                void* block = OPENSSL_malloc(static_cast<std::size_t>(utf8.size()));
                std::memcpy(block, utf8.constData(), static_cast<std::size_t>(utf8.size()));
                OPENSSL_free(block);
            };
        } else if (work == QLatin1String("export")) {
            AddToStore(QStringLiteral("My"), chain.signer.certificateDer, chain.signer.privateKeyDer);
            const auto signer = storetest::ItemOf(QStringLiteral("My"), 1);
            step = [&, signer] { signer->Save(file, password, SaveAs::Pfx, IncludeOption::WholeChain); };
        } else {
            const QString made = OpensslPfx(work == QLatin1String("import-wrong") ? QStringLiteral("outra") : password,
                                            work == QLatin1String("import-legacy") ? QStringList{"-legacy"}
                                                                                   : QStringList{});
            const auto store = storetest::OpenStore(QStringLiteral("My"));
            step = [&, made, store] {
                try {
                    store->Load(made, password, KeyStorage::Exportable);
                } catch (const CertServiceError&) {
                    QCOMPARE(work, QStringLiteral("import-wrong"));
                }
            };
        }

        const Seen seen = Watch(password, step);

        QCOMPARE(seen.utf8, 0);
        QCOMPARE(seen.bmp, 0);
        QCOMPARE(seen.utf16le, 0);
    }
};

QTEST_GUILESS_MAIN(FreedPasswordsTest)
#include "tst_freed_passwords.moc"
