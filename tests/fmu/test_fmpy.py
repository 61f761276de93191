"""The pond FMU under an importer we did not write: FMPy.

Run by ctest (tests/fmu/CMakeLists.txt) with the Python of a virtual
environment that tests/fmu/make-fmpy-venv makes, FMPy pinned in
tests/fmu/fmpy-constraints.txt, and these environment variables:

  POND_FMU          the FMU archive of the build (pond417.fmu)
  POND_PONDSIM      the build's pondsim
  POND_SOURCE_DIR   the project's sources (the bundled examples)
  POND_WORK_DIR     a folder for the descriptions and results of the runs

What it shows:
  - fmpy.validation finds nothing wrong with the FMU;
  - fmpy.simulate_fmu over the bundled year (mode 3), the ice-cover year
    (mode 2) and the mode-1 year, with the inputs from a CSV file, equals
    `pondsim run` of the same inputs (a fixed inlet temperature and flow)
    within 1e-9 relative, and FMPy warns of nothing (the snowfall, unused
    below mode 3, given as 0 there);
  - two instances stepped in turn give what each gives alone, to the bit;
  - a state saved (in memory, or serialised and read into another
    instance), the run continued, the state restored and the continuation
    repeated give the same bits;
  - a freed instance is refused (fmi2Error) with a message on standard
    error, where the FMU can tell no logger of it;
  - a parameter outside its range, or a mode that is not whole, fails
    fmi2ExitInitializationMode with the parameter named in the log (the
    logger kept alive, and the instance freed, before the test ends).
"""

import contextlib
import csv
import io
import math
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
from ctypes import c_double, c_int, c_void_p
from pathlib import Path

import numpy as np

import fmpy
import fmpy.util
import fmpy.validation
from fmpy.fmi1 import FMICallException
from fmpy.fmi2 import FMU2Slave

FMU = Path(os.environ["POND_FMU"])
PONDSIM = Path(os.environ["POND_PONDSIM"])
SOURCES = Path(os.environ["POND_SOURCE_DIR"])
WORK = Path(os.environ["POND_WORK_DIR"])

MODEL = fmpy.read_model_description(str(FMU))
PARAMETER_NAMES = {v.name for v in MODEL.modelVariables if v.causality == "parameter"}
# Where the ice thickness is among the outputs a Slave steps to.
ICE = [v.name for v in MODEL.modelVariables if v.causality == "output"].index("ice_thickness")

STEP_S = 3600.0
RELATIVE = 1e-9

# The runs: a description of the bundled examples' pond, weather and
# simulation, with the coil driven by a fixed inlet temperature and flow.
RUNS = {
    "mode3": dict(example="examples/pondsim/example.toml", inlet_c=-2.0, flow_kg_h=1800.0,
                  extra={"fluid_selector": 2.0, "fluid_concentration": 30.0, "site_elevation": 201.0,
                         "site_latitude": 41.98}),
    "mode2": dict(example="examples/pondsim/ice_cover_mode2.toml", inlet_c=-2.0, flow_kg_h=1800.0,
                  # the example's liquid and site, given as parameters so that
                  # the FMU takes the same values
                  extra={"fluid_selector": 2.0, "fluid_concentration": 30.0, "site_elevation": 201.0}),
    "mode1": dict(example="examples/pondsim/open_water_mode1.toml", inlet_c=8.0, flow_kg_h=1800.0,
                  extra={"fluid_selector": 1.0, "fluid_concentration": 0.0}),
    # The bundled pond made shallow, under a Minneapolis winter: its ice
    # reaches the bottom by the end of January (the run's first 1100 hours).
    "frozen": dict(example="examples/pondsim/example.toml", inlet_c=-2.0, flow_kg_h=1800.0, stop_h=1100,
                   weather="examples/weather/USA_MN_Minneapolis-St.Paul.Intl.AP.726580_TMY3.epw",
                   extra={"fluid_selector": 2.0, "fluid_concentration": 30.0, "site_elevation": 254.0,
                          "site_latitude": 44.88, "pond_depth": 0.5, "coil_height": 0.1}),
    # The bundled pond in a basin of sides sloping 1 m across per m down, as
    # a table of its areas (pondsim's pond.basin, the FMU's basin_points,
    # basin_depth_k and basin_area_k), through its first ice (100 days).
    "basin": dict(example="examples/pondsim/example.toml", inlet_c=-2.0, flow_kg_h=1800.0, stop_h=2400,
                  extra={"fluid_selector": 2.0, "fluid_concentration": 30.0, "site_elevation": 201.0,
                         "site_latitude": 41.98},
                  basin=[(0.0, 600.0), (1.0, 504.0), (2.5, 375.0)]),
}


