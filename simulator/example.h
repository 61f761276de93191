// The bundled example description, compiled into the program so that
// `pondsim run` with no argument works from any folder.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "simulator/description.h"

namespace pond::sim {

// The text of examples/pondsim/example.toml as it was at build time.
std::string_view embedded_example_text();

// The bundled description as `pondsim example` prints it: the embedded text
// with its [weather] file named by the absolute path of the examples folder's
// copy (examples_folder()), so that the printed description checks and runs
// from whatever folder it is saved in; every other line as in the file.
// Throws DescriptionError when no examples folder is found.
std::string printable_example_text();

// The name the bundled example goes by in messages.
inline constexpr std::string_view BUNDLED_EXAMPLE_NAME = "bundled example";

// The places the examples folder is looked for, first match winning: the
// environment variable POND_EXAMPLES_DIR when set and not empty; the
// installed share/pond417/examples beside the program's bin/ folder; the
// source tree's examples/ folder the program was built from.
std::vector<std::filesystem::path> example_folder_candidates();

// The first candidate that holds the folder pondsim/. Throws DescriptionError
// naming every place looked when none does.
std::filesystem::path examples_folder();

// The bundled description, with its input files resolved against the
// examples folder's pondsim/ (where example.toml lives) and its outputs
// against `output_folder`. Throws DescriptionError.
Description bundled_example(const std::filesystem::path& output_folder);

// Another description of the examples folder's pondsim/ by its file name (the
// mode-2 example "ice_cover_mode2.toml", the mode-1 example
// "open_water_mode1.toml"), resolved like the bundled one.
// Throws DescriptionError.
Description example_description(std::string_view file_name,
                                const std::filesystem::path& output_folder);

}  // namespace pond::sim
