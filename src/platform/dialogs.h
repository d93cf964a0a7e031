#pragma once
// The system's file dialogs and file-manager calls.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/window.h"

namespace platform {

struct SaveDialogRequest {
  std::string title;
  std::string filter_description;  // as shown, e.g. "Ombrik preset (*.ombrikpreset)"
  std::string filter_pattern;      // e.g. "*.ombrikpreset"
  std::string file_name;           // the name offered
  std::string default_extension;   // without the dot; added to a name typed without one
  std::optional<std::filesystem::path> folder;  // the first folder; none: the dialog's own choice
};

struct SaveDialogOutcome {
  enum class Kind { chosen, cancelled, failed };
  Kind kind = Kind::cancelled;
  std::filesystem::path path;  // when chosen
  std::string error;           // when failed
};

// A modal save dialog that asks before overwriting; modal to the window `owner` when given. Runs on
// the GUI thread (a call from another thread waits for it there); fails when there is
// no GUI application.
SaveDialogOutcome save_file_dialog(const SaveDialogRequest& request, NativeWindow owner = 0);

// Shows the file's folder in the file manager with the file selected. Does not wait;
// errors are ignored.
void show_file_in_folder(const std::filesystem::path& file);

// Opens a folder, file or web address in its default handler: `xdg-open` with that one
// argument, started without a shell. True when it started; does not wait for it.
bool open_in_default_app(const std::string& target);

}  // namespace platform
