"""pond417: the pond heat exchanger TYPE417 and its simulator, from Python.

    import pond417
    result = pond417.run("examples/pondsim/example.toml", pond={"pond_depth": 3.0})
    result.steps            # a DataFrame, one row per output interval
    result.summary          # the run's summary figures
    table = pond417.sweep("examples/pondsim/example.toml",
                          [{"pond.circuit_length": L} for L in (100, 150, 200)])
    unit = pond417.Unit(pond_length=30, ...)   # the component alone

The simulations run in C++ in this process, each on a stand-in host kernel
of its own, exactly as pondsim runs them (threads of one process run side by
side); sweeps run their cases on local processes, threads of this process or
a dask.distributed cluster. See docs/python.md.
"""

from ._native import DescriptionError, InputError, OutputError, ParameterError, RunError
from ._core import Result, Unit, component_library, example, run
from ._store import Store
from ._sweep import ClusterLostError, sweep

__all__ = [
    "run", "Result", "Unit", "sweep", "Store", "component_library", "example", "ClusterLostError",
    "DescriptionError", "InputError", "RunError", "ParameterError", "OutputError",
]
__version__ = "0.1.0"
