#include "migrate/archive_commands.h"

#include "migrate/powershell_runner.h"
#include "shared/fixed_text.h"

namespace korvant {

namespace {

// The paths reach PowerShell in these variables of its environment. A variable's value is a value,
// never code ($(...), `, $name and quotes of any kind stay characters), and -LiteralPath takes
// [ ] * ? as the characters they are, so a folder's name can neither run code nor name another
// folder.
constexpr const char* kSource = "KorvantSource";
constexpr const char* kArchive = "KorvantArchive";
constexpr const char* kDestination = "KorvantDestination";

bool NamesContents(std::string_view source) {
  return source.size() >= 2 && source.substr(source.size() - 2) == "\\*";
}

// A source that ends in "\*" names the folder's contents, which become the archive's top level:
// PowerShell lists them itself, hidden ones included, each by its full path.
std::string SourceArgument(std::string_view source) {
  if (NamesContents(source)) {
    return "-LiteralPath (Get-ChildItem -LiteralPath $env:" + std::string(kSource) +
           " -Force).FullName";
  }
  return "-LiteralPath $env:" + std::string(kSource);
}

void ShowFailure(platform::UserInterface& ui, std::string_view what, std::string_view from,
                 std::string_view to) {
  platform::MessageBoxRequest request;
  request.text = std::string(what) + " of \"" + std::string(from) + "\" to \"" + std::string(to) +
                 "\" failed...";
  request.icon = platform::MessageIcon::kNone;
  request.buttons = platform::MessageButtons::kOk;
  ui.ShowMessageBox(request);
}

}  // namespace

PowerShellCommand CompressArchiveCommand(std::string_view source, std::string_view archive) {
  const std::string_view clipped = ClipBlanks(source);
  const std::string_view folder =
      NamesContents(clipped) ? clipped.substr(0, clipped.size() - 2) : clipped;
  PowerShellCommand command;
  command.text = "Compress-Archive " + SourceArgument(clipped) +
                 " -DestinationPath $env:" + kArchive + " -CompressionLevel NoCompression -Force";
  command.paths = {{kSource, std::string(folder)}, {kArchive, std::string(ClipBlanks(archive))}};
  return command;
}

PowerShellCommand ExpandArchiveCommand(std::string_view archive, std::string_view destination) {
  PowerShellCommand command;
  command.text = std::string("Expand-Archive -LiteralPath $env:") + kArchive +
                 " -DestinationPath $env:" + kDestination + " -Force";
  command.paths = {{kArchive, std::string(ClipBlanks(archive))},
                   {kDestination, std::string(ClipBlanks(destination))}};
  return command;
}

std::int32_t RunCompressArchive(platform::UserInterface& ui, std::string_view source,
                                std::string_view archive) {
  return RunPowerShell(ui, CompressArchiveCommand(source, archive));
}

void ShowCompressionFailure(platform::UserInterface& ui, std::string_view source,
                            std::string_view archive) {
  ShowFailure(ui, "Compression", ClipBlanks(source), ClipBlanks(archive));
}

std::string CompressArchive(platform::UserInterface& ui, std::string_view source,
                            std::string_view archive) {
  if (RunCompressArchive(ui, source, archive) != 0) ShowCompressionFailure(ui, source, archive);
  return std::string(archive);
}

std::string CompressFolder(platform::UserInterface& ui, std::string_view folder) {
  const std::string clipped(ClipBlanks(folder));
  return CompressArchive(ui, clipped + "\\*", clipped + ".zip");
}

std::string ExpandArchive(platform::UserInterface& ui, std::string_view archive,
                          std::string_view destination) {
  if (RunPowerShell(ui, ExpandArchiveCommand(archive, destination)) != 0) {
    ShowFailure(ui, "Extraction", ClipBlanks(archive), ClipBlanks(destination));
  }
  return std::string(destination);
}

std::string ExpandZipBeside(platform::UserInterface& ui, std::string_view archive) {
  const std::string_view clipped = ClipBlanks(archive);
  const std::string_view stem = clipped.substr(0, clipped.size() >= 4 ? clipped.size() - 4 : 0);
  return ExpandArchive(ui, clipped, std::string(stem) + "\\");
}

}  // namespace korvant
