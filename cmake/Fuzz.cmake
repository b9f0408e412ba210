# -DBRENLOW_FUZZ=ON builds the fuzz targets of fuzz/ (scripts/fuzz.sh does this in build/fuzz/cmake): every
# library is compiled for libFuzzer's coverage with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# targets link libFuzzer's driver. clang only.
option(BRENLOW_FUZZ "Build the fuzz targets (clang: libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)" OFF)
if(BRENLOW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "BRENLOW_FUZZ needs clang (CC=clang CXX=clang++), not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  if(NOT BRENLOW_SANITIZE STREQUAL "OFF")
    message(FATAL_ERROR "BRENLOW_FUZZ brings its own sanitizers; leave BRENLOW_SANITIZE OFF")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(BRENLOW_SANITIZER=1 BRENLOW_FUZZING=1)
endif()
