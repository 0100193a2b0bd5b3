# Helpers shared by the folders' CMakeLists.

# ov_sources(VAR dir...): every .cc under the folders, recursively, picked up
# anew when files are added.
function(ov_sources var)
  set(all)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cc)
    list(APPEND all ${found})
  endforeach()
  set(${var} ${all} PARENT_SCOPE)
endfunction()
