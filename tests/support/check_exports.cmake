# Checks the dynamic symbol table of the shared library: exactly the twenty
# TB_ functions are defined, nothing else, and TB_Clear is the same entry
# as TB_RigitEnd.
#   cmake -DNM=<nm> -DLIBRARY=<libtumbrel.so> -P check_exports.cmake
cmake_minimum_required(VERSION 3.20)
set(expected
  TB_AddRigitObject TB_CheckBsphere TB_CheckCulling TB_Clear TB_Delete
  TB_GetFps TB_GetRigitHand TB_GetRigitNum TB_GetRigitPoly TB_GetRigitStat
  TB_GetRigitTnum TB_Oparation TB_RigitEnd TB_SetGravitySwitch
  TB_SetRigitAddSpd TB_SetRigitFlag TB_SetRigitGraDam TB_SetRigitHand
  TB_SetRigitPlayer TB_SetRigit_m_and_f)

execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}: ${err}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(found "")
set(problems "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^([0-9a-fA-F]+) ([A-Za-z]) (.+)$")
    list(APPEND problems "unreadable line: ${line}")
    continue()
  endif()
  set(address "${CMAKE_MATCH_1}")
  set(kind "${CMAKE_MATCH_2}")
  set(name "${CMAKE_MATCH_3}")
  list(APPEND found "${name}")
  if(NOT kind STREQUAL "T")
    list(APPEND problems "${name} is of kind ${kind}, not a function in .text")
  endif()
  set(address_${name} "${address}")
endforeach()

list(SORT found)
list(SORT expected)
foreach(name IN LISTS found)
  if(NOT name IN_LIST expected)
    list(APPEND problems "unexpected export: ${name}")
  endif()
endforeach()
foreach(name IN LISTS expected)
  if(NOT name IN_LIST found)
    list(APPEND problems "missing export: ${name}")
  endif()
endforeach()
list(LENGTH found count)
if(NOT count EQUAL 20)
  list(APPEND problems "${count} defined dynamic symbols, expected 20")
endif()
if(DEFINED address_TB_Clear AND NOT address_TB_Clear STREQUAL "${address_TB_RigitEnd}")
  list(APPEND problems "TB_Clear (${address_TB_Clear}) is not TB_RigitEnd (${address_TB_RigitEnd})")
endif()

if(problems)
  string(REPLACE ";" "\n  " text "${problems}")
  message(FATAL_ERROR "${LIBRARY}:\n  ${text}")
endif()
message(STATUS "${LIBRARY}: exactly the twenty TB_ exports")
