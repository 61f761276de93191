# The sources of the scenario program and the names of its scenarios, shared
# by the Linux build (tests/windows) and the Windows build (windows/).
set(POND_SCENARIO_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/scenario_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scenario_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scenarios.cpp)
set(POND_SCENARIOS protocol validation coil_water coil_liquid cold_climate layered)
