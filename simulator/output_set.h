// The files pondsim writes for a description (results CSV, JSON summary,
// HTML report and, for `pondsim size`, the sizing JSON), handled as one set:
//
//   - every file written is one of output_paths(): the writers take their
//     paths from there and the guard (check_output_paths) checks each of
//     them, so that no written file escapes it;
//   - before any step, every output path is checked: it must name a file that
//     is not an input of the run (the description, the weather file, a CSV
//     series), does not have the form of a temporary file's name (which a
//     later run writing that file's target removes as stale), and is not
//     another output; if it exists it must be a regular file (a device, a
//     FIFO, a socket or a folder is never replaced); its nearest existing
//     folder must be writable and on a file system that keeps files (not
//     the kernel's /proc or /sys). The missing output folders are created
//     then, so an unwritable place fails at once;
//   - every file is written completely into its temporary file first; only
//     when all are written are they renamed into place, under an exclusive
//     lock (flock) of each output folder, so that two runs into one folder
//     never mix their files: a second run waits at that point for the first
//     to finish its renames;
//   - a run that writes no report removes an earlier run's report at the
//     report path, so that no file of an earlier run passes for this run's;
//   - a run that fails leaves the previous set as it was, no temporary file,
//     and no output folder that it created and left empty. Temporary files
//     of killed runs (SIGKILL) are removed by the next run into that folder.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/description.h"
#include "simulator/results.h"

namespace pond::sim {

// An input file of a run, for the path checks: its path and what it is
// ("the description", "the weather file", "loop.load_w's file").
struct RunInput {
  std::filesystem::path path;
  std::string what;
};
std::vector<RunInput> run_inputs(const Description& d);

// The files pondsim writes, each named by one key of the description.
enum class WrittenFile { results, summary, report, sizing };

struct OutputPath {
  WrittenFile file;
  std::string_view key;             // "output.results", ..., "size.summary"
  std::filesystem::path path;       // resolved as the reader resolves it
};

// The keys of the description whose values are written files, in the order
// of WrittenFile. description_schema() marks the same keys (written_files),
// which the tests compare.
const std::vector<std::string_view>& output_path_keys();

// Every file the description can make pondsim write: the three of [output]
// and, with a [size] section, its sizing JSON.
std::vector<OutputPath> output_paths(const Description& d);

// The path of one of them. Throws std::logic_error for the sizing JSON of a
// description without [size].
const std::filesystem::path& output_path(const Description& d, WrittenFile file);

// Checks every path of output_paths() as set out above, whichever command
// writes it (`pondsim check` and `pondsim run` check the sizing JSON too, so
// that each command finds what `pondsim size` would). Throws OutputError
// naming the key, the path and the reason.
void check_output_paths(const Description& d);

// The missing folders of some output paths, created at once (so that an
// unwritable place fails before any step) and, unless kept, removed again
// when the object goes while they are empty.
class OutputFolders {
 public:
  // Throws OutputError naming the path and the reason.
  explicit OutputFolders(const std::vector<std::filesystem::path>& files);
  ~OutputFolders();
  OutputFolders(const OutputFolders&) = delete;
  OutputFolders& operator=(const OutputFolders&) = delete;
  void keep() { kept_ = true; }

 private:
  void make(const std::vector<std::filesystem::path>& files);
  void remove_created() noexcept;

  std::vector<std::filesystem::path> created_;  // removed deepest first
  bool kept_ = false;
};

class OutputSet {
 public:
  // Checks the paths, creates the missing output folders, removes stale
  // temporary files of dead runs and opens the results file. With
  // `with_sizing` the set includes the sizing JSON ([size] summary).
  // Throws OutputError.
  explicit OutputSet(const Description& d, bool with_sizing = false);
  // Unless committed: the folders this set created are removed when empty
  // (the temporary files go with their writers).
  ~OutputSet() = default;
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  ResultsWriter& results() { return *results_; }

  // Writes the summary, the report page when `report` is given and the
  // sizing JSON when the set has one, then puts the whole set in place as
  // described above. Throws OutputError; when writing fails, the previous
  // set is untouched.
  void commit(std::string_view summary, const std::string* report,
              std::string_view sizing = {});

 private:
  const Description& d_;
  bool with_sizing_;
  std::vector<std::filesystem::path> files_;  // the paths of the set
  // Declared before the writer: the writer's temporary file goes first.
  std::unique_ptr<OutputFolders> folders_;
  std::unique_ptr<ResultsWriter> results_;
};

}  // namespace pond::sim
