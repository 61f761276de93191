#include "report.h"

#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "assets.h"
#include "display.h"

namespace pond::report {

namespace {

using nlohmann::ordered_json;

// Significant digits kept in the page for the plotted values: far below what
// a chart can show, and it keeps a year of 6-minute steps to a short page.
constexpr int VALUE_DIGITS = 6;
// The time axis needs more: hour 8759.98 of a 1-minute run.
constexpr int TIME_DIGITS = 9;

struct NamedSeries {
  const char* key;
  const std::vector<double>* values;
};

std::vector<NamedSeries> all_series(const ReportInput& in) {
  return {
      {"pond_temperature_c", &in.pond_temperature_c},
      {"air_temperature_c", &in.air_temperature_c},
      {"sky_temperature_c", &in.sky_temperature_c},
      {"inlet_temperature_c", &in.inlet_temperature_c},
      {"outlet_temperature_c", &in.outlet_temperature_c},
      {"loop_load_w", &in.loop_load_w},
      {"fluid_heat_w", &in.fluid_heat_w},
      {"evaporation_heat_w", &in.evaporation_heat_w},
      {"ground_heat_w", &in.ground_heat_w},
      {"surface_temperature_c", &in.surface_temperature_c},
      {"latent_heat_w", &in.latent_heat_w},
      {"ice_thickness_m", &in.ice_thickness_m},
      {"snow_depth_m", &in.snow_depth_m},
      {"water_evaporated_m3", &in.water_evaporated_m3},
      {"makeup_water_m3", &in.makeup_water_m3},
  };
}

void validate(const ReportInput& in) {
  const std::vector<double>& t = in.time_h;
  if (t.empty()) throw ReportError("report: the run has no time steps (time_h is empty)");
  if (!std::isfinite(in.first_step_h) || in.first_step_h <= 0.0) {
    throw ReportError(
        fmt::format("report: the first step length must be > 0 h but was {}", in.first_step_h));
  }
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!std::isfinite(t[i])) {
      throw ReportError(fmt::format("report: time_h[{}] is {}, not a finite hour", i, t[i]));
    }
    if (i > 0 && !(t[i] > t[i - 1])) {
      throw ReportError(fmt::format(
          "report: time_h must increase but time_h[{}] = {} h follows time_h[{}] = {} h", i, t[i],
          i - 1, t[i - 1]));
    }
  }
  for (const NamedSeries& s : all_series(in)) {
    if (!s.values->empty() && s.values->size() != t.size()) {
      throw ReportError(fmt::format("report: series {} has {} values but time_h has {} steps",
                                    s.key, s.values->size(), t.size()));
    }
  }
  for (const ReportInput::PondLines& p : in.ponds)
    for (const auto* v : {&p.pond_temperature_c, &p.ice_thickness_m})
      if (!v->empty() && v->size() != t.size())
        throw ReportError(fmt::format("report: a series of pond {} has {} values but time_h has {} steps", p.name,
                                      v->size(), t.size()));
  if (!in.water_profile_c.empty() && in.water_profile_c.size() != PROFILE_POINTS) {
    throw ReportError(fmt::format("report: water_profile_c has {} depths but must have {} "
                                  "(0, 10, ..., 100 %)",
                                  in.water_profile_c.size(), PROFILE_POINTS));
  }
  for (std::size_t k = 0; k < in.water_profile_c.size(); ++k) {
    if (in.water_profile_c[k].size() != t.size()) {
      throw ReportError(fmt::format("report: series water_profile_c[{}] (at {} %) has {} values but "
                                    "time_h has {} steps",
                                    k, 10 * k, in.water_profile_c[k].size(), t.size()));
    }
  }
  if (in.max_points < 2) {
    throw ReportError(fmt::format("report: max_points must be at least 2 but was {}", in.max_points));
  }
}

ordered_json rounded(const std::vector<std::optional<double>>& values, int digits) {
  ordered_json out = ordered_json::array();
  for (const auto& v : values) {
    if (v) {
      out.push_back(detail::round_significant(*v, digits));
    } else {
      out.push_back(nullptr);
    }
  }
  return out;
}

ordered_json rounded(const std::vector<double>& values, int digits) {
  ordered_json out = ordered_json::array();
  for (double v : values) out.push_back(detail::round_significant(v, digits));
  return out;
}

