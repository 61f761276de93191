#include "simulator/output_set.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <fmt/format.h>

#include "support/atomic_file.h"
#include "support/text.h"

namespace pond::sim {

namespace fs = std::filesystem;

namespace {

std::string kind_of(fs::file_type type) {
  switch (type) {
    case fs::file_type::directory: return "a folder";
    case fs::file_type::character: return "a character device";
    case fs::file_type::block: return "a block device";
    case fs::file_type::fifo: return "a FIFO (named pipe)";
    case fs::file_type::socket: return "a socket";
    default: return "not a regular file";
  }
}

// True when a and b are, or would be, the same file.
bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) {
    const bool same = fs::equivalent(a, b, ec);
    if (!ec) return same;
  }
  const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
  const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
  return ca == cb;
}

fs::path folder_of(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// The kernel's own file systems, which show processes, devices and
// settings as files: nothing written there is kept as a file (a write is a
// command to the kernel, or refused), so no output goes there.
struct PseudoFileSystem {
  std::uint32_t magic;
  const char* name;
};
constexpr PseudoFileSystem PSEUDO_FILE_SYSTEMS[] = {
    {PROC_SUPER_MAGIC, "proc, the kernel's view of its processes"},
    {SYSFS_MAGIC, "sysfs, the kernel's view of its devices and drivers"},
    {CGROUP_SUPER_MAGIC, "cgroup, the kernel's control groups"},
    {CGROUP2_SUPER_MAGIC, "cgroup2, the kernel's control groups"},
    {DEBUGFS_MAGIC, "debugfs, the kernel's debugging interface"},
    {TRACEFS_MAGIC, "tracefs, the kernel's tracing interface"},
    {SECURITYFS_MAGIC, "securityfs, the kernel's security modules"},
    {DEVPTS_SUPER_MAGIC, "devpts, the terminals' devices"},
    {BPF_FS_MAGIC, "bpf, the kernel's BPF objects"},
};

// Why no file can be written at `file`, or "" when its place allows one: the
// nearest existing folder on its way (where the missing folders and the
// temporary file are made, and the file renamed into place) must be on a
// file system that keeps files and be writable by this process (a read-only
// mount is not). Judged without writing anything, so that `pondsim check`
// judges as `run` and `size` do.
std::string unwritable_place(const fs::path& file) {
  std::error_code ec;
  fs::path folder = fs::absolute(folder_of(file), ec).lexically_normal();
  while (!fs::exists(folder, ec) && folder.has_relative_path()) folder = folder.parent_path();
  // A file in the way: creating the folders says so, with the system's reason.
  if (!fs::is_directory(folder, ec)) return {};
  struct statfs fsinfo {};
  if (::statfs(folder.c_str(), &fsinfo) == 0)
    for (const PseudoFileSystem& pseudo : PSEUDO_FILE_SYSTEMS)
      if (static_cast<std::uint32_t>(fsinfo.f_type) == pseudo.magic)
        return fmt::format("is in {}, on the file system {}: no file can be written there",
                           support::shorten(folder.string(), 200), pseudo.name);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    const int error = errno;
    return fmt::format("cannot be written: its folder {} is not writable ({})",
                       support::shorten(folder.string(), 200),
                       std::error_code(error, std::generic_category()).message());
  }
  return {};
}

// An exclusive lock on a folder, held while the object lives.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
      throw OutputError(fmt::format("{}: cannot open the output folder to lock it ({})",
                                    folder.string(),
                                    std::error_code(errno, std::generic_category()).message()));
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd_);
      throw OutputError(fmt::format("{}: cannot lock the output folder ({})", folder.string(),
                                    std::error_code(error, std::generic_category()).message()));
    }
  }
  ~FolderLock() { ::close(fd_); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

std::vector<RunInput> run_inputs(const Description& d) {
  std::vector<RunInput> inputs;
  if (!d.file.empty()) inputs.push_back({d.file, "the description"});
  inputs.push_back({d.weather.file, "the weather file"});
  for (const Series* s : {&d.loop.mass_flow_kg_h, &d.loop.inlet_c, &d.loop.load_w, &d.loop.demand_w})
    if (s->from_file) inputs.push_back({s->file, fmt::format("the file of {}", s->key)});
  return inputs;
}

const std::vector<std::string_view>& output_path_keys() {
  static const std::vector<std::string_view> keys = {"output.results", "output.summary",
                                                     "output.report", "size.summary"};
  return keys;
}

std::vector<OutputPath> output_paths(const Description& d) {
  const auto& keys = output_path_keys();
  std::vector<OutputPath> paths = {{WrittenFile::results, keys[0], d.output.results},
                                   {WrittenFile::summary, keys[1], d.output.summary},
                                   {WrittenFile::report, keys[2], d.output.report}};
  if (d.size) paths.push_back({WrittenFile::sizing, keys[3], d.size->summary});
  return paths;
}

const fs::path& output_path(const Description& d, WrittenFile file) {
  switch (file) {
    case WrittenFile::results: return d.output.results;
    case WrittenFile::summary: return d.output.summary;
    case WrittenFile::report: return d.output.report;
    case WrittenFile::sizing:
      if (!d.size) throw std::logic_error("a description without [size] writes no sizing JSON");
      return d.size->summary;
  }
  throw std::logic_error("no such written file");
}

void check_output_paths(const Description& d) {
  const std::vector<OutputPath> outputs = output_paths(d);
  const std::vector<RunInput> inputs = run_inputs(d);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const OutputPath& o = outputs[i];
    const fs::path& p = o.path;
    const std::string shown = support::shorten(p.string(), 200);
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
      throw OutputError(fmt::format("{}: {} = \"{}\" cannot be used as an output ({})", d.name,
                                    o.key, shown, ec.message()));
    if (fs::exists(st) && !fs::is_regular_file(st))
      throw OutputError(fmt::format("{}: {} = \"{}\" is {}, not a regular file; pondsim writes "
                                    "its outputs only as regular files, so name a file",
                                    d.name, o.key, shown, kind_of(st.type())));
    if (const auto target = support::temporary_target_of(p))
      throw OutputError(fmt::format("{}: {} = \"{}\" has the name of a temporary file of \"{}\" "
                                    "(\".<name>.XXXXXX\"), which the next run writing that file "
                                    "removes as left behind; name another file",
                                    d.name, o.key, shown, support::shorten(target->string(), 200)));
    if (const std::string unwritable = unwritable_place(p); !unwritable.empty())
      throw OutputError(fmt::format("{}: {} = \"{}\" {}; name a file in a folder you can write",
                                    d.name, o.key, shown, unwritable));
    for (const RunInput& in : inputs) {
      if (same_file(p, in.path))
        throw OutputError(fmt::format("{}: {} = \"{}\" is {} of this run; writing it would "
                                      "destroy it, so name another file",
                                      d.name, o.key, shown, in.what));
      if (support::is_temporary_name_of(p, in.path))
        throw OutputError(fmt::format("{}: {} = \"{}\" has temporary files named like {} of "
                                      "this run (\"{}\"), which a later run would remove as "
                                      "left behind; rename the input or name another output",
                                      d.name, o.key, shown, in.what,
                                      support::shorten(in.path.string(), 200)));
    }
    for (std::size_t j = 0; j < outputs.size(); ++j) {
      if (j < i && same_file(p, outputs[j].path))
        throw OutputError(fmt::format("{}: {} and {} are the same file (\"{}\"); each output "
                                      "needs its own",
                                      d.name, outputs[j].key, o.key, shown));
    }
  }
}

