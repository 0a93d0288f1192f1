#ifndef TARVEL_SOCKET_INDEX_CHECK_H
#define TARVEL_SOCKET_INDEX_CHECK_H

// Socket index checks of task modules and testbenches. They stay in every
// build type: an index past a socket array would otherwise read or write
// whatever lies beyond it. The fast path is one unsigned compare.

#include <stdexcept>
#include <string>

enum class Socket_side { Input, Output };

// "<owner>: <operation>: input index 3 out of range (id < Ni, Ni = 2)". The
// check text defaults to "id < Ni" or "id < No" by side.
std::string socket_index_message(const char* owner, const char* operation, Socket_side side, int index, int bound,
                                 const char* check);

// Writes "ERROR: " and the message on standard error and ends the program
// with status 3, as the other failed lookups do.
[[noreturn]] void socket_index_failure(const char* owner, const char* operation, Socket_side side, int index,
                                       int bound, const char* check);

inline bool socket_index_valid(int index, int bound) {
  return static_cast<unsigned>(index) < static_cast<unsigned>(bound);
}

// Stops the program unless 0 <= index < bound.
inline void require_socket_index(int index, int bound, Socket_side side, const char* owner, const char* operation,
                                 const char* check = nullptr) {
  if (!socket_index_valid(index, bound)) socket_index_failure(owner, operation, side, index, bound, check);
}

// The same test for the few data services whose callers expect a bad index
// as std::out_of_range (the connection-name lookups and the send request).
inline void check_socket_index(int index, int bound, Socket_side side, const char* owner, const char* operation) {
  if (!socket_index_valid(index, bound))
    throw std::out_of_range(socket_index_message(owner, operation, side, index, bound, nullptr));
}

#endif
