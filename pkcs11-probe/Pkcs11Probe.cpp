// chancela-pkcs11-probe MODULE: loads one PKCS #11 module and goes through
// what listing its tokens takes (C_GetFunctionList, a check of the list,
// C_Initialize, C_GetInfo, C_GetSlotList, C_Finalize), then exits 0. It
// writes its progress to file descriptor 3, one line per step ("step NAME")
// and last "ok" or "fail REASON", so that the caller, who gives it a time
// limit, can say where a driver crashed, hung or exited. The module's own
// output goes wherever the caller sent descriptors 1 and 2. Reasons are
// Portuguese, as the programs show them.

#include <p11-kit/pkcs11.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kReportFd = 3;

void Report(const std::string& line) {
    const std::string text = line + "\n";
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(kReportFd, data, left);
        if (written <= 0) {
            return;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
}

[[noreturn]] void Fail(const std::string& reason) {
    Report("fail " + reason);
    std::exit(0);
}

std::string Hex(CK_RV value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

void Check(CK_RV rv, const char* function) {
    if (rv != CKR_OK) {
        Fail(std::string(function) + " devolveu o erro " + Hex(rv));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: chancela-pkcs11-probe MÓDULO\n");
        return 2;
    }
    // A driver that crashes here leaves no core file in the user's folder,
    // and dies of its signal, which the caller names, even where a
    // sanitizer's handler would turn it into an exit code.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    for (const int crash : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        std::signal(crash, SIG_DFL);
    }
    Report("step dlopen");
    void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = ::dlerror();
        Fail(std::string("não é um módulo PKCS #11 que se possa carregar: ") + (error != nullptr ? error : "?"));
    }
    Report("step C_GetFunctionList");
    auto* getFunctionList = reinterpret_cast<CK_C_GetFunctionList>(::dlsym(library, "C_GetFunctionList"));
    if (getFunctionList == nullptr) {
        Fail("o módulo não tem C_GetFunctionList");
    }
    CK_FUNCTION_LIST* functions = nullptr;
    Check(getFunctionList(&functions), "C_GetFunctionList");
    if (functions == nullptr) {
        Fail("C_GetFunctionList não devolveu a lista de funções");
    }
    // What libp11 calls to list slots and tokens, and to open a session on
    // one, without asking whether it is there.
    const std::vector<std::pair<const char*, const void*>> needed = {
        {"C_Initialize", reinterpret_cast<const void*>(functions->C_Initialize)},
        {"C_Finalize", reinterpret_cast<const void*>(functions->C_Finalize)},
        {"C_GetInfo", reinterpret_cast<const void*>(functions->C_GetInfo)},
        {"C_GetSlotList", reinterpret_cast<const void*>(functions->C_GetSlotList)},
        {"C_GetSlotInfo", reinterpret_cast<const void*>(functions->C_GetSlotInfo)},
        {"C_GetTokenInfo", reinterpret_cast<const void*>(functions->C_GetTokenInfo)},
        {"C_OpenSession", reinterpret_cast<const void*>(functions->C_OpenSession)},
        {"C_CloseSession", reinterpret_cast<const void*>(functions->C_CloseSession)},
    };
    for (const auto& [name, function] : needed) {
        if (function == nullptr) {
            Fail(std::string("a lista de funções do módulo não tem ") + name);
        }
    }
    if (functions->version.major != 2) {
        Fail("a lista de funções do módulo é da versão " + std::to_string(functions->version.major) +
             " do PKCS #11, não da 2");
    }
    Report("step C_Initialize");
    // As libp11 initialises it: the module may use its own threads' locks.
    CK_C_INITIALIZE_ARGS arguments{};
    arguments.flags = CKF_OS_LOCKING_OK;
    Check(functions->C_Initialize(&arguments), "C_Initialize");
    Report("step C_GetInfo");
    CK_INFO info{};
    Check(functions->C_GetInfo(&info), "C_GetInfo");
    Report("step C_GetSlotList");
    CK_ULONG count = 0;
    Check(functions->C_GetSlotList(CK_FALSE, nullptr, &count), "C_GetSlotList");
    std::vector<CK_SLOT_ID> slots(count + 1);
    Check(functions->C_GetSlotList(CK_FALSE, slots.data(), &count), "C_GetSlotList");
    Report("step C_Finalize");
    Check(functions->C_Finalize(nullptr), "C_Finalize");
    // Not unloaded, as the programs never unload a module: what it does
    // when the process exits is tried here too.
    Report("step exit");
    Report("ok");
    return 0;
}
