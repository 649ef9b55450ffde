// What lies at the place of stores.sqlite: another program's database, a
// file that is no database, a damaged one, a link, an empty file beside a
// store key, a database of an older Chancela. Each is refused with a reason
// that names the file, and none that is not this program's is written to.

#include "TestFiles.h"
#include "TestStores.h"

#include "StoreAdmin.h"
#include "StoreDatabase.h"
#include "TestPki.h"
#include "storage/DatabaseIdentity.h"
#include "storage/Sqlite.h"
#include "storage/SqliteFailure.h"
#include "storage/WalMode.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include "ServiceErrors.h"

#include <cerrno>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace certservice;
using storetest::DatabaseFile;
using storetest::StoreKeyFile;
using testfiles::ReadAll;

namespace {

// A SQLite database of some other program, made with a plain connection.
void MakeSqliteFile(const QString& path, const QByteArray& sql) {
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0600), 0);
}

// A file of the data or config folder, which the service refuses when
// others may read it.
void WriteOwnerOnly(const QString& path, const QByteArray& bytes) {
    testfiles::WriteAll(path, bytes);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0600), 0);
}

// A store with certificates in it, closed, so its file holds everything.
void MakeChancelaStore() {
    for (const char* name : {"Primeira", "Segunda"}) {
        AddToStore(QStringLiteral("CA"), testpki::MakeRoot(QString::fromLatin1(name)).certificateDer);
    }
    SetPaths(CurrentPaths());
}

void MakeStoreKey() {
    QVERIFY(QDir().mkpath(CurrentPaths().configFolder));
    QCOMPARE(::chmod(QFile::encodeName(CurrentPaths().configFolder).constData(), 0700), 0);
    WriteOwnerOnly(StoreKeyFile(), QByteArray(32, 'k'));
}

// Overwrites the b-tree page header of the certificate table's root page.
void DamageCertificateTable() {
    MakeChancelaStore();
    const int root = storetest::QueryText("SELECT rootpage FROM sqlite_schema WHERE name = 'certificate'").toInt();
    const int pageSize = storetest::QueryText("PRAGMA page_size").toInt();
    QVERIFY(root > 1);
    QFile file(DatabaseFile());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(qint64(root - 1) * pageSize));
    file.write(QByteArray(8, '\x7f'));
    file.close();
}

// The expected message with the database's and the store key's paths put in.
QString WithPaths(QString message) {
    return message.replace(QLatin1String("%1"), DatabaseFile()).replace(QLatin1String("%2"), StoreKeyFile());
}

const QString kForeign = QStringLiteral(
    "O arquivo \"%1\" é um banco de dados de outro programa, não um repositório do Chancela; ele não foi "
    "alterado. Mova-o para outro lugar para começar um repositório novo.");

}  // namespace

class StoreFilesTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        storetest::UseFreshStores();
        QVERIFY(QDir().mkpath(CurrentPaths().dataFolder));
        QCOMPARE(::chmod(QFile::encodeName(CurrentPaths().dataFolder).constData(), 0700), 0);
    }

    void refusedDatabaseFiles_data();
    void refusedDatabaseFiles();
    void newAndOldDatabasesAreMarkedAsOurs_data();
    void newAndOldDatabasesAreMarkedAsOurs();
    void walSwitchWaitsOnlyForALock_data();
    void walSwitchWaitsOnlyForALock();
    void walDatabaseIsNotSwitchedAgain();
    void failureReasons_data();
    void failureReasons();
};

void StoreFilesTest::refusedDatabaseFiles_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("withStoreKey");
    QTest::addColumn<bool>("untouched");
    QTest::addColumn<QString>("message");  // %1 the database, %2 the store key
    // Another program's files: Chancela must neither adopt them nor add its
    // schema to them.
    QTest::newRow("another program's id") << QStringLiteral("other id") << false << true << kForeign;
    QTest::newRow("another program's id, no tables yet") << QStringLiteral("other id, empty") << false << true
                                                         << kForeign;
    QTest::newRow("tables but no id") << QStringLiteral("tables") << false << true << kForeign;
    // Our tables at the current version cannot be without the id: someone
    // changed the header, so it is not taken for ours either.
    QTest::newRow("our tables at the current version, id cleared") << QStringLiteral("id cleared") << false
                                                                   << true << kForeign;
    // The database that sealed the keys is gone; an empty store over it
    // would hide that.
    QTest::newRow("zero bytes beside a store key")
        << QStringLiteral("empty") << true << true
        << QStringLiteral("O repositório de certificados em \"%1\" está vazio, mas a chave do repositório em "
                          "\"%2\" existe: o banco de dados com as chaves privadas pode ter sido perdido. "
                          "Restaure-o de uma cópia de segurança; o arquivo vazio não foi alterado.");
    QTest::newRow("not a database")
        << QStringLiteral("text") << true << true
        << QStringLiteral("Falha ao acessar o repositório de certificados em \"%1\": o arquivo não é um banco "
                          "de dados do Chancela.");
    QTest::newRow("symbolic link to a store")
        << QStringLiteral("link") << false << true
        << QStringLiteral("Não foi possível abrir o repositório de certificados em \"%1\": é um link simbólico.");
    QTest::newRow("damaged table")
        << QStringLiteral("damaged") << false << false
        << QStringLiteral("Falha ao acessar o repositório de certificados em \"%1\": o arquivo está danificado.");
}

