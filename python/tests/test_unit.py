"""pond417.Unit: the component alone, call by call, against the simulator;
units independent of each other, of runs and of the thread that calls them;
the component's own messages; inputs that cannot be and steps that break."""

import threading

import numpy as np
import pytest

import pond417
from conftest import EXAMPLE, ICE_COVER, OPEN_WATER, example_dict

INPUTS = ["air_temperature", "air_humidity_ratio", "sky_temperature", "wind_speed", "wind_direction",
          "solar_radiation", "incidence_angle", "inlet_temperature", "mass_flow_rate"]
# Chicago O'Hare's elevation and latitude in the EPW header, which a mode-2
# or mode-3 description takes for parameters 22 and 31 when it leaves them
# out; a Unit is given them.
CHICAGO_ELEVATION_M = 201.0
CHICAGO_LATITUDE_DEG = 41.98


def given_inlet(stop_h, path=OPEN_WATER, **pond):
    """A description with the coil inlet given (one call per step): 2 degC."""
    d = example_dict(stop_h=stop_h, path=path)
    d["loop"] = {"mass_flow_rate": 1800.0, "inlet_temperature": 2.0}
    d["pond"].update(pond)
    return d


def parameters_of(description):
    """The [pond] table of a description, as a Unit takes it (its own keys:
    the liquid as `fluid` and `concentration`)."""
    return dict(description["pond"])


# The bundled pond's basin with sides sloping 1 m across per m down, as a
# table of its areas: 30 m x 20 m at the surface, 28 x 18 at 1 m, 25 x 15 at
# the bottom (2.5 m).
SLOPED_BASIN = [[0.0, 600.0], [1.0, 504.0], [2.5, 375.0]]


@pytest.mark.parametrize("path,pond", [
    (OPEN_WATER, {}),
    (ICE_COVER, {"site_elevation": CHICAGO_ELEVATION_M}),
    (EXAMPLE, {"site_elevation": CHICAGO_ELEVATION_M, "site_latitude": CHICAGO_LATITUDE_DEG}),
    (EXAMPLE, {"site_elevation": CHICAGO_ELEVATION_M, "site_latitude": CHICAGO_LATITUDE_DEG, "basin": SLOPED_BASIN}),
], ids=["mode1", "mode2", "mode3", "mode3_basin_table"])
def test_a_stepped_year_equals_the_simulator_with_a_given_inlet(path, pond):
    d = given_inlet(8760, path, **pond)
    d["simulation"].pop("warmup_years", None)  # the Unit starts cold, as the run without a warm-up
    steps = pond417.run(d, report=False).steps
    unit = pond417.Unit(parameters_of(d))
    mode = d["pond"]["mode"]
    # Mode 3's tenth input is the snowfall.
    assert unit.input_keys == (INPUTS + ["snowfall"] if mode == 3 else INPUTS)
    inputs = steps[unit.input_keys].to_numpy()
    unit.start(0.0, 1.0, inputs[0])
    outputs = np.empty((len(steps), len(unit.output_keys)))
    for k, step_inputs in enumerate(inputs):
        assert unit.time_h == k + 1.0
        outputs[k] = unit.step(step_inputs)
        unit.converge()
    unit.finish()
    expected = steps[unit.output_keys].to_numpy()
    assert np.array_equal(outputs.view(np.int64), expected.view(np.int64))
    assert len(unit.output_keys) == {1: 10, 2: 18, 3: 36}[mode]


MINNEAPOLIS = EXAMPLE.parent.parent / "weather" / "USA_MN_Minneapolis-St.Paul.Intl.AP.726580_TMY3.epw"
# Its elevation and latitude in the EPW header.
MINNEAPOLIS_SITE = {"site_elevation": 254.0, "site_latitude": 44.88}
# Outputs 1, 19 to 21 and 26 to 36: the water's temperatures (the pond's, at
# the coil, at the top and the bottom, and the profile).
WATER_TEMPERATURES = [0, 18, 19, 20, *range(25, 36)]
ICE_THICKNESS = 10  # output 11


