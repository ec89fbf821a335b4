# Band filters: the ramp path beside the steady path and the fast steady path beside its plain
# form, for each family, 1 to 3 channels and stacks 1 to 4.
bw_add_bench(bench_filters SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/filters.cpp LIBS dsp)
