#!/usr/bin/env python3
"""Independent evaluation of the property correlations, bit for bit.

Python floats are IEEE 754 binary64 and Python never fuses a multiply and an
add, so evaluating the same operations in the same order must give the same
bits as the C++ library. The fields that go through pow or exp also depend on
the C library's pow and exp (Python calls the same ones), so they are printed
as a second table, which the tests check only on the GNU C library.

Prints the rows of kArithmeticCases and kLibmCases in properties_test.cpp:
    python3 tests/properties/golden_bits.py
"""
import math


def water(t):
    n = ((((-2.8054253e-10 * t + 1.0556302e-07) * t + -4.6170461e-05) * t
          + -0.0079870401) * t + 16.945176) * t + 999.83952
    return {
        "DENSITY": n / (0.01687985 * t + 1.0),
        "SPECIFIC_HEAT": ((((3.220424e-09 * t + -7.79624e-07) * t + 7.4729e-05) * t
                           + -0.00287819) * t + 4.21534) * 1000.0,
        "CONDUCTIVITY": (((-1.48553e-11 * t + 1.497323e-08) * t + -1.05172e-05) * t
                         + 0.00211703) * t + 0.560101,
        "EXPANSION": t * 1.060228571e-05 + 3.956e-05,
    }


def water_viscosity(t):
    if t < 20.0:
        d = (t - 20.0) * ((t - 20.0) * 0.00585 + 8.1855) + 998.333
        e = 1301.0 / d + (-3.30233)
        mu = math.pow(10.0, e) * 100.0
    elif t > 100.0:
        mu = ((-2.69575e-08 * t + 2.1249e-05) * t + -0.0059231) * t + 0.68714
    else:
        e = ((t - 20.0) * ((t - 20.0) * -0.001053 + -1.3272)) / (105.0 + t)
        mu = math.pow(10.0, e) * 1.002
    return mu * 0.001


def hfg(t):
    if t < 0.0:
        t = 0.0
    tau = ((647.3 - t) - 273.15) / 647.3
    if tau < 0.0:
        return 0.0
    s = 4.62668 * math.pow(tau, 0.8333333333333334)
    s = 0.779221 * math.pow(tau, 0.3333333333333333) + s
    s = -1.07931 * math.pow(tau, 0.875) + s
    s = ((((-6.02884 * tau + 11.5633) * tau + -8.06395) * tau + 2.94553) * tau
         + -3.87446) * tau + s
    return s * 2500.9 * 1000.0


def gs4_viscosity(t, x):
    tk = t + 273.0
    e = ((x * 0.087032 + ((tk * tk) * 0.000262 - tk * 0.135))
         - ((tk * 0.000564) * 0.506) * x) + 17.5
    return math.exp(e) * 0.001


def water_viscosity_high(t):
    return (((-2.69575e-08 * t + 2.1249e-05) * t + -0.0059231) * t + 0.68714) * 0.001


def air(t):
    tk = 273.15 + t
    if tk < 600.0:
        mu = (((tk * -5.7971299e-11 + 1.2349703e-07) * tk + -0.000117635575) * tk
              + 0.09080125) * tk + -0.98601
    else:
        mu = (((tk * -1.10398e-12 + 7.9306e-09) * tk + -2.4261775e-05) * tk
              + 0.0543232) * tk + 4.8856745
    return {
        "DENSITY": 1.33342 - t * 0.0049714,
        "SPECIFIC_HEAT": ((((tk * 1.077024e-13 + -4.970786e-10) * tk + 7.816818e-07) * tk
                           + -0.000284887) * tk + 1.03409) * 1000.0,
        "CONDUCTIVITY": ((((tk * 2.47663035e-17 + -1.066657e-13) * tk + 1.73550646e-10) * tk
                          + -1.4815235e-07) * tk + 0.00012598485) * tk + -0.002276501,
        "VISCOSITY": mu * 1e-06,
        "EXPANSION": 1.0 / (t + 273.15),
    }


def gs4(t, x):
    return {
        "DENSITY": ((x * 0.00306636 - t * 0.000226) + 0.99) * 1000.0,
        "SPECIFIC_HEAT": ((t * 0.00014 - x * 0.00342562) + 1.01) * 4186.8,
        "CONDUCTIVITY": ((3.5573122529644268 / x + (t * 0.000717 + x * 0.0004301))
                         + 0.107) * 1.73,
    }


def row(fluid, t, x, field, value):
    member = f"&FLUID_PROPERTIES::{field}" if field else "nullptr"
    print(f"    {{Fluid::k{fluid}, {t!r}, {x!r}, {member}, {value.hex()}}},")


print("constexpr BitExactCase kArithmeticCases[] = {")


for t in (-10.0, 7.3, 150.0):
    for field, value in water(t).items():
        row("Water", t, 0.0, field, value)
for t in (100.5, 250.0):
    row("Water", t, 0.0, "VISCOSITY", water_viscosity_high(t))
for t in (-20.0, 15.2, 400.0):
    for field, value in air(t).items():
        row("Air", t, 0.0, field, value)
for t, x in ((5.5, 25.0), (-10.0, 40.0), (37.3, 12.5), (81.7, 55.5)):
    for field, value in gs4(t, x).items():
        row("HeatCarrier", t, x, field, value)
print("};")
print()
print("constexpr BitExactCase kLibmCases[] = {")
for t in (-10.0, 7.3, 45.6, 99.9):
    row("Water", t, 0.0, "VISCOSITY", water_viscosity(t))
for t in (-10.0, 7.3, 45.6, 210.0, 374.0):
    row("LatentHeat", t, 0.0, None, hfg(t))
# (25, 30) and (50, 50) are among the few points where folding 0.000564 * 0.506
# into one constant changes the viscosity's last bit.
for t, x in ((5.5, 25.0), (-10.0, 40.0), (37.3, 12.5), (81.7, 55.5), (25.0, 30.0), (50.0, 50.0)):
    row("HeatCarrier", t, x, "VISCOSITY", gs4_viscosity(t, x))
print("};")
