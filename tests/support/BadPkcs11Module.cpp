// PKCS #11 modules for the tests that misbehave as broken drivers do, one
// way each, chosen when built (CHANCELA_BAD_MODULE):
//
//   abort      C_Initialize aborts (SIGABRT)
//   segfault   C_GetSlotList dies of SIGSEGV
//   null-list  C_GetFunctionList returns CKR_OK and no list
//   exit       the module calls exit(3) when it is loaded
//   hang       C_Initialize never returns
//
// Apart from that it is a module with no slots.

#include <p11-kit/pkcs11.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#define BAD_IS(kind) (std::strcmp(CHANCELA_BAD_MODULE, kind) == 0)

namespace {

CK_RV Initialize(CK_VOID_PTR) {
    if (BAD_IS("abort")) {
        std::abort();
    }
    if (BAD_IS("hang")) {
        for (;;) {
            ::pause();
        }
    }
    return CKR_OK;
}

CK_RV Finalize(CK_VOID_PTR) {
    return CKR_OK;
}

CK_RV GetInfo(CK_INFO_PTR info) {
    std::memset(info, 0, sizeof *info);
    info->cryptokiVersion = {2, 40};
    std::memset(info->manufacturerID, ' ', sizeof info->manufacturerID);
    std::memset(info->libraryDescription, ' ', sizeof info->libraryDescription);
    return CKR_OK;
}

CK_RV GetSlotList(CK_BBOOL, CK_SLOT_ID_PTR, CK_ULONG_PTR count) {
    if (BAD_IS("segfault")) {
        std::raise(SIGSEGV);
    }
    *count = 0;
    return CKR_OK;
}

CK_RV GetSlotInfo(CK_SLOT_ID, CK_SLOT_INFO_PTR) {
    return CKR_SLOT_ID_INVALID;
}

CK_RV GetTokenInfo(CK_SLOT_ID, CK_TOKEN_INFO_PTR) {
    return CKR_SLOT_ID_INVALID;
}

CK_RV OpenSession(CK_SLOT_ID, CK_FLAGS, CK_VOID_PTR, CK_NOTIFY, CK_SESSION_HANDLE_PTR) {
    return CKR_SLOT_ID_INVALID;
}

CK_RV CloseSession(CK_SESSION_HANDLE) {
    return CKR_SESSION_HANDLE_INVALID;
}

CK_FUNCTION_LIST functions = [] {
    CK_FUNCTION_LIST list{};
    list.version = {2, 40};
    list.C_Initialize = Initialize;
    list.C_Finalize = Finalize;
    list.C_GetInfo = GetInfo;
    list.C_GetSlotList = GetSlotList;
    list.C_GetSlotInfo = GetSlotInfo;
    list.C_GetTokenInfo = GetTokenInfo;
    list.C_OpenSession = OpenSession;
    list.C_CloseSession = CloseSession;
    return list;
}();

__attribute__((constructor)) void WhenLoaded() {
    if (BAD_IS("exit")) {
        std::exit(3);
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
    *list = BAD_IS("null-list") ? nullptr : &functions;
    return CKR_OK;
}