def test_a_pond_frozen_to_its_bottom_steps_as_the_simulator_with_its_water_at_0_degc():
    # The shallow example pond under a Minneapolis winter, its coil drawing
    # heat at a -2 degC inlet: by the end of January its ice reaches the
    # bottom, and the water left is a film at 0 degC, never colder.
    d = given_inlet(1100, EXAMPLE, pond_depth=0.5, coil_height=0.1)
    d["loop"]["inlet_temperature"] = -2.0
    d["weather"]["file"] = str(MINNEAPOLIS)
    d["simulation"].pop("warmup_years", None)  # the Unit starts cold, as the run without a warm-up
    run = pond417.run(d, report=False)
    ice = run.summary["ice"]
    assert ice["frozen_through_h"] > 100 and 720 < ice["frozen_through_first_h"] < 900
    unit = pond417.Unit({**parameters_of(d), **MINNEAPOLIS_SITE})
    inputs = run.steps[unit.input_keys].to_numpy()
    unit.start(0.0, 1.0, inputs[0])
    outputs = np.array([(unit.step(step_inputs), unit.converge())[0] for step_inputs in inputs])
    unit.finish()
    assert np.array_equal(outputs.view(np.int64), run.steps[unit.output_keys].to_numpy().view(np.int64))
    water = outputs[:, WATER_TEMPERATURES]
    assert [unit.output_keys[i] for i in (0, 18, 20, 25, 35)] == [
        "pond_temperature", "coil_water_temperature", "bottom_water_temperature", "profile_0", "profile_100"]
    assert water.min() >= 0.0, f"water at {water.min()} degC"
    # The ice (lighter than the water it was) reaches the bottom before the
    # last water freezes, and is thickest frozen through.
    thickness = outputs[:, ICE_THICKNESS]
    hours = run.steps["time_h"].to_numpy()
    assert hours[thickness >= d["pond"]["pond_depth"]][0] <= ice["frozen_through_first_h"]
    assert thickness.max() == ice["max_thickness_m"] and hours[thickness.argmax()] >= ice["frozen_through_first_h"]


def test_parameters_by_key_and_as_numbers_are_the_same_unit():
    d = given_inlet(24)
    by_key = pond417.Unit(**parameters_of(d))
    numbers = pond417.Unit(by_key.parameters)
    inputs = dict(zip(INPUTS, [-3.0, 0.002, -15.0, 4.0, 250.0, 50.0, 70.0, 2.0, 1800.0]))
    assert np.array_equal(by_key.start(0, 1, inputs), numbers.start(0, 1, list(inputs.values())))
    assert np.array_equal(by_key.step(inputs), numbers.step(list(inputs.values())))
    assert by_key.outputs["outlet_flow_rate"] == 1800.0


# The liquid by the description's keys and by parameters 14 and 15; mode 2's
# parameters 23 to 25 left out take pondsim's defaults.
SAME_PARAMETERS = [
    ({"fluid": "water"}, {"fluid_selector": 1, "fluid_concentration": 0}),
    ({"fluid": "heat_carrier", "concentration": 30}, {"fluid_selector": 2, "fluid_concentration": 30}),
]


@pytest.mark.parametrize("described,numbered", SAME_PARAMETERS, ids=["water", "heat_carrier"])
def test_the_descriptions_liquid_keys_set_parameters_14_and_15(described, numbered):
    pond = {k: v for k, v in example_dict(path=ICE_COVER)["pond"].items() if k not in ("fluid", "concentration")}
    pond["site_elevation"] = CHICAGO_ELEVATION_M
    a = pond417.Unit({**pond, **described})
    b = pond417.Unit({**pond, **numbered})
    assert a.parameters == b.parameters
    assert a.parameters[13:15] == [float(numbered["fluid_selector"]), float(numbered["fluid_concentration"])]
    defaults = pond417.Unit({k: v for k, v in pond.items() if k not in (
        "wind_measurement_height", "ice_albedo", "ice_extinction_coefficient")}, **described)
    assert defaults.parameters == a.parameters  # the example's 23 to 25 are pondsim's defaults


# Parameters a description would refuse: the reader's own message, named "Unit".
BAD_PARAMETERS = [
    ({"pond_lenght": 1.0}, "Unit: unknown key 'pond_lenght' in [pond]; did you mean 'pond_length'?"),
    ({"water_table_depth": None}, "Unit: [pond] is missing the key 'water_table_depth'"),
    ({"pond_depth": "deep"}, "Unit: pond.pond_depth must be a number, but is a string"),
    ({"fluid": "oil"}, 'Unit: pond.fluid must be "water" or "heat_carrier", but is "oil"'),
    ({"fluid_selector": 1}, "Unit: pond.fluid_selector cannot be given beside pond.fluid"),
    ({"mode": 2}, "Unit: [pond] is missing the key 'site_elevation' (parameter 22, SITE_ELEVATION, m); "
                  "a unit on its own has no weather file to take it from"),
    ({"basin": SLOPED_BASIN}, "Unit: pond.basin applies only to mode = 3 (the layered pond), but the pond is in mode 1"),
]


