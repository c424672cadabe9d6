// The damaged-input tests must show that forged lengths and counts never lead to a huge allocation. With
// overcommitting memory such an allocation would quietly succeed, so under AddressSanitizer any single
// allocation above this limit is reported as an error. No test needs more than a few MiB at once.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "max_allocation_size_mb=256";
}
