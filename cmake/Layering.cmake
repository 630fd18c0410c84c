# The layering check: the targets' links run down the layers without a
# cycle, and every include of a project header is of a target the including
# target links, directly or through others. CMake knows the target graph, so
# it writes it down once at configure time for the checker (tests/layering/)
# to read. First the layers, the folders of VYLA_FOLDERS
# from the bottom to the top (a target of one may link only targets of its
# own layer and those below); then each target:
#   layer <folder>              one line per layer, the lowest first
#   target <name>
#   type <STATIC_LIBRARY|EXECUTABLE|...>
#   dir <source folder>
#   source <absolute path>      one line per source
#   link <name>                 one line per direct link library (all kinds)
# followed by an empty line.

function(_vyla_layering_collect dir out_var)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  set(text "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    string(APPEND text "target ${target}\ntype ${type}\ndir ${source_dir}\n")
    get_target_property(sources ${target} SOURCES)
    if(sources)
      foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<")
          continue()
        endif()
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
        string(APPEND text "source ${path}\n")
      endforeach()
    endif()
    set(links "")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(values ${target} ${property})
      if(values)
        list(APPEND links ${values})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES links)
    foreach(link IN LISTS links)
      string(APPEND text "link ${link}\n")
    endforeach()
    string(APPEND text "\n")
  endforeach()
  foreach(subdir IN LISTS subdirs)
    _vyla_layering_collect(${subdir} sub_text)
    string(APPEND text "${sub_text}")
  endforeach()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Called at the end of the top-level CMakeLists.txt, when every target and
# its links are known. Writes VYLA_LAYERING_TARGETS (only when it changed, so
# that a configure without a change of the graph rebuilds nothing).
function(vyla_write_layering_targets)
  set(text "")
  foreach(folder IN LISTS VYLA_FOLDERS)
    string(APPEND text "layer ${folder}\n")
  endforeach()
  string(APPEND text "\n")
  _vyla_layering_collect(${PROJECT_SOURCE_DIR} targets)
  string(APPEND text "${targets}")
  file(WRITE ${VYLA_LAYERING_TARGETS}.new "${text}")
  file(COPY_FILE ${VYLA_LAYERING_TARGETS}.new ${VYLA_LAYERING_TARGETS} ONLY_IF_DIFFERENT)
  file(REMOVE ${VYLA_LAYERING_TARGETS}.new)
endfunction()

set(VYLA_LAYERING_TARGETS ${PROJECT_BINARY_DIR}/layering/targets.txt)
