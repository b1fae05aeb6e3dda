# hoverlink_build_tool(name SOURCES ...): a program that the build machine
# runs while building or packing (the icons, the udev rule), made as
# HOVERLINK_TOOLS/name from sources of the current folder. In a build for
# this machine it is an ordinary target; in a cross build the build
# machine's own compiler makes it, since the target's programs do not run here.
set(HOVERLINK_TOOLS ${CMAKE_BINARY_DIR}/tools)
function(hoverlink_build_tool name)
  cmake_parse_arguments(T "" "" "SOURCES" ${ARGN})
  set(folder ${HOVERLINK_TOOLS})
  if(NOT CMAKE_CROSSCOMPILING)
    add_executable(${name} ${T_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder})
    return()
  endif()
  find_program(HOST_CXX NAMES c++ g++ clang++ REQUIRED)
  list(TRANSFORM T_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  add_custom_command(OUTPUT ${folder}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${HOST_CXX} -std=c++20 -O1 -Wall -Wextra -Werror -I${PROJECT_SOURCE_DIR}
            -o ${folder}/${name} ${T_SOURCES}
    DEPENDS ${T_SOURCES} IMPLICIT_DEPENDS CXX ${T_SOURCES}
    COMMENT "Building ${name} for the build machine")
  add_custom_target(${name} ALL DEPENDS ${folder}/${name})
endfunction()

# What the build is for, as a multiarch name (x86_64-linux-gnu,
# aarch64-linux-gnu): the Debian package's architecture comes from it.
set(HOVERLINK_MULTIARCH "${CMAKE_LIBRARY_ARCHITECTURE}" CACHE INTERNAL "")
