// The command lines of vokar, vokar-analyze and vokar-song: one table of options
// per program, from which both the parser and the usage text come, and the
// answers every one of them gives alike (--help, --version, a usage error).
//
// Conventions (GNU style): "--name VALUE" or "--name=VALUE" for an option that
// needs a value, the next word being the value whatever it looks like, and an
// empty value refused; an optional value is only ever given as "--name=VALUE",
// so that "--name FILE" keeps FILE an operand; "-x" for a short name; "--" ends
// the options; a lone "-" is an operand.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace command_line {

// Exit statuses shared by the three programs.
inline constexpr int EXIT_USAGE = 2;

enum class Value { NONE, REQUIRED, OPTIONAL };

struct Option {
  std::string_view name;  // long name without "--"
  char short_name = 0;    // 0: none
  Value value = Value::NONE;
  std::string_view value_name;  // how the usage names the value ("DIR")
  std::string_view help;        // one line
};

// The options every program has.
inline constexpr Option HELP = {"help", 'h', Value::NONE, "", "print this help and exit"};
inline constexpr Option VERSION = {"version", 'V', Value::NONE, "", "print the version and exit"};

struct Given {
  std::string_view name;             // the table's long name
  std::optional<std::string> value;  // absent when none was given
};

struct Parsed {
  std::vector<Given> options;         // in the order given
  std::vector<std::string> operands;  // in the order given
  std::string error;                  // empty when the line is well-formed

  bool Has(std::string_view name) const;
  // The value of the last occurrence of the option (nullopt when none).
  std::optional<std::string> Value_of(std::string_view name) const;
};

// Reads argv[1..argc-1] against the table. The first malformed argument stops
// the reading and is described in error ("unknown option '--x'", ...).
Parsed Parse(int argc, const char* const* argv, std::span<const Option> table);

// Sets the error when the line has fewer than minimum or more than maximum
// operands ("no file given", "more than one file given", with noun "file"),
// unless it is already wrong or asks for help or the version.
void Check_operands(Parsed& parsed, size_t minimum, size_t maximum, std::string_view noun);

// The usage: "usage: PROGRAM [OPTION]... OPERANDS", the description, then one
// row per option of the table, names and help in two aligned columns.
std::string Usage(std::string_view program, std::string_view operands, std::string_view description,
                  std::span<const Option> table);

// The project's version ("0.1.0"), as the build was configured.
const char* Version();

// What every program does before its own work: --help prints the usage on
// stdout (status 0), --version prints "PROGRAM VERSION" (status 0), an error
// prints "PROGRAM: error" and the usage on stderr (EXIT_USAGE). nullopt when
// the program goes on.
std::optional<int> Standard_answer(const Parsed& parsed, std::string_view program,
                                   const std::string& usage);

}  // namespace command_line
