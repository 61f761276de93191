"""pondsim under faults and hostile input, as a user runs it.

A table of cases, each run in a fresh copy of the test data: a change of the
description text or of an input file, then pondsim, then the exit status, a
fragment of what it printed, and exactly what is left in the output folder
(out/). After the table: outputs committed as one set (an earlier set under a
failing run, a run without report), termination signals, a killed run's
temporary file, concurrent runs into one folder, and a full disk (on a small
tmpfs, only when the tests run as root).

Usage: faults.py PONDSIM DATA_FOLDER WORK_FOLDER EPW_FILE
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

PONDSIM, DATA, WORK, EPW = sys.argv[1:5]
del sys.argv[1:5]

BASE = "three_days.toml"
OUT = "out"
FULL_SET = {"results.csv", "summary.json", "report.html"}
# The [loop] section of the test description, which the cases replace.
BUILDING_LOOP = ("[loop.building]\nconductance_w_k = 250.0\nheating_balance_c = 15.0\n"
                 "cooling_balance_c = 22.0\nheating_cop = 4.0\ncooling_cop = 5.0\n")


def fresh(name):
    """A fresh copy of the test data for one case; returns its folder."""
    folder = os.path.join(WORK, name)
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(DATA, folder)
    return folder


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def write(path, text, mode="w"):
    with open(path, mode) as f:
        f.write(text)


def edit(folder, old, new, file=BASE):
    path = os.path.join(folder, file)
    text = read(path)
    assert old in text, f"the case's edit does not apply: {old!r} is not in {file}"
    write(path, text.replace(old, new, 1))


def run(folder, *args, timeout=120):
    p = subprocess.run([PONDSIM, *args], cwd=folder, capture_output=True, text=True,
                       timeout=timeout)
    return p.returncode, p.stdout + p.stderr


def left(folder):
    """The entries of the output folder (hidden ones included), None without one."""
    out = os.path.join(folder, OUT)
    return set(os.listdir(out)) if os.path.isdir(out) else None


# ---------------------------------------------------------------- the table
# Each case: (name, prepare(folder), arguments, exit status, fragment, what is
# left in out/: a set of names, or None for no folder at all).

def description(old, new):
    return lambda f: edit(f, old, new)


def weather(old, new):
    return lambda f: edit(f, old, new, "weather_3days.csv")


def given_inlet(rows):
    """The loop driven by a given inlet temperature from a CSV of `rows`."""
    def prepare(f):
        write(os.path.join(f, "inlet.csv"), "time_h,inlet\n" + "".join(rows))
        edit(f, BUILDING_LOOP, 'inlet_temperature = { file = "inlet.csv", column = "inlet" }\n')
    return prepare


def fifo_report(f):
    os.mkfifo(os.path.join(f, "pipe"))
    edit(f, 'results = "out/results.csv"', 'results = "out/results.csv"\nreport = "pipe"')


def epw_folder(f):
    os.mkdir(os.path.join(f, "weather.epw"))
    edit(f, 'file = "weather_3days.csv"', 'file = "weather.epw"')


def bom_and_crcrlf(f):
    path = os.path.join(f, "weather_3days.csv")
    text = read(path, "rb").replace(b"\n", b"\r\r\n")
    write(path, b"\xef\xbb\xbf" + text, "wb")


def with_size(extra="", then=None):
    """A [size] section (one run of the three days a design) with `extra` keys;
    `then` prepares the rest of the case."""
    def prepare(f):
        if then:
            then(f)
        edit(f, "[output]", "[size]\nyears = 1\ncircuit_length = [30.0, 300.0]\neft_min_c = 5.0\n"
                            "eft_max_c = 30.0\n" + extra + "\n[output]")
    return prepare


def descriptions(*edits):
    def prepare(f):
        for old, new in edits:
            edit(f, old, new)
    return prepare


# A pond 6 mm deep with a 5 mm pipe and no flow: it fits, but over the three
# days it evaporates more water than it holds.
SHALLOW = descriptions(("pond_depth = 2.5", "pond_depth = 0.006"),
                       ("pipe_outer_diameter = 0.032", "pipe_outer_diameter = 0.005"),
                       ("pipe_wall_thickness = 0.0029", "pipe_wall_thickness = 0.0005"),
                       ("mass_flow_rate = 1800.0", "mass_flow_rate = 0.0"))


def folder_named(name):
    return lambda f: os.mkdir(os.path.join(f, name))


def raw(old, new):
    """An edit of the description's bytes, for bytes that are no UTF-8."""
    def prepare(f):
        path = os.path.join(f, BASE)
        data = read(path, "rb")
        assert old in data, f"the case's edit does not apply: {old!r}"
        write(path, data.replace(old, new, 1), "wb")
    return prepare


