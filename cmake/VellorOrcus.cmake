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

add_library(Ixion::ixion UNKNOWN IMPORTED GLOBAL)
set_target_properties(Ixion::ixion PROPERTIES
  IMPORTED_LOCATION "${VELLOR_IXION_LIB}"
  INTERFACE_INCLUDE_DIRECTORIES "${VELLOR_IXION_INCLUDE_DIR}")

add_library(Orcus::parser UNKNOWN IMPORTED GLOBAL)
set_target_properties(Orcus::parser PROPERTIES
  IMPORTED_LOCATION "${VELLOR_ORCUS_PARSER_LIB}"
  INTERFACE_INCLUDE_DIRECTORIES "${VELLOR_ORCUS_INCLUDE_DIR}")

add_library(Orcus::core UNKNOWN IMPORTED GLOBAL)
set_target_properties(Orcus::core PROPERTIES
  IMPORTED_LOCATION "${VELLOR_ORCUS_LIB}"
  INTERFACE_LINK_LIBRARIES "Orcus::parser;Ixion::ixion")

add_library(Orcus::orcus UNKNOWN IMPORTED GLOBAL)
set_target_properties(Orcus::orcus PROPERTIES
  IMPORTED_LOCATION "${VELLOR_ORCUS_SPM_LIB}"
  INTERFACE_LINK_LIBRARIES "Orcus::core")
