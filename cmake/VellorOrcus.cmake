# The workbook libraries orcus 0.17 and ixion 0.17 as imported targets:
#   Orcus::orcus  — .xlsx/.ods parsing with its spreadsheet model (brings ixion)
# Debian's .pc of the spreadsheet model names an include folder it does not
# ship, so headers and libraries are looked up directly, once for the build.
include_guard(GLOBAL)

find_path(VELLOR_ORCUS_INCLUDE_DIR orcus/orcus_xlsx.hpp PATH_SUFFIXES liborcus-0.17 REQUIRED)
find_path(VELLOR_IXION_INCLUDE_DIR ixion/model_context.hpp PATH_SUFFIXES libixion-0.17 REQUIRED)
find_library(VELLOR_ORCUS_LIB orcus-0.17 REQUIRED)
find_library(VELLOR_ORCUS_SPM_LIB orcus-spreadsheet-model-0.17 REQUIRED)
find_library(VELLOR_ORCUS_PARSER_LIB orcus-parser-0.17 REQUIRED)
find_library(VELLOR_IXION_LIB ixion-0.17 REQUIRED)

function(vellor_imported_library name location)
  cmake_parse_arguments(ARG "" "INCLUDE" "LINKS" ${ARGN})
  add_library(${name} UNKNOWN IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${location}")
  if(ARG_INCLUDE)
    set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ARG_INCLUDE}")
  endif()
  if(ARG_LINKS)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${ARG_LINKS}")
  endif()
endfunction()

vellor_imported_library(Ixion::ixion "${VELLOR_IXION_LIB}" INCLUDE "${VELLOR_IXION_INCLUDE_DIR}")
vellor_imported_library(Orcus::parser "${VELLOR_ORCUS_PARSER_LIB}" INCLUDE "${VELLOR_ORCUS_INCLUDE_DIR}")
vellor_imported_library(Orcus::core "${VELLOR_ORCUS_LIB}" LINKS Orcus::parser Ixion::ixion)
vellor_imported_library(Orcus::orcus "${VELLOR_ORCUS_SPM_LIB}" LINKS Orcus::core)
