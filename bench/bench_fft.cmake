# The real FFT beside FFTW's, the decimators and one analysis frame of the analyser.
# FFTW is linked by the FFT benchmark only; the product never uses it.
pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET fftw3)
bw_add_bench(bench_fft SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fft.cpp LIBS dsp PkgConfig::FFTW3)
bw_add_bench(bench_decimators SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/decimators.cpp LIBS dsp)
bw_add_bench(bench_analysis SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/analysis.cpp LIBS dsp)
