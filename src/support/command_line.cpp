/*
 * Parses argv against a table of Option rows into a Parsed record holding the named options, in
 * the order given, and the operands; the usage text is built from the same table. Parse walks the
 * arguments once and hands each dash argument to the long or short reader, which may consume the
 * following argument as a value. The walk stops at the first error. Callers then run
 * Check_operands to enforce an operand count and Standard_answer to handle errors, --help and
 * --version before their own work.
 */
#include "support/command_line.h"

#include <algorithm>
#include <cstdio>

namespace command_line {

namespace {

const Option* Find_long(std::span<const Option> table, std::string_view name) {
  auto it = std::find_if(table.begin(), table.end(),
                         [name](const Option& option) { return option.name == name; });
  return it == table.end() ? nullptr : &*it;
}

const Option* Find_short(std::span<const Option> table, char name) {
  auto it = std::find_if(table.begin(), table.end(),
                         [name](const Option& option) { return option.short_name == name; });
  return it == table.end() ? nullptr : &*it;
}

// A required value that is missing or empty ("--dir=", "--dir ''"): no option
// of ours means anything by an empty value, and taking it for "none" would make
// "--name=" a third spelling with its own meaning.
bool Lacks_value(const Option& option, const Given& given) {
  return option.value == Value::REQUIRED && given.value.value_or("").empty();
}

// "--name", "--name=value" or "--name value" (then *i moves past the value).
std::string Read_long(std::span<const Option> table, std::string_view arg, int argc,
                      const char* const* argv, int* i, Parsed& out) {
  // Parse only sends arguments starting with "--" that are not "--" itself, so body is the text
  // after the dashes; eq is npos when there is no '='.
  const std::string_view body = arg.substr(2);
  const size_t eq = body.find('=');
  const std::string_view name = body.substr(0, eq);
  const Option* option = Find_long(table, name);
  if (!option) {
    return "unknown option '--" + std::string(name) + "'";
  }
  Given given{option->name, std::nullopt};
  if (eq != std::string_view::npos) {
    if (option->value == Value::NONE) {
      return "option '--" + std::string(name) + "' takes no value";
    }
    given.value = std::string(body.substr(eq + 1));
  } else if (option->value == Value::REQUIRED && *i + 1 < argc) {
    given.value = argv[++*i];
  }
  if (Lacks_value(*option, given)) {
    return "option '--" + std::string(name) + "' needs a value";
  }
  out.options.push_back(std::move(given));
  return "";
}

// "-x", or "-x VALUE" / "-xVALUE" for an option that needs a value. Short
// options are not grouped: no table has two that would be worth it.
std::string Read_short(std::span<const Option> table, std::string_view arg, int argc,
                       const char* const* argv, int* i, Parsed& out) {
  const Option* option = Find_short(table, arg[1]);
  if (!option) {
    return "unknown option '" + std::string(arg) + "'";
  }
  Given given{option->name, std::nullopt};
  if (option->value == Value::REQUIRED) {
    if (arg.size() > 2) {
      given.value = std::string(arg.substr(2));
    } else if (*i + 1 < argc) {
      given.value = argv[++*i];
    }
    if (Lacks_value(*option, given)) {
      return "option '" + std::string(arg) + "' needs a value";
    }
  } else if (arg.size() > 2) {
    return "unknown option '" + std::string(arg) + "'";
  }
  out.options.push_back(std::move(given));
  return "";
}

std::string Names(const Option& option) {
  // Options without a short name get four spaces, so their long names line up with those written
  // as "-x, --name".
  std::string names = option.short_name ? std::string("-") + option.short_name + ", " : "    ";
  names += "--" + std::string(option.name);
  if (option.value == Value::REQUIRED) {
    names += " " + std::string(option.value_name);
  } else if (option.value == Value::OPTIONAL) {
    names += "[=" + std::string(option.value_name) + "]";
  }
  return names;
}

}  // namespace

bool Parsed::Has(std::string_view name) const {
  return std::any_of(options.begin(), options.end(),
                     [name](const Given& given) { return given.name == name; });
}

std::optional<std::string> Parsed::Value_of(std::string_view name) const {
  // Searching from the end makes the last occurrence win. An option given without a value yields
  // an empty optional, the same as one not given; Has tells them apart.
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (it->name == name) {
      return it->value;
    }
  }
  return std::nullopt;
}

Parsed Parse(int argc, const char* const* argv, std::span<const Option> table) {
  Parsed out;
  bool options_ended = false;
  // The loop condition stops at the first error, leaving later arguments unread.
  for (int i = 1; i < argc && out.error.empty(); ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" and anything not starting with '-' are operands, as is everything after "--".
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      out.operands.emplace_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg[1] == '-') {
      out.error = Read_long(table, arg, argc, argv, &i, out);
    } else {
      out.error = Read_short(table, arg, argc, argv, &i, out);
    }
  }
  return out;
}

void Check_operands(Parsed& parsed, size_t minimum, size_t maximum, std::string_view noun) {
  // An earlier error keeps its message, and --help or --version need no operands, so the count is
  // left unchecked in those cases.
  if (!parsed.error.empty() || parsed.Has(HELP.name) || parsed.Has(VERSION.name)) {
    return;
  }
  if (parsed.operands.size() < minimum) {
    parsed.error = "no " + std::string(noun) + " given";
  } else if (parsed.operands.size() > maximum) {
    parsed.error = "more than one " + std::string(noun) + " given";
  }
}

std::string Usage(std::string_view program, std::string_view operands, std::string_view description,
                  std::span<const Option> table) {
  std::string text = "usage: " + std::string(program) + " [OPTION]...";
  if (!operands.empty()) {
    text += " " + std::string(operands);
  }
  text += "\n" + std::string(description) + "\n\nOptions:\n";
  // Example: names of 10 and 14 characters give width 14, so help texts get 6 and 2 spaces of
  // padding and start in one column.
  size_t width = 0;
  for (const Option& option : table) {
    width = std::max(width, Names(option).size());
  }
  for (const Option& option : table) {
    const std::string names = Names(option);
    text +=
        "  " + names + std::string(width - names.size() + 2, ' ') + std::string(option.help) + "\n";
  }
  return text;
}

const char* Version() {
  return VOKAR_VERSION;
}

std::optional<int> Standard_answer(const Parsed& parsed, std::string_view program,
                                   const std::string& usage) {
  // A parse error wins over --help, which wins over --version; nullopt tells the caller to carry
  // on.
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%.*s: %s\n%s", static_cast<int>(program.size()), program.data(),
                 parsed.error.c_str(), usage.c_str());
    return EXIT_USAGE;
  }
  if (parsed.Has(HELP.name)) {
    std::fputs(usage.c_str(), stdout);
    return 0;
  }
  if (parsed.Has(VERSION.name)) {
    std::printf("%.*s %s\n", static_cast<int>(program.size()), program.data(), Version());
    return 0;
  }
  return std::nullopt;
}

}  // namespace command_line
