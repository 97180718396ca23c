// A GUI program has no console to print an uncaught exception's name to, so
// the C++ runtime's verbose terminate handler (and the symbol demangler and
// printf it brings along) is replaced by a plain abort.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() {
  std::abort();
}
}  // namespace __gnu_cxx
