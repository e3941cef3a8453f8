#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvant {

// Names cross two boundaries on their way to and from the store. The program's texts are
// Windows-1252; the store speaks UTF-8 names, as SFTP servers do.

// A path of the program as the store names it: UTF-8.
std::string ServerPath(std::string_view path1252);
// A server path as a URL path: "%", "#" and "?" are valid in file names but would be read as an
// escape, a fragment or a query, so they are percent-encoded; libcurl decodes them again.
std::string UrlPath(std::string_view path1252);
// A path inside a quote command of the session ("rename", "rm"): double-quoted, with the
// backslash escapes libcurl reads there.
std::string QuotedServerPath(std::string_view path1252);

// A name as the store lists it (UTF-8) in Windows-1252; nothing when it has no Windows-1252 form
// (a letter outside the code page, or bytes that are no UTF-8).
std::optional<std::string> NameFromServer(std::string_view utf8Name);

// True when Windows can hold the name as a file name in a folder: no path separator or drive
// colon (which would lead out of the folder), none of < > | * " ? and no control character, no
// trailing dot or blank, no reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or
// without an extension, in any letter case), not empty.
bool WindowsCanHoldName(std::string_view name1252);

}  // namespace korvant
