# The level table: levels.txt (readable, with each level's fewest flips) built into levels.dat by
# razezade-levels, which also checks every recorded count. Included from data/CMakeLists.txt.
# Sets RZ_LEVELS_DAT, the built table, for the pack; a target that packs it should depend on
# razezade_levels_dat.
set(RZ_LEVELS_SOURCE ${CMAKE_CURRENT_LIST_DIR}/levels.txt)
set(RZ_LEVELS_DAT ${CMAKE_BINARY_DIR}/data/levels.dat)
if(NOT TARGET razezade_levels_dat)
  add_custom_command(
    OUTPUT ${RZ_LEVELS_DAT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/data
    COMMAND razezade-levels build ${RZ_LEVELS_SOURCE} ${RZ_LEVELS_DAT}
    DEPENDS razezade-levels ${RZ_LEVELS_SOURCE}
    COMMENT "Building levels.dat from levels.txt"
    VERBATIM)
  add_custom_target(razezade_levels_dat DEPENDS ${RZ_LEVELS_DAT})
endif()