@pytest.mark.parametrize("change,message", BAD_PARAMETERS, ids=[m[6:30] for _, m in BAD_PARAMETERS])
def test_bad_parameters_get_the_description_readers_message(change, message):
    pond = {**parameters_of(given_inlet(24)), **change}
    pond = {k: v for k, v in pond.items() if v is not None}
    with pytest.raises(pond417.DescriptionError) as refused:
        pond417.Unit(pond)
    assert str(refused.value).startswith(message)


def test_a_basin_table_by_key_or_beside_numbers_is_checked_as_a_descriptions():
    pond = {**parameters_of(given_inlet(24, EXAMPLE)), "site_elevation": CHICAGO_ELEVATION_M,
            "site_latitude": CHICAGO_LATITUDE_DEG}
    by_key = pond417.Unit(pond, basin=SLOPED_BASIN)
    assert by_key.basin == [tuple(p) for p in SLOPED_BASIN]
    beside = pond417.Unit(by_key.parameters, basin=SLOPED_BASIN)
    inputs = [-3.0, 0.002, -15.0, 4.0, 250.0, 50.0, 70.0, 2.0, 1800.0, 0.0]
    box = pond417.Unit(pond)
    assert np.array_equal(by_key.start(0, 1, inputs), beside.start(0, 1, inputs))
    box.start(0, 1, inputs)
    sloped = by_key.step(inputs)
    assert np.array_equal(sloped, beside.step(inputs))
    assert not np.array_equal(sloped, box.step(inputs)), "the table's basin steps as the box"
    for basin, message in [
        ([[0.0, 600.0], [1.0, 650.0], [2.5, 375.0]],
         "pond.basin point 2 area_m2 must be at most point 1's, 600 (a basin narrows with depth) but was 650"),
        ([[0.0, 600.0], [2.0, 375.0]], "pond.basin point 2 depth_m must be the pond's depth 2.5"),
    ]:
        with pytest.raises(pond417.DescriptionError) as refused:
            pond417.Unit(pond, basin=basin)
        assert message in str(refused.value)
    with pytest.raises(pond417.DescriptionError, match="side_slope .parameter 32. must be 0 beside pond.basin"):
        pond417.Unit({**pond, "side_slope": 1.0}, basin=SLOPED_BASIN)


def test_inputs_and_arguments_are_checked_before_the_call():
    unit = pond417.Unit(parameters_of(given_inlet(24)))
    good = [-3.0, 0.002, -15.0, 4.0, 250.0, 50.0, 70.0, 2.0, 1800.0]
    for n, bad in ((1, float("nan")), (8, float("inf")), (9, -float("inf"))):
        inputs = list(good)
        inputs[n - 1] = bad
        key = INPUTS[n - 1]
        with pytest.raises(ValueError, match=rf"^start\(\): input {n} \({key.upper()}, {key}\) is {bad}"):
            unit.start(0.0, 1.0, inputs)
    assert not unit.started
    with pytest.raises(TypeError, match=r"^start\(\): step_h must be a number, not str"):
        unit.start(0.0, "1", good)
    unit.start(0.0, 1.0, good)
    unit.step(good)
    with pytest.raises(ValueError, match=r"^step\(\): input 2 \(AIR_HUMIDITY_RATIO, air_humidity_ratio\) is nan"):
        unit.step(dict(zip(INPUTS, [good[0], float("nan"), *good[2:]])))
    with pytest.raises(TypeError, match=r"^step\(\): input 5 \(WIND_DIRECTION, wind_direction\) must be a number"):
        unit.step(good[:4] + [None] + good[5:])
    # The refused calls left no trace: the next call goes on from the last good one.
    again = pond417.Unit(parameters_of(given_inlet(24)))
    again.start(0.0, 1.0, good)
    again.step(good)
    assert np.array_equal(unit.step(good), again.step(good))


def history(unit, inputs, steps, start=0.0, also=None):
    """Outputs of every call: two host iterations per step, the coil on by
    day and off by night; `also` runs between the calls."""
    out = [unit.start(start, 1.0, inputs)]
    for k in range(steps):
        varied = list(inputs)
        varied[8] = inputs[8] if k % 12 < 6 else 0.0
        for _ in range(2):
            if also:
                also()
            out.append(unit.step(varied))
        unit.converge()
    return np.array(out)


