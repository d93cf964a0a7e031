#pragma once
// Files read from the program's folders (the application folder, and beta.json beside
// the executable) go through the one bounded reader, platform::read_regular_file: a
// link, FIFO, socket, device or folder there is never read, so nothing another process
// leaves in a folder can hold a reader or feed it without end, and each kind of file has
// a cap that fits it.

#include <cstddef>
#include <filesystem>
#include <optional>

#include "applog.h"
#include "common/files.h"
#include "platform/files.h"

// The small files (requests and state in run/, flags, mutes, markers, beta.json) hold a
// few hundred bytes; none comes near this.
inline constexpr size_t kSmallFileMaxBytes = 64 * 1024;

// The file's bytes, as read_whole_file gives them, when it is a regular file of at most
// `max` bytes. A refused file (not a regular file, or larger) answers an error that is
// never `not_found`: a caller that takes any failed read for a missing file does so, and
// a writer that must not replace what it could not read can tell. A path's refusal is
// logged once (again only after the path has read normally or been missing). `tail`:
// the last `max` bytes of a regular file of any size.
FileRead read_app_file(const std::filesystem::path& path, size_t max,
                       platform::ReadPart part = platform::ReadPart::whole);

// The log this process's refusals go to (the shell's, or an overlay process's own);
// none: refusals are not logged (as before one is set).
void log_file_refusals_to(std::optional<applog::Log> log);
