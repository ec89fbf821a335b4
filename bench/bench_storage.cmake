# The parameter storage of the Audio Unit SDK stand-in's elements: ids added out of order.
bw_add_bench(bench_storage SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/storage.cpp LIBS ausdk platform)
