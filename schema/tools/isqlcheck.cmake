# Runs an assembled script through isql-fb on a fresh embedded database and
# fails on the first error. The script is converted to UTF-8 and run over a
# UTF8 connection, so exception texts are stored readable.
#   cmake -DISQL=... -DSCRIPT=... -DWORKDIR=... -P isqlcheck.cmake
file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
execute_process(COMMAND iconv -f CP1251 -t UTF-8 ${SCRIPT}
  OUTPUT_FILE ${WORKDIR}/script.utf8.sql RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "iconv failed on ${SCRIPT}")
endif()
file(READ ${WORKDIR}/script.utf8.sql text)
string(REPLACE "SET NAMES WIN1251;" "SET NAMES UTF8;" text "${text}")
file(WRITE ${WORKDIR}/run.sql
  "SET SQL DIALECT 3;\nSET NAMES UTF8;\nCREATE DATABASE '${WORKDIR}/check.fdb' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1251;\n")
file(APPEND ${WORKDIR}/run.sql "${text}")
execute_process(COMMAND ${ISQL} -q -bail -ch UTF8 -i ${WORKDIR}/run.sql
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE ${WORKDIR}/check.fdb)
if(NOT rc EQUAL 0 OR NOT "${err}" STREQUAL "")
  message(FATAL_ERROR "isql-fb failed (${rc}):\n${out}\n${err}")
endif()
