/*
 * Turns any caught exception into the one-line description the catching places log, naming the
 * program's own kinds by their full name and any other exception by its demangled C++ type.
 */
#include "support/named_error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace named_error {

namespace {

std::string Demangled(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, released by the unique_ptr with std::free; when
  // demangling fails the raw type name is used.
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

std::string Describe(const std::exception& error) {
  if (const auto* named = dynamic_cast<const Named_error*>(&error)) {
    return std::string("Exception name: ") + named->Full_name() + "Message: " + named->Message();
  }
  return "Exception name: " + Demangled(typeid(error)) + "Message: " + error.what();
}

std::string Describe_unknown() {
  return "Exception name: unknown exceptionMessage: ";
}

}  // namespace named_error