def sections(text):
    """The TOML text of a description, split into its [section] blocks."""
    blocks, name, lines = {}, None, []
    for line in text.splitlines():
        m = re.match(r"^\[([A-Za-z0-9_.]+)\]\s*(#.*)?$", line)
        if m:
            if name is not None:
                blocks[name] = lines
            name, lines = m.group(1), []
        elif name is not None:
            lines.append(line)
    if name is not None:
        blocks[name] = lines
    return blocks


def pond_parameters(block):
    """The numeric `key = value` lines of a [pond] block."""
    values = {}
    for line in block:
        m = re.match(r"^\s*([a-z_0-9]+)\s*=\s*([-+0-9.eE]+)\s*(#.*)?$", line)
        if m:
            values[m.group(1)] = float(m.group(2))
    return values


def run_pondsim(name):
    """Runs pondsim on the run's description; returns (parameters by FMU
    variable name, the results as a list of dicts of floats)."""
    run_case = RUNS[name]
    example = SOURCES / run_case["example"]
    blocks = sections(example.read_text())
    # The example's numeric parameters (not its `fluid` and `concentration`,
    # which the extra values give as parameters 14 and 15).
    parameters = {k: v for k, v in pond_parameters(blocks["pond"]).items() if k in PARAMETER_NAMES}
    parameters.update(run_case["extra"])
    folder = WORK / name
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    weather = None
    for line in blocks["weather"]:
        m = re.match(r'^\s*file\s*=\s*"([^"]+)"', line)
        if m:
            weather = (example.parent / m.group(1)).resolve()
    assert weather is not None, f"no weather file in {example}"
    if "weather" in run_case:
        weather = SOURCES / run_case["weather"]
    # The FMU starts cold at its first communication point: the run without
    # the example's warm-up year.
    simulation = [line for line in blocks["simulation"] if not re.match(r"^\s*warmup_years\s*=", line)]
    if "stop_h" in run_case:
        simulation = [f"stop_h = {run_case['stop_h']}" if re.match(r"^\s*stop_h\s*=", line) else line
                      for line in simulation]
    text = "[simulation]\n" + "\n".join(simulation) + "\n[pond]\n"
    text += "".join(f"{k} = {v!r}\n" for k, v in parameters.items())
    if "basin" in run_case:
        table = run_case["basin"]
        text += "basin = [" + ", ".join(f"[{d!r}, {a!r}]" for d, a in table) + "]\n"
        parameters["basin_points"] = float(len(table))
        for k, (d, a) in enumerate(table, start=1):
            parameters[f"basin_depth_{k}"], parameters[f"basin_area_{k}"] = d, a
    text += f'[weather]\nfile = "{weather}"\n'
    text += f"[loop]\nmass_flow_rate = {run_case['flow_kg_h']!r}\ninlet_temperature = {run_case['inlet_c']!r}\n"
    text += f'[output]\nresults = "{folder / "results.csv"}"\ninterval_h = 1.0\n'
    description = folder / "description.toml"
    description.write_text(text)
    subprocess.run([str(PONDSIM), "run", "--no-report", "-q", str(description)], check=True)
    with open(folder / "results.csv", newline="") as f:
        rows = [{k: float(v) for k, v in row.items()} for row in csv.DictReader(f)]
    return parameters, rows


# Every input of the FMU, in the order of the model description.
INPUT_NAMES = [v.name for v in MODEL.modelVariables if v.causality == "input"]


def write_input_csv(rows, path):
    """The inputs of each step as FMPy applies them: at the step's start, for
    the step of STEP_S that ends at the row's time (pondsim's rows are
    labelled by the step's end). An input of a higher mode than the run's
    (the snowfall below mode 3) is not in pondsim's rows: 0, which the pond
    does not read."""
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["time"] + INPUT_NAMES)
        for r in rows:
            w.writerow([repr((r["time_h"] - 1.0) * STEP_S)] + [repr(r.get(n, 0.0)) for n in INPUT_NAMES])


