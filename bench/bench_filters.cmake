# Band filters: steady and ramp paths of each family, 1 and 2 channels, stacks 1 to 4.
bw_add_bench(bench_filters SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/filters.cpp LIBS dsp)
