// Preloaded into dosinst-pack by the tests: raises the signal DOSINST_TEST_SIGNAL just before the
// program's Nth renameat (DOSINST_TEST_SIGNAL_AT, default 1), that is, when a temporary file is
// complete but not yet in place. raise() delivers it before returning, so the test knows exactly
// where the program was when it ended.
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>

extern "C" int renameat(int oldDirectory, const char* oldPath, int newDirectory, const char* newPath) {
    static int calls = 0;
    const char* signal = std::getenv("DOSINST_TEST_SIGNAL");
    const char* at = std::getenv("DOSINST_TEST_SIGNAL_AT");
    if (signal != nullptr && ++calls == (at ? std::atoi(at) : 1)) {
        raise(std::atoi(signal));
    }
    using Rename = int (*)(int, const char*, int, const char*);
    static Rename real = (Rename)dlsym(RTLD_NEXT, "renameat");
    return real(oldDirectory, oldPath, newDirectory, newPath);
}
