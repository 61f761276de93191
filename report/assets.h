// The files embedded into every page, generated at build time from the
// charting library installed by npm (see CMakeLists.txt) and from the page
// template and script of this folder.
#pragma once

#include <string_view>

namespace pond::report::assets {

std::string_view uplot_js();       // the library, minified
std::string_view uplot_css();      // its style sheet
std::string_view uplot_license();  // its licence text, kept in the page
std::string_view uplot_version();  // e.g. "1.6.32", from its package.json
std::string_view page_template();  // page.html
std::string_view page_js();        // page.js: the charts' configuration

}  // namespace pond::report::assets