def test_interleaved_units_and_runs_do_not_disturb_each_other():
    warm = parameters_of(given_inlet(24, initial_pond_temperature=22.0, pond_length=12.0))
    cold = parameters_of(given_inlet(24))
    warm_in = [25.0, 0.012, 10.0, 1.0, 300.0, 200.0, 30.0, 30.0, 500.0]
    cold_in = [-5.0, 0.002, -20.0, 5.0, 200.0, 0.0, 90.0, 1.0, 1800.0]
    alone_warm = history(pond417.Unit(warm), warm_in, 48)
    alone_cold = history(pond417.Unit(cold), cold_in, 48, start=100.0)

    a, b = pond417.Unit(warm), pond417.Unit(cold)
    a_out, b_out = [a.start(0.0, 1.0, warm_in)], [b.start(100.0, 1.0, cold_in)]
    for k in range(48):
        for unit, inputs, out in ((a, warm_in, a_out), (b, cold_in, b_out)):
            varied = list(inputs)
            varied[8] = inputs[8] if k % 12 < 6 else 0.0
            out.append(unit.step(varied))
            if k == 10:  # a whole simulation in between resets the kernel
                pond417.run(EXAMPLE, simulation={"stop_h": 5}, size=None, report=False)
            out.append(unit.step(varied))
            unit.converge()
    assert np.array_equal(np.array(a_out), alone_warm)
    assert np.array_equal(np.array(b_out), alone_cold)


def test_a_refused_parameter_raises_the_components_message():
    p = parameters_of(given_inlet(24))
    p["pipe_wall_thickness"] = 0.02  # more than half the outer diameter
    unit = pond417.Unit(p)
    with pytest.raises(pond417.ParameterError) as refused:
        unit.start(0.0, 1.0, [0.0] * 9)
    assert str(refused.value) == (
        "Unit (type 417, mode 1) refuses its parameters at its start time (0 h): 1 parameter error:\n"
        "  parameter 13 (PIPE_WALL_THICKNESS) = 0.02 m is out of range; valid: > 0 and < half of parameter 11")
    assert not unit.started
    with pytest.raises(ValueError, match=r"^Unit \(type 417, mode 1\) takes 9 inputs, but 8 were given"):
        pond417.Unit(parameters_of(given_inlet(24))).start(0.0, 1.0, [0.0] * 8)


GOOD = [-3.0, 0.002, -15.0, 4.0, 250.0, 50.0, 70.0, 2.0, 1800.0]


def mode_3_unit():
    return pond417.Unit(parameters_of(given_inlet(24, EXAMPLE, site_elevation=CHICAGO_ELEVATION_M,
                                                  site_latitude=CHICAGO_LATITUDE_DEG)))


def mode_2_unit():
    return pond417.Unit(parameters_of(given_inlet(24, ICE_COVER, site_elevation=CHICAGO_ELEVATION_M)))


# Inputs no weather or loop can give, in the mode where each matters.
IMPOSSIBLE_INPUTS = [
    (mode_3_unit, 10, -1.0, "input 10 (SNOWFALL, snowfall) is -1 mm/h; it cannot be negative"),
    (mode_3_unit, 8, -300.0, "input 8 (INLET_TEMPERATURE, inlet_temperature) is -300 degC; it cannot be below "
                             "-273.15 degC"),
    (mode_2_unit, 2, -0.001, "input 2 (AIR_HUMIDITY_RATIO, air_humidity_ratio) is -0.001 kg/kg; it cannot be "
                             "negative"),
    (mode_2_unit, 9, -5.0, "input 9 (MASS_FLOW_RATE, mass_flow_rate) is -5 kg/h; it cannot be negative"),
]


@pytest.mark.parametrize("unit_of,number,value,message", IMPOSSIBLE_INPUTS,
                         ids=[m.split(" (")[0] + f"={v:g}" for _, _, v, m in IMPOSSIBLE_INPUTS])
def test_an_impossible_input_is_refused_naming_it(unit_of, number, value, message):
    unit = unit_of()
    inputs = GOOD + [0.0] * (len(unit.input_keys) - len(GOOD))
    bad = list(inputs)
    bad[number - 1] = value
    with pytest.raises(ValueError) as refused:
        unit.start(0.0, 1.0, bad)
    assert str(refused.value) == "start(): " + message
    unit.start(0.0, 1.0, inputs)
    with pytest.raises(ValueError) as refused:
        unit.step(bad)
    assert str(refused.value) == "step(): " + message