def load_spike_in_the_warmup(f, warmup="[simulation]"):
    """A year of weather, one warm-up year (in the section `warmup`, or none
    when the case gives it) and a given load of 2 kW but 1e12 W at hour 777,
    which the warm-up meets first."""
    shutil.copy(EPW, os.path.join(f, "year.epw"))
    write(os.path.join(f, "load.csv"),
          "time_h,load\n" + "".join(f"{h},{1e12 if h == 777 else -2000}\n" for h in range(8761)))
    edit(f, 'file = "weather_3days.csv"', 'file = "year.epw"')
    edit(f, BUILDING_LOOP, 'load_w = { file = "load.csv", column = "load" }\n')
    if warmup:
        edit(f, warmup, warmup + "\nwarmup_years = 1")


# A flow of 1e-300 kg/h under the building's load, a load of 1e12 W at the
# test's flow: the loop's liquid would change by far more than the range over
# which it is liquid; the keys are named with the range that makes sense.
TINY_FLOW = description("mass_flow_rate = 1800.0", "mass_flow_rate = 1e-300")
HUGE_LOAD = description(BUILDING_LOOP, "load_w = 1e12\n")

ROW_40 = "40,7.796,0.0035,-10.204,3.984,240,"
HOURS = range(1, 73)

CASES = [
    ("valid_run", None, ["run", BASE], 0, r"results: out/results\.csv", FULL_SET),
    # Outputs that would destroy an input or a special file: refused before any step.
    ("results_is_the_description", description('results = "out/results.csv"', 'results = "three_days.toml"'),
     ["run", BASE], 1, r"output\.results = \"[^\"]*three_days\.toml\" is the description of this run", None),
    ("results_is_the_weather", description('results = "out/results.csv"', 'results = "weather_3days.csv"'),
     ["run", BASE], 1, r"is the weather file of this run", None),
    ("summary_is_results", description('results = "out/results.csv"',
                                       'results = "out/results.csv"\nsummary = "out/results.csv"'),
     ["run", BASE], 1, r"output\.results and output\.summary are the same file", None),
    ("report_is_summary", description('results = "out/results.csv"',
                                      'results = "out/results.csv"\nsummary = "out/s.json"\nreport = "out/s.json"'),
     ["run", BASE], 1, r"output\.summary and output\.report are the same file", None),
    ("results_to_the_null_device", description('results = "out/results.csv"', 'results = "/dev/null"'),
     ["run", BASE], 1, r"\"/dev/null\" is a character device, not a regular file", None),
    ("report_to_a_fifo", fifo_report, ["run", BASE], 1, r"is a FIFO \(named pipe\), not a regular file", None),
    ("results_named_as_a_folder", description('results = "out/results.csv"', 'results = "out/"'),
     ["run", BASE], 1, r"output\.results must name a file, but is \"out/\"", None),
    # The sizing JSON ([size] summary) under the same guard, before the search
    # and by pondsim check: it overwrote the description, the weather file or
    # the loop's CSV, replaced a device, and a folder left 3 of the 4 files.
    ("size_writes_its_four_files", with_size(), ["size", "-j", "2", BASE], 0, r"sizing:  out/sizing\.json",
     FULL_SET | {"sizing.json"}),
    ("size_summary_is_the_description", with_size('summary = "three_days.toml"'), ["size", "-j", "2", BASE],
     1, r"size\.summary = \"three_days\.toml\" is the description of this run", None),
    ("size_summary_is_the_weather", with_size('summary = "weather_3days.csv"'), ["size", "-j", "2", BASE],
     1, r"size\.summary = \"weather_3days\.csv\" is the weather file of this run", None),
    ("size_summary_is_the_loop_csv",
     with_size('summary = "inlet.csv"', given_inlet(f"{h},5\n" for h in HOURS)), ["size", "-j", "2", BASE],
     1, r"size\.summary = \"inlet\.csv\" is the file of loop\.inlet_temperature of this run", None),
    ("size_summary_to_the_null_device", with_size('summary = "/dev/null"'), ["size", "-j", "2", BASE],
     1, r"size\.summary = \"/dev/null\" is a character device, not a regular file", None),
    ("size_summary_is_a_folder", with_size('summary = "box"', folder_named("box")), ["size", "-j", "2", BASE],
     1, r"size\.summary = \"box\" is a folder, not a regular file", None),
    ("size_summary_is_the_summary", with_size('summary = "out/summary.json"'), ["size", "-j", "2", BASE],
     1, r"output\.summary and size\.summary are the same file", None),
    ("check_finds_the_size_summary", with_size('summary = "three_days.toml"'), ["check", BASE],
     1, r"size\.summary = \"three_days\.toml\" is the description of this run", None),
    # One judgement of the written paths, whichever command: a file of the
    # kernel's /proc, and a name a later run would remove as its temporary.
    *[(f"{command}_refuses_a_summary_in_proc", with_size('summary = "/proc/self/status"'), [command, BASE], 1,
       r"size\.summary = \"/proc/self/status\" is in /proc/self, on the file system proc", None)
      for command in ("check", "run", "size")],
    ("results_named_as_a_temporary_file", description('results = "out/results.csv"', 'results = "out/.r.csv.a1B2c3"'),
     ["run", BASE], 1, r"output\.results = \"[^\"]*out/\.r\.csv\.a1B2c3\" has the name of a temporary file of "
     r"\"[^\"]*out/r\.csv\"", None),
    # The description's text: UTF-8 throughout, comments included.
    ("latin1_in_a_comment", raw(b"# Three days", b"# Thr\xe9e days"), ["check", BASE], 1,
     r"three_days\.toml:1: not valid UTF-8 at byte 6 of the line \(0xE9\)", None),
    ("character_cut_in_a_comment", raw(b"[output]", b"[output] # \xe2\x82"), ["run", BASE], 1,
     r"three_days\.toml:\d+: not valid UTF-8 at byte 12 of the line \(0xE2 0x82\)", None),
    ("pond_area_not_a_number", with_size("pond_areas = [nan, 600]"), ["check", BASE], 1,
     r"three_days\.toml:\d+: size\.pond_areas element 1 must be a finite number, but is nan \(not a number\)",
     None),
    # Numbers and ranges of the description.
    ("integer_beyond_2_to_53", description("pond_length = 30.0", "pond_length = 9007199254740993"),
     ["run", BASE], 1, r":13: pond\.pond_length is the integer 9007199254740993, which a 64-bit real", None),
    ("no_whole_step", description("stop_h = 72", "stop_h = 1e-10"), ["run", BASE], 1,
     r"simulation\.stop_h must be at least one step", None),
    ("interval_longer_than_the_run", description('results = "out/results.csv"',
                                                 'results = "out/results.csv"\ninterval_h = 1e9'),
     ["run", BASE], 1, r"output\.interval_h is 1000000000 h, longer than the run", None),
    ("interval_beyond_any_count", description('results = "out/results.csv"',
                                              'results = "out/results.csv"\ninterval_h = 1e19'),
     ["run", BASE], 1, r"output\.interval_h is 1e\+19 h, longer than the run", None),
    ("size_jobs_zero", with_size("jobs = 0"), ["size", BASE], 1, r"size\.jobs must be from 1 to 1024, but is 0",
     None),
    ("step_of_two_years", description("step_h = 1.0", "step_h = 17520"), ["run", BASE], 1,
     r"simulation\.step_h must be at most a year", None),
    ("emissivity_of_1e6", description("surface_emissivity = 0.97", "surface_emissivity = 1e6"),
     ["run", BASE], 1, r"parameter 7 \(SURFACE_EMISSIVITY\) = 1000000 is above 1", None),
    ("heat_carrier_with_no_heat_capacity",
     description('fluid = "water"', 'fluid = "heat_carrier"\nconcentration = 300'), ["run", BASE], 1,
     r"parameter 15 \(FLUID_CONCENTRATION\) = 300 gives the heat-carrier liquid a specific heat of -", None),
    ("megabyte_value_cut", description('fluid = "water"', 'fluid = "' + "w" * (1 << 20) + '"'),
     ["run", BASE], 1, r"but is \"w{80}\.\.\.\"\n$", None),
    # The water balance and the keys judged together, before any step: the
    # impossible stops, the implausible is a warning naming the keys.
    ("pond_1_mm_deep", description("pond_depth = 2.5", "pond_depth = 0.001"), ["run", BASE], 1,
     r"the coil's pipe, 0\.032 m across \(parameter 11\), does not fit in water 0\.001 m deep(.|\n)*"
     r"three_days\.toml:15: parameter 6 \(POND_DEPTH\) = 0\.001 m", None),
    ("more_evaporated_than_the_pond_holds", SHALLOW, ["run", BASE], None,
     r"warning: more water evaporated than the pond holds: 5\.06 m3 of make-up water over the run, "
     r"1\.41 times the pond's 3\.6 m3 \(parameters 4 x 5 x 6; three_days\.toml:15: parameter 6 "
     r"\(POND_DEPTH\) = 0\.006 m\)", None),
    ("circuit_shorter_than_the_depth", descriptions(("pond_depth = 2.5", "pond_depth = 8.0"),
                                                    ("circuit_length = 150.0", "circuit_length = 5.0")),
     ["run", BASE], None, r"parameter 10 \(CIRCUIT_LENGTH\) = 5 m is shorter than the pond is deep", None),
    ("flow_of_1e12", description("mass_flow_rate = 1800.0", "mass_flow_rate = 1e12"), ["run", BASE], 1,
     r"the flow of 1000000000000 kg/h at most \(three_days\.toml:35: loop\.mass_flow_rate, input 9\) "
     r"through 4 circuits gives a mean velocity of 1\.288e\+08 m/s(.|\n)*6\.074e\+25 W", None),
    ("check_finds_the_flow_of_1e12", description("mass_flow_rate = 1800.0", "mass_flow_rate = 1e12"),
     ["check", BASE], 1, r"gives a mean velocity of 1\.288e\+08 m/s", None),
    ("flow_faster_than_pipes_are_designed_for", description("mass_flow_rate = 1800.0", "mass_flow_rate = 30000"),
     ["run", BASE], None, r"gives a mean velocity of 3\.86 m/s, above the 3 m/s", None),
    ("length_of_1e308", description("pond_length = 30.0", "pond_length = 1e308"), ["run", BASE], 1,
     r"the pond's volume \(parameters 4 x 5 x 6\) is inf m3(.|\n)*parameter 4 \(POND_LENGTH\) = 1e\+308 m", None),
    ("circuit_count_of_1e308", description("circuit_count = 4", "circuit_count = 1e308"), ["run", BASE], 1,
     r"the coil's pipe \(parameters 9 x 10, of the diameter of parameter 11\) has no finite length", None),
    ("ground_conductivity_of_1e12", description("ground_conductivity = 1.5", "ground_conductivity = 1e12"),
     ["run", BASE], None, r"parameter 16 \(GROUND_CONDUCTIVITY\) = 1000000000000 W/\(m K\) is outside the "
     r"plausible 0 to 10", None),
    # Step 1's outputs no longer finite: the keys far outside their range named.
    ("building_conductance_of_1e12", description("conductance_w_k = 250.0", "conductance_w_k = 1e12"),
     ["run", BASE], 1, r"step 1 \(ending at hour 1\)(.|\n)*likely cause: three_days\.toml:38: "
     r"loop\.building\.conductance_w_k = 1000000000000 W/K is outside the plausible", None),
    ("initial_temperature_of_1e10", description("initial_pond_temperature = 6.0", "initial_pond_temperature = 1e10"),
     ["run", BASE], 1, r"step 1 \(ending at hour 1\)(.|\n)*likely cause: three_days\.toml:11: parameter 2 "
     r"\(INITIAL_POND_TEMPERATURE\) = 10000000000 degC is outside the plausible -10 to 60 degC", None),
    # Input files that are no files, or too odd to read.
    ("description_from_dev_zero", None, ["check", "/dev/zero"], 1,
     r"/dev/zero: is a character device, not a description file", None),
    ("weather_from_dev_zero", description('file = "weather_3days.csv"', 'file = "/dev/zero"\nformat = "csv"'),
     ["run", BASE], 1, r"/dev/zero: is a character device, not a CSV file", None),
    ("epw_from_dev_zero", description('file = "weather_3days.csv"', 'file = "/dev/zero"\nformat = "epw"'),
     ["run", BASE], 1, r"/dev/zero: is a character device, not a weather file", None),
    ("epw_that_is_a_folder", epw_folder, ["run", BASE], 1, r"weather\.epw: is a folder, not a weather file", None),
    ("decimal_comma_in_quotes", weather(ROW_40, '40,"7,796",0.0035,-10.204,3.984,240,'), ["run", BASE], 1,
     r"weather_3days\.csv:45: column \"air_temperature\" is not a number: \"7,796\"", None),
    ("plus_sign_and_quoted_numbers", weather(ROW_40, '40,+7.796,"0.0035",-10.204,3.984,240,'),
     ["run", BASE], 0, r"results: out/results\.csv", FULL_SET),
    ("byte_order_mark_and_cr_cr_lf", bom_and_crcrlf, ["run", BASE], 0, r"results: out/results\.csv", FULL_SET),
    # Physics of the inputs: the impossible stops, the implausible is counted.
    ("sky_below_absolute_zero", weather(ROW_40, "40,7.796,0.0035,-300,3.984,240,"), ["run", BASE], 1,
     r"weather_3days\.csv:45: column \"sky_temperature\" \(input 3, SKY_TEMPERATURE, degC\) must be >= "
     r"-273\.15 \(absolute zero\), but is -300", None),
    ("wind_of_1e6", weather(ROW_40, "40,7.796,0.0035,-10.204,1e6,240,"), ["run", BASE], None,
     r"1 value of input 4 \(WIND_SPEED\) outside the plausible 0 to 115 m/s", None),
    # Non-finite outputs stop the run with the step, its inputs, the likely cause.
    ("inlet_of_1e300", given_inlet(f"{h},{1e300 if h == 10 else 5}\n" for h in HOURS), ["run", BASE], 1,
     r"step 10 \(ending at hour 10\): the unit's outputs are no longer finite numbers(.|\n)*"
     r"inputs of the step: (.|\n)*likely cause: input 8 \(INLET_TEMPERATURE\) = 1e\+300 degC", None),
    ("flow_per_circuit_too_low", description("mass_flow_rate = 1800.0", "mass_flow_rate = 40.0"),
     ["run", BASE], 1, r"step 1 \(ending at hour 1\)(.|\n)*likely cause: ", None),
    ("flow_of_1e_300", TINY_FLOW, ["run", BASE], 1,
     r"step 1 \(ending at hour 1\)(.|\n)*likely cause: the loop's load of -?[\d.]+ W \(from the building of "
     r"three_days\.toml:38: loop\.building\.conductance_w_k = 250 W/K\) through three_days\.toml:35: "
     r"loop\.mass_flow_rate = 1e-300 kg/h changes the liquid by [\d.]+e\+303 K(.|\n)*beyond the 100 K over "
     r"which water is liquid(.|\n)*this load needs a flow of at least [\d.]+ kg/h", None),
    ("load_of_1e12", HUGE_LOAD, ["run", BASE], 1,
     r"likely cause: three_days\.toml:37: loop\.load_w = 1000000000000 W through three_days\.toml:35: "
     r"loop\.mass_flow_rate = 1800 kg/h changes the liquid by 4\.76\de\+08 K(.|\n)*at this flow a load "
     r"makes sense within -2\.1e\+05 to 2\.1e\+05 W", None),
    # A step of the warm-up is labelled as one, its hour counted within its
    # year as the counted hours are: never a negative hour.
    ("warmup_step_of_a_run", load_spike_in_the_warmup, ["run", BASE], 1,
     r"three_days\.toml: warm-up year 1, step 777 \(ending at hour 777\): (.|\n)*likely cause: "
     r"loop\.load_w = 1000000000000 W \(column \"load\" of load\.csv\)", None),
    ("warmup_step_of_a_sizing", with_size("warmup_years = 1", lambda f: load_spike_in_the_warmup(f, None)),
     ["size", "-j", "2", BASE], 1, r"warm-up year 1, step 777 \(ending at hour 777\): ", None),
    ("wind_from_just_below_180", weather(ROW_40, "40,7.796,0.0035,-10.204,3.984,179.99999999996362,"),
     ["run", BASE], 0, r"1 of 72 steps had a fetch \(the pond's length along the wind", FULL_SET),
    ("water_in_the_coil_below_freezing", given_inlet(f"{h},{-2 if h < 5 else 5}\n" for h in HOURS),
     ["run", BASE], 0, r"the water in the coil \(inlet or outlet\) was below 0 degC for 4 h", FULL_SET),
]


