// Settings of the thread sanitizer for the window's tests (only in a -DKV_SANITIZE=thread
// build). Qt's libraries are not built with the sanitizer: their locks are invisible to it and
// the memory their own code handles (queued events, their copies of signal arguments) would be
// reported as raced. Accesses made inside those uninstrumented libraries are ignored; every
// access made by the project's own code is still checked.
#ifdef __has_feature
#if __has_feature(thread_sanitizer)
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}
#endif
#endif
