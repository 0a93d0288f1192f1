#ifndef BOUNDED_CHECK_H
#define BOUNDED_CHECK_H

#include <functional>

// Runs `check`, a test of a bound the code keeps on what it reads, in a child
// process with little memory and a short alarm of its own: when the bound is
// gone, the test fails in seconds instead of taking the machine's memory.
// The check's expectations are reported as usual (the child prints them); the
// test fails when any of them failed or when the child ran out of memory or
// time.
void run_bounded(const std::function<void()>& check);

#endif
