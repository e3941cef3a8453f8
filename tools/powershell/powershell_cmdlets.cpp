/*
 * Runs one PowerShell command against the host's file system: making a folder, packing a zip
 * archive or unpacking one. RunPowershell takes the command text out of the program's arguments,
 * and RunCommandText parses it and hands it to the function for the named cmdlet. That function
 * binds the parameters first, then checks paths through HostPath, and changes files only once its
 * checks have passed. Messages are appended to the caller's `errors` while the return value
 * carries the exit code, and no state is kept between calls.
 */
#include "powershell/powershell_cmdlets.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "platform/environment.h"
#include "platform/zip_archive.h"
#include "powershell/powershell_command.h"
#include "powershell/powershell_host.h"
#include "powershell/zip_reader.h"
#include "shared/windows1252.h"
#include "shared/windows_wildcard.h"

namespace korvant::powershell {
namespace fs = std::filesystem;

namespace {

// The one exit code for failure, whatever the cause; success is 0. What went wrong is told only by
// the text in `errors`.
constexpr int kFailed = 1;

// A cmdlet's parameters: which exist and which are switches.
struct Parameter {
  std::string_view name;
  bool isSwitch = false;
};

// Each bound parameter's value (a switch: "True"); those bound to the items of a folder hold the
// folder and are named in `childLists`.
struct BoundArguments : std::map<std::string, std::string> {
  // Holds full parameter names, the same keys as the map. A cmdlet must look here before it uses a
  // value as a path, since the folder stored there stands for its items and not for itself.
  std::set<std::string> childLists;
};

// Matches each named argument to a known parameter and stops at the first that does not fit, with
// one message and no result. Whether a parameter is required, or excludes another, is left to the
// cmdlet.
std::optional<BoundArguments> Bind(const Command& command, const std::vector<Parameter>& known,
                                   std::string& errors) {
  std::vector<std::string_view> names;
  for (const auto& parameter : known) names.push_back(parameter.name);
  BoundArguments bound;
  std::vector<std::string> positional = command.positional;
  for (const auto& argument : command.named) {
    const auto name = MatchParameter(argument.name, names);
    if (!name) {
      errors += command.name + " : A parameter cannot be found that matches parameter name '" +
                argument.name + "'.\n";
      return std::nullopt;
    }
    // Compares the matched name, not the one typed, so two spellings that match the same parameter
    // count as a repeat.
    if (bound.count(*name) != 0) {
      errors += command.name + " : Cannot bind parameter because parameter '" + *name +
                "' is specified more than once.\n";
      return std::nullopt;
    }
    // MatchParameter has to return a name exactly as `known` spells it, because this search
    // compares for equality.
    const auto parameter = std::find_if(known.begin(), known.end(),
                                        [&](const Parameter& p) { return p.name == *name; });
    if (parameter->isSwitch) {
      if (argument.listsChildren) {
        errors += command.name +
                  " : A positional parameter cannot be found that accepts the list "
                  "of items.\n";
        return std::nullopt;
      }
      // Cmdlets test a switch by its presence in the map, so the text stored here is never
      // compared.
      bound[*name] = "True";
      // "-Force x": the word after a switch is no value of it.
      if (argument.value) positional.push_back(*argument.value);
      continue;
    }
    // Only a missing value is refused here. An empty string that was given is still bound, and the
    // cmdlet has to deal with it.
    if (!argument.value) {
      errors += command.name + " : Missing an argument for parameter '" + *name + "'.\n";
      return std::nullopt;
    }
    bound[*name] = *argument.value;
    if (argument.listsChildren) bound.childLists.insert(*name);
  }
  // Checked after the named arguments, because a switch may have added its following word to the
  // list. In "-Force x" it is "x" that gets reported here.
  if (!positional.empty()) {
    errors += command.name + " : A positional parameter cannot be found that accepts argument '" +
              positional.front() + "'; name every parameter.\n";
    return std::nullopt;
  }
  return bound;
}

// A list of items is a value only where a cmdlet takes several paths: Compress-Archive's source.
bool TakesNoListExcept(const BoundArguments& bound, std::string_view allowed,
                       const Command& command, std::string& errors) {
  // An `allowed` that matches no parameter name, such as the empty one New-Item and Expand-Archive
  // pass, refuses every list.
  for (const auto& name : bound.childLists) {
    if (name == allowed) continue;
    errors += command.name + " : Cannot convert the list of items to the type System.String " +
              "required by parameter '" + name + "'.\n";
    return false;
  }
  return true;
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Command text and paths are kept in Windows-1252 here while messages are UTF-8, so text from the
// command has to pass through this before it joins `errors`.
std::string Shown(const std::string& windowsText) {
  return Windows1252ToUtf8(windowsText);
}

// A host file's name as PowerShell sees it, in Windows-1252.
std::string WindowsName(const fs::path& path) {
  // u8string() may hold char8_t, which does not convert to std::string, hence the copy through
  // iterators.
  const auto name = path.filename().u8string();
  return Utf8ToWindows1252(std::string(name.begin(), name.end()));
}

// Every item of a folder, hidden ones included, in name order: what
// (Get-ChildItem -LiteralPath <folder> -Force).FullName lists. Empty for a missing folder.
std::vector<fs::path> ChildItems(const std::string& folder) {
  std::vector<fs::path> items;
  std::error_code error;
  const fs::path host = HostPath(folder);
  // A plain file gives an empty list too, just as a missing folder does.
  if (!fs::is_directory(host, error)) return items;
  for (fs::directory_iterator it(host, error), end; !error && it != end; it.increment(error)) {
    items.push_back(it->path());
  }
  // A directory iterator promises no order, so without the sort the result could differ from one
  // host to another.
  std::sort(items.begin(), items.end(), platform::ComesBeforeInWindowsOrder);
  return items;
}

// The items a -Path names: the path itself, or what its last name's wildcards match, in name
// order. Empty when nothing exists there.
std::vector<fs::path> ResolveItems(const std::string& path, bool literal) {
  // Trailing separators go first, or the last name would be empty: "C:\out\" becomes "C:\out".
  // Stopping at three characters keeps the root "C:\" whole.
  std::string_view text(path);
  while (text.size() > 3 && IsSeparator(text.back())) text.remove_suffix(1);
  const auto separator = text.find_last_of("\\/");
  const std::string_view last =
      separator == std::string_view::npos ? text : text.substr(separator + 1);
  std::error_code error;
  // Wildcards count only in the last name; those in a folder part reach HostPath as they stand.
  // With `literal`, a name such as "a[1].txt" is looked up as written.
  if (literal || !HasWildcard(last)) {
    const fs::path host = HostPath(text);
    if (fs::exists(host, error)) return {host};
    return {};
  }
  // The separator stays on the folder, so "C:\*" searches "C:\" and not "C:", which on Windows
  // means the drive's current folder. A pattern without a separator searches ".".
  std::string folder =
      separator == std::string_view::npos ? "." : std::string(text.substr(0, separator + 1));
  const fs::path hostFolder = HostPath(folder);
  std::vector<fs::path> items;
  for (fs::directory_iterator it(hostFolder, error), end; !error && it != end;
       it.increment(error)) {
    if (MatchesWildcard(WindowsName(it->path()), last)) items.push_back(it->path());
  }
  std::sort(items.begin(), items.end(), platform::ComesBeforeInWindowsOrder);
  return items;
}

// The last dot and what follows it, or nothing when a separator comes after that dot.
// "C:\v1.2\out" therefore has no extension, while "C:\v1\out.zip" has ".zip".
std::string Extension(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || path.find_first_of("\\/", dot) != std::string::npos) return {};
  return path.substr(dot);
}

// The largest file Windows PowerShell 5.1's Compress-Archive takes: "The maximum file size is 2 GB
// because there's a limitation of the underlying API" (a .NET stream of at most 2^31 - 1 bytes).
// KORVANT_POWERSHELL_MAX_FILE_SIZE (bytes) lowers it for tests, which cannot write 2 GB files.
std::uint64_t MaxFileSize() {
  constexpr std::uint64_t kLargestStream = 2147483647;
  const auto value = platform::EnvironmentValue("KORVANT_POWERSHELL_MAX_FILE_SIZE");
  // Anything but 1 to 19 digits falls back to the standard limit. Nineteen digits are at most
  // 9999999999999999999, below 2^64, so stoull cannot overflow.
  if (!value || value->empty() || value->size() > 19 ||
      value->find_first_not_of("0123456789") != std::string::npos) {
    return kLargestStream;
  }
  return std::stoull(*value);
}

// Makes one folder. -ItemType must be given, since without it the command fails as it does for any
// type but Directory.
int NewItem(const Command& command, std::string& errors) {
  const auto bound =
      Bind(command, {{"ItemType"}, {"Path"}, {"Name"}, {"Value"}, {"Force", true}}, errors);
  if (!bound || !TakesNoListExcept(*bound, "", command, errors)) return kFailed;
  const auto type = bound->find("ItemType");
  if (type == bound->end() || !(EqualIgnoringCase1252(type->second, "Directory"))) {
    errors += "New-Item : only -ItemType Directory is supported here.\n";
    return kFailed;
  }
  if (bound->count("Value") != 0) {
    errors += "New-Item : a folder takes no -Value.\n";
    return kFailed;
  }
  // Without -Path the folder goes into the current one. -Name is joined with one separator:
  // "C:\out" and "C:\out\" with "logs" both give "C:\out\logs".
  const auto pathArgument = bound->find("Path");
  std::string path = pathArgument == bound->end() ? "." : pathArgument->second;
  if (const auto name = bound->find("Name"); name != bound->end()) {
    if (!path.empty() && !IsSeparator(path.back())) path += "\\";
    path += name->second;
  }
  const fs::path host = HostPath(path);
  std::error_code error;
  // symlink_status does not follow links, so a link whose target is gone still counts as an
  // existing item. The -Force test does follow them, so a link to a folder is accepted and left as
  // it is.
  if (fs::exists(fs::symlink_status(host, error))) {
    if (bound->count("Force") != 0 && fs::is_directory(host, error)) return 0;
    errors += "New-Item : An item with the specified name " + Shown(path) + " already exists.\n";
    return kFailed;
  }
  // create_directory makes only the last folder of a path, so a missing parent is reported here in
  // words of its own.
  if (!fs::is_directory(host.parent_path(), error)) {
    errors += "New-Item : Could not find a part of the path '" + Shown(path) + "'.\n";
    return kFailed;
  }
  if (!fs::create_directory(host, error)) {
    errors += "New-Item : " + Shown(path) + ": " + error.message() + "\n";
    return kFailed;
  }
  return 0;
}

int CompressArchive(const Command& command, std::string& errors) {
  const auto bound = Bind(command,
                          {{"Path"},
                           {"LiteralPath"},
                           {"DestinationPath"},
                           {"CompressionLevel"},
                           {"Force", true},
                           {"Update", true}},
                          errors);
  // A list can get through only under -LiteralPath; one given to -Path ends the command here.
  if (!bound || !TakesNoListExcept(*bound, "LiteralPath", command, errors)) return kFailed;
  const bool literal = bound->count("LiteralPath") != 0;
  const auto source = bound->find(literal ? "LiteralPath" : "Path");
  const auto destination = bound->find("DestinationPath");
  // The sum is 2 when both parameters are given and 0 when neither is, so only exactly one source
  // passes.
  if (source == bound->end() || destination == bound->end() ||
      bound->count("Path") + bound->count("LiteralPath") != 1) {
    errors += "Compress-Archive : give one -Path (or -LiteralPath) and -DestinationPath.\n";
    return kFailed;
  }
  // -Update is among the bound parameters only so that it gets this message instead of the one for
  // an unknown name.
  if (bound->count("Update") != 0) {
    errors += "Compress-Archive : -Update is not supported here.\n";
    return kFailed;
  }
  platform::ZipCompression compression = platform::ZipCompression::kOptimal;
  if (const auto level = bound->find("CompressionLevel"); level != bound->end()) {
    if (EqualIgnoringCase1252(level->second, "NoCompression")) {
      compression = platform::ZipCompression::kStore;
    } else if (EqualIgnoringCase1252(level->second, "Fastest")) {
      compression = platform::ZipCompression::kFastest;
    } else if (!EqualIgnoringCase1252(level->second, "Optimal")) {
      errors +=
          "Compress-Archive : Cannot validate argument on parameter 'CompressionLevel'. "
          "The argument \"" +
          Shown(level->second) +
          "\" does not belong to the set \"Optimal,NoCompression,Fastest\".\n";
      return kFailed;
    }
  }

  // "backup" becomes "backup.zip" and "backup.ZIP" stays as it is. "backup.v2" is refused, because
  // ".v2" counts as its extension.
  std::string archive = destination->second;
  const std::string extension = Extension(archive);
  if (extension.empty()) {
    archive += ".zip";
  } else if (!EqualIgnoringCase1252(extension, ".zip")) {
    errors += "Compress-Archive : " + Shown(extension) +
              " is not a supported archive file format. .zip is the only supported archive file "
              "format.\n";
    return kFailed;
  }
  // With a list the folder's items are packed, not the folder itself; otherwise the source is
  // resolved as a path.
  const bool childList = bound->childLists.count(source->first) != 0;
  const auto items = childList ? ChildItems(source->second) : ResolveItems(source->second, literal);
  if (items.empty() && childList) {
    // An empty folder lists nothing, and PowerShell binds no empty value.
    errors +=
        "Compress-Archive : Cannot validate argument on parameter 'LiteralPath'. The "
        "argument is null or empty.\n";
    return kFailed;
  }
  if (items.empty()) {
    errors += "Compress-Archive : The path '" + Shown(source->second) +
              "' either does not exist or is not a valid file system path.\n";
    return kFailed;
  }
  // These checks use the completed name, so the search for an existing archive sees "backup.zip"
  // even when the command said "backup".
  const fs::path hostArchive = HostPath(archive);
  std::error_code error;
  if (!fs::is_directory(hostArchive.parent_path(), error)) {
    errors += "Compress-Archive : The path '" + Shown(archive) +
              "' either does not exist or is not a valid file system path.\n";
    return kFailed;
  }
  if (fs::is_directory(hostArchive, error)) {
    errors += "Compress-Archive : The archive path " + Shown(archive) + " is a folder.\n";
    return kFailed;
  }
  if (fs::exists(hostArchive, error) && bound->count("Force") == 0) {
    errors += "Compress-Archive : The archive file " + Shown(archive) +
              " already exists. Use the -Update parameter to update the existing archive file or "
              "use the -Force parameter to overwrite the existing archive file.\n";
    return kFailed;
  }
  // As Windows PowerShell 5.1 does: hidden items are left out without a word (its documentation
  // says so), and a file over the size limit ends the command before the archive is complete.
  constexpr auto kVisible = platform::ZipContent::kVisibleOnly;
  // Listed with the same items, archive path and visibility as the write below, so the sizes
  // checked belong to the entries that would be written.
  const auto listing = platform::ListZipEntries(items, hostArchive, kVisible);
  const std::uint64_t limit = MaxFileSize();
  for (const auto& entry : listing.entries) {
    // A file of exactly the limit passes: 2147483647 bytes is accepted and 2147483648 is not. One
    // file over it ends the command before WriteZipArchive is called.
    if (entry.size <= limit) continue;
    errors +=
        "Compress-Archive : Exception calling \"Write\" with \"3\" argument(s): \"Stream was "
        "too long.\"\n";
    return kFailed;
  }
  if (const auto outcome =
          platform::WriteZipArchive(items, hostArchive, compression, false, kVisible);
      !outcome.Written()) {
    errors += "Compress-Archive : " + outcome.failure + "\n";
    return kFailed;
  }
  return 0;
}

int ExpandArchive(const Command& command, std::string& errors) {
  const auto bound =
      Bind(command, {{"Path"}, {"LiteralPath"}, {"DestinationPath"}, {"Force", true}}, errors);
  if (!bound || !TakesNoListExcept(*bound, "", command, errors)) return kFailed;
  const bool literal = bound->count("LiteralPath") != 0;
  const auto source = bound->find(literal ? "LiteralPath" : "Path");
  if (source == bound->end() || bound->count("Path") + bound->count("LiteralPath") != 1) {
    errors += "Expand-Archive : give one -Path (or -LiteralPath).\n";
    return kFailed;
  }
  const auto items = ResolveItems(source->second, literal);
  std::error_code error;
  // A wildcard may be used, but it has to match exactly one item, and that must be a regular file;
  // a folder named "a.zip" is refused.
  if (items.size() != 1 || !fs::is_regular_file(items.front(), error)) {
    errors += "Expand-Archive : The path '" + Shown(source->second) +
              "' either does not exist or is not a valid file system path.\n";
    return kFailed;
  }
  // The extension is read from the file that was found, not from the argument, so "back*" works
  // when it matches "backup.zip".
  if (!EqualIgnoringCase1252(Extension(WindowsName(items.front())), ".zip")) {
    errors += "Expand-Archive : " + Shown(WindowsName(items.front())) +
              " is not a supported archive file format. .zip is the only supported archive file "
              "format.\n";
    return kFailed;
  }
  const auto destination = bound->find("DestinationPath");
  const std::string target = destination == bound->end() ? "." : destination->second;
  const fs::path hostTarget = HostPath(target);
  // A target that does not exist passes this check and is left to ExpandZipArchive.
  if (fs::exists(hostTarget, error) && !fs::is_directory(hostTarget, error)) {
    errors += "Expand-Archive : The path '" + Shown(target) + "' is a file, not a folder.\n";
    return kFailed;
  }
  const ExpandResult result =
      ExpandZipArchive(items.front(), hostTarget, bound->count("Force") != 0);
  if (result.errors.empty()) return 0;
  // Gives each line of the result the cmdlet's name. For "a\nb\n" the first pass takes "a" and
  // moves `start` to 2, the second takes "b" and moves it to 4, the size, which ends the loop.
  std::size_t start = 0;
  while (start < result.errors.size()) {
    const auto end = result.errors.find('\n', start);
    errors += "Expand-Archive : " + result.errors.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return kFailed;
}

}  // namespace

// Parses the text, refuses illegal paths, then picks the cmdlet by name without regard to case. A
// failed parse runs nothing.
int RunCommandText(std::string_view commandText, std::string& errors) {
  const ParseResult parsed = ParseCommand(commandText);
  if (!parsed.command) {
    errors += "The command \"" + Shown(std::string(commandText)) +
              "\" cannot be run: " + parsed.error + ".\n";
    return kFailed;
  }
  const Command& command = *parsed.command;
  // A NUL ("`0") ends a path for the host but not for the item found under it, which would name
  // the folder itself again: PowerShell refuses such a path, and so does the stand-in.
  const auto holdsNul = [](const std::string& value) {
    return value.find('\0') != std::string::npos;
  };
  // Done before any cmdlet is chosen, so none of them sees a value with a NUL. Positional words
  // are checked as well as named values, and this message comes before any about binding.
  bool illegal = std::any_of(command.positional.begin(), command.positional.end(), holdsNul);
  for (const auto& argument : command.named) {
    if (argument.value && holdsNul(*argument.value)) illegal = true;
  }
  if (illegal) {
    errors += Shown(command.name) + " : Illegal characters in path.\n";
    return kFailed;
  }
  if (EqualIgnoringCase1252(command.name, "New-Item")) return NewItem(command, errors);
  if (EqualIgnoringCase1252(command.name, "Compress-Archive")) {
    return CompressArchive(command, errors);
  }
  if (EqualIgnoringCase1252(command.name, "Expand-Archive")) return ExpandArchive(command, errors);
  errors += Shown(command.name) + " : The term '" + Shown(command.name) +
            "' is not recognized as the name of a cmdlet this stand-in carries out (New-Item, "
            "Compress-Archive, Expand-Archive).\n";
  return kFailed;
}

// An invocation without command text fails here with the reason ReadInvocation gives. Otherwise
// the result of the command is passed on unchanged.
int RunPowershell(const std::vector<std::string>& arguments, std::string& errors) {
  const Invocation invocation = ReadInvocation(arguments);
  if (!invocation.commandText) {
    errors += "Powershell: " + invocation.error + ".\n";
    return kFailed;
  }
  return RunCommandText(*invocation.commandText, errors);
}

}  // namespace korvant::powershell
