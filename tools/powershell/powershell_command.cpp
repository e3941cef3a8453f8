/*
 * Turns process arguments into one structured command without carrying anything out.
 * ReadInvocation finds the command option and joins what follows it into one text; ParseCommand
 * gives such a text to a Reader, which splits it into words and records how each was written, and
 * CommandOf sorts the words into a name, named arguments and positional ones. Reader and CommandOf
 * lean on each other, because the one supported expression is itself read as a command. A refusal
 * travels back as false or an empty optional, with its reason in an error string.
 */
#include "powershell/powershell_command.h"

#include <cctype>

#include "platform/environment.h"
#include "shared/windows1252.h"

namespace korvant::powershell {

namespace {

// Line breaks are no blanks here: they reach ReadWord, which refuses them as the start of another
// statement.
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// PowerShell takes the typographic single quotes (Windows-1252: U+201A, U+2018, U+2019) for ' too.
bool IsSingleQuote(char c) {
  // These are single Windows-1252 bytes; in UTF-8 text the same values occur inside longer
  // characters and would be taken for quotes.
  return c == '\'' || c == '\x82' || c == '\x91' || c == '\x92';
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualIgnoringCase1252(text.substr(0, prefix.size()), prefix);
}

// One word of the command and whether it was quoted (a quoted "-x" is a value, not a parameter).
struct Word {
  std::string text;
  bool quoted = false;
  bool parameter = false;      // began with an unquoted "-"
  bool listsChildren = false;  // (Get-ChildItem -LiteralPath <text> -Force).FullName
};

std::optional<Command> CommandOf(const std::vector<Word>& words, std::string& error);

// A cursor that only moves forward. Each reading method starts on the first character of its
// construct and, on success, leaves pos_ just behind it; after a failure the position means
// nothing and reading stops.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The words of the one statement, or the reason the text is refused.
  std::optional<std::vector<Word>> Words(std::string& error) {
    std::vector<Word> words;
    for (;;) {
      while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
      if (pos_ >= text_.size()) {
        if (!inParentheses_) return words;
        Fail(error, "missing closing ')' in expression");
        return std::nullopt;
      }
      // The ")" stays unread, so that ReadChildrenList can step over it.
      if (inParentheses_ && text_[pos_] == ')') return words;
      Word word;
      if (!ReadWord(word, error)) return std::nullopt;
      words.push_back(std::move(word));
    }
  }

 private:
  // "(Get-ChildItem -LiteralPath <folder> -Force).FullName", the one expression carried out.
  bool ReadChildrenList(Word& word, std::string& error) {
    // Refusing nesting is what lets one flag do instead of a depth count.
    if (inParentheses_) return Fail(error, "expressions inside expressions are not supported");
    ++pos_;
    // While this is set, Words and ReadWord stop at a bare ")". It is reset before the result is
    // looked at, so a failure clears it too.
    inParentheses_ = true;
    const auto inner = Words(error);
    inParentheses_ = false;
    if (!inner) return false;
    ++pos_;  // the closing parenthesis
    constexpr std::string_view kProperty = ".FullName";
    if (!StartsWithIgnoringCase(text_.substr(pos_), kProperty)) {
      return Fail(error, "only the property .FullName of an expression is supported");
    }
    pos_ += kProperty.size();
    // Refuses longer names and further members, such as ".FullNames" or ".FullName.Length".
    if (pos_ < text_.size() && !IsBlank(text_[pos_])) {
      return Fail(error, "nothing may follow .FullName in the same word");
    }
    std::string innerError;
    const auto command = CommandOf(*inner, innerError);
    // The size check must come before the two elements are indexed. Names are compared whole and
    // in this order, so "-Lit" or a leading -Force is refused; "-Force x" fails as well, because
    // CommandOf makes x its value.
    const bool supported = command && EqualIgnoringCase1252(command->name, "Get-ChildItem") &&
                           command->positional.empty() && command->named.size() == 2 &&
                           EqualIgnoringCase1252(command->named[0].name, "LiteralPath") &&
                           command->named[0].value && !command->named[0].listsChildren &&
                           EqualIgnoringCase1252(command->named[1].name, "Force") &&
                           !command->named[1].value;
    if (!supported) {
      return Fail(error,
                  "the only expression carried out is (Get-ChildItem -LiteralPath <folder> "
                  "-Force).FullName");
    }
    // The word holds only the folder. Its parameter flag is still false, since the word began with
    // "(", so a folder name starting with "-" stays a value.
    word.text = *command->named[0].value;
    word.quoted = true;
    word.listsChildren = true;
    return true;
  }

