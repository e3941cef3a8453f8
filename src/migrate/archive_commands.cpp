#include "migrate/archive_commands.h"

#include "migrate/powershell_runner.h"
#include "shared/fixed_text.h"

namespace korvant {

namespace {

// Paths reach PowerShell as literals: in single quotes nothing is expanded ($(...), `, $name), and
// -LiteralPath takes [ ] * ? as the characters they are, so a folder's name can neither run code
// nor name another folder.

// A source that ends in "\*" names the folder's contents, which become the archive's top level:
// PowerShell lists them itself, hidden ones included, each by its full path.
std::string SourceArgument(std::string_view source) {
  if (source.size() >= 2 && source.substr(source.size() - 2) == "\\*") {
    return "-LiteralPath (Get-ChildItem -LiteralPath " +
           PowerShellLiteral(source.substr(0, source.size() - 2)) + " -Force).FullName";
  }
  return "-LiteralPath " + PowerShellLiteral(source);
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

std::string CompressArchiveCommand(std::string_view source, std::string_view archive) {
  return "Compress-Archive " + SourceArgument(ClipBlanks(source)) + " -DestinationPath " +
         PowerShellLiteral(ClipBlanks(archive)) + " -CompressionLevel NoCompression -Force";
}

std::string ExpandArchiveCommand(std::string_view archive, std::string_view destination) {
  return "Expand-Archive -LiteralPath " + PowerShellLiteral(ClipBlanks(archive)) +
         " -DestinationPath " + PowerShellLiteral(ClipBlanks(destination)) + " -Force";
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