void StoreFilesTest::refusedDatabaseFiles() {
    QFETCH(QString, fixture);
    QFETCH(bool, withStoreKey);
    QFETCH(bool, untouched);
    QFETCH(QString, message);
    const QString path = DatabaseFile();
    if (fixture == QLatin1String("other id")) {
        MakeSqliteFile(path, "PRAGMA application_id = 1347703379; CREATE TABLE note (text TEXT);");
    } else if (fixture == QLatin1String("other id, empty")) {
        MakeSqliteFile(path, "PRAGMA application_id = 1347703379;");
    } else if (fixture == QLatin1String("tables")) {
        MakeSqliteFile(path, "CREATE TABLE store (id INTEGER PRIMARY KEY, name TEXT);");
    } else if (fixture == QLatin1String("id cleared")) {
        MakeChancelaStore();
        QVERIFY(storetest::RunSql("PRAGMA application_id = 0;"));
    } else if (fixture == QLatin1String("empty")) {
        WriteOwnerOnly(path, {});
    } else if (fixture == QLatin1String("text")) {
        WriteOwnerOnly(path, QByteArray("certificados de 2026\n").repeated(200));
    } else if (fixture == QLatin1String("link")) {
        // Its target is a sound store of the user's own, so only the link is wrong.
        MakeChancelaStore();
        const QString target = CurrentPaths().dataFolder + QStringLiteral("/outro.sqlite");
        QVERIFY(QFile::rename(path, target));
        QVERIFY(QFile::link(target, path));
    } else {
        DamageCertificateTable();
    }
    if (withStoreKey) {
        MakeStoreKey();
    }
    SetPaths(CurrentPaths());
    const QByteArray before = ReadAll(path);

    QCOMPARE_SERVICE_ERROR([] { storetest::OpenStore(QStringLiteral("CA"))->Certificates(); },
                           WithPaths(message));
    // Asked again, the same answer: nothing was half adopted the first time.
    QCOMPARE_SERVICE_ERROR([] { CertificatesInStore(QStringLiteral("CA")); }, WithPaths(message));
    if (untouched) {
        QCOMPARE(ReadAll(path), before);
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
        QVERIFY(!QFile::exists(path + QStringLiteral("-shm")));
    }
}

void StoreFilesTest::newAndOldDatabasesAreMarkedAsOurs_data() {
    QTest::addColumn<int>("schemaVersion");  // 0: a new database
    QTest::newRow("new database") << 0;
    QTest::newRow("version 1, before the names were kept") << 1;
    QTest::newRow("version 2, before the id") << 2;
}

void StoreFilesTest::newAndOldDatabasesAreMarkedAsOurs() {
    QFETCH(int, schemaVersion);
    QStringList names;
    if (schemaVersion > 0) {
        MakeChancelaStore();
        QVERIFY(storetest::MakeSchemaVersion(schemaVersion));
        QCOMPARE(storetest::QueryText("PRAGMA application_id"), QStringLiteral("0"));
        names = QStringList{QStringLiteral("Primeira"), QStringLiteral("Segunda")};
    }
    SetPaths(CurrentPaths());
    QCOMPARE(storetest::Names(QStringLiteral("CA")), names);
    QCOMPARE(storetest::QueryText("PRAGMA application_id").toInt(), storage::kChancelaApplicationId);
    QCOMPARE(storetest::QueryText("PRAGMA user_version"), QStringLiteral("3"));
    // And it opens again as ours.
    SetPaths(CurrentPaths());
    QCOMPARE(storetest::Names(QStringLiteral("CA")), names);
}

