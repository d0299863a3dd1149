# ZOZ7_MATERIALS: the material folders, in order, as materials/list.h names
# them (its lines "    X(folder)"), so that the library's sources, the
# materials' test suites and the fuzz targets follow the one list a new
# material joins.
file(READ ${PROJECT_SOURCE_DIR}/materials/list.h list_h)
string(REGEX MATCHALL "\n *X\\([a-z_0-9]+\\)" entries "${list_h}")
set(ZOZ7_MATERIALS "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\n *X\\(([a-z_0-9]+)\\)$" "\\1" folder "${entry}")
  list(APPEND ZOZ7_MATERIALS ${folder})
endforeach()
if(NOT ZOZ7_MATERIALS)
  message(FATAL_ERROR "materials/list.h names no material (lines \"    X(folder)\")")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/materials/list.h)
