// Output files written whole or not at all: the content goes into a temporary
// file beside the target, which is renamed over the target only once it is
// complete and closed. A failed or interrupted run leaves no partial file: the
// temporary file is removed when the writer is destroyed, and one left by a
// killed process is found and removed by a later writer in the same folder.
//
// Temporary files are named ".<target name>.XXXXXX" and are locked (flock)
// by their writer for as long as it lives, which is how a later writer tells
// the temporary file of a dead process (no lock) from that of a live one.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pond::support {

// An output that cannot be written; the message names the path and the
// system's reason.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AtomicFile {
 public:
  // Creates the target's folder if needed and opens the temporary file.
  // Throws OutputError.
  explicit AtomicFile(std::filesystem::path target);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Appends bytes (buffered). Throws OutputError.
  void write(std::string_view bytes);
  // Flushes and closes the temporary file: every error of writing (a full
  // disk included) shows here at the latest. Throws OutputError; the target
  // is then untouched.
  void finish();
  // Renames the finished temporary file onto the target (finishing it first
  // if needed). Throws OutputError; the target is then untouched.
  void commit();

  const std::filesystem::path& target() const { return target_; }

 private:
  void discard() noexcept;

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::FILE* file_ = nullptr;
  int lock_fd_ = -1;  // holds the temporary file's lock until it is renamed or removed
  bool finished_ = false;
};

// Writes `content` to `target` atomically. Throws OutputError.
void write_file_atomically(const std::filesystem::path& target, std::string_view content);

// True when `path` has the name a temporary file of `target` gets (in its
// folder, ".<target name>.XXXXXX"), which remove_stale_temporaries() may
// remove. Compares the names as written, after making both absolute.
bool is_temporary_name_of(const std::filesystem::path& target, const std::filesystem::path& path);

// The target whose temporary file `path` would be by its name alone
// (".<target name>.XXXXXX", the six characters letters or digits), in the
// same folder; empty when the name has not that form. A file of that name
// is removed as left behind by any later writer of that target, so no output
// may have it.
std::optional<std::filesystem::path> temporary_target_of(const std::filesystem::path& path);

// Removes the temporary files that writers of `target` left in its folder
// when their process died (SIGKILL, a power cut): those no writer holds
// locked and that are older than `min_age`. Returns how many were removed.
// Never throws.
int remove_stale_temporaries(const std::filesystem::path& target,
                             std::chrono::seconds min_age = std::chrono::seconds(60));

}  // namespace pond::support