void StoreFilesTest::walSwitchWaitsOnlyForALock_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("pauses");
    QTest::addColumn<QString>("message");
    // Another process in the middle of opening the file: wait for it.
    QTest::newRow("held by another connection") << QStringLiteral("locked") << 3 << kNoServiceError;
    // Waiting cannot mend these: fail on the first attempt.
    QTest::newRow("not a database")
        << QStringLiteral("text") << 0
        << QStringLiteral("Falha ao acessar o repositório de certificados em \"%1\": o arquivo não é um banco de "
                          "dados do Chancela.");
    QTest::newRow("header damaged")
        << QStringLiteral("header") << 0
        << QStringLiteral("Falha ao acessar o repositório de certificados em \"%1\": o arquivo não é um banco de "
                          "dados do Chancela.");
}

void StoreFilesTest::walSwitchWaitsOnlyForALock() {
    QFETCH(QString, fixture);
    QFETCH(int, pauses);
    QFETCH(QString, message);
    const QString path = DatabaseFile();
    sqlite3* holder = nullptr;
    if (fixture == QLatin1String("locked")) {
        MakeSqliteFile(path, "CREATE TABLE t (x);");
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &holder), SQLITE_OK);
        QCOMPARE(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    } else if (fixture == QLatin1String("text")) {
        WriteOwnerOnly(path, QByteArray(4096, 'x'));
    } else {
        MakeSqliteFile(path, "CREATE TABLE t (x);");
        QByteArray bytes = ReadAll(path);
        bytes.replace(0, 16, QByteArray(16, '\0'));  // the magic string
        WriteOwnerOnly(path, bytes);
    }
    storage::Database db = storage::Database::Open(path);
    int pausesTaken = 0;
    const auto pause = [&] {
        if (++pausesTaken == 3 && holder != nullptr) {
            sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
        }
    };
    QCOMPARE_SERVICE_ERROR([&] { storage::SwitchToWal(db, pause); }, WithPaths(message));
    QCOMPARE(pausesTaken, pauses);
    sqlite3_close(holder);
}

// Every opening of the store went through the switch, which takes the
// database's lock; one already in WAL only has its mode read.
void StoreFilesTest::walDatabaseIsNotSwitchedAgain() {
    const QString path = DatabaseFile();
    MakeSqliteFile(path, "PRAGMA journal_mode = WAL; CREATE TABLE t (x);");
    storage::Database db = storage::Database::Open(path);
    QStringList statements;
    sqlite3_trace_v2(
        db.handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) {
            static_cast<QStringList*>(context)->append(
                QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
            return 0;
        },
        &statements);
    storage::SwitchToWal(db);
    QCOMPARE(statements, QStringList{QStringLiteral("PRAGMA journal_mode")});
    sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr);
}

void StoreFilesTest::failureReasons_data() {
    // Faults that a test cannot bring about as root on a shared machine
    // (a full disk, a read-only folder), by the codes SQLite gives for them.
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("systemError");
    QTest::addColumn<QString>("reason");
    QTest::newRow("disk full") << SQLITE_FULL << 0 << QStringLiteral("o disco está cheio");
    QTest::newRow("write failed, no space") << SQLITE_IOERR_WRITE << ENOSPC << QStringLiteral("o disco está cheio");
    QTest::newRow("write failed, quota") << SQLITE_IOERR_WRITE << EDQUOT
                                         << QStringLiteral("a cota de disco do usuário se esgotou");
    QTest::newRow("read failed") << SQLITE_IOERR_READ << EIO << QStringLiteral("o disco falhou ao ler ou gravar");
    QTest::newRow("folder read-only") << SQLITE_READONLY_DIRECTORY << 0 << QStringLiteral("a pasta é somente leitura");
    QTest::newRow("file system read-only") << SQLITE_READONLY << EROFS
                                           << QStringLiteral("o sistema de arquivos é somente leitura");
    QTest::newRow("file read-only") << SQLITE_READONLY << 0 << QStringLiteral("o arquivo é somente leitura");
    QTest::newRow("no permission") << SQLITE_CANTOPEN << EACCES
                                   << QStringLiteral("permissão negada");
    QTest::newRow("busy") << SQLITE_BUSY << 0 << QStringLiteral("está ocupado por outro programa; tente de novo");
    QTest::newRow("locked") << SQLITE_LOCKED_SHAREDCACHE << 0
                            << QStringLiteral("está ocupado por outro programa; tente de novo");
    QTest::newRow("damaged index") << SQLITE_CORRUPT_INDEX << 0 << QStringLiteral("o arquivo está danificado");
    // A plain error says nothing more than the message already does.
    QTest::newRow("SQL error") << SQLITE_ERROR << ENOENT << QString();
}

void StoreFilesTest::failureReasons() {
    QFETCH(int, code);
    QFETCH(int, systemError);
    QFETCH(QString, reason);
    QCOMPARE(storage::SqliteFailureReason(code, systemError), reason);
}

QTEST_GUILESS_MAIN(StoreFilesTest)
#include "tst_store_files.moc"