  // "$env:<name>" as a whole word: the variable's value, taken as it is (what it holds is never
  // read as code). The program passes its paths this way.
  bool ReadEnvironmentVariable(Word& word, std::string& error) {
    constexpr std::string_view kPrefix = "$env:";
    pos_ += kPrefix.size();
    const std::size_t start = pos_;
    // The cast matters: isalnum is undefined for negative values, which bytes above 127 have where
    // char is signed.
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) != 0 || text_[pos_] == '_')) {
      ++pos_;
    }
    const std::string name(text_.substr(start, pos_ - start));
    if (name.empty()) return Fail(error, "a variable of the environment needs a name");
    // The name must end the word, so "$env:DIR\sub" is refused at the backslash rather than read
    // as a path.
    if (pos_ < text_.size() && !IsBlank(text_[pos_]) && !(inParentheses_ && text_[pos_] == ')')) {
      return Fail(error, "nothing may follow $env:" + name + " in the same word");
    }
    const auto value = platform::EnvironmentValue(name);
    // PowerShell binds no null or empty value to a path.
    if (!value || value->empty()) {
      return Fail(error, "the variable $env:" + name + " is not set or empty");
    }
    // The value is never scanned, so blanks, quotes or a leading "-" in it stay part of this one
    // word.
    word.text = *value;
    word.quoted = true;
    return true;
  }

  // Joins touching bare and quoted pieces until a blank: a'b c'd becomes the single word "ab cd".
  bool ReadWord(Word& word, std::string& error) {
    bool any = false;
    // Decided on the raw character before quotes are removed, so '-x' in quotes is a value while
    // -Path:'a b' is a parameter.
    word.parameter = pos_ < text_.size() && text_[pos_] == '-';
    if (pos_ < text_.size() && text_[pos_] == '(') return ReadChildrenList(word, error);
    // Has to come before the loop, which refuses every bare "$".
    if (StartsWithIgnoringCase(text_.substr(pos_), "$env:")) {
      return ReadEnvironmentVariable(word, error);
    }
    while (pos_ < text_.size() && !IsBlank(text_[pos_])) {
      const char c = text_[pos_];
      if (inParentheses_ && c == ')') return true;
      if (IsSingleQuote(c)) {
        if (!ReadSingleQuoted(word.text, error)) return false;
        word.quoted = true;
      } else if (c == '"') {
        if (!ReadDoubleQuoted(word.text, error)) return false;
        word.quoted = true;
      } else if (c == '`') {
        if (++pos_ >= text_.size()) return Fail(error, "the escape character ends the command");
        // The escaped character is added without being examined, so a blank after a backtick does
        // not end the word.
        word.text.push_back(text_[pos_++]);
      } else if (std::string_view(";|&\r\n").find(c) != std::string_view::npos) {
        // Only bare characters get here; inside quotes the string readers have already consumed
        // them, so 'a&b' is accepted.
        return Fail(error, "only one command is carried out; \"" + std::string(1, c) +
                               "\" starts another or a pipeline");
      } else if (std::string_view("$(){}<>,").find(c) != std::string_view::npos ||
                 (c == '@' && !any)) {
        return Fail(error, "variables, expressions, lists and redirections are not supported");
      } else {
        word.text.push_back(c);
        ++pos_;
      }
      any = true;
    }
    return true;
  }

  // Nothing but a quote is special in here: backslash, "$" and backtick are copied as they stand.
  bool ReadSingleQuoted(std::string& out, std::string& error) {
    ++pos_;
    for (; pos_ < text_.size(); ++pos_) {
      if (IsSingleQuote(text_[pos_])) {
        // Two quotes in a row stand for the second.
        if (pos_ + 1 < text_.size() && IsSingleQuote(text_[pos_ + 1])) {
          // Steps onto the second quote, which the loop then passes: 'it''s' gives it's.
          out.push_back(text_[++pos_]);
          continue;
        }
        ++pos_;
        return true;
      }
      out.push_back(text_[pos_]);
    }
    return Fail(error, "the string is missing its terminator: '");
  }

  bool ReadDoubleQuoted(std::string& out, std::string& error) {
    ++pos_;
    for (; pos_ < text_.size(); ++pos_) {
      const char c = text_[pos_];
      if (c == '"') {
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
          out.push_back('"');
          ++pos_;
          continue;
        }
        ++pos_;
        return true;
      }
      if (c == '`') {
        // Breaks out to the missing terminator message, since a backtick at the very end leaves
        // the string open.
        if (++pos_ >= text_.size()) break;
        out.push_back(Escaped(text_[pos_]));
        continue;
      }
      // A "$" before a blank or the closing quote is plain text, so "5$" is kept and "$x" refused.
      // An escaped one was consumed above, so "`$x" gives $x.
      if (c == '$' && pos_ + 1 < text_.size() && !IsBlank(text_[pos_ + 1]) &&
          text_[pos_ + 1] != '"') {
        // PowerShell would put a variable's value here; a path would silently change.
        return Fail(error, "variables inside double-quoted strings are not supported");
      }
      out.push_back(c);
    }
    return Fail(error, "the string is missing its terminator: \"");
  }

  // Characters without a special meaning stand for themselves, which is how an escaped quote, "$"
  // or backtick comes through.
  static char Escaped(char c) {
    switch (c) {
      case '0':
        return '\0';
      case 'a':
        return '\a';
      case 'b':
        return '\b';
      case 'f':
        return '\f';
      case 'n':
        return '\n';
      case 'r':
        return '\r';
      case 't':
        return '\t';
      case 'v':
        return '\v';
      default:
        return c;
    }
  }

  // Returns false so that a caller can record the reason and give up in one statement.
  static bool Fail(std::string& error, std::string why) {
    error = std::move(why);
    return false;
  }

  // Only a view: the text must outlive the Reader.
  std::string_view text_;
  std::size_t pos_ = 0;
  bool inParentheses_ = false;
};

