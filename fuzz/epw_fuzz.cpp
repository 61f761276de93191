// Fuzzes the EPW weather reader: any bytes as the weather file, read through
// read_epw and read_epw_location as pondsim reads a file, and a file that is
// accepted turned into the unit's inputs 1 to 7 at steps across the year. A
// file the reader refuses must be refused with a WeatherError; any other
// exception, a crash or undefined behaviour is a fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/memory_file.h"
#include "weather/epw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pond::weather;
  static fuzz_support::MemoryFile file("weather.epw");
  file.set(data, size);
  try {
    (void)read_epw_location(file.path());
  } catch (const WeatherError&) {
  }
  try {
    const EpwWeather weather(read_epw(file.path()));
    for (double t : {1.0, 0.5, 1416.25, 4380.0, 8760.0, 8761.0})
      for (double step : {1.0, 0.25}) {
        const ComponentWeather w = weather.at(t, step);
        // An accepted file gives finite inputs.
        for (double v : {w.air_temperature_c, w.humidity_ratio, w.sky_temperature_c, w.wind_speed_m_s,
                         w.wind_direction_deg, w.solar_radiation_input, w.incidence_angle_deg})
          if (!std::isfinite(v)) std::abort();
      }
  } catch (const WeatherError&) {
  }
  return 0;
}
