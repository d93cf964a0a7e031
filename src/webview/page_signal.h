#pragma once
// Tells every page of this process that something it shows changed, so pages read again
// when a fact changes instead of asking on a timer. A topic names the fact ("settings",
// "edit", ...) and the stamp is its new value or version; pages that care subscribe with
// `OmbrikBridge.onChange(fn)` and get `fn(topic, stamp)`.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace webview {

// From any thread. Queued to the event loop and sent to every own page of the process;
// does nothing before the application exists. `sections`: for "settings", the sections
// whose content changed (pages read again only those); none: any may have.
void notify_pages(std::string topic, double stamp, std::optional<std::vector<std::string>> sections = std::nullopt);

// Watches files, and the folders they are in, for a file written in place, replaced by a
// rename or removed, and calls `changed` on the event loop's thread, once per burst of
// changes. For a fact kept in a file that another process may write. A folder not made yet
// is watched from the nearest folder above it that exists, and taken on once it is made.
// On the event loop's thread; the watch lives as long as the application.
void watch_files(const std::vector<std::filesystem::path>& files, std::function<void()> changed);

}  // namespace webview
