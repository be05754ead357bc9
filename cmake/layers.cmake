# The layers' include rules live in one table, in docs/HACKING.md between the markers
# "<!-- layers -->" and "<!-- /layers -->". The build reads it to give each library a folder of its
# own with only the headers it may include, so that any other include fails to compile; the
# layers check (tests/layers/) reads it to hold every #include of every file to it.
#
# A row: | `target` ... | `its source files or folders` ... | `headers or folders it may include`
# ... | `<system headers>` it may include, or "any" | what the library is for (read by people only) |

set(RZ_LAYER_TABLE ${CMAKE_CURRENT_LIST_DIR}/../docs/HACKING.md)

# rz_backticked(TEXT OUT): the `quoted` words of TEXT.
function(rz_backticked text out)
  string(REGEX MATCHALL "`[^`]+`" words "${text}")
  string(REPLACE "`" "" words "${words}")
  set(${out} "${words}" PARENT_SCOPE)
endfunction()

# rz_read_layers(): RZ_LAYERS, the rows' numbers, and for each row N RZ_LAYER_N_TARGETS,
# RZ_LAYER_N_SOURCES, RZ_LAYER_N_INCLUDES, RZ_LAYER_N_SYSTEM ("any" or a list of <headers>).
function(rz_read_layers)
  file(STRINGS ${RZ_LAYER_TABLE} lines)
  set(inside OFF)
  set(rows)
  set(count 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^<!-- layers")
      set(inside ON)
    elseif(line MATCHES "^<!-- /layers")
      break()
    elseif(inside AND line MATCHES "^\\| `")
      string(REPLACE "|" ";" cells "${line}")
      list(LENGTH cells cellCount)
      if(NOT cellCount EQUAL 7)
        message(FATAL_ERROR "${RZ_LAYER_TABLE}: a layer row needs five cells: ${line}")
      endif()
      math(EXPR count "${count} + 1")
      list(APPEND rows ${count})
      set(names TARGETS SOURCES INCLUDES SYSTEM)
      foreach(index 1 2 3 4)
        list(GET cells ${index} cell)
        math(EXPR nameIndex "${index} - 1")
        list(GET names ${nameIndex} name)
        rz_backticked("${cell}" words)
        if(name STREQUAL "SYSTEM" AND cell MATCHES "any")
          set(words any)
        endif()
        set(RZ_LAYER_${count}_${name} "${words}" PARENT_SCOPE)
      endforeach()
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${RZ_LAYER_TABLE}: no layer table between <!-- layers --> and <!-- /layers -->")
  endif()
  set(RZ_LAYERS ${rows} PARENT_SCOPE)
endfunction()

# rz_layer_view(TARGET): TARGET compiles with its row's view as its only project include folder: a
# folder of links to exactly the headers and folders the row allows.
function(rz_layer_view target)
  if(NOT RZ_LAYERS)
    rz_read_layers()
  endif()
  foreach(row IN LISTS RZ_LAYERS)
    if(target IN_LIST RZ_LAYER_${row}_TARGETS)
      set(view ${CMAKE_BINARY_DIR}/layers/${target})
      file(REMOVE_RECURSE ${view})
      foreach(entry IN LISTS RZ_LAYER_${row}_INCLUDES)
        if(entry STREQUAL "razezade_build.h")
          continue()  # generated; it comes with rz_build_info
        endif()
        string(REGEX REPLACE "/$" "" path "${entry}")
        if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${path})
          message(FATAL_ERROR "${RZ_LAYER_TABLE}: ${target} may include ${entry}, which does not exist")
        endif()
        get_filename_component(parent ${view}/${path} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${view}/${path} SYMBOLIC)
      endforeach()
      target_include_directories(${target} PRIVATE ${view})
      set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                   ${RZ_LAYER_TABLE})
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${RZ_LAYER_TABLE}: no layer row names the target ${target}")
endfunction()
