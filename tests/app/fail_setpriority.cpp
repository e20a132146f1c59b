// Preloaded into the program by a start-up test: setpriority fails the way a
// broken call does (EINVAL), not as a refusal (which the program accepts), so
// that the test sees whether the real reason reaches the user.
#include <cerrno>

extern "C" int setpriority(int, unsigned, int) {
  errno = EINVAL;
  return -1;
}