class Table(unittest.TestCase):
    def test_cases(self):
        for name, prepare, args, status, fragment, expected in CASES:
            with self.subTest(name):
                folder = fresh(name)
                if prepare:
                    prepare(folder)
                inputs_before = {n: read(os.path.join(folder, n), "rb")
                                 for n in ("three_days.toml", "weather_3days.csv")}
                code, text = run(folder, *args)
                if status is None:  # a counted warning: the run goes on
                    self.assertEqual(code, 0, text)
                    self.assertIn("warning:", text)
                else:
                    self.assertEqual(code, status, text[:2000])
                self.assertRegex(text, fragment)
                if status is not None:
                    self.assertEqual(left(folder), expected, text[:2000])
                for n, before in inputs_before.items():
                    if n != BASE or code == 0:
                        self.assertEqual(read(os.path.join(folder, n), "rb"), before, f"{n} changed")
                if name == "report_to_a_fifo":
                    self.assertTrue(os.path.exists(os.path.join(folder, "pipe")))
                    import stat
                    self.assertTrue(stat.S_ISFIFO(os.stat(os.path.join(folder, "pipe")).st_mode))


# ------------------------------------------------------------ one set of outputs

class OutputSet(unittest.TestCase):
    def test_a_failed_run_leaves_the_earlier_set_and_a_run_without_report_removes_its_report(self):
        folder = fresh("earlier_set")
        self.assertEqual(run(folder, "run", BASE)[0], 0)
        self.assertEqual(left(folder), FULL_SET)
        earlier = {n: read(os.path.join(folder, OUT, n), "rb") for n in FULL_SET}
        edit(folder, "stop_h = 72", "stop_h = 73")  # beyond the weather file: fails
        code, text = run(folder, "run", BASE)
        self.assertEqual(code, 1, text)
        self.assertEqual({n: read(os.path.join(folder, OUT, n), "rb") for n in FULL_SET}, earlier)
        edit(folder, "stop_h = 73", "stop_h = 48")
        code, text = run(folder, "run", "--no-report", BASE)
        self.assertEqual(code, 0, text)
        self.assertEqual(left(folder), {"results.csv", "summary.json"},
                         "no report of an earlier run beside this run's results")

    def test_a_failed_run_removes_the_folders_it_made(self):
        folder = fresh("made_folders")
        edit(folder, 'results = "out/results.csv"', 'results = "new/deeper/results.csv"')
        edit(folder, "stop_h = 72", "stop_h = 73")
        self.assertEqual(run(folder, "run", BASE)[0], 1)
        self.assertFalse(os.path.exists(os.path.join(folder, "new")))


