// Linked into every test executable, and run before its main(): the test gets
// a private scratch folder and every XDG folder below it, however it was
// started (through CTest or directly), so neither Qt nor the service writes
// below the user's home. The service is told to refuse the user's own
// folders: a test that opens a store without choosing its folders through
// storetest::UseFreshStores() fails instead of touching real stores; and
// SoftHSM, the tests' token, gets a token folder of the test's own; the
// PKCS #11 module probe is the build's.

#include "ServiceEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class TestIsolation {
public:
    TestIsolation() {
        const char* given = std::getenv("CHANCELA_TEST_SCRATCH");
        if (given != nullptr && *given != '\0') {
            scratch_ = given;
        } else {
            const char* tmp = std::getenv("TMPDIR");
            std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                                  "/chancela-test.XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr) {
                std::perror("chancela test: mkdtemp");
                std::abort();
            }
            scratch_ = pattern;
            owned_ = true;
            ::setenv("CHANCELA_TEST_SCRATCH", scratch_.c_str(), 1);
        }
        for (const auto& [variable, folder] : {std::pair{"XDG_RUNTIME_DIR", "runtime"},
                                               std::pair{"XDG_DATA_HOME", "data"},
                                               std::pair{"XDG_CONFIG_HOME", "config"},
                                               std::pair{"XDG_CACHE_HOME", "cache"},
                                               std::pair{"XDG_STATE_HOME", "state"}}) {
            const std::string path = scratch_ + "/" + folder;
            ::mkdir(path.c_str(), S_IRWXU);
            ::setenv(variable, path.c_str(), 1);
        }
        // SoftHSM, a token of the tests, keeps its tokens in a folder of
        // the test's own (SoftHsm.h), never in the machine's.
        const std::string softhsm = scratch_ + "/softhsm2";
        ::mkdir(softhsm.c_str(), S_IRWXU);
        ::mkdir((softhsm + "/tokens").c_str(), S_IRWXU);
        const std::string softhsmConfig = softhsm + "/softhsm2.conf";
        if (FILE* config = std::fopen(softhsmConfig.c_str(), "w")) {
            std::fprintf(config, "directories.tokendir = %s/tokens\nobjectstore.backend = file\nlog.level = ERROR\n",
                         softhsm.c_str());
            std::fclose(config);
        }
        ::setenv("SOFTHSM2_CONF", softhsmConfig.c_str(), 1);
        // A test executable is not beside the programs: it finds the PKCS #11
        // module probe of the build tree here (so do the programs it starts).
        ::setenv("CHANCELA_PKCS11_PROBE", CHANCELA_PKCS11_PROBE, 0);
        certservice::RefuseDefaultPaths();
    }

    ~TestIsolation() {
        if (owned_) {
            std::error_code ignored;
            std::filesystem::remove_all(scratch_, ignored);
        }
    }

    TestIsolation(const TestIsolation&) = delete;
    TestIsolation& operator=(const TestIsolation&) = delete;

private:
    std::string scratch_;
    bool owned_ = false;
};

const TestIsolation isolation;

}  // namespace
