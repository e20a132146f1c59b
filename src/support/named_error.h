// Base of the program's named error kinds. Each kind has a full name such as
// "COMMON_TYPES.FATAL_ERROR" and carries a message naming the place it was raised
// ("utils_pkg:55") or the failing call.
#pragma once

#include <exception>
#include <string>
#include <typeinfo>

namespace named_error {

class Named_error : public std::exception {
 public:
  Named_error(const char* full_name, std::string message)
      : full_name_(full_name), message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const char* Full_name() const noexcept { return full_name_; }
  const std::string& Message() const noexcept { return message_; }

 private:
  const char* full_name_;
  std::string message_;
};

// One error kind per tag type; the tag gives the full name:
//   struct Fatal_tag { static constexpr const char* name = "COMMON_TYPES.FATAL_ERROR"; };
//   using Fatal_error = named_error::Kind<Fatal_tag>;
template <class Tag>
class Kind : public Named_error {
 public:
  explicit Kind(std::string message = {}) : Named_error(Tag::name, std::move(message)) {}
};

// The full description the catching places log:
// "Exception name: " + name + "Message: " + message. An error that is not one of
// ours is named by its type.
std::string Describe(const std::exception& error);
std::string Describe_unknown();

}  // namespace named_error
