# The steady band chain beside the fused SSE2 anchor: ns per sample, section and channel, and
# their ratios.
bw_add_bench(bench_chain SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/chain.cpp LIBS dsp)
