# The sanitizer build: AddressSanitizer and UndefinedBehaviorSanitizer over every
# target, and libFuzzer's coverage hooks so the fuzz targets see into the
# libraries they drive. Needs clang (libFuzzer ships with it).
if(NOT VELSTROM_SANITIZE)
    set(VELSTROM_FUZZ_ENGINE replay)
    return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELSTROM_SANITIZE needs clang: configure with the sanitize preset")
endif()
set(VELSTROM_FUZZ_ENGINE libfuzzer)
# Line tables are enough for symbolized reports and keep the links quick.
set(CMAKE_CXX_FLAGS_DEBUG "-gline-tables-only")
add_compile_options(
    -fsanitize=address,undefined,fuzzer-no-link
    -fno-sanitize-recover=undefined
    # clang 14 cannot place the function check's prologue data in split
    # coroutines ("difference across sections"); it only checks C-style calls.
    -fno-sanitize=function
    # Qt (and QCoro after it) binds a null QPrivateSignal reference when it
    # calls a functor connected to a private signal; that report alone is
    # suppressed (cmake/ubsan.supp), which needs the null check recoverable.
    -fsanitize-recover=null
    -fno-omit-frame-pointer
)
add_link_options(-fsanitize=address,undefined)
