// Preloaded into a program by a test (LD_PRELOAD), it writes to the file
// CHANCELA_REPORT_DUMPABLE whether the process was dumpable as it loaded,
// before the program's main, and as it ends: the program's own answer to
// prctl(PR_GET_DUMPABLE), which nothing outside the process shows to root.

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

int dumpableAtLoad = -1;

__attribute__((constructor)) void RecordAtLoad() {
    dumpableAtLoad = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
}

__attribute__((destructor)) void ReportAtTheEnd() {
    const char* path = std::getenv("CHANCELA_REPORT_DUMPABLE");
    if (path == nullptr) {
        return;
    }
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    char text[64];
    const int length = std::snprintf(text, sizeof text, "at load: %d\nat the end: %d\n", dumpableAtLoad,
                                     ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
    if (length > 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, text, static_cast<size_t>(length));
    }
    ::close(fd);
}

}  // namespace
