# Writes the text file INPUT into the C++ source OUTPUT as
#   std::string_view pond::sim::embedded_example_text()
# The bytes go in as a hexadecimal array, so that no character of the file can
# break the generated source.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT}
  "// Generated at build time from examples/pondsim/example.toml; do not edit.\n"
  "#include <string_view>\n"
  "namespace pond::sim {\n"
  "namespace {\n"
  "constexpr char bytes[] = {${bytes} '\\0'};\n"
  "}  // namespace\n"
  "std::string_view embedded_example_text() { return {bytes, ${byte_count}}; }\n"
  "}  // namespace pond::sim\n")