OutputFolders::OutputFolders(const std::vector<fs::path>& files) {
  try {
    make(files);
  } catch (...) {
    remove_created();  // no destructor runs for an object whose constructor throws
    throw;
  }
}

void OutputFolders::make(const std::vector<fs::path>& files) {
  for (const fs::path& file : files) {
    // The missing folders of this file, outermost last.
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path f = folder_of(file); !f.empty() && !fs::exists(f, ec); f = f.parent_path()) {
      missing.push_back(f);
      if (f == f.parent_path()) break;
    }
    fs::create_directories(folder_of(file), ec);
    if (ec)
      throw OutputError(fmt::format("{}: cannot create the output folder {} ({})", file.string(),
                                    folder_of(file).string(), ec.message()));
    created_.insert(created_.end(), missing.begin(), missing.end());
  }
}

OutputFolders::~OutputFolders() {
  if (!kept_) remove_created();
}

void OutputFolders::remove_created() noexcept {
  // Deepest first across all the files: a folder's path is longer than its parent's.
  std::sort(created_.begin(), created_.end(), [](const fs::path& a, const fs::path& b) {
    return a.native().size() > b.native().size();
  });
  for (const fs::path& f : created_) {
    std::error_code ec;
    fs::remove(f, ec);  // only when empty
  }
}

OutputSet::OutputSet(const Description& d, bool with_sizing) : d_(d), with_sizing_(with_sizing) {
  check_output_paths(d);
  for (const OutputPath& o : output_paths(d))
    if (o.file != WrittenFile::sizing || with_sizing_) files_.push_back(o.path);
  if (with_sizing_ && files_.size() != 4)
    throw std::logic_error("a set with the sizing JSON needs a description with [size]");
  folders_ = std::make_unique<OutputFolders>(files_);
  for (const fs::path& f : files_) support::remove_stale_temporaries(f);
  results_ = std::make_unique<ResultsWriter>(output_path(d, WrittenFile::results),
                                             ResultColumns(d));
}

void OutputSet::commit(std::string_view summary, const std::string* report, std::string_view sizing) {
  // Everything written first: a full disk or any other write error leaves
  // the previous set as it was.
  results_->finish();
  support::AtomicFile summary_file(output_path(d_, WrittenFile::summary));
  summary_file.write(summary);
  summary_file.finish();
  std::optional<support::AtomicFile> report_file;
  if (report) {
    report_file.emplace(output_path(d_, WrittenFile::report));
    report_file->write(*report);
    report_file->finish();
  }
  std::optional<support::AtomicFile> sizing_file;
  if (with_sizing_) {
    sizing_file.emplace(output_path(d_, WrittenFile::sizing));
    sizing_file->write(sizing);
    sizing_file->finish();
  }

  // Then into place under the folders' locks, taken in one order by every run.
  std::vector<fs::path> folders;
  for (const fs::path& f : files_) {
    std::error_code ec;
    folders.push_back(fs::weakly_canonical(fs::absolute(folder_of(f)), ec));
  }
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  std::vector<std::unique_ptr<FolderLock>> locks;
  for (const fs::path& f : folders) locks.push_back(std::make_unique<FolderLock>(f));

  results_->commit();
  if (report_file) {
    report_file->commit();
  } else {
    // No report this time: an earlier run's page must not pass for this run's.
    const fs::path& page = output_path(d_, WrittenFile::report);
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(page, ec))) fs::remove(page, ec);
  }
  if (sizing_file) sizing_file->commit();
  // The summary last: once it is in place, the set is complete.
  summary_file.commit();
  folders_->keep();
}

}  // namespace pond::sim
