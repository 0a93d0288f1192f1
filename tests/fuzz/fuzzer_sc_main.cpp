// libFuzzer brings main(); the SystemC library, linked for the readers' core,
// still refers to sc_main, which the fuzzer never calls.
#include <systemc>

int sc_main(int, char*[]) { return 0; }
