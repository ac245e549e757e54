# The layers of the libraries (the list is in the top CMakeLists.txt): how programs link them and
# the checks that keep the picture true.
#
# - tokora_link_framework() links a program with our libraries in layer order, without a group.
# - tokora_check_layers(), called once all folders are read, stops the configuration when a source
#   file of a library folder is in no library's list, when the libraries' link graph has a cycle,
#   or when a program names a library before one that uses it; it writes the layer map that
#   scripts/check_layers.py reads (CTest "layers_includes").
# - tokora_check_link_cycles() reads the built archives' symbols after every build
#   (scripts/check_link_cycles.py): a cycle among them, a symbol defined in two of them, or a use
#   of a library that the user's CMakeLists does not link fails the build.

# tokora_link_framework(TARGET LIBRARY...): links a program or test with our libraries, named from
# the top layer down (each before the libraries it uses). The linker searches each archive once,
# in this order: the graph has no cycle, so it needs no group.
function(tokora_link_framework target)
  target_link_libraries(${target} PRIVATE ${ARGN})
  set_property(TARGET ${target} PROPERTY TOKORA_LINK_ORDER ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TOKORA_LINKED_PROGRAMS ${target})
endfunction()

# Every target defined in DIR and below it.
function(_tokora_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _tokora_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The absolute paths of TARGET's own source files (generated ones included) and the object
# libraries it takes objects from.
function(_tokora_sources_of target out_files out_objects)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(files)
  set(objects)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<TARGET_OBJECTS:([^>]+)>$")
      list(APPEND objects ${CMAKE_MATCH_1})
    elseif(NOT source MATCHES "^\\$<")
      get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${dir}")
      list(APPEND files "${path}")
    endif()
  endforeach()
  set(${out_files} ${files} PARENT_SCOPE)
  set(${out_objects} ${objects} PARENT_SCOPE)
endfunction()

# The names among KNOWN that TARGET links directly or takes objects from.
function(_tokora_uses_of target known out)
  get_target_property(links ${target} LINK_LIBRARIES)
  if(NOT links)
    set(links)
  endif()
  _tokora_sources_of(${target} files objects)
  set(uses)
  foreach(item IN LISTS links objects)
    if(item MATCHES "^\\$<LINK_ONLY:([^>]+)>$")
      set(item ${CMAKE_MATCH_1})
    endif()
    if(item IN_LIST known AND NOT item STREQUAL target)
      list(APPEND uses ${item})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES uses)
  set(${out} ${uses} PARENT_SCOPE)
endfunction()