# A step whose outputs are no longer numbers: refused, naming the outputs and
# the implausible values that likely caused it, and leaving the unit as it was.
BROKEN_STEPS = [
    ("snowfall 1e300", mode_3_unit, {10: 1e300},
     "input 10 (SNOWFALL) = 1e+300 mm/h (the heaviest snowfalls"),
    ("pond of no area", lambda: pond417.Unit(parameters_of(given_inlet(24, pond_length=1e-200, pond_width=1e-200))),
     {}, "parameter 4 (POND_LENGTH) = 1e-200 m (ponds and lakes"),
]


@pytest.mark.parametrize("why,unit_of,changed,cause", BROKEN_STEPS, ids=[b[0] for b in BROKEN_STEPS])
def test_a_step_whose_outputs_are_not_finite_is_refused_and_leaves_the_unit_as_it_was(why, unit_of, changed, cause):
    unit, twin = unit_of(), unit_of()
    inputs = GOOD + [0.0] * (len(unit.input_keys) - len(GOOD))
    bad = [changed.get(n, x) for n, x in enumerate(inputs, start=1)]
    for u in (unit, twin):
        u.start(0.0, 1.0, inputs)
    with pytest.raises(pond417.RunError) as refused:
        unit.step(bad)
    message = str(refused.value)
    assert message.startswith(f"Unit (type 417, mode {unit.mode}): step() at 1 h: the outputs are no longer "
                              "finite numbers: output ")
    assert cause in message and message.endswith("the call is refused, and the unit is as it was before it")
    if changed:  # the same unit goes on from where it was, as its twin
        assert np.array_equal(unit.step(inputs), twin.step(inputs))
        unit.converge()


# Calls out of the host's order, each named for what it is.
OUT_OF_ORDER = [
    ("step before start", [], "step", "step() before start(): the start-time call comes first"),
    ("finish before start", [], "finish", "finish() before start(): the start-time call comes first"),
    ("step after finish", ["start", "finish"], "step",
     "step() after finish(): the unit has made its last call; start() begins it again"),
    ("finish twice", ["start", "finish"], "finish",
     "finish() after finish(): the unit has made its last call; start() begins it again"),
    ("converge before step", ["start"], "converge", "converge() before any step() of step 1"),
]


@pytest.mark.parametrize("why,before,call,message", OUT_OF_ORDER, ids=[o[0] for o in OUT_OF_ORDER])
def test_calls_out_of_order_say_what_is_wrong(why, before, call, message):
    unit = pond417.Unit(parameters_of(given_inlet(24)))
    calls = {"start": lambda: unit.start(0.0, 1.0, GOOD), "step": lambda: unit.step(GOOD),
             "finish": unit.finish, "converge": unit.converge}
    for c in before:
        calls[c]()
    with pytest.raises(RuntimeError) as refused:
        calls[call]()
    assert str(refused.value) == "Unit (type 417, mode 1): " + message
    unit.start(0.0, 1.0, GOOD)  # start() begins the unit again whatever came before
    assert unit.started and unit.time_h == 1.0


def test_two_threads_stepping_two_units_at_once_give_one_threads_bits():
    """Each unit is its own object: two threads step a mode-3 and a mode-2
    unit at the same time, each from a thread other than the one that made
    it, and get what one thread gets stepping them one after the other."""
    steps = pond417.run(given_inlet(24 * 90, EXAMPLE), report=False).steps
    makers = (mode_3_unit, mode_2_unit)

    def year(unit, out, barrier=None):
        inputs = steps[unit.input_keys].to_numpy()
        if barrier is not None:
            barrier.wait()
        out.append(unit.start(0.0, 1.0, inputs[0]))
        for k, row in enumerate(inputs):
            varied = row.copy()
            varied[8] = row[8] if k % 12 < 6 else 0.0
            out.append(unit.step(varied))
            out.append(unit.step(varied))
            unit.converge()

    alone = []
    for make in makers:
        alone.append([])
        year(make(), alone[-1])
    together = [[] for _ in makers]
    barrier = threading.Barrier(len(makers))
    threads = [threading.Thread(target=year, args=(make(), out, barrier)) for make, out in zip(makers, together)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=120)
    for one, both in zip(alone, together):
        assert len(both) == len(one) == 1 + 2 * len(steps)
        assert np.array_equal(np.array(both).view(np.int64), np.array(one).view(np.int64))
