// libFuzzer target: arbitrary bytes as the file "a.cab".
#include "SignableFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzSignable("a.cab", data, size);
}
