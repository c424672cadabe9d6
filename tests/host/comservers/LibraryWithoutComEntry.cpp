// A shared library that exports a function of the COM server family, but not the entry the COM run time
// calls.
extern "C" int DllCanUnloadNow() {
    return 1;
}