def output_names(rows):
    return [k for k in rows[0] if k not in INPUT_NAMES and k not in ("time_h", "load_w")]


def agree(a, b):
    return a == b or abs(a - b) <= RELATIVE * max(abs(a), abs(b)) or (math.isnan(a) and math.isnan(b))


def bits(x):
    return struct.pack("<d", x)


class Runs:
    """pondsim's results of each run, made once."""

    cache = {}

    @classmethod
    def get(cls, name):
        if name not in cls.cache:
            cls.cache[name] = run_pondsim(name)
        return cls.cache[name]


class Slave:
    """One FMU instance through FMPy's low-level API, initialised with
    parameters and the first step's inputs."""

    def __init__(self, unzipped, model, name, parameters, first_inputs):
        self.vr = {v.name: v.valueReference for v in model.modelVariables}
        self.outputs = [v.name for v in model.modelVariables if v.causality == "output"]
        self.fmu = FMU2Slave(guid=model.guid, unzipDirectory=unzipped,
                             modelIdentifier=model.coSimulation.modelIdentifier, instanceName=name)
        self.fmu.instantiate()
        self.fmu.setupExperiment(startTime=0.0)
        self.fmu.enterInitializationMode()
        self.set(parameters)
        self.set(first_inputs)
        self.fmu.exitInitializationMode()
        self.time = 0.0

    def set(self, values):
        names = list(values)
        self.fmu.setReal([self.vr[n] for n in names], [values[n] for n in names])

    def step(self, inputs):
        self.set(inputs)
        self.fmu.doStep(self.time, STEP_S)
        self.time += STEP_S
        return self.fmu.getReal([self.vr[n] for n in self.outputs])

    def free(self):
        self.fmu.terminate()
        self.fmu.freeInstance()


def inputs_of(row):
    return {n: row[n] for n in INPUT_NAMES if n in row}


