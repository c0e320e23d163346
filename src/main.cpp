#include <cstdio>

// The window arrives with the shell; until then the executable says so and fails.
int main() {
  std::fputs("Velquor could not start: the desktop shell is not built yet.\n", stderr);
  return 101;
}
