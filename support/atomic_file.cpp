#include "support/atomic_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pond::support {

namespace {

std::string reason(int error) { return std::error_code(error, std::generic_category()).message(); }

// The permissions a newly created file gets (0666 less the umask); mkstemp
// creates with 0600.
mode_t default_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

std::filesystem::path folder_of(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

// ".<name>." : the start of the name of every temporary file of `target`.
std::string temporary_prefix(const std::filesystem::path& target) {
  // Appended piece by piece: GCC 12 warns (-Wrestrict, a false positive) on
  // "literal" + std::string.
  std::string prefix = ".";
  prefix += target.filename().string();
  prefix += '.';
  return prefix;
}

// mkstemp's six characters (XXXXXX), letters and digits, that end the name
// of every temporary file.
constexpr std::size_t TEMPORARY_SUFFIX = 6;
bool ends_as_temporary(const std::string& name) {
  if (name.size() < TEMPORARY_SUFFIX) return false;
  return std::all_of(name.end() - TEMPORARY_SUFFIX, name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Whether a file name is that of a temporary file with this prefix.
bool has_temporary_name(const std::string& prefix, const std::string& name) {
  return name.size() == prefix.size() + TEMPORARY_SUFFIX && name.compare(0, prefix.size(), prefix) == 0 &&
         ends_as_temporary(name);
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {
  const std::filesystem::path folder = folder_of(target_);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec)
    throw OutputError(target_.string() + ": cannot create the output folder " + folder.string() +
                      " (" + ec.message() + ")");
  std::string pattern = (folder / (temporary_prefix(target_) + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0)
    throw OutputError(target_.string() + ": cannot write in the output folder " + folder.string() +
                      " (" + reason(errno) + ")");
  temporary_ = std::filesystem::path(std::string(name.data()));  // a copy of the name
  ::fchmod(fd, default_file_mode());
  // The lock lives on a second descriptor of the same open file, so that it
  // outlasts the closing of the stream until the file is renamed.
  lock_fd_ = ::dup(fd);
  if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_EX | LOCK_NB);
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    const int error = errno;
    ::close(fd);
    discard();
    throw OutputError(target_.string() + ": cannot open the output file (" + reason(error) + ")");
  }
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() noexcept {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporary_.empty()) {
    std::error_code ec;
    std::filesystem::remove(temporary_, ec);
    temporary_.clear();
  }
  if (lock_fd_ >= 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

void AtomicFile::write(std::string_view bytes) {
  if (!file_) throw OutputError(target_.string() + ": the file is already closed");
  if (bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    const int error = errno;
    discard();
    throw OutputError(target_.string() + ": cannot write (" + reason(error) + ")");
  }
}

void AtomicFile::finish() {
  if (finished_) return;
  if (!file_) throw OutputError(target_.string() + ": the file is already closed");
  std::FILE* f = file_;
  file_ = nullptr;
  const bool flushed = std::fflush(f) == 0;
  int error = flushed ? 0 : errno;
  if (std::fclose(f) != 0 && flushed) error = errno;
  if (!flushed || error != 0) {
    discard();
    throw OutputError(target_.string() + ": cannot write (" + reason(error) + ")");
  }
  finished_ = true;
}

void AtomicFile::commit() {
  finish();
  if (temporary_.empty()) throw OutputError(target_.string() + ": the file is already in place");
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    discard();
    throw OutputError(target_.string() + ": cannot put the file in place (" + reason(error) + ")");
  }
  temporary_.clear();
  discard();  // releases the lock
}

void write_file_atomically(const std::filesystem::path& target, std::string_view content) {
  AtomicFile file(target);
  file.write(content);
  file.commit();
}

bool is_temporary_name_of(const std::filesystem::path& target, const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  if (!has_temporary_name(temporary_prefix(target), path.filename().string())) return false;
  // The folders as absolute paths in normal form ("a/b/.." and "a" alike).
  const auto folder = [](const fs::path& file) {
    std::error_code ec;
    return (fs::weakly_canonical(fs::absolute(folder_of(file), ec), ec) / "f").lexically_normal();
  };
  return folder(target) == folder(path);
}

std::optional<std::filesystem::path> temporary_target_of(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  // "." + at least one character of the target's name + "." + XXXXXX
  if (name.size() < TEMPORARY_SUFFIX + 3 || name[0] != '.' || name[name.size() - TEMPORARY_SUFFIX - 1] != '.' ||
      !ends_as_temporary(name))
    return std::nullopt;
  const std::string target = name.substr(1, name.size() - TEMPORARY_SUFFIX - 2);
  if (target == "." || target == "..") return std::nullopt;
  return path.parent_path() / target;
}

int remove_stale_temporaries(const std::filesystem::path& target, std::chrono::seconds min_age) {
  namespace fs = std::filesystem;
  const std::string prefix = temporary_prefix(target);
  int removed = 0;
  std::error_code ec;
  fs::directory_iterator it(folder_of(target), ec);
  if (ec) return 0;
  const auto now = fs::file_time_type::clock::now();
  for (const fs::directory_entry& e : it) {
    const std::string name = e.path().filename().string();
    if (!has_temporary_name(prefix, name)) continue;
    std::error_code status_ec;
    if (!e.is_regular_file(status_ec) || e.is_symlink(status_ec)) continue;
    const auto written = e.last_write_time(status_ec);
    if (status_ec || now - written < min_age) continue;
    const int fd = ::open(e.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // A live writer holds the lock; a dead one's lock went with its process.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::error_code remove_ec;
      if (fs::remove(e.path(), remove_ec)) ++removed;
    }
    ::close(fd);
  }
  return removed;
}

}  // namespace pond::support