class FmuUnderFmpy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.model = MODEL
        cls.unzipped = fmpy.extract(str(FMU))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.unzipped, ignore_errors=True)

    def test_validation_finds_nothing_wrong(self):
        problems = fmpy.validation.validate_fmu(str(FMU))
        self.assertEqual(problems, [], "\n".join(problems))
        self.assertTrue(self.model.coSimulation.canHandleVariableCommunicationStepSize)
        self.assertTrue(self.model.coSimulation.canGetAndSetFMUstate)
        self.assertTrue(self.model.coSimulation.canSerializeFMUstate)
        # The mode is declared with its range (a whole number, which the FMU
        # checks at fmi2ExitInitializationMode).
        mode = next(v for v in self.model.modelVariables if v.name == "mode")
        self.assertEqual((float(mode.min), float(mode.max)), (1.0, 3.0))

    def simulate_year(self, name):
        parameters, rows = Runs.get(name)
        csv_path = WORK / name / "fmu_inputs.csv"
        write_input_csv(rows, csv_path)
        signals = fmpy.util.read_csv(str(csv_path))
        outputs = output_names(rows)
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed):
            result = fmpy.simulate_fmu(str(FMU), start_time=0.0, stop_time=len(rows) * STEP_S,
                                       output_interval=STEP_S, input=signals, start_values=parameters,
                                       output=outputs)
        self.assertEqual(printed.getvalue(), "", f"{name}: FMPy printed warnings")
        # The first row is the start-time call; then one per step.
        self.assertEqual(len(result), len(rows) + 1)
        worst, identical, compared = 0.0, 0, 0
        for k, row in enumerate(rows):
            got = result[k + 1]
            self.assertEqual(got["time"], row["time_h"] * STEP_S)
            for n in outputs:
                a, b = float(got[n]), row[n]
                compared += 1
                identical += bits(a) == bits(b)
                if a != b:
                    worst = max(worst, abs(a - b) / max(abs(a), abs(b)))
                self.assertTrue(agree(a, b), f"{name}: step {k + 1} (hour {row['time_h']}): {n} is {a!r} from "
                                             f"the FMU but {b!r} from pondsim")
        print(f"{name}: {compared} values over {len(rows)} steps, {identical} identical to the bit, "
              f"largest relative difference {worst:.3g}")

    def test_mode3_bundled_year_equals_pondsim(self):
        self.simulate_year("mode3")

    def test_mode2_ice_cover_year_equals_pondsim(self):
        self.simulate_year("mode2")

    def test_mode1_year_equals_pondsim(self):
        self.simulate_year("mode1")

    def test_mode3_basin_table_equals_pondsim(self):
        self.simulate_year("basin")

    def test_a_pond_frozen_to_its_bottom_equals_pondsim_with_its_water_at_0_degc(self):
        parameters, rows = Runs.get("frozen")
        s = Slave(self.unzipped, self.model, "frozen", parameters, inputs_of(rows[0]))
        try:
            got = [dict(zip(s.outputs, s.step(inputs_of(row)))) for row in rows]
        finally:
            s.free()
        for k, row in enumerate(rows):
            for n in output_names(rows):
                self.assertEqual(bits(got[k][n]), bits(row[n]), f"step {k + 1} (hour {row['time_h']}): {n} is "
                                                                 f"{got[k][n]!r} from the FMU but {row[n]!r} from pondsim")
        # Outputs 1, 19 to 21 and 26 to 36: the water's temperatures.
        water = [n for n in s.outputs if n.startswith("profile_") or n in (
            "pond_temperature", "coil_water_temperature", "top_water_temperature", "bottom_water_temperature")]
        self.assertEqual(len(water), 15)
        coldest = min((o[n], n, k + 1) for k, o in enumerate(got) for n in water)
        self.assertGreaterEqual(coldest[0], 0.0, f"{coldest[1]} at {coldest[0]} degC at step {coldest[2]}")
        self.assertGreaterEqual(max(o["ice_thickness"] for o in got), parameters["pond_depth"],
                                "the ice never reached the bottom")

    def test_the_pages_fmpy_lines_run_as_printed(self):
        """docs/fmu.md's FMPy lines, run as printed in a folder that holds
        pond417.fmu and an inputs.csv written as the page says (from a
        pondsim run's rows, each row's inputs at the start of its step)."""
        page = (SOURCES / "docs" / "fmu.md").read_text()
        m = re.search(r"\*\*FMPy\*\*[^\n]*\n\n```python\n(.*?)```", page, re.S)
        self.assertIsNotNone(m, "docs/fmu.md: no python block after **FMPy**")
        _, rows = Runs.get("mode3")
        here = os.getcwd()
        with tempfile.TemporaryDirectory() as folder:
            shutil.copy(FMU, Path(folder) / "pond417.fmu")
            write_input_csv(rows[: 31 * 24], Path(folder) / "inputs.csv")
            printed = io.StringIO()
            namespace = {}
            os.chdir(folder)
            try:
                with contextlib.redirect_stdout(printed):
                    exec(compile(m.group(1), "docs/fmu.md", "exec"), namespace)
            finally:
                os.chdir(here)
        self.assertIn("ice_thickness", printed.getvalue(), "fmpy.dump printed no variables")
        result = namespace["result"]
        self.assertEqual(len(result), 30 * 24 + 1)  # every hour of 30 days, and the start
        self.assertEqual(result["time"][-1], 30 * 86400.0)
        for name in ("pond_temperature", "outlet_temperature", "profile_0", "profile_100"):
            self.assertTrue(np.all(np.isfinite(result[name])), name)
        # Mode 3 as the start values ask: the layers' profile is the water's
        # (liquid, at most a few degrees apart from top to bottom in the
        # Chicago winter's first month), not the zeros of a lower mode.
        self.assertTrue(np.all((result["profile_100"] >= 0.0) & (result["profile_100"] < 15.0)))
        self.assertGreater(float(np.max(result["profile_100"])), 0.0)

    def test_two_instances_in_turn_equal_each_alone(self):
        runs = {name: Runs.get(name) for name in ("mode1", "mode2")}
        steps = 1500  # into the first ice of the mode-2 year
        alone = {}
        for name, (parameters, rows) in runs.items():
            s = Slave(self.unzipped, self.model, f"alone_{name}", parameters, inputs_of(rows[0]))
            alone[name] = [s.step(inputs_of(rows[k])) for k in range(steps)]
            s.free()
        slaves = {name: Slave(self.unzipped, self.model, f"together_{name}", p, inputs_of(r[0]))
                  for name, (p, r) in runs.items()}
        for k in range(steps):
            for name, (parameters, rows) in runs.items():
                got = slaves[name].step(inputs_of(rows[k]))
                self.assertEqual([bits(x) for x in got], [bits(x) for x in alone[name][k]],
                                 f"{name}: step {k + 1} differs when another instance steps in between")
        for s in slaves.values():
            s.free()
        self.assertGreater(max(o[ICE] for o in alone["mode2"]), 0.0, "the mode-2 run made no ice")

    def test_state_restored_repeats_the_continuation_to_the_bit(self):
        for name in ("mode2", "mode3"):
            with self.subTest(run=name):
                self.state_restored(name)

    def state_restored(self, name):
        parameters, rows = Runs.get(name)
        saved_at, length = 800, 400  # ice forms within the continuation
        s = Slave(self.unzipped, self.model, "saved", parameters, inputs_of(rows[0]))
        for k in range(saved_at):
            s.step(inputs_of(rows[k]))
        state = s.fmu.getFMUstate()
        serialised = s.fmu.serializeFMUstate(state)
        first = [s.step(inputs_of(rows[saved_at + k])) for k in range(length)]

        s.fmu.setFMUstate(state)
        s.time = saved_at * STEP_S
        again = [s.step(inputs_of(rows[saved_at + k])) for k in range(length)]
        self.assertEqual([[bits(x) for x in o] for o in again], [[bits(x) for x in o] for o in first],
                         "the continuation after fmi2SetFMUstate differs")

        # The serialised state, read into another instance that had run
        # elsewhere, continues the same way.
        other = Slave(self.unzipped, self.model, "restored", parameters, inputs_of(rows[5000]))
        for k in range(5000, 5010):
            other.step(inputs_of(rows[k]))
        restored = other.fmu.deSerializeFMUstate(serialised)
        other.fmu.setFMUstate(restored)
        other.time = saved_at * STEP_S
        third = [other.step(inputs_of(rows[saved_at + k])) for k in range(length)]
        self.assertEqual([[bits(x) for x in o] for o in third], [[bits(x) for x in o] for o in first],
                         "the continuation from the deserialised state differs")
        self.assertGreater(max(o[ICE] for o in first), 0.0, "no ice in the continuation")
        s.fmu.freeFMUstate(state)
        other.fmu.freeFMUstate(restored)
        s.free()
        other.free()

    def test_a_state_with_white_ice_restored_repeats_the_continuation_to_the_bit(self):
        """An hour of heavy snow on the mode-3 run's young ice floods into
        white ice (snow ice at the top of the cover, a value of the column's
        state of its own, which sets the ice's albedo and its light); a state
        serialised then, read into another instance, continues as the saved
        one does."""
        parameters, rows = Runs.get("mode3")
        first_ice = next(k for k, r in enumerate(rows) if r["ice_thickness"] >= 0.05)
        snowy = [inputs_of(r) for r in rows]
        snowy[first_ice]["snowfall"] = 60.0  # mm/h of water: 60 kg/m2 on ice that floats some 4 kg/m2
        s = Slave(self.unzipped, self.model, "white", parameters, snowy[0])
        outputs = [s.step(snowy[k]) for k in range(first_ice + 6)]
        # Snow ice: 0.917 (60 - 4) kg/m2 of it, some 5 cm in the hour, far
        # more than the water freezes in an hour.
        grew = outputs[first_ice][ICE] - outputs[first_ice - 1][ICE]
        self.assertGreater(grew, 0.04, "the snow did not flood into white ice")
        state = s.fmu.getFMUstate()
        serialised = s.fmu.serializeFMUstate(state)
        saved_at = s.time
        length = 300
        first = [s.step(snowy[first_ice + 6 + k]) for k in range(length)]
        other = Slave(self.unzipped, self.model, "white_restored", parameters, snowy[0])
        for k in range(10):
            other.step(snowy[k])
        restored = other.fmu.deSerializeFMUstate(serialised)
        other.fmu.setFMUstate(restored)
        other.time = saved_at
        again = [other.step(snowy[first_ice + 6 + k]) for k in range(length)]
        self.assertEqual([[bits(x) for x in o] for o in again], [[bits(x) for x in o] for o in first],
                         "the continuation from the deserialised state with white ice differs")
        s.fmu.freeFMUstate(state)
        other.fmu.freeFMUstate(restored)
        s.free()
        other.free()

    def test_a_freed_instance_is_refused_with_a_message(self):
        fmu = FMU2Slave(guid=self.model.guid, unzipDirectory=self.unzipped,
                        modelIdentifier=self.model.coSimulation.modelIdentifier, instanceName="freed")
        fmu.instantiate()
        component = fmu.component
        fmu.fmi2FreeInstance(component)  # the library stays loaded
        do_step = fmu.dll.fmi2DoStep
        do_step.argtypes, do_step.restype = [c_void_p, c_double, c_double, c_int], c_int
        free = fmu.dll.fmi2FreeInstance
        free.argtypes, free.restype = [c_void_p], None
        # The FMU writes to the process's standard error (file descriptor 2).
        with tempfile.TemporaryFile() as err:
            saved = os.dup(2)
            os.dup2(err.fileno(), 2)
            try:
                status = do_step(component, 0.0, STEP_S, 1)
                free(component)  # freed twice
            finally:
                os.dup2(saved, 2)
                os.close(saved)
            err.seek(0)
            printed = err.read().decode()
        fmu.freeLibrary()
        self.assertEqual(status, 3, "fmi2DoStep of a freed instance is not fmi2Error")
        for function in ("fmi2DoStep", "fmi2FreeInstance"):
            self.assertIn(f"pond417: {function}: the component given is no live instance of this FMU", printed)

    def test_parameter_error_names_the_parameter(self):
        cases = [
            ({"pond_length": 0.0, "pipe_wall_thickness": 0.02},
             ["parameter 4 (POND_LENGTH, pond_length, value reference 4) is 0 m but must be > 0",
              "parameter 13 (PIPE_WALL_THICKNESS, pipe_wall_thickness, value reference 13) is 0.02 m but must be > 0 "
              "and < half of parameter 11; parameter 11 (PIPE_OUTER_DIAMETER) is 0.032 m"]),
            ({"mode": 1.5}, ["parameter 1 (MODE, mode, value reference 1) is 1.5 but must be a whole mode, 1 to 3"]),
            ({"mode": 3.0, "layer_count": 0.0},
             ["parameter 28 (LAYER_COUNT, layer_count, value reference 28) is 0 but must be >= 1 and <= 100"]),
            ({"mode": 3.0, "basin_points": 2.0, "basin_area_1": 600.0, "basin_depth_2": 2.5, "basin_area_2": 650.0},
             ["the basin's table (basin_depth_k, basin_area_k): basin point 2 area_m2 must be at most point 1's, "
              "600 (a basin narrows with depth) but was 650"]),
            ({"mode": 3.0, "basin_points": 1.0},
             ["the basin's parameter basin_points (value reference 60) is 1 but must be 0 (no table) or a whole "
              "number from 2 to 10"]),
        ]
        for start_values, wanted in cases:
            with self.subTest(start_values=start_values):
                messages = []

                def logger(env, instance, status, category, message):
                    messages.append((status, category.decode(), message.decode()))

                # The instance is made and freed here, so that the logger
                # (and the callbacks FMPy made of it) outlive it: an FMU left
                # alive by a failed simulate_fmu would call a freed logger.
                fmu = fmpy.instantiate_fmu(self.unzipped, self.model, fmi_type="CoSimulation", logger=logger)
                try:
                    with self.assertRaises(FMICallException) as raised:
                        fmpy.simulate_fmu(self.unzipped, model_description=self.model, stop_time=STEP_S,
                                          output_interval=STEP_S, start_values=start_values, fmu_instance=fmu)
                finally:
                    fmu.freeInstance()
                self.assertIn("fmi2ExitInitializationMode", str(raised.exception))
                text = "\n".join(m for _, _, m in messages)
                for line in wanted:
                    self.assertIn(line, text)
                self.assertTrue(all(status == 3 and category == "logStatusError" for status, category, _ in messages),
                                messages)


if __name__ == "__main__":
    unittest.main(verbosity=2)