std::optional<Command> CommandOf(const std::vector<Word>& words, std::string& error) {
  if (words.empty()) {
    error = "the command is empty";
    return std::nullopt;
  }
  if (words[0].listsChildren) {
    error = "an expression is no command name";
    return std::nullopt;
  }
  Command command;
  command.name = words[0].text;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const Word& word = words[i];
    // A lone "-" has no name after it and counts as a value.
    if (!word.parameter || word.text.size() < 2) {
      if (word.listsChildren) {
        error = "an expression is carried out only as a named parameter's value";
        return std::nullopt;
      }
      command.positional.push_back(word.text);
      continue;
    }
    NamedArgument named;
    // Only the first colon splits, so "-Path:C:\a" gives Path and "C:\a". The text starts with
    // "-", so the colon is at index 1 or later and the subtraction cannot wrap. "-Path:" gives an
    // empty value, not a missing one.
    const auto colon = word.text.find(':');
    if (colon != std::string::npos) {
      named.name = word.text.substr(1, colon - 1);
      named.value = word.text.substr(colon + 1);
    } else {
      named.name = word.text.substr(1);
      // A value follows unless the next word is a parameter itself; the cmdlet decides later
      // whether the parameter is a switch and gives the value back then.
      if (i + 1 < words.size()) {
        const Word& next = words[i + 1];
        if (!next.parameter || next.text.size() < 2 || next.listsChildren) {
          named.value = next.text;
          named.listsChildren = next.listsChildren;
          // Skips the word just taken as the value: "-Force -Path a b" gives Force without a
          // value, Path with a, and b as positional.
          ++i;
        }
      }
    }
    command.named.push_back(std::move(named));
  }
  return command;
}

}  // namespace

Invocation ReadInvocation(const std::vector<std::string>& arguments) {
  // Abbreviations work through MatchParameter: "-c" finds Command, while "-No" fits three names
  // and is refused. A new option can make a short form ambiguous.
  static const std::vector<std::string_view> kOptions = {
      "Command", "WindowStyle", "NoProfile", "NonInteractive", "NoLogo", "ExecutionPolicy"};
  Invocation result;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/')) {
      result.error = "unexpected argument \"" + argument + "\"; expected -Command";
      return result;
    }
    const auto option = MatchParameter(std::string_view(argument).substr(1), kOptions);
    if (!option) {
      result.error = "unknown option \"" + argument + "\"";
      return result;
    }
    if (*option == "Command") {
      std::string text;
      // Everything after the command option belongs to the text, even words that look like
      // options. With nothing after it the text is empty but present, and CommandOf refuses it
      // later.
      for (std::size_t j = i + 1; j < arguments.size(); ++j) {
        if (j > i + 1) text.push_back(' ');
        text.append(arguments[j]);
      }
      result.commandText = std::move(text);
      return result;
    }
    // These two are followed by a value, which is skipped unread; without the skip it would be
    // refused as an unexpected argument.
    if (*option == "WindowStyle" || *option == "ExecutionPolicy") {
      if (++i >= arguments.size()) {
        result.error = "the option " + argument + " needs a value";
        return result;
      }
    }
  }
  result.error = "no -Command given";
  return result;
}

// On success the error stays empty; on failure the command does.
ParseResult ParseCommand(std::string_view text) {
  ParseResult result;
  Reader reader(text);
  const auto words = reader.Words(result.error);
  if (!words) return result;
  result.command = CommandOf(*words, result.error);
  return result;
}

// With Force and Filter, "fo" gives Force and "f" gives nothing.
std::optional<std::string> MatchParameter(std::string_view given,
                                          const std::vector<std::string_view>& parameters) {
  std::optional<std::string> found;
  for (const auto parameter : parameters) {
    if (given.size() == parameter.size() && EqualIgnoringCase1252(given, parameter)) {
      return std::string(parameter);
    }
    if (!given.empty() && StartsWithIgnoringCase(parameter, given)) {
      if (found) return std::nullopt;  // ambiguous
      found = std::string(parameter);
    }
  }
  return found;
}

}  // namespace korvant::powershell
