# The layers of docs/architecture.md, held by the include paths. Sources name
# headers from the source root ("engine/codec.h"), but no target sees the whole
# root: each has an include folder of its own in the build tree holding links
# to its own folder (or to the headers it offers), and sees another layer's
# headers only by linking that layer. A missing link is a compile error, not a
# layer quietly crossed.
#
#   korvel_offer(<target> <PUBLIC|INTERFACE> FOLDERS <folder>... | HEADERS <header>...)
function(korvel_offer target scope)
  cmake_parse_arguments(OFFER "" "" "FOLDERS;HEADERS" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  foreach(path IN LISTS OFFER_FOLDERS OFFER_HEADERS)
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()
