// Settings of the thread sanitizer for the window's tests (only in a -DKV_SANITIZE=thread
// build). Qt's libraries are not built with the sanitizer: their locks are invisible to it and
// the memory their own code handles (queued events, their copies of signal arguments) would be
// reported as raced. Accesses made inside those uninstrumented libraries are ignored; every
// access made by the project's own code is still checked. One blind spot of that mode (clang 14
// and 16): it misses the frees that the project's code makes through operator delete, so a test
// that looks for a use after such a free runs its child with the sanitizer's own settings.
#ifdef __has_feature
#if __has_feature(thread_sanitizer)
#include <dlfcn.h>
#include <sys/types.h>

#include <cstdlib>

extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}

namespace {
// The programs that the tests start (the probe, the program itself) are built with the
// sanitizer too; they get the same settings unless the environment holds others already.
const bool kChildrenGetTheSettings = setenv("TSAN_OPTIONS", "ignore_noninstrumented_modules=1", 0) == 0;
}  // namespace

// QProcess starts a child with a clone that shares the parent's memory until the child calls
// exec (CLONE_VM | CLONE_VFORK). The sanitizer's runtime (clang 14 to 16) treats every clone as
// a fork and redoes its own bookkeeping in the child, which with shared memory is the parent's:
// the parent then stops on a failed internal check. Clones that share memory go straight to the
// C library; every other clone still goes through the sanitizer.
extern "C" int __interceptor_clone(int (*fn)(void*), void* stack, int flags, void* arg, pid_t* parentTid, void* tls,
                                   pid_t* childTid);

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, pid_t* parentTid, void* tls,
                     pid_t* childTid) {
    constexpr int kCloneVm = 0x00000100;
    if ((flags & kCloneVm) == 0) {
        return __interceptor_clone(fn, stack, flags, arg, parentTid, tls, childTid);
    }
    using LibcClone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto libcClone = reinterpret_cast<LibcClone>(dlsym(RTLD_NEXT, "clone"));
    return libcClone(fn, stack, flags, arg, parentTid, tls, childTid);
}
#endif
#endif
