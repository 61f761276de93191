// The build's generator of the FMU's texts (model_description.h):
//
//   pond417_fmu_texts FOLDER
//
// writes FOLDER/modelDescription.xml and FOLDER/documentation/index.html,
// each whole or not at all (a temporary file beside it, then renamed), and
// prints the GUID. Exit status 0, or 1 with a message on standard error.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "fmi/fmu/model_description.h"
#include "fmi/fmu/variables.h"

namespace {

namespace fs = std::filesystem;

void write_whole(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  const fs::path partial = file.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + partial.string());
  }
  fs::rename(partial, file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argc > 0 ? argv[0] : "pond417_fmu_texts");
    return 1;
  }
  try {
    const fs::path folder = argv[1];
    write_whole(folder / "modelDescription.xml", pond::fmu::model_description_xml());
    write_whole(folder / "documentation" / "index.html", pond::fmu::documentation_html());
    std::printf("%s: modelDescription.xml and documentation/index.html, GUID %s\n", folder.string().c_str(),
                pond::fmu::guid().c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pond417_fmu_texts: %s\n", e.what());
    return 1;
  }
}