# --------------------------------------------------------------------- signals

def long_run_folder(name):
    """A ten-year run at six-minute steps on the bundled weather: several
    seconds, long enough to be interrupted."""
    folder = fresh(name)
    shutil.copy(EPW, os.path.join(folder, "year.epw"))
    edit(folder, 'file = "weather_3days.csv"', 'file = "year.epw"')
    edit(folder, "stop_h = 72", "stop_h = 87600")
    edit(folder, "step_h = 1.0", "step_h = 0.1")
    return folder


def start_and_wait_for_temporary(folder, args=("run", "--no-report", BASE)):
    p = subprocess.Popen([PONDSIM, *args], cwd=folder, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    deadline = time.time() + 30
    while time.time() < deadline:
        entries = left(folder) or set()
        if any(e.startswith(".results.csv.") for e in entries):
            time.sleep(0.2)
            return p
        time.sleep(0.02)
    p.kill()
    raise AssertionError("the run made no temporary results file")


class Signals(unittest.TestCase):
    def test_termination_signals_stop_the_run_and_leave_nothing(self):
        for sig in (signal.SIGHUP, signal.SIGPIPE, signal.SIGUSR1, signal.SIGTERM, signal.SIGINT):
            with self.subTest(sig.name):
                folder = long_run_folder("signal_" + sig.name)
                p = start_and_wait_for_temporary(folder)
                p.send_signal(sig)
                out, err = p.communicate(timeout=60)
                self.assertEqual(p.returncode, 1, out + err)
                self.assertIn(f"interrupted by {sig.name} after step", err)
                self.assertIsNone(left(folder), "no output folder, no temporary file")

    def test_termination_signals_stop_a_sizing_and_keep_the_earlier_files(self):
        """pondsim size of the bundled example (several seconds of designs on
        threads), signalled while it searches: it stops every design, says which
        signal, writes nothing and leaves the earlier sizing files as they were."""
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGALRM):
            with self.subTest(sig.name):
                folder = fresh("size_signal_" + sig.name)
                earlier = os.path.join(folder, "pondsim_example")
                os.makedirs(earlier)
                for name in ("sizing.json", "results.csv", "summary.json"):
                    write(os.path.join(earlier, name), "earlier " + name)
                p = subprocess.Popen([PONDSIM, "size", "--no-report"], cwd=folder, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
                time.sleep(1.0)
                self.assertIsNone(p.poll(), "the sizing was still searching")
                p.send_signal(sig)
                out, err = p.communicate(timeout=60)
                self.assertEqual(p.returncode, 1, out + err)
                self.assertIn(f"interrupted by {sig.name}", err)
                self.assertEqual(sorted(os.listdir(earlier)), ["results.csv", "sizing.json", "summary.json"])
                for name in ("sizing.json", "results.csv", "summary.json"):
                    self.assertEqual(read(os.path.join(earlier, name)), "earlier " + name)

    def test_a_killed_runs_temporary_is_removed_by_the_next_run(self):
        folder = long_run_folder("sigkill")
        p = start_and_wait_for_temporary(folder)
        p.kill()
        p.communicate()
        stale = [e for e in left(folder) if e.startswith(".results.csv.")]
        self.assertEqual(len(stale), 1)
        # Temporaries younger than a minute might belong to a run just starting.
        old = time.time() - 120
        os.utime(os.path.join(folder, OUT, stale[0]), (old, old))
        edit(folder, "stop_h = 87600", "stop_h = 24")
        code, text = run(folder, "run", "--no-report", BASE)
        self.assertEqual(code, 0, text)
        self.assertEqual(left(folder), {"results.csv", "summary.json"})


# -------------------------------------------------------------- concurrent runs

class Concurrent(unittest.TestCase):
    def test_runs_into_one_folder_never_mix_their_files(self):
        """Pairs of runs of two descriptions into one folder at once: whichever
        finishes last, its three files are one set."""
        folder = fresh("concurrent")
        for n, temperature in (("a", "6.0"), ("b", "9.0")):
            text = read(os.path.join(folder, BASE))
            write(os.path.join(folder, n + ".toml"),
                  text.replace("initial_pond_temperature = 6.0", "initial_pond_temperature = " + temperature)
                      .replace('results = "out/results.csv"', 'results = "shared/results.csv"'))
        # Each run's results alone, for comparison.
        alone = {}
        for n in ("a", "b"):
            self.assertEqual(run(folder, "run", n + ".toml")[0], 0)
            alone[n] = read(os.path.join(folder, "shared", "results.csv"))
        self.assertNotEqual(alone["a"], alone["b"])
        for attempt in range(12):
            results = {}
            threads = [threading.Thread(target=lambda n=n: results.__setitem__(n, run(folder, "run", n + ".toml")))
                       for n in ("a", "b")]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            for n in ("a", "b"):
                self.assertEqual(results[n][0], 0, results[n][1])
            summary = read(os.path.join(folder, "shared", "summary.json"))
            winner = re.search(r'"description": "(\w)\.toml"', summary).group(1)
            self.assertEqual(read(os.path.join(folder, "shared", "results.csv")), alone[winner],
                             f"attempt {attempt}: the results are not those of the summary's run")
            self.assertIn(f"{winner}.toml", read(os.path.join(folder, "shared", "report.html")))
            self.assertEqual(set(os.listdir(os.path.join(folder, "shared"))), FULL_SET)


# ------------------------------------------------------------------ a full disk

class DiskFull(unittest.TestCase):
    def test_a_full_disk_leaves_the_earlier_set(self):
        if os.geteuid() != 0:
            self.skipTest("the full disk is a small tmpfs, which only root can mount")
        folder = fresh("disk_full")
        mount = os.path.join(folder, "small")
        os.mkdir(mount)
        # 96 KiB: the earlier set and this run's results fit, its report does not.
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=96k", "tmpfs", mount]).returncode != 0:
            self.skipTest("no tmpfs could be mounted here")
        try:
            for n in FULL_SET:
                write(os.path.join(mount, n), "earlier run\n")
            edit(folder, 'results = "out/results.csv"', 'results = "small/results.csv"')
            code, text = run(folder, "run", BASE)
            self.assertEqual(code, 1, text)
            self.assertIn("No space left on device", text)
            self.assertEqual(set(os.listdir(mount)), FULL_SET, "no temporary file is left")
            for n in FULL_SET:
                self.assertEqual(read(os.path.join(mount, n)), "earlier run\n", n)
        finally:
            subprocess.run(["umount", mount])


if __name__ == "__main__":
    os.makedirs(WORK, exist_ok=True)
    unittest.main(verbosity=2)
