# The whole equaliser per block: real-time factors (CPU seconds per second of audio) of
# typical and extreme configurations.
bw_add_bench(bench_core SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/core.cpp LIBS core platform)
