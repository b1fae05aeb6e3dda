# hoverlink_library(name SOURCES ... NEEDS ...): an object library of the
# program and the libraries whose code it calls. What a library needs comes
# with it, objects and include paths, so a program or a test names only what
# it uses directly, plus the backend or fake behind each seam (window, comm,
# ports, port failure, terminal, clock, files, process), which no library
# names.
function(hoverlink_library name)
  cmake_parse_arguments(L "" "" "SOURCES;NEEDS" ${ARGN})
  add_library(${name} OBJECT ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  foreach(need ${L_NEEDS})
    target_link_libraries(${name} PUBLIC ${need})
    # An object library hands on only its own objects; these come along too.
    target_sources(${name} INTERFACE $<TARGET_OBJECTS:${need}>)
  endforeach()
endfunction()
