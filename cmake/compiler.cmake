# How everything is compiled and linked.

option(VELMORAK_WARNINGS_AS_ERRORS "Fail the build on a warning in our own code" OFF)
set(VELMORAK_SANITIZERS "" CACHE STRING "The value of -fsanitize=, or empty")

set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_SCAN_FOR_MODULES OFF)

find_program(CCACHE ccache)
if(CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE})
endif()

if(WIN32)
  add_compile_definitions(_WIN32_WINNT=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wa,-mbig-obj>)
  add_link_options(-static)
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13.3)
    # In C++23 type_info's operator== is inline, but the static libstdc++ defines it as well. Only
    # unoptimised code keeps a copy of its own, so the programs that ship are linked strictly.
    set(VELMORAK_UNOPTIMISED_LINK_OPTIONS LINKER:--allow-multiple-definition)
    add_link_options($<$<NOT:$<CONFIG:Release,RelWithDebInfo>>:${VELMORAK_UNOPTIMISED_LINK_OPTIONS}>)
  endif()
else()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong)
  # Compressed debug sections: the Linux builds take a fifth less disk.
  add_compile_options(-gz)
  add_link_options(-gz)
  find_program(MOLD mold)
  if(MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
endif()

if(VELMORAK_SANITIZERS)
  add_compile_options(-fsanitize=${VELMORAK_SANITIZERS} -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VELMORAK_SANITIZERS})
endif()

set(VELMORAK_WARNINGS
  -Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual -Wimplicit-fallthrough
  -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC's plain -Wshadow also objects to a constructor's parameter named like its field. The
  # warnings switched off here misfire inside the standard library once GCC 12 has inlined it.
  list(APPEND VELMORAK_WARNINGS -Wshadow=local -Wduplicated-cond
    -Wno-restrict -Wno-maybe-uninitialized -Wno-array-bounds -Wno-stringop-overflow
    -Wno-stringop-overread -Wno-free-nonheap-object)
else()
  # Clang objects to what libstdc++ 12 does inside its own stable_sort.
  list(APPEND VELMORAK_WARNINGS -Wshadow -Wno-deprecated-declarations)
endif()
if(VELMORAK_SANITIZERS STREQUAL "thread")
  # Asio uses fences, which the thread sanitizer does not model.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
endif()
if(VELMORAK_WARNINGS_AS_ERRORS)
  list(APPEND VELMORAK_WARNINGS -Werror)
endif()
