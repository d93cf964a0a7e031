#pragma once
// Waiting for something to happen instead of looking on a timer: a thread that has work
// only when a file arrives, a process ends or another thread asks, sleeps until one of
// them does.

#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <stop_token>
#include <utility>
#include <vector>

namespace platform {

// A wake-up that any thread can ring, seen by a waiter as a readable descriptor until
// it is drained. Rings before a drain count as one.
class Bell {
 public:
  Bell();
  ~Bell();
  Bell(const Bell&) = delete;
  Bell& operator=(const Bell&) = delete;

  void ring();   // never blocks
  void drain();  // by the waiting thread, before it does what the rings asked for
  int fd() const { return fd_; }  // -1 when the system gave none

 private:
  int fd_ = -1;
};

// Waits for whichever comes first: a file finished in a watched folder (closed after
// writing, renamed in, or hard-linked in), one of the given descriptors turning readable
// (a process's exit descriptor, a bell), a stop, or the timeout. A file only being created
// does not wake it, nor does anything under a hidden name (a name beginning with "."):
// those are a reader's private names and work in progress, never a finished file. The
// names of the finished files are kept for `take_finished`, so a waiter takes a file only
// once its writer has finished it.
class EventWait {
 public:
  enum class Wake { event, timed_out, stopped };

  EventWait();
  ~EventWait();
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;

  // Whether `dir` is watched; it is watched from now on when it can be. False when the
  // system gives no watch or the folder is missing (a folder removed later is no longer
  // watched): the caller then looks on a timer, and may ask again.
  bool watch_folder(const std::filesystem::path& dir);

  Wake wait(std::stop_token stop, std::span<const int> fds, std::chrono::milliseconds timeout);

  // The files finished in the watched folders since the last call, in the order the
  // system told of them (a name may come more than once). `lost`: the system dropped
  // events, so any file in a watched folder may have been finished unseen.
  struct Finished {
    std::vector<std::pair<std::filesystem::path, std::string>> files;  // folder, name
    bool lost = false;
  };
  Finished take_finished();

 private:
  // Reads what the system told; whether any of it calls for a wake.
  bool read_events();

  Finished finished_;
  int notify_ = -1;
  int stop_ = -1;  // written when a stop is requested
  std::vector<std::pair<int, std::filesystem::path>> watched_;  // watch descriptor, folder
};

}  // namespace platform