// Everything the page script draws, as one JSON document.
ordered_json page_data(const ReportInput& in) {
  ordered_json data;
  data["title"] = in.title;
  data["description"] = in.description_name;
  data["generated_by"] = in.generated_by;
  data["chart_library"] = fmt::format("uPlot {}", assets::uplot_version());

  const std::vector<double>& t = in.time_h;
  ordered_json run;
  run["start_h"] = t.front() - in.first_step_h;
  run["stop_h"] = t.back();
  run["steps"] = t.size();
  run["first_step_h"] = in.first_step_h;
  data["run"] = run;

  ordered_json summary = ordered_json::array();
  for (const detail::SummaryRow& r : detail::summary_rows(in.summary)) {
    ordered_json row;
    row["key"] = r.key;
    row["group"] = r.group;
    row["label"] = r.label;
    row["value"] = r.value ? ordered_json(*r.value) : ordered_json(nullptr);
    row["text"] = r.text;
    row["unit"] = r.unit;
    summary.push_back(row);
  }
  data["summary"] = summary;
  data["summary_json"] = in.summary;

  ordered_json parameters = ordered_json::array();
  for (const Row& r : in.parameters) {
    ordered_json row;
    row["label"] = r.label;
    if (const double* v = std::get_if<double>(&r.value)) {
      row["value"] = *v;
      row["text"] = detail::format_number(*v);
    } else {
      row["value"] = nullptr;
      row["text"] = std::get<std::string>(r.value);
    }
    row["unit"] = detail::pretty_unit(r.unit);
    parameters.push_back(row);
  }
  data["parameters"] = parameters;
  data["warnings"] = in.warnings;
  data["sizing"] = in.sizing;

  // The time series, on one shared (possibly decimated) time axis.
  const std::vector<detail::Bucket> buckets = detail::display_buckets(t.size(), in.max_points);
  const std::vector<double> x = detail::decimate_time(t, buckets);
  ordered_json series = ordered_json::object();
  series["time_h"] = rounded(x, TIME_DIGITS);
  for (const NamedSeries& s : all_series(in)) {
    // The water of each step is shown as monthly totals only.
    if (s.values->empty() || std::string_view(s.key) == "water_evaporated_m3" ||
        std::string_view(s.key) == "makeup_water_m3")
      continue;
    series[s.key] = rounded(detail::decimate_series(*s.values, buckets), VALUE_DIGITS);
  }
  // Each pond's own lines of a loop of several, as "<series>.<pond>".
  ordered_json ponds = ordered_json::array();
  for (const ReportInput::PondLines& p : in.ponds) {
    ponds.push_back(p.name);
    if (!p.pond_temperature_c.empty())
      series["pond_temperature_c." + p.name] = rounded(detail::decimate_series(p.pond_temperature_c, buckets), VALUE_DIGITS);
    if (!p.ice_thickness_m.empty())
      series["ice_thickness_m." + p.name] = rounded(detail::decimate_series(p.ice_thickness_m, buckets), VALUE_DIGITS);
  }
  data["ponds"] = ponds;
  data["series"] = series;
  // The heat map of the water temperature through the depth (mode 3).
  ordered_json profile = nullptr;
  if (!in.water_profile_c.empty()) {
    profile = ordered_json::object();
    ordered_json depths = ordered_json::array();
    ordered_json temperatures = ordered_json::array();
    for (std::size_t k = 0; k < in.water_profile_c.size(); ++k) {
      depths.push_back(10 * k);
      temperatures.push_back(
          rounded(detail::decimate_series(in.water_profile_c[k], buckets), VALUE_DIGITS));
    }
    profile["depth_pct"] = depths;
    profile["temperature_c"] = temperatures;
    profile["water_depth_m"] = in.water_depth_m;
    profile["ice_draft_share"] = in.ice_draft_share;
  }
  data["profile"] = profile;
  ordered_json decimation = nullptr;
  if (buckets.size() < t.size()) {
    decimation = ordered_json::object();
    decimation["steps"] = t.size();
    decimation["intervals"] = buckets.size();
    decimation["points"] = x.size();
    decimation["interval_h"] = (t.back() - t.front() + in.first_step_h) /
                               static_cast<double>(buckets.size());
  }
  data["decimation"] = decimation;

  const detail::MonthlyTotals months = detail::monthly_totals(in);
  ordered_json monthly;
  monthly["labels"] = months.labels;
  monthly["heat_rejected_kwh"] = rounded(months.heat_rejected_kwh, VALUE_DIGITS);
  monthly["heat_extracted_kwh"] = rounded(months.heat_extracted_kwh, VALUE_DIGITS);
  monthly["water_evaporated_m3"] = rounded(months.water_evaporated_m3, VALUE_DIGITS);
  monthly["makeup_water_m3"] = rounded(months.makeup_water_m3, VALUE_DIGITS);
  monthly["skipped_values"] = months.skipped_values;
  data["monthly"] = monthly;
  return data;
}

// The data goes into a <script type="application/json"> element: with every
// '<' written as \u003c no "</script>" or "<!--" can end it early, and the
// JSON means the same.
std::string script_safe_json(const ordered_json& data) {
  const std::string text = data.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size() + 64);
  for (char c : text) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return out;
}

std::string html_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Fills the page template's {{NAME}} markers in one pass, so that nothing
// inserted is scanned again.
std::string fill_template(std::string_view tpl,
                          const std::vector<std::pair<std::string_view, std::string_view>>& values) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = tpl.find("{{", pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = tpl.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    const std::string_view name = tpl.substr(open + 2, close - open - 2);
    out.append(tpl.substr(pos, open - pos));
    bool found = false;
    for (const auto& [k, v] : values) {
      if (k == name) {
        out.append(v);
        found = true;
        break;
      }
    }
    if (!found) throw ReportError(fmt::format("report: page template has unknown marker {{{{{}}}}}", name));
    pos = close + 2;
  }
  out.append(tpl.substr(pos));
  return out;
}

}  // namespace

std::string render_report(const ReportInput& input) {
  validate(input);
  const std::string data = script_safe_json(page_data(input));
  const std::string title = html_escape(input.title.empty() ? "Pond simulation report" : input.title);
  return fill_template(assets::page_template(), {
                                                    {"TITLE", title},
                                                    {"UPLOT_LICENSE", assets::uplot_license()},
                                                    {"UPLOT_CSS", assets::uplot_css()},
                                                    {"UPLOT_JS", assets::uplot_js()},
                                                    {"PAGE_JS", assets::page_js()},
                                                    {"DATA", data},
                                                });
}

}  // namespace pond::report
