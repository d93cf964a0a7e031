/*
 * Decides which port the core should serve on, builds the JSON that reports the outcome, and finds
 * out which process holds a busy port. The caller takes the number from wanted_port(), walks the
 * list from ports_to_try(), and reports through one of the two port_file functions. port_holder()
 * reads Linux's /proc in two steps: from the port to socket inodes, then from an inode to the
 * process that has it open.
 */
#include "port.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace core_sim {

// A missing or wrongly typed step on the way to the number falls back to the default instead of
// failing. The value is read as 64 bits, so that 70000 meets the range check before it is narrowed
// to int.
int wanted_port(const json& settings) {
  if (!settings.is_object()) return kDefaultPort;
  const auto core = settings.find("core");
  if (core == settings.end() || !core->is_object()) return kDefaultPort;
  const auto port = core->find("port");
  if (port == core->end() || !port->is_number_integer()) return kDefaultPort;
  const int64_t p = port->get<int64_t>();
  if (p < 0 || p > 65535) return kDefaultPort;
  return static_cast<int>(p);
}

// 8775 gives 8775 to 8785 and then 0; 65530 gives 65530 to 65535 and then 0, as the list stops at
// the highest valid port.
std::vector<int> ports_to_try(int wanted) {
  if (wanted == 0) return {0};
  std::vector<int> out{wanted};
  for (int p = wanted + 1; p <= wanted + 10 && p <= 65535; ++p) out.push_back(p);
  out.push_back(0);
  return out;
}

json port_file_listening(int port, int wanted, bool wanted_busy, const std::string& busy_by) {
  json j = {{"port", port}, {"engine", "running"}};
  if (wanted > 0) j["wanted"] = wanted;
  // The key is written even when the holder is unknown, so its presence alone says that the wanted
  // port was taken.
  if (wanted_busy) j["busy_by"] = busy_by;
  return j;
}

json port_file_failed(int wanted, const std::string& error) {
  json j = {{"port", 0}, {"engine", "failed"}, {"error", error.substr(0, 240)}};
  if (wanted > 0) j["wanted"] = wanted;
  return j;
}

namespace {

// Socket inodes listening on the port, from the kernel's tables.
std::vector<std::string> listening_inodes(int port) {
  std::vector<std::string> out;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string sl, local, remote, state, queues, timer, retr, uid, timeout, inode;
      fields >> sl >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
      if (state != "0A") continue;  // LISTEN
      // The local address is written as hex "address:port", so port 8775 appears as 2247. The text
      // after the last colon is therefore parsed in base 16.
      const auto colon = local.rfind(':');
      if (colon == std::string::npos) continue;
      if (std::strtol(local.c_str() + colon + 1, nullptr, 16) != port) continue;
      // Built in the form that readlink gives for a socket descriptor, so port_holder() can
      // compare the two as plain text.
      out.push_back("socket:[" + inode + "]");
    }
  }
  return out;
}

std::string program_of(const std::string& pid) {
  std::error_code ec;
  // The exe link of another user's process is usually unreadable; the name in comm, which the
  // kernel cuts short, then stands in.
  const auto exe = std::filesystem::read_symlink("/proc/" + pid + "/exe", ec);
  if (!ec && !exe.filename().empty()) return exe.filename().string();
  std::ifstream comm("/proc/" + pid + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

std::string port_holder(int port) {
  const auto inodes = listening_inodes(port);
  if (inodes.empty()) return {};
  DIR* proc = opendir("/proc");
  if (!proc) return {};
  std::string found;
  while (dirent* d = readdir(proc)) {
    const std::string pid = d->d_name;
    // Process folders in /proc have purely numeric names; the other entries are skipped.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string fd_dir = "/proc/" + pid + "/fd";
    DIR* fds = opendir(fd_dir.c_str());
    if (!fds) continue;
    while (dirent* f = readdir(fds)) {
      char target[128];
      const std::string link = fd_dir + "/" + f->d_name;
      // readlink does not end the text with a null, so one byte of the buffer is kept back for it.
      const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = '\0';
      for (const auto& inode : inodes) {
        if (inode == target) found = program_of(pid) + " (pid " + pid + ")";
      }
      if (!found.empty()) break;
    }
    closedir(fds);
    if (!found.empty()) break;
  }
  closedir(proc);
  // At most 80 characters; the names here are ASCII or cut at a character start.
  if (found.size() > 80) {
    // found[80] is the first byte to be dropped. While it is a UTF-8 continuation byte, the cut
    // moves back, so a character is dropped whole rather than split.
    size_t cut = 80;
    while (cut > 0 && (static_cast<unsigned char>(found[cut]) & 0xC0) == 0x80) --cut;
    found.resize(cut);
  }
  return found;
}

}  // namespace core_sim