# Depth-first walk for a cycle; STACK is the path so far (a ";" list).
function(_tokora_find_cycle node stack out)
  if(node IN_LIST stack)
    list(FIND stack ${node} at)
    list(SUBLIST stack ${at} -1 loop)
    list(APPEND loop ${node})
    string(REPLACE ";" " -> " text "${loop}")
    set(${out} "${text}" PARENT_SCOPE)
    return()
  endif()
  get_property(done GLOBAL PROPERTY _TOKORA_ACYCLIC_${node} SET)
  if(done)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  list(APPEND stack ${node})
  get_property(uses GLOBAL PROPERTY _TOKORA_USES_${node})
  foreach(next IN LISTS uses)
    _tokora_find_cycle(${next} "${stack}" found)
    if(found)
      set(${out} "${found}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY _TOKORA_ACYCLIC_${node} 1)
  set(${out} "" PARENT_SCOPE)
endfunction()

# Everything NODE uses, directly or through others.
function(_tokora_closure node out)
  set(seen)
  set(todo ${node})
  while(todo)
    list(POP_FRONT todo current)
    get_property(uses GLOBAL PROPERTY _TOKORA_USES_${current})
    foreach(next IN LISTS uses)
      if(NOT next IN_LIST seen)
        list(APPEND seen ${next})
        list(APPEND todo ${next})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# tokora_check_layers(FOLDER...): the checks above over the targets whose folders are FOLDERs
# (relative to the top); writes ${CMAKE_BINARY_DIR}/tokora_layers.txt, one line per target:
# "name|type|folder;folder|use;use" (folders relative to the top, direct uses only).
function(tokora_check_layers)
  set(folders ${ARGN})
  _tokora_targets_below(${CMAKE_SOURCE_DIR} all_targets)

  # Every target's files: a source file of a layered folder must be in one of them.
  set(listed)
  set(layered)
  foreach(target IN LISTS all_targets)
    _tokora_sources_of(${target} files objects)
    list(APPEND listed ${files})
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${dir})
    foreach(folder IN LISTS folders)
      if(relative STREQUAL folder OR relative MATCHES "^${folder}/")
        list(APPEND layered ${target})
        break()
      endif()
    endforeach()
  endforeach()
  set(unlisted)
  foreach(folder IN LISTS folders)
    file(GLOB_RECURSE present CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
    foreach(path IN LISTS present)
      if(NOT path IN_LIST listed)
        file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
        list(APPEND unlisted ${relative})
      endif()
    endforeach()
  endforeach()
  if(unlisted)
    string(REPLACE ";" "\n  " text "${unlisted}")
    message(FATAL_ERROR "These source files are in no library's list (README, \"Layout\", says which "
                        "CMakeLists.txt lists a file of each kind):\n  ${text}")
  endif()

  # The link graph among our targets, its cycles, and the layer map.
  set(map "")
  foreach(target IN LISTS layered)
    _tokora_uses_of(${target} "${layered}" uses)
    set_property(GLOBAL PROPERTY _TOKORA_USES_${target} ${uses})
    _tokora_sources_of(${target} files objects)
    set(target_folders)
    foreach(path IN LISTS files)
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
      string(FIND "${path}" "${CMAKE_BINARY_DIR}/" generated)
      if(NOT relative MATCHES "^\\.\\./" AND NOT generated EQUAL 0)
        get_filename_component(folder ${relative} DIRECTORY)
        list(APPEND target_folders ${folder})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES target_folders)
    get_target_property(type ${target} TYPE)
    string(APPEND map "${target}|${type}|${target_folders}|${uses}\n")
  endforeach()
  foreach(target IN LISTS layered)
    _tokora_find_cycle(${target} "" cycle)
    if(cycle)
      message(FATAL_ERROR "The libraries use each other in a circle: ${cycle}. A library may use only "
                          "the layers below it (the list in the top CMakeLists.txt).")
    endif()
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/tokora_layers.txt "${map}")

  # Programs name each library before the ones it uses.
  get_property(programs GLOBAL PROPERTY TOKORA_LINKED_PROGRAMS)
  foreach(program IN LISTS programs)
    get_target_property(order ${program} TOKORA_LINK_ORDER)
    list(LENGTH order count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      list(GET order ${i} earlier)
      if(NOT earlier IN_LIST layered)
        continue()
      endif()
      foreach(j RANGE ${i} ${last})
        list(GET order ${j} later)
        if(later IN_LIST layered)
          _tokora_closure(${later} below)
          if(earlier IN_LIST below)
            message(FATAL_ERROR "${program} names ${earlier} before ${later}, which uses it: name the "
                                "libraries from the top layer down.")
          endif()
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# tokora_check_link_cycles(LIBRARY...): after every build, the archives' symbols (nm) must show
# no cycle among the libraries, no symbol defined in two of them and no use of a library outside
# the layer map; otherwise the build fails.
function(tokora_check_link_cycles)
  set(archives)
  foreach(library IN LISTS ARGN)
    list(APPEND archives $<TARGET_FILE:${library}>)
  endforeach()
  set(stamp ${CMAKE_BINARY_DIR}/tokora_link_cycles.stamp)
  add_custom_command(OUTPUT ${stamp}
                     COMMAND /usr/bin/python3 -B ${CMAKE_SOURCE_DIR}/scripts/check_link_cycles.py
                             --layers ${CMAKE_BINARY_DIR}/tokora_layers.txt ${archives}
                     COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
                     DEPENDS ${ARGN} ${CMAKE_SOURCE_DIR}/scripts/check_link_cycles.py ${CMAKE_BINARY_DIR}/tokora_layers.txt
                     COMMENT "Checking that our libraries use each other without a cycle"
                     VERBATIM)
  add_custom_target(tokora_link_cycles ALL DEPENDS ${stamp})
  set_property(GLOBAL PROPERTY TOKORA_ARCHIVES "${archives}")
endfunction()
