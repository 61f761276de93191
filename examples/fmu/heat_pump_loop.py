"""The pond FMU as the source of a heat pump, coupled by a small master in Python.

A house heated by a heat pump whose source is the pond loop: each hour the
heat pump draws from the loop what it delivers less its compressor work,
Q_loop = Q_house (1 - 1/COP), with a COP that falls with its entering-fluid
temperature (EFT, the coil outlet). The liquid returns to the coil colder by
Q_loop / (m_dot c_p). The outlet depends on the inlet within the same hour,
so the master closes the loop by successive substitution inside each step,
as TRNSYS and pondsim do: it saves the FMU's state, steps, computes the inlet
the outlet gives, restores the state and steps again until the inlet
settles.

    python heat_pump_loop.py pond417.fmu [--days 14]

Needs FMPy (pip install fmpy). The weather is a made-up cold spell; give the
FMU a weather file's values for a real site (see docs/fmu.md).
"""

import argparse
import math

import fmpy
from fmpy.fmi2 import FMU2Slave

STEP_S = 3600.0
FLOW_KG_H = 1800.0  # through the four circuits together
CP_J_KG_K = 3800.0  # the heat carrier, about (the master's own estimate)
UA_W_K = 250.0  # the house's heat loss conductance
BALANCE_C = 15.0  # it needs heat below this air temperature


def cop_heating(eft_c):
    """A water-to-water heat pump's COP against its entering-fluid temperature."""
    return max(2.0, 3.4 + 0.07 * eft_c)


def weather(t_h):
    """A cold spell: air about -8 degC with a daily swing, no sun at the surface."""
    air = -8.0 + 4.0 * math.sin(2.0 * math.pi * (t_h % 24.0 - 9.0) / 24.0)
    return {"air_temperature": air, "air_humidity_ratio": 0.0015, "sky_temperature": air - 15.0,
            "wind_speed": 4.0, "wind_direction": 270.0, "solar_radiation": 0.0, "incidence_angle": 90.0}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("fmu")
    parser.add_argument("--days", type=int, default=14)
    args = parser.parse_args()

    model = fmpy.read_model_description(args.fmu)
    vr = {v.name: v.valueReference for v in model.modelVariables}
    fmu = FMU2Slave(guid=model.guid, unzipDirectory=fmpy.extract(args.fmu),
                    modelIdentifier=model.coSimulation.modelIdentifier, instanceName="pond")

    def set_values(values):
        fmu.setReal([vr[k] for k in values], list(values.values()))

    def get(name):
        return fmu.getReal([vr[name]])[0]

    # The pond of the documentation's defaults, in mode 2 (an ice cover), with
    # the heat carrier in the coil, starting at 4 degC.
    fmu.instantiate()
    fmu.setupExperiment(startTime=0.0)
    fmu.enterInitializationMode()
    set_values({"mode": 2.0, "fluid_selector": 2.0, "fluid_concentration": 30.0, "initial_pond_temperature": 4.0})
    set_values({**weather(1.0), "inlet_temperature": 4.0, "mass_flow_rate": FLOW_KG_H})
    fmu.exitInitializationMode()

    outlet, t = get("outlet_temperature"), 0.0
    worst_iterations = 0
    for day in range(args.days):
        delivered_kwh = drawn_kwh = 0.0
        for hour in range(24):
            t_h = t / 3600.0 + 1.0
            w = weather(t_h)
            demand_w = UA_W_K * max(BALANCE_C - w["air_temperature"], 0.0)
            state = fmu.getFMUstate()
            inlet = outlet  # the first guess: the last hour's outlet
            for iteration in range(1, 51):
                set_values({**w, "inlet_temperature": inlet, "mass_flow_rate": FLOW_KG_H})
                fmu.doStep(currentCommunicationPoint=t, communicationStepSize=STEP_S)
                eft = get("outlet_temperature")
                loop_w = -demand_w * (1.0 - 1.0 / cop_heating(eft))  # < 0: drawn from the loop
                next_inlet = eft + loop_w / (FLOW_KG_H / 3600.0 * CP_J_KG_K)
                if abs(next_inlet - inlet) < 1e-3:
                    break
                fmu.setFMUstate(state)  # the same hour again, with the new inlet
                inlet = next_inlet
            fmu.freeFMUstate(state)
            worst_iterations = max(worst_iterations, iteration)
            outlet, t = eft, t + STEP_S
            delivered_kwh += demand_w / 1000.0
            drawn_kwh += -loop_w / 1000.0
        print(f"day {day + 1:3d}: house {delivered_kwh:6.1f} kWh, from the pond {drawn_kwh:6.1f} kWh, "
              f"EFT {outlet:6.2f} degC, pond {get('pond_temperature'):5.2f} degC, "
              f"ice {get('ice_thickness') * 100:5.1f} cm")
    print(f"loop closed within {worst_iterations} iterations per hour at most")
    fmu.terminate()
    fmu.freeInstance()


if __name__ == "__main__":
    main()
