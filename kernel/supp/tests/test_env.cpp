// Test-process settings: failed huge allocations return null instead of aborting under ASan.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
